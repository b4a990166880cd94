#pragma once
// Links each solid phase to the mass-balance component it replaces and orders the phases so that
// each comes after every phase whose component it contains.

#include <string>

#include "base/Outcome.h"
#include "chemsys/ChemicalSystem.h"

namespace tkx {

/// Sets PhaseComp, CompPhase and PhaseOrder, and marks the components of present phases as
/// phase-controlled. Fails on a phase with no candidate component (the phase rule) and on phases
/// that contain each other's components.
Outcome AssignPhases(ChemicalSystem& system);

}  // namespace tkx
