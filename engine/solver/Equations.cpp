#include "solver/Equations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "solver/Activity.h"
#include "solver/Power.h"
#include "solver/SolidPhases.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tkx {

namespace {

constexpr float kMaxRelativeError = 1e33f;
constexpr int kChargeBalancePasses = 6;
constexpr double kChargeBalanceTolerance = 0.001;

// A phase-controlled component from its phase reaction: K times the product of the other
// components' activities, over the component's own activity coefficient.
double PhaseControlledConc(const ChemicalState& chem, const SolverState& state, int16_t c) {
    double product = 1.0;
    for (const ReactionTerm& term : state.ReactionComps[c]) {
        const int16_t o = term.Comp;
        if (o == c) continue;
        product *= Power(state.ActivityCoef[o] * chem.SpeciesConc[o], term);
    }
    return product * static_cast<double>(state.WorkK[c]) / state.ActivityCoef[c];
}

// Mass action for the complexes of the pass, in their order. With kClasses each complex takes
// its activity coefficient from its class (classCoef) as it is computed; otherwise the
// coefficients are in gamma already.
template <bool kClasses>
void MassAction(const SolverState& state, int16_t nComp, double* __restrict conc, double* __restrict gamma,
                const uint8_t* __restrict classes, const double* __restrict classCoef) {
    const float* __restrict workK = &state.WorkK[0];
    double activity[MaxComp + 1];
    for (int16_t c = 1; c <= nComp; ++c) activity[c] = gamma[c] * conc[c];
    for (const int16_t e : state.ComplexesOff) conc[e] = 0.0;
    const ReactionTerm* __restrict terms = state.ComplexTerms.data();
    const ComplexPass* complex = state.Complexes.data();
    const ComplexPass* const end = complex + state.Complexes.size();
    for (; complex != end; ++complex) {
        const uint16_t termEnd = complex->TermEnd;
        double product;
        if (complex->Unit) {
            // 1 times the first activity is that activity.
            uint16_t t = complex->TermBegin;
            product = activity[terms[t].Comp];
            for (++t; t < termEnd; ++t) product *= activity[terms[t].Comp];
        } else {
            product = 1.0;
            for (uint16_t t = complex->TermBegin; t < termEnd; ++t) product *= Power(activity[terms[t].Comp], terms[t]);
        }
        const int16_t e = complex->Species;
        if constexpr (kClasses) gamma[e] = classCoef[classes[e]];
        conc[e] = product * static_cast<double>(workK[e]) / gamma[e];
    }
}

// Every species' compartment size is 1: a term times its size is then the term itself, for
// every value (x * 1 is x, a NaN too), and the multiplication is left out.
bool AllUnitSizes(const ChemicalSystem& system) {
    bool unit = true;
    for (int16_t s = 1; s <= system.NSpecies; ++s) unit &= system.CompartmentSize[s] == 1.0f;
    return unit;
}

bool UnitSizes(const ChemicalSystem& system, const SolverState& state) {
    return state.Evaluation.Current ? state.Evaluation.UnitSizes : AllUnitSizes(system);
}

// MassAction by the layout: the same products in the same order (1 times the first factor is
// that factor), complex by complex in the order of the groups; the complexes do not depend on
// each other.
// kDoubleK: the evaluation is marked current, and its K holds the constants as doubles.
template <bool kClasses, bool kDoubleK>
void LaidOutMassAction(const SolverState& state, int16_t nComp, double* __restrict conc, double* __restrict gamma,
                       const uint8_t* __restrict classes, const double* __restrict classCoef) {
    const MassActionLayout& layout = state.MassActionPass;
    const float* __restrict workK = &state.WorkK[0];
    const double* __restrict doubleK = state.Evaluation.K.data();
    double value[MaxComp + 1 + kMaxMassActionPowers];
    for (int16_t c = 1; c <= nComp; ++c) value[c] = gamma[c] * conc[c];
    for (const int16_t e : state.ComplexesOff) conc[e] = 0.0;
    double* power = value + nComp + 1;
    const std::size_t nPowers = layout.Powers.size();
    for (std::size_t k = 0; k < nPowers; ++k) power[k] = Power(value[layout.Powers[k].Comp], layout.Powers[k]);
    auto store = [&](const uint16_t e, const double product) {
        if constexpr (kClasses) gamma[e] = classCoef[classes[e]];
        if constexpr (kDoubleK) {
            conc[e] = product * doubleK[e] / gamma[e];
        } else {
            conc[e] = product * static_cast<double>(workK[e]) / gamma[e];
        }
    };
    const uint16_t* const steps = layout.Steps.data();
    const uint16_t* step = steps + layout.Groups[0];
    for (const uint16_t* end = steps + layout.Groups[1]; step != end; step += 1) store(step[0], 1.0);
    for (const uint16_t* end = steps + layout.Groups[2]; step != end; step += 2) store(step[0], value[step[1]]);
#pragma GCC unroll 4
    for (const uint16_t* end = steps + layout.Groups[3]; step != end; step += 3) {
        store(step[0], value[step[1]] * value[step[2]]);
    }
#pragma GCC unroll 4
    for (const uint16_t* end = steps + layout.Groups[4]; step != end; step += 4) {
        store(step[0], value[step[1]] * value[step[2]] * value[step[3]]);
    }
    for (const uint16_t* end = steps + layout.Groups[5]; step != end;) {
        const uint16_t count = step[1];
        double product = value[step[2]];
        for (uint16_t t = 1; t < count; ++t) product *= value[step[2 + t]];
        store(step[0], product);
        step += 2 + count;
    }
}

}  // namespace

