#include "base/Math.h"

#include <gtest/gtest.h>
#include <sleef.h>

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

// Every form gives the bits of SLEEF's pure-C scalar functions (the values the engine printed when
// it called them), the special values and NaNs included; the many-value forms at every count, a
// last odd value included. The solver's constants and activity coefficients take the many-value
// forms and must not move when they are worked out in pairs.
TEST(Math, GivesTheBitsOfTheScalarFunctions) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> x = {0.0,   -0.0,   1.0,    -1.0,    0.5,   -3.25,  709.78, 709.79, -745.13, -745.14,
                             308.2, 308.3,  -323.3, -324.0,  1e-20, -1e-300, inf,   -inf,   std::nan(""), 2.5e-9,
                             5e-324, 1e308, 2.0,   10.0,    1e-5,  -1e-5};
    // Exponents as the temperature corrections and activity coefficients have them, concentrations
    // over their whole range, and any bit pattern.
    uint64_t state = 88172645463325252u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 100000; ++i) {
        const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;
        switch (i % 4) {
            case 0: x.push_back((unit - 0.5) * 1500.0); break;
            case 1: x.push_back((unit - 0.5) * 60.0); break;
            case 2: x.push_back(Exp10((unit - 0.5) * 600.0)); break;
            default: x.push_back(std::bit_cast<double>(next())); break;
        }
    }
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    const auto bitsf = [](float v) { return std::bit_cast<uint32_t>(v); };
    const double powers[] = {0.0, 1.0, -1.0, 0.5, 2.0, -2.5, 0.37, 3.0, 1.0 / 3.0, inf, std::nan("")};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = x[i];
        const double y = powers[i % std::size(powers)];
        ASSERT_EQ(bits(Exp(v)), bits(Sleef_expd1_u10purec(v))) << v;
        ASSERT_EQ(bits(Exp10(v)), bits(Sleef_exp10d1_u10purec(v))) << v;
        ASSERT_EQ(bits(Log(v)), bits(Sleef_logd1_u10purec(v))) << v;
        ASSERT_EQ(bits(Log10(v)), bits(Sleef_log10d1_u10purec(v))) << v;
        ASSERT_EQ(bits(Pow(v, y)), bits(y == 0.0 ? 1.0 : Sleef_powd1_u10purec(v, y))) << v << "^" << y;
        ASSERT_EQ(bits(Pow(std::fabs(v), y)), bits(y == 0.0 ? 1.0 : Sleef_powd1_u10purec(std::fabs(v), y))) << v;
        const auto f = static_cast<float>(v);
        const auto yf = static_cast<float>(y);
        ASSERT_EQ(bitsf(Exp(f)), bitsf(Sleef_expf1_u10purec(f))) << f;
        ASSERT_EQ(bitsf(Log(f)), bitsf(Sleef_logf1_u10purec(f))) << f;
        ASSERT_EQ(bitsf(Log10(f)), bitsf(Sleef_log10f1_u10purec(f))) << f;
        ASSERT_EQ(bitsf(Pow(std::fabs(f), yf)), bitsf(Sleef_powf1_u10purec(std::fabs(f), yf))) << f << "^" << yf;
    }
    std::vector<double> many(x.size());
    for (const int count : {0, 1, 2, 3, 7, static_cast<int>(x.size())}) {
        SCOPED_TRACE(count);
        Exp(x.data(), many.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(bits(many[i]), bits(Sleef_expd1_u10purec(x[i]))) << x[i];
        Exp10(x.data(), many.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(bits(many[i]), bits(Sleef_exp10d1_u10purec(x[i]))) << x[i];
    }
}

}  // namespace
}  // namespace tkx
