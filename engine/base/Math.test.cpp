#include "base/Math.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace tkx