void MarkEvaluationCurrent(const ChemicalSystem& system, SolverState& state) {
    state.Evaluation.UnitSizes = AllUnitSizes(system);
    std::vector<double>& k = state.Evaluation.K;
    k.resize(static_cast<std::size_t>(system.NSpecies) + 1);
    for (int16_t s = 0; s <= system.NSpecies; ++s) k[s] = state.WorkK[s];
    state.Evaluation.Current = true;
}

Outcome CalcSpeciesConc(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                        const SolverContext& context) {
    Outcome result;
    CalcSpeciesConc(system, chem, state, ionicStrength, context, result);
    return result;
}

bool CalcSpeciesConc(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                     const SolverContext& context, Outcome& failure) {
    double netCharge = 0.0;
    ChargeBalance(system, chem, state, netCharge, ionicStrength);
    const bool tracing = Tracing(context, TraceSpeciesConc);
    if (tracing) {
        context.trace->Write("CSpe", "After Charge Balance, Charge " + context.trace->Number(netCharge) + ", ISTR " +
                                         context.trace->Number(ionicStrength));
    }
    // When every coefficient follows from the ionic strength alone and every species after the
    // components is a complex of the mass-action pass (on or off), the complexes take theirs in
    // that pass, as they are computed: one pass over the species instead of two.
    const bool classesInPass = state.SimpleActivityClasses && system.NLists == 0 &&
                               system.FirstSpecies == system.NComp + 1 &&
                               state.Complexes.size() + state.ComplexesOff.size() ==
                                   static_cast<std::size_t>(system.NSpecies - system.NComp);
    double classCoef[SimpleActivityClasses];
    const uint8_t* classes = &state.ActivityClass[0];
    double* gamma = &state.ActivityCoef[0];
    if (classesInPass) {
        SimpleClassCoefficients(chem, ionicStrength, state, classCoef);
#pragma GCC unroll 4
        for (int16_t c = 1; c <= system.NComp; ++c) gamma[c] = classCoef[classes[c]];
        for (const int16_t e : state.ComplexesOff) gamma[e] = classCoef[classes[e]];
    } else if (Outcome activity = CalcActivityCoefficients(system, chem, ionicStrength, state); !activity.Ok) {
        failure = std::move(activity);
        return false;
    }
    if (tracing) context.trace->WriteValue("CSpe", "After Charge Balance, ISTR ", ionicStrength);

    for (int16_t i = 1; i <= system.NPhases; ++i) {
        const int16_t p = system.PhaseOrder[i];
        const int16_t c = system.PhaseComp[p];
        if (chem.PhaseStatus[p] != PhasePresent || c == 0) continue;
        chem.SpeciesConc[c] = PhaseControlledConc(chem, state, c);
    }
    // Mass action for every complex from the component activities; the species of the
    // organic-matter database come from that model, a species with an absent component is 0.
    auto complexes = [&] {
        double* conc = &chem.SpeciesConc[0];
        if (!state.MassActionPass.Usable) {
            if (classesInPass) {
                MassAction<true>(state, system.NComp, conc, gamma, classes, classCoef);
            } else {
                MassAction<false>(state, system.NComp, conc, gamma, classes, classCoef);
            }
        } else if (state.Evaluation.Current) {
            (classesInPass ? LaidOutMassAction<true, true> : LaidOutMassAction<false, true>)(state, system.NComp, conc,
                                                                                         gamma, classes, classCoef);
        } else {
            (classesInPass ? LaidOutMassAction<true, false> : LaidOutMassAction<false, false>)(
                state, system.NComp, conc, gamma, classes, classCoef);
        }
        if (tracing) {
            for (const ComplexPass& complex : state.Complexes) {
                context.trace->WriteValue("CSpe", system.SpeciesName[complex.Species], conc[complex.Species]);
            }
        }
    };
    complexes();
    if (system.HumicModelOn && !state.OrganicModelRan) {
        // Once per solve; its hand-over moves the master components to the model's free
        // concentrations, so the complexes follow.
        state.OrganicModelRan = true;
        const OrganicSettings none;
        if (Outcome organic =
                RunOrganicModel(system, chem, state, context.Organic != nullptr ? *context.Organic : none);
            !organic.Ok) {
            failure = std::move(organic);
            return false;
        }
        OrganicHandOver(system, chem, state);
        complexes();
    }
    if (tracing) {
        for (int16_t s = 1; s <= system.NSpecies; ++s) {
            context.trace->WriteValue("CSpe", system.SpeciesName[s], chem.SpeciesConc[s]);
        }
    }
    return true;
}

