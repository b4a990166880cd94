#include "base/Math.h"

#include <sleef.h>

namespace tkx {

double Pow(double x, double y) { return Sleef_powd1_u10purec(x, y); }
double Exp(double x) { return Sleef_expd1_u10purec(x); }
double Log(double x) { return Sleef_logd1_u10purec(x); }
double Log10(double x) { return Sleef_log10d1_u10purec(x); }

float Pow(float x, float y) { return Sleef_powf1_u10purec(x, y); }
float Exp(float x) { return Sleef_expf1_u10purec(x); }
float Log(float x) { return Sleef_logf1_u10purec(x); }
float Log10(float x) { return Sleef_log10f1_u10purec(x); }

}  // namespace tkx
