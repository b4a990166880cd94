#include "base/Math.h"

#if defined(__x86_64__)
#include <emmintrin.h>

// SLEEF's two-lane SSE2 functions (the x86-64 vector ABI's names, from libsleefgnuabi). Each lane
// gives the bits of SLEEF's pure-C scalar function of the same value; the library has no
// processor dispatch, so loading it binds about 40 symbols where libsleef binds about 930.
extern "C" {
__m128d _ZGVbN2v_exp(__m128d x);
__m128d _ZGVbN2v_exp10(__m128d x);
__m128d _ZGVbN2v_log(__m128d x);
__m128d _ZGVbN2v_log10(__m128d x);
__m128d _ZGVbN2vv_pow(__m128d x, __m128d y);
__m128 _ZGVbN4v_expf(__m128 x);
__m128 _ZGVbN4v_logf(__m128 x);
__m128 _ZGVbN4v_log10f(__m128 x);
__m128 _ZGVbN4vv_powf(__m128 x, __m128 y);
}
#else
#include <sleef.h>
#endif

namespace tkx {

#if defined(__x86_64__)
namespace {

// One value in every lane, so that no other value raises a floating-point exception flag.
template <auto Pair>
double OneOf(double x) {
    return _mm_cvtsd_f64(Pair(_mm_set1_pd(x)));
}
template <auto Four>
float OneOf(float x) {
    return _mm_cvtss_f32(Four(_mm_set1_ps(x)));
}

// A last odd value goes in both lanes.
template <auto Pair>
void TwoAtATime(const double* x, double* result, int count) {
    int i = 0;
    for (; i + 2 <= count; i += 2) _mm_storeu_pd(result + i, Pair(_mm_loadu_pd(x + i)));
    if (i < count) result[i] = _mm_cvtsd_f64(Pair(_mm_set1_pd(x[i])));
}

}  // namespace

// x^0 is 1 for every x, a NaN too (C's special case, which SLEEF keeps), without the call's 510
// instructions: the solid phases' substitution raises a constant to 0 for every species that
// lacks the phase's component.
double Pow(double x, double y) {
    return y == 0.0 ? 1.0 : _mm_cvtsd_f64(_ZGVbN2vv_pow(_mm_set1_pd(x), _mm_set1_pd(y)));
}
double Exp(double x) { return OneOf<_ZGVbN2v_exp>(x); }
double Log(double x) { return OneOf<_ZGVbN2v_log>(x); }
double Log10(double x) { return OneOf<_ZGVbN2v_log10>(x); }
double Exp10(double x) { return OneOf<_ZGVbN2v_exp10>(x); }

void Exp(const double* x, double* result, int count) { TwoAtATime<_ZGVbN2v_exp>(x, result, count); }
void Exp10(const double* x, double* result, int count) { TwoAtATime<_ZGVbN2v_exp10>(x, result, count); }

float Pow(float x, float y) { return _mm_cvtss_f32(_ZGVbN4vv_powf(_mm_set1_ps(x), _mm_set1_ps(y))); }
float Exp(float x) { return OneOf<_ZGVbN4v_expf>(x); }
float Log(float x) { return OneOf<_ZGVbN4v_logf>(x); }
float Log10(float x) { return OneOf<_ZGVbN4v_log10f>(x); }
#else
double Pow(double x, double y) { return y == 0.0 ? 1.0 : Sleef_powd1_u10purec(x, y); }
double Exp(double x) { return Sleef_expd1_u10purec(x); }
double Log(double x) { return Sleef_logd1_u10purec(x); }
double Log10(double x) { return Sleef_log10d1_u10purec(x); }
double Exp10(double x) { return Sleef_exp10d1_u10purec(x); }

void Exp(const double* x, double* result, int count) {
    for (int i = 0; i < count; ++i) result[i] = Sleef_expd1_u10purec(x[i]);
}
void Exp10(const double* x, double* result, int count) {
    for (int i = 0; i < count; ++i) result[i] = Sleef_exp10d1_u10purec(x[i]);
}

float Pow(float x, float y) { return Sleef_powf1_u10purec(x, y); }
float Exp(float x) { return Sleef_expf1_u10purec(x); }
float Log(float x) { return Sleef_logf1_u10purec(x); }
float Log10(float x) { return Sleef_log10f1_u10purec(x); }
#endif

}  // namespace tkx
