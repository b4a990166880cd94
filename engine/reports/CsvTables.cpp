#include "reports/CsvTables.h"

#include <charconv>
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

void WriteCsvRows(std::ostream& out, const TableDescription& table, bool withTitles) {
    if (table.Columns.empty()) return;
    std::string text;
    if (withTitles) {
        std::vector<std::string> fields;
        fields.reserve(table.Columns.size());
        for (const TableColumn& column : table.Columns) fields.push_back(column.Title);
        AppendCsvRow(text, fields);
        fields.clear();
        for (const TableColumn& column : table.Columns) fields.push_back(column.UnitCell ? column.Unit : "");
        AppendCsvRow(text, fields);
    }
    // The data row is put together in place: a label through CsvField, a number as it is.
    text.reserve(text.size() + 2 + 26 * table.Columns.size());
    bool first = true;
    for (const TableColumn& column : table.Columns) {
        if (!first) text += ',';
        first = false;
        if (column.Kind == CellKind::Label) {
            text += CsvField(SpreadsheetText(column.Text));
        } else if (column.Value) {
            AppendCsvNumber(text, *column.Value, column.Single);
        }
    }
    text += "\r\n";
    Write(out, text);
}

void WriteSimCsv(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteCsvRows(out, SimTableColumns(in, TableForm::Data, modelpH, obsNumber == 1), obsNumber == 1);
}

void WriteDetCsv(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    WriteCsvRows(out, DetTableColumns(in, TableForm::Data, obsNumber == 1), obsNumber == 1);
}

}  // namespace tkx
