#pragma once

#include <string>

#include "frontend/Grid.h"

namespace tkx {

/// Writes the output grid as a BIFF2 sheet, replacing the file: grid cell (row, col) at sheet
/// row + 1, column + 1, a cell that reads as a number as a number cell, the title and unit rows
/// in bold; empty cells are left out. False with `error` set when the file cannot be written.
bool WriteOutputSheet(const std::string& path, const Grid& output, std::string& error);

/// Writes the output grid as an .xlsx workbook, replacing the file: one sheet named `sheetName`,
/// grid cell (row, col) at sheet cell (row, col) counted from 0, a cell that reads as a number as
/// a number, any other text as text, the title and unit rows in bold; empty cells stay empty.
/// False with `error` set (the reason on a line of its own) when the file cannot be written.
bool WriteOutputWorkbook(const std::string& path, const std::string& sheetName, const Grid& output, std::string& error);

}  // namespace tkx
