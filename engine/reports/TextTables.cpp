#include "reports/TextTables.h"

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

}  // namespace

void WriteTextRows(std::ostream& out, const TableDescription& table, bool withTitles) {
    if (table.Columns.empty()) return;
    if (withTitles) {
        std::string titles;
        for (const TableColumn& column : table.Columns) AppendLabelCell(titles, column.Title, column.Width);
        WriteLine(out, titles);
        if (table.UnitRow) {
            std::string units;
            for (const TableColumn& column : table.Columns) AppendLabelCell(units, column.Unit, column.Width);
            WriteLine(out, units);
        }
    }
    std::string data;
    for (const TableColumn& column : table.Columns) AppendDataCell(data, column);
    WriteLine(out, data);
}

void WriteSimTable(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteTextRows(out, SimTableColumns(in, TableForm::Text, modelpH), obsNumber == 1);
}

void WriteDetTable(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    WriteTextRows(out, DetTableColumns(in, TableForm::Text), obsNumber == 1);
}

}  // namespace tkx
