/*
 * Checks the statistics on small samples worked out by hand, and the censored fit against a
 * separate grid search. Case lists are 0-based vectors copied into 1-based tables, which is why
 * expected values are read at i - 1 or k - 1. LogLikelihood and GridMaximum use the library's erfc
 * instead of NormalCDF, so an error in the engine's distribution function cannot hide in both
 * results. A RecordingConsole shows which messages a call wrote.
 */
#include "criteria/Statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "criteria/NormalDistribution.h"

namespace tkx {
namespace {

// Sizes the table to the list exactly, so that Capacity() can serve as n in the median test.
Table1<long double> Values(std::initializer_list<long double> list) {
    Table1<long double> values(list.size());
    std::size_t i = 1;
    for (long double v : list) values[i++] = v;
    return values;
}

TEST(PlottingPosition, UsesBlomsConstantUpToTenValuesAndHazensAbove) {
    struct Case {
        int32_t k, n;
        double expected;
    };
    // n = 10 and n = 11 stand on either side of the change of constant. The middle rank 6 of 11
    // gives 5.5 / 11 = 0.5.
    const Case cases[] = {
        {1, 10, 0.625 / 10.25}, {10, 10, 9.625 / 10.25}, {1, 11, 0.5 / 11}, {6, 11, 0.5}, {1, 2, 0.625 / 2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.k) + " of " + std::to_string(c.n));
        EXPECT_DOUBLE_EQ(PlottingPosition(c.k, c.n), c.expected);
    }
}

TEST(NormalScore, IsSymmetricAboutTheMiddleRank) {
    // The sizes use both constants, odd and even counts, and for 30 and 1000 the tails of the
    // quantile: 0.5 / 30 = 0.017 lies below the break at 0.02425.
    for (int32_t n : {2, 3, 10, 11, 30, 1000}) {
        for (int32_t k = 1; k <= n; ++k) {
            SCOPED_TRACE(std::to_string(k) + " of " + std::to_string(n));
            EXPECT_NEAR(static_cast<double>(NormalScore(k, n) + NormalScore(n + 1 - k, n)), 0.0, 1e-9);
            if (k > 1) {
                // Strict growth must also hold where the quantile passes from one formula to the
                // next; rank 1 has no predecessor to compare with.
                EXPECT_GT(NormalScore(k, n), NormalScore(k - 1, n));
            }
        }
        if (n % 2 == 1) {
            // The middle rank of an odd count has position 0.5, for example (2 - 0.375) / 3.25 for
            // n = 3, so only rounding may remain.
            EXPECT_NEAR(static_cast<double>(NormalScore((n + 1) / 2, n)), 0.0, 1e-15);
        }
    }
}

TEST(SortOrder, OrdersAscendingOrDescendingAndKeepsTiesInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<long double> values;
        bool descending;
        std::vector<int32_t> order;
    };
    // In the first case the ones are entries 2 and 4, the two is entry 3 and the threes are
    // entries 1 and 5. Descending is not the reverse of this, because tied entries still come in
    // entry order: 1 before 5, 2 before 4.
    const Case cases[] = {
        {"ascending with ties", {3, 1, 2, 1, 3}, false, {2, 4, 3, 1, 5}},
        {"descending with ties", {3, 1, 2, 1, 3}, true, {1, 5, 3, 2, 4}},
        {"already sorted", {-2, 0, 5}, false, {1, 2, 3}},
        {"reversed", {5, 0, -2}, false, {3, 2, 1}},
        {"all equal", {7, 7, 7, 7}, true, {1, 2, 3, 4}},
        {"one value", {4}, false, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<int32_t>(c.values.size());
        Table1<long double> values(c.values.size());
        for (int32_t i = 1; i <= n; ++i) values[i] = c.values[i - 1];
        const Table1<int32_t> order = SortOrder(values, n, c.descending);
        for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(order[k], c.order[k - 1]) << "k = " << k;
    }
}

TEST(SortRanks, RanksEachEntryAndKeepsNearTiesInEntryOrder) {
    struct Case {
        const char* name;
        std::vector<long double> values;
        std::vector<int32_t> ranks;
    };
    // Ranks invert the order: 2 4 3 1 5 becomes 4 1 3 2 5. In the run of near ties, entries 1, 3
    // and 4 are all about 2 and take ranks 1, 2 and 3 by entry number, although entry 4 is the
    // smallest; the 5 takes rank 4.
    const Case cases[] = {
        {"ties keep their order", {3, 1, 2, 1, 3}, {4, 1, 3, 2, 5}},
        {"reversed", {5, 0, -2}, {3, 2, 1}},
        // Values that differ in their last digits are tied whichever is the smaller.
        {"last digits, larger first", {1.0L + 1e-12L, 1, 2}, {1, 2, 3}},
        {"last digits, smaller first", {1, 1.0L + 1e-12L, 2}, {1, 2, 3}},
        {"a run of near ties", {2.0000000002L, 5, 2.0000000001L, 2}, {1, 4, 2, 3}},
        {"differences above the tolerance", {1.001L, 1, 1.0001L}, {3, 1, 2}},
        {"one value", {4}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<int32_t>(c.values.size());
        Table1<long double> values(c.values.size());
        for (int32_t i = 1; i <= n; ++i) values[i] = c.values[i - 1];
        // Uses the default tolerance of 1e-6, so the case with 1 and 1.0001 is ranked by value.
        const Table1<int32_t> ranks = SortRanks(values, n);
        for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(ranks[i], c.ranks[i - 1]) << "entry " << i;
    }
}

TEST(MedianOf, IsTheCentralValueOrTheMeanOfTheTwoCentralOnes) {
    struct Case {
        const char* name;
        Table1<long double> values;
        long double median;
    };
    const Case cases[] = {
        {"four values", Values({4, 1, 3, 2}), 2.5L},
        {"odd count", Values({5, -1, 3}), 3},
        {"even with ties", Values({2, 9, 2, 0}), 2},
        {"one value", Values({8}), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<int32_t>(c.values.Capacity());
        EXPECT_EQ(MedianOf(c.values, SortOrder(c.values, n, false), n), c.median);
        // Descending order only exchanges the two central entries of an even count and keeps the
        // central one of an odd count, so MedianOf accepts either direction.
        EXPECT_EQ(MedianOf(c.values, SortOrder(c.values, n, true), n), c.median);
    }
}

TEST(Moments, OfOneTwoThree) {
    RecordingConsole console;
    // The deviations are 1, -1 and 0: absolute sum 2 over n = 3, squares 2 over n - 1 = 2, and
    // cubes that cancel.
    const MomentsResult m = Moments(Values({3, 1, 2}), 3, console);
    EXPECT_TRUE(m.Valid);
    EXPECT_TRUE(m.HasShape);
    EXPECT_EQ(m.Mean, 2.0L);
    // 1e-18 is finer than the spacing of doubles near 2/3, so this asks for the identical double.
    EXPECT_NEAR(static_cast<double>(m.AverageDeviation), 2.0 / 3.0, 1e-18);
    EXPECT_EQ(m.Variance, 1.0L);
    EXPECT_EQ(m.StandardDeviation, 1.0L);
    EXPECT_EQ(m.Skewness, 0.0L);
    // Sum of d^4 = 2 over n variance^2 = 3, less 3.
    EXPECT_NEAR(static_cast<double>(m.Kurtosis), 2.0 / 3.0 - 3.0, 1e-18);
    EXPECT_EQ(console.Text(), "");
}

TEST(Moments, SkewnessChangesSignWithTheData) {
    RecordingConsole console;
    // Negating the data turns the sign of the cubed deviations and leaves the fourth powers alone,
    // so skewness flips and kurtosis stays.
    const MomentsResult right = Moments(Values({0, 0, 0, 1, 10}), 5, console);
    const MomentsResult left = Moments(Values({0, 0, 0, -1, -10}), 5, console);
    EXPECT_GT(right.Skewness, 0.0L);
    EXPECT_NEAR(static_cast<double>(left.Skewness), -static_cast<double>(right.Skewness), 1e-15);
    EXPECT_NEAR(static_cast<double>(left.Kurtosis), static_cast<double>(right.Kurtosis), 1e-15);
}

TEST(Moments, ReportsWhatItCannotCompute) {
    {
        SCOPED_TRACE("one value");
        // Each block has its own console, so the text compared comes from this one call.
        RecordingConsole console;
        const MomentsResult m = Moments(Values({5}), 1, console);
        EXPECT_FALSE(m.Valid);
        EXPECT_FALSE(m.HasShape);
        EXPECT_EQ(m.Mean, 0.0L);
        EXPECT_EQ(console.Text(), "N must be at least 2\n");
    }
    {
        SCOPED_TRACE("equal values");
        RecordingConsole console;
        // The mean of three fours is exact, so the deviations and the variance are exactly 0 and
        // the early return is taken.
        const MomentsResult m = Moments(Values({4, 4, 4}), 3, console);
        EXPECT_TRUE(m.Valid);
        EXPECT_FALSE(m.HasShape);
        EXPECT_EQ(m.Mean, 4.0L);
        EXPECT_EQ(m.StandardDeviation, 0.0L);
        EXPECT_EQ(m.Skewness, 0.0L);
        EXPECT_EQ(console.Text(), "no skew or kurtosis when zero variance\n");
    }
}

TEST(CensoredLikelihood, MultipliesDensitiesAndProbabilitiesBelowTheLimit) {
    const Table1<long double> x = Values({0.5L, -1.0L, 2.0L});
    Table1<int32_t> flags(3);
    // Only entry 2 is below the limit and contributes a probability; the others contribute
    // densities.
    flags[2] = 1;
    const long double mu = 0.25L, sigma = 1.5L;
    // The factors stand in the order in which the function multiplies them, which makes the exact
    // comparison below possible.
    const long double expected = NormalPDF(0.5L, mu, sigma) * NormalCDF(-1.0L, mu, sigma) * NormalPDF(2.0L, mu, sigma);
    EXPECT_EQ(CensoredLikelihood(mu, sigma, x, flags, 3), -expected);
    // With n = 0 the empty product 1 comes back negated.
    EXPECT_EQ(CensoredLikelihood(mu, sigma, x, flags, 0), -1.0L);
}

// The log-likelihood of the censored normal model in double precision with the library's erfc.
double LogLikelihood(const std::vector<double>& x, const std::vector<int>& flags, double mu, double sigma) {
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double z = (x[i] - mu) / sigma;
        // The constant -0.5 log(2 pi) of the density is left out: it is the same for every mu and
        // sigma and does not move the maximum.
        sum += flags[i] == 1 ? std::log(0.5 * std::erfc(-z / std::sqrt(2.0))) : -0.5 * z * z - std::log(sigma);
    }
    return sum;
}

// The maximum-likelihood (mu, sigma) by grid search, zooming in around the best node.
void GridMaximum(const std::vector<double>& x, const std::vector<int>& flags, double& mu, double& sigma) {
    // The first window must enclose the solution. The logarithms of the test data run from -2 to
    // 0.87, well within the range for mu, and sigma starts above 0 because it is a divisor.
    double muLow = -3, muHigh = 3, sigmaLow = 0.01, sigmaHigh = 3;
    constexpr int kNodes = 200;
    for (int round = 0; round < 8; ++round) {
        double best = -INFINITY;
        for (int i = 0; i <= kNodes; ++i) {
            for (int j = 0; j <= kNodes; ++j) {
                const double m = muLow + (muHigh - muLow) * i / kNodes;
                const double s = sigmaLow + (sigmaHigh - sigmaLow) * j / kNodes;
                const double l = LogLikelihood(x, flags, m, s);
                // Nodes whose log-likelihood is minus infinity, where erfc has underflowed to 0,
                // never pass this comparison.
                if (l > best) {
                    best = l;
                    mu = m;
                    sigma = s;
                }
            }
        }
        // The new window reaches four steps to each side of the best node, 8 steps instead of 200,
        // so each round narrows it 25-fold. The margin allows for a maximum that is not next to
        // the best node. The last round's mu nodes are about 5e-12 apart.
        const double muStep = (muHigh - muLow) / kNodes * 4, sigmaStep = (sigmaHigh - sigmaLow) / kNodes * 4;
        muLow = mu - muStep;
        muHigh = mu + muStep;
        // The lower edge could otherwise fall to 0 or below, where the division and the logarithm
        // break down.
        sigmaLow = std::fmax(sigma - sigmaStep, 1e-6);
        sigmaHigh = sigma + sigmaStep;
    }
}

TEST(CensoredFit, AgreesWithAnIndependentMaximumLikelihoodFit) {
    struct Case {
        const char* name;
        std::vector<double> data;
        std::vector<int> flags;
    };
    // A flagged entry holds its own detection limit, so limits may differ within a sample: 0.8,
    // 1.2 and 0.5 in the first case.
    const Case cases[] = {
        {"metal in ug/L, three below the detection limit",
         {2.1, 3.5, 0.8, 5.0, 1.2, 7.3, 4.4, 0.5, 2.9, 6.1},
         {0, 0, 1, 0, 1, 0, 0, 1, 0, 0}},
        {"toxic units, half censored, more than ten values",
         {0.02, 0.15, 0.05, 0.3, 0.01, 0.08, 0.6, 0.04, 0.2, 0.03, 0.12, 0.05},
         {1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<int32_t>(c.data.size());
        Table1<long double> data(c.data.size());
        Table1<int32_t> flags(c.data.size());
        std::vector<double> logs;
        for (int32_t i = 1; i <= n; ++i) {
            data[i] = c.data[i - 1];
            flags[i] = c.flags[i - 1];
            // CensoredFit takes the logarithms itself, whereas the grid search has to be given
            // them.
            logs.push_back(std::log10(c.data[i - 1]));
        }
        RecordingConsole console;
        const CensoredFitResult fit = CensoredFit(data, flags, n, true, console);
        // Stops here on failure, since Mu and Sigma would then not be a finished fit.
        ASSERT_TRUE(fit.Status.Ok) << fit.Status.Message;
        double mu = 0, sigma = 0;
        GridMaximum(logs, c.flags, mu, sigma);
        // Near a maximum the likelihood is flat, so stopping at a relative 1e-8 in its value fixes
        // the parameters only to roughly the square root, 1e-4. The second sample lies below 1 and
        // has a negative mu, hence the fabs.
        EXPECT_NEAR(static_cast<double>(fit.Mu), mu, 1e-3 * std::fabs(mu));
        EXPECT_NEAR(static_cast<double>(fit.Sigma), sigma, 1e-3 * sigma);
        // Moments prints nothing for these samples, so the text must come from the minimiser.
        EXPECT_NE(console.Text(), "");
    }
}

TEST(CensoredFit, NeedsTwoValues) {
    RecordingConsole console;
    Table1<int32_t> flags(1);
    flags[1] = 1;
    // With one value the fit returns before Moments is called, and the message arrives in Status.
    const CensoredFitResult fit = CensoredFit(Values({3}), flags, 1, true, console);
    EXPECT_FALSE(fit.Status.Ok);
    EXPECT_EQ(fit.Status.Message, "N must be at least 2");
}

}  // namespace
}  // namespace tkx
