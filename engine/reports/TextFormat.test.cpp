#include "reports/TextFormat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tkx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct NumberCase {
    double value;
    const char* text;
};

TEST(TextFormat, ScientificFieldIsTenCharactersWithFourSignificantDigits) {
    const NumberCase cases[] = {
        {1.23456e-7, " 1.235E-07"},
        {-42.0, "-4.200E+01"},
        {1.0, " 1.000E+00"},
        {123456.0, " 1.235E+05"},
        {0.0, " 0.000E+00"},
        {-0.0, " 0.000E+00"},
        {9.9996e-5, " 1.000E-04"},  // rounding carries into the exponent
        {3.0e38, " 3.000E+38"},
        {1.0e-99, " 1.000E-99"},
        {9.9996e-100, " 1.000E-99"},  // rounds up to a two-digit exponent
        // Three exponent digits: one mantissa digit fewer keeps the width.
        {1.0e-300, " 1.00E-300"},
        {-1.5e200, "-1.50E+200"},
        {9.9996e99, " 1.00E+100"},
        {5e-324, " 4.94E-324"},
        {kNaN, "       NAN"},
        {kInf, "       INF"},
        {-kInf, "      -INF"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScientificField(c.value), c.text);
    }
}

TEST(TextFormat, PHFieldHasTwoIntegerPositionsAndFourDecimals) {
    struct Case {
        float pH;
        const char* text;
    };
    const Case cases[] = {
        {8.1f, " 8.1000"},
        {10.25f, "10.2500"},
        {7.99999f, " 8.0000"},
        {0.0f, " 0.0000"},
        {-0.0f, " 0.0000"},  // -Log10OrZero(1)
        {-1.5f, "-1.5000"},
        {100.5f, "100.5000"},  // widens rather than lose digits
        {std::numeric_limits<float>::quiet_NaN(), "    NAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PHField(c.pH), c.text);
    }
}

TEST(TextFormat, Log10OrZeroTreatsZeroAsOne) {
    EXPECT_EQ(Log10OrZero(0.0f), 0.0f);
    EXPECT_EQ(Log10OrZero(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(Log10OrZero(100.0f), 2.0f);
    EXPECT_FLOAT_EQ(Log10OrZero(1e-8f), -8.0f);
    EXPECT_TRUE(std::isnan(Log10OrZero(-1.0f)));
}

// A letter beyond ASCII anywhere in a label of any length counts as one character: the labels
// are looked at eight bytes at a time, so every length and position of the letter is tried.
TEST(TextFormat, LabelCellsCountEveryLetterBeyondAsciiOnce) {
    for (std::size_t characters = 1; characters <= 24; ++characters) {
        for (std::size_t at = 0; at < characters; ++at) {
            std::string text(characters - 1, 'a');
            text.insert(at, "\xC3\x98");
            SCOPED_TRACE(text);
            EXPECT_EQ(LabelCell(text, 30), std::string(30 - characters, ' ') + text);
            // Cut to one character fewer: the letter stays whole or goes whole.
            const std::string cut = LabelCell(text, static_cast<int>(characters) - 1);
            EXPECT_EQ(cut, at + 1 < characters ? text.substr(0, characters) : text.substr(0, at));
        }
        SCOPED_TRACE(characters);
        const std::string ascii(characters, 'b');
        EXPECT_EQ(LabelCell(ascii, 30), std::string(30 - characters, ' ') + ascii);
        EXPECT_EQ(LabelCell(ascii, static_cast<int>(characters) - 1), ascii.substr(0, characters - 1));
    }
}

TEST(TextFormat, FieldsAreRightJustifiedAndCutKeepingTheFirstCharacters) {
    struct Case {
        std::string actual;
        std::string expected;
    };
    const Case cases[] = {
        {PadField("12", "#####"), "   12"},
        {PadField("abcdef", "###"), "abc"},
        {PadField("abc", ""), ""},
        {PadField("", "##"), "  "},
        {LabelCell("ABCDEFGHIJKLMNOPQRSTUVW", 22), "ABCDEFGHIJKLMNOPQRSTUV"},
        {LabelCell("S-001", 22), std::string(17, ' ') + "S-001"},
        {LabelCell("Mode", 15), std::string(11, ' ') + "Mode"},
        {LabelCell("x", 0), ""},
        // Widths count characters: "Øresund" is 7 of them in 8 bytes, and a cut keeps them whole.
        {LabelCell("\"\xC3\x98resund\"", 22), std::string(13, ' ') + "\"\xC3\x98resund\""},
        {LabelCell("\"\xC3\x98resund             \"", 22), "\"\xC3\x98resund             \""},
        {LabelCell("\xC3\x98\xC3\x98\xC3\x98", 2), "\xC3\x98\xC3\x98"},
        {LabelCell("\xE2\x82\xAC"
                   "1",
                   2),
         "\xE2\x82\xAC"
         "1"},
        {NumberCell(1.5e-3, 15), std::string(5, ' ') + " 1.500E-03"},
        {NumberCell(-1.5e-3, 17), std::string(7, ' ') + "-1.500E-03"},
        {NumberCell(1.5e-3, 4), " 1.500E-03"},
        {NACell(15), std::string(13, ' ') + "NA"},
        {NACell(17), std::string(15, ' ') + "NA"},
        {NACell(1), "NA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// A number cell is its padding and the scientific field, at every width and for every kind of
// value (three-digit exponents, -0, values that are not finite), appended to a row as alone.
TEST(TextFormat, NumberCellIsPaddingThenTheScientificField) {
    const double values[] = {1.5e-3, -42.0, 0.0, -0.0, 9.99951, 1e-300, -2.5e200, 1e100, 1e-100, kNaN, kInf, -kInf};
    for (const double value : values) {
        for (int width = -1; width <= 60; ++width) {
            SCOPED_TRACE(std::to_string(value) + " in " + std::to_string(width));
            const std::string expected =
                std::string(static_cast<std::size_t>(width > 10 ? width - 10 : 0), ' ') + ScientificField(value);
            EXPECT_EQ(NumberCell(value, width), expected);
            std::string row = "row:";
            AppendNumberCell(row, value, width);
            EXPECT_EQ(row, "row:" + expected);
        }
    }
}

// The cells written into a row buffer take the fast path for a plain pH and must give PHField's
// text: ties of the fourth decimal, carries into the integer positions, the edges of the range.
TEST(TextFormat, PutCellsGiveTheFieldsOfTheGeneralForm) {
    std::vector<float> pHs = {0.0f,      -0.0f,     0.03125f,  0.96875f,   9.99995f, 9.99994f, 99.99995f, 99.9999f,
                              99.99999f, 100.0f,    8.1f,      7.99999f,   -1.5f,    -0.00001f, 1e-8f,    14.0f,
                              1e30f,     -1e30f,    std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    for (float pH = 0.0f; pH < 101.0f; pH += 0.000371f) pHs.push_back(pH);
    for (const float pH : pHs) {
        for (const int width : {0, 7, 15}) {
            SCOPED_TRACE(std::to_string(pH) + " in " + std::to_string(width));
            char cell[128];
            const std::string text(cell, PutPHCell(cell, pH, width));
            EXPECT_EQ(text, std::string(static_cast<std::size_t>(width > 7 ? width - 7 : 0), ' ') + PHField(pH));
        }
    }
    for (const int width : {-1, 0, 2, 3, 15, 17, 40}) {
        SCOPED_TRACE(width);
        char cell[128];
        EXPECT_EQ(std::string(cell, PutNACell(cell, width)), NACell(width));
        for (const char* label : {"Øresund", "", "S-001", "ABCDEFGHIJKLMNOPQRSTUVW"}) {
            EXPECT_EQ(std::string(cell, PutLabelCell(cell, label, width)), LabelCell(label, width));
        }
    }
}

TEST(TextFormat, ObsNumberMaskRightJustifiesInFourThenTwoBlanks) {
    struct Case {
        int number;
        const char* text;
    };
    const Case cases[] = {
        {0, "   0  "}, {7, "   7  "}, {9999, "9999  "}, {12345, "12345  "},  // widens: the number is never cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ObsNumberMask(c.number), c.text);
    }
}

TEST(TextFormat, YearsMaskHasOneOrTwoDecimals) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{1.0, "1.0"},           {365.0 / 365.0, "1.0"}, {1095.0 / 365.0, "3.0"},
                          {30.0 / 365.0, "0.08"}, {2.5, "2.5"},           {1.2345, "1.23"},
                          {0.996, "1.0"},         {1096.0, "1096.0"},     {0.0, "0.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(YearsMask(c.value), c.text);
    }
}

TEST(TextFormat, ExponentMaskWritesTheExponentWithoutLeadingZeros) {
    const NumberCase cases[] = {
        {1.2345e-8, "1.2345E-8"}, {0.0, "0.0000E+0"},     {1.0, "1.0000E+0"},       {123456.0, "1.2346E+5"},
        {9.99996, "1.0000E+1"},   {1.0e10, "1.0000E+10"}, {2.5e123, "2.5000E+123"}, {-999.0, "-9.9900E+2"},
        {-8.0, "-8.0000E+0"},     {kNaN, "NAN"},          {-kInf, "-INF"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExponentMask(c.value), c.text);
    }
}

TEST(TextFormat, ScientificMaskReservesTheFirstHashForTheSign) {
    struct Case {
        long double value;
        const char* mask;
        const char* text;
    };
    const Case cases[] = {
        {12.345L, "##.###^^^^", " 1.235E+01"},
        {-12.345L, "##.###^^^^", "-1.235E+01"},
        {0.0L, "##.###^^^^", " 0.000E+00"},
        {9.9996L, "##.###^^^^", " 1.000E+01"},  // rounding carries into the exponent
        {1.0e-5L, "##.#######^^^^", " 1.0000000E-05"},
        {1.0L / 3.0L, "##.#######^^^^", " 3.3333333E-01"},
        {-0.5L, " ##.######^^^^", " -5.000000E-01"},
        {2.0e-300L, " ##.######^^^^", "  2.000000E-300"},  // a longer exponent widens
        {1.5e1000L, "##.###^^^^", " 1.500E+1000"},  // beyond the range of a double
        {123.456L, "###.##^^^^", " 12.35E+01"},  // two integer digits
        {std::numeric_limits<long double>::quiet_NaN(), "##.###^^^^", "       NAN"},
        {-std::numeric_limits<long double>::infinity(), " ##.######^^^^", "          -INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScientificMask(c.value, c.mask), c.text);
    }
}

TEST(TextFormat, PadToColumnStartsTheNextTextAtTheColumn) {
    struct Case {
        std::string line;
        int column;
        std::string padded;
    };
    const Case cases[] = {
        {"", 1, ""},         {"", 5, "    "},          {"ab", 5, "ab  "},
        {"abcd", 5, "abcd"}, {"abcdef", 5, "abcdef "},  // already past: one blank
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.line + "|" + std::to_string(c.column));
        PadToColumn(c.line, c.column);
        EXPECT_EQ(c.line, c.padded);
    }
}

}  // namespace
}  // namespace tkx

namespace tkx {
namespace {

// The reference: the correctly rounded %.3E form of the C library.
std::string PrintfField(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3E", std::fabs(value));
    return std::string(value < 0 ? "-" : " ") + text;
}

TEST(ScientificField, AgreesWithCorrectRoundingAwayFromTies) {
    // Values across the range, a few digits each; a value within 1e-12 of a rounding
    // boundary of the fourth digit may go either way.
    uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 20000; ++i) {
        const double value = (next() < 0.5 ? -1.0 : 1.0) * std::pow(10.0, -45.0 + 90.0 * next());
        const double scaled = std::fabs(value) / std::pow(10.0, std::floor(std::log10(std::fabs(value)))) * 1000.0;
        if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-9) continue;
        SCOPED_TRACE(value);
        EXPECT_EQ(ScientificField(value), PrintfField(value));
    }
    for (const double value : {1.0, 9.99949, 9.9996, 0.001, 1e-10, 123456.0, 1.5e-45, 1e38}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ScientificField(value), PrintfField(value));
    }
}

}  // namespace
}  // namespace tkx

namespace tkx {
namespace {

// The scientific field as the engine wrote it before the row writers' inline form: the general
// rounding for every value. The inline form must give the same text for every double.
void OldFourDigits(double magnitude, int& digits, int& exponent) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    int binaryExponent = 0;
    uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased != 0) {
        binaryExponent = biased - 1022;
    } else {
        std::frexp(magnitude, &binaryExponent);
    }
    exponent = ((binaryExponent - 1) * 78913) >> 18;
    auto scaled = [&](int e) {
        int shift = 3 - e;
        double value = magnitude;
        while (shift > 22) {
            value *= 1e22;
            shift -= 22;
        }
        while (shift < -22) {
            value /= 1e22;
            shift += 22;
        }
        return shift >= 0 ? value * kPowers[shift] : value / kPowers[-shift];
    };
    double m = scaled(exponent);
    while (m >= 10000.0) {
        ++exponent;
        m = scaled(exponent);
    }
    while (m < 1000.0) {
        --exponent;
        m = scaled(exponent);
    }
    constexpr double kWhole = 4503599627370496.0;
    digits = static_cast<int>((m + kWhole) - kWhole);
    if (digits >= 10000) {
        digits /= 10;
        ++exponent;
    }
}

std::string OldScientificField(double value) {
    if (std::isnan(value)) return "       NAN";
    if (std::isinf(value)) return value < 0 ? "      -INF" : "       INF";
    const double magnitude = std::fabs(value);
    std::string field(1, value < 0 ? '-' : ' ');
    int digits = 0;
    int exponent = 0;
    if (magnitude != 0.0) OldFourDigits(magnitude, digits, exponent);
    const int absExponent = exponent < 0 ? -exponent : exponent;
    char buffer[40];
    if (absExponent >= 100) {
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 2);
        std::string text(buffer, written.ptr);
        const std::size_t e = text.find('e');
        return field + text.substr(0, e) + "E" + text.substr(e + 1);
    }
    std::snprintf(buffer, sizeof buffer, "%d.%03dE%c%02d", digits / 1000, digits % 1000, exponent < 0 ? '-' : '+',
                  absExponent);
    return field + buffer;
}

