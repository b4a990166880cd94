#pragma once
// Comma-separated values as RFC 4180 has them: fields separated by a delimiter, rows ended by
// CR LF, a field quoted with double quotes when it holds the delimiter, a quote or a line end,
// a quote inside a quoted field doubled:
//   Site,Sample,pH
//   "Bay, north","say ""hi""",8.1
//   "two
//   lines",,7

#include <string>
#include <string_view>
#include <vector>

namespace tkx {

/// The field as CSV text: quoted (inner quotes doubled) when it holds a comma, a double quote,
/// CR or LF, or starts or ends with a space or tab; otherwise as is.
std::string CsvField(std::string_view field);

/// The text as a spreadsheet program keeps it as text when it opens the CSV: a leading
/// apostrophe before a text that starts with =, +, -, @, a tab or a carriage return (which it
/// would take as a formula); any other text as it is.
///   SpreadsheetText("=1+2") -> "'=1+2", SpreadsheetText("Bay 1") -> "Bay 1"
std::string SpreadsheetText(std::string_view text);

/// Appends the fields, each through CsvField, separated by commas and ended by CR LF.
void AppendCsvRow(std::string& out, const std::vector<std::string>& fields);

/// The rows of CSV text: quoted fields may hold doubled quotes, delimiters and line ends; rows
/// end at CR LF, LF or CR; a last row needs no line end and a final line end adds no row.
/// Malformed text is read leniently: characters after a closing quote join the field.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, char delimiter = ',');

/// The shortest decimal text that reads back as the same double ("0.1", "1e-07", "-2.5e+20").
std::string ShortestNumber(double value);

}  // namespace tkx
