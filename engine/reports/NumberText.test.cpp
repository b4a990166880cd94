#include "reports/NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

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

// The float form as the widened float's NumberText: the float's shortest text read as a double.
std::string WidenedFloatText(float value) {
    if (!std::isfinite(value)) return NumberText(static_cast<double>(value));
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0.0;
    std::from_chars(buffer, written.ptr, widened);
    return NumberText(widened);
}

TEST(FloatNumberText, WritesTheFloatsOwnShortestDigits) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {0.1f, " 0.1"},
        {-0.1f, "-0.1"},
        {1.0f, " 1"},
        {100.0f, " 100"},
        {1.5e-6f, " 1.5E-6"},
        {0.00001f, " 0.00001"},
        {1e-6f, " 1E-6"},
        {123456792.0f, " 123456792"},  // the float's text is fixed here, all nine digits
        {1e10f, " 10000000000"},
        {1e15f, " 1E15"},
        {3.4028235e38f, " 3.4028235E38"},
        {-1.17549435e-38f, "-1.1754944E-38"},
        {1e-45f, " 1E-45"},
        {std::numeric_limits<float>::quiet_NaN(), " NAN"},
        {std::numeric_limits<float>::infinity(), " INF"},
        {-std::numeric_limits<float>::infinity(), "-INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatNumberText(c.value), c.text);
        std::string appended = "x";
        AppendFloatNumberText(appended, c.value);
        EXPECT_EQ(appended, std::string("x") + c.text);
    }
}

// The float form is read from the float's own text rather than through a second shortest-digit
// search of the widened double; both must agree on every float. Steps through the bit patterns
// of both signs (every exponent, subnormals included) and through the floats around powers of
// ten, where fixed and scientific text trade places.
TEST(FloatNumberText, AgreesWithTheWidenedValuesNumberText) {
    int mismatches = 0;
    const auto check = [&mismatches](float value) {
        const std::string fast = FloatNumberText(value);
        const std::string widened = WidenedFloatText(value);
        if (fast != widened && ++mismatches <= 10) {
            ADD_FAILURE() << std::bit_cast<uint32_t>(value) << ": " << fast << " vs " << widened;
        }
    };
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) check(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    for (int e = -45; e <= 38; ++e) {
        const std::string text = "1e" + std::to_string(e);
        float power = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), power);
        const uint32_t middle = std::bit_cast<uint32_t>(power);
        for (uint32_t bits = middle - 64; bits != middle + 64; ++bits) {
            check(std::bit_cast<float>(bits));
            check(-std::bit_cast<float>(bits));
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tkx
