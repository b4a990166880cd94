#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "solver/Activity.h"
#include "solver/SolidPhases.h"
#include "solver/Veska.h"
#include "testsupport/TestSystems.h"

namespace tkx {
namespace {

using test::SetTotals;
using test::SystemBuilder;

constexpr double kTolerance = 1e-6;  // relative, well above the solver's 1e-9 criterion

Outcome Solve(const ChemicalSystem& system, ChemicalState& chem, SolverState& state) {
    return VESKA(system, chem, state, SolverContext{});
}

// The root of a monotone function on [lo, hi] by bisection on a log scale.
double Bisect(const std::function<double(double)>& f, double lo, double hi) {
    const bool rising = f(hi) > f(lo);
    for (int i = 0; i < 200; ++i) {
        const double mid = std::sqrt(lo * hi);
        if ((f(mid) > 0) == rising) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return std::sqrt(lo * hi);
}

TEST(Veska, SingleComplexMatchesTheQuadraticSolution) {
    SystemBuilder b;
    const int16_t a = b.Component("A", 0, CompMassBalance);
    const int16_t bb = b.Component("B", 0, CompMassBalance);
    const int16_t ab = b.Species("AB", {{a, 1}, {bb, 1}}, 4.0);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    SetTotals(system, chem, {{a, 1e-3}, {bb, 2e-3}});
    SolverState state;
    ASSERT_TRUE(Solve(system, chem, state).Ok);
    // K (TA - x)(TB - x) = x, the smaller root.
    const double k = 1e4, ta = 1e-3, tb = 2e-3;
    const double p = k * (ta + tb) + 1.0;
    const double x = (p - std::sqrt(p * p - 4.0 * k * k * ta * tb)) / (2.0 * k);
    EXPECT_NEAR(chem.SpeciesConc[ab], x, x * kTolerance);
    EXPECT_NEAR(chem.SpeciesConc[a], ta - x, (ta - x) * kTolerance);
    EXPECT_NEAR(chem.SpeciesConc[bb], tb - x, (tb - x) * kTolerance);
    EXPECT_GT(chem.SpeciesConc[0], 0.0);
}

TEST(Veska, FixedPHSetsTheAcidBaseSpeciation) {
    SystemBuilder b;
    const int16_t h = b.Component("H", 1, CompFixedActivity);
    const int16_t ac = b.Component("Ac", -1, CompMassBalance);
    const int16_t oh = b.Species("OH", {{h, -1}}, -14.0);
    const int16_t hac = b.Species("HAc", {{h, 1}, {ac, 1}}, 4.76);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    SetTotals(system, chem, {{h, 1e-5}, {ac, 1e-3}});
    SolverState state;
    ASSERT_TRUE(Solve(system, chem, state).Ok);
    EXPECT_DOUBLE_EQ(chem.SpeciesConc[h], 1e-5);
    // The constants are held as 32-bit values.
    const double kh = static_cast<float>(std::pow(10.0, 4.76)) * 1e-5;
    const double free = 1e-3 / (1.0 + kh);
    EXPECT_NEAR(chem.SpeciesConc[ac], free, free * kTolerance);
    EXPECT_NEAR(chem.SpeciesConc[hac], free * kh, free * kh * kTolerance);
    const double oh14 = static_cast<float>(1e-14) / 1e-5;
    EXPECT_NEAR(chem.SpeciesConc[oh], oh14, oh14 * kTolerance);
    // A fixed component's total is the calculated one: H + HAc - OH.
    EXPECT_NEAR(chem.CompTotal[h], 1e-5 + chem.SpeciesConc[hac] - chem.SpeciesConc[oh], 1e-15);
}

TEST(Veska, ElectroneutralComponentComesFromTheChargeBalance) {
    SystemBuilder b;
    const int16_t h = b.Component("H", 1, CompFixedActivity);
    const int16_t na = b.Component("Na", 1, CompElectroneutral);
    const int16_t cl = b.Component("Cl", -1, CompMassBalance);
    b.Species("OH", {{h, -1}}, -14.0);
    const int16_t nacl = b.Species("NaCl", {{na, 1}, {cl, 1}}, 0.0);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    SetTotals(system, chem, {{h, 1e-7}, {na, 0.0}, {cl, 0.01}});
    SolverState state;
    ASSERT_TRUE(Solve(system, chem, state).Ok);
    // H = OH, so Na = Cl free; Cl + Cl^2 = 0.01.
    const double free = (-1.0 + std::sqrt(1.0 + 4.0 * 0.01)) / 2.0;
    EXPECT_NEAR(chem.SpeciesConc[cl], free, free * kTolerance);
    EXPECT_NEAR(chem.SpeciesConc[na], free, free * 1e-4);
    EXPECT_NEAR(chem.SpeciesConc[nacl], free * free, free * free * 1e-4);
    EXPECT_NEAR(chem.CompTotal[na], 0.01, 0.01 * 1e-4);
}

TEST(Veska, MoleFractionSurfaceMatchesANestedBisection) {
    SystemBuilder b;
    const int16_t h = b.Component("H", 1, CompFixedActivity);
    const int16_t cu = b.Component("Cu", 2, CompMassBalance);
    const int16_t s = b.Component("S", -1, CompMassBalance, ActivityMoleFraction, 1);
    const int16_t sh = b.Species("SH", {{s, 1}, {h, 1}}, 5.0, ActivityMoleFraction, 1);
    const int16_t s2cu = b.Species("S2Cu", {{s, 2}, {cu, 1}}, 9.0, ActivityMoleFraction, 1);
    b.List({s, sh, s2cu});
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    const double hFree = 1e-6, tCu = 1e-5, tS = 1e-4;
    SetTotals(system, chem, {{h, hFree}, {cu, tCu}, {s, tS}});
    SolverState state;
    ASSERT_TRUE(Solve(system, chem, state).Ok);

    // With mole-fraction activities, S2Cu / P = K (S / P)^2 Cu where P is the sum of the list.
    const double kH = std::pow(10.0, 5.0), kCu = std::pow(10.0, 9.0);
    auto s2cuOf = [&](double sFree, double cuFree) {
        const double rest = sFree + kH * hFree * sFree;
        return (-rest + std::sqrt(rest * rest + 4.0 * kCu * sFree * sFree * cuFree)) / 2.0;
    };
    auto cuOf = [&](double sFree) { return Bisect([&](double c) { return c + s2cuOf(sFree, c) - tCu; }, 1e-30, tCu); };
    const double sFree =
        Bisect([&](double x) { return x + kH * hFree * x + 2.0 * s2cuOf(x, cuOf(x)) - tS; }, 1e-30, tS);
    const double cuFree = cuOf(sFree);
    EXPECT_NEAR(chem.SpeciesConc[s], sFree, sFree * kTolerance);
    EXPECT_NEAR(chem.SpeciesConc[cu], cuFree, cuFree * kTolerance);
    const double bound = s2cuOf(sFree, cuFree);
    EXPECT_NEAR(chem.SpeciesConc[s2cu], bound, bound * kTolerance);
}

// Calcite from Ca and CO3 at a fixed pH of 8, with HCO3 in solution.
struct CalciteSystem {
    ChemicalSystem system;
    ChemicalState chem;
    int16_t h, ca, co3, hco3, calcite;
};

CalciteSystem MakeCalcite(double total, float amount) {
    SystemBuilder b;
    CalciteSystem c;
    c.h = b.Component("H", 1, CompFixedActivity);
    c.ca = b.Component("Ca", 2, CompMassBalance);
    c.co3 = b.Component("CO3", -2, CompMassBalance);
    c.hco3 = b.Species("HCO3", {{c.h, 1}, {c.co3, 1}}, 10.329);
    c.calcite = b.Phase("Calcite", {{c.ca, 1}, {c.co3, 1}}, -8.48, amount);
    c.system = b.Build();
    c.chem = StartState(c.system);
    SetTotals(c.system, c.chem, {{c.h, 1e-8}, {c.ca, total}, {c.co3, total}});
    return c;
}

TEST(Veska, OversaturatedSolutionPrecipitatesItsSolid) {
    CalciteSystem c = MakeCalcite(1e-3, 0.0f);
    SolverState state;
    ASSERT_TRUE(Solve(c.system, c.chem, state).Ok);
    EXPECT_EQ(c.chem.PhaseStatus[c.calcite], PhasePresent);
    // (T - s)^2 / (1 + K1 H) = Ksp for the precipitated amount s.
    const double ksp = static_cast<float>(std::pow(10.0, -8.48));
    const double side = 1.0 + static_cast<float>(std::pow(10.0, 10.329)) * 1e-8;
    const double s = 1e-3 - std::sqrt(ksp * side);
    EXPECT_NEAR(c.chem.SpeciesConc[c.ca], 1e-3 - s, (1e-3 - s) * kTolerance);
    EXPECT_NEAR(c.chem.SpeciesConc[c.ca] * c.chem.SpeciesConc[c.co3], ksp, ksp * kTolerance);
    EXPECT_NEAR(state.PhasePrecip[c.calcite], s, s * kTolerance);
}

TEST(Veska, UndersaturatedSolidDissolvesCompletely) {
    CalciteSystem c = MakeCalcite(1e-5, 1e-6f);
    SolverState state;
    ASSERT_TRUE(Solve(c.system, c.chem, state).Ok);
    EXPECT_EQ(c.chem.PhaseStatus[c.calcite], PhaseDissolved);
    EXPECT_EQ(c.chem.ComponentType[c.co3], CompMassBalance);
    EXPECT_NEAR(c.chem.SpeciesConc[c.ca], 1e-5, 1e-5 * kTolerance);
    EXPECT_NEAR(c.chem.SpeciesConc[c.co3] + c.chem.SpeciesConc[c.hco3], 1e-5, 1e-5 * kTolerance);
    EXPECT_LT(IonActivityProduct(c.system, c.chem, state, c.calcite), c.chem.PhaseCorrectedK[c.calcite]);
}

TEST(Veska, FailuresEndTheSolveWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<ChemicalSystem(ChemicalState&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"zero fixed-activity component",
         [](ChemicalState& chem) {
             SystemBuilder b;
             const int16_t h = b.Component("H", 1, CompFixedActivity);
             b.Species("OH", {{h, -1}}, -14.0);
             ChemicalSystem system = b.Build();
             chem = StartState(system);
             SetTotals(system, chem, {{h, 0.0}});
             return system;
         },
         "A zero concentration was specified for a fixed activity component (H)."},
        {"unknown activity method",
         [](ChemicalState& chem) {
             SystemBuilder b;
             const int16_t a = b.Component("A", 0, CompMassBalance);
             b.Species("A2", {{a, 2}}, 1.0, 9);
             ChemicalSystem system = b.Build();
             chem = StartState(system);
             SetTotals(system, chem, {{a, 1e-3}});
             return system;
         },
         "Unknown activity correction method was specified for species A2"},
        {"list headed by another method",
         [](ChemicalState& chem) {
             SystemBuilder b;
             const int16_t s = b.Component("S", -1, CompMassBalance, ActivityNone, 1);
             const int16_t sh = b.Species("SH", {{s, 1}}, 1.0, ActivityMoleFraction, 1);
             b.List({s, sh});
             ChemicalSystem system = b.Build();
             chem = StartState(system);
             SetTotals(system, chem, {{s, 1e-3}});
             return system;
         },
         "The species S has an inappropriate activity\rcorrection method specified."},
        {"singular system: a neutral electroneutral component",
         [](ChemicalState& chem) {
             SystemBuilder b;
             const int16_t x = b.Component("X", 0, CompElectroneutral);
             const int16_t y = b.Component("Y", 0, CompMassBalance);
             b.Species("XY", {{x, 1}, {y, 1}}, 2.0);
             ChemicalSystem system = b.Build();
             chem = StartState(system);
             SetTotals(system, chem, {{x, 1e-3}, {y, 1e-3}});
             return system;
         },
         "singular matrix"},
        {"iteration limit",
         [](ChemicalState& chem) {
             SystemBuilder b;
             const int16_t a = b.Component("A", 0, CompMassBalance);
             const int16_t bb = b.Component("B", 0, CompMassBalance);
             b.Species("AB", {{a, 1}, {bb, 1}}, 8.0);
             ChemicalSystem system = b.Build();
             chem = StartState(system);
             system.MaxIter = 2;
             SetTotals(system, chem, {{a, 1e-3}, {bb, 2e-3}});
             return system;
         },
         "Iterations exceeded max."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChemicalState chem;
        ChemicalSystem system = c.make(chem);
        SolverState state;
        const Outcome result = Solve(system, chem, state);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, c.message);
    }
}

TEST(Veska, SystemWithoutUnknownsEndsAfterOneIteration) {
    SystemBuilder b;
    const int16_t h = b.Component("H", 1, CompFixedActivity);
    const int16_t inert = b.Component("K", 1, CompMassBalance, ActivityNone, 0, 2.0f);
    b.Species("OH", {{h, -1}}, -14.0);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    SetTotals(system, chem, {{h, 1e-7}, {inert, 0.5}});
    SolverState state;
    ASSERT_TRUE(Solve(system, chem, state).Ok);
    EXPECT_EQ(chem.SpeciesConc[0], 1.0);
    EXPECT_EQ(state.NUnknown, 0);
    // A component in no species: site density times total per compartment size.
    EXPECT_DOUBLE_EQ(chem.SpeciesConc[inert], 1.0);
}

}  // namespace
}  // namespace tkx

