/*
 * Turns the engine's result text or criteria sheet into the output grid of a run. Either reader
 * first copies its source into a work grid that keeps the source's row and column positions, and
 * OutputGridFor then picks results from it by fixed indexes, so a reader that shifts a row or
 * column shifts the results too. Notes and benchmarks are added last, because OutputGridFor builds
 * a new grid. Apart from constants nothing is shared between calls; the grids carry all data.
 */
#include "frontend/ResultImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

#include "frontend/InputFile.h"
#include "frontend/NumberCell.h"
#include "frontend/SimulationTable.h"

namespace tkx {

// The four blank pieces become empty cells 0 to 3, so the first mol/L lands in column 4, beside
// the dissolved metal. One comma more or less would shift each later unit.
const char* const kMainTableUnitRow =
    " , , , ,mol/L,mol/L,mol/L,nmol/gw,nmol/gw,nmol/gw,nmol/gw,mg/L,mol/L,mol/L,mol/L,mol/L,mol/L,"
    "mol/L,mol/L,mol/L,mol/L,mol/L,mol/L,mol/L,mol/L,mol/L,mol/L";

namespace {

constexpr int kTitleLine = 4;
constexpr int kUnitLine = 5;
constexpr std::size_t kLabelWidth = 22;  // the main table's label cells
constexpr std::size_t kCellWidth = 15;  // its other cells
// In g/mol; with the factor 1000000 it turns mol/L into µg/L.
constexpr double kCopperWeight = 63.546;

// A label cell of the main table: blanks and the quotes the input file put around it removed.
std::string LabelCell(std::string_view cell) {
    std::string text = Trimmed(cell);
    // One quote at most goes from each end, then the second trim drops the padding that stood
    // inside the quotes. A label cut at the cell width has no closing quote and simply keeps its
    // last character.
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    return Trimmed(text);
}

void FillRow(Grid& grid, int row, int firstCol, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        grid.Set(row, firstCol + static_cast<int>(i), cells[i]);
    }
}

// Empty lines in the middle stay, because the line index becomes the grid row. A final newline
// adds no extra line, and CR LF ends are accepted.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string NumberText(double value) {
    char buffer[40];
    // %.15g drops trailing zeros and hides binary rounding noise: 8.0 gives "8" and 0.1 gives
    // "0.1".
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// Scans once, character by character. inCell says that text is being collected, pieceHasCell that
// the piece since the last comma has already given a cell; together they tell "a ,b" (two cells)
// from "a,,b" (three).
std::vector<std::string> SplitTableLine(std::string_view line) {
    std::vector<std::string> cells;
    std::string cell;
    bool inCell = false;  // a cell of the current piece has started
    bool pieceHasCell = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            // An unclosed quote takes the rest of the line. Setting i to the closing quote lets
            // the loop step past it, and inCell makes even "" count as a cell.
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            cell.append(line.substr(i + 1, end - i - 1));
            inCell = true;
            i = end;
        } else if (c == ',') {
            // After "a " the cell was already stored at the blank, so the comma only ends the
            // piece.
            if (inCell || !pieceHasCell) cells.push_back(cell);
            cell.clear();
            inCell = false;
            pieceHasCell = false;
        } else if (c == ' ' || c == '\t') {
            if (inCell) {
                cells.push_back(cell);
                cell.clear();
                inCell = false;
                pieceHasCell = true;
            }
        } else {
            cell += c;
            inCell = true;
        }
    }
    if (inCell) {
        cells.push_back(cell);
    } else if (!pieceHasCell && (!cells.empty() || line.find(',') != std::string_view::npos)) {
        cells.push_back(cell);  // an empty piece after the last comma
    }
    return cells;
}

