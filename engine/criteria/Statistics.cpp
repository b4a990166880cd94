/*
 * Turns 1-based samples into scores, ranks, medians, moments and a censored normal fit. Sorting
 * leaves the values where they are: SortOrder permutes entry numbers, and SortRanks and MedianOf
 * reach the values through that order. CensoredFit starts from the result of Moments and lets
 * PowellMinimize evaluate CensoredLikelihood, whose negative sign makes the minimum the maximum
 * likelihood. The arrays must hold entries 1..n.
 */
#include "criteria/Statistics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "criteria/Minimize.h"
#include "criteria/NormalDistribution.h"

namespace tkx {

// For k in 1..n the result lies strictly between 0 and 1, and ranks k and n + 1 - k add up to 1.
// The smallest of 10 gets 0.625 / 10.25 = 0.061, the smallest of 11 gets 0.5 / 11 = 0.045.
double PlottingPosition(int32_t k, int32_t n) {
    const double a = n <= 10 ? 0.375 : 0.5;
    return (k - a) / (n + 1 - 2.0 * a);
}

long double NormalScore(int32_t k, int32_t n) { return InverseNormal(PlottingPosition(k, n)); }

Table1<int32_t> SortOrder(const Table1<long double>& values, int32_t n, bool descending) {
    Table1<int32_t> order(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int32_t i = 1; i <= n; ++i) order[i] = i;
    bool exchanged = true;
    // Passes repeat until one makes no exchange: values {3, 1, 2} take the order from 1 2 3
    // through 2 1 3 to 2 3 1.
    while (exchanged) {
        exchanged = false;
        for (int32_t i = 1; i < n; ++i) {
            const long double here = values[order[i]];
            const long double next = values[order[i + 1]];
            // The strict comparison keeps ties in entry order and ends the loop; exchanging equal
            // values would go on forever.
            if (descending ? here < next : here > next) {
                std::swap(order[i], order[i + 1]);
                exchanged = true;
            }
        }
    }
    return order;
}

Table1<int32_t> SortRanks(const Table1<long double>& values, int32_t n, long double tieTolerance) {
    Table1<int32_t> order = SortOrder(values, n, false);
    // Runs of values each within the tolerance of the one before are put in entry order.
    auto tied = [&](long double lower, long double higher) {
        // Needs ascending arguments. Two zeros are tied, since 0 <= 0 holds.
        return higher - lower <= tieTolerance * std::max(std::fabs(lower), std::fabs(higher));
    };
    // Ties chain from neighbour to neighbour, so the ends of a long run may differ by more than
    // the tolerance.
    for (int32_t first = 1; first <= n;) {
        int32_t last = first;
        while (last < n && tied(values[order[last]], values[order[last + 1]])) ++last;
        // Sorting the entry numbers restores entry order within the run. The end is formed from
        // order[last], because order[last + 1] would lie past n for the final run.
        std::sort(&order[first], &order[last] + 1);
        first = last + 1;
    }
    Table1<int32_t> rank(static_cast<std::size_t>(n > 0 ? n : 0));
    // Inverts the permutation: order 2 3 1 gives entry 1 rank 3, entry 2 rank 1 and entry 3 rank
    // 2.
    for (int32_t k = 1; k <= n; ++k) rank[order[k]] = k;
    return rank;
}

long double MedianOf(const Table1<long double>& values, const Table1<int32_t>& order, int32_t n) {
    if (n < 1) return 0.0L;
    // n = 5 gives d = 2 and the third entry; n = 4 gives d = 2 and the mean of the second and
    // third.
    const int32_t d = n / 2;
    if (2 * d != n) return values[order[d + 1]];
    return 0.5L * (values[order[d]] + values[order[d + 1]]);
}

MomentsResult Moments(const Table1<long double>& values, int32_t n, Console& console) {
    MomentsResult m;
    if (n < 2) {
        console.PrintLine("N must be at least 2");
        return m;
    }
    long double sum = 0.0L;
    for (int32_t i = 1; i <= n; ++i) sum += values[i];
    m.Mean = sum / n;
    long double absSum = 0.0L, sum2 = 0.0L, sum3 = 0.0L, sum4 = 0.0L;
    for (int32_t i = 1; i <= n; ++i) {
        const long double d = values[i] - m.Mean;
        const long double d2 = d * d;
        absSum += std::fabs(d);
        sum2 += d2;
        sum3 += d2 * d;
        sum4 += d2 * d2;
    }
    m.Valid = true;
    m.AverageDeviation = absSum / n;
    m.Variance = sum2 / (n - 1);
    m.StandardDeviation = std::sqrt(m.Variance);
    // Leaves before the divisions by the variance; Valid stays true because the mean and the
    // deviations are already set.
    if (m.Variance == 0.0L) {
        console.PrintLine("no skew or kurtosis when zero variance");
        return m;
    }
    m.HasShape = true;
    m.Skewness = sum3 / (n * m.Variance * m.StandardDeviation);
    m.Kurtosis = sum4 / (n * m.Variance * m.Variance) - 3.0L;
    return m;
}

long double CensoredLikelihood(long double mu, long double sigma, const Table1<long double>& x,
                               const Table1<int32_t>& flags, int32_t n) {
    long double likelihood = 1.0L;
    for (int32_t i = 1; i <= n; ++i) {
        // Any flag other than 1 counts as a quantified value.
        likelihood *= flags[i] == 1 ? NormalCDF(x[i], mu, sigma) : NormalPDF(x[i], mu, sigma);
    }
    return -likelihood;
}

CensoredFitResult CensoredFit(const Table1<long double>& data, const Table1<int32_t>& flags, int32_t n, bool useLog,
                              Console& console) {
    CensoredFitResult fit;
    if (n < 2) {
        fit.Status = Failure("N must be at least 2", CriteriaCode::TooFewValues);
        return fit;
    }
    Table1<long double> x(static_cast<std::size_t>(n));
    // With useLog the data must be positive, detection limits included.
    for (int32_t i = 1; i <= n; ++i) x[i] = useLog ? std::log10(data[i]) : data[i];
    const MomentsResult start = Moments(x, n, console);

    Table1<long double> p(2);
    p[1] = start.Mean;
    p[2] = start.StandardDeviation;
    Table2<long double> directions(2, 2);
    directions[1][1] = 1.0L;
    directions[2][2] = 1.0L;
    const FunctionN minusLikelihood = [&](const Table1<long double>& point) {
        return CensoredLikelihood(point[1], point[2], x, flags, n);
    };
    const MinimizeResult minimum = PowellMinimize(p, directions, 2, 1.0e-8L, minusLikelihood, console);
    fit.Status = minimum.Status;
    // The minimiser works on p in place, so p is both start and result. It is copied even after a
    // failure, so Status has to be read first.
    fit.Mu = p[1];
    fit.Sigma = p[2];
    return fit;
}

}  // namespace tkx
