/*
 * Checks the corrections against values worked out by hand, on small systems put together with
 * SystemBuilder. The tests set concentrations, temperature or correction data directly after the
 * build, call one function and compare its results. They cover the temperature correction, the
 * single-charge coefficient functions, the charge sums, the list pools and the two failure
 * messages.
 */
#include "solver/Activity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/TestSystems.h"

namespace tkx {
namespace {

// Both species get the same DeltaH and differ in their flag, so the second one shows that the flag
// alone decides whether a constant is corrected.
TEST(TempCorrection, FollowsVanTHoffAndLeavesUncorrectedConstants) {
    test::SystemBuilder b;
    const int16_t h = b.Component("H", 1, CompFixedActivity);
    const int16_t oh = b.Species("OH", {{h, -1}}, -13.997);
    const int16_t other = b.Species("X", {{h, 1}}, 2.0);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    system.TempCorrect[oh] = 1;
    system.DeltaH[oh] = 55810.0f;
    system.TempCorrect[other] = 0;
    system.DeltaH[other] = 55810.0f;
    chem.Temperature = 283.0f;
    TempCorrection(system, chem);
    // By hand: (1/298.15 - 1/283) * 55810 / 8.314 = -1.205302, i.e. -0.523452 in log10 units.
    EXPECT_NEAR(std::log10(chem.CorrectedK[oh]), -13.997 - 0.523452, 1e-5);
    // Exact equality holds because an uncorrected constant is copied without any arithmetic.
    EXPECT_EQ(chem.CorrectedK[other], system.FormationK[other]);
}

// The tolerance of 5e-5 suits hand values rounded to five decimals. For charge 2 at I = 0.1,
// Debye-Huckel gives -0.5084 * 4 * 0.31623 / (1 + 1.98 * 0.31623) = -0.39547, hence 0.40228.
TEST(ActivityCoefficients, DaviesAndDebyeHuckelMatchHandValues) {
    struct Case {
        const char* name;
        double ionicStrength;
        float charge;
        double davies;  // 10^(-0.5 z^2 (sqrt I / (1 + sqrt I) - 0.2 I))
        double debyeHuckel;  // 10^(-A z^2 sqrt I / (1 + 0.99 |z| sqrt I)), A = 0.5084 at 298 K
    };
    const Case cases[] = {
        {"z = 1, I = 0.01", 0.01, 1.0f, 0.90270, 0.89896}, {"z = 2, I = 0.1", 0.1, 2.0f, 0.36266, 0.40228},
        {"z = -1, I = 0.7", 0.7, -1.0f, 0.69540, 0.58526}, {"neutral", 0.5, 0.0f, 1.0, 1.0},
        {"no ionic strength", 0.0, 2.0f, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Davies(c.ionicStrength, c.charge), c.davies, 5e-5);
        EXPECT_NEAR(DebyeHuckel(c.ionicStrength, c.charge, 298.0f), c.debyeHuckel, 5e-5);
    }
    // Far above the Davies range the positive log coefficient is replaced by 1.
    EXPECT_EQ(Davies(1000.0, 2.0f), 1.0);
}

TEST(ChargeBalance, SumsAqueousChargesOnly) {
    test::SystemBuilder b;
    const int16_t na = b.Component("Na", 1, CompMassBalance);
    const int16_t so4 = b.Component("SO4", -2, CompMassBalance);
    const int16_t site = b.Component("S", -1, CompMassBalance, ActivityNone, 1);
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    chem.SpeciesConc[na] = 0.03;
    chem.SpeciesConc[so4] = 0.01;
    // The site's concentration is large on purpose of the check: if it were counted, the net
    // charge would be 0.03 - 0.02 - 5 = -4.99 instead of 0.01.
    chem.SpeciesConc[site] = 5.0;
    double net = 0.0;
    double ionicStrength = 0.0;
    ChargeBalance(system, chem, net, ionicStrength);
    EXPECT_DOUBLE_EQ(net, 0.01);
    EXPECT_DOUBLE_EQ(ionicStrength, 0.5 * (0.03 + 4 * 0.01));
    EXPECT_DOUBLE_EQ(chem.SpeciesConc[system.NSpecies + 1], 0.01);
    EXPECT_DOUBLE_EQ(chem.SpeciesConc[system.NSpecies + 2], ionicStrength);
    EXPECT_DOUBLE_EQ(chem.SpeciesConc[system.NSpecies + 3], 0.03);
    // The negative sum is stored with its sign: -2 * 0.01.
    EXPECT_DOUBLE_EQ(chem.SpeciesConc[system.NSpecies + 4], -0.02);
}

// The mole-fraction pool is 1 + 3 = 4, so both of its members get 1 / 4. The other list has zero
// concentrations throughout, which exercises the replacement of an empty pool.
TEST(ActivityCoefficients, ListPoolsGiveMoleAndChargeFractions) {
    test::SystemBuilder b;
    const int16_t s1 = b.Component("S", -1, CompMassBalance, ActivityMoleFraction, 1);
    const int16_t x = b.Component("X", 2, CompMassBalance, ActivityChargeFraction, 1);
    const int16_t sh = b.Species("SH", {{s1, 1}}, 1.0, ActivityMoleFraction, 1);
    const int16_t x2 = b.Species("X2", {{x, 2}}, 1.0, ActivityChargeFraction, 1);
    b.List({s1, sh});
    b.List({x, x2});
    ChemicalSystem system = b.Build();
    ChemicalState chem = StartState(system);
    SolverState state;
    chem.SpeciesConc[s1] = 1.0;
    chem.SpeciesConc[sh] = 3.0;
    chem.SpeciesConc[x] = 0.0;
    chem.SpeciesConc[x2] = 0.0;
    // An assertion that stops the test, since the coefficients are not all filled in after a
    // failure.
    ASSERT_TRUE(CalcActivityCoefficients(system, chem, 0.1, state).Ok);
    EXPECT_DOUBLE_EQ(state.ActivityCoef[s1], 0.25);
    EXPECT_DOUBLE_EQ(state.ActivityCoef[sh], 0.25);
    // An empty charge pool counts as 1, so the coefficient is the charge itself.
    EXPECT_DOUBLE_EQ(state.ActivityCoef[x], 2.0);
    // X2 holds two X of charge 2, so its own charge is 4, and 4 / 1 = 4.
    EXPECT_DOUBLE_EQ(state.ActivityCoef[x2], 4.0);
}

// Covers both ways to fail: a list whose head has a method that is not a list fraction, and a
// species whose method number is not recognised.
TEST(ActivityCoefficients, RejectsBadMethods) {
    {
        test::SystemBuilder b;
        const int16_t s = b.Component("Site", -1, CompMassBalance, ActivityDavies, 1);
        const int16_t sh = b.Species("SiteH", {{s, 1}}, 1.0, ActivityMoleFraction, 1);
        // The head comes first, and its Davies method makes the list fail although the other
        // member has a fitting method. The message names the head.
        b.List({s, sh});
        ChemicalSystem system = b.Build();
        ChemicalState chem = StartState(system);
        SolverState state;
        const Outcome result = CalcActivityCoefficients(system, chem, 0.1, state);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, "The species Site has an inappropriate activity\rcorrection method specified.");
    }
    {
        test::SystemBuilder b;
        b.Component("Na", 1, CompMassBalance, ActivityDavies);
        // Method 7 matches no case in ClassOf. Na before it has a valid method, so the message
        // must pick out Q.
        b.Component("Q", 1, CompMassBalance, 7);
        ChemicalSystem system = b.Build();
        ChemicalState chem = StartState(system);
        SolverState state;
        const Outcome result = CalcActivityCoefficients(system, chem, 0.1, state);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, "Unknown activity correction method was specified for species Q");
    }
}

}  // namespace
}  // namespace tkx
