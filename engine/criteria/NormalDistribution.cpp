/*
 * Evaluates the error function, the normal distribution and density, and the normal quantile.
 * NormalCDF standardises x and goes through ErrorFunction, while the density is computed on its
 * own. The quantile is a direct rational approximation, not refined against NormalCDF, so a round
 * trip agrees only approximately. Both distribution functions divide by sigma, which must be
 * positive.
 */
#include "criteria/NormalDistribution.h"

#include <cmath>

namespace tkx {

namespace {
// The constants as the routines have always used them; results depend on these digits.
constexpr long double kPi = 3.14159265358979L;
// Shorter than kPi, so merging the two constants would change the density's last digits.
constexpr long double kPiDensity = 3.14159265L;
constexpr long double kSqrt2Cdf = 1.4142135623731L;
}  // namespace

double ErrorFunction(double x) {
    const long double s = x > 0 ? 1.0L : (x < 0 ? -1.0L : 0.0L);
    const long double y = std::fabs(static_cast<long double>(x));
    long double erf = 0.0L;
    if (y <= 1.5L) {
        // Taylor series of erf, evaluated from its last term inwards.
        const int terms = static_cast<int>(std::floor(9.0L * y)) + 3;
        long double m = 1.0L;
        for (int k = terms; k >= 1; --k) {
            // The factor on m is the ratio of term k to term k - 1; for y = 1 and k = 1 it is
            // -1/3.
            m = 1.0L + y * y * m * (0.5L - k) / (k * (k + 0.5L));
        }
        erf = 2.0L * y * m / std::sqrt(kPi);
    } else {
        // Mills ratio of the standard normal at sqrt(2) y as a continued fraction.
        const int terms = static_cast<int>(std::floor(32.0L / y)) + 3;
        const long double z = std::sqrt(2.0L) * y;
        long double a = 0.0L;
        for (int k = terms; k >= 1; --k) {
            a = 1.0L / (k * a + z);
        }
        erf = 1.0L - 2.0L * a * std::exp(-y * y) / std::sqrt(2.0L * kPi);
    }
    return static_cast<double>(s * erf);
}

long double NormalCDF(long double x, long double mu, long double sigma) {
    // The argument and the error function pass through double, which limits the precision. At x =
    // mu the result is exactly 0.5; ten sigma below it is 0.
    return 0.5L * (1.0L + ErrorFunction(static_cast<double>((x - mu) / (kSqrt2Cdf * sigma))));
}

long double NormalPDF(long double x, long double mu, long double sigma) {
    const long double z = (x - mu) / sigma;
    return std::exp(-0.5L * z * z) / (std::sqrt(2.0L * kPiDensity) * sigma);
}

long double InverseNormal(double p) {
    // Coefficients of P. J. Acklam's rational approximation of the normal quantile.
    constexpr long double a[] = {-3.969683028665376e+01L, 2.209460984245205e+02L,  -2.759285104469687e+02L,
                                 1.383577518672690e+02L,  -3.066479806614716e+01L, 2.506628277459239e+00L};
    constexpr long double b[] = {-5.447609879822406e+01L, 1.615858368580409e+02L, -1.556989798598866e+02L,
                                 6.680131188771972e+01L, -1.328068155288572e+01L};
    constexpr long double c[] = {-7.784894002430293e-03L, -3.223964580411365e-01L, -2.400758277161838e+00L,
                                 -2.549732539343734e+00L, 4.374664141464968e+00L,  2.938163982698783e+00L};
    constexpr long double d[] = {7.784695709041462e-03L, 3.224671290700398e-01L, 2.445134137142996e+00L,
                                 3.754408661907416e+00L};
    constexpr long double pLow = 0.02425L;
    constexpr long double pHigh = 1.0L - pLow;

    // Also catches NaN.
    if (!(p > 0.0 && p < 1.0)) return 0.0L;
    const long double pl = p;
    auto tail = [&](long double q) {
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0L);
    };
    if (pl < pLow) return tail(std::sqrt(-2.0L * std::log(pl)));
    // Uses the symmetry of the distribution: 0.99 is computed as minus the tail at 0.01, about
    // 2.326.
    if (pl > pHigh) return -tail(std::sqrt(-2.0L * std::log(1.0L - pl)));
    const long double q = pl - 0.5L;
    const long double r = q * q;
    // Odd in q, so p = 0.5 gives exactly 0 and p = 0.975 gives about 1.96.
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0L);
}

long double InverseNormalRatio(int32_t a, int32_t b) {
    // Converting first avoids integer division. A zero b yields an infinity or NaN, for which
    // InverseNormal returns 0.
    return InverseNormal(static_cast<double>(a) / static_cast<double>(b));
}

}  // namespace tkx
