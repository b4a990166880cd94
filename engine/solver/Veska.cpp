#include "solver/Veska.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "solver/Activity.h"
#include "solver/OrganicModel.h"
#include "solver/SolidPhases.h"
#include "solver/VeskaLog.h"

namespace tkx {

namespace {

constexpr float kConcentrationFloor = 1e-10f;
constexpr float kFirstGuessFloor = 1e-5f;
constexpr float kStepChange = 1.5f;
constexpr double kRejectRatio = 1.3;
constexpr float kMinStepFactor = 0.05f;
constexpr int kDampingAfter = 20;
constexpr int16_t kMaxRetries = 5;
constexpr int16_t kMaxRetrySeries = 5;
constexpr int16_t kMaxStalls = 10;

// One more in a counter that lives across the solves of a run: it stops at the top of its 16
// bits, where wrapping round to a negative value would turn its tests round in a long run.
void CountUp(int16_t& counter) {
    if (counter < INT16_MAX) ++counter;
}

// A component in no species is not solved for: its concentration follows from its total.
double UnusedComponentConc(const ChemicalSystem& system, const ChemicalState& chem, int16_t c) {
    return static_cast<double>(system.SiteDensity[c]) * chem.CompTotal[c] / system.CompartmentSize[c];
}

// row[j] -= pivotRow[j] * f for j = from..to; the two rows are different rows of the matrix.
// Four and two columns at a time where the processor has 128-bit vectors: each lane rounds as
// the scalar operations do.
inline void SubtractScaledRow(double* __restrict row, const double* __restrict pivotRow, double f, int from, int to) {
    int j = from;
#if defined(__SSE2__)
    const __m128d factor = _mm_set1_pd(f);
    for (; j + 3 <= to; j += 4) {
        const __m128d low = _mm_mul_pd(_mm_loadu_pd(pivotRow + j), factor);
        const __m128d high = _mm_mul_pd(_mm_loadu_pd(pivotRow + j + 2), factor);
        _mm_storeu_pd(row + j, _mm_sub_pd(_mm_loadu_pd(row + j), low));
        _mm_storeu_pd(row + j + 2, _mm_sub_pd(_mm_loadu_pd(row + j + 2), high));
    }
    for (; j + 1 <= to; j += 2) {
        const __m128d product = _mm_mul_pd(_mm_loadu_pd(pivotRow + j), factor);
        _mm_storeu_pd(row + j, _mm_sub_pd(_mm_loadu_pd(row + j), product));
    }
#endif
    for (; j <= to; ++j) row[j] -= pivotRow[j] * f;
}

// One more full Newton step from the converged point, whose residuals and Jacobian are at hand:
// it takes the answer from inside the criterion to near the exact solution, so that the printed
// cells hardly depend on the path the iterations took. A step that does not lower the error is
// taken back.
Outcome FinishingStep(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                      float& maxError, int16_t& maxErrorComp, const SolverContext& context) {
    const int16_t n = state.NUnknown;
    if (n <= 0) return {};
    if (!Gauss(state.Jacobian, state.Residual, state.Delta, n, &state.JacobianNonZero)) return {};
    double before[MaxComp + 1];
    for (int16_t k = 1; k <= n; ++k) {
        const int16_t c = state.BalanceOrder[k];
        const double old = chem.SpeciesConc[c];
        before[k] = old;
        const double step = state.Delta[k];
        double conc = old > step ? old - step : old / 10.0;
        if (conc <= 0.0) conc = kConcentrationFloor;
        chem.SpeciesConc[c] = conc;
    }
    const double ionicBefore = ionicStrength;
    float stepError = 0.0f;
    int16_t stepErrorComp = 0;
    Outcome failure;
    bool better = CalcSpeciesConc(system, chem, state, ionicStrength, context, failure);
    if (better) {
        CalcResidual(system, chem, state, stepError, stepErrorComp, context);
        better = stepError <= maxError;
    }
    if (better) {
        maxError = stepError;
        maxErrorComp = stepErrorComp;
        return {};
    }
    for (int16_t k = 1; k <= n; ++k) chem.SpeciesConc[state.BalanceOrder[k]] = before[k];
    ionicStrength = ionicBefore;
    if (!CalcSpeciesConc(system, chem, state, ionicStrength, context, failure)) return failure;
    CalcResidual(system, chem, state, maxError, maxErrorComp, context);
    return {};
}

}  // namespace

Outcome FirstGuess(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                   const SolverContext& context) {
    double sum = 0.0;
    const bool tracing = Tracing(context, TraceFirstGuess);
    for (int16_t p = 1; p <= system.NComp; ++p) {
        const int16_t c = state.BalanceOrder[p];
        double& conc = chem.SpeciesConc[c];
        const double size = system.CompartmentSize[c];
        if (p <= state.NUnknown) {
            if (conc <= 0.0) {
                conc = std::fabs(chem.CompTotal[c] / (size * 1000.0));
                if (conc == 0.0) conc = kFirstGuessFloor;
            }
        } else if (p <= state.NBalance) {
            if (conc == 0.0) {
                if (chem.CompTotal[c] == 0.0) {
                    return Failure("A zero concentration was specified for a fixed activity component (" +
                                       system.SpeciesName[c] + ").",
                                   SolverCode::ZeroFixedActivity);
                }
                conc = chem.CompTotal[c] / size;
            }
        } else {
            conc = UnusedComponentConc(system, chem, c);
        }
        if (system.SpeciesType[c] == 0) {
            const double z = system.Charge[c];
            sum += z * z * system.SiteDensity[c] * chem.CompTotal[c] / size;
        }
        if (tracing) context.trace->WriteValue("1stG", system.SpeciesName[c], conc);
    }
    if (ionicStrength == 0.0) ionicStrength = 0.5 * sum;
    state.OrganicModelRan = false;
    return {};
}

Outcome RefineStart(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                    int passes, const SolverContext& context) {
    for (int16_t i = 1; i <= state.NUnknown; ++i) {
        const int16_t c = state.BalanceOrder[i];
        if (chem.ComponentType[c] != CompMassBalance) continue;
        const double start = UnusedComponentConc(system, chem, c);
        if (start > 0.0) chem.SpeciesConc[c] = start;
    }
    Outcome failure;
    if (!CalcSpeciesConc(system, chem, state, ionicStrength, context, failure)) return failure;
    double calc[MaxComp + 1];
    double expected[MaxComp + 1];
    // The passes change only the species: the expected totals stay.
    if (passes > 0) BalanceTotals(system, chem, state, calc, expected);
    for (int pass = 1; pass <= passes; ++pass) {
        if (pass > 1) CalculatedTotals(system, chem, state, calc);
        for (int16_t i = 1; i <= state.NUnknown; ++i) {
            const int16_t c = state.BalanceOrder[i];
            if (chem.ComponentType[c] != CompMassBalance) continue;
            if (calc[i] > 0.0 && expected[i] > 0.0) chem.SpeciesConc[c] *= expected[i] / calc[i];
        }
        if (!CalcSpeciesConc(system, chem, state, ionicStrength, context, failure)) return failure;
    }
    return {};
}

void SUpdate(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, int iteration, float maxError,
             bool& retryStep, const SolverContext& context) {
    if (iteration == 1) {
        for (int16_t c = 1; c <= system.NComp; ++c) state.SavedConc[c] = 0.0;
        state.SavedConc[0] = maxError;
    }
    if (iteration > kDampingAfter) state.DampingOn = true;
    if (retryStep) {
        retryStep = false;
        return;
    }

    bool retrying = false;
    if (!state.DampingOn) {
        state.StepFactor = 1.0f;
    } else if (iteration == 1) {
        if (state.StepFactor < kMinStepFactor) state.StepFactor = 1.0f;
        state.GrowGate = 0;
    } else if (static_cast<double>(state.PrevMaxError) * kRejectRatio < maxError || state.StallCount > kMaxStalls) {
        // The error grew: go back to the previous point with a smaller factor, unless this
        // series of retries has run out.
        state.GoodCount = 0;
        state.StallCount = 0;
        ++state.FailCount;
        if (state.FailCount > kMaxRetries) {
            CountUp(state.GiveUpCount);
            if (state.GiveUpCount > kMaxRetrySeries) state.FailCount = 1;
        } else {
            state.StepFactor = state.StepFactor / kStepChange;
            if (state.StepFactor == 0.0f) state.StepFactor = kMinStepFactor;
            retryStep = true;
            retrying = true;
        }
    } else if (state.PrevMaxError > maxError) {
        state.FailCount = 0;
        CountUp(state.GoodCount);
        if (state.GoodCount > iteration / 3.0 + 3.0 && state.GoodCount > state.GrowGate && state.StepFactor < 1.0f) {
            state.StallCount = 0;
            state.GrowGate = static_cast<int16_t>(std::nearbyint(state.GoodCount / 5.0));
            state.StepFactor = std::min(kStepChange * state.StepFactor, 1.0f);
        }
    } else {
        ++state.StallCount;
    }

    const bool tracing = Tracing(context, TraceUpdate);
    for (int16_t k = 1; k <= state.NUnknown; ++k) {
        const int16_t c = state.BalanceOrder[k];
        const double step = static_cast<double>(state.StepFactor) * state.Delta[k];
        double old;
        if (retrying) {
            old = state.SavedConc[c];
        } else {
            old = chem.SpeciesConc[c];
            state.SavedConc[c] = old;
        }
        double& conc = chem.SpeciesConc[c];
        // A concentration may fall to a tenth of its value at most, and stays positive.
        conc = old > step ? old - step : old / 10.0;
        if (conc <= 0.0) conc = kConcentrationFloor;
        if (tracing) context.trace->WriteValue("Supd", system.SpeciesName[c], conc);
    }
    state.PrevMaxError = maxError;
    if (state.SavedConc[0] > maxError) state.SavedConc[0] = maxError;
}

namespace {

// The elimination for a system of order N, or of any order up to MaxComp (N = 0, order given):
// with the order known when it is compiled, the small systems of most runs keep their rows and
// bits in N + 1 slots and their loops have fixed ends.
template <int N>
bool GaussOfOrder(Table2<double>& a, double* rhs, double* solution, int order, const Table1<uint64_t>* nonZeroIn) {
    static_assert(MaxComp < 64, "a row's non-zero columns are kept as bits of a 64-bit word");
    constexpr int kSlots = (N > 0 ? N : MaxComp) + 1;
    const int n = N > 0 ? N : order;
    // rows[i], rhs[i] and nonZero[i] are the row, right-hand side and non-zero columns standing
    // at position i; pivoting swaps all three, which is the same as keeping a permutation of row
    // numbers. An entry whose bit is clear is +0: a term with it changes nothing (x - 0 * f is x
    // for a finite f), so whole rows are updated at once, which the compiler vectorises, and the
    // bits are kept only where they decide what happens: which rows take part, a factor that is
    // not finite, and the back substitution.
    double* rows[kSlots];
    uint64_t nonZero[kSlots];
    for (int i = 1; i <= n; ++i) {
        double* row = a.RowData(i);
        rows[i] = row;
        uint64_t bits = 0;
        if (nonZeroIn != nullptr) {
            bits = (*nonZeroIn)[i];
        } else {
            for (int j = 1; j <= n; ++j) {
                if (row[j] != 0.0) bits |= uint64_t{1} << j;
            }
        }
        double scale = 0.0;
        for (uint64_t rest = bits; rest != 0; rest &= rest - 1) {
            const double size = std::fabs(row[std::countr_zero(rest)]);
            if (size > scale) scale = size;
        }
        // A row of zeros cannot be scaled and makes the matrix singular.
        if (scale == 0.0 || !std::isfinite(scale)) return false;
        for (uint64_t rest = bits; rest != 0; rest &= rest - 1) row[std::countr_zero(rest)] /= scale;
        rhs[i] /= scale;
        nonZero[i] = bits;
    }
    for (int k = 1; k < n; ++k) {
        const uint64_t bitK = uint64_t{1} << k;
        // The later positions whose row has an entry in column k. The others hold +0 there: they
        // can neither win the pivot search (a size of 0 is never larger) nor change, so a column
        // with none needs no search and no elimination.
        uint64_t below = 0;
        for (int r = k + 1; r <= n; ++r) {
            if ((nonZero[r] & bitK) != 0) below |= uint64_t{1} << r;
        }
        if (below == 0) continue;
        int best = k;
        double bestSize = std::fabs(rows[k][k]);
        for (uint64_t rest = below; rest != 0; rest &= rest - 1) {
            const int r = std::countr_zero(rest);
            const double size = std::fabs(rows[r][k]);
            if (size > bestSize) {
                best = r;
                bestSize = size;
            }
        }
        if (best != k) {
            std::swap(rows[k], rows[best]);
            std::swap(rhs[k], rhs[best]);
            std::swap(nonZero[k], nonZero[best]);
            // Position best now holds the former row k.
            const uint64_t bitBest = uint64_t{1} << best;
            below = (nonZero[best] & bitK) != 0 ? below : below & ~bitBest;
        }
        const double* __restrict pivotRow = rows[k];
        const double pivot = pivotRow[k];
        const double pivotB = rhs[k];
        const uint64_t pivotColumns = nonZero[k] & ~((bitK << 1) - 1);  // columns after k
        for (uint64_t rest = below; rest != 0; rest &= rest - 1) {
            const int i = std::countr_zero(rest);
            double* __restrict row = rows[i];
            const double f = row[k] / pivot;
            if (f == 0.0) continue;
            if (std::isfinite(f)) {
                SubtractScaledRow(row, pivotRow, f, k + 1, n);
            } else {
                // 0 times an infinite factor would not be 0: only the non-zero columns.
                for (uint64_t columns = pivotColumns; columns != 0; columns &= columns - 1) {
                    const int j = std::countr_zero(columns);
                    row[j] -= pivotRow[j] * f;
                }
            }
            nonZero[i] |= pivotColumns;
            rhs[i] -= f * pivotB;
        }
    }
    double product = 1.0;
    for (int d = 1; d <= n; ++d) product *= rows[d][d];
    if (product == 0.0) return false;
    solution[n] = rhs[n] / rows[n][n];
    for (int c = n - 1; c >= 1; --c) {
        const double* row = rows[c];
        double sum = 0.0;
        const uint64_t after = nonZero[c] & ~((uint64_t{1} << (c + 1)) - 1);
        for (uint64_t rest = after; rest != 0; rest &= rest - 1) {
            const int e = std::countr_zero(rest);
            sum += solution[e] * row[e];
        }
        solution[c] = (rhs[c] - sum) / row[c];
    }
    return true;
}

using GaussRoutine = bool (*)(Table2<double>&, double*, double*, int, const Table1<uint64_t>*);

// The orders up to which the elimination has a routine of its own.
constexpr int kFixedOrders = 16;

template <int... Orders>
constexpr std::array<GaussRoutine, sizeof...(Orders) + 1> FixedOrderRoutines(std::integer_sequence<int, Orders...>) {
    return {nullptr, &GaussOfOrder<Orders + 1>...};
}

constexpr auto kGaussOfOrder = FixedOrderRoutines(std::make_integer_sequence<int, kFixedOrders>{});

}  // namespace

bool Gauss(Table2<double>& a, Table1<double>& b, Table1<double>& x, int16_t n, const Table1<uint64_t>* nonZeroIn) {
    if (n <= 0) return true;
    if (n <= kFixedOrders) return kGaussOfOrder[n](a, &b[0], &x[0], n, nonZeroIn);
    return GaussOfOrder<0>(a, &b[0], &x[0], n, nonZeroIn);
}

Outcome VESKA(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, const SolverContext& context) {
    int iteration = 0;
    bool retryStep = false;
    double ionicStrength = 0.0;
    // The trace level does not change during a solve: it is asked once.
    const bool traceSolver = Tracing(context, TraceSolver);
    auto traceStep = [&](const char* text) {
        if (traceSolver) context.trace->Write("VESK", text);
    };

    TempCorrection(system, chem);
    traceStep("After TempCorrection");
    // Components with a total of exactly 0 are left out of this solve.
    const uint64_t absent = ZeroTotalComponents(system, chem);
    SSaturate(system, chem, state, absent);
    // The lists change only by SSaturate here: the mass-action pass is checked after each call,
    // and the mark goes with the solve, however it ends.
    MarkMassActionCurrent(system, state);
    struct ClearMark {
        MassActionLayout& layout;
        ~ClearMark() { layout.Current = false; }
    } clearMark{state.MassAction};
    traceStep("After SSaturate");
    if (Outcome r = FirstGuess(system, chem, state, ionicStrength, context); !r.Ok) return r;
    traceStep("After FirstGuess");
    Outcome failure;
    if (!CalcSpeciesConc(system, chem, state, ionicStrength, context, failure)) return failure;
    traceStep("After CalcSpeciesConc (before loop)");
    if (context.StartPasses > 0) {
        if (Outcome r = RefineStart(system, chem, state, ionicStrength, context.StartPasses, context); !r.Ok) return r;
    }
    float maxError = 0.0f;
    int16_t maxErrorComp = 0;
    // The Jacobian is gathered with the residuals, at the point the next step starts from.
    CalcResidualAndJacobian(system, chem, state, maxError, maxErrorComp, context);
    bool jacobianCurrent = true;
    traceStep("After CalcResidual (before loop)");

    for (;;) {
        ++iteration;
        if (!retryStep) {
            if (!jacobianCurrent) JacobianAA(system, chem, state);
            traceStep("After JacobianAA");
            if (!Gauss(state.Jacobian, state.Residual, state.Delta, state.NUnknown, &state.JacobianNonZero)) {
                return Failure("singular matrix", SolverCode::SingularMatrix);
            }
            traceStep("After Gauss");
        }
        SUpdate(system, chem, state, iteration, maxError, retryStep, context);
        traceStep("After SUpdate");
        if (!CalcSpeciesConc(system, chem, state, ionicStrength, context, failure)) return failure;
        traceStep("After CalcSpeciesConc");
        // The iteration after a rejected step only re-evaluates: it needs no Jacobian.
        if (retryStep) {
            CalcResidual(system, chem, state, maxError, maxErrorComp, context);
        } else {
            CalcResidualAndJacobian(system, chem, state, maxError, maxErrorComp, context);
        }
        jacobianCurrent = !retryStep;
        traceStep("After CalcResidual");
        if (traceSolver && maxErrorComp > 0) {
            context.trace->Write("VESK", "Max Error " + system.SpeciesName[maxErrorComp]);
        }
        if (!context.Quiet && context.console != nullptr && context.console->IsTerminal()) {
            ShowIteration(*context.console, iteration, maxError, maxErrorComp, retryStep, system);
        }

        bool converged = std::fabs(maxError) < system.ConvCriterion;
        if (context.console != nullptr && context.console->KeyPressed() == kEscapeKey) {
            // The caller closes its files and ends the run; the solve itself goes on.
            state.EscapePressed = true;
        }
        if (converged) {
            CheckSolidPhase(system, chem, state, converged);
            traceStep("After CheckSolidPhase");
            if (!converged) {
                SSaturate(system, chem, state, absent);
                MarkMassActionCurrent(system, state);
                jacobianCurrent = false;
                // A component that a dissolved phase leaves in no species takes its total.
                for (int16_t p = static_cast<int16_t>(state.NBalance + 1); p <= system.NComp; ++p) {
                    const int16_t c = state.BalanceOrder[p];
                    if (chem.ComponentType[c] != CompPhaseControlled) {
                        chem.SpeciesConc[c] = UnusedComponentConc(system, chem, c);
                    }
                }
            }
        }
        if (iteration > system.MaxIter) return Failure("Iterations exceeded max.", SolverCode::IterationsExceeded);
        if (converged && !retryStep) break;
    }

    if (Outcome r = FinishingStep(system, chem, state, ionicStrength, maxError, maxErrorComp, context); !r.Ok) return r;
    traceStep("After FinishingStep");
    double netCharge = 0.0;
    ChargeBalance(system, chem, netCharge, ionicStrength);
    traceStep("After ChargeBalance");
    chem.SpeciesConc[0] = iteration;
    if (system.HumicModelOn) OrganicWriteBack(system, chem, state.Organic);
    return {};
}

}  // namespace tkx
