#include "frontend/CsvImport.h"

#include <algorithm>
#include <cctype>

#include "formats/Csv.h"
#include "frontend/InputFile.h"
#include "frontend/NumberCell.h"

namespace tkx {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The delimiter of the header line: the semicolon when it has more of them than commas.
char DelimiterOf(std::string_view text) {
    const std::string_view header = text.substr(0, text.find('\n'));
    const auto commas = std::count(header.begin(), header.end(), ',');
    const auto semicolons = std::count(header.begin(), header.end(), ';');
    return semicolons > commas ? ';' : ',';
}

bool BlankRow(const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return Trimmed(cell).empty(); });
}

}  // namespace

bool ReadObservationsCsv(std::string_view text, std::vector<ObservationCells>& rows, std::string& error) {
    rows.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    const char delimiter = DelimiterOf(text);
    const std::vector<std::vector<std::string>> table = ParseCsv(text, delimiter);
    if (table.empty() || BlankRow(table[0])) {
        error = "The file is empty; its first line must name the columns.";
        return false;
    }

    std::array<int, 7> source{};
    for (int col = kColSite; col <= kColSalinity; ++col) {
        const std::string wanted = Lower(InputTitle(col));
        const auto found = std::find_if(table[0].begin(), table[0].end(),
                                        [&](const std::string& name) { return Lower(Trimmed(name)) == wanted; });
        if (found == table[0].end()) {
            error = "The file has no column \"" + InputTitle(col) +
                    "\". Its first line must name the columns Site Label, Sample Label, "
                    "Temperature, pH, Cu, DOC and Salinity.";
            return false;
        }
        source[col - kColSite] = static_cast<int>(found - table[0].begin());
    }

    for (std::size_t line = 1; line < table.size(); ++line) {
        const std::vector<std::string>& cells = table[line];
        if (BlankRow(cells)) continue;
        ObservationCells observation;
        for (int col = kColSite; col <= kColSalinity; ++col) {
            const int from = source[col - kColSite];
            std::string cell = from < static_cast<int>(cells.size()) ? Trimmed(cells[from]) : std::string();
            if (col >= kColTemperature && !cell.empty()) {
                if (delimiter == ';' && cell.find(',') != std::string::npos && cell.find('.') == std::string::npos) {
                    std::replace(cell.begin(), cell.end(), ',', '.');
                }
                if (!ParseNumber(cell) && !(col == kColCu && CensoredValue(cell))) {
                    error = "Line " + std::to_string(line + 1) + ", column " + InputTitle(col) + ": \"" +
                            Trimmed(cells[from]) + "\" is not a number.";
                    rows.clear();
                    return false;
                }
            }
            observation[col - kColSite] = std::move(cell);
        }
        rows.push_back(std::move(observation));
    }
    return true;
}

Grid WithObservations(const Grid& input, const std::vector<ObservationCells>& rows) {
    Grid grid = GrownInputGrid(input, static_cast<int>(rows.size()) + kTitleRows);
    for (int obs = 1; obs <= grid.Rows - kTitleRows; ++obs) {
        const int row = obs + kTitleRows - 1;
        for (int col = kColSite; col <= kColSalinity; ++col) {
            grid.Set(row, col, obs <= static_cast<int>(rows.size()) ? rows[obs - 1][col - kColSite] : std::string());
        }
    }
    return grid;
}

int UsedObservationRows(const Grid& input) {
    int used = 0;
    for (int row = kTitleRows; row < input.Rows; ++row) {
        for (int col = kColSite; col <= kColSalinity; ++col) {
            if (input.NonBlank(row, col)) {
                ++used;
                break;
            }
        }
    }
    return used;
}

}  // namespace tkx
