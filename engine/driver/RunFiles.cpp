#include "driver/RunFiles.h"

namespace tkx {

std::string BaseNameOf(const std::string& inputFile) {
    const std::size_t separator = inputFile.find_last_of("/\\");
    const std::size_t dot = inputFile.find_last_of('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        return inputFile;
    }
    return inputFile.substr(0, dot);
}

RunFileNames RunFileNamesFor(const std::string& baseName, int16_t outputFormat, int16_t criteriaMode) {
    RunFileNames names;
    const char* extension = outputFormat == 1   ? ".txt"
                            : outputFormat == 2 ? ".csv"
                            : outputFormat == 3 ? ".xls"
                                                : nullptr;
    if (extension != nullptr) {
        names.Sim = baseName + ".sim" + extension;
        names.Det = baseName + ".det" + extension;
    }
    names.Trace = baseName + ".debug";
    if (criteriaMode != 0) {
        names.CriteriaText = baseName + ".wqc.txt";
        names.CriteriaSheet = baseName + ".wqc.xls";
    }
    return names;
}

int32_t ElapsedSeconds(int32_t start, int32_t end) {
    int32_t elapsed = end - start;
    if (elapsed < 0) elapsed += 86400;
    return elapsed;
}

}  // namespace tkx
