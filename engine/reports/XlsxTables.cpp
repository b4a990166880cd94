/*
 * Turns one observation into workbook cells and writes their bytes to a stream. The stream
 * functions get the table's description for the observation, AppendXlsxRows pairs its columns with
 * values and picks each cell's type and format, and the collected string goes out in one write.
 * Headings travel with observation 1.
 */
#include "reports/XlsxTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "formats/XlsxWriter.h"
#include "reports/CsvTables.h"

namespace tkx {

// The kind is tested first, so a pH column keeps two decimals whatever its unit. "mol" and "nmol"
// match as prefixes ("mol/L" is scientific), while "eq" must be the whole unit.
std::string XlsxNumberFormat(const TableColumn& column) {
    if (column.Kind == CellKind::PH) return "0.00";
    const std::string& unit = column.Unit;
    if (unit.starts_with("mol") || unit.starts_with("nmol") || unit == "eq") return "0.000E+00";
    return "General";
}

void AppendXlsxRows(std::string& cells, const TableDescription& table, std::span<const CellValue> values,
                    int32_t obsNumber, bool withTitles) {
    const std::size_t count = std::min(table.Columns.size(), values.size());
    if (count == 0) return;
    // The number formats follow the units: the description must hold its titles and units.
    const uint32_t row = kXlsxTitleRows + static_cast<uint32_t>(obsNumber) - 1;
    // Rows count from 0: observation 1 lands in row 2 + 1 - 1 = 2, just below heading rows 0 and
    // 1.
    if (withTitles) {
        // The two title rows in bold: every column's title, then the units that have a cell.
        auto heading = [&cells](uint32_t headingRow, uint16_t col, const std::string& text) {
            XlsxCell cell;
            cell.Row = headingRow;
            cell.Col = col;
            cell.Type = XlsxCell::Kind::Text;
            cell.Bold = true;
            cell.Text = text;
            AppendXlsxCell(cells, cell);
        };
        uint16_t col = 0;
        for (const TableColumn& column : table.Columns) heading(0, col++, column.Title);
        col = 0;
        for (const TableColumn& column : table.Columns) {
            // The column number advances for a skipped unit too, which keeps the later units under
            // their own titles.
            if (column.UnitCell && !column.Unit.empty()) heading(1, col, column.Unit);
            ++col;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const TableColumn& column = table.Columns[i];
        const CellValue& value = values[i];
        XlsxCell cell;
        cell.Row = row;
        cell.Col = static_cast<uint16_t>(i);
        // Declared outside the branches so that both strings outlive the AppendXlsxCell call,
        // should the cell merely refer to them.
        std::string text;
        std::string format;
        // Labels are handled before the Present test, so a label cell is written whether or not
        // Present is set.
        if (column.Kind == CellKind::Label) {
            cell.Type = XlsxCell::Kind::Text;
            cell.Text = value.Text;
        } else if (!value.Present) {
            continue;  // NA: an empty cell
        } else if (!std::isfinite(value.Value)) {
            text = CsvNumber(value.Value, column.Single);
            cell.Type = XlsxCell::Kind::Text;
            cell.Text = text;
        } else {
            // For example, the float 0.1 widens to 0.10000000149; going through its shortest
            // decimal "0.1" gives the cell 0.1.
            cell.Type = XlsxCell::Kind::Number;
            // The number the CSV holds: a 32-bit quantity as its float's shortest decimal.
            cell.Number = column.Single ? std::strtod(CsvNumber(value.Value, true).c_str(), nullptr) : value.Value;
            format = XlsxNumberFormat(column);
            cell.NumberFormat = format;
        }
        AppendXlsxCell(cells, cell);
    }
}

void AppendXlsxRows(std::string& cells, const TableDescription& table, int32_t obsNumber, bool withTitles) {
    std::vector<CellValue> values;
    DescribedValues(table, values);
    AppendXlsxRows(cells, table, values, obsNumber, withTitles);
}

namespace {

void Write(std::ostream& out, const std::string& cells) {
    out.write(cells.data(), static_cast<std::streamsize>(cells.size()));
}

}  // namespace

void WriteSimXlsx(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    std::string cells;
    // Every row needs the units for its number formats.
    AppendXlsxRows(cells, SimTableColumns(in, TableForm::Data, modelpH), obsNumber, obsNumber == 1);
    Write(out, cells);
}

void WriteDetXlsx(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    std::string cells;
    AppendXlsxRows(cells, DetTableColumns(in, TableForm::Data), obsNumber, obsNumber == 1);
    Write(out, cells);
}

}  // namespace tkx
