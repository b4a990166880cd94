#include "solver/SolidPhases.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/Math.h"
#include "solver/Power.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace tkx {

namespace {

constexpr double kSaturationTolerance = 0.001;

bool IsPresent(const ChemicalState& chem, int16_t p) { return chem.PhaseStatus[p] == PhasePresent; }

}  // namespace

namespace {

// The key the working tables of this solve are built from (after the present phases have made
// their components phase-controlled).
BuiltTablesKey KeyOf(const ChemicalSystem& system, const ChemicalState& chem, uint64_t absent) {
    static_assert(MaxPhases <= 32, "the present phases are kept as bits of a 32-bit word");
    BuiltTablesKey key;
    key.From = &system;
    key.Version = system.DefinitionVersion;
    key.Absent = absent;
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        if (IsPresent(chem, p)) key.PresentPhases |= uint32_t{1} << p;
    }
    for (int16_t c = 1; c <= system.NComp; ++c) key.ComponentType[static_cast<std::size_t>(c)] = chem.ComponentType[c];
    return key;
}

// The working constants of this solve: the corrected ones, changed by the present phases' steps
// in the order they were recorded.
void ApplyConstantSteps(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state) {
    for (int16_t p = 1; p <= system.NPhases; ++p) state.PhaseWorkK[p] = chem.PhaseCorrectedK[p];
    for (int16_t s = 1; s <= system.NSpecies; ++s) state.WorkK[s] = chem.CorrectedK[s];
    for (const ConstantStep& step : state.ConstantSteps) {
        const double phaseK = Pow(static_cast<double>(state.PhaseWorkK[step.Phase]), step.Exponent);
        switch (step.Of) {
            case ConstantStep::PhaseByPhase:
                state.PhaseWorkK[step.Target] = static_cast<float>(phaseK * state.PhaseWorkK[step.Target]);
                break;
            case ConstantStep::SpeciesByPhase:
                state.WorkK[step.Target] = static_cast<float>(phaseK * state.WorkK[step.Target]);
                break;
            case ConstantStep::ComponentFromPhase:
                state.WorkK[step.Target] = static_cast<float>(phaseK);
                break;
        }
    }
}

// Exchanges the state's built tables and their key with those kept aside in `spare`.
void SwapBuilt(SolverState& state, KeptTables& spare) {
    using std::swap;
    swap(state.Built, spare.Key);
    swap(static_cast<BuiltTables&>(state), spare.Tables);
}

// Makes the tables of `key` the state's own: kept as they are, brought back from the spares, or
// (false) to be built, the state's present ones kept aside first.
bool TakeBuiltTables(SolverState& state, const BuiltTablesKey& key) {
    constexpr std::size_t kMostSpares = 3;
    if (state.Built == key) return true;
    auto& spares = state.SpareTables;
    for (std::size_t i = 0; i < spares.size(); ++i) {
        if (spares[i].Key != key) continue;
        SwapBuilt(state, spares[i]);
        // The tables just left become the most recent spare.
        std::rotate(spares.begin(), spares.begin() + static_cast<std::ptrdiff_t>(i),
                    spares.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        // The sums of the evaluation start from zero, as after a build.
        state.CellSums.assign(static_cast<std::size_t>(state.NUnknown) * state.NUnknown, 0.0);
        state.EntryCalc.assign(static_cast<std::size_t>(state.NBalance) + 1, 0.0);
        return true;
    }
    if (state.Built.From != nullptr) {
        // The spares share the state's table sizes, so the oldest one's storage is reused.
        if (spares.size() < kMostSpares) {
            spares.insert(spares.begin(), KeptTables{state.Built, static_cast<const BuiltTables&>(state)});
        } else {
            // The spares share the state's table sizes, so the oldest one's storage is reused
            // for the build.
            std::rotate(spares.begin(), spares.end() - 1, spares.end());
            SwapBuilt(state, spares.front());
        }
    }
    state.Built = key;
    return false;
}

}  // namespace

uint64_t ZeroTotalComponents(const ChemicalSystem& system, const ChemicalState& chem) {
    static_assert(MaxComp < 64, "the components of a set are kept as bits of a 64-bit word");
    uint64_t absent = 0;
    for (int16_t c = 1; c <= system.NComp; ++c) {
        if (chem.ComponentType[c] == CompMassBalance && chem.CompTotal[c] == 0.0) {
            absent |= uint64_t{1} << c;
        }
    }
    return absent;
}

