#pragma once

// The engine's observation input file as the front end writes it (the Windows layout read with
// /W): a version line, 17 empty lines, "/*", the observation count, the description, the column
// titles and units, one line per observation, then "/*" and "3,0,0". CR LF line ends.
//   "T","Harbour entrance    ","HE-1                ",        15.0000        10.0000 ...
//   "F","Harbour entrance    ","HE-2                ",     -999.0000        10.0000 ...

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Grid.h"

namespace tkx {

/// The number of observation rows to write: the highest observation number with a non-blank
/// cell from Temperature to the last column (labels alone do not count); 0 for an empty grid.
int ObservationRowCount(const Grid& input);

/// One number field of a data line: a blank and 14 characters, "%14.7e" with a three-digit
/// exponent (1.5736957E-008) for magnitudes up to 0.1, "%14.4f" otherwise.
std::string InputNumberField(double value);

/// The whole input file for observation rows 1..rowCount of the grid, with the description
/// (trimmed) on its line. A censored copper cell ("<0.3") is written as the negative limit, which
/// the criteria statistics count as censored, or, with `censoredAsLimit` (a speciation, which
/// has no censored values), as the limit itself.
std::string InputFileText(const Grid& input, const std::string& description, int rowCount,
                          bool censoredAsLimit = false);

/// The detection limit of a censored copper cell: "<" before a positive number, blanks allowed
/// ("<0.3", "< 0.3"); nothing for any other text.
std::optional<double> CensoredValue(std::string_view text);

/// Why the window writes grid row `row` as a line not to be computed ("F"): the first value cell
/// that is empty or not a usable number, named; empty when the row can be computed.
std::string MissingValueNote(const Grid& input, int row);

/// Cells of rows 1..rowCount the engine could not read: a number column that holds text other
/// than a number (a censored "<value" in the Cu column is one), or a label with a double quote
/// or a line break. One message per cell naming row and column;
/// empty when every cell can be written.
std::vector<std::string> UnreadableCells(const Grid& input, int rowCount);

}  // namespace tkx