namespace tkx {
namespace {

TEST(JacobianAA, MatchesCentralDifferencesOfTheBalances) {
    // Activity coefficients of 1 make the analytic derivative exact.
    SystemBuilder b;
    const int16_t h = b.Component("H", 1, CompFixedActivity);
    const int16_t cu = b.Component("Cu", 2, CompMassBalance);
    const int16_t co3 = b.Component("CO3", -2, CompMassBalance);
    const int16_t cl = b.Component("Cl", -1, CompMassBalance);
    b.Species("HCO3", {{h, 1}, {co3, 1}}, 10.3);
    b.Species("CuOH", {{cu, 1}, {h, -1}}, -7.5);
    b.Species("CuCO3", {{cu, 1}, {co3, 1}}, 6.8);
    b.Species("CuCO3_2", {{cu, 1}, {co3, 2}}, 10.2);
    b.Species("CuCl3", {{cu, 1}, {cl, 3}}, 2.3);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    SetTotals(system, chem, {{h, 1e-8}, {cu, 1e-6}, {co3, 2e-3}, {cl, 0.5}});
    SolverState state;
    ASSERT_TRUE(Solve(system, chem, state).Ok);
    JacobianAA(system, chem, state);
    const SolverContext context;
    auto residuals = [&](std::vector<double>& out) {
        double ionicStrength = 0.0;
        ASSERT_TRUE(CalcSpeciesConc(system, chem, state, ionicStrength, context).Ok);
        float maxError = 0.0f;
        int16_t maxErrorComp = 0;
        CalcResidual(system, chem, state, maxError, maxErrorComp, context);
        out.assign(state.NUnknown + 1, 0.0);
        for (int16_t i = 1; i <= state.NUnknown; ++i) out[i] = state.Residual[i];
    };
    ASSERT_EQ(state.NUnknown, 3);
    for (int16_t j = 1; j <= state.NUnknown; ++j) {
        const int16_t c = state.BalanceOrder[j];
        const double base = chem.SpeciesConc[c];
        const double step = base * 1e-4;
        std::vector<double> up, down;
        chem.SpeciesConc[c] = base + step;
        residuals(up);
        chem.SpeciesConc[c] = base - step;
        residuals(down);
        chem.SpeciesConc[c] = base;
        for (int16_t i = 1; i <= state.NUnknown; ++i) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            const double numeric = (up[i] - down[i]) / (2.0 * step);
            // The difference quotient carries the round-off of the whole balance over the step.
            double balance = 0.0;
            for (int16_t k = 1; k <= state.NUnknown; ++k) {
                balance += std::fabs(state.Jacobian[i][k]) * chem.SpeciesConc[state.BalanceOrder[k]];
            }
            const double roundOff = 1e-13 * balance / step;
            EXPECT_NEAR(state.Jacobian[i][j], numeric, 1e-6 * std::fabs(numeric) + roundOff);
        }
    }
}

}  // namespace
}  // namespace tkx

