#pragma once

// The engine's script file: three lines, the parameter file, the observation input file and
// the option line.
//   /opt/tkx/model/Cu_Saltwater_ORQ_WQC_2016-06-29.dat
//   /home/me/harbour.tkx
//   /W /Q /O1 /A4 /M  /L /K1

#include <string>

namespace tkx {

/// The option line of a run of simulation choice `choice`: "/W /Q /O1 /A4 /M " followed by
/// " /L" for every choice but speciation and " /K1" for the criteria simulation.
std::string ScriptOptionLine(int choice);

/// The three lines of the script file, each ended by CR LF.
std::string ScriptFileText(const std::string& parameterFile, const std::string& inputFile,
                           int choice);

}  // namespace tkx