void SSaturate(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, uint64_t absent) {
    const int16_t nComp = system.NComp;
    // The working stoichiometry is sized to the definition at its first solve (and grows for a
    // larger one), not to the maxima: those would cost every run's start-up their page faults.
    if (state.WorkReactionStoich.Rows() < static_cast<std::size_t>(system.NSpecies) ||
        state.WorkReactionStoich.Cols() < static_cast<std::size_t>(nComp)) {
        const std::size_t rows = std::max<std::size_t>(state.WorkReactionStoich.Rows(), system.NSpecies);
        const std::size_t cols = std::max<std::size_t>(state.WorkReactionStoich.Cols(), nComp);
        state.WorkReactionStoich = Table2<float>(rows, cols);
        state.WorkBalanceStoich = Table2<float>(rows, cols);
        state.Built = {};
        state.SpareTables.clear();
    }
    state.AbsentComponents = absent;
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        if (IsPresent(chem, p) && system.PhaseComp[p] > 0) {
            chem.ComponentType[system.PhaseComp[p]] = CompPhaseControlled;
        }
    }
    if (TakeBuiltTables(state, KeyOf(system, chem, absent))) {
        ApplyConstantSteps(system, chem, state);
        return;
    }
    state.ConstantSteps.clear();

    // Phase elimination: each present phase loses the components of the present phases before
    // it, so that every phase reaction holds its own component and none of the earlier ones.
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        for (int16_t k = 1; k <= nComp; ++k) state.PhaseWorkStoich[p][k] = system.PhaseStoich[k][p];
    }
    for (int16_t i = 1; i <= system.NPhases; ++i) {
        const int16_t q = system.PhaseOrder[i];
        if (!IsPresent(chem, q)) continue;
        const int16_t c = system.PhaseComp[q];
        for (int16_t j = i + 1; j <= system.NPhases; ++j) {
            const int16_t r = system.PhaseOrder[j];
            if (!IsPresent(chem, r)) continue;
            const double g =
                -static_cast<double>(state.PhaseWorkStoich[r][c]) / static_cast<double>(state.PhaseWorkStoich[q][c]);
            if (g == 0.0) continue;
            for (int16_t k = 1; k <= nComp; ++k) {
                state.PhaseWorkStoich[r][k] =
                    k == c ? 0.0f : static_cast<float>(g * state.PhaseWorkStoich[q][k] + state.PhaseWorkStoich[r][k]);
            }
            state.ConstantSteps.push_back({ConstantStep::PhaseByPhase, r, q, g});
        }
    }

    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        for (int16_t k = 1; k <= nComp; ++k) {
            state.WorkReactionStoich[s][k] = system.ReactionStoich[k][s];
            state.WorkBalanceStoich[s][k] = system.BalanceStoich[k][s];
        }
    }

    // Each present phase replaces its component in every species.
    for (int16_t i = 1; i <= system.NPhases; ++i) {
        const int16_t q = system.PhaseOrder[i];
        if (!IsPresent(chem, q)) continue;
        const int16_t c = system.PhaseComp[q];
        const double pc = state.PhaseWorkStoich[q][c];
        for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
            const double a = state.WorkReactionStoich[s][c];
            const double b = state.WorkBalanceStoich[s][c];
            for (int16_t k = 1; k <= nComp; ++k) {
                const double pk = state.PhaseWorkStoich[q][k];
                const float reaction = static_cast<float>(state.WorkReactionStoich[s][k] - pk * a / pc);
                const float balance = static_cast<float>(state.WorkBalanceStoich[s][k] - pk * b / pc);
                if (std::fabs(reaction) < CoefficientCutOff) {
                    state.WorkReactionStoich[s][k] = 0.0f;
                    state.WorkBalanceStoich[s][k] = 0.0f;
                } else {
                    state.WorkReactionStoich[s][k] = reaction;
                    state.WorkBalanceStoich[s][k] = balance;
                }
            }
            // The component's activity comes from the solubility product: K_s grows by
            // K_phase^(a / coefficient of the component in the phase). A power of 0 is 1 and
            // leaves the constant as it is.
            if (a / pc != 0.0) state.ConstantSteps.push_back({ConstantStep::SpeciesByPhase, s, q, a / pc});
        }
    }

    // A phase-controlled component's row holds the phase reaction solved for the component.
    for (int16_t j = 1; j <= nComp; ++j) {
        if (chem.ComponentType[j] == CompPhaseControlled && system.CompPhase[j] > 0) {
            const int16_t q = system.CompPhase[j];
            const double pj = state.PhaseWorkStoich[q][j];
            state.WorkReactionStoich[j][j] = 0.0f;
            state.WorkBalanceStoich[j][j] = 0.0f;
            for (int16_t k = 1; k <= nComp; ++k) {
                if (k == j) continue;
                const float coefficient = static_cast<float>(-state.PhaseWorkStoich[q][k] / pj);
                state.WorkReactionStoich[j][k] = coefficient;
                state.WorkBalanceStoich[j][k] = coefficient;
            }
            state.ConstantSteps.push_back({ConstantStep::ComponentFromPhase, j, q, 1.0 / pj});
        } else {
            state.WorkReactionStoich[j][j] = system.ReactionStoich[j][j];
            state.WorkBalanceStoich[j][j] = system.BalanceStoich[j][j];
        }
    }
    ApplyConstantSteps(system, chem, state);
    BuildBalanceLists(system, chem, state);
}

