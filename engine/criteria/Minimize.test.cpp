/*
 * Tests the minimisers on functions whose minima are known exactly, from the bracket up to the
 * full search in two dimensions. One table of one-dimensional cases serves both the bracketing and
 * the Brent tests, so Brent is run on brackets that BracketMinimum really produces. Later tests
 * check the updates to p and xi, the console lines, and what remains when the iterations run out.
 */
#include "criteria/Minimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "reports/TextFormat.h"

namespace tkx {
namespace {

// A final newline adds no empty entry, so back() is the last line printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct OneDimensionalCase {
    const char* name;
    Function1 f;
    long double a, b;  // start points of the bracket
    long double xMin;  // the minimum's abscissa
};

// The starts cover a walk to the right, one that must first turn round (-2 from 0 and 1) and one
// that must travel 49 units to a kink at 50. The quartic's minimum solves 4(x - 0.5)^3 = 1, which
// gives 0.5 + cbrt(0.25).
std::vector<OneDimensionalCase> OneDimensionalCases() {
    return {
        {"shifted parabola", [](long double x) { return (x - 3) * (x - 3) + 1; }, 0, 1, 3},
        {"downhill the other way", [](long double x) { return (x + 2) * (x + 2); }, 0, 1, -2},
        {"cosine", [](long double x) { return std::cos(x); }, 2, 2.5L, std::numbers::pi_v<long double>},
        {"quartic", [](long double x) { return std::pow(x - 0.5L, 4) - x; }, -1, -0.5L, 0.5L + std::cbrt(0.25L)},
        {"far minimum", [](long double x) { return std::fabs(x - 50) + 0.01L * (x - 50) * (x - 50); }, 0, 1, 50},
    };
}

TEST(BracketMinimum, EnclosesALowerMiddlePoint) {
    for (const OneDimensionalCase& c : OneDimensionalCases()) {
        SCOPED_TRACE(c.name);
        const Bracket br = BracketMinimum(c.a, c.b, c.f);
        // The product is positive for rising and for falling abscissas, as a bracket may run
        // either way.
        EXPECT_GT((br.B - br.A) * (br.C - br.B), 0.0L) << "B lies between A and C";
        EXPECT_LE(br.FB, br.FA);
        EXPECT_LE(br.FB, br.FC);
        // Exact equality is meant: after all the shifting, each stored value must still belong to
        // its own abscissa.
        EXPECT_EQ(br.FA, c.f(br.A));
        EXPECT_EQ(br.FB, c.f(br.B));
        EXPECT_EQ(br.FC, c.f(br.C));
        EXPECT_GT((c.xMin - std::fmin(br.A, br.C)) * (std::fmax(br.A, br.C) - c.xMin), 0.0L)
            << "the minimum lies in the bracket";
    }
}

TEST(BracketMinimum, FirstTrialStepIsAFortiethOfTheGoldenRatio) {
    std::vector<long double> points;
    const Function1 f = [&](long double x) {
        // Records the order of calls: the two start points come first, then the first trial C. As
        // f(0) = 25 exceeds f(1) = 16, the points are not swapped and C lies beyond 1.
        points.push_back(x);
        return (x - 5) * (x - 5);
    };
    BracketMinimum(0.0L, 1.0L, f);
    ASSERT_GE(points.size(), 3u);
    EXPECT_NEAR(static_cast<double>(points[2]), 1.0 + 1.618034 / 40.0, 1e-15);
}

TEST(BrentMinimize, FindsTheMinimumWithinTheTolerance) {
    constexpr long double kTol = 1e-6L;
    for (const OneDimensionalCase& c : OneDimensionalCases()) {
        SCOPED_TRACE(c.name);
        const Bracket br = BracketMinimum(c.a, c.b, c.f);
        const BrentResult r = BrentMinimize(br.A, br.B, br.C, kTol, c.f);
        ASSERT_TRUE(r.Status.Ok) << r.Status.Message;
        // Brent stops with both ends within twice its tolerance of x, so a factor of 4 leaves
        // room. At 50 the margin is about 2e-4.
        EXPECT_NEAR(static_cast<double>(r.XMin), static_cast<double>(c.xMin),
                    static_cast<double>(4 * (kTol * std::fabs(c.xMin) + 1e-10L)));
        EXPECT_EQ(r.FMin, c.f(r.XMin));
    }
}

TEST(BrentMinimize, ReportsRunningOutOfIterations) {
    // From a bracket 2e300 wide, golden sections alone need far more than 100 steps to reach the
    // absolute tolerance, and |x| gives the parabolic steps nothing to work with.
    const Function1 f = [](long double x) { return std::fabs(x); };
    // A golden section keeps about 0.618 of the interval, so 100 of them shrink it by only some 21
    // orders of magnitude.
    const BrentResult r = BrentMinimize(-1e300L, 1e-3L, 1e300L, 1e-4L, f);
    EXPECT_FALSE(r.Status.Ok);
    EXPECT_EQ(r.Status.Message, "Brent exceed maximum iterations.");
    EXPECT_TRUE(std::isfinite(r.XMin));
    // Even a failed run must return a matching abscissa and value.
    EXPECT_EQ(r.FMin, f(r.XMin));
}

TEST(LineMinimize, MovesToTheMinimumAlongTheDirectionAndScalesIt) {
    Table1<long double> p(2), xi(2);
    p[1] = 0.0L;
    p[2] = 1.0L;
    xi[1] = 1.0L;
    xi[2] = 0.5L;
    // Along p + t xi the minimum of (x - 4)^2 + (y - 3)^2 is at t = 4.
    const FunctionN f = [](const Table1<long double>& q) {
        return (q[1] - 4) * (q[1] - 4) + (q[2] - 3) * (q[2] - 3) + 7;
    };
    const MinimizeResult r = LineMinimize(p, xi, 2, f);
    ASSERT_TRUE(r.Status.Ok);
    // At t = 4 Brent may be off by about 8e-4. p[1] moves by the full error and p[2] by half of
    // it, hence the two margins.
    EXPECT_NEAR(static_cast<double>(p[1]), 4.0, 2e-3);
    EXPECT_NEAR(static_cast<double>(p[2]), 3.0, 1e-3);
    // xi must come back as the move actually made; p[1] started at 0 and p[2] at 1.
    EXPECT_EQ(xi[1], p[1]);
    EXPECT_EQ(xi[2], p[2] - 1.0L);
    EXPECT_NEAR(static_cast<double>(r.FMin), 7.0, 1e-5);
}

struct PowellCase {
    const char* name;
    FunctionN f;
    long double x0, y0;
    long double xMin, yMin;
};

TEST(PowellMinimize, FindsTheMinimumOfTwoDimensionalFunctions) {
    // The cross term 3xy couples the axes, so searching them once each does not reach the minimum.
    // The second function has a curved valley along y = x^2, which makes the best direction change
    // on the way.
    const PowellCase cases[] = {
        {"coupled quadratic",
         [](const Table1<long double>& q) {
             const long double x = q[1] - 1, y = q[2] + 2;
             return x * x + 10 * y * y + 3 * x * y + 5;
         },
         -3, 4, 1, -2},
        {"Rosenbrock valley",
         [](const Table1<long double>& q) {
             const long double a = 1 - q[1], b = q[2] - q[1] * q[1];
             return a * a + 100 * b * b;
         },
         -1.2L, 1, 1, 1},
    };
    for (const PowellCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table1<long double> p(2);
        p[1] = c.x0;
        p[2] = c.y0;
        Table2<long double> xi(2, 2);
        // Directions are columns, so each diagonal entry gives one column its step along one axis.
        xi[1][1] = xi[2][2] = 1.0L;
        RecordingConsole console;
        const MinimizeResult r = PowellMinimize(p, xi, 2, 1e-12L, c.f, console);
        ASSERT_TRUE(r.Status.Ok) << r.Status.Message;
        EXPECT_NEAR(static_cast<double>(p[1]), static_cast<double>(c.xMin), 1e-3);
        EXPECT_NEAR(static_cast<double>(p[2]), static_cast<double>(c.yMin), 1e-3);
        // Can be exact because LineMinimize moves p with the same product and sum that formed the
        // trial point.
        EXPECT_EQ(r.FMin, c.f(p));
        EXPECT_LT(r.Iterations, 200);

        // One line per line minimisation: the point and minus the value, 14 characters each;
        // the last is the final point.
        const std::vector<std::string> lines = Lines(console.Text());
        // Every iteration searches both directions, the converging one included; a search along
        // the average direction adds a further line.
        ASSERT_GE(lines.size(), 2u * static_cast<std::size_t>(r.Iterations));
        for (const std::string& line : lines) EXPECT_EQ(line.size(), 42u) << line;
        EXPECT_EQ(lines.back(), ScientificMask(p[1], " ##.######^^^^") + ScientificMask(p[2], " ##.######^^^^") +
                                    ScientificMask(-r.FMin, " ##.######^^^^"));
    }
}

TEST(PowellMinimize, StopsAfterTwoHundredIterationsWithItsMessage) {
    // A negative tolerance can never be met.
    const FunctionN f = [](const Table1<long double>& q) { return (q[1] - 1) * (q[1] - 1) + (q[2] - 2) * (q[2] - 2); };
    Table1<long double> p(2);
    Table2<long double> xi(2, 2);
    xi[1][1] = xi[2][2] = 1.0L;
    RecordingConsole console;
    const MinimizeResult r = PowellMinimize(p, xi, 2, -1.0L, f, console);
    // Running out of Powell iterations is not a failure: Status stays good, and the console
    // message tells it from convergence.
    EXPECT_TRUE(r.Status.Ok);
    EXPECT_EQ(r.Iterations, 200);
    const std::vector<std::string> lines = Lines(console.Text());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Powell exceeding maximum iterations.");
    // The point reached is still usable after the limit.
    EXPECT_NEAR(static_cast<double>(p[1]), 1.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(p[2]), 2.0, 1e-3);
}

}  // namespace
}  // namespace tkx
