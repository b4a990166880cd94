#include "reports/CsvTables.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "formats/Csv.h"

namespace tkx {

namespace {

void Write(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

namespace {

// Appends the shortest text of the value (of its float when single). Such a text (digits, point,
// exponent, sign, "inf", "nan") never needs quoting, so it goes into the row as it is.
void AppendCsvNumber(std::string& row, double value, bool single) {
    char text[32];
    const auto result = single ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                               : std::to_chars(text, text + sizeof text, value);
    row.append(text, result.ptr);
}

}  // namespace

std::string CsvNumber(double value, bool single) {
    std::string text;
    AppendCsvNumber(text, value, single);
    return text;
}

void AppendCsvTitles(std::string& out, const TableDescription& layout) {
    if (layout.Columns.empty()) return;
    std::vector<std::string> fields;
    fields.reserve(layout.Columns.size());
    for (const TableColumn& column : layout.Columns) fields.push_back(column.Title);
    AppendCsvRow(out, fields);
    fields.clear();
    for (const TableColumn& column : layout.Columns) fields.push_back(column.UnitCell ? column.Unit : "");
    AppendCsvRow(out, fields);
}

namespace {

// A label that neither a spreadsheet would take as a formula nor CSV must quote goes into the
// row as it is; any other through SpreadsheetText and CsvField.
void AppendCsvLabel(std::string& row, std::string_view text) {
    const bool plain = !text.empty() && std::string_view("=+-@\t\r ").find(text.front()) == std::string_view::npos &&
                       text.back() != ' ' && text.back() != '\t' &&
                       text.find_first_of(",\"\r\n") == std::string_view::npos;
    if (plain) {
        row += text;
    } else {
        row += CsvField(SpreadsheetText(text));
    }
}

}  // namespace

void AppendCsvDataRow(std::string& out, const TableDescription& layout, std::span<const CellValue> cells) {
    const std::size_t count = std::min(layout.Columns.size(), cells.size());
    if (count == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        const TableColumn& column = layout.Columns[i];
        const CellValue& cell = cells[i];
        if (column.Kind == CellKind::Label) {
            AppendCsvLabel(out, cell.Text);
        } else if (cell.Present) {
            AppendCsvNumber(out, cell.Value, column.Single);
        }
    }
    out += "\r\n";
}

void WriteCsvRows(std::ostream& out, const TableDescription& table, bool withTitles) {
    if (table.Columns.empty()) return;
    std::string text;
    if (withTitles) AppendCsvTitles(text, table);
    std::vector<CellValue> cells;
    DescribedValues(table, cells);
    AppendCsvDataRow(text, table, cells);
    Write(out, text);
}

void WriteSimCsv(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteCsvRows(out, SimTableColumns(in, TableForm::Data, modelpH, obsNumber == 1), obsNumber == 1);
}

void WriteDetCsv(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    WriteCsvRows(out, DetTableColumns(in, TableForm::Data, obsNumber == 1), obsNumber == 1);
}

}  // namespace tkx
