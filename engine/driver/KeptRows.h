#pragma once
// The rows a run left in its main and detail tables, as a continued run (/CONTINUE) finds them:
// the whole rows of each table (a text or CSV line, a sheet's records of one data row), where
// each begins in the file, and their label cells, so that the run can check them against its
// own header lines and observation file, cut the tables back to a block start and append.
//   KeptTable sim;
//   if (std::string problem = ReadKeptTable(name, KeptForm::Text, 2, header, sim); !problem.empty()) ...
//   if (!KeptLabelsMatch(sim, k, site, sample, KeptForm::Text)) ...
//   CutKeptTable(sim, rows);

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tkx {

enum class KeptForm { Text, Csv, Sheet };

struct KeptTable {
    std::string Name;
    KeptForm Form = KeptForm::Text;
    /// Observation rows kept whole, from observation 1 on.
    int32_t Rows = 0;
    /// Where the rows of observation k + 1 begin, for k = 0..Rows (at k = 0: where the titles
    /// begin, which observation 1 writes); bytes from the file's start.
    std::vector<uint64_t> Starts;
    /// The first bytes of each kept row (text, CSV) or its two label texts (sheet), for
    /// KeptLabelsMatch.
    std::vector<std::string> Labels;
};

/// The four header lines (cells of a sheet) a run writes: the version text, the parameter file,
/// the observation file and the line of options.
using RunHeader = std::array<std::string, 4>;

/// The options line of the header without the word /CONTINUE, the blanks and the worker count of
/// /Jn, for comparing a continued run's line with the one of the run it continues.
std::string OptionsLineWithoutContinue(const std::string& line);

/// Reads the table `name` (text with its four header lines, CSV without, or a sheet) whose
/// titles take `titleRows` lines (text and CSV): empty when it is the table of a run with this
/// header (the options line compared without /CONTINUE; a CSV table has no header), else the
/// message saying why it cannot be continued.
std::string ReadKeptTable(const std::string& name, KeptForm form, int titleRows, const RunHeader& header,
                          KeptTable& kept);

/// Row k (1-based) of the table holds the labels of observation k.
bool KeptLabelsMatch(const KeptTable& kept, int32_t k, const std::string& site, const std::string& sample);

/// Cuts the file back to its first `rows` observation rows (rows <= kept.Rows); false when the
/// file could not be cut.
bool CutKeptTable(const KeptTable& kept, int32_t rows);

}  // namespace tkx
