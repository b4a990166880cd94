#pragma once
// Minimisers of the censored fit: minimum bracketing, Brent's one-dimensional minimiser, line
// minimisation along a direction and Powell's direction-set method, in the Numerical Recipes
// forms with the parameters the engine has always used. Arrays are 1-based, values 80-bit.

#include <cstdint>
#include <functional>
#include <string>

#include "base/OneBased.h"
#include "base/Outcome.h"
#include "console/Console.h"

namespace tkx {

/// A function of one variable to minimise.
using Function1 = std::function<long double(long double)>;
/// A function of the point p[1..n] to minimise.
using FunctionN = std::function<long double(const Table1<long double>&)>;

/// The text of a Brent minimisation that runs out of iterations.
inline constexpr const char* kBrentMaxIterations = "Brent exceed maximum iterations.";
/// The console line of a Powell minimisation that runs out of iterations.
inline constexpr const char* kPowellMaxIterations = "Powell exceeding maximum iterations.";

/// Three abscissas A, B, C with B between A and C and f(B) below f(A) and f(C), and their values.
struct Bracket {
    long double A = 0.0L, B = 0.0L, C = 0.0L;
    long double FA = 0.0L, FB = 0.0L, FC = 0.0L;
};

/// Brackets a minimum of f downhill from the points a and b: steps grow by 1.618034 / 40, a
/// parabolic step may reach at most 100 times the last interval.
Bracket BracketMinimum(long double a, long double b, const Function1& f);

/// Outcome of a one-dimensional minimisation: the abscissa and value of the minimum, or a failed
/// Status (CriteriaCode::NotMinimized) when the iterations ran out (XMin, FMin then hold the
/// last best point).
struct BrentResult {
    Outcome Status;
    long double XMin = 0.0L;
    long double FMin = 0.0L;
};

/// Brent's minimiser on the bracket (a, b, c) to the fractional tolerance tol (plus an absolute
/// 1e-10); at most 100 iterations, then failed with "Brent exceed maximum iterations.".
BrentResult BrentMinimize(long double a, long double b, long double c, long double tol, const Function1& f);

/// Outcome of a line or Powell minimisation: the function value at the final point, or the failed
/// Status of the one-dimensional minimisation that failed.
struct MinimizeResult {
    Outcome Status;
    long double FMin = 0.0L;
    /// Powell iterations run (0 for a line minimisation).
    int32_t Iterations = 0;
};

/// Minimises f along xi from p[1..n] (bracket from steps 0 and 1, Brent to 1e-4), then sets
/// xi = t_min xi and p = p + xi.
MinimizeResult LineMinimize(Table1<long double>& p, Table1<long double>& xi, int32_t n, const FunctionN& f);

/// Powell's method from p[1..n] with the directions in the columns of xi[1..n][1..n], both
/// updated; stops when the decrease of one iteration is within ftol of the value, after 200
/// iterations with the console line "Powell exceeding maximum iterations.". After every line
/// minimisation the console gets the point and minus the value, each as " ##.######^^^^".
MinimizeResult PowellMinimize(Table1<long double>& p, Table2<long double>& xi, int32_t n, long double ftol,
                              const FunctionN& f, Console& console);

}  // namespace tkx