namespace {

// The rest of the residual of entry i once its calculated total (calc) and the sum of the
// magnitudes of its terms (absSum) are known: the expected total, the residual by component
// type and the largest relative error.
[[gnu::always_inline]] inline void FinishEntry(const ChemicalSystem& system, ChemicalState& chem, SolverState& state,
                                               int16_t i, double calc, double absSum, double netCharge, float& maxError,
                                               int16_t& maxErrorComp, bool tracing, const SolverContext& context) {
    const int16_t c = state.BalanceOrder[i];
    double expected = 0.0;
    for (const BalanceTerm& member : state.BalanceMembers[i]) {
        const int16_t s = member.Species;
        if (s > system.NComp) break;
        expected += static_cast<double>(system.SiteDensity[s]) * chem.CompTotal[s] * static_cast<double>(member.Coef);
    }
    switch (chem.ComponentType[c]) {
        case CompMassBalance:
            state.Residual[i] = calc - expected;
            break;
        case CompElectroneutral:
            chem.CompTotal[c] = calc;
            state.Residual[i] = netCharge;
            break;
        case CompFixedActivity:
            chem.CompTotal[c] = calc;
            state.Residual[i] = 0.0;
            break;
        default:
            break;
    }
    if (absSum != 0.0 && i <= state.NUnknown) {
        const double scale =
            chem.ComponentType[c] == CompElectroneutral ? chem.SpeciesConc[system.NSpecies + 2] : absSum;
        const double rel = std::fabs(state.Residual[i] / scale);
        if (rel > static_cast<double>(maxError)) {
            maxError = rel >= static_cast<double>(kMaxRelativeError) ? kMaxRelativeError : static_cast<float>(rel);
            maxErrorComp = c;
        }
    }
    if (tracing) {
        const std::string& name = system.SpeciesName[c];
        context.trace->WriteValue("CRes", name, chem.SpeciesConc[c]);
        context.trace->WriteValue("CRes", "R." + name, state.Residual[i]);
        context.trace->WriteValue("CRes", "T." + name, chem.CompTotal[c]);
    }
}

// Entry by entry, as the electroneutral entries need: their charge iteration recomputes the
// species before the entries after them are summed.
void ResidualByEntry(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, float& maxError,
                     int16_t& maxErrorComp, const SolverContext& context) {
    const bool tracing = Tracing(context, TraceResidual);
    for (int16_t i = 1; i <= state.NBalance; ++i) {
        const int16_t c = state.BalanceOrder[i];
        double calc = 0.0;
        double absSum = 0.0;
        for (const BalanceTerm& member : state.BalanceMembers[i]) {
            const int16_t s = member.Species;
            const double term = static_cast<double>(member.Coef) * chem.SpeciesConc[s] * system.CompartmentSize[s];
            calc += term;
            absSum += std::fabs(term);
        }
        double netCharge = 0.0;
        if (chem.ComponentType[c] == CompElectroneutral) {
            // Iterate charge balance and species until the ionic strength settles.
            double ionicStrength = 0.0;
            for (int pass = 1; pass <= kChargeBalancePasses; ++pass) {
                const double previous = ionicStrength;
                ChargeBalance(system, chem, state, netCharge, ionicStrength);
                double passIonicStrength = ionicStrength;
                CalcSpeciesConc(system, chem, state, passIonicStrength, context);
                if (std::fabs((ionicStrength - previous) / ionicStrength) < kChargeBalanceTolerance) {
                    break;
                }
            }
        }
        FinishEntry(system, chem, state, i, calc, absSum, netCharge, maxError, maxErrorComp, tracing, context);
    }
}

// Each entry's calculated total (and with kAbs the sum of its terms' magnitudes), entry by entry
// with the sums in registers: summed in a table by species, each term would wait for the store
// of the entry's term before it. The terms come in the order of the members (by species).
template <bool kUnitSizes, bool kAbs>
[[gnu::always_inline]] inline void EntrySums(const SolverState& state, const double* conc, const float* size,
                                             double* calc, double* absSum) {
    const int16_t nBalance = state.NBalance;
    for (int16_t i = 1; i <= nBalance; ++i) {
        double entryCalc = 0.0;
        double entryAbs = 0.0;
#pragma GCC unroll 2
        for (const BalanceTerm& member : state.BalanceMembers[i]) {
            double value = static_cast<double>(member.Coef) * conc[member.Species];
            if constexpr (!kUnitSizes) value *= size[member.Species];
            entryCalc += value;
            if constexpr (kAbs) entryAbs += std::fabs(value);
        }
        calc[i] = entryCalc;
        if constexpr (kAbs) absSum[i] = entryAbs;
    }
}

// The entries' sums entry by entry, the Jacobian's cell sums species by species: every
// species' concentration times its compartment size is added to the sums of all its cells.
// Each sum receives its terms in the order of the species, as in ResidualByEntry. kUnitSizes:
// every compartment size is 1 (UnitSizes).
template <bool kUnitSizes>
void ResidualBySpecies(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, float& maxError,
                       int16_t& maxErrorComp, const SolverContext& context, bool withJacobian) {
    double calc[MaxComp + 1];
    double absSum[MaxComp + 1];
    const int16_t nBalance = state.NBalance;
    const double* conc = &chem.SpeciesConc[0];
    const float* size = &system.CompartmentSize[0];
    EntrySums<kUnitSizes, true>(state, conc, size, calc, absSum);
    if (withJacobian) {
        double* sums = state.CellSums.data();
#pragma GCC unroll 4
        for (const CellShare& term : state.CellTerms) {
            const double start = term.First ? 0.0 : sums[term.Cell];
            double value = term.Coef * conc[term.Species];
            if constexpr (!kUnitSizes) value *= size[term.Species];
            sums[term.Cell] = start + value;
        }
    }
    const bool tracing = Tracing(context, TraceResidual);
    double* entryCalc = state.EntryCalc.data();
    for (int16_t i = 1; i <= nBalance; ++i) {
        entryCalc[i] = calc[i];
        FinishEntry(system, chem, state, i, calc[i], absSum[i], 0.0, maxError, maxErrorComp, tracing, context);
    }
}

// row[1..n] = +0, eight and then two cells at a time where the processor has 128-bit vectors: a
// short row in line, rather than a call of memset, which the compiler makes of a fill or of a
// loop of stores whose column it can follow (the empty asm hides it).
inline void ZeroRow(double* row, int n) {
    int j = 1;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; j + 7 <= n; j += 8) {
#if defined(__GNUC__)
        __asm__("" : "+r"(j));
#endif
        _mm_storeu_pd(row + j, zero);
        _mm_storeu_pd(row + j + 2, zero);
        _mm_storeu_pd(row + j + 4, zero);
        _mm_storeu_pd(row + j + 6, zero);
    }
    for (; j + 1 <= n; j += 2) {
#if defined(__GNUC__)
        __asm__("" : "+r"(j));
#endif
        _mm_storeu_pd(row + j, zero);
    }
#endif
    for (; j <= n; ++j) row[j] = 0.0;
}

