#include "reports/TextTables.h"

#include <algorithm>
#include <string>

#include "reports/TextFormat.h"

namespace tkx {

namespace {

constexpr int kPHFieldWidth = 7;

void WriteLine(std::ostream& out, std::string& line) {
    line += kLineEnd;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void AppendDataCell(std::string& row, const TableColumn& column) {
    switch (column.Kind) {
        case CellKind::Label:
            AppendLabelCell(row, column.Text, column.Width);
            break;
        case CellKind::PH:
            // The pH is always printed: the description has it whatever the solve gave.
            row.append(static_cast<std::size_t>(column.Width > kPHFieldWidth ? column.Width - kPHFieldWidth : 0), ' ');
            row += PHField(static_cast<float>(column.Value.value_or(0.0)));
            break;
        case CellKind::Number:
            if (column.Value) {
                AppendNumberCell(row, *column.Value, column.Width);
            } else {
                AppendNACell(row, column.Width);
            }
            break;
    }
}

// Room for a row of the table's cells and its line end, so that the row is built without
// growing (a cell wider than its column only makes it grow once).
std::size_t RowRoom(const TableDescription& table) {
    std::size_t room = 2;
    for (const TableColumn& column : table.Columns) room += static_cast<std::size_t>(std::max<int>(column.Width, 10));
    return room;
}

}  // namespace

void WriteTextRows(std::ostream& out, const TableDescription& table, bool withTitles) {
    if (table.Columns.empty()) return;
    const std::size_t room = RowRoom(table);
    if (withTitles) {
        std::string titles;
        titles.reserve(room);
        for (const TableColumn& column : table.Columns) AppendLabelCell(titles, column.Title, column.Width);
        WriteLine(out, titles);
        if (table.UnitRow) {
            std::string units;
            units.reserve(room);
            for (const TableColumn& column : table.Columns) AppendLabelCell(units, column.Unit, column.Width);
            WriteLine(out, units);
        }
    }
    std::string data;
    data.reserve(room);
    for (const TableColumn& column : table.Columns) AppendDataCell(data, column);
    WriteLine(out, data);
}

void WriteSimTable(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteTextRows(out, SimTableColumns(in, TableForm::Text, modelpH, obsNumber == 1), obsNumber == 1);
}

void WriteDetTable(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    WriteTextRows(out, DetTableColumns(in, TableForm::Text, obsNumber == 1), obsNumber == 1);
}

}  // namespace tkx
