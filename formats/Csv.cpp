/*
 * Writes fields as CSV text and reads CSV text back into rows. Writing puts quotes only around
 * fields that need them; reading is one forward pass that builds a field, moves it into the
 * current row, and moves the row out at a line end. The apostrophe for formula-like text is a
 * separate step that AppendCsvRow does not apply, so a caller who wants it has to apply it first.
 */
#include "formats/Csv.h"

#include <charconv>

namespace tkx {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string SpreadsheetText(std::string_view text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        return "'" + std::string(text);
    }
    return std::string(text);
}

std::string CsvField(std::string_view field) {
    // The comma is the only delimiter tested, matching the one AppendCsvRow writes.
    const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!field.empty() && (IsBlank(field.front()) || IsBlank(field.back())));
    if (!quote) return std::string(field);
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text, char delimiter) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    size_t pos = 0;
    while (pos < text.size()) {
        // One field, starting at pos.
        if (text[pos] == '"') {
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == '"') {
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += text[pos++];
            }
        }
        // Also runs after a closing quote, so "ab"cd becomes abcd.
        while (pos < text.size() && text[pos] != delimiter && text[pos] != '\r' && text[pos] != '\n') {
            field += text[pos++];
        }
        row.push_back(std::move(field));
        field.clear();
        if (pos == text.size()) break;
        if (text[pos] == delimiter) {
            ++pos;
            // For "a," the loop would end here without the empty second field.
            if (pos == text.size()) row.emplace_back();  // a delimiter ending the text
            continue;
        }
        // A line end: CR LF, LF or CR.
        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
        ++pos;
        rows.push_back(std::move(row));
        row.clear();
    }
    // The row is empty after a final line end, so no extra row appears.
    if (!row.empty()) rows.push_back(std::move(row));
    return rows;
}

std::string ShortestNumber(double value) {
    char text[32];
    // The longest result, such as -1.7976931348623157e+308, has 24 characters and fits; to_chars
    // writes no terminator, hence the end taken from result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace tkx
