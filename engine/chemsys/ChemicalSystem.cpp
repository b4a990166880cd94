#include "chemsys/ChemicalSystem.h"

namespace tkx {

bool IsCurrentFormat(const ChemicalSystem& system) { return system.FormatMajor >= 3 && system.FormatMinor >= 10; }

int16_t FindSpecies(const ChemicalSystem& system, const std::string& name) {
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        if (system.SpeciesName[s] == name) return s;
    }
    return 0;
}

ChemicalState StartState(const ChemicalSystem& system) {
    ChemicalState chem;
    chem.ComponentType = system.ComponentType;
    chem.PhaseStatus = system.PhaseStatus;
    chem.DISS_A = system.DISS_A;
    chem.PART_HI = system.PART_HI;
    return chem;
}

double ComponentTotal(const ChemicalSystem& system, const ChemicalState& chem, const std::string& name) {
    const int16_t c = FindSpecies(system, name);
    return c >= 1 && c <= system.NComp ? chem.CompTotal[c] : 0.0;
}

double BioticLigandSites(const ChemicalSystem& system, bool scaleSites) {
    double sites = system.CompartmentAmount[system.NMass] * BLSitesPerMass;
    if (scaleSites) sites /= 1000000.0;
    return sites;
}

void SetComponentTotal(const ChemicalSystem& system, ChemicalState& chem, int16_t c, double total) {
    chem.CompTotal[c] = total;
    chem.SpeciesConc[c] = total / system.CompartmentAmount[system.SpeciesType[c] + 1];
}

void SetComponentTotals(const ChemicalSystem& system, ChemicalState& chem, const Table1<double>& totals) {
    for (int16_t c = 1; c <= system.NComp; ++c) SetComponentTotal(system, chem, c, totals[c]);
}

double Hardness(const ChemicalSystem& system, const ChemicalState& chem) {
    return 100.0 * 1000.0 * (ComponentTotal(system, chem, "Mg") + ComponentTotal(system, chem, "Ca"));
}

NamedIndices ResolveNames(const ChemicalSystem& system) {
    NamedIndices indices;
    indices.BLIndex = FindSpecies(system, system.BLName);
    for (int16_t i = 1; i <= system.NBoundMetals; ++i) {
        indices.BoundMetalIndex[i] = FindSpecies(system, system.BoundMetalNames[i]);
    }
    indices.MetalIndex = FindSpecies(system, system.MetalName);
    indices.DOCIndex = FindSpecies(system, system.DOCName);
    return indices;
}

}  // namespace tkx
