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

/// The options the window adds to the option line: " /NOTES" (why a row is not computed) and,
/// for the criteria simulation with an exceedance interval above 0 days, " /ZD" + the days.
std::string WindowOptions(int choice, int exceedanceDays);

/// The three lines of the script file, each ended by CR LF; `extraOptions` ends line 3.
std::string ScriptFileText(const std::string& parameterFile, const std::string& inputFile, int choice,
                           const std::string& extraOptions = "");

}  // namespace tkx
