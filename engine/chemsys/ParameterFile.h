#pragma once
// Reads a parameter file into the chemical system. The file is plain text: a title line with the
// format version, counts, compartments, components, species, lists, phases, a control block and a
// keyword section, each section followed by skipped description lines:
//   Column model parameter file, Ver 3.10
//   H, 1, 2, 2, 1
//   [Metal] Cu

#include <cstdint>
#include <string>

#include "base/Outcome.h"
#include "chemsys/ChemicalSystem.h"

namespace tkx {

/// Reads `fileName` into `system`: components, species, lists, phases, compartments, control values
/// and named entries, the derived species charges, and the phase assignment when there are phases.
/// A failure names the file and, where it helps, the line; doubts that do not stop the read
/// (a keyword section without "[END]") go to DefinitionWarnings.
Outcome DefineProblem(const std::string& fileName, ChemicalSystem& system);

/// 10 to the power x rounded to 32 bits, exactly static_cast<float>(Pow(10.0, x)), the formation
/// constant of a log K. Exp10 gives it for a sixth of the instructions wherever every double
/// near Exp10's result rounds to the same float; Pow, for the rest.
float FloatPowerOfTen(double x);

/// True when the file's first line is a parameter file's title line; for the hint that names a
/// parameter file given in the observation file's place.
bool HasParameterFileTitle(const std::string& fileName);

}  // namespace tkx