namespace {

// Each species' working coefficients as bits, its rows read once: first bit c for component c,
// then, once the balance order is known, bit i for balance entry i = 1..NBalance (0 for a
// species that is off), so that walking the bits upwards walks the entries in their order.
// Columns holds the reaction's unknowns (none for the organic-matter model's species), with
// their number.
struct SpeciesBits {
    uint64_t Reaction[MaxSpecies + 1];
    uint64_t Balance[MaxSpecies + 1];
    uint64_t Columns[MaxSpecies + 1];
    uint8_t ColumnCount[MaxSpecies + 1];
};

// Bit c of the result is set when row[c] is not 0 (a NaN is not 0), for c = 1..nComp.
uint64_t NonZeroBits(const float* row, int nComp) {
    uint64_t bits = 0;
    int c = 1;
#if defined(__SSE2__)
    if (nComp >= 4) {
        const __m128 zero = _mm_setzero_ps();
        auto fourFrom = [&](int k) {
            return static_cast<uint64_t>(_mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(row + k), zero))) << k;
        };
        for (; c + 3 <= nComp; c += 4) bits |= fourFrom(c);
        // The last four again, to the last component, rather than one at a time.
        if (c <= nComp) bits |= fourFrom(nComp - 3);
        return bits;
    }
#endif
    for (; c <= nComp; ++c) bits |= static_cast<uint64_t>(row[c] != 0.0f) << c;
    return bits;
}

// Bits 1..n.
uint64_t LowBits(int n) { return n <= 0 ? 0 : ((uint64_t{1} << n) - 1) << 1; }

