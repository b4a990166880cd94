#pragma once
// Normal distribution routines of the exceedance-frequency conversions and the monitoring
// statistics: the error function, the distribution function and density, and the quantile.

#include <cstdint>

namespace tkx {

/// erf(x): power series for |x| <= 1.5, continued fraction of the normal tail beyond; about
/// 1e-9 absolute accuracy near the switch-over, better elsewhere.
double ErrorFunction(double x);

/// The normal distribution function at x for mean mu and standard deviation sigma.
long double NormalCDF(long double x, long double mu, long double sigma);

/// The normal density at x for mean mu and standard deviation sigma.
long double NormalPDF(long double x, long double mu, long double sigma);

/// The standard normal quantile of p by Acklam's rational approximation (relative error about
/// 1.15e-9, no refinement step); 0 when p is not strictly between 0 and 1.
long double InverseNormal(double p);

/// InverseNormal(a / b), as used to turn an exceedance interval of b days into a z value.
long double InverseNormalRatio(int32_t a, int32_t b);

}  // namespace tkx
