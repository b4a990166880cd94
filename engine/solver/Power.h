#pragma once
// Powers of concentrations and activities as the mass-action law needs them: whole exponents
// from -4 to 4, which nearly every reaction has, by multiplication; any other by Pow (base/Math.h).

#include <cmath>
#include <cstdint>

#include "base/Math.h"
#include "solver/SolverState.h"

namespace tkx {

/// x ^ e for a whole exponent `whole` from -4 to 4 (0: use e with Pow).
inline double PowerOf(double x, int whole, double e) {
    switch (whole) {
        case 1:
            return x;
        case 2:
            return x * x;
        case 3:
            return x * x * x;
        case 4:
            return (x * x) * (x * x);
        case -1:
            return 1.0 / x;
        case -2:
            return 1.0 / (x * x);
        case -3:
            return 1.0 / (x * x * x);
        case -4:
            return 1.0 / ((x * x) * (x * x));
        default:
            return Pow(x, e);
    }
}

/// x ^ e for any exponent.
inline double Power(double x, double e) {
    const bool whole = e == std::floor(e) && std::fabs(e) <= 4.0;
    return PowerOf(x, whole ? static_cast<int>(e) : 0, e);
}

/// x raised to a reaction term's coefficient, whose whole form was found when the lists were built.
inline double Power(double x, const ReactionTerm& term) {
    return PowerOf(x, term.Whole, static_cast<double>(term.Coef));
}

}  // namespace tkx
