/*
 * Checks the text helpers that input reading rests on: cutting lines, folder separators, fields,
 * numbers at the start of a text, rounding to 16 bits and trimming. The larger tests pair an input
 * with its expected result and name the input through SCOPED_TRACE, so a failure shows which row
 * broke. The number reader is checked twice, first on chosen values and then bit for bit against
 * std::from_chars.
 */
#include "chemsys/Text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tkx {
namespace {

TEST(ReadTextLine, EndsLinesAtCrLfLfOrCr) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // In "a\r\r\nb\n\n" the lone CR ends "a", the CR LF after it ends an empty line, and the last
    // LF ends another empty line without starting one more.
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\r\nb\n\n", {"a", "", "b", ""}},
        {"\r", {""}},
        {"x\n", {"x"}},
        {"", {}},
        {"tab\tkept \r\n", {"tab\tkept "}},
    };
    for (const Case& c : cases) {
        // PrintToString writes control characters as escapes, so CR and LF stay readable in a
        // failure message.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        std::istringstream in(c.text);
        std::vector<std::string> lines;
        for (std::string line; ReadTextLine(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        // The loop must have stopped because the input ran out.
        EXPECT_TRUE(in.eof());
    }
}

TEST(NativePath, EitherSeparatorSeparatesFolders) {
    EXPECT_EQ(NativePath("sub\\p.dat"), "sub/p.dat");
    EXPECT_EQ(NativePath("C:\\tkx\\model\\p.dat"), "C:/tkx/model/p.dat");
    EXPECT_EQ(NativePath("/home/me/p.dat"), "/home/me/p.dat");
    EXPECT_EQ(NativePath("a\\b/c.dat"), "a/b/c.dat");
    EXPECT_EQ(NativePath(""), "");
}

TEST(FieldSplit, SplitsAtRunsOfDelimitersAndKeepsQuotedParts) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // Quotes stay in the item, text right after a closing quote still belongs to it, and an
    // unclosed quote takes the rest with its blanks.
    const Case cases[] = {
        {"a b", {"a", "b"}},
        {"  a ,, b  ", {"a", "b"}},
        {",a,", {"a"}},
        {"", {}},
        {" , ", {}},
        {"\"x y\",2", {"\"x y\"", "2"}},
        {"\"\" 3", {"\"\"", "3"}},
        {"\"a,b\"c d", {"\"a,b\"c", "d"}},
        {"\"open to end", {"\"open to end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldSplit(c.text, " ,"), c.items);
    }
}

TEST(LeadingNumber, ReadsTheNumberAtTheStartOrZero) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that cannot continue the number: "1e" gives 1, "0x10"
    // gives 0. The words inf and nan count as no number.
    const Case cases[] = {
        {"8.1", 8.1},    {"  -3.5e-2xyz", -0.035},
        {"+7", 7.0},     {".5", 0.5},
        {"5.", 5.0},     {"1e", 1.0},
        {"abc", 0.0},    {"", 0.0},
        {"-", 0.0},      {"inf", 0.0},
        {"nan", 0.0},    {"0x10", 0.0},
        {"10 /Q", 10.0}, {"1E-400", 0.0},
        {"-2:1", -2.0},  {"\t4", 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value);
    }
    // EXPECT_DOUBLE_EQ would also accept the largest finite double here, as it allows 4 units in
    // the last place.
    EXPECT_EQ(LeadingNumber("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(StartsWithNumber(" -1"));
    EXPECT_FALSE(StartsWithNumber("x1"));
}

// The short decimals of the definition files are read without from_chars; they must give its bits.
TEST(LeadingNumber, GivesTheBitsOfFromChars) {
    std::vector<std::string> texts = {"0",        "-0",       "-0.000",   "0.1",      "0.3",      "-13.997",
                                      "298.15",   "1.99",     "55810",    "999999999999999",  "9999999999999999",
                                      "0.000000000000001", "123456789.012345", "1.7976931348623157", "2.96E-9",
                                      "4.", ".000001",  "12345678901234567890", "1e22", "0.1e1"};
    // Decimals of 1 to 16 digits with the point anywhere, from a fixed sequence.
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps at 64 bits by definition, so each run tests the same texts.
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int digits = 1 + static_cast<int>((state >> 33) % 16);
        std::string text = std::to_string(state >> 11).substr(0, static_cast<std::size_t>(digits));
        // The point may fall before the first digit (".123") up to the end, where none is
        // inserted.
        const std::size_t point = (state >> 20) % (text.size() + 1);
        if (point < text.size()) text.insert(point, ".");
        texts.push_back(((state >> 40) & 1) != 0 ? "-" + text : text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const bool negative = text[0] == '-';
        double expected = 0.0;
        const char* first = text.data() + (negative ? 1 : 0);
        ASSERT_EQ(std::from_chars(first, text.data() + text.size(), expected).ec, std::errc{});
        // Negating afterwards turns 0 into -0, whose sign bit the comparison below checks; ==
        // would take the two as equal.
        if (negative) expected = -expected;
        bool found = false;
        const double value = LeadingNumber(text, found);
        EXPECT_TRUE(found);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected));
    }
}

TEST(RoundToInt16, RoundsHalfToEvenAndClampsToTheRange) {
    EXPECT_EQ(RoundToInt16(2.5), 2);
    EXPECT_EQ(RoundToInt16(3.5), 4);
    EXPECT_EQ(RoundToInt16(-2.5), -2);
    EXPECT_EQ(RoundToInt16(2.4999), 2);
    EXPECT_EQ(RoundToInt16(1e9), 32767);
    EXPECT_EQ(RoundToInt16(-1e9), -32768);
}

TEST(Trim, RemovesBlanksAtBothEndsOnly) {
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(ToUpper("a/q1"), "A/Q1");
}

}  // namespace
}  // namespace tkx