double FromBits(uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The values next to a decimal text, a few units in the last place either way.
void AddNeighbours(std::vector<double>& values, const char* text) {
    double value = std::strtod(text, nullptr);
    for (int i = 0; i < 3; ++i) value = std::nextafter(value, 0.0);
    for (int i = 0; i < 7; ++i) {
        values.push_back(value);
        values.push_back(-value);
        value = std::nextafter(value, kInf);
    }
}

TEST(ScientificField, InlineFormIsTheGeneralRoundingForEveryKindOfDouble) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  kNaN,
                                  -kNaN,
                                  kInf,
                                  -kInf,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  static_cast<double>(std::numeric_limits<float>::min()),
                                  static_cast<double>(std::numeric_limits<float>::max()),
                                  static_cast<double>(std::numeric_limits<float>::denorm_min())};
    // Around every power of ten and every rounding boundary of the fourth digit that carries
    // (9.9995), or of a digit in the middle, over the whole exponent range of a double.
    char text[40];
    for (int e = -324; e <= 308; ++e) {
        for (const char* mantissa : {"1", "9.9995", "9.9994999", "1.0005", "4.2345", "9.999", "5.5555", "3.1625"}) {
            std::snprintf(text, sizeof text, "%se%d", mantissa, e);
            AddNeighbours(values, text);
        }
    }
    // Every binade at its edges, so that the exponent estimate is tried at both of its ends.
    for (uint64_t biased = 0; biased <= 0x7ff; ++biased) {
        for (const uint64_t fraction : {0ULL, 1ULL, 0xfffffffffffffULL, 0x8000000000000ULL}) {
            values.push_back(FromBits(biased << 52 | fraction));
            values.push_back(FromBits(1ULL << 63 | biased << 52 | fraction));
        }
    }
    // Random bit patterns (every exponent alike, subnormals and non-finite values among them) and
    // random values of the exponents result tables hold, as doubles and through 32 bits.
    uint64_t state = 20240917;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    for (int i = 0; i < 300000; ++i) {
        values.push_back(FromBits(next() ^ (next() >> 32)));
        const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;
        const double value = std::pow(10.0, -30.0 + 60.0 * unit);
        values.push_back(value);
        values.push_back(static_cast<double>(static_cast<float>(-value)));
    }
    int differing = 0;
    for (const double value : values) {
        const std::string expected = OldScientificField(value);
        char cell[64];
        const std::string cellText(cell, PutNumberCell(cell, value, 17));
        if (ScientificField(value) != expected || cellText != std::string(7, ' ') + expected) {
            if (++differing <= 20)
                ADD_FAILURE() << std::hexfloat << value << ": " << ScientificField(value) << " / " << expected;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << values.size();
}

}  // namespace
}  // namespace tkx