// The Jacobian from the cell sums gathered at the current concentrations.
void JacobianFromSums(const ChemicalState& chem, SolverState& state) {
    const int16_t n = state.NUnknown;
    double unknownConc[MaxComp + 1];
#pragma GCC unroll 4
    for (int16_t j = 1; j <= n; ++j) unknownConc[j] = chem.SpeciesConc[state.BalanceOrder[j]];
    const double* sums = state.CellSums.data();
    const double* calc = state.EntryCalc.data();
    const int32_t* source = state.CellSource.data();
    for (int16_t i = 1; i <= n; ++i) {
        double* row = state.Jacobian.RowData(i);
        ZeroRow(row, n);
        const int32_t* rowSource = source + static_cast<std::ptrdiff_t>(i - 1) * n - 1;
        uint64_t nonZero = 0;
        for (uint64_t rest = state.ColumnPattern[i]; rest != 0; rest &= rest - 1) {
            const int j = std::countr_zero(rest);
            const int32_t from = rowSource[j];
            const double sum = from >= 0 ? sums[from] : calc[-1 - from];
            if (sum == 0.0) continue;
            row[j] = sum / unknownConc[j];
            if (row[j] != 0.0) nonZero |= uint64_t{1} << j;
        }
        state.JacobianNonZero[i] = nonZero;
    }
}

