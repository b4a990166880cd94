#pragma once

// Observations from a comma- or semicolon-separated file whose first line names the columns
// (any order, case ignored; other columns are skipped). With semicolons a decimal comma is read.
//   Site Label;Sample Label;Temperature;pH;Cu;DOC;Salinity
//   Harbour entrance;HE-1;15;8,1;2,5;1,2;31

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Grid.h"

namespace tkx {

/// One observation's cells in input-grid column order, Site Label to Salinity.
using ObservationCells = std::array<std::string, 7>;

/// Reads the observations of a CSV text. False with a message naming the missing column or the
/// cell (row and column) that is not a number (a censored "<value" in the Cu column is kept as it stands).
bool ReadObservationsCsv(std::string_view text, std::vector<ObservationCells>& rows, std::string& error);

/// The input grid with its observation rows replaced by `rows` (description and layout kept).
Grid WithObservations(const Grid& input, const std::vector<ObservationCells>& rows);

/// The number of observation rows of the grid that hold anything besides the number column.
int UsedObservationRows(const Grid& input);

}  // namespace tkx
