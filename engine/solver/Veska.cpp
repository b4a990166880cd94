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
// A balance ratio beyond which a swing of the start's passes is damped, and one within which
// (and its inverse) every balance ends the passes (RefineStart).
constexpr double kSwingRatio = 10.0;
constexpr double kSettledRatio = 1.02;

// One more in a counter that lives across the solves of a run: it stops at the top of its 16
// bits, where wrapping round to a negative value would turn its tests round in a long run.
void CountUp(int16_t& counter) {
    if (counter < INT16_MAX) ++counter;
}

// A component in no species is not solved for: its concentration follows from its total.
double UnusedComponentConc(const ChemicalSystem& system, const ChemicalState& chem, int16_t c) {
    return static_cast<double>(system.SiteDensity[c]) * chem.CompTotal[c] / system.CompartmentSize[c];
}

// The largest magnitude of row[1..n], skipping NaNs as `size > scale` does (maxpd keeps its second
// operand when the first is a NaN). Columns without an entry hold 0, which does not change it.
inline double RowScale(const double* row, int n) {
    int j = 1;
    double scale = 0.0;
#if defined(__SSE2__)
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    __m128d largest = _mm_setzero_pd();
    for (; j + 1 <= n; j += 2) largest = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(row + j), magnitude), largest);
    const double low = _mm_cvtsd_f64(largest);
    const double high = _mm_cvtsd_f64(_mm_unpackhi_pd(largest, largest));
    scale = high > low ? high : low;
#endif
    for (; j <= n; ++j) {
        const double size = std::fabs(row[j]);
        if (size > scale) scale = size;
    }
    return scale;
}

// row[1..n] / scale, two columns at a time where the processor has 128-bit vectors.
inline void DivideRow(double* row, int n, double scale) {
    int j = 1;
#if defined(__SSE2__)
    const __m128d divisor = _mm_set1_pd(scale);
    for (; j + 1 <= n; j += 2) _mm_storeu_pd(row + j, _mm_div_pd(_mm_loadu_pd(row + j), divisor));
#endif
    for (; j <= n; ++j) row[j] /= scale;
}

// row[j] / scale for the entries j of the row (bits) alone; every other column holds +-0, which
// divided stays what it is. The divider takes as long for one value as for the two of a vector,
// so for the few entries of a long row this takes it about half as long.
inline void DivideEntries(double* row, uint64_t bits, double scale) {
    for (uint64_t rest = bits; rest != 0; rest &= rest - 1) row[std::countr_zero(rest)] /= scale;
}

// The positions r = k + 1..n whose row has column k, as bit r. Word by word, without branches:
// the words were just stored one at a time (swaps, new columns), and a vector load across two
// such stores would wait for both to reach the cache instead of taking them from the stores.
inline uint64_t RowsWithColumn(const uint64_t* nonZero, int k, int n) {
    uint64_t rows = 0;
    for (int r = k + 1; r <= n; ++r) rows |= (nonZero[r] >> k & 1) << r;
    return rows;
}

// The sum of solution[e] * row[e] over the entries e > c of the row, in increasing e, from +0.
inline double SparseSumAfter(const double* row, uint64_t nonZero, int c, const double* solution) {
    double sum = 0.0;
    for (uint64_t rest = nonZero & ~((uint64_t{1} << (c + 1)) - 1); rest != 0; rest &= rest - 1) {
        const int e = std::countr_zero(rest);
        sum += solution[e] * row[e];
    }
    return sum;
}

