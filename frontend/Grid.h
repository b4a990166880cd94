#pragma once

#include <string>
#include <vector>

namespace tkx {

/// A rectangle of text cells (UTF-8), rows and columns counted from 0; the data behind every grid.
struct Grid {
    int Rows = 0;
    int Cols = 0;
    std::vector<std::string> Cells;  // row-major, Rows x Cols

    Grid() = default;
    /// An empty grid of the given size.
    Grid(int rows, int cols);
    /// The cell's text; an empty text outside the grid.
    const std::string& At(int row, int col) const;
    /// Sets the cell's text; a cell outside the grid is ignored.
    void Set(int row, int col, std::string text);
    /// True when the cell holds something besides blanks.
    bool NonBlank(int row, int col) const;
    /// Empties every cell.
    void Clear();
};

/// The text without blanks, tabs and line ends at both ends.
std::string Trimmed(std::string_view text);

/// The input grid: 9 columns (column 8 hidden, holding the project description in row 0),
/// 502 rows, rows 0 and 1 titles and units, column 0 the observation numbers.
inline constexpr int kInputCols = 9;
inline constexpr int kInputRows = 502;
inline constexpr int kTitleRows = 2;
inline constexpr int kMaxObservations = kInputRows - kTitleRows;
inline constexpr int kDescriptionCol = 8;
/// Columns of the input grid.
enum InputColumn : int {
    kColObs = 0,
    kColSite = 1,
    kColSample = 2,
    kColTemperature = 3,
    kColPH = 4,
    kColCu = 5,
    kColDOC = 6,
    kColSalinity = 7
};
/// The output grid: 40 columns, 520 rows, no fixed rows.
inline constexpr int kOutputCols = 40;
inline constexpr int kOutputRows = 520;
/// The scratch grid of the result import: 26 columns.
inline constexpr int kWorkCols = 26;

/// An input grid with its titles, units and observation numbers and nothing else.
Grid NewInputGrid();
/// The input grid with at least `rows` rows (more rows get their observation numbers); a grid
/// that has them already is returned as it is.
Grid GrownInputGrid(const Grid& input, int rows);
/// True for the cells of the title rows and of the number column, which the layout fills.
bool IsLayoutCell(int row, int col);
/// The title of an input column ("Site Label", "pH", ...).
const std::string& InputTitle(int col);

}  // namespace tkx
