#pragma once
// Reads the thermodynamic database file that a parameter file names with [THERMO] and sets up
// the humic/fulvic binding model: 16 proton-site components after the file's components, the
// deprotonated site species, the complexes and metal-site species of the usable records, and
// the derived tables. The file is read like a parameter file (text fields end at a comma or a
// line end, numbers also at a blank): a title, a humic and a fulvic line of 9 parameters, two
// single values, the record count, then one 13-field record per line:
//   Humic acid, 3.3E-3, 4.0, 8.8, 2.1, 3.6, -374, 0.5, 1.72E-9, 15000
//   Records, 52
//   101, HCO3-, -1, 1, 55, 0, 1, 1, 0, 10.329, -3.489, 999, 999

#include <string>

#include "base/Outcome.h"
#include "chemsys/ChemicalSystem.h"

namespace tkx {

/// The database file: the name as given, else the name in the folder of the parameter file (up
/// to its last "/" or "\"); a name written with "\" is also tried with "/". Empty when neither
/// exists.
std::string LocateDatabaseFile(const std::string& thermoFile, const std::string& paramFile);

/// Extends `system`, read from `paramFile`, with the humic/fulvic model of the database file
/// that ThermoFile names; ThermoFile then holds the name that was found. A failure names the
/// file and, for a bad record, the record; the system is then not usable.
Outcome SetUpHumicModel(const std::string& paramFile, ChemicalSystem& system);

}  // namespace tkx