Grid MainTableToWorkGrid(std::string_view text) {
    const std::vector<std::string> lines = SplitLines(text);
    // At least kOutputRows rows, so a short table still gives a grid of the usual size.
    Grid work(std::max<int>(static_cast<int>(lines.size()), kOutputRows), kWorkCols);
    for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
        std::string line = lines[n];
        if (n == kTitleLine) {
            // Positions count from 1: "Site Label" ends at 22, so its blank is at 17, and "Sample
            // Label" ends at 44 with its blank at 39. Left alone, each title would split in two
            // and push the later titles out of their columns.
            for (const std::size_t position : {std::size_t{17}, std::size_t{39}}) {
                if (line.size() >= position) line[position - 1] = '_';
            }
            FillRow(work, n, 0, SplitTableLine(line));
        } else if (n == kUnitLine) {
            FillRow(work, n, 0, SplitTableLine(kMainTableUnitRow));
        } else if (n > kUnitLine && line.size() >= 2 * kLabelWidth) {
            // A data row is fixed-width: two 22-character label cells, which may touch or hold
            // blanks and commas, then 15-character cells, of which the mode word may hold a
            // blank ("Not Converged").
            const std::string_view row = line;
            work.Set(n, 0, LabelCell(row.substr(0, kLabelWidth)));
            work.Set(n, 1, LabelCell(row.substr(kLabelWidth, kLabelWidth)));
            int col = 2;
            for (std::size_t at = 2 * kLabelWidth; at < row.size(); at += kCellWidth) {
                work.Set(n, col++, Trimmed(row.substr(at, kCellWidth)));
            }
        } else {
            if (n > kUnitLine && line.size() >= kLabelWidth) {
                // A line too short for both label cells is split at blanks instead; the added
                // blank keeps the first cell apart from text that touches it.
                std::string apart(line, 0, kLabelWidth);
                apart += ' ';
                apart.append(line, kLabelWidth, std::string::npos);
                line = std::move(apart);
            }
            FillRow(work, n, 0, SplitTableLine(line));
        }
    }
    return work;
}

Grid CriteriaSheetToWorkGrid(const SheetContents& sheet) {
    int rows = kOutputRows;
    // Sheet rows count from 1, so the highest row number is also the number of rows needed.
    for (const SheetCell& cell : sheet.Cells) rows = std::max(rows, cell.Row);
    Grid work(rows, kWorkCols);
    for (const SheetCell& cell : sheet.Cells) {
        std::string text;
        switch (cell.Type) {
            case SheetCell::Kind::Label:
                text = cell.Text;
                break;
            case SheetCell::Kind::Number:
                text = NumberText(cell.Number);
                break;
            case SheetCell::Kind::Integer:
                text = std::to_string(static_cast<long long>(std::llround(cell.Number)));
                break;
        }
        work.Set(cell.Row - 1, cell.Col - 1, std::move(text));
    }
    return work;
}

Grid OutputGridFor(const Grid& input, int obsRowCount, const Grid& work, int choice) {
    const Simulation& simulation = SimulationTable()[std::clamp(choice, 0, 7)];
    Grid output(std::max(kOutputRows, obsRowCount + 20), kOutputCols);
    // Input row k + 1 goes to output row k + 2, so observation 1 starts at row 3, below titles and
    // units. What is copied into column 8 is replaced by the mode further down.
    for (int row = 0; row <= obsRowCount + 1; ++row) {
        for (int col = 0; col < kInputCols; ++col) output.Set(row + 1, col, input.At(row, col));
    }

    const auto titles = [&output](std::initializer_list<const char*> names) {
        int col = 10;
        for (const char* name : names) {
            output.Set(1, col, name);
            output.Set(2, col, "\u00B5g/L");
            ++col;
        }
    };
    switch (simulation.Results) {
        case ResultKind::EC:
            titles({"EC50", "EC20", "EC10"});
            break;
        case ResultKind::ECL:
            titles({"ECL"});
            break;
        case ResultKind::Criteria:
            titles({"FAV", "CMC", "CCC"});
            break;
        case ResultKind::Speciation:
            break;
    }

    output.Set(1, kNoteCol, "Note");
    for (int i = 1; i <= obsRowCount + 2; ++i) {
        const int r = i + 3;  // the main table's line: titles, units, then observation k at k + 5
        const bool dataRow = i > 2;
        if (simulation.Results == ResultKind::Criteria) {
            // The mode column shows the simulation's list name here, because column 2 of a
            // criteria work grid holds the first result value, not a mode.
            output.Set(i, 8, i == 1 ? "Mode" : i == 2 ? "" : simulation.ListItem);
        } else {
            output.Set(i, 8, work.At(r, 2));
        }
        if (simulation.Results == ResultKind::Speciation) {
            // Title, unit and values are all taken from column 5. The title "Dis. Cu" splits into
            // two cells, so the title there reads "Cu", while the data cell is the second number
            // after pH.
            output.Set(i, 10, work.At(r, 5));
        } else if (dataRow && simulation.Results == ResultKind::Criteria) {
            // Observation 1 has i = 3 and reads work row 11, which is sheet row 12.
            for (int col = 0; col < 3; ++col) output.Set(i, 10 + col, work.At(i + 8, 2 + col));
        } else if (dataRow) {
            // The dissolved metal in mol/L; a cell without a number ("NA") gives no results.
            if (const std::optional<double> dissolved = ParseNumber(work.At(r, 4))) {
                // For example 1.440E-07 mol/L gives 9.150624 µg/L, and divided by 1.2 gives
                // 7.62552.
                const double ugL = *dissolved * 1000000 * kCopperWeight;
                if (simulation.Results == ResultKind::EC) {
                    output.Set(i, 10, NumberText(ugL));
                    output.Set(i, 11, NumberText(ugL / 1.15));
                    output.Set(i, 12, NumberText(ugL / 1.2));
                } else {
                    output.Set(i, 10, NumberText(ugL / 1.2));
                }
            }
        }
        // Runs after the results are set, so it also removes an "NA" copied by the speciation
        // branch. "Not Converged" rows keep theirs.
        if (output.At(i, 8) == "Incomplete") {
            for (int col = 10; col <= 12; ++col) output.Set(i, col, "");
        }
    }
    return output;
}

