#pragma once
// Names of the files a run writes, derived from the observation file's name.

#include <cstdint>
#include <string>

namespace tkx {

/// The observation file's name without its extension: everything before the last "." that
/// stands after the last path separator ("/" or "\"); the whole name when there is none.
std::string BaseNameOf(const std::string& inputFile);

struct RunFileNames {
    std::string Sim;       // main table, empty with output format 4
    std::string Det;       // detail table, empty with output format 4
    std::string Trace;     // trace file
    std::string CriteriaText;
    std::string CriteriaSheet;
};

/// The result and trace file names for a base name, an output format (1 text, 2 CSV,
/// 3 spreadsheet, 4 none) and the criteria mode.
RunFileNames RunFileNamesFor(const std::string& baseName, int16_t outputFormat, int16_t criteriaMode);

/// Whole seconds from the start to the end time of day (seconds since midnight), across
/// midnight when the end is earlier.
int32_t ElapsedSeconds(int32_t start, int32_t end);

}  // namespace tkx
