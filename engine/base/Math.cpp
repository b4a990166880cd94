#include "base/Math.h"

#include <sleef.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tkx {

// x^0 is 1 for every x, a NaN too (C's special case, which SLEEF keeps), without the call's 580
// instructions: the solid phases' substitution raises a constant to 0 for every species that
// lacks the phase's component.
double Pow(double x, double y) { return y == 0.0 ? 1.0 : Sleef_powd1_u10purec(x, y); }
double Exp(double x) { return Sleef_expd1_u10purec(x); }
double Log(double x) { return Sleef_logd1_u10purec(x); }
double Log10(double x) { return Sleef_log10d1_u10purec(x); }
double Exp10(double x) { return Sleef_exp10d1_u10purec(x); }

#if defined(__SSE2__)
namespace {

// A last odd value goes in both lanes.
template <auto Pair>
void TwoAtATime(const double* x, double* result, int count) {
    int i = 0;
    for (; i + 2 <= count; i += 2) _mm_storeu_pd(result + i, Pair(_mm_loadu_pd(x + i)));
    if (i < count) result[i] = _mm_cvtsd_f64(Pair(_mm_set1_pd(x[i])));
}

}  // namespace

void Exp(const double* x, double* result, int count) { TwoAtATime<Sleef_cinz_expd2_u10sse2>(x, result, count); }
void Exp10(const double* x, double* result, int count) { TwoAtATime<Sleef_cinz_exp10d2_u10sse2>(x, result, count); }
#else
void Exp(const double* x, double* result, int count) {
    for (int i = 0; i < count; ++i) result[i] = Sleef_expd1_u10purec(x[i]);
}
void Exp10(const double* x, double* result, int count) {
    for (int i = 0; i < count; ++i) result[i] = Sleef_exp10d1_u10purec(x[i]);
}
#endif

float Pow(float x, float y) { return Sleef_powf1_u10purec(x, y); }
float Exp(float x) { return Sleef_expf1_u10purec(x); }
float Log(float x) { return Sleef_logf1_u10purec(x); }
float Log10(float x) { return Sleef_log10f1_u10purec(x); }

}  // namespace tkx
