#include "base/Math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tkx {
namespace {

auto Ulps(auto a, auto b) { return std::fabs(a - b) / std::fabs(std::nextafter(b, decltype(b){0}) - b); }

// The engine prints pH values and log K of constants: the logarithm of a power of ten is exact
// (a pH of 8 stays 8.0000), its power within one unit in the last place (10^-5 is one below).
TEST(Math, PowersOfTenAndTheirLogarithms) {
    for (int e = -20; e <= 20; ++e) {
        SCOPED_TRACE(std::to_string(e));
        const double p = std::stod("1e" + std::to_string(e));
        EXPECT_EQ(Log10(p), static_cast<double>(e));
        EXPECT_LE(Ulps(Pow(10.0, static_cast<double>(e)), p), 1.0);
        EXPECT_LE(Ulps(Exp10(static_cast<double>(e)), p), 1.0);
        if (e >= -10 && e <= 10) {
            const float pf = std::stof("1e" + std::to_string(e));
            EXPECT_EQ(Log10(pf), static_cast<float>(e));
            EXPECT_LE(Ulps(Pow(10.0f, static_cast<float>(e)), pf), 1.0f);
        }
    }
}

TEST(Math, SpecialValuesAreThoseOfTheCLibrary) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Log10(0.0), -inf);
    EXPECT_EQ(Log(0.0), -inf);
    EXPECT_EQ(Log10(0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(Log10(-1.0)));
    EXPECT_TRUE(std::isnan(Log10(-1.0f)));
    EXPECT_EQ(Exp(-1000.0), 0.0);
    EXPECT_EQ(Exp(1000.0), inf);
    EXPECT_EQ(Pow(0.0, 2.0), 0.0);
    EXPECT_EQ(Pow(0.0, -1.0), inf);
    EXPECT_EQ(Pow(7.3, 0.0), 1.0);
    EXPECT_EQ(Pow(-2.0, 3.0), -8.0);
    EXPECT_TRUE(std::isnan(Pow(-8.0, 1.0 / 3.0)));
}

// Within one unit in the last place of the C library's (correctly rounded in practice) results.
TEST(Math, AgreesWithTheCLibraryWithinOneUlp) {
    for (const double x : std::vector<double>{1e-30, 3.7e-12, 2.2e-5, 0.03125, 0.7, 1.5, 8.1, 298.15, 6.02e23}) {
        SCOPED_TRACE(std::to_string(x));
        EXPECT_LE(Ulps(Log(x), std::log(x)), 1.0);
        EXPECT_LE(Ulps(Log10(x), std::log10(x)), 1.0);
        EXPECT_LE(Ulps(Pow(x, 0.37), std::pow(x, 0.37)), 1.0);
        EXPECT_LE(Ulps(Pow(x, -2.5), std::pow(x, -2.5)), 1.0);
        const double y = std::log(x) / 3.0;
        EXPECT_LE(Ulps(Exp(y), std::exp(y)), 1.0);
        EXPECT_LE(Ulps(Exp10(y), std::pow(10.0, y)), 1.0);
        const float xf = static_cast<float>(x);
        if (std::isnormal(xf)) {
            EXPECT_LE(Ulps(Log10(xf), std::log10(xf)), 1.0f);
            EXPECT_LE(Ulps(Pow(xf, 0.37f), std::pow(xf, 0.37f)), 1.0f);
            EXPECT_LE(Ulps(Exp(Log(xf) / 3.0f), std::exp(std::log(xf) / 3.0f)), 1.0f);
        }
    }
}

// The many-value forms give the bits of the one-value functions, at every count (a last odd
// value included) and for the special values: the solver's constants and activity coefficients
// take them and must not move when they are worked out in pairs.
TEST(Math, ManyValueFormsGiveTheBitsOfTheOneValueFunctions) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> x = {0.0,   -0.0,   1.0,    -1.0,    0.5,   -3.25,  709.78, 709.79, -745.13, -745.14,
                             308.2, 308.3,  -323.3, -324.0,  1e-20, -1e-300, inf,   -inf,   std::nan(""), 2.5e-9};
    // Exponents as the temperature corrections and activity coefficients have them, and more.
    uint64_t state = 88172645463325252u;
    for (int i = 0; i < 100000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
        x.push_back(unit * (i % 3 == 0 ? 1500.0 : i % 3 == 1 ? 60.0 : 2.0));
    }
    std::vector<double> many(x.size());
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (const int count : {0, 1, 2, 3, 7, static_cast<int>(x.size())}) {
        SCOPED_TRACE(count);
        Exp(x.data(), many.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(bits(many[i]), bits(Exp(x[i]))) << x[i];
        Exp10(x.data(), many.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(bits(many[i]), bits(Exp10(x[i]))) << x[i];
    }
}

}  // namespace
}  // namespace tkx
