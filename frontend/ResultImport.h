#pragma once

// The result import of a run: the engine's main text table (P + ".sim.txt") or its criteria
// sheet (P + ".wqc.xls") into the scratch grid, then the output grid from the input rows and
// the result columns.
//   line 4   "            Site Label          Sample Label           Mode             pH ..."
//   line 6   "\"Bay                 \"\"B-1                 \"       Toxicity         8.1000 ..."

#include <string>
#include <string_view>
#include <vector>

#include "frontend/Grid.h"
#include "formats/Biff2Reader.h"

namespace tkx {

/// The unit row that replaces line 5 of the main table in the scratch grid.
extern const char* const kMainTableUnitRow;

/// One line of the main table as cells: each comma delimits, a run of blanks delimits, a
/// double-quoted text is one cell (without its quotes), a piece between commas that holds
/// nothing is one empty cell.
std::vector<std::string> SplitTableLine(std::string_view line);

/// The main text table into the scratch grid, line n (from 0) into row n: blanks inside the
/// titles "Site Label" and "Sample Label" become "_", line 5 becomes the fixed unit row, and
/// the data lines are read as their fixed-width cells (two labels of 22 characters, then 15).
Grid MainTableToWorkGrid(std::string_view text);

/// The criteria sheet's cells into the scratch grid: sheet row R, column C (from 1) into row
/// R - 1, column C - 1; numbers as their shortest text.
Grid CriteriaSheetToWorkGrid(const SheetContents& sheet);

/// The output grid after a run of simulation `choice` over observation rows 1..obsRowCount:
/// input rows 0..obsRowCount + 1 (columns 0 to 8) from row 1 on, column 8 the mode, result
/// columns 10 to 12 with titles and units in rows 1 and 2; "Incomplete" rows without results.
Grid OutputGridFor(const Grid& input, int obsRowCount, const Grid& work, int choice);

/// The grid text of a number: the shortest form (up to 15 significant digits), no blanks.
std::string NumberText(double value);

}  // namespace tkx