bool AnyZeroUnknown(const ChemicalState& chem, const SolverState& state) {
    for (int16_t j = 1; j <= state.NUnknown; ++j) {
        if (chem.SpeciesConc[state.BalanceOrder[j]] == 0.0) return true;
    }
    return false;
}

}  // namespace

void BalanceTotals(const ChemicalSystem& system, const ChemicalState& chem, const SolverState& state, double* calc,
                   double* expected) {
    for (int16_t i = 1; i <= state.NBalance; ++i) {
        expected[i] = 0.0;
        for (const BalanceTerm& member : state.BalanceMembers[i]) {
            const int16_t s = member.Species;
            if (s > system.NComp) break;
            expected[i] +=
                static_cast<double>(system.SiteDensity[s]) * chem.CompTotal[s] * static_cast<double>(member.Coef);
        }
    }
    CalculatedTotals(system, chem, state, calc);
}

void CalculatedTotals(const ChemicalSystem& system, const ChemicalState& chem, const SolverState& state, double* calc) {
    const double* conc = &chem.SpeciesConc[0];
    const float* size = &system.CompartmentSize[0];
    if (UnitSizes(system, state)) {
        EntrySums<true, false>(state, conc, size, calc, nullptr);
    } else {
        EntrySums<false, false>(state, conc, size, calc, nullptr);
    }
}

void CalcResidual(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, float& maxError,
                  int16_t& maxErrorComp, const SolverContext& context) {
    CalcSolidAmounts(system, chem, state);
    maxError = 0.0f;
    if (state.AnyElectroneutral) {
        ResidualByEntry(system, chem, state, maxError, maxErrorComp, context);
    } else {
        (UnitSizes(system, state) ? ResidualBySpecies<true> : ResidualBySpecies<false>)(
            system, chem, state, maxError, maxErrorComp, context, false);
    }
}

