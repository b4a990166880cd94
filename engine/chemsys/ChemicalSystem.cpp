/*
 * Sizes the tables of a chemical system, makes the per-observation state from it and answers
 * lookups by name. FitSystemTables must run before entries are written at the new counts, and
 * StartState then copies the starting kinds and statuses into a state of matching size. Name
 * lookups go through FindSpecies, whose 0 for "not found" the callers handle or pass on.
 */
#include "chemsys/ChemicalSystem.h"

#include <algorithm>
#include <utility>

namespace tkx {

namespace {

// The table re-made for indexes 0..n, keeping the entries that fit. A table of capacity 0 (made
// by default or for no entries) has nothing to keep.
template <typename T>
void Fit(Table1<T>& table, int n) {
    const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
    // Capacity 0 is reported both by a table without storage and by one with slot 0 only, so a
    // request for 0 entries rebuilds the table, which makes slot 0 exist.
    if (size > 0 && table.Capacity() == size) return;
    Table1<T> fitted(size);
    if (table.Capacity() > 0) {
        // Slot 0 is carried over as well. Going from capacity 5 to 3 keeps 0..3; going from 3 to 5
        // leaves 4 and 5 at zero or empty.
        for (std::size_t i = 0; i <= std::min(size, table.Capacity()); ++i) fitted[i] = std::move(table[i]);
    }
    table = std::move(fitted);
}

template <typename T>
void Fit(Table2<T>& table, int rows, int cols) {
    const std::size_t r = static_cast<std::size_t>(std::max(rows, 0));
    const std::size_t c = static_cast<std::size_t>(std::max(cols, 0));
    if (r > 0 && c > 0 && table.Rows() == r && table.Cols() == c) return;
    Table2<T> fitted(r, c);
    if (table.Rows() > 0 && table.Cols() > 0) {
        // Elements move one by one by row and column, because a new column count changes where
        // each row starts in the storage.
        for (std::size_t i = 0; i <= std::min(r, table.Rows()); ++i) {
            for (std::size_t j = 0; j <= std::min(c, table.Cols()); ++j) fitted[i][j] = std::move(table[i][j]);
        }
    }
    table = std::move(fitted);
}

}  // namespace

void FitSystemTables(ChemicalSystem& system, const SystemCounts& counts) {
    const int nc = counts.NComp, ns = counts.NSpecies, np = counts.NPhases;
    // Phase names follow the species names, at NSpecies + p. Fitting keeps every entry at its
    // index, so a changed species count does not move the phase names along.
    Fit(system.SpeciesName, ns + np);
    for (Table1<int16_t>* t : {&system.SpeciesType, &system.ActivityMethod, &system.TempCorrect, &system.ListHead,
                               &system.DbSpecies}) {
        Fit(*t, ns);
    }
    for (Table1<float>* t : {&system.Charge, &system.FormationK, &system.DeltaH, &system.TRef, &system.CompartmentSize}) {
        Fit(*t, ns);
    }
    Fit(system.ComponentType, nc);
    Fit(system.SiteDensity, nc);
    // Indexed by component, so sized by nc and not by np as the other phase tables are.
    Fit(system.CompPhase, nc);
    // A list's head is a species among the first MaxComp; its list number is kept here.
    Fit(system.ListOfHead, std::max(nc, std::min(ns, static_cast<int>(MaxComp))));
    Fit(system.ReactionStoich, nc, ns);
    Fit(system.BalanceStoich, nc, ns);
    Fit(system.ListMembers, ns, counts.NLists);
    for (Table1<int16_t>* t : {&system.PhaseTempCorrect, &system.PhaseStatus, &system.PhaseComp, &system.PhaseOrder}) {
        Fit(*t, np);
    }
    for (Table1<float>* t : {&system.PhaseK, &system.PhaseDeltaH, &system.PhaseTRef, &system.PhaseAmount}) Fit(*t, np);
    Fit(system.PhaseStoich, nc, np);
    Fit(system.CompartmentName, counts.NMass);
    Fit(system.CompartmentAmount, counts.NMass);
    Fit(system.CompartmentUnit, counts.NMass);
}

SystemCounts CountsOf(const ChemicalSystem& system) {
    return {system.NComp, system.NSpecies, system.NPhases, system.NLists, system.NMass};
}

// The four extra slots of SpeciesConc hold the sums kept after the species: with 20 species the
// valid indexes are 0..24.
ChemicalState::ChemicalState(const SystemCounts& counts)
    : SpeciesConc(static_cast<std::size_t>(counts.NSpecies) + 4),
      CorrectedK(static_cast<std::size_t>(counts.NSpecies)),
      CompTotal(static_cast<std::size_t>(counts.NComp)),
      ComponentType(static_cast<std::size_t>(counts.NComp)),
      PhaseCorrectedK(static_cast<std::size_t>(counts.NPhases)),
      PhaseStatus(static_cast<std::size_t>(counts.NPhases)) {}

bool IsCurrentFormat(const ChemicalSystem& system) { return system.FormatMajor >= 3 && system.FormatMinor >= 10; }

int16_t FindSpecies(const ChemicalSystem& system, const std::string& name) {
    // Stops at NSpecies, so the phase names behind it are not matched; of duplicate names the
    // lowest number wins.
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        if (system.SpeciesName[s] == name) return s;
    }
    return 0;
}

