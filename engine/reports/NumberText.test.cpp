#include "reports/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace tkx {
namespace {

TEST(NumberText, WritesTheShortestFormWithASignColumn) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, " 0"},
        {-0.0, " 0"},
        {0.1, " 0.1"},
        {2.5, " 2.5"},
        {-2.5, "-2.5"},
        {1095, " 1095"},
        {-7, "-7"},
        {100, " 100"},
        {6.9, " 6.9"},
        {3.117085807, " 3.117085807"},
        {0.1 + 0.2, " 0.3"},  // needs 17 digits to read back; 15 at most
        {1.0 / 3.0, " 0.333333333333333"},
        {123456789012345.0, " 123456789012345"},  // exponent 14: still fixed
        {999999999999999.9, " 1E15"},  // rounds up into the scientific range
        {1e15, " 1E15"},
        {1.5e20, " 1.5E20"},
        {-1.5e20, "-1.5E20"},
        {0.00001, " 0.00001"},  // exponent -5: still fixed
        {0.000012345, " 0.000012345"},
        {1e-6, " 1E-6"},
        {1e-8, " 1E-8"},
        {-2.25e-7, "-2.25E-7"},
        {1.7976931348623157e308, " 1.79769313486232E308"},
        {5e-324, " 5E-324"},
        {std::numeric_limits<double>::quiet_NaN(), " NAN"},
        {std::numeric_limits<double>::infinity(), " INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumberText(c.value), c.text);
    }
}

TEST(NumberText, ReadsBackAsTheSameValueWhenFifteenDigitsSuffice) {
    const double values[] = {0.1, 7.0, 2.7773858, 1e-5, 123.456, 6.02214076e23, -1e-300};
    for (double value : values) {
        const std::string text = NumberText(value);
        SCOPED_TRACE(text);
        double back = 0.0;
        const auto result = std::from_chars(text.data() + (text[0] == ' ' ? 1 : 0), text.data() + text.size(), back);
        EXPECT_EQ(result.ec, std::errc{});
        EXPECT_EQ(back, value);
    }
}

}  // namespace
}  // namespace tkx
