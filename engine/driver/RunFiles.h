#pragma once
// Names of the files a run writes, derived from the observation file's name.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "driver/OutputForms.h"

namespace tkx {

/// The observation file's name without its extension: everything before the last "." that
/// stands after the last path separator ("/" or "\"); the whole name when there is none.
std::string BaseNameOf(const std::string& inputFile);

struct RunFileNames {
    std::string Sim;  // main table, empty for a form without tables
    std::string Det;  // detail table, empty for a form without tables
    std::string Trace;  // trace file
    std::string CriteriaText;
    std::string CriteriaSheet;
    /// The criteria sheet's cells as a workbook, for a form that writes one.
    std::string CriteriaWorkbook;
};

/// The result and trace file names for a base name, an output form and the criteria mode.
RunFileNames RunFileNamesFor(const std::string& baseName, const OutputFormEntry& form, int16_t criteriaMode);

/// A file the run reads and what it is to the run ("the parameter file").
struct RunInput {
    std::string Role;
    std::string Name;
};

/// Fails (OutputFileCode::IsAnInput) at the first output that is, on the file system, one of the
/// inputs: the same file under the same name, through a link, or in another letter case where the
/// file system ignores case. The message names both.
Outcome CheckOutputsAreNotInputs(const std::vector<std::string>& outputs, const std::vector<RunInput>& inputs);

/// Seconds from the start to the end time of day (seconds since midnight), rounded to whole
/// seconds, across midnight when the end is earlier.
int32_t ElapsedSeconds(double start, double end);

}  // namespace tkx