void CalcResidualAndJacobian(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, float& maxError,
                             int16_t& maxErrorComp, const SolverContext& context) {
    if (state.AnyElectroneutral) {
        CalcResidual(system, chem, state, maxError, maxErrorComp, context);
        JacobianAA(system, chem, state);
        return;
    }
    CalcSolidAmounts(system, chem, state);
    maxError = 0.0f;
    (UnitSizes(system, state) ? ResidualBySpecies<true> : ResidualBySpecies<false>)(system, chem, state, maxError,
                                                                                  maxErrorComp, context, true);
    if (AnyZeroUnknown(chem, state)) {
        JacobianAA(system, chem, state);
    } else {
        JacobianFromSums(chem, state);
    }
}

void JacobianAA(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state) {
    const int16_t n = state.NUnknown;
    double unknownConc[MaxComp + 1];
    bool anyZero = false;
    for (int16_t j = 1; j <= n; ++j) {
        unknownConc[j] = chem.SpeciesConc[state.BalanceOrder[j]];
        anyZero = anyZero || unknownConc[j] == 0.0;
    }
    double sums[MaxComp + 1];
    for (int16_t i = 1; i <= n; ++i) {
        const int16_t a = state.BalanceOrder[i];
        double* row = state.Jacobian.RowData(i);
        uint64_t nonZero = 0;
        if (chem.ComponentType[a] == CompElectroneutral) {
            for (int16_t j = 1; j <= n; ++j) {
                const int16_t c = state.BalanceOrder[j];
                double sum = 0.0;
                for (int16_t k = 1; k <= system.NSpecies; ++k) {
                    if (system.SpeciesType[k] != 0 || system.DbSpecies[k] == -1) continue;
                    sum += static_cast<double>(state.WorkBalanceStoich[k][c]) * chem.SpeciesConc[k] * system.Charge[k];
                }
                row[j] = sum / chem.SpeciesConc[c];
                if (row[j] != 0.0) nonZero |= uint64_t{1} << j;
            }
            state.JacobianNonZero[i] = nonZero;
            continue;
        }
        // d(calculated total of a) / d(c) = sum over the members k of a's balance of
        // balance coefficient * reaction coefficient of c * concentration of k, over c. Only
        // the unknowns in each member's reaction contribute; every other entry is zero.
        const uint64_t pattern = state.ColumnPattern[i];
        std::fill(sums + 1, sums + n + 1, 0.0);
        const std::span<const ColumnTerm> columns = state.ColumnTerms[i];
        for (const BalanceTerm& member : state.BalanceMembers[i]) {
            const double conc = chem.SpeciesConc[member.Species];
            const double size = system.CompartmentSize[member.Species];
            const ColumnTerm* term = columns.data() + member.FirstColumnTerm;
            for (uint16_t t = 0; t < member.ColumnTermCount; ++t, ++term) {
                sums[term->Column] += term->Coef * conc * size;
            }
        }
        if (anyZero) {
            // With a zero concentration an entry keeps its previous value.
            for (int16_t j = 1; j <= n; ++j) {
                if (unknownConc[j] != 0.0) {
                    row[j] = sums[j] == 0.0 ? sums[j] : sums[j] / unknownConc[j];
                }
                if (row[j] != 0.0) nonZero |= uint64_t{1} << j;
            }
        } else {
            std::fill(row + 1, row + n + 1, 0.0);
            for (uint64_t rest = pattern; rest != 0; rest &= rest - 1) {
                const int j = std::countr_zero(rest);
                if (sums[j] == 0.0) {
                    row[j] = sums[j];
                    continue;
                }
                row[j] = sums[j] / unknownConc[j];
                if (row[j] != 0.0) nonZero |= uint64_t{1} << j;
            }
        }
        state.JacobianNonZero[i] = nonZero;
    }
}

}  // namespace tkx
