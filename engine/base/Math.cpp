#include "base/Math.h"

#include <sleef.h>

namespace tkx {

// x^0 is 1 for every x, a NaN too (C's special case, which SLEEF keeps), without the call's 580
// instructions: the solid phases' substitution raises a constant to 0 for every species that
// lacks the phase's component.
double Pow(double x, double y) { return y == 0.0 ? 1.0 : Sleef_powd1_u10purec(x, y); }
double Exp(double x) { return Sleef_expd1_u10purec(x); }
double Log(double x) { return Sleef_logd1_u10purec(x); }
double Log10(double x) { return Sleef_log10d1_u10purec(x); }
double Exp10(double x) { return Sleef_exp10d1_u10purec(x); }

float Pow(float x, float y) { return Sleef_powf1_u10purec(x, y); }
float Exp(float x) { return Sleef_expf1_u10purec(x); }
float Log(float x) { return Sleef_logf1_u10purec(x); }
float Log10(float x) { return Sleef_log10f1_u10purec(x); }

}  // namespace tkx
