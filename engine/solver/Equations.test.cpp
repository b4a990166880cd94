// The residuals and the Jacobian gathered in one pass over the species must be, bit for bit, the
// sums taken entry by entry over the members of each balance in increasing species order: the
// order of the additions decides the last bits, and with them the solver's path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "solver/Activity.h"
#include "solver/Equations.h"
#include "solver/Power.h"
#include "solver/SolidPhases.h"
#include "solver/Veska.h"
#include "testsupport/SeawaterExample.h"
#include "testsupport/TestSystems.h"

namespace tkx {
namespace {

using test::SetTotals;
using test::SystemBuilder;

// Calculated total minus expected total of every entry, summed member by member.
std::vector<double> ResidualsByMembers(const ChemicalSystem& system, const ChemicalState& chem,
                                       const SolverState& state) {
    std::vector<double> residual(state.NBalance + 1, 0.0);
    for (int16_t i = 1; i <= state.NBalance; ++i) {
        double calc = 0.0;
        double expected = 0.0;
        for (const BalanceTerm& member : state.BalanceMembers[i]) {
            const int16_t s = member.Species;
            calc += static_cast<double>(member.Coef) * chem.SpeciesConc[s] * system.CompartmentSize[s];
            if (s <= system.NComp) {
                expected +=
                    static_cast<double>(system.SiteDensity[s]) * chem.CompTotal[s] * static_cast<double>(member.Coef);
            }
        }
        residual[i] = chem.ComponentType[state.BalanceOrder[i]] == CompMassBalance ? calc - expected : 0.0;
    }
    return residual;
}

// Checks the one-pass evaluation against the member sums and JacobianAA at the system's current
// concentrations, then at concentrations moved by the given factors.
void ExpectOnePassMatches(ChemicalSystem& system, ChemicalState& chem, SolverState& state) {
    const SolverContext context;
    const double factors[] = {1.0, 1.7, 0.31, 1e-3, 40.0};
    for (const double factor : factors) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        for (int16_t k = 1; k <= state.NUnknown; k += 2) chem.SpeciesConc[state.BalanceOrder[k]] *= factor;
        double ionicStrength = 0.0;
        ASSERT_TRUE(CalcSpeciesConc(system, chem, state, ionicStrength, context).Ok);
        float maxError = 0.0f;
        int16_t maxErrorComp = 0;
        CalcResidualAndJacobian(system, chem, state, maxError, maxErrorComp, context);
        const SolverState onePass = state;

        const std::vector<double> residual = ResidualsByMembers(system, chem, state);
        float separateError = 0.0f;
        int16_t separateComp = 0;
        CalcResidual(system, chem, state, separateError, separateComp, context);
        JacobianAA(system, chem, state);
        EXPECT_EQ(maxError, separateError);
        EXPECT_EQ(maxErrorComp, separateComp);
        for (int16_t i = 1; i <= state.NBalance; ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            if (chem.ComponentType[state.BalanceOrder[i]] == CompMassBalance) {
                EXPECT_EQ(onePass.Residual[i], residual[i]);
            }
            EXPECT_EQ(onePass.Residual[i], state.Residual[i]);
        }
        for (int16_t i = 1; i <= state.NUnknown; ++i) {
            EXPECT_EQ(onePass.JacobianNonZero[i], state.JacobianNonZero[i]) << "row " << i;
            for (int16_t j = 1; j <= state.NUnknown; ++j) {
                EXPECT_EQ(onePass.Jacobian[i][j], state.Jacobian[i][j]) << "cell " << i << "," << j;
            }
        }
    }
}

// Every complex as the mass-action law writes it: the product of its components' activities
// raised to their coefficients, in the order of its reaction, times K over its coefficient.
void ExpectComplexesFromTheirReactions(const ChemicalSystem& system, const ChemicalState& chem,
                                       const SolverState& state) {
    ASSERT_FALSE(state.Complexes.empty());
    for (const ComplexPass& complex : state.Complexes) {
        const int16_t e = complex.Species;
        double product = 1.0;
        for (const ReactionTerm& term : state.ReactionComps[e]) {
            product *= Power(state.ActivityCoef[term.Comp] * chem.SpeciesConc[term.Comp], term);
        }
        const double expected = product * static_cast<double>(state.WorkK[e]) / state.ActivityCoef[e];
        EXPECT_EQ(chem.SpeciesConc[e], expected) << system.SpeciesName[e];
    }
}

TEST(MassAction, ComplexesAreTheProductsOfTheirPowers) {
    // Complexes of 0 to 5 factors, whole and other exponents, the same power in several
    // complexes; the second system has the first one's lists but other coefficients, and the third
    // a present solid, so that one state's pass is laid out anew for each.
    struct Case {
        const char* name;
        float second;  // the coefficient of B in the complexes that take it
        bool solid;
    };
    const Case cases[] = {{"exponents 2 and 1.5", 2.0f, false},
                          {"the same lists with -3 and 0.5", -3.0f, false},
                          {"exponent 0.5 again", 0.5f, false},
                          {"a present solid", 2.0f, true}};
    SolverState state;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemBuilder b;
        const int16_t h = b.Component("H", 1, CompFixedActivity, ActivityDavies);
        const int16_t a = b.Component("A", 2, CompMassBalance, ActivityDavies);
        const int16_t x = b.Component("B", -1, CompMassBalance, ActivityDebyeHuckel);
        const int16_t y = b.Component("C", -2, CompMassBalance, ActivityDavies);
        b.Species("Neutral", {}, 0.5);
        b.Species("OH", {{h, -1}}, -13.9, ActivityDavies);
        b.Species("AB", {{a, 1}, {x, c.second}}, 3.1, ActivityDavies);
        b.Species("AC", {{a, 1}, {y, 1}}, 2.2, ActivityDavies);
        b.Species("ABC", {{a, 1}, {x, c.second}, {y, 1}}, 5.3, ActivityDavies);
        b.Species("AOH", {{a, 1}, {h, -2}, {x, 1}, {y, 1.5f}}, -4.2, ActivityDavies);
        b.Species("A2BCH", {{a, 2}, {x, c.second}, {y, 1}, {h, 1}, {x, 1}}, 6.6, ActivityDavies);
        b.Species("HC", {{h, 1}, {y, 1}}, 10.3, ActivityDavies);
        if (c.solid) b.Phase("AC(s)", {{a, 1}, {y, 1}}, -6.0, 1e-3f);
        ChemicalSystem system = b.Build();
        // Each case is another definition to the state, which keeps its tables while the
        // definition and its version are those it built them from (every case's system may
        // stand at the same address).
        system.DefinitionVersion = static_cast<int32_t>(&c - cases) + 1;
        ChemicalState chem = StartState(system);
        SetTotals(system, chem, {{h, 1e-8}, {a, 2e-3}, {x, 0.4}, {y, 3e-3}});
        TempCorrection(system, chem);
        SSaturate(system, chem, state, ZeroTotalComponents(system, chem));
        double ionicStrength = 0.0;
        ASSERT_TRUE(FirstGuess(system, chem, state, ionicStrength, SolverContext{}).Ok);
        ASSERT_TRUE(CalcSpeciesConc(system, chem, state, ionicStrength, SolverContext{}).Ok);
        ExpectComplexesFromTheirReactions(system, chem, state);
        if (c.solid) continue;
        ASSERT_TRUE(VESKA(system, chem, state, SolverContext{}).Ok);
        ExpectComplexesFromTheirReactions(system, chem, state);
    }
}

