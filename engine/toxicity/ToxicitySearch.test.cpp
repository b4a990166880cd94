#include "toxicity/ToxicitySearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reports/NumberText.h"
#include "solver/Veska.h"
#include "testsupport/TestSystems.h"

namespace tkx {
namespace {

using test::SystemBuilder;

// The test system: copper and one biotic-ligand site, BL-Cu = K Cu BL, no other species and no
// activity correction, so the bound copper x at copper total M and site total T is the smaller
// root of K (M - x)(T - x) = x, and the total that binds c is M = c + c / (K (T - c)).
constexpr double kLogK = 7.0;
constexpr double kSites = 1e-6;  // mol/L
constexpr double kTarget = 1e-8;  // mol/L, 1 % of the sites
// At 1 % saturation K T = 10 makes the accumulation rise about 10 times faster (relatively) than
// the copper total, so a total found within ConvCrit of the target is well within it of the LC50.
const double kK = static_cast<float>(std::pow(10.0, kLogK));  // held as a 32-bit constant
const double kLC50 = kTarget + kTarget / (kK * (kSites - kTarget));

struct Fixture {
    ChemicalSystem system;
    ChemicalState chem;
    NamedIndices names;
    Table1<double> obsTotal{MaxComp};
    int16_t cu = 0, bl = 0, blCu = 0;
};

Fixture MakeFixture(double siteTotal = kSites) {
    SystemBuilder b;
    Fixture f;
    f.cu = b.Component("Cu", 2, CompMassBalance);
    f.bl = b.Component("BL", -1, CompMassBalance);
    f.blCu = b.Species("BL-Cu", {{f.cu, 1}, {f.bl, 1}}, kLogK);
    f.system = b.Build();
    f.system.MetalName = "Cu";
    f.system.BLName = "BL";
    f.system.NBoundMetals = 1;
    f.system.BoundMetalNames[1] = "BL-Cu";
    f.system.BoundMetalFlag[1] = -1;
    f.names = ResolveNames(f.system);
    f.chem = StartState(f.system);
    f.obsTotal[f.bl] = siteTotal;
    f.chem.CompTotal[f.bl] = siteTotal;
    return f;
}

struct SearchRun {
    bool done = false;
    bool gaveUp = false;
    std::vector<double> totals;  // metal total of each pass
    std::vector<double> diffs;  // Diff of each pass
};

// What the driver does: set the totals, solve, evaluate, until the search is done.
SearchRun RunSearch(Fixture& f, SearchState& state, PassInput input, int16_t maxPasses = 400) {
    SearchRun run;
    SolverState solver;
    for (int16_t k = 1; k <= maxPasses; ++k) {
        SetComponentTotals(f.system, f.chem, f.obsTotal);
        run.totals.push_back(f.obsTotal[f.cu]);
        const Outcome solved = VESKA(f.system, f.chem, solver, SolverContext{});
        if (!solved.Ok) {
            ADD_FAILURE() << "solve failed at pass " << k << ": " << solved.Message;
            return run;
        }
        input.Pass = k;
        const PassResult r = EvaluatePass(f.system, f.chem, f.names, f.obsTotal, state, input, nullptr, nullptr);
        run.diffs.push_back(r.Diff);
        if (r.Done) {
            run.done = true;
            run.gaveUp = r.GaveUp;
            return run;
        }
    }
    return run;
}

// The accumulation after a fresh solve at the given copper total.
float AccumulationAt(Fixture& f, double copper) {
    test::SetTotals(f.system, f.chem, {{f.cu, copper}, {f.bl, kSites}});
    SolverState solver;
    EXPECT_TRUE(VESKA(f.system, f.chem, solver, SolverContext{}).Ok);
    return static_cast<float>(f.chem.SpeciesConc[f.blCu]);
}

TEST(ToxicitySearch, EveryAlgorithmFindsTheClosedFormLC50) {
    struct Case {
        int16_t algorithm;
        double start;
        size_t decadePasses;  // passes on the start's side of the target
    };
    // From 1e-12 the totals 1e-12 .. 1e-8 are below kLC50 (1.10e-8); from 1e-3 the totals
    // 1e-3 .. 1e-7 are above it.
    const Case cases[] = {
        {1, 1e-8, 1},  {2, 1e-8, 1},  {3, 1e-8, 1}, {4, 1e-8, 1}, {1, 1e-12, 5}, {2, 1e-12, 5},
        {3, 1e-12, 5}, {4, 1e-12, 5}, {1, 1e-3, 5}, {2, 1e-3, 5}, {3, 1e-3, 5},  {4, 1e-3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("A" + std::to_string(c.algorithm) + " from" + NumberText(c.start));
        Fixture f = MakeFixture();
        f.obsTotal[f.cu] = c.start;
        SearchState state;
        PassInput input;
        input.ObsCritBL = kTarget;
        input.SearchAlgorithm = c.algorithm;
        const SearchRun run = RunSearch(f, state, input);
        ASSERT_TRUE(run.done);
        EXPECT_FALSE(run.gaveUp);
        const double lc50 = f.obsTotal[f.cu];
        EXPECT_EQ(lc50, run.totals.back());
        EXPECT_NEAR(lc50, kLC50, kLC50 * input.ConvCrit);
        const float accumulation = AccumulationAt(f, lc50);
        EXPECT_LT(std::fabs(accumulation - kTarget) / kTarget, input.ConvCrit);

        // Decade steps while the target is not bracketed, then interpolation inside the
        // bracket: the last two decade points on the start's side and the first beyond it.
        const size_t n = c.decadePasses;
        ASSERT_GT(run.totals.size(), n);
        const double step = c.start < kLC50 ? 10.0 : 0.1;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(run.diffs[i] < 0, c.start < kLC50) << "pass " << i + 1;
            EXPECT_DOUBLE_EQ(run.totals[i + 1], run.totals[i] * step) << "pass " << i + 2;
        }
        EXPECT_EQ(run.diffs[n]<0, c.start> kLC50);
        const double far = run.totals[n >= 2 ? n - 2 : 0];
        const double lo = std::min(far, run.totals[n]);
        const double hi = std::max(far, run.totals[n]);
        for (size_t i = n + 1; i < run.totals.size(); ++i) {
            EXPECT_GE(run.totals[i], lo) << "pass " << i + 1;
            EXPECT_LE(run.totals[i], hi) << "pass " << i + 1;
        }
    }
}

TEST(ToxicitySearch, TwoSearchesInARowStartAfresh) {
    // The brackets and histories outlive the observation; pass 1 must reset them.
    for (int16_t algorithm = 1; algorithm <= 4; ++algorithm) {
        SCOPED_TRACE("A" + std::to_string(algorithm));
        Fixture f = MakeFixture();
        SearchState state;
        PassInput input;
        input.ObsCritBL = kTarget;
        input.SearchAlgorithm = algorithm;
        f.obsTotal[f.cu] = 1e-3;
        ASSERT_TRUE(RunSearch(f, state, input).done);
        f.obsTotal[f.cu] = 1e-12;
        input.ObsCritBL = kTarget / 2;
        ASSERT_TRUE(RunSearch(f, state, input).done);
        const double lc50 = kTarget / 2 + kTarget / 2 / (kK * (kSites - kTarget / 2));
        EXPECT_NEAR(f.obsTotal[f.cu], lc50, lc50 * input.ConvCrit);
    }
}

// One pass on hand-set concentrations (no solve).
PassResult Evaluate(Fixture& f, SearchState& state, double metal, double accumulation, double target, int16_t algorithm,
                    int16_t pass, float convCrit = 0.001f) {
    f.obsTotal[f.cu] = metal;
    f.chem.SpeciesConc[f.blCu] = accumulation;
    PassInput input;
    input.ObsCritBL = target;
    input.ConvCrit = convCrit;
    input.SearchAlgorithm = algorithm;
    input.Pass = pass;
    return EvaluatePass(f.system, f.chem, f.names, f.obsTotal, state, input, nullptr, nullptr);
}

SearchBracket Bracketed(double cuLow, double blLow, double cuHigh, double blHigh) {
    return {cuLow, cuHigh, blLow, blHigh, true};
}

double RegulaFalsiOf(const SearchBracket& b) { return b.CuLow + b.BLLow * (b.CuHigh - b.CuLow) / (b.BLLow - b.BLHigh); }

TEST(ToxicitySearch, A1RestartsItsBracketAtPasses50To200) {
    struct Case {
        int16_t algorithm;
        int16_t pass;
        bool restarts;
    };
    const Case cases[] = {{1, 49, false}, {1, 50, true},  {1, 51, false},  {1, 100, true},
                          {1, 150, true}, {1, 200, true}, {1, 250, false}, {4, 50, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("A" + std::to_string(c.algorithm) + " pass " + std::to_string(c.pass));
        Fixture f = MakeFixture();
        SearchState state;
        state.Bracket[c.algorithm] = Bracketed(1e-8, -2e-9, 2e-8, 1e-9);
        const double metal = 1.5e-8;
        const PassResult r = Evaluate(f, state, metal, 0.9e-8, kTarget, c.algorithm, c.pass);
        ASSERT_FALSE(r.Done);
        ASSERT_LT(r.Diff, 0.0);
        const SearchBracket& b = state.Bracket[c.algorithm];
        if (c.restarts) {
            // Both ends at the current point, then a decade up as the accumulation is low.
            EXPECT_FALSE(b.Bracketed);
            EXPECT_EQ(b.CuLow, metal);
            EXPECT_EQ(b.CuHigh, metal);
            EXPECT_EQ(b.BLLow, r.Diff);
            EXPECT_EQ(b.BLHigh, r.Diff);
            EXPECT_DOUBLE_EQ(f.obsTotal[f.cu], metal * 10);
        } else {
            EXPECT_TRUE(b.Bracketed);
            EXPECT_EQ(b.CuLow, metal);
            EXPECT_EQ(b.BLLow, r.Diff);
            EXPECT_EQ(b.CuHigh, 2e-8);
            const double expected = c.algorithm == 1 ? RegulaFalsiOf(b) : (b.CuLow + b.CuHigh) / 2;
            EXPECT_DOUBLE_EQ(f.obsTotal[f.cu], expected);
        }
    }
}

TEST(ToxicitySearch, FromPass11A2ToA4HalveTheBracket) {
    for (int16_t algorithm = 1; algorithm <= 4; ++algorithm) {
        SCOPED_TRACE("A" + std::to_string(algorithm));
        Fixture f = MakeFixture();
        SearchState state;
        state.Bracket[algorithm] = Bracketed(1e-8, -2e-9, 2e-8, 1e-9);
        // Accumulation above the target: the point becomes the high end.
        const PassResult r = Evaluate(f, state, 1.2e-8, 1.1e-8, kTarget, algorithm, 11);
        ASSERT_FALSE(r.Done);
        const SearchBracket& b = state.Bracket[algorithm];
        EXPECT_EQ(b.CuHigh, 1.2e-8);
        EXPECT_EQ(b.BLHigh, r.Diff);
        const double expected = algorithm == 1 ? RegulaFalsiOf(b) : (1e-8 + 1.2e-8) / 2;
        EXPECT_DOUBLE_EQ(f.obsTotal[f.cu], expected);
    }
}

// The single-site estimate is Newton's step on b(M) = G K M / (1 + K M) with b and the target
// in units of 1e-12 per site total; with a site total of 1e-6 (G = 1) and K = 1, starting at
// M = 0.2 (b = 1/6) towards the target 1/4 (root 1/3) the step gives
// 0.2 + (1/4 - 1/6) * (1 + 0.2)^2 = 0.32.
TEST(ToxicitySearch, SingleSiteEstimateIsKeptOnlyInsideTheBracket) {
    struct Case {
        int16_t algorithm;
        double cuHigh;
        double expected;
    };
    // Ends 0.2 (Diff -1/12) and cuHigh (Diff +1/12): regula falsi gives their midpoint.
    const Case cases[] = {{2, 0.5, 0.32}, {3, 0.5, 0.32}, {4, 0.5, 0.32},
                          {2, 0.3, 0.25}, {3, 0.3, 0.25}, {4, 0.3, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE("A" + std::to_string(c.algorithm) + " high end" + NumberText(c.cuHigh));
        Fixture f = MakeFixture();
        SearchState state;
        state.Bracket[c.algorithm] = Bracketed(0.1, -2e-13, c.cuHigh, 1e-12 / 12);
        const PassResult r = Evaluate(f, state, 0.2, 1e-12 / 6, 0.25e-12, c.algorithm, 5);
        ASSERT_FALSE(r.Done);
        EXPECT_NEAR(f.obsTotal[f.cu], c.expected, c.expected * 1e-6);
    }
}

TEST(ToxicitySearch, FourHistoryPointsAreInterpolatedAtZeroDifference) {
    // Three stored points and the new one lie on a parabola whose metal at x = 0 is 1.5e-8:
    // A4's polynomial gives that value exactly, A3's natural spline a nearby one; regula falsi
    // on the bracket would give 1.6e-8.
    for (int16_t algorithm = 3; algorithm <= 4; ++algorithm) {
        SCOPED_TRACE("A" + std::to_string(algorithm));
        Fixture f = MakeFixture();
        const double metal = 1.2e-8;
        const double accumulation = 0.9e-8;
        const double diff = static_cast<double>(static_cast<float>(accumulation)) - kTarget;
        const double x = 1e6 * diff / kSites;
        const double y0 = 1e6 * 1.5e-8;
        const double curve = 0.1 * (1e6 * metal - y0) / (x * x);
        const double slope = (1e6 * metal - y0 - curve * x * x) / x;
        auto y = [&](double v) { return y0 + slope * v + curve * v * v; };
        SearchState state;
        state.HistoryCount = 3;
        const double stored[] = {2 * x, -x, -3 * x};  // x < 0: ascending
        for (int i = 1; i <= 3; ++i) {
            state.HistoryX[i] = stored[i - 1];
            state.HistoryY[i] = y(stored[i - 1]);
        }
        state.Bracket[algorithm] = Bracketed(1e-8, -2e-9, 2e-8, -diff);
        const PassResult r = Evaluate(f, state, metal, accumulation, kTarget, algorithm, 5);
        ASSERT_FALSE(r.Done);
        ASSERT_EQ(state.HistoryCount, 4);
        EXPECT_EQ(state.HistoryX[2], x);
        const std::vector<double> px = {2 * x, x, -x, -3 * x};
        const std::vector<double> py = {y(2 * x), y(x), y(-x), y(-3 * x)};
        const double expected = algorithm == 3 ? SplineAtZero(px, py) / 1e6 : 1.5e-8;
        ASSERT_GT(std::fabs(SplineAtZero(px, py) / 1e6 - 1.5e-8), 1e-11);  // the two differ
        EXPECT_NEAR(f.obsTotal[f.cu], expected, 1.5e-8 * 1e-9);
    }
}

TEST(ToxicitySearch, DecadeStepsKeepTheLastTwoPoints) {
    // Accumulations (in units of the target) of successive passes and the bracket after each:
    // pass numbers of its low and high ends.
    struct Case {
        const char* name;
        double start;
        std::vector<double> accumulation;
        std::vector<int> low, high;
        std::vector<bool> bracketed;
    };
    const Case cases[] = {
        {"climbing", 1e-10, {0.001, 0.01, 0.1, 1.5}, {1, 1, 2, 2}, {1, 2, 3, 4}, {false, false, false, true}},
        {"falling", 1e-6, {100, 10, 0.5}, {1, 2, 3}, {1, 1, 1}, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = MakeFixture();
        SearchState state;
        std::vector<double> metal = {0.0, c.start};  // by pass number
        for (size_t k = 1; k <= c.accumulation.size(); ++k) {
            SCOPED_TRACE("pass " + std::to_string(k));
            Evaluate(f, state, metal[k], c.accumulation[k - 1] * kTarget, kTarget, 4, static_cast<int16_t>(k));
            metal.push_back(f.obsTotal[f.cu]);
            const SearchBracket& b = state.Bracket[4];
            EXPECT_EQ(b.Bracketed, c.bracketed[k - 1]);
            EXPECT_EQ(b.CuLow, metal[c.low[k - 1]]);
            EXPECT_EQ(b.CuHigh, metal[c.high[k - 1]]);
            if (!b.Bracketed) {
                EXPECT_DOUBLE_EQ(metal[k + 1], metal[k] * (c.accumulation[k - 1] < 1 ? 10 : 0.1));
            }
        }
    }
}

TEST(ToxicitySearch, AFullHistoryDropsThePointFarthestBeyondTheSlope) {
    // The Langmuir numbers of the single-site test: slope 1 / 1.44 = 0.694, new x = -1/12.
    struct Case {
        const char* name;
        double before[4];
        double after[4];
    };
    const double nx = -1.0 / 12;
    const Case cases[] = {
        {"last of slots 1..3 beyond the slope", {-5, -2, 0.3, 2}, {-5, nx, 0.3, 2}},
        {"slot 4 is never dropped", {-5, 0.1, 0.3, 9}, {nx, 0.1, 0.3, 9}},
        {"slot 1 when none is beyond", {-0.5, -0.2, 0.3, 2}, {-0.2, nx, 0.3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = MakeFixture();
        SearchState state;
        state.HistoryCount = 4;
        for (int i = 1; i <= 4; ++i) state.HistoryX[i] = c.before[i - 1];
        state.Bracket[4] = Bracketed(0.1, -2e-13, 0.5, 1e-12 / 12);
        Evaluate(f, state, 0.2, 1e-12 / 6, 0.25e-12, 4, 6);
        ASSERT_EQ(state.HistoryCount, 4);
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(state.HistoryX[i], c.after[i - 1], 1e-6) << i;
    }
}

TEST(ToxicitySearch, PassOneClearsTheHistory) {
    Fixture f = MakeFixture();
    SearchState state;
    state.HistoryCount = 4;
    for (int i = 1; i <= 4; ++i) state.HistoryX[i] = i;
    const PassResult r = Evaluate(f, state, 1e-8, 0.9e-8, kTarget, 3, 1);
    EXPECT_EQ(state.HistoryCount, 1);
    EXPECT_DOUBLE_EQ(state.HistoryX[1], 1e6 * r.Diff / kSites);
    EXPECT_DOUBLE_EQ(state.HistoryY[1], 1e6 * 1e-8);
    EXPECT_EQ(state.HistoryX[2], 0.0);
}

TEST(ToxicitySearch, ConvergenceNeedsFractStrictlyBelowTheCriterion) {
    struct Case {
        const char* name;
        double accumulation;  // target 1, so Fract = |accumulation - 1| (exact in 32 bits)
        bool notConverged;
        bool done;
    };
    const Case cases[] = {
        {"Fract equal to ConvCrit above the target", 1.25, false, false},
        {"Fract equal to ConvCrit below the target", 0.75, false, false},
        {"Fract just below ConvCrit", 1.2499999, false, true},
        {"Fract above ConvCrit", 1.5, false, false},
        {"a failed solve ends the search", 1.5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = MakeFixture();
        SearchState state;
        f.obsTotal[f.cu] = 1e-7;
        f.chem.SpeciesConc[f.blCu] = c.accumulation;
        PassInput input;
        input.ObsCritBL = 1.0;
        input.ConvCrit = 0.25f;
        input.NotConverged = c.notConverged;
        const PassResult r = EvaluatePass(f.system, f.chem, f.names, f.obsTotal, state, input, nullptr, nullptr);
        EXPECT_EQ(r.Done, c.done);
        EXPECT_FALSE(r.GaveUp);
        if (c.done)
            EXPECT_EQ(f.obsTotal[f.cu], 1e-7);
        else
            EXPECT_NE(f.obsTotal[f.cu], 1e-7);
    }
}

TEST(ToxicitySearch, LA50AdjustmentModes) {
    // Site total 2e6, so the linear term is 2 * A * (v - B); target 0.2, C = 0.5.
    enum Slot { IonicStrength, Species, NoSlot };
    struct Case {
        const char* name;
        int16_t mode;
        Slot slot;
        double a, b, value;
        double expected;
    };
    const Case cases[] = {
        {"no adjustment", 0, IonicStrength, 0.5, 0.1, 0.05, 0.2},
        {"linear lowers: 2*0.5*(0.05-0.1) + 0.2", 1, IonicStrength, 0.5, 0.1, 0.05, 0.15},
        {"linear never raises", 1, IonicStrength, 0.5, 0.1, 0.3, 0.2},
        {"linear never below C times: 2*0.5*(0.1-0.7) + 0.2 = -0.4", 1, IonicStrength, 0.5, 0.7, 0.1, 0.1},
        {"linear on a species", 1, Species, 0.5, 0.1, 0.05, 0.15},
        {"a name that is no species leaves the target", 1, NoSlot, 0.5, 0.1, 0.05, 0.2},
        {"log: 10^(2*(-4+3)) * 0.2", 2, IonicStrength, 2.0, 1e-3, 1e-4, 0.002},
        {"log on a species", 2, Species, 2.0, 1e-3, 1e-4, 0.002},
        {"log with B not above the value", 2, IonicStrength, 2.0, 1e-3, 1e-3, 0.2},
        {"log of 0 leaves the target", 2, IonicStrength, 2.0, 1e-3, 0.0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = MakeFixture(2e6);
        const int16_t ionic = static_cast<int16_t>(f.system.NSpecies + 2);
        f.system.LA50AdjustMode = c.mode;
        f.system.LA50AdjustVar = c.slot == IonicStrength ? ionic : c.slot == Species ? f.blCu : int16_t{0};
        f.system.LA50AdjustA = c.a;
        f.system.LA50AdjustB = c.b;
        f.system.LA50AdjustC = 0.5;
        // The slot not named holds a value that would give another target.
        f.chem.SpeciesConc[ionic] = c.slot == IonicStrength ? c.value : 7.0;
        f.chem.SpeciesConc[f.blCu] = c.slot == Species ? c.value : 7.0;
        f.chem.SpeciesConc[0] = c.value;
        SearchState state;
        f.obsTotal[f.cu] = 1e-7;
        PassInput input;
        input.ObsCritBL = 0.2;
        const PassResult r = EvaluatePass(f.system, f.chem, f.names, f.obsTotal, state, input, nullptr, nullptr);
        EXPECT_NEAR(r.CritBLAdj, c.expected, c.expected * 1e-12);
    }
}

TEST(ToxicitySearch, AccumulationSkipsSpeciesMarkedN) {
    SystemBuilder b;
    const int16_t cu = b.Component("Cu", 2, CompMassBalance);
    const int16_t bl = b.Component("BL", -1, CompMassBalance);
    const int16_t s1 = b.Species("BL-Cu", {{cu, 1}, {bl, 1}}, 7);
    const int16_t s2 = b.Species("BL-CuOH", {{cu, 1}, {bl, 1}}, 5);
    const int16_t s3 = b.Species("BL-CuCO3", {{cu, 1}, {bl, 1}}, 4);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    system.MetalName = "Cu";
    system.BLName = "BL";
    system.NBoundMetals = 3;
    system.BoundMetalNames[1] = "BL-Cu";
    system.BoundMetalNames[2] = "BL-CuOH";
    system.BoundMetalNames[3] = "BL-CuCO3";
    system.BoundMetalFlag[1] = -1;
    system.BoundMetalFlag[2] = 0;
    system.BoundMetalFlag[3] = -1;
    chem.SpeciesConc[s1] = 1e-7;
    chem.SpeciesConc[s2] = 2e-7;
    chem.SpeciesConc[s3] = 4e-7;
    Table1<double> obsTotal(MaxComp);
    obsTotal[cu] = 1e-6;
    obsTotal[bl] = 1e-6;
    SearchState state;
    PassInput input;
    input.ObsCritBL = 1e-6;
    const PassResult r = EvaluatePass(system, chem, ResolveNames(system), obsTotal, state, input, nullptr, nullptr);
    EXPECT_FLOAT_EQ(r.TKXConc, 5e-7f);
    EXPECT_DOUBLE_EQ(r.Diff, static_cast<double>(r.TKXConc) - 1e-6);
    EXPECT_DOUBLE_EQ(r.Fract, -r.Diff / 1e-6);
}

TEST(ToxicitySearch, SearchesThatCannotGoOnGiveUp) {
    struct Case {
        const char* name;
        double metal;
        double accumulation;
        double target;
        int16_t metalIndex;  // -1: the fixture's
        int16_t blIndex;
        const char* message;
    };
    const Case cases[] = {
        {"zero target", 1e-8, 1e-9, 0.0, -1, -1, "The critical accumulation is not above 0."},
        {"decade step beyond the largest double", 1e308, 1e-9, kTarget, -1, -1,
         "The target cannot be bracketed: the metal total leaves the range of a double."},
        {"decade step to 0", std::numeric_limits<double>::denorm_min(), 1e-7, kTarget, -1, -1,
         "The target cannot be bracketed: the metal total leaves the range of a double."},
        {"no metal component", 1e-8, 1e-9, kTarget, 0, -1, "The metal \"Cu\" is not a component."},
        {"no biotic-ligand component", 1e-8, 1e-9, kTarget, -1, 3, "The biotic ligand \"BL\" is not a component."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = MakeFixture();
        if (c.metalIndex >= 0) f.names.MetalIndex = c.metalIndex;
        if (c.blIndex >= 0) f.names.BLIndex = c.blIndex;
        SearchState state;
        const PassResult r = Evaluate(f, state, c.metal, c.accumulation, c.target, 4, 1);
        EXPECT_TRUE(r.Done);
        EXPECT_TRUE(r.GaveUp);
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(f.obsTotal[f.cu], c.metal);
    }
}

TEST(ToxicitySearch, DegenerateBracketFallsBackToHalving) {
    // Equal Diff at both ends leaves regula falsi without a value.
    Fixture f = MakeFixture();
    SearchState state;
    state.Bracket[1] = Bracketed(1e-8, -1e-9, 2e-8, -1e-9);
    const double accumulation = static_cast<double>(static_cast<float>(0.9e-8));
    state.Bracket[1].BLHigh = accumulation - kTarget;
    const PassResult r = Evaluate(f, state, 1e-8, 0.9e-8, kTarget, 1, 5);
    ASSERT_FALSE(r.Done);
    EXPECT_DOUBLE_EQ(f.obsTotal[f.cu], 1.5e-8);
}

class RecordingTrace final : public Trace {
public:
    explicit RecordingTrace(int16_t level) : level_(level) {}
    bool Wants(int16_t routineLevel) const override { return level_ == 1 || level_ == routineLevel; }
    void Write(std::string_view tag, std::string_view message) override {
        text_ += std::string(tag) + "|" + std::string(message) + "\n";
    }
    std::string Number(double value) const override { return NumberText(value); }
    const std::string& Text() const { return text_; }

private:
    int16_t level_;
    std::string text_;
};

TEST(ToxicitySearch, TracesAndConsoleLines) {
    // Target 0.5, accumulation 0.75: Diff 0.25, Fract 0.5; A1 steps down a decade from 1e-7.
    const std::string mainLines =
        "main|After Diff, Diff 0.25\nmain|After Diff, CritBL 0.5\nmain|After Diff, Fract 0.5\n"
        "main|After Diff, ConvCrit 0.25\n";
    const std::string a1Lines =
        "A1Cu|Iter:   1\nA1Cu|CuLow:   1E-7\nA1Cu|CuHigh:  1E-7\nA1Cu|BLLow:   0.25\n"
        "A1Cu|BLHigh:  0.25\nA1Cu|NextMe: " +
        NumberText(1e-7 * 0.1) + "\n";
    struct Case {
        int16_t level;
        int16_t algorithm;
        std::string expected;
    };
    const Case cases[] = {{1, 1, mainLines + a1Lines}, {2, 1, mainLines}, {1, 4, mainLines}, {3, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " A" + std::to_string(c.algorithm));
        Fixture f = MakeFixture();
        f.obsTotal[f.cu] = 1e-7;
        f.chem.SpeciesConc[f.blCu] = 0.75;
        SearchState state;
        PassInput input;
        input.ObsCritBL = 0.5;
        input.ConvCrit = 0.25f;
        input.SearchAlgorithm = c.algorithm;
        input.Quiet = false;
        RecordingTrace trace(c.level);
        RecordingConsole console;
        EvaluatePass(f.system, f.chem, f.names, f.obsTotal, state, input, &trace, &console);
        EXPECT_EQ(trace.Text(), c.expected);
        EXPECT_EQ(console.Text(), "LC50 % Error:   50.000\nDiff 0.25\nCritBL 0.5\n");
    }
}

TEST(ToxicitySearch, CriterionTraceShowsTheDigitsOfThe32BitValue) {
    // Widened to 64 bits, 0.001f would read 0.00100000004749745.
    const std::pair<float, const char*> cases[] = {{0.001f, " 0.001"}, {0.0001f, " 0.0001"}, {1e-7f, " 1E-7"}};
    for (const auto& [convCrit, text] : cases) {
        SCOPED_TRACE(text);
        Fixture f = MakeFixture();
        f.obsTotal[f.cu] = 1e-7;
        SearchState state;
        PassInput input;
        input.ObsCritBL = kTarget;
        input.ConvCrit = convCrit;
        RecordingTrace trace(2);
        EvaluatePass(f.system, f.chem, f.names, f.obsTotal, state, input, &trace, nullptr);
        EXPECT_NE(trace.Text().find(std::string("main|After Diff, ConvCrit") + text + "\n"), std::string::npos)
            << trace.Text();
    }
}

TEST(ToxicitySearch, QuietPassPrintsNothing) {
    Fixture f = MakeFixture();
    f.obsTotal[f.cu] = 1e-7;
    SearchState state;
    PassInput input;
    input.ObsCritBL = kTarget;
    RecordingConsole console;
    EvaluatePass(f.system, f.chem, f.names, f.obsTotal, state, input, nullptr, &console);
    EXPECT_EQ(console.Text(), "");
}

TEST(Interpolation, ValueAtZero) {
    struct Case {
        const char* name;
        bool spline;
        std::vector<double> x, y;
        double expected;
    };
    auto cubic = [](double x) { return 1 + 2 * x + 3 * x * x + 4 * x * x * x; };
    const Case cases[] = {
        {"Neville reproduces a cubic", false, {-2, -1, 1, 3}, {cubic(-2), cubic(-1), cubic(1), cubic(3)}, 1.0},
        {"Neville with two points is the secant", false, {-1, 3}, {0, 4}, 1.0},
        {"Neville with equal x", false, {-2, 1, 1, 3}, {1, 2, 3, 4}, -999.0},
        // Natural spline, h = 2: 8 m1 + 2 m2 = 6 (0 - 1/2), m1 = m2 by symmetry, so m = -0.3 and
        // the midpoint value is 1 - h^2 m / 8 = 1.15.
        {"spline by hand", true, {-3, -1, 1, 3}, {0, 1, 1, 0}, 1.15},
        {"spline reproduces a line beyond its points", true, {1, 2, 4, 7}, {5, 7, 11, 17}, 3.0},
        {"spline through a point at 0", true, {-1, 0, 2, 5}, {4, -2.5, 7, 1}, -2.5},
        // Three points, h = 1.5: 2 (1.5 + 1.5) m1 = 6 ((8 - 1) / 1.5 - (1 - 3) / 1.5), m1 = 6; on
        // [-0.5, 1] at 0: 6 / (6 * 1.5) + (1 / 1.5 - 6 * 1.5 / 6) * 1 + 8 / 1.5 * 0.5 = 2.5.
        {"spline through three points", true, {-2, -0.5, 1}, {3, 1, 8}, 2.5},
        {"spline with equal x", true, {-2, 1, 1, 3}, {1, 2, 3, 4}, -999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double v = c.spline ? SplineAtZero(c.x, c.y) : NevilleAtZero(c.x, c.y);
        EXPECT_NEAR(v, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
    }
}

}  // namespace
}  // namespace tkx
