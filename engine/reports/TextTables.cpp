#include "reports/TextTables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "reports/TextFormat.h"

namespace tkx {

namespace {

void WriteLine(std::string& out, const std::string& line) {
    out += line;
    out += kLineEnd;
}

// Room for a row of the table's cells and its line end, so that the row is built without
// growing (a cell wider than its column only makes it grow once).
std::size_t RowRoom(const TableDescription& table) {
    std::size_t room = 2;
    for (const TableColumn& column : table.Columns) room += static_cast<std::size_t>(std::max<int>(column.Width, 10));
    return room;
}

}  // namespace

void AppendTextTitles(std::string& out, const TableDescription& layout) {
    if (layout.Columns.empty()) return;
    const std::size_t room = RowRoom(layout);
    std::string titles;
    titles.reserve(room);
    for (const TableColumn& column : layout.Columns) AppendLabelCell(titles, column.Title, column.Width);
    WriteLine(out, titles);
    if (layout.UnitRow) {
        std::string units;
        units.reserve(room);
        for (const TableColumn& column : layout.Columns) AppendLabelCell(units, column.Unit, column.Width);
        WriteLine(out, units);
    }
}

void AppendTextRow(std::string& out, const TableDescription& layout, std::span<const CellValue> cells) {
    const std::size_t count = std::min(layout.Columns.size(), cells.size());
    if (count == 0) return;
    // The most the row can take: every cell at its widest, the label texts, the pH field.
    std::size_t room = 2 + kCellSlack;
    for (std::size_t i = 0; i < count; ++i) {
        const TableColumn& column = layout.Columns[i];
        room += static_cast<std::size_t>(std::max<int>(column.Width, 10));
        if (column.Kind == CellKind::Label) room += cells[i].Text.size();
        if (column.Kind == CellKind::PH) room += kPHCellExtra;
    }
    const std::size_t start = out.size();
    out.resize(start + room);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < count; ++i) {
        const TableColumn& column = layout.Columns[i];
        const CellValue& cell = cells[i];
        switch (column.Kind) {
            case CellKind::Label:
                p = PutLabelCell(p, cell.Text, column.Width);
                break;
            case CellKind::PH:
                // The pH is always printed: the description has it whatever the solve gave.
                p = PutPHCell(p, static_cast<float>(cell.Present ? cell.Value : 0.0), column.Width);
                break;
            case CellKind::Number:
                p = cell.Present ? PutNumberCell(p, cell.Value, column.Width) : PutNACell(p, column.Width);
                break;
        }
    }
    *p++ = '\r';
    *p++ = '\n';
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void WriteTextRows(std::ostream& out, const TableDescription& table, bool withTitles) {
    if (table.Columns.empty()) return;
    std::string text;
    if (withTitles) AppendTextTitles(text, table);
    std::vector<CellValue> cells;
    DescribedValues(table, cells);
    AppendTextRow(text, table, cells);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteSimTable(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteTextRows(out, SimTableColumns(in, TableForm::Text, modelpH, obsNumber == 1), obsNumber == 1);
}

void WriteDetTable(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    WriteTextRows(out, DetTableColumns(in, TableForm::Text, obsNumber == 1), obsNumber == 1);
}

}  // namespace tkx