// The mass-action pass of the lists Complexes and ComplexTerms. A factor x^1 is the activity
// itself; every other power is one value, shared by all the complexes that take it: Power gives
// the same bits for the same component and exponent (a whole exponent from -4 to 4 by its whole
// number, any other by its coefficient). The values are numbered as the groups meet them.
void LayOutMassAction(SolverState& state, int16_t nComp) {
    constexpr int kFactorGroups = 5;  // complexes of 0, 1, 2 and 3 factors, then those of more
    MassActionLayout& layout = state.MassActionPass;
    layout.Powers.clear();
    layout.Steps.clear();
    layout.Usable = true;
    const ReactionTerm* terms = state.ComplexTerms.data();
    // wholeSlot[c][w + 4]: 1 + where the whole power w of component c is in Powers, 0 while it
    // is not there.
    uint8_t wholeSlot[MaxComp + 1][9] = {};
    static_assert(kMaxMassActionPowers < 256, "a power's place in Powers is kept in a byte");
    auto valueOf = [&](const ReactionTerm& term) -> uint16_t {
        if (term.Whole == 1) return static_cast<uint16_t>(term.Comp);
        const bool wholePower = term.Whole != 0 && term.Whole >= -4 && term.Whole <= 4;
        uint8_t* slot = nullptr;
        if (wholePower && term.Comp >= 0 && term.Comp <= MaxComp) {
            slot = &wholeSlot[term.Comp][term.Whole + 4];
            if (*slot != 0) return static_cast<uint16_t>(nComp + *slot);
        } else {
            for (std::size_t k = 0; k < layout.Powers.size(); ++k) {
                const ReactionTerm& known = layout.Powers[k];
                if (known.Comp == term.Comp && known.Whole == term.Whole && (wholePower || known.Coef == term.Coef)) {
                    return static_cast<uint16_t>(nComp + 1 + k);
                }
            }
        }
        if (layout.Powers.size() == kMaxMassActionPowers) {
            layout.Usable = false;
            return 0;
        }
        layout.Powers.push_back(term);
        if (slot != nullptr) *slot = static_cast<uint8_t>(layout.Powers.size());
        return static_cast<uint16_t>(nComp + layout.Powers.size());
    };
    // The complexes by group, each group in the order of the list.
    auto groupOf = [](const ComplexPass& complex) {
        const int count = complex.TermEnd - complex.TermBegin;
        return count < kFactorGroups - 1 ? count : kFactorGroups - 1;
    };
    uint16_t groupStart[kFactorGroups + 1] = {};
    std::size_t stepCount = 0;
    for (const ComplexPass& complex : state.Complexes) {
        const int group = groupOf(complex);
        ++groupStart[group + 1];
        stepCount += 1u + (complex.TermEnd - complex.TermBegin) + (group == kFactorGroups - 1 ? 1u : 0u);
    }
    for (int group = 1; group <= kFactorGroups; ++group) groupStart[group] += groupStart[group - 1];
    uint16_t byGroup[MaxSpecies + 1];
    {
        uint16_t next[kFactorGroups];
        std::copy(groupStart, groupStart + kFactorGroups, next);
        for (std::size_t k = 0; k < state.Complexes.size(); ++k) {
            byGroup[next[groupOf(state.Complexes[k])]++] = static_cast<uint16_t>(k);
        }
    }
    layout.Steps.reserve(stepCount);
    for (int group = 0; group < kFactorGroups; ++group) {
        layout.Groups[group] = static_cast<uint32_t>(layout.Steps.size());
        for (uint16_t k = groupStart[group]; k < groupStart[group + 1]; ++k) {
            const ComplexPass& complex = state.Complexes[byGroup[k]];
            layout.Steps.push_back(static_cast<uint16_t>(complex.Species));
            if (group == kFactorGroups - 1) layout.Steps.push_back(static_cast<uint16_t>(complex.TermEnd - complex.TermBegin));
            for (uint16_t t = complex.TermBegin; t < complex.TermEnd; ++t) {
                if (terms[t].Comp < 1 || terms[t].Comp > nComp) layout.Usable = false;
                layout.Steps.push_back(valueOf(terms[t]));
            }
        }
    }
    layout.Groups[kFactorGroups] = static_cast<uint32_t>(layout.Steps.size());
}

