#pragma once
// Reads a parameter file into the chemical system. The file is plain text: a title line with the
// format version, counts, compartments, components, species, lists, phases, a control block and a
// keyword section, each section followed by skipped description lines:
//   Column model parameter file, Ver 3.10
//   H, 1, 2, 2, 1
//   [Metal] Cu

#include <cstdint>
#include <string>

#include "chemsys/ChemicalSystem.h"

namespace tkx {

/// Outcome of reading a parameter file: Status 0, or -1 with the message to show. Where names the
/// file and line when that helps; it is shown on a line of its own after the message.
struct ProblemResult {
    int16_t Status = 0;
    std::string Message;
    std::string Where;
};

/// Reads `fileName` into `system`: components, species, lists, phases, compartments, control values
/// and named entries, the derived species charges, and the phase assignment when there are phases.
ProblemResult DefineProblem(const std::string& fileName, ChemicalSystem& system);

}  // namespace tkx
