#include "frontend/ScriptFile.h"

#include "frontend/SimulationTable.h"

namespace tkx {

std::string ScriptOptionLine(int choice) {
    std::string line = "/W /Q /O1 /A4 /M ";
    if (choice > 0) line += " /L";
    if (choice >= 0 && choice < static_cast<int>(SimulationTable().size()) && SimulationTable()[choice].Name == "WQC") {
        line += " /K1";
    }
    return line;
}

std::string WindowOptions(int choice, int exceedanceDays) {
    std::string options = " /NOTES";
    if (choice == kCriteriaChoice && exceedanceDays > 0) options += " /ZD" + std::to_string(exceedanceDays);
    return options;
}

std::string ScriptFileText(const std::string& parameterFile, const std::string& inputFile, int choice,
                           const std::string& extraOptions) {
    return parameterFile + "\r\n" + inputFile + "\r\n" + ScriptOptionLine(choice) + extraOptions + "\r\n";
}

}  // namespace tkx