// The lists of the balances laid out species by species for the evaluation passes. A cell's sum
// gets one term per species, so walking the species in increasing order adds the terms of every
// sum in the order of its members, as the entry-by-entry sums do.
void BuildPassLists(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state,
                    const SpeciesBits& bits) {
    const int16_t nSpecies = system.NSpecies;
    std::size_t complexCount = 0, complexTermCount = 0, offCount = 0;
    for (int16_t e = system.FirstSpecies; e <= nSpecies; ++e) {
        if (system.DbSpecies[e] == -1) continue;
        if (state.SpeciesOff[e] != 0) {
            ++offCount;
        } else {
            ++complexCount;
            complexTermCount += state.ReactionComps[e].size();
        }
    }
    state.Complexes.clear();
    state.ComplexTerms.clear();
    state.ComplexesOff.clear();
    state.Complexes.reserve(complexCount);
    state.ComplexTerms.reserve(complexTermCount);
    state.ComplexesOff.reserve(offCount);
    for (int16_t e = system.FirstSpecies; e <= nSpecies; ++e) {
        if (system.DbSpecies[e] == -1) continue;
        if (state.SpeciesOff[e] != 0) {
            state.ComplexesOff.push_back(e);
            continue;
        }
        ComplexPass complex{e, static_cast<uint16_t>(state.ComplexTerms.size()), 0, false};
        bool unit = true;
        for (const ReactionTerm& term : state.ReactionComps[e]) {
            state.ComplexTerms.push_back(term);
            unit = unit && term.Whole == 1;
        }
        complex.TermEnd = static_cast<uint16_t>(state.ComplexTerms.size());
        complex.Unit = unit && complex.TermEnd > complex.TermBegin;
        state.Complexes.push_back(complex);
    }
    LayOutMassAction(state, system.NComp);

    const int16_t n = state.NUnknown;
    const std::size_t nCells = static_cast<std::size_t>(n) * n;
    state.AnyElectroneutral = false;
    for (int16_t i = 1; i <= state.NBalance; ++i) {
        if (chem.ComponentType[state.BalanceOrder[i]] == CompElectroneutral) state.AnyElectroneutral = true;
    }
    // Cell (i, j) of the Jacobian has a term of species s when s is in entry i's balance (i an
    // unknown) and unknown j is in its reaction (s not of the organic-matter model); entry i's
    // calculated total has a term of every member. Bit j of hasTerm[i] is set when cell (i, j)
    // has a term; bits j of differs[i] and i of differs[j] when cells (i, j) and (j, i) differ
    // in a species or in a term's value, bit i of diagonalDiffers when cell (i, i) differs from
    // entry i's calculated total. Each has at most one term per species, in the order of the
    // species, so these say which lists are equal term by term.
    const uint64_t unknowns = LowBits(n);
    uint64_t hasTerm[MaxComp + 1] = {};
    uint64_t differs[MaxComp + 1] = {};
    uint64_t diagonalDiffers = 0;
    auto markDiffering = [&](int i, uint64_t columns) {
        differs[i] |= columns;
        for (uint64_t rest = columns; rest != 0; rest &= rest - 1) differs[std::countr_zero(rest)] |= uint64_t{1} << i;
    };
    std::size_t cellTermCount = 0;
    for (int16_t s = 1; s <= nSpecies; ++s) {
        const uint64_t rows = bits.Balance[s] & unknowns;
        if (rows == 0) continue;
        const uint64_t columns = bits.Columns[s];
        const float* balance = state.WorkBalanceStoich.RowData(static_cast<std::size_t>(s));
        const float* reaction = state.WorkReactionStoich.RowData(static_cast<std::size_t>(s));
        for (uint64_t rest = rows; rest != 0; rest &= rest - 1) {
            const int i = std::countr_zero(rest);
            const double b = balance[state.BalanceOrder[i]];
            if ((columns >> i & 1u) == 0 || b * reaction[state.BalanceOrder[i]] != b) {
                diagonalDiffers |= uint64_t{1} << i;
            }
            if (columns == 0) continue;
            cellTermCount += bits.ColumnCount[s];
            hasTerm[i] |= columns;
            // The mirror cell (j, i) has a term of s when j is in its balance and i in its reaction.
            if ((columns >> i & 1u) == 0) {
                markDiffering(i, columns);
                continue;
            }
            markDiffering(i, columns & ~rows);
            const double ri = reaction[state.BalanceOrder[i]];
            for (uint64_t both = columns & rows & ~(uint64_t{1} << i); both != 0; both &= both - 1) {
                const int j = std::countr_zero(both);
                const int16_t cj = state.BalanceOrder[j];
                if (b * reaction[cj] != static_cast<double>(balance[cj]) * ri) markDiffering(i, uint64_t{1} << j);
            }
        }
    }
    // Where each cell's sum is found: its own, that of its mirror before the diagonal when the
    // two are equal, or the entry's calculated total for a diagonal cell equal to it. A cell
    // summed on its own is summed when it has terms.
    state.CellSource.resize(nCells);
    uint64_t summed[MaxComp + 1] = {};
    for (int16_t i = 1; i <= n; ++i) {
        // row[j - 1] is cell (i, j).
        int32_t* row = state.CellSource.data() + static_cast<std::ptrdiff_t>(i - 1) * n;
        const auto rowStart = static_cast<int32_t>((i - 1) * n);
        for (int16_t j = 0; j < n; ++j) row[j] = rowStart + j;
        const uint64_t mirrored = ~differs[i] & LowBits(i - 1);
        for (uint64_t rest = mirrored; rest != 0; rest &= rest - 1) {
            const int j = std::countr_zero(rest);
            row[j - 1] = state.CellSource[static_cast<std::size_t>((j - 1) * n + (i - 1))];
        }
        uint64_t own = unknowns & ~mirrored;
        if ((diagonalDiffers >> i & 1u) == 0) {
            row[i - 1] = -1 - i;
            own &= ~(uint64_t{1} << i);
        }
        summed[i] = hasTerm[i] & own;
    }

    // At most cellTermCount terms, cut to those of the summed cells at the end.
    state.CellTerms.resize(cellTermCount);
    CellShare* cellTerms = state.CellTerms.data();
    state.CellSums.assign(nCells, 0.0);
    state.EntryCalc.assign(static_cast<std::size_t>(state.NBalance) + 1, 0.0);
    uint64_t started[MaxComp + 1] = {};
    for (int16_t s = 1; s <= nSpecies; ++s) {
        const uint64_t entries = bits.Balance[s];
        if (entries == 0) continue;
        const uint64_t columns = bits.Columns[s];
        const float* balance = state.WorkBalanceStoich.RowData(static_cast<std::size_t>(s));
        // The reaction's unknowns are its first terms, column by column.
        const ReactionTerm* terms = state.ReactionComps[s].data();
        for (uint64_t rest = entries; rest != 0; rest &= rest - 1) {
            const int i = std::countr_zero(rest);
            if (i > n) continue;
            const float coef = balance[state.BalanceOrder[i]];
            int t = 0;
            for (uint64_t column = columns; column != 0; column &= column - 1, ++t) {
                const int j = std::countr_zero(column);
                if ((summed[i] >> j & 1u) == 0) continue;
                const auto cell = static_cast<uint16_t>((i - 1) * n + (j - 1));
                *cellTerms++ = {s, cell, (started[i] >> j & 1u) == 0, static_cast<double>(coef) * terms[t].Coef};
                started[i] |= uint64_t{1} << j;
            }
        }
    }
    state.CellTerms.resize(static_cast<std::size_t>(cellTerms - state.CellTerms.data()));
}

}  // namespace

