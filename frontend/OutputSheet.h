#pragma once

#include <string>

#include "frontend/Grid.h"

namespace tkx {

/// Writes the output grid as a BIFF2 sheet, replacing the file: grid cell (row, col) at sheet
/// row + 1, column + 1, a cell that reads as a number as a number cell, the title and unit rows
/// in bold; empty cells are left out. False with `error` set when the file cannot be written.
bool WriteOutputSheet(const std::string& path, const Grid& output, std::string& error);

}  // namespace tkx