// Position C of the back substitution for order N. While every solution after C is finite, the
// sum runs over all the columns after C, two products at a time where the processor has 128-bit
// vectors, and adds them in increasing column as the sum over the entries does: a column without
// an entry holds +0 or -0 after the elimination, and +-0 times a finite value adds nothing to a
// sum that starts at +0.
template <int N, int C>
[[gnu::always_inline]] inline void BackSubstitution(const double* row, const double* rhs, uint64_t nonZero,
                                                    double* solution, bool& finite) {
    double sum = 0.0;
    if (finite) {
        constexpr int kCount = N - C;
        constexpr int kStart = C + 1 + (kCount & 1);
        if constexpr ((kCount & 1) != 0) sum += solution[C + 1] * row[C + 1];
#if defined(__SSE2__)
        [&]<int... P>(std::integer_sequence<int, P...>) {
            (
                [&] {
                    // The solutions by two loads: each was just stored alone, and one load
                    // across two stores would wait for them to reach the cache.
                    const double* pair = solution + kStart + 2 * P;
                    const __m128d products =
                        _mm_mul_pd(_mm_loadh_pd(_mm_load_sd(pair), pair + 1), _mm_loadu_pd(row + kStart + 2 * P));
                    sum += _mm_cvtsd_f64(products);
                    sum += _mm_cvtsd_f64(_mm_unpackhi_pd(products, products));
                }(),
                ...);
        }(std::make_integer_sequence<int, kCount / 2>{});
#else
        for (int e = kStart; e <= N; ++e) sum += solution[e] * row[e];
#endif
    } else {
        sum = SparseSumAfter(row, nonZero, C, solution);
    }
    solution[C] = (rhs[C] - sum) / row[C];
    finite = finite && std::isfinite(solution[C]);
}

