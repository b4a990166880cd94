#pragma once

// The result import of a run: the engine's main text table (P + ".sim.txt") or its criteria
// sheet (P + ".wqc.xls") into the scratch grid, then the output grid from the input rows and
// the result columns.
//   line 4   "            Site Label          Sample Label           Mode             pH ..."
//   line 6   "\"Bay                 \"\"B-1                 \"       Toxicity         8.1000 ..."

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Biff2Reader.h"
#include "frontend/Grid.h"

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

/// The output grid's column of the engine's note on a row it did not compute.
inline constexpr int kNoteCol = 13;

/// The notes file of a run (P + ".notes.txt"): per line an observation number, a tab and the
/// engine's message. Lines that do not start with a number are skipped.
std::map<int, std::string> ReadNotes(std::string_view text);

/// An engine note as the grid shows it: a value problem of the input file names the column
/// ("pH: 81.0000 is outside 0 to 14; ...") instead of the run's temporary file, line and field.
std::string NoteForGrid(const std::string& note);

/// Fills the "Note" column of the output grid: the engine's note of observation k in row k + 2,
/// else, for a row the window flagged as not to be computed, which value it lacks.
void AddNotes(Grid& output, const Grid& input, int obsRowCount, const std::map<int, std::string>& notes);

/// Criteria runs with an exceedance interval: the acute and chronic monitoring benchmarks of the
/// criteria sheet (scratch grid rows 4 to 7, columns 3 and 4), as title and value texts; empty
/// when the sheet has none.
struct MonitoringBenchmarks {
    std::string AcuteTitle, Acute, ChronicTitle, Chronic, Basis;
    bool Present() const { return !Acute.empty() || !Chronic.empty(); }
};
MonitoringBenchmarks BenchmarksOf(const Grid& work);

/// Writes the benchmarks under the output table: rows obsRowCount + 4 to + 6, title in column 1,
/// value in column 2, unit in column 3.
void AddBenchmarks(Grid& output, int obsRowCount, const MonitoringBenchmarks& benchmarks);

/// The grid text of a number: the shortest form (up to 15 significant digits), no blanks.
std::string NumberText(double value);

}  // namespace tkx