void BuildBalanceLists(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state) {
    const int16_t nComp = system.NComp;
    const int16_t nSpecies = system.NSpecies;
    const uint64_t inSystem = LowBits(nComp);
    const uint64_t absent = state.AbsentComponents & inSystem;
    SpeciesBits bits;
    // Row 0 counts only where the species start at 0.
    for (int16_t s = system.FirstSpecies < 1 ? 0 : 1; s <= nSpecies; ++s) {
        const auto row = static_cast<std::size_t>(s);
        bits.Reaction[s] = nComp > 0 ? NonZeroBits(state.WorkReactionStoich.RowData(row), nComp) : 0;
        bits.Balance[s] = nComp > 0 ? NonZeroBits(state.WorkBalanceStoich.RowData(row), nComp) : 0;
    }
    // A species that contains an absent component is 0 and takes no part in any balance.
    for (int16_t s = 1; s <= nSpecies; ++s) {
        const bool isAbsentComponent = s <= nComp && (absent >> s & 1u) != 0;
        state.SpeciesOff[s] = absent != 0 && (isAbsentComponent || (bits.Reaction[s] & absent) != 0) ? 1 : 0;
    }
    // A component is used when a species after the components that is not off has it.
    uint64_t used = 0;
    for (int16_t s = system.FirstSpecies; s <= nSpecies; ++s) {
        if (state.SpeciesOff[s] == 0) used |= bits.Reaction[s] | bits.Balance[s];
    }
    used &= ~absent;
    int16_t front = 0;
    int16_t back = static_cast<int16_t>(nComp + 1);
    int16_t fixedCount = 0;
    int16_t fixed[MaxComp + 1] = {};
    for (int16_t c = 1; c <= nComp; ++c) {
        if (chem.ComponentType[c] == CompFixedActivity) {
            fixed[++fixedCount] = c;
        } else if ((used >> c & 1u) != 0) {
            state.BalanceOrder[++front] = c;
        } else {
            state.BalanceOrder[--back] = c;
        }
    }
    const int16_t n = front;
    state.NUnknown = n;
    // The fixed-activity components fill the gap between the unknowns and the unused ones.
    for (int16_t f = 1; f <= fixedCount; ++f) state.BalanceOrder[front + f] = fixed[f];
    state.NBalance = static_cast<int16_t>(front + fixedCount);
    const int16_t nBalance = state.NBalance;

    // The species' bits by balance entry, with the sizes of the lists they make: the reaction
    // of each species, the members of each entry and the unknowns in their reactions. The
    // organic-matter model's species stay fixed while the unknowns move, so they count in the
    // balances but not in their derivatives.
    uint64_t inBalance = 0;
    int16_t entryOf[MaxComp + 1] = {};
    for (int16_t i = 1; i <= nBalance; ++i) {
        entryOf[state.BalanceOrder[i]] = i;
        inBalance |= uint64_t{1} << state.BalanceOrder[i];
    }
    FlatLists<ReactionTerm>& reactionLists = state.ReactionComps;
    reactionLists.Starts.resize(std::max<std::size_t>(reactionLists.Starts.size(), nSpecies + 2u));
    reactionLists.Starts[0] = 0;
    reactionLists.Starts[1] = 0;
    uint32_t memberCount[MaxComp + 1] = {};
    uint32_t columnCount[MaxComp + 1] = {};
    for (int16_t s = 1; s <= nSpecies; ++s) {
        uint64_t reaction = 0, balance = 0;
        uint32_t terms = 0, unknownTerms = 0;
        if (state.SpeciesOff[s] == 0) {
            for (uint64_t rest = bits.Reaction[s] & inBalance; rest != 0; rest &= rest - 1) {
                const int i = entryOf[std::countr_zero(rest)];
                reaction |= uint64_t{1} << i;
                ++terms;
                unknownTerms += i <= n ? 1u : 0u;
            }
            if (system.DbSpecies[s] == -1) unknownTerms = 0;
            for (uint64_t rest = bits.Balance[s] & inBalance; rest != 0; rest &= rest - 1) {
                const int i = entryOf[std::countr_zero(rest)];
                balance |= uint64_t{1} << i;
                ++memberCount[i];
                columnCount[i] += unknownTerms;
            }
        }
        bits.Reaction[s] = reaction;
        bits.Balance[s] = balance;
        bits.Columns[s] = unknownTerms == 0 ? 0 : reaction & LowBits(n);
        bits.ColumnCount[s] = static_cast<uint8_t>(unknownTerms);
        reactionLists.Starts[s + 1u] = reactionLists.Starts[s] + terms;
    }

    // ReactionComps[s]: the entries of the reaction in their order, the unknowns first.
    const uint32_t reactionTerms = reactionLists.Starts[nSpecies + 1u];
    std::fill(reactionLists.Starts.begin() + nSpecies + 2, reactionLists.Starts.end(), reactionTerms);
    reactionLists.Items.resize(reactionTerms);
    ReactionTerm* reactionOut = reactionLists.Items.data();
    for (int16_t s = 1; s <= nSpecies; ++s) {
        const float* row = state.WorkReactionStoich.RowData(static_cast<std::size_t>(s));
        for (uint64_t rest = bits.Reaction[s]; rest != 0; rest &= rest - 1) {
            const int16_t c = state.BalanceOrder[std::countr_zero(rest)];
            const float reaction = row[c];
            // Within -4..4 a whole number is its own truncation (NaN and infinities are not within).
            const bool whole =
                std::fabs(reaction) <= 4.0f && reaction == static_cast<float>(static_cast<int>(reaction));
            *reactionOut++ = {c, reaction, static_cast<int8_t>(whole ? static_cast<int>(reaction) : 0)};
        }
    }

    // The members of each balance in the order of the species, each with the unknowns of its
    // reaction. Each entry's members are a list of their own, which the evaluation walks entry
    // by entry; they are reserved at the counts above (or keep the storage of an earlier build).
    FlatLists<ColumnTerm>& columnLists = state.ColumnTerms;
    columnLists.Starts.resize(std::max<std::size_t>(columnLists.Starts.size(), nBalance + 2u));
    uint32_t columnNext[MaxComp + 1];
    columnLists.Starts[0] = columnLists.Starts[1] = 0;
    for (int16_t i = 1; i <= nBalance; ++i) {
        columnNext[i] = columnLists.Starts[i];
        columnLists.Starts[i + 1u] = columnLists.Starts[i] + columnCount[i];
        state.BalanceMembers[i].clear();
        state.BalanceMembers[i].reserve(memberCount[i]);
        state.ColumnPattern[i] = 0;
    }
    const uint32_t columnTotal = columnLists.Starts[nBalance + 1u];
    std::fill(columnLists.Starts.begin() + nBalance + 2, columnLists.Starts.end(), columnTotal);
    columnLists.Items.resize(columnTotal);
    ColumnTerm* columnTerms = columnLists.Items.data();
    for (int16_t s = 1; s <= nSpecies; ++s) {
        const uint64_t columns = bits.Columns[s];
        const float* row = state.WorkBalanceStoich.RowData(static_cast<std::size_t>(s));
        const ReactionTerm* terms = reactionLists.Items.data() + reactionLists.Starts[s];
        for (uint64_t rest = bits.Balance[s]; rest != 0; rest &= rest - 1) {
            const int i = std::countr_zero(rest);
            const float balance = row[state.BalanceOrder[i]];
            const uint32_t first = columnNext[i];
            const auto firstInEntry = static_cast<uint16_t>(first - columnLists.Starts[i]);
            state.BalanceMembers[i].push_back({s, balance, firstInEntry, bits.ColumnCount[s]});
            ColumnTerm* out = columnTerms + first;
            int t = 0;
            for (uint64_t column = columns; column != 0; column &= column - 1, ++t) {
                *out++ = {static_cast<int16_t>(std::countr_zero(column)), static_cast<double>(balance) * terms[t].Coef};
            }
            columnNext[i] = first + bits.ColumnCount[s];
            state.ColumnPattern[i] |= columns;
        }
    }
    BuildPassLists(system, chem, state, bits);
}

