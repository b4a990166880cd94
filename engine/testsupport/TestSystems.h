#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// Small chemical systems built in code for the solver tests: one water compartment of 1 L
// (and a surface compartment of 1 kg when a surface species is added), 25 degrees C.

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/Math.h"
#include "chemsys/ChemicalSystem.h"
#include "chemsys/PhaseAssignment.h"

namespace tkx::test {

class SystemBuilder {
public:
    SystemBuilder() {
        system_.NMass = 2;
        system_.CompartmentName[1] = "Water";
        system_.CompartmentAmount[1] = 1.0;
        system_.CompartmentName[2] = "BL";
        system_.CompartmentAmount[2] = 1.0;
        system_.FormatMajor = 3;
        system_.FormatMinor = 10;
        system_.ConvCriterion = 1e-9f;
        system_.MaxIter = 200;
    }

    /// Adds a component; returns its number.
    int16_t Component(const std::string& name, float charge, int16_t type, int16_t method = ActivityNone,
                      int16_t speciesType = 0, float siteDensity = 1.0f) {
        const int16_t c = ++system_.NComp;
        system_.SpeciesName[c] = name;
        system_.Charge[c] = charge;
        system_.ComponentType[c] = type;
        system_.ActivityMethod[c] = method;
        system_.SpeciesType[c] = speciesType;
        system_.SiteDensity[c] = siteDensity;
        system_.ReactionStoich[c][c] = 1.0f;
        system_.BalanceStoich[c][c] = 1.0f;
        system_.FormationK[c] = 1.0f;
        system_.NSpecies = system_.NComp;
        return c;
    }

    /// Adds a species from {component, coefficient} pairs with its log K; returns its number.
    int16_t Species(const std::string& name, std::initializer_list<std::pair<int16_t, float>> coefficients, double logK,
                    int16_t method = ActivityNone, int16_t speciesType = 0) {
        const int16_t s = ++system_.NSpecies;
        system_.SpeciesName[s] = name;
        system_.SpeciesType[s] = speciesType;
        system_.ActivityMethod[s] = method;
        system_.FormationK[s] = static_cast<float>(Pow(10.0, logK));
        system_.TRef[s] = 298.15f;
        double charge = 0.0;
        for (const auto& [c, coef] : coefficients) {
            system_.ReactionStoich[c][s] = coef;
            system_.BalanceStoich[c][s] = coef;
            charge += static_cast<double>(system_.Charge[c]) * coef;
        }
        system_.Charge[s] = static_cast<float>(charge);
        return s;
    }

    /// Adds a solid phase from its dissolution coefficients, log K and starting amount.
    int16_t Phase(const std::string& name, std::initializer_list<std::pair<int16_t, float>> coefficients, double logK,
                  float amount) {
        const int16_t p = ++system_.NPhases;
        phaseNames_[p] = name;
        for (const auto& [c, coef] : coefficients) system_.PhaseStoich[c][p] = coef;
        system_.PhaseK[p] = static_cast<float>(Pow(10.0, logK));
        system_.PhaseTRef[p] = 298.15f;
        system_.PhaseAmount[p] = amount;
        system_.PhaseStatus[p] = amount != 0.0f ? PhasePresent : PhaseAbsent;
        return p;
    }

    /// Puts species (numbers, head first) into a new linked list.
    void List(std::initializer_list<int16_t> members) {
        const int16_t l = ++system_.NLists;
        int16_t m = 0;
        const int16_t head = *members.begin();
        for (const int16_t s : members) {
            system_.ListMembers[++m][l] = s;
            system_.ListHead[s] = head;
        }
        system_.ListMembers[0][l] = m;
        system_.ListOfHead[head] = l;
    }

    /// The finished system: counts, compartment sizes, phase names and assignment.
    ChemicalSystem Build() {
        ChemicalSystem system = system_;
        system.FirstSpecies = static_cast<int16_t>(system.NComp + 1);
        for (int16_t s = 1; s <= system.NSpecies; ++s) {
            system.CompartmentSize[s] = static_cast<float>(system.CompartmentAmount[system.SpeciesType[s] + 1]);
        }
        for (int16_t p = 1; p <= system.NPhases; ++p) {
            system.SpeciesName[system.NSpecies + p] = phaseNames_[p];
        }
        if (system.NPhases > 0) AssignPhases(system);
        return system;
    }

private:
    ChemicalSystem system_;
    std::string phaseNames_[MaxPhases + 1];
};

/// Sets the totals and the starting concentrations as the run does before a solve.
inline void SetTotals(const ChemicalSystem& system, ChemicalState& chem,
                      std::initializer_list<std::pair<int16_t, double>> totals) {
    for (const auto& [c, total] : totals) SetComponentTotal(system, chem, c, total);
}

}  // namespace tkx::test
