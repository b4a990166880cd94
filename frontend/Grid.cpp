#include "frontend/Grid.h"

#include <algorithm>
#include <array>

namespace tkx {

Grid::Grid(int rows, int cols)
    : Rows(rows), Cols(cols), Cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)) {}

const std::string& Grid::At(int row, int col) const {
    static const std::string kEmpty;
    if (row < 0 || col < 0 || row >= Rows || col >= Cols) return kEmpty;
    return Cells[static_cast<std::size_t>(row) * Cols + col];
}

void Grid::Set(int row, int col, std::string text) {
    if (row < 0 || col < 0 || row >= Rows || col >= Cols) return;
    Cells[static_cast<std::size_t>(row) * Cols + col] = std::move(text);
}

bool Grid::NonBlank(int row, int col) const { return At(row, col).find_first_not_of(" \t\r\n") != std::string::npos; }

void Grid::Clear() {
    for (std::string& cell : Cells) cell.clear();
}

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

namespace {
const std::array<std::string, kInputCols> kTitles = {
    "Obs", "Site Label", "Sample Label", "Temperature", "pH", "Cu", "DOC", "Salinity", ""};
const std::array<std::string, kInputCols> kUnits = {"", "", "", "\u00B0C", "NBS scale", "\u00B5g/L", "mg/L", "ppt", ""};
}  // namespace

Grid NewInputGrid() {
    Grid grid(kInputRows, kInputCols);
    for (int col = 0; col < kInputCols; ++col) {
        grid.Set(0, col, kTitles[col]);
        grid.Set(1, col, kUnits[col]);
    }
    for (int obs = 1; obs <= kMaxObservations; ++obs) {
        grid.Set(obs + kTitleRows - 1, kColObs, std::to_string(obs));
    }
    return grid;
}

Grid GrownInputGrid(const Grid& input, int rows) {
    if (rows <= input.Rows) return input;
    Grid grid(rows, input.Cols);
    std::copy(input.Cells.begin(), input.Cells.end(), grid.Cells.begin());
    for (int row = input.Rows; row < rows; ++row) grid.Set(row, kColObs, std::to_string(row - kTitleRows + 1));
    return grid;
}

bool IsLayoutCell(int row, int col) {
    if (col == kDescriptionCol) return false;
    return row < kTitleRows || col == kColObs;
}

const std::string& InputTitle(int col) {
    static const std::string kEmpty;
    return col >= 0 && col < kInputCols ? kTitles[col] : kEmpty;
}

}  // namespace tkx
