/*
 * Minimises a function of several variables by a series of one-dimensional searches.
 * PowellMinimize hands one direction at a time to LineMinimize, which treats the function as one
 * of the step length t, encloses a minimum with BracketMinimum and narrows it with BrentMinimize.
 * The point p is moved in place, so each search starts where the last one ended. A failed Status
 * arises only when Brent runs out of iterations, and both callers pass it up.
 */
#include "criteria/Minimize.h"

#include <cmath>
#include <utility>

#include "reports/TextFormat.h"

namespace tkx {

namespace {

// The bracketing steps grow by a fortieth of the golden ratio, so that the first trial points
// stay close to the start of the line; the fit's likelihood is a narrow product of densities.
constexpr long double kGrowth = 1.618034L / 40.0L;
constexpr long double kGrowthLimit = 100.0L;
// The float literal is widened, so the stored value is the float nearest 1e-20; an L suffix would
// change the digits. It keeps the parabola's denominator off zero when the three points lie on a
// straight line.
const long double kTiny = static_cast<long double>(1.0e-20f);

constexpr int kBrentIterations = 100;
constexpr long double kGoldenSection = 0.381966L;
// The absolute part keeps the tolerance positive when the minimum lies at x = 0, where the
// fractional part vanishes.
const long double kBrentGuard = static_cast<long double>(1.0e-10f);

const long double kLineTolerance = static_cast<long double>(1.0e-4f);
constexpr int kPowellIterations = 200;

constexpr const char* kPowellMask = " ##.######^^^^";

// A zero sign counts as positive, so the result is nonzero whenever magnitude is.
long double WithSign(long double magnitude, long double sign) {
    return sign >= 0.0L ? std::fabs(magnitude) : -std::fabs(magnitude);
}

void PrintPowellLine(const Table1<long double>& p, int32_t n, long double value, Console& console) {
    std::string line;
    for (int32_t j = 1; j <= n; ++j) line += ScientificMask(p[j], kPowellMask);
    line += ScientificMask(-value, kPowellMask);
    console.PrintLine(line);
}

}  // namespace

Bracket BracketMinimum(long double a, long double b, const Function1& f) {
    Bracket br;
    br.A = a;
    br.B = b;
    br.FA = f(a);
    br.FB = f(b);
    // Makes the walk from A to B go downhill. For (x + 2)^2 from 0 and 1 the values 4 and 9 are
    // swapped, and C falls at about -0.04.
    if (br.FB > br.FA) {
        std::swap(br.A, br.B);
        std::swap(br.FA, br.FB);
    }
    br.C = br.B + kGrowth * (br.B - br.A);
    br.FC = f(br.C);
    // Runs while C is still lower than B, and a tie ends it. The number of steps is not capped, so
    // f has to stop falling somewhere along the line.
    while (br.FB > br.FC) {
        const long double r = (br.B - br.A) * (br.FB - br.FC);
        const long double q = (br.B - br.C) * (br.FB - br.FA);
        // The vertex of the parabola through A, B and C. For (x - 5)^2 from 0 and 1, C is about
        // 1.0405 and u comes out at 5, just inside uLimit of about 5.045.
        long double u = br.B - ((br.B - br.C) * q - (br.B - br.A) * r) /
                                   (2.0L * WithSign(std::fmax(std::fabs(q - r), kTiny), q - r));
        const long double uLimit = br.B + kGrowthLimit * (br.C - br.B);
        long double fu = 0.0L;
        // The products in these tests are positive when u lies strictly between two points,
        // whichever way the walk runs.
        if ((br.B - u) * (u - br.C) > 0.0L) {
            // Parabolic point between b and c.
            fu = f(u);
            if (fu < br.FC) {
                br.A = br.B;
                br.B = u;
                br.FA = br.FB;
                br.FB = fu;
                return br;
            }
            if (fu > br.FB) {
                br.C = u;
                br.FC = fu;
                return br;
            }
            // The parabola gave no bracket, so its point is dropped for a default step beyond C.
            u = br.C + kGrowth * (br.C - br.B);
            fu = f(u);
        } else if ((br.C - u) * (u - uLimit) > 0.0L) {
            // Parabolic point between c and the limit.
            fu = f(u);
            if (fu < br.FC) {
                // The points advance here and again in the shift below, leaving old C, the
                // parabolic point and the new u. FA needs no update because that shift overwrites
                // it.
                br.B = br.C;
                br.C = u;
                u = br.C + kGrowth * (br.C - br.B);
                br.FB = br.FC;
                br.FC = fu;
                fu = f(u);
            }
        } else if ((u - uLimit) * (uLimit - br.C) >= 0.0L) {
            u = uLimit;
            fu = f(u);
        } else {
            // Reached when u falls at or behind B, or exactly on C, where it would not carry the
            // walk forward.
            u = br.C + kGrowth * (br.C - br.B);
            fu = f(u);
        }
        br.A = br.B;
        br.B = br.C;
        br.C = u;
        br.FA = br.FB;
        br.FB = br.FC;
        br.FC = fu;
    }
    return br;
}

BrentResult BrentMinimize(long double ax, long double bx, long double cx, long double tol, const Function1& f) {
    // A bracket may run in either direction, but the tests below need a < b.
    long double a = ax < cx ? ax : cx;
    long double b = ax > cx ? ax : cx;
    // x is the best point so far, w the second best and v the previous w. All three start equal,
    // which the update at the end of the loop allows for.
    long double x = bx, w = bx, v = bx;
    long double fx = f(x);
    long double fw = fx, fv = fx;
    long double d = 0.0L;
    // e holds the step before last; zero forces a golden section on the first pass.
    long double e = 0.0L;
    BrentResult result;
    for (int iteration = 1; iteration <= kBrentIterations; ++iteration) {
        const long double xm = 0.5L * (a + b);
        const long double tol1 = tol * std::fabs(x) + kBrentGuard;
        const long double tol2 = 2.0L * tol1;
        // Equivalent to asking that the end farther from x be within tol2 of it.
        if (std::fabs(x - xm) <= tol2 - 0.5L * (b - a)) {
            result.XMin = x;
            result.FMin = fx;
            return result;
        }
        if (std::fabs(e) > tol1) {
            // Trial parabola through x, w and v.
            long double r = (x - w) * (fx - fv);
            long double q = (x - v) * (fx - fw);
            long double p = (x - v) * q - (x - w) * r;
            q = 2.0L * (q - r);
            // The sign moves into p so that q is not negative and the bounds below can be
            // multiplied by q.
            if (q > 0.0L) p = -p;
            q = std::fabs(q);
            const long double eTemp = e;
            e = d;
            // Refuses a step that is not under half the step before last, or that leaves (a, b).
            // It also catches q = 0, which protects the division below.
            if (std::fabs(p) >= std::fabs(0.5L * q * eTemp) || p <= q * (a - x) || p >= q * (b - x)) {
                e = x >= xm ? a - x : b - x;
                d = kGoldenSection * e;
            } else {
                d = p / q;
                const long double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = WithSign(tol1, xm - x);
            }
        } else {
            e = x >= xm ? a - x : b - x;
            d = kGoldenSection * e;
        }
        // A trial closer to x than tol1 would not show a meaningful difference, so the step is at
        // least that long.
        const long double u = std::fabs(d) >= tol1 ? x + d : x + WithSign(tol1, d);
        const long double fu = f(u);
        if (fu <= fx) {
            // The old x becomes the end on the side left behind: moving from 2 to a better 3 sets
            // a = 2.
            if (u >= x) {
                a = x;
            } else {
                b = x;
            }
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x) {
                a = u;
            } else {
                b = u;
            }
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    result.Status = Failure(kBrentMaxIterations, CriteriaCode::NotMinimized);
    result.XMin = x;
    result.FMin = fx;
    return result;
}

MinimizeResult LineMinimize(Table1<long double>& p, Table1<long double>& xi, int32_t n, const FunctionN& f) {
    Table1<long double> trial(static_cast<std::size_t>(n));
    const Function1 along = [&](long double t) {
        for (int32_t j = 1; j <= n; ++j) trial[j] = p[j] + t * xi[j];
        return f(trial);
    };
    const Bracket br = BracketMinimum(0.0L, 1.0L, along);
    const BrentResult brent = BrentMinimize(br.A, br.B, br.C, kLineTolerance, along);
    MinimizeResult result;
    result.FMin = brent.FMin;
    // On failure p and xi keep their values, although FMin already holds the best value found
    // along the line.
    if (!brent.Status.Ok) {
        result.Status = brent.Status;
        return result;
    }
    for (int32_t j = 1; j <= n; ++j) {
        xi[j] *= brent.XMin;
        p[j] += xi[j];
    }
    return result;
}

MinimizeResult PowellMinimize(Table1<long double>& p, Table2<long double>& xi, int32_t n, long double ftol,
                              const FunctionN& f, Console& console) {
    const auto size = static_cast<std::size_t>(n);
    Table1<long double> start(size), extrapolated(size), direction(size);
    MinimizeResult result;
    long double fret = f(p);
    for (int32_t j = 1; j <= n; ++j) start[j] = p[j];

    // One line minimisation and its console line; false when it failed.
    auto minimizeAlong = [&](Table1<long double>& dir) {
        const MinimizeResult line = LineMinimize(p, dir, n, f);
        fret = line.FMin;
        if (!line.Status.Ok) {
            result.Status = line.Status;
            result.FMin = fret;
            return false;
        }
        PrintPowellLine(p, n, fret, console);
        return true;
    };

    for (int32_t iteration = 1;; ++iteration) {
        result.Iterations = iteration;
        const long double fStart = fret;
        int32_t biggest = 0;
        long double biggestDecrease = 0.0L;
        for (int32_t i = 1; i <= n; ++i) {
            // Searches on a copy, since LineMinimize rescales its direction and the column in xi
            // must stay unchanged.
            for (int32_t j = 1; j <= n; ++j) direction[j] = xi[j][i];
            const long double fBefore = fret;
            if (!minimizeAlong(direction)) return result;
            if (std::fabs(fBefore - fret) > biggestDecrease) {
                biggestDecrease = std::fabs(fBefore - fret);
                biggest = i;
            }
        }
        // The factor 2 makes this a comparison with the mean magnitude of the two values; it also
        // holds when both are 0.
        if (2.0L * std::fabs(fStart - fret) <= ftol * (std::fabs(fStart) + std::fabs(fret))) {
            result.FMin = fret;
            return result;
        }
        if (iteration == kPowellIterations) {
            console.PrintLine(kPowellMaxIterations);
            result.FMin = fret;
            return result;
        }
        for (int32_t j = 1; j <= n; ++j) {
            // Goes as far again as this iteration moved: from start 1 to p 4 gives 7 and direction
            // 3. start must be replaced last, as both lines above read it.
            extrapolated[j] = 2.0L * p[j] - start[j];
            direction[j] = p[j] - start[j];
            start[j] = p[j];
        }
        const long double fExtrapolated = f(extrapolated);
        if (fExtrapolated < fStart) {
            const long double a = fStart - fret - biggestDecrease;
            const long double b = fStart - fExtrapolated;
            // Negative when the average direction is worth adopting. With fStart 10 and fret 6, a
            // biggest decrease of 1 and an extrapolated 3 give 18 - 49 = -31; a decrease of 3 and
            // an extrapolated 9 give 14 - 3 = 11, and the old set stays.
            const long double t = 2.0L * (fStart - 2.0L * fret + fExtrapolated) * a * a - biggestDecrease * b * b;
            if (t < 0.0L) {
                // Move to the minimum along the average direction and keep that direction.
                if (!minimizeAlong(direction)) return result;
                for (int32_t j = 1; j <= n; ++j) {
                    // Drops the direction of the biggest decrease, which the average direction
                    // most resembles, to keep the set from becoming dependent. biggest is at least
                    // 1 here, because without any decrease t would be 0.
                    xi[j][biggest] = xi[j][n];
                    xi[j][n] = direction[j];
                }
            }
        }
    }
}

}  // namespace tkx