TEST(OnePassEvaluation, MatchesTheSumsEntryByEntry) {
    struct Case {
        const char* name;
        std::function<ChemicalSystem(ChemicalState&)> make;
    };
    const Case cases[] = {
        {"coefficients other than 1, a balance apart from the reaction, a surface compartment of 0.25 kg",
         [](ChemicalState& chem) {
             SystemBuilder b;
             const int16_t h = b.Component("H", 1, CompFixedActivity);
             const int16_t cu = b.Component("Cu", 2, CompMassBalance, ActivityDavies);
             const int16_t co3 = b.Component("CO3", -2, CompMassBalance, ActivityDavies);
             const int16_t cl = b.Component("Cl", -1, CompMassBalance, ActivityDavies);
             const int16_t site = b.Component("S", -1, CompMassBalance, ActivityNone, 1, 0.5f);
             b.Species("HCO3", {{h, 1}, {co3, 1}}, 10.3, ActivityDavies);
             b.Species("Cu2OH2", {{cu, 2}, {h, -2}}, -10.6, ActivityDavies);
             b.Species("CuCO3_2", {{cu, 1}, {co3, 2}}, 10.2, ActivityDavies);
             const int16_t cucl3 = b.Species("CuCl3", {{cu, 1}, {cl, 3}}, 2.3, ActivityDavies);
             b.Species("CuCl1.5", {{cu, 1}, {cl, 1.5f}}, 1.1, ActivityDavies);
             b.Species("S2Cu", {{site, 2}, {cu, 1}}, 9.0, ActivityNone, 1);
             ChemicalSystem system = b.Build();
             chem = StartState(system);
             // CuCl3 counts twice in the Cl balance (the "3:2" form of the parameter file), so
             // the Jacobian is not symmetric.
             system.BalanceStoich[cl][cucl3] = 2.0f;
             system.CompartmentAmount[2] = 0.25;
             for (int16_t s = 1; s <= system.NSpecies; ++s) {
                 if (system.SpeciesType[s] == 1) system.CompartmentSize[s] = 0.25f;
             }
             SetTotals(system, chem, {{h, 1e-8}, {cu, 1e-6}, {co3, 2e-3}, {cl, 0.5}, {site, 1e-5}});
             return system;
         }},
        {"a present solid, whose phase rewrites the other species",
         [](ChemicalState& chem) {
             SystemBuilder b;
             const int16_t h = b.Component("H", 1, CompFixedActivity);
             const int16_t ca = b.Component("Ca", 2, CompMassBalance);
             const int16_t co3 = b.Component("CO3", -2, CompMassBalance);
             const int16_t so4 = b.Component("SO4", -2, CompMassBalance);
             b.Species("HCO3", {{h, 1}, {co3, 1}}, 10.329);
             b.Species("CaSO4", {{ca, 1}, {so4, 1}}, 2.3);
             b.Species("CaHCO3", {{ca, 1}, {co3, 1}, {h, 1}}, 11.6);
             b.Phase("Calcite", {{ca, 1}, {co3, 1}}, -8.48, 1e-3f);
             ChemicalSystem system = b.Build();
             chem = StartState(system);
             SetTotals(system, chem, {{h, 1e-8}, {ca, 2e-3}, {co3, 2e-3}, {so4, 1e-3}});
             return system;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChemicalState chem;
        ChemicalSystem system = c.make(chem);
        SolverState state;
        TempCorrection(system, chem);
        SSaturate(system, chem, state, ZeroTotalComponents(system, chem));
        double ionicStrength = 0.0;
        ASSERT_TRUE(FirstGuess(system, chem, state, ionicStrength, SolverContext{}).Ok);
        ExpectOnePassMatches(system, chem, state);
    }
}

TEST(OnePassEvaluation, MatchesTheSumsEntryByEntryOnTheBundledExamples) {
    // The humic example's database species count in the balances but not in the Jacobian.
    struct Example {
        const char* samples;
        const char* paramFile;
    };
    for (const Example& bundled : {Example{"seawater_samples.txt", "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat"},
                                   Example{"seawater_humic_samples.txt", "TKX_humic_M-edulis_seawater.dat"}})
        for (int sample = 1; sample <= 4; ++sample) {
            SCOPED_TRACE(std::string(bundled.paramFile) + ", sample " + std::to_string(sample));
            test::SeawaterExample example;
            ASSERT_EQ(example.Open(bundled.samples, bundled.paramFile), "");
            for (int k = 1; k < sample; ++k) ASSERT_EQ(example.Next(), "");
            ASSERT_EQ(example.Next(), "");
            SolverState state;
            ChemicalSystem system = example.system;
            ChemicalState chem = example.chem;
            if (sample % 2 == 0) {
                // At the solution, where the sums cancel.
                ASSERT_TRUE(VESKA(system, chem, state, SolverContext{}).Ok);
            } else {
                TempCorrection(system, chem);
                SSaturate(system, chem, state, ZeroTotalComponents(system, chem));
                double ionicStrength = 0.0;
                ASSERT_TRUE(FirstGuess(system, chem, state, ionicStrength, SolverContext{}).Ok);
            }
            ExpectOnePassMatches(system, chem, state);
        }
}

}  // namespace
}  // namespace tkx