namespace tkx {
namespace {

// Gaussian elimination exactly as the algorithm is written down: a permutation of row numbers,
// every column of every later row updated, the back substitution over every later column.
bool PlainGauss(std::vector<std::vector<double>> a, std::vector<double> b, int n, std::vector<double>& x) {
    std::vector<int> p(n + 1);
    for (int i = 1; i <= n; ++i) {
        p[i] = i;
        double scale = 0.0;
        for (int j = 1; j <= n; ++j) scale = std::max(scale, std::fabs(a[i][j]));
        for (int j = 1; j <= n; ++j) a[i][j] /= scale;
        b[i] /= scale;
    }
    for (int k = 1; k < n; ++k) {
        int best = k;
        for (int r = k + 1; r <= n; ++r) {
            if (std::fabs(a[p[r]][k]) > std::fabs(a[p[best]][k])) best = r;
        }
        std::swap(p[k], p[best]);
        for (int i = k + 1; i <= n; ++i) {
            const int r = p[i];
            const double f = a[r][k] / a[p[k]][k];
            for (int j = k + 1; j <= n; ++j) a[r][j] -= a[p[k]][j] * f;
            b[r] -= f * b[p[k]];
        }
    }
    double product = 1.0;
    for (int d = 1; d <= n; ++d) product *= a[p[d]][d];
    if (product == 0.0) return false;
    x.assign(n + 1, 0.0);
    x[n] = b[p[n]] / a[p[n]][n];
    for (int c = n - 1; c >= 1; --c) {
        double sum = 0.0;
        for (int e = c + 1; e <= n; ++e) sum += x[e] * a[p[c]][e];
        x[c] = (b[p[c]] - sum) / a[p[c]][c];
    }
    return true;
}

TEST(Gauss, SolvesBitForBitAsThePlainAlgorithm) {
    // Patterns like the solver's: an arrow (one component in every complex), scattered
    // couplings, and rows whose largest entry shares a column, so that scaled pivots tie at 1.
    std::mt19937 random(14);
    std::uniform_real_distribution<double> magnitude(-12.0, 3.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char* patterns[] = {"arrow", "scattered", "ties"};
    for (const char* pattern : patterns) {
        // Every order with a routine of its own and some above, up to columns past the 32nd.
        for (int n = 1; n <= 40; n += n < 24 ? 1 : 8) {
            SCOPED_TRACE(std::string(pattern) + " n=" + std::to_string(n));
            std::vector<std::vector<double>> plain(n + 1, std::vector<double>(n + 1, 0.0));
            Table2<double> a(MaxComp, MaxComp);
            Table1<double> b(MaxComp), x(MaxComp);
            std::vector<double> rhs(n + 1, 0.0);
            for (int i = 1; i <= n; ++i) {
                for (int j = 1; j <= n; ++j) {
                    const bool filled = i == j || (pattern[0] == 'a' && (i == 1 || j == 1)) ||
                                        (pattern[0] != 'a' && unit(random) < 0.3);
                    if (!filled) continue;
                    double value = std::pow(10.0, magnitude(random)) * (unit(random) < 0.3 ? -1.0 : 1.0);
                    if (pattern[0] == 't' && j == 1) value = 1e6 * (i % 2 == 0 ? 1.0 : -1.0);
                    plain[i][j] = value;
                    a[i][j] = value;
                }
                rhs[i] = std::pow(10.0, magnitude(random));
                b[i] = rhs[i];
            }
            std::vector<double> expected;
            const bool plainSolved = PlainGauss(plain, rhs, n, expected);
            // Without the non-zero columns, and with them as the solver passes them.
            Table1<uint64_t> nonZero(MaxComp);
            for (int i = 1; i <= n; ++i) {
                for (int j = 1; j <= n; ++j) {
                    if (a[i][j] != 0.0) nonZero[i] |= uint64_t{1} << j;
                }
            }
            const Table1<uint64_t>* const given[] = {nullptr, &nonZero};
            for (const Table1<uint64_t>* bits : given) {
                SCOPED_TRACE(bits == nullptr ? "bits found" : "bits given");
                Table2<double> work = a;
                Table1<double> workB = b;
                ASSERT_EQ(Gauss(work, workB, x, static_cast<int16_t>(n), bits), plainSolved);
                if (!plainSolved) continue;
                for (int i = 1; i <= n; ++i) EXPECT_EQ(x[i], expected[i]) << "x" << i;
            }
        }
    }
}

TEST(Gauss, ZeroRowMakesTheMatrixSingular) {
    Table2<double> a(MaxComp, MaxComp);
    Table1<double> b(MaxComp), x(MaxComp);
    a[1][1] = 2.0;
    a[1][2] = 1.0;
    b[1] = 1.0;
    EXPECT_FALSE(Gauss(a, b, x, 2));
}

TEST(Gauss, InfiniteSolutionStaysOutOfTheRowsWithoutItsColumn) {
    // x2 = 1e300 / 1e-300 overflows; row 1 has no entry in column 2, so x1 = 1 - x3 stays finite
    // (0 times an infinite x2 would make it NaN). At a fixed order and at one above them.
    for (const int16_t n : {int16_t{3}, int16_t{17}}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        Table2<double> a(MaxComp, MaxComp);
        Table1<double> b(MaxComp), x(MaxComp);
        for (int16_t i = 1; i <= n; ++i) {
            a[i][i] = 1.0;
            b[i] = 2.0;
        }
        a[1][3] = 1.0;
        b[1] = 1.0;
        a[2][2] = 1e-300;
        b[2] = 1e300;
        ASSERT_TRUE(Gauss(a, b, x, n));
        EXPECT_EQ(x[1], -1.0);
        EXPECT_TRUE(std::isinf(x[2]));
    }
}

TEST(Gauss, SingularAtEveryOrder) {
    // Each order has a routine of its own up to 16 and the general one above: a zero column
    // (no pivot at all) and a row that repeats an earlier one (a zero pivot after elimination)
    // are singular in every one of them, with the non-zero columns found or given.
    for (int n = 2; n <= 20; ++n) {
        for (const char* kind : {"zero column", "repeated row"}) {
            SCOPED_TRACE(std::string(kind) + " n=" + std::to_string(n));
            Table2<double> a(MaxComp, MaxComp);
            Table1<double> b(MaxComp), x(MaxComp);
            Table1<uint64_t> nonZero(MaxComp);
            for (int i = 1; i <= n; ++i) {
                for (int j = 1; j <= n; ++j) {
                    if (i == j || j == 1 || (i + j) % 3 == 0) a[i][j] = 1.0 + i + 0.5 * j;
                }
                b[i] = i;
            }
            const int last = n;
            if (kind[0] == 'z') {
                for (int i = 1; i <= n; ++i) a[i][last] = 0.0;
            } else {
                for (int j = 1; j <= n; ++j) a[last][j] = a[1][j];
            }
            for (int i = 1; i <= n; ++i) {
                for (int j = 1; j <= n; ++j) {
                    if (a[i][j] != 0.0) nonZero[i] |= uint64_t{1} << j;
                }
            }
            Table2<double> given = a;
            Table1<double> givenB = b;
            EXPECT_FALSE(Gauss(a, b, x, static_cast<int16_t>(n)));
            EXPECT_FALSE(Gauss(given, givenB, x, static_cast<int16_t>(n), &nonZero));
        }
    }
}

}  // namespace
}  // namespace tkx

namespace tkx {
namespace {

// The damping counters live across every solve of a run, so a long run can take them to the top
// of their 16 bits; there they must keep their tests as they were, not wrap round to negative.
TEST(SUpdate, DampingCountersStopAtTheTopOf16Bits) {
    SystemBuilder b;
    const int16_t a = b.Component("A", 0, CompMassBalance);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    struct Case {
        const char* name;
        float maxError;  // against a previous error of 1
        int16_t failCount, giveUpCount, goodCount;
        // After the update:
        int16_t failCountAfter, giveUpCountAfter, goodCountAfter;
        bool retryAfter;
        float stepFactorAfter;
    };
    const Case cases[] = {
        // A grown error after the last retry of a series gives up; after more series than
        // allowed the retries start again.
        {"give up, few series", 10.0f, 5, 2, 0, 6, 3, 0, false, 0.5f},
        {"give up, many series", 10.0f, 5, 6, 0, 1, 7, 0, false, 0.5f},
        {"give up at the top", 10.0f, 5, INT16_MAX, 0, 1, INT16_MAX, 0, false, 0.5f},
        {"retry", 10.0f, 2, INT16_MAX, 9, 3, INT16_MAX, 0, true, 0.5f / 1.5f},
        // Enough good steps let the factor grow.
        {"good step", 0.5f, 3, 0, 9, 0, 0, 10, false, 0.75f},
        {"good step at the top", 0.5f, 0, 0, INT16_MAX, 0, 0, INT16_MAX, false, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverState state;
        state.NUnknown = 1;
        state.BalanceOrder[1] = a;
        state.Delta[1] = 0.0;
        chem.SpeciesConc[a] = 1e-3;
        state.DampingOn = true;
        state.StepFactor = 0.5f;
        state.PrevMaxError = 1.0f;
        state.FailCount = c.failCount;
        state.GiveUpCount = c.giveUpCount;
        state.GoodCount = c.goodCount;
        bool retry = false;
        SUpdate(system, chem, state, 2, c.maxError, retry, SolverContext{});
        EXPECT_EQ(state.FailCount, c.failCountAfter);
        EXPECT_EQ(state.GiveUpCount, c.giveUpCountAfter);
        EXPECT_EQ(state.GoodCount, c.goodCountAfter);
        EXPECT_EQ(retry, c.retryAfter);
        EXPECT_FLOAT_EQ(state.StepFactor, c.stepFactorAfter);
    }
}

// Copper and organic sites (per mg C: the total is the DOC in mg/L) in one complex, with a
// hydroxide, at the first guess of a solve.
struct CopperOnSites {
    int16_t h = 0, cu = 0, doc = 0, cudoc = 0;
    ChemicalSystem system;
    ChemicalState chem;
    SolverState state;
    double ionicStrength = 0.0;

    CopperOnSites(double logK, float siteDensity, double copper, double dissolvedCarbon) {
        SystemBuilder b;
        h = b.Component("H", 1, CompFixedActivity);
        cu = b.Component("Cu", 2, CompMassBalance);
        doc = b.Component("DOC", 0, CompMassBalance, ActivityNone, 0, siteDensity);
        b.Species("CuOH", {{cu, 1}, {h, -1}}, -7.5);
        cudoc = b.Species("CuDOC", {{cu, 1}, {doc, 1}}, logK);
        system = b.Build();
        chem = StartState(system);
        SetTotals(system, chem, {{h, 1e-8}, {cu, copper}, {doc, dissolvedCarbon}});
        TempCorrection(system, chem);
        SSaturate(system, chem, state, ZeroTotalComponents(system, chem));
    }
    bool Guess() { return FirstGuess(system, chem, state, ionicStrength, SolverContext{}).Ok; }
    bool Refine(int passes) { return RefineStart(system, chem, state, ionicStrength, passes, SolverContext{}).Ok; }
    // |log(calculated / expected total)| of a balance.
    double Misfit(int16_t c) const {
        double calc = 0.0;
        for (int16_t s = 1; s <= system.NSpecies; ++s) calc += system.BalanceStoich[c][s] * chem.SpeciesConc[s];
        const double expected = static_cast<double>(system.SiteDensity[c]) * chem.CompTotal[c];
        return std::fabs(std::log(calc / expected));
    }
};

TEST(RefineStart, StartsAtTheBalanceTotalsAndMovesTowardsThem) {
    CopperOnSites t(12.0, 3e-9f, 2e-8, 2.0);
    ASSERT_TRUE(t.Guess());
    ASSERT_TRUE(t.Refine(0));
    EXPECT_EQ(t.chem.SpeciesConc[t.doc], static_cast<double>(3e-9f) * 2.0);
    EXPECT_EQ(t.chem.SpeciesConc[t.cu], 2e-8);
    EXPECT_EQ(t.chem.SpeciesConc[t.h], 1e-8);

    // More passes bring the balances closer; the fixed activity stays.
    const ChemicalSystem start = t.system;
    auto worstBalance = [&] { return std::max(t.Misfit(t.cu), t.Misfit(t.doc)); };
    double previous = worstBalance();
    for (int passes = 1; passes <= 4; ++passes) {
        SCOPED_TRACE(passes);
        t.system = start;
        ASSERT_TRUE(t.Refine(passes));
        const double now = worstBalance();
        EXPECT_LT(now, previous);
        previous = now;
    }
    EXPECT_EQ(t.chem.SpeciesConc[t.h], 1e-8);
    EXPECT_GT(t.chem.SpeciesConc[t.cudoc], 0.0);
}

// Copper held by the organic sites in one strong complex: the complex is nearly all of both
// balances, so the full ratio of each corrects the complex twice and the passes swing from one
// side of the totals to the other. Damped, they settle within the passes a run allows.
TEST(RefineStart, TwoComponentsOfOneComplexSettle) {
    CopperOnSites t(14.0, 1e-8f, 1e-8, 1.02);
    ASSERT_TRUE(t.Guess());
    ASSERT_TRUE(t.Refine(SolverContext{}.StartPasses));
    EXPECT_LT(t.Misfit(t.cu), 0.5);
    EXPECT_LT(t.Misfit(t.doc), 0.5);
}

}  // namespace
}  // namespace tkx
