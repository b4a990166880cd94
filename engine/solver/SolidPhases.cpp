#include "solver/SolidPhases.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/Math.h"
#include "solver/Power.h"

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

// The mass-action pass of the lists Complexes and ComplexTerms. A factor x^1 is the activity
// itself; every other power is one value, shared by all the complexes that take it: Power gives
// the same bits for the same component and exponent (a whole exponent from -4 to 4 by its whole
// number, any other by its coefficient).
void LayOutMassAction(SolverState& state, int16_t nComp) {
    constexpr int kFactorGroups = 5;  // complexes of 0, 1, 2 and 3 factors, then those of more
    MassActionLayout& layout = state.MassActionPass;
    layout.Powers.clear();
    layout.Steps.clear();
    layout.Usable = true;
    const ReactionTerm* terms = state.ComplexTerms.data();
    auto valueOf = [&](const ReactionTerm& term) -> uint16_t {
        if (term.Whole == 1) return static_cast<uint16_t>(term.Comp);
        const bool wholePower = term.Whole != 0 && term.Whole >= -4 && term.Whole <= 4;
        for (std::size_t k = 0; k < layout.Powers.size(); ++k) {
            const ReactionTerm& known = layout.Powers[k];
            if (known.Comp == term.Comp && known.Whole == term.Whole && (wholePower || known.Coef == term.Coef)) {
                return static_cast<uint16_t>(nComp + 1 + k);
            }
        }
        if (layout.Powers.size() == kMaxMassActionPowers) {
            layout.Usable = false;
            return 0;
        }
        layout.Powers.push_back(term);
        return static_cast<uint16_t>(nComp + layout.Powers.size());
    };
    for (int group = 0; group < kFactorGroups; ++group) {
        layout.Groups[group] = static_cast<uint32_t>(layout.Steps.size());
        for (const ComplexPass& complex : state.Complexes) {
            const int count = complex.TermEnd - complex.TermBegin;
            if (group < kFactorGroups - 1 ? count != group : count < group) continue;
            layout.Steps.push_back(static_cast<uint16_t>(complex.Species));
            if (group == kFactorGroups - 1) layout.Steps.push_back(static_cast<uint16_t>(count));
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
                    const int16_t* column) {
    state.Complexes.clear();
    state.ComplexTerms.clear();
    state.ComplexesOff.clear();
    for (int16_t e = system.FirstSpecies; e <= system.NSpecies; ++e) {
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
    // The terms of every cell and of every entry's calculated total, species by species, each
    // kind in one array: cell c's terms are cellTerms[cellStart[c]..cellStart[c + 1]), entry i's
    // entryTerms[entryStart[i]..entryStart[i + 1]). Counted first, then filled, so that a
    // definition's start-up makes two arrays instead of one per cell.
    using Term = std::pair<int16_t, double>;
    const std::size_t nEntries = static_cast<std::size_t>(state.NBalance) + 1;
    auto forEachTerm = [&](auto&& onEntry, auto&& onCell) {
        for (int16_t s = 1; s <= system.NSpecies; ++s) {
            if (state.SpeciesOff[s] != 0) continue;
            for (int16_t i = 1; i <= state.NBalance; ++i) {
                const float balance = state.WorkBalanceStoich[s][state.BalanceOrder[i]];
                if (balance == 0.0f) continue;
                onEntry(static_cast<std::size_t>(i), Term{s, balance});
                // The organic-matter model's species count in the balances, not in the derivatives.
                if (i > n || system.DbSpecies[s] == -1) continue;
                for (const ReactionTerm& term : state.ReactionComps[s]) {
                    const int16_t j = column[term.Comp];
                    if (j == 0) continue;
                    onCell(static_cast<std::size_t>((i - 1) * n + (j - 1)),
                           Term{s, static_cast<double>(balance) * term.Coef});
                }
            }
        }
    };
    std::vector<uint32_t> cellStart(nCells + 1, 0);
    std::vector<uint32_t> entryStart(nEntries + 1, 0);
    forEachTerm([&](std::size_t i, const Term&) { ++entryStart[i + 1]; },
                [&](std::size_t cell, const Term&) { ++cellStart[cell + 1]; });
    for (std::size_t c = 1; c <= nCells; ++c) cellStart[c] += cellStart[c - 1];
    for (std::size_t i = 1; i <= nEntries; ++i) entryStart[i] += entryStart[i - 1];
    std::vector<Term> cellTerms(cellStart[nCells]);
    std::vector<Term> entryTerms(entryStart[nEntries]);
    {
        std::vector<uint32_t> cellNext(cellStart.begin(), cellStart.end() - 1);
        std::vector<uint32_t> entryNext(entryStart.begin(), entryStart.end() - 1);
        forEachTerm([&](std::size_t i, const Term& t) { entryTerms[entryNext[i]++] = t; },
                    [&](std::size_t cell, const Term& t) { cellTerms[cellNext[cell]++] = t; });
    }
    auto cellOf = [&](std::size_t c) {
        return std::span<const Term>(cellTerms.data() + cellStart[c], cellStart[c + 1] - cellStart[c]);
    };
    auto entryOf = [&](std::size_t i) {
        return std::span<const Term>(entryTerms.data() + entryStart[i], entryStart[i + 1] - entryStart[i]);
    };
    state.CellSource.assign(nCells, 0);
    std::vector<bool> summed(nCells, false);
    for (int16_t i = 1; i <= n; ++i) {
        for (int16_t j = 1; j <= n; ++j) {
            const std::size_t cell = static_cast<std::size_t>((i - 1) * n + (j - 1));
            const std::size_t mirror = static_cast<std::size_t>((j - 1) * n + (i - 1));
            if (i == j && std::ranges::equal(cellOf(cell), entryOf(static_cast<std::size_t>(i)))) {
                state.CellSource[cell] = -1 - i;
            } else if (j < i && std::ranges::equal(cellOf(cell), cellOf(mirror))) {
                state.CellSource[cell] = state.CellSource[mirror];
            } else {
                state.CellSource[cell] = static_cast<int32_t>(cell);
                summed[cell] = !cellOf(cell).empty();
            }
        }
    }

    state.EntryTerms.clear();
    state.CellTerms.clear();
    state.CellSums.assign(nCells, 0.0);
    state.EntryCalc.assign(static_cast<std::size_t>(state.NBalance) + 1, 0.0);
    std::vector<bool> started(nCells, false);
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        if (state.SpeciesOff[s] != 0) continue;
        for (int16_t i = 1; i <= state.NBalance; ++i) {
            const float balance = state.WorkBalanceStoich[s][state.BalanceOrder[i]];
            if (balance == 0.0f) continue;
            state.EntryTerms.push_back({s, i, balance});
            if (i > n || system.DbSpecies[s] == -1) continue;
            for (const ReactionTerm& term : state.ReactionComps[s]) {
                const int16_t j = column[term.Comp];
                if (j == 0) continue;
                const auto cell = static_cast<uint16_t>((i - 1) * n + (j - 1));
                if (!summed[cell]) continue;
                state.CellTerms.push_back({s, cell, !started[cell], static_cast<double>(balance) * term.Coef});
                started[cell] = true;
            }
        }
    }
}

}  // namespace

void BuildBalanceLists(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state) {
    const int16_t nComp = system.NComp;
    const uint64_t absent = state.AbsentComponents;
    auto isAbsent = [absent](int16_t c) { return (absent >> c & 1u) != 0; };
    // A species that contains an absent component is 0 and takes no part in any balance.
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        bool off = false;
        for (int16_t c = 1; c <= nComp && !off && absent != 0; ++c) {
            off = isAbsent(c) && (s == c || state.WorkReactionStoich[s][c] != 0.0f);
        }
        state.SpeciesOff[s] = off ? 1 : 0;
    }
    int16_t front = 0;
    int16_t back = static_cast<int16_t>(nComp + 1);
    int16_t fixedCount = 0;
    int16_t fixed[MaxComp + 1] = {};
    for (int16_t c = 1; c <= nComp; ++c) {
        if (chem.ComponentType[c] == CompFixedActivity) {
            fixed[++fixedCount] = c;
            continue;
        }
        bool used = false;
        for (int16_t s = system.FirstSpecies; s <= system.NSpecies && !used && !isAbsent(c); ++s) {
            used = state.SpeciesOff[s] == 0 &&
                   (state.WorkReactionStoich[s][c] != 0.0f || state.WorkBalanceStoich[s][c] != 0.0f);
        }
        if (used) {
            state.BalanceOrder[++front] = c;
        } else {
            state.BalanceOrder[--back] = c;
        }
    }
    state.NUnknown = front;
    // The fixed-activity components fill the gap between the unknowns and the unused ones.
    for (int16_t f = 1; f <= fixedCount; ++f) state.BalanceOrder[front + f] = fixed[f];
    state.NBalance = static_cast<int16_t>(front + fixedCount);

    for (int16_t s = 1; s <= system.NSpecies; ++s) state.ReactionComps[s].clear();
    for (int16_t i = 1; i <= state.NBalance; ++i) {
        const int16_t c = state.BalanceOrder[i];
        for (int16_t s = 1; s <= system.NSpecies; ++s) {
            const float reaction = state.WorkReactionStoich[s][c];
            if (reaction == 0.0f || state.SpeciesOff[s] != 0) continue;
            const bool whole = reaction == std::floor(reaction) && std::fabs(reaction) <= 4.0f;
            state.ReactionComps[s].push_back(
                {c, reaction, static_cast<int8_t>(whole ? static_cast<int>(reaction) : 0)});
        }
    }
    int16_t column[MaxComp + 1] = {};
    for (int16_t j = 1; j <= state.NUnknown; ++j) column[state.BalanceOrder[j]] = j;
    for (int16_t i = 1; i <= state.NBalance; ++i) {
        const int16_t c = state.BalanceOrder[i];
        std::vector<BalanceTerm>& members = state.BalanceMembers[i];
        std::vector<ColumnTerm>& columns = state.ColumnTerms[i];
        members.clear();
        columns.clear();
        uint64_t pattern = 0;
        for (int16_t s = 1; s <= system.NSpecies; ++s) {
            const float balance = state.WorkBalanceStoich[s][c];
            if (balance == 0.0f || state.SpeciesOff[s] != 0) continue;
            BalanceTerm member{s, balance, static_cast<uint16_t>(columns.size()), 0};
            // The organic-matter model's species stay fixed while the unknowns move, so they
            // count in the balance but not in its derivatives.
            for (const ReactionTerm& term : state.ReactionComps[s]) {
                if (system.DbSpecies[s] == -1) break;
                const int16_t j = column[term.Comp];
                if (j == 0) continue;
                columns.push_back({j, static_cast<double>(balance) * term.Coef});
                pattern |= uint64_t{1} << j;
            }
            member.ColumnTermCount = static_cast<uint16_t>(columns.size() - member.FirstColumnTerm);
            members.push_back(member);
        }
        state.ColumnPattern[i] = pattern;
    }
    BuildPassLists(system, chem, state, column);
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