void CalcSolidAmounts(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state) {
    for (int16_t i = 1; i <= system.NPhases; ++i) {
        const int16_t p = system.PhaseOrder[i];
        const int16_t c = system.PhaseComp[p];
        if (c == 0) continue;
        switch (chem.PhaseStatus[p]) {
            case PhasePresent: {
                double dissolved = system.CompartmentSize[c] * chem.SpeciesConc[c];
                for (int16_t f = system.FirstSpecies; f <= system.NSpecies; ++f) {
                    dissolved += static_cast<double>(system.BalanceStoich[c][f]) * chem.SpeciesConc[f] *
                                 system.CompartmentSize[f];
                }
                double earlier = 0.0;
                for (int16_t j = 1; j < i; ++j) {
                    const int16_t q = system.PhaseOrder[j];
                    const int16_t qc = system.PhaseComp[q];
                    if (qc == 0) continue;
                    earlier += static_cast<double>(system.PhaseStoich[c][q]) * state.PhasePrecip[q] /
                               static_cast<double>(system.PhaseStoich[qc][q]);
                }
                state.PhasePrecip[p] =
                    (static_cast<double>(system.SiteDensity[c]) * chem.CompTotal[c] - dissolved - earlier) /
                    static_cast<double>(system.PhaseStoich[c][p]);
                break;
            }
            case PhaseDissolved:
                state.PhasePrecip[p] = -static_cast<double>(system.PhaseAmount[p]);
                break;
            default:
                state.PhasePrecip[p] = 0.0;
                break;
        }
    }
    for (int16_t i = 1; i <= system.NPhases; ++i) {
        if (chem.PhaseStatus[i] != PhaseDissolved) continue;
        const int16_t c = system.PhaseComp[i];
        if (c == 0) continue;
        for (int16_t j = 1; j <= system.NPhases; ++j) {
            if (!IsPresent(chem, j)) continue;
            state.PhasePrecip[j] +=
                static_cast<double>(system.PhaseAmount[i]) * system.PhaseStoich[c][j] / system.PhaseStoich[c][i];
        }
    }
}

