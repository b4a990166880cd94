#pragma once
// The engine's exponentials, logarithms and powers. glibc's libm picks the code of exp, log, pow
// (and logf, powf, expf, and log10 through log) by the processor it runs on: with FMA and AVX2
// another variant than the SSE2 one, whose results can differ in the last bit. A cell printed
// with 15 digits then differs between two x86-64 machines for the same input. These functions
// are SLEEF's (within 1 ulp, no processor dispatch, no fused multiply-add), so that every machine
// computes the same bits: on x86-64 its two-lane SSE2 code, each lane of which gives the bits of
// its pure-C scalar code, elsewhere that scalar code. Every call whose result can reach a printed
// cell goes through them; sqrt, fabs, floor and the arithmetic operators are exact in IEEE
// arithmetic and need nothing. The long double (x87) functions of the statistics are not
// dispatched by glibc and stay std::. No long double overloads: a long double argument does not
// compile here.

namespace tkx {

double Pow(double x, double y);
double Exp(double x);
double Log(double x);
double Log10(double x);
/// 10^x: about a sixth of the instructions of Pow(10, x), within one ulp as well.
double Exp10(double x);

/// Exp and Exp10 of x[0..count) into result[0..count), each the same bits as the one-value
/// function gives, two values a call.
void Exp(const double* x, double* result, int count);
void Exp10(const double* x, double* result, int count);

float Pow(float x, float y);
float Exp(float x);
float Log(float x);
float Log10(float x);

/// 10^0 .. 10^22, each exactly a double: a whole number of at most 2^53 times or divided by one
/// of them rounds correctly in one operation, which the number readers and writers build on.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace tkx
