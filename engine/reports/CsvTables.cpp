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

std::string CsvNumber(double value, bool single) {
    if (!single) return ShortestNumber(value);
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    return std::string(text, result.ptr);
}

void WriteCsvRows(std::ostream& out, const TableDescription& table, bool withTitles) {
    if (table.Columns.empty()) return;
    std::string text;
    std::vector<std::string> fields;
    fields.reserve(table.Columns.size());
    if (withTitles) {
        for (const TableColumn& column : table.Columns) fields.push_back(column.Title);
        AppendCsvRow(text, fields);
        fields.clear();
        for (const TableColumn& column : table.Columns) fields.push_back(column.UnitCell ? column.Unit : "");
        AppendCsvRow(text, fields);
        fields.clear();
    }
    for (const TableColumn& column : table.Columns) {
        if (column.Kind == CellKind::Label) {
            fields.push_back(column.Text);
        } else {
            fields.push_back(column.Value ? CsvNumber(*column.Value, column.Single) : "");
        }
    }
    AppendCsvRow(text, fields);
    Write(out, text);
}

void WriteSimCsv(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteCsvRows(out, SimTableColumns(in, TableForm::Sheet, modelpH, obsNumber == 1), obsNumber == 1);
}

void WriteDetCsv(std::ostream& out, int32_t obsNumber, const ReportInput& in) {
    WriteCsvRows(out, DetTableColumns(in, TableForm::Sheet, obsNumber == 1), obsNumber == 1);
}

}  // namespace tkx