ChemicalState StartState(const ChemicalSystem& system) {
    ChemicalState chem(CountsOf(system));
    // The state gets its own copies, so that solves can change them while the definition stays
    // shared and unchanged.
    chem.ComponentType = system.ComponentType;
    chem.PhaseStatus = system.PhaseStatus;
    chem.DISS_A = system.DISS_A;
    chem.PART_HI = system.PART_HI;
    return chem;
}

double ComponentTotal(const ChemicalSystem& system, const ChemicalState& chem, const std::string& name) {
    const int16_t c = FindSpecies(system, name);
    // The name may belong to a species that is no component, whose number lies past the end of
    // CompTotal; it counts as 0, like a missing name.
    return c >= 1 && c <= system.NComp ? chem.CompTotal[c] : 0.0;
}

double BioticLigandSites(const ChemicalSystem& system, bool scaleSites) {
    // An amount of 2 gives 3.56e-5 mol, or 3.56e-11 when scaled.
    double sites = system.CompartmentAmount[system.NMass] * BLSitesPerMass;
    if (scaleSites) sites /= 1000000.0;
    return sites;
}

void SetComponentTotal(const ChemicalSystem& system, ChemicalState& chem, int16_t c, double total) {
    chem.CompTotal[c] = total;
    // SpeciesType counts compartments from 0 and the table from 1: type 0 divides by
    // CompartmentAmount[1], so a total of 4e-6 in an amount of 2 starts at 2e-6.
    chem.SpeciesConc[c] = total / system.CompartmentAmount[system.SpeciesType[c] + 1];
}

void SetComponentTotals(const ChemicalSystem& system, ChemicalState& chem, const Table1<double>& totals) {
    for (int16_t c = 1; c <= system.NComp; ++c) SetComponentTotal(system, chem, c, totals[c]);
}

double Hardness(const ChemicalSystem& system, const ChemicalState& chem) {
    // Totals of 0.001 for Mg and 0.002 for Ca give 300.
    return 100.0 * 1000.0 * (ComponentTotal(system, chem, "Mg") + ComponentTotal(system, chem, "Ca"));
}

NamedIndices ResolveNames(const ChemicalSystem& system) {
    NamedIndices indices;
    indices.BLIndex = FindSpecies(system, system.BLName);
    // BoundMetalIndex has a fixed size, so NBoundMetals must not exceed MaxBoundMetals.
    for (int16_t i = 1; i <= system.NBoundMetals; ++i) {
        indices.BoundMetalIndex[i] = FindSpecies(system, system.BoundMetalNames[i]);
    }
    indices.MetalIndex = FindSpecies(system, system.MetalName);
    indices.DOCIndex = FindSpecies(system, system.DOCName);
    return indices;
}

}  // namespace tkx