std::string NoteForGrid(const std::string& note) {
    // "in <file>, line 25, field 6 (pH): 81 is outside 0 to 14; ..." names the run's temporary
    // input file; the grid names the column instead.
    static const std::regex kInputField(R"(^in .*, line \d+, field \d+ \(([^)]*)\): (.*)$)");
    std::smatch match;
    // Group 1 is the column name in parentheses, group 2 the message after it. A note of another
    // form passes unchanged.
    if (std::regex_match(note, match, kInputField)) return match[1].str() + ": " + match[2].str();
    return note;
}

std::map<int, std::string> ReadNotes(std::string_view text) {
    std::map<int, std::string> notes;
    for (const std::string& line : SplitLines(text)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::optional<double> number = ParseNumber(line.substr(0, tab));
        // Observation numbers are whole and start at 1; if one occurs twice, the later line wins.
        if (!number || *number < 1 || *number != std::floor(*number)) continue;
        notes[static_cast<int>(*number)] = Trimmed(line.substr(tab + 1));
    }
    return notes;
}

void AddNotes(Grid& output, const Grid& input, int obsRowCount, const std::map<int, std::string>& notes) {
    for (int k = 1; k <= obsRowCount; ++k) {
        std::string note;
        if (const auto found = notes.find(k); found != notes.end()) note = NoteForGrid(found->second);
        // Looked up even when the engine left a note, since a missing input value takes precedence
        // over it.
        const std::string missing = MissingValueNote(input, k + kTitleRows - 1);
        if (!missing.empty()) note = missing;  // the window's own reason names the cell
        output.Set(k + 2, kNoteCol, note);
    }
}

MonitoringBenchmarks BenchmarksOf(const Grid& work) {
    MonitoringBenchmarks b;
    b.AcuteTitle = work.At(4, 3);
    b.Acute = work.At(6, 3);
    // Without a chronic title the value below it is ignored too, so both fields stay empty.
    if (!work.At(4, 4).empty()) {
        b.ChronicTitle = work.At(4, 4);
        b.Chronic = work.At(6, 4);
    }
    b.Basis = work.At(7, 3);
    return b;
}

void AddBenchmarks(Grid& output, int obsRowCount, const MonitoringBenchmarks& benchmarks) {
    if (!benchmarks.Present()) return;
    // The last observation is in row obsRowCount + 2, so one row stays blank in between.
    int row = obsRowCount + 4;
    for (const auto& [title, value] :
         {std::pair{benchmarks.AcuteTitle, benchmarks.Acute}, std::pair{benchmarks.ChronicTitle, benchmarks.Chronic}}) {
        if (value.empty()) continue;
        output.Set(row, 1, title);
        output.Set(row, 2, value);
        output.Set(row, 3, "\u00B5g/L");
        ++row;
    }
    // Follows the last value written: with only one benchmark it stands in row obsRowCount + 5,
    // not + 6.
    output.Set(row, 1, benchmarks.Basis);
}

}  // namespace tkx
