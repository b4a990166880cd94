/*
 * Checks the error function, the distribution function, the density and the quantile against the
 * library's erf and erfc, closed formulas and reference quantiles. The tolerances follow the
 * errors of the approximations, not double rounding, and two of them are shared constants. The
 * last test sends x through NormalCDF and back through InverseNormal, so it needs both to agree.
 */
#include "criteria/NormalDistribution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tkx {
namespace {

// The series and the continued fraction are cut off by their term-count rules; the largest
// error, about 1.4e-9, lies just above the switch-over at 1.5.
constexpr double kErfTolerance = 2e-9;
// Acklam's approximation has a relative error below 1.15e-9.
constexpr double kQuantileRelTolerance = 1.2e-9;

TEST(ErrorFunction, IsOddAndZeroAtZero) {
    EXPECT_EQ(ErrorFunction(0.0), 0.0);
    // The values lie on both sides of the switch-over, so the sign symmetry must hold exactly in
    // the series and in the continued fraction.
    for (double x : {0.01, 0.7, 1.5, 1.6, 3.0, 7.5}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(ErrorFunction(-x), -ErrorFunction(x));
    }
}

TEST(ErrorFunction, BothFormulasMeetAtOnePointFive) {
    const double below = ErrorFunction(1.5);
    // The next double above 1.5 already takes the continued fraction, while 1.5 itself takes the
    // series. The true erf hardly changes between them, so the gap is approximation error.
    const double above = ErrorFunction(std::nextafter(1.5, 2.0));
    EXPECT_NEAR(below, above, kErfTolerance);
}

TEST(ErrorFunction, AgreesWithTheLibraryErf) {
    for (double x : {1e-8, 0.1, 0.5, 1.0, 1.2, 1.4999, 1.5, 1.5001, 1.524, 2.0, 2.5, 3.5, 5.0, 10.0, 30.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(ErrorFunction(x), std::erf(x), kErfTolerance);
    }
}

TEST(NormalCDF, IsTheStandardDistributionAfterShiftAndScale) {
    EXPECT_DOUBLE_EQ(static_cast<double>(NormalCDF(0, 0, 1)), 0.5);
    struct Case {
        long double x, mu, sigma;
    };
    const Case cases[] = {{1.0L, 0, 1}, {-2.0L, 0, 1}, {5.0L, 3.0L, 2.0L}, {-1.0L, 2.0L, 0.5L}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.x));
        const long double z = (c.x - c.mu) / c.sigma;
        // erfc keeps its relative accuracy in the lower tail, where 1 + erf would cancel. The last
        // case reaches there: (-1 - 2) / 0.5 gives z = -6.
        const double exact = 0.5 * std::erfc(-static_cast<double>(z) / std::sqrt(2.0));
        EXPECT_NEAR(static_cast<double>(NormalCDF(c.x, c.mu, c.sigma)), exact, kErfTolerance);
        // 2 mu - x mirrors x about the mean, 5 to 1 for mu = 3. The approximation errors of the
        // two sides cancel, which allows a far tighter bound than kErfTolerance.
        EXPECT_NEAR(static_cast<double>(NormalCDF(c.x, c.mu, c.sigma) + NormalCDF(2 * c.mu - c.x, c.mu, c.sigma)), 1.0,
                    1e-15);
    }
}

TEST(NormalPDF, MatchesTheDensityToTheShortPiUsedInIt) {
    // pi to 8 decimals makes the density about 6e-10 too large, relatively.
    struct Case {
        long double x, mu, sigma;
    };
    const Case cases[] = {{0, 0, 1}, {1.5L, 0, 1}, {-3.0L, 0, 1}, {4.0L, 1.0L, 2.0L}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.x));
        const double z = static_cast<double>((c.x - c.mu) / c.sigma);
        const double sigma = static_cast<double>(c.sigma);
        const double exact = std::exp(-0.5 * z * z) / (std::sqrt(2.0 * std::numbers::pi) * sigma);
        const double value = static_cast<double>(NormalPDF(c.x, c.mu, c.sigma));
        EXPECT_NEAR(value / exact, 1.0, 1e-9);
        // Pins the direction of the deviation: a density computed with a fuller pi would fail
        // here.
        EXPECT_GT(value, exact);
    }
}

TEST(InverseNormal, GivesTheKnownQuantiles) {
    EXPECT_EQ(InverseNormal(0.5), 0.0L);
    // Reference quantiles: 1.2815515655 (p = 0.9), 2.3263478740 (p = 0.99), and the built-in
    // exceedance z of 1095 days, 3.117085807.
    struct Case {
        double p;
        double quantile;
    };
    const Case cases[] = {
        {0.9, 1.2815515655}, {0.99, 2.3263478740}, {0.01, -2.3263478740}, {1094.0 / 1095.0, 3.117085807}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        // The ratio makes the check relative and works for the negative quantile too; the added
        // 1e-10 allows for the rounded references.
        EXPECT_NEAR(static_cast<double>(InverseNormal(c.p)) / c.quantile, 1.0, kQuantileRelTolerance + 1e-10);
    }
    // An integer division would turn 364 / 365 into 0, and the result into 0.
    EXPECT_NEAR(static_cast<double>(InverseNormalRatio(364, 365)), 2.7774, 5e-5);
    EXPECT_NEAR(static_cast<double>(InverseNormalRatio(1094, 1095)), 3.1171, 5e-5);
}

TEST(InverseNormal, IsZeroOutsideTheOpenUnitInterval) {
    // NaN compares false with everything, so a guard written as p <= 0 || p >= 1 would let it
    // through.
    for (double p : {0.0, 1.0, -0.5, 2.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(InverseNormal(p), 0.0L);
    }
    // This 0 is the true median quantile; the next two come from ratios outside the interval,
    // minus infinity and 1.5.
    EXPECT_EQ(InverseNormalRatio(1, 2), 0.0L);
    EXPECT_EQ(InverseNormalRatio(-1, 0), 0.0L);
    EXPECT_EQ(InverseNormalRatio(3, 2), 0.0L);
}

TEST(InverseNormal, UndoesNormalCDF) {
    // Covers both tails (beyond p = 0.02425 and 0.97575) and the central region.
    for (double x : {-4.5, -3.0, -2.0, -1.98, -1.0, -0.3, 0.5, 1.2, 1.98, 2.0, 2.5, 3.0, 4.0}) {
        SCOPED_TRACE(x);
        // x = -1.98 and 1.98 give p of about 0.0239 and 0.9761, just inside the tail regions.
        const double p = static_cast<double>(NormalCDF(x, 0, 1));
        EXPECT_NEAR(static_cast<double>(InverseNormal(p)), x, 1e-8);
    }
}

}  // namespace
}  // namespace tkx
