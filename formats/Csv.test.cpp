/*
 * Checks the CSV functions on tables of inputs with their exact expected outputs, then ties writer
 * and parser together by sending rows through both. The tables run in loops under SCOPED_TRACE, so
 * a failed comparison names its case and the remaining cases still run. Expected texts are
 * compared byte for byte, which pins down the choice of quotes and line ends as well as the
 * values.
 */
#include "formats/Csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tkx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A lone quote becomes four: the enclosing pair and the doubled one inside. The semicolon case
// stays bare because only the comma counts as a delimiter when writing.
TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const struct {
        std::string field, csv;
    } cases[] = {
        {"", ""},
        {"Site 7", "Site 7"},
        {"1.235E-07", "1.235E-07"},
        {"Bay, north", "\"Bay, north\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" leading", "\" leading\""},
        {"trailing ", "\"trailing \""},
        {"\ttab", "\"\ttab\""},
        {"semi;colon", "semi;colon"},
        {"\xC3\x98resund", "\xC3\x98resund"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(CsvField(c.field), c.csv);
    }
}

// Only the first character decides: "a=b" stays as it is, while "-3" gets the apostrophe although
// it is a number. A text that already starts with an apostrophe gets no second one.
TEST(Csv, TextsASpreadsheetWouldTakeAsFormulasKeepALeadingApostrophe) {
    const struct {
        std::string text, kept;
    } cases[] = {
        {"=1+2", "'=1+2"},  {"+SUM(A1:A9)", "'+SUM(A1:A9)"},
        {"-3", "'-3"},      {"@cmd", "'@cmd"},
        {"\tx", "'\tx"},    {"\rx", "'\rx"},
        {"Bay 1", "Bay 1"}, {"a=b", "a=b"},
        {"", ""},           {"'quoted", "'quoted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SpreadsheetText(c.text), c.kept);
    }
}

TEST(Csv, RowsEndWithCrLf) {
    std::string out;
    // The empty last field still leaves its comma before the line end. The second call appends to
    // the same string, and its row may have a different length.
    AppendCsvRow(out, {"Site", "a,b", ""});
    AppendCsvRow(out, {"8.1"});
    EXPECT_EQ(out, "Site,\"a,b\",\r\n8.1\r\n");
}

// A quote opens a quoted field only as the field's first character, so 5" pipe keeps its quote. A
// blank line yields a row with one empty field, not a row without fields.
TEST(Csv, ParsingHandlesQuotesDelimitersAndEveryLineEnd) {
    const struct {
        const char* name;
        std::string text;
        char delimiter;
        Rows rows;
    } cases[] = {
        {"empty text", "", ',', {}},
        {"one field", "a", ',', {{"a"}}},
        {"CR LF", "a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"LF", "a,b\nc,d\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"CR", "a,b\rc,d\r", ',', {{"a", "b"}, {"c", "d"}}},
        {"no final line end", "a,b\r\nc,d", ',', {{"a", "b"}, {"c", "d"}}},
        {"empty fields", ",a,,\r\n", ',', {{"", "a", "", ""}}},
        {"blank line in the middle", "a\n\nb\n", ',', {{"a"}, {""}, {"b"}}},
        {"quoted delimiter", "\"a,b\",c\n", ',', {{"a,b", "c"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x", ',', {{"say \"hi\"", "x"}}},
        {"only a quote", "\"\"\"\"", ',', {{"\""}}},
        {"quoted empty", "\"\",\"\"\r\n", ',', {{"", ""}}},
        {"quoted line ends", "\"l1\r\nl2\nl3\",z\r\nnext", ',', {{"l1\r\nl2\nl3", "z"}, {"next"}}},
        {"quote inside a plain field", "5\" pipe,x", ',', {{"5\" pipe", "x"}}},
        {"text after a closing quote", "\"ab\"cd,e", ',', {{"abcd", "e"}}},
        {"unterminated quote", "\"open,end", ',', {{"open,end"}}},
        {"semicolon delimiter", "a;\"b;c\";d,e\n", ';', {{"a", "b;c", "d,e"}}},
        {"tab delimiter", "pH\t8.1\n", '\t', {{"pH", "8.1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseCsv(c.text, c.delimiter), c.rows);
    }
}

// The row {""} is written as a bare CR LF and reads back as one empty field. A row without fields
// would be written the same way and so could not come back unchanged.
TEST(Csv, WrittenRowsParseBackUnchanged) {
    const Rows rows = {
        {"Site Label", "Sample Label", "pH"}, {"Bay, north", "say \"hi\"", " 8.1 "}, {"two\r\nlines", "", "\""}, {""},
        {"last", "\xC3\x98resund"},
    };
    std::string text;
    for (const auto& row : rows) AppendCsvRow(text, row);
    EXPECT_EQ(ParseCsv(text), rows);
}

// For 123456789012345680000.0 the fixed form has 21 characters and the exponent form
// 1.2345678901234568e+20 has 22, so the fixed form is expected.
TEST(Csv, ShortestNumberReadsBackAsTheSameValue) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e-7, "1e-07"},
        {8.1, "8.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {12345.678, "12345.678"},
        {2.5e-5, "2.5e-05"},
        {1e20, "1e+20"},
        // The fixed form wins where it is shorter than mantissa and exponent.
        {123456789012345680000.0, "123456789012345683968"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = ShortestNumber(c.value);
        EXPECT_EQ(text, c.text);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        // Exact equality is intended: the shortest text must still identify this one double, down
        // to the smallest subnormal, 5e-324.
        EXPECT_EQ(back, c.value);
    }
}

}  // namespace
}  // namespace tkx
