#include "driver/RunFiles.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>

namespace tkx {

namespace {

// Which file a name reaches on the file system (following links), found once per name: two
// names reach the same file when device and file number agree, as std::filesystem::equivalent
// decides.
struct FileIdentity {
    bool Exists = false;
    uintmax_t Device = 0;
    uintmax_t Number = 0;
};

FileIdentity IdentityOf(const std::string& name) {
    struct stat status {};
    if (name.empty() || ::stat(name.c_str(), &status) != 0) return {};
    return {true, static_cast<uintmax_t>(status.st_dev), static_cast<uintmax_t>(status.st_ino)};
}

}  // namespace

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
    // Each name is looked up once, not once per pair.
    std::vector<FileIdentity> inputFiles;
    inputFiles.reserve(inputs.size());
    for (const RunInput& input : inputs) inputFiles.push_back(IdentityOf(input.Name));
    for (const std::string& output : outputs) {
        // An output that does not exist yet cannot be an input, which exists.
        const FileIdentity file = IdentityOf(output);
        if (!file.Exists) continue;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const FileIdentity& input = inputFiles[i];
            if (input.Exists && input.Device == file.Device && input.Number == file.Number) {
                return Failure("The output file " + output + " is " + inputs[i].Role + " " + inputs[i].Name +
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
