#include "driver/RunFiles.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace tkx {

std::string BaseNameOf(const std::string& inputFile) {
    const std::size_t separator = inputFile.find_last_of("/\\");
    const std::size_t dot = inputFile.find_last_of('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        return inputFile;
    }
    return inputFile.substr(0, dot);
}

RunFileNames RunFileNamesFor(const std::string& baseName, const OutputFormEntry& form, int16_t criteriaMode) {
    RunFileNames names;
    if (form.Tables) {
        names.Sim = baseName + ".sim" + std::string(form.Extension);
        names.Det = baseName + ".det" + std::string(form.Extension);
    }
    names.Trace = baseName + ".debug";
    if (criteriaMode != 0) {
        names.CriteriaText = baseName + ".wqc.txt";
        names.CriteriaSheet = baseName + ".wqc.xls";
        if (form.CriteriaWorkbook) names.CriteriaWorkbook = baseName + ".wqc.xlsx";
    }
    return names;
}

Outcome CheckOutputsAreNotInputs(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs) {
    for (const std::string& output : outputs) {
        if (output.empty()) continue;
        // An output that does not exist yet cannot be an input, which exists.
        std::error_code ec;
        if (!std::filesystem::exists(output, ec)) continue;
        for (const RunInput& input : inputs) {
            if (input.Name.empty()) continue;
            if (std::filesystem::equivalent(output, input.Name, ec) && !ec) {
                return Failure("The output file " + output + " is " + input.Role + " " + input.Name +
                                   "; the run stops before it writes anything.",
                               OutputFileCode::IsAnInput);
            }
        }
    }
    return {};
}

int32_t ElapsedSeconds(double start, double end) {
    double elapsed = end - start;
    if (elapsed < 0.0) elapsed += 86400.0;
    return static_cast<int32_t>(std::lround(elapsed));
}

}  // namespace tkx
