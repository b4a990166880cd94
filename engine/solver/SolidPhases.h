#pragma once
// Solid phases in the equilibrium: while a phase is present its solubility product fixes the
// activity of its component, which then leaves the unknowns, and the other species and balances
// are rewritten in terms of the phase.

#include <cstdint>

#include "chemsys/ChemicalSystem.h"
#include "solver/SolverState.h"

namespace tkx {

/// Builds the working stoichiometry and constants for the present phases and the balance lists;
/// the components of `absent` (bit c, see ZeroTotalComponents) are left out of the lists.
void SSaturate(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, uint64_t absent = 0);

/// The mass-balance components whose total is exactly 0, as bit c of the result.
uint64_t ZeroTotalComponents(const ChemicalSystem& system, const ChemicalState& chem);

/// Orders the components (unknowns, fixed-activity, unused) and lists the members of each
/// balance and the balance components of each species' reaction.
void BuildBalanceLists(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state);

/// Amount of each solid (mol) from the mass balances at the current concentrations.
void CalcSolidAmounts(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state);

/// Product of the component activities raised to the phase's dissolution coefficients.
double IonActivityProduct(const ChemicalSystem& system, const ChemicalState& chem, const SolverState& state,
                          int16_t phase);

struct PhaseChange {
    bool Dissolved = false;
    bool Precipitated = false;
};

/// Makes every phase that dissolved in an earlier solve absent again, so that the next solve
/// tests it: called before each observation, whose phases must not depend on the samples before.
void RetestDissolvedPhases(const ChemicalSystem& system, ChemicalState& chem);

/// After convergence: keeps a present phase only while saturated and its solid amount is not
/// negative, and lets an absent phase appear when oversaturated; clears `converged` when a
/// phase is still out of equilibrium or changed.
PhaseChange CheckSolidPhase(const ChemicalSystem& system, ChemicalState& chem, const SolverState& state,
                            bool& converged);

}  // namespace tkx