// Step k of the elimination: the pivot of column k among the positions k..n, and the rows after
// position k lose their entry in column k by it, over the columns k + 1..n: Pairs pairs of
// columns after one odd column (Odd) or none, unrolled at their distance from the end of the
// range; Pairs < 0: any range, by loops. Inlined into each order's routine with k and n fixed.
//
// rows[i], rhs[i] and nonZero[i] are the row, right-hand side and non-zero columns standing at
// position i; pivoting swaps all three, which is the same as keeping a permutation of row
// numbers. An entry whose bit is clear is +0: a term with it changes nothing (x - 0 * f is x
// for a finite f), so the whole range of a row is updated, two columns at a time where the
// processor has 128-bit vectors (each lane rounds as the scalar operations do), and the bits are
// kept only where they decide what happens: which rows take part, a factor that is not finite,
// and the back substitution.
template <int Pairs, bool Odd>
[[gnu::always_inline]] inline void EliminationStep(double** rows, double* rhs, uint64_t* nonZero, const int k,
                                                   const int n) {
    const uint64_t bitK = uint64_t{1} << k;
    // The later positions whose row has an entry in column k. The others hold +0 there: they
    // can neither win the pivot search (a size of 0 is never larger) nor change, so a column
    // with none needs no search and no elimination.
    uint64_t below = RowsWithColumn(nonZero, k, n);
    if (below == 0) return;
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
        // One test for a factor that is neither 0 nor infinite nor NaN: its bits without the
        // sign, less 1, below those of infinity less 1.
        const uint64_t magnitude = std::bit_cast<uint64_t>(f) << 1;
        if (magnitude - 1 < (uint64_t{0x7FF0000000000000} << 1) - 1) [[likely]] {
#if defined(__SSE2__)
            const __m128d factor = _mm_set1_pd(f);
            if constexpr (Pairs >= 0) {
                double* const rowEnd = row + n + 1;
                const double* const pivotEnd = pivotRow + n + 1;
                if constexpr (Odd) rowEnd[-2 * Pairs - 1] -= pivotEnd[-2 * Pairs - 1] * f;
                [&]<int... P>(std::integer_sequence<int, P...>) {
                    (_mm_storeu_pd(rowEnd - 2 * (Pairs - P),
                                   _mm_sub_pd(_mm_loadu_pd(rowEnd - 2 * (Pairs - P)),
                                              _mm_mul_pd(_mm_loadu_pd(pivotEnd - 2 * (Pairs - P)), factor))),
                     ...);
                }(std::make_integer_sequence<int, (Pairs > 0 ? Pairs : 0)>{});
            } else {
                int j = k + 1;
                if (((n - k) & 1) != 0) {
                    row[j] -= pivotRow[j] * f;
                    ++j;
                }
                for (; j < n; j += 2) {
                    const __m128d product = _mm_mul_pd(_mm_loadu_pd(pivotRow + j), factor);
                    _mm_storeu_pd(row + j, _mm_sub_pd(_mm_loadu_pd(row + j), product));
                }
            }
#else
            for (int j = k + 1; j <= n; ++j) row[j] -= pivotRow[j] * f;
#endif
        } else {
            if (f == 0.0) continue;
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
    // The side of 1 of each balance's last ratio (+1 above, -1 below, 0 none yet).
    signed char side[MaxComp + 1] = {};
    for (int pass = 1; pass <= passes; ++pass) {
        if (pass > 1) CalculatedTotals(system, chem, state, calc);
        bool settled = true;
#pragma GCC unroll 2
        for (int16_t i = 1; i <= state.NUnknown; ++i) {
            const int16_t c = state.BalanceOrder[i];
            if (chem.ComponentType[c] != CompMassBalance) continue;
            if (calc[i] > 0.0 && expected[i] > 0.0) {
                double ratio = expected[i] / calc[i];
                const signed char now = ratio > 1.0 ? 1 : ratio < 1.0 ? -1 : 0;
                // A balance that swings to the other side of its total by more than a factor of
                // ten after the first two passes is one of two components overcorrecting each
                // other through the complex they share (copper and the organic sites): the full
                // ratio would keep the swing up pass after pass, its square root damps it.
                if (pass >= 3 && now == -side[i] && (ratio > kSwingRatio || ratio < 1.0 / kSwingRatio)) {
                    ratio = std::sqrt(ratio);
                }
                side[i] = now;
                settled = settled && ratio < kSettledRatio && ratio * kSettledRatio > 1.0;
                chem.SpeciesConc[c] *= ratio;
            }
        }
        if (!CalcSpeciesConc(system, chem, state, ionicStrength, context, failure)) return failure;
        // Once every balance is within 2 % of its total, Newton's steps do better than more passes.
        if (settled) break;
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
#pragma GCC unroll 2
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
    // The rows, right-hand sides and non-zero columns by position (EliminationStep).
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
        const double scale = RowScale(row, n);
        // A row of zeros cannot be scaled and makes the matrix singular.
        if (scale == 0.0 || !std::isfinite(scale)) return false;
        // A row of up to 8 columns takes 4 vector divisions at most: fewer instructions than
        // a division per entry, in about the same time.
        if constexpr (N > 0 && N <= 8) {
            DivideRow(row, n, scale);
        } else {
            DivideEntries(row, bits, scale);
        }
        rhs[i] /= scale;
        nonZero[i] = bits;
    }
    if constexpr (N > 0) {
        [&]<int... K>(std::integer_sequence<int, K...>) {
            (EliminationStep<(N - 1 - K) / 2, ((N - 1 - K) & 1) != 0>(rows, rhs, nonZero, K + 1, N), ...);
        }(std::make_integer_sequence<int, N - 1>{});
    } else {
        for (int k = 1; k < n; ++k) EliminationStep<-1, false>(rows, rhs, nonZero, k, n);
    }
    double product = 1.0;
    for (int d = 1; d <= n; ++d) product *= rows[d][d];
    if (product == 0.0) return false;
    solution[n] = rhs[n] / rows[n][n];
    if constexpr (N > 0) {
        bool finite = std::isfinite(solution[N]);
        [&]<int... K>(std::integer_sequence<int, K...>) {
            (BackSubstitution<N, N - 1 - K>(rows[N - 1 - K], rhs, nonZero[N - 1 - K], solution, finite), ...);
        }(std::make_integer_sequence<int, N - 1>{});
    } else {
        for (int c = n - 1; c >= 1; --c) {
            const double* row = rows[c];
            solution[c] = (rhs[c] - SparseSumAfter(row, nonZero[c], c, solution)) / row[c];
        }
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
    // The lists and constants change only by SSaturate here: the evaluation is marked after each
    // call, and the mark goes with the solve, however it ends.
    MarkEvaluationCurrent(system, state);
    struct ClearMark {
        EvaluationMark& mark;
        ~ClearMark() { mark.Current = false; }
    } clearMark{state.Evaluation};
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
                MarkEvaluationCurrent(system, state);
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
