#pragma once
// Two readable views of the equilibrium problem: the log that restates the chemical system as
// the solver sees it, and the console display of the Newton iterations.

#include <cstdint>
#include <ostream>
#include <string>

#include "chemsys/ChemicalSystem.h"
#include "console/Console.h"
#include "solver/SolverState.h"

namespace tkx {

/// Writes the log that restates the chemical system (species, stoichiometry, components,
/// formation reactions, mole balances) as the solver will use it; lines end with CR LF. The
/// balance lists of `state` must have been built (SSaturate). Unknown simulation-type, species-type
/// or activity-method codes are written as the bare code number instead of the word.
void VESKALog(std::ostream& out, const ChemicalSystem& system, const SolverState& state, const std::string& paramFile);

/// The text VESKALog writes.
std::string VESKALogText(const ChemicalSystem& system, const SolverState& state, const std::string& paramFile);

/// Draws the progress of one Newton iteration at rows 9 to 11 from column 43: the largest
/// balance error, the component it belongs to (0 or an unknown number: blank) and the iteration
/// number, marked " S" when the step is retried. Draws nothing when the console is not a terminal.
void ShowIteration(Console& console, int iteration, float maxError, int16_t maxErrorComp, bool retry,
                   const ChemicalSystem& system);

}  // namespace tkx
