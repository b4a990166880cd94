#pragma once
// Descriptive statistics of the monitoring benchmarks: plotting positions and normal scores,
// the exchange-sort order, the median, sample moments, and the maximum-likelihood fit of a
// normal distribution to values some of which lie below a detection limit. Arrays are 1-based
// with entries 1..n; values are 80-bit.

#include <cstdint>
#include <string>

#include "base/OneBased.h"
#include "base/Outcome.h"
#include "console/Console.h"

namespace tkx {

/// The plotting position of the k-th smallest of n values: (k - a) / (n + 1 - 2a), a = 0.375
/// for n <= 10 and 0.5 above.
double PlottingPosition(int32_t k, int32_t n);

/// The normal score of the k-th smallest of n values: InverseNormal(PlottingPosition(k, n)).
long double NormalScore(int32_t k, int32_t n);

/// The order of values[1..n] by exchange sort: order[k] is the number of the entry with the
/// k-th smallest value (the k-th largest when descending); ties keep their order.
Table1<int32_t> SortOrder(const Table1<long double>& values, int32_t n, bool descending);

/// The relative difference below which two values count as tied when they are ranked: values
/// that agree to six digits keep their entry order, so differences in the last digits do
/// not reorder them.
inline constexpr long double kRankTieTolerance = 1e-6L;

/// The 1-based rank of each of values[1..n] in the ascending order of SortOrder: rank[i] = k
/// when entry i is the k-th smallest. Values closer to the next smaller one than tieTolerance
/// (relative) are tied with it, and a run of tied values is ranked in entry order.
Table1<int32_t> SortRanks(const Table1<long double>& values, int32_t n, long double tieTolerance = kRankTieTolerance);

/// The median of values[1..n] through the order from SortOrder: the central value, or the mean
/// of the two central values for an even n; 0 for n < 1.
long double MedianOf(const Table1<long double>& values, const Table1<int32_t>& order, int32_t n);

/// Sample moments. Fields a call could not compute keep their 0 defaults.
struct MomentsResult {
    /// n >= 2: mean, average deviation, variance and standard deviation are set.
    bool Valid = false;
    /// The variance is not 0: skewness and kurtosis are set.
    bool HasShape = false;
    long double Mean = 0.0L;
    long double AverageDeviation = 0.0L;
    long double StandardDeviation = 0.0L;
    /// Sum of squared deviations / (n - 1).
    long double Variance = 0.0L;
    long double Skewness = 0.0L;
    /// Excess kurtosis (0 for a normal distribution).
    long double Kurtosis = 0.0L;
};

/// The moments of values[1..n]; the console gets "N must be at least 2" for n < 2 and "no skew
/// or kurtosis when zero variance" when all values are equal.
MomentsResult Moments(const Table1<long double>& values, int32_t n, Console& console);

/// Minus the likelihood of x[1..n] under a normal distribution (mu, sigma): the product of the
/// densities of the quantified values (flag 0) and of the probabilities below the detection
/// limit of the others (flag 1).
long double CensoredLikelihood(long double mu, long double sigma, const Table1<long double>& x,
                               const Table1<int32_t>& flags, int32_t n);

/// The fitted normal distribution, or the failed Status of the minimisation.
struct CensoredFitResult {
    Outcome Status;
    long double Mu = 0.0L;
    long double Sigma = 0.0L;
};

/// Maximum-likelihood mean and standard deviation of data[1..n] (of their base-10 logarithms
/// when useLog), flags 1 marking values below the detection limit; Powell from the sample mean
/// and standard deviation with ftol 1e-8. Fails with "N must be at least 2" for n < 2.
CensoredFitResult CensoredFit(const Table1<long double>& data, const Table1<int32_t>& flags, int32_t n, bool useLog,
                              Console& console);

}  // namespace tkx