double IonActivityProduct(const ChemicalSystem& system, const ChemicalState& chem, const SolverState& state,
                          int16_t phase) {
    double product = 1.0;
    for (int16_t c = 1; c <= system.NComp; ++c) {
        const double e = system.PhaseStoich[c][phase];
        if (e == 0.0) continue;
        product *= Power(state.ActivityCoef[c] * chem.SpeciesConc[c], e);
    }
    return product;
}

PhaseChange CheckSolidPhase(const ChemicalSystem& system, ChemicalState& chem, const SolverState& state,
                            bool& converged) {
    PhaseChange change;
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        const int16_t c = system.PhaseComp[p];
        // A phase made of an absent component (total 0) can neither form nor be tested.
        bool withAbsent = false;
        for (int16_t k = 1; k <= system.NComp && state.AbsentComponents != 0; ++k) {
            withAbsent = withAbsent || ((state.AbsentComponents >> k & 1u) != 0 && system.PhaseStoich[k][p] != 0.0f);
        }
        if (withAbsent) continue;
        const double ratio = IonActivityProduct(system, chem, state, p) / static_cast<double>(chem.PhaseCorrectedK[p]);
        if (chem.PhaseStatus[p] == PhasePresent && system.PhaseAmount[p] != -1.0f) {
            if (ratio - 1.0 > kSaturationTolerance) {
                converged = false;
            } else if (state.PhasePrecip[p] + system.PhaseAmount[p] < 0.0) {
                converged = false;
                change.Dissolved = true;
                chem.PhaseStatus[p] = PhaseDissolved;
                if (c > 0) chem.ComponentType[c] = CompMassBalance;
            }
        } else if (chem.PhaseStatus[p] == PhaseAbsent) {
            if (ratio > 1.0) {
                converged = false;
                change.Precipitated = true;
                chem.PhaseStatus[p] = PhasePresent;
                if (c > 0) chem.ComponentType[c] = CompPhaseControlled;
            }
        }
    }
    return change;
}

void RetestDissolvedPhases(const ChemicalSystem& system, ChemicalState& chem) {
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        if (chem.PhaseStatus[p] == PhaseDissolved) chem.PhaseStatus[p] = PhaseAbsent;
    }
}

}  // namespace tkx
