// The bundled sea-water example solved sample by sample, as a run does it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chemsys/ParameterFile.h"
#include "input/ObservationFile.h"
#include "solver/Activity.h"
#include "solver/Veska.h"
#include "testsupport/SeawaterExample.h"

namespace tkx {
namespace {

TEST(BundledExample, EverySampleSolvesAndItsBalancesClose) {
    // From the starting concentrations as set, and from the balance-total start.
    for (const int16_t startPasses : {int16_t{0}, SolverContext{}.StartPasses})
        for (const char* samples : {"seawater_samples.txt", "seawater_samples.tkx"}) {
            SCOPED_TRACE(std::string(samples) + ", start passes " + std::to_string(startPasses));
            test::SeawaterExample example;
            ASSERT_EQ(example.Open(samples), "");
            SolverState state;
            SolverContext context;
            context.StartPasses = startPasses;
            for (int32_t obs = 1; obs <= example.file.ObsCount; ++obs) {
                SCOPED_TRACE(obs);
                ASSERT_EQ(example.Next(), "");
                ChemicalSystem& system = example.system;
                ChemicalState& chem = example.chem;
                const Outcome result = VESKA(system, chem, state, context);
                ASSERT_TRUE(result.Ok) << result.Message;

                // Every mass balance closes to the criterion, recounted from the species.
                for (int16_t c = 1; c <= system.NComp; ++c) {
                    if (chem.ComponentType[c] != CompMassBalance) continue;
                    double calc = 0.0;
                    double absSum = 0.0;
                    for (int16_t s = 1; s <= system.NSpecies; ++s) {
                        const double term = static_cast<double>(system.BalanceStoich[c][s]) * chem.SpeciesConc[s] *
                                            system.CompartmentSize[s];
                        calc += term;
                        absSum += std::fabs(term);
                    }
                    if (absSum == 0.0) continue;
                    const double expected = static_cast<double>(system.SiteDensity[c]) * chem.CompTotal[c];
                    EXPECT_LT(std::fabs(calc - expected) / absSum, system.ConvCriterion) << system.SpeciesName[c];
                }
                // The charge slots agree with a recount over the aqueous species.
                double net = 0.0, positive = 0.0, negative = 0.0, s2 = 0.0;
                for (int16_t s = 1; s <= system.NSpecies; ++s) {
                    if (system.SpeciesType[s] != 0) continue;
                    const double m = system.Charge[s] * chem.SpeciesConc[s];
                    net += m;
                    (system.Charge[s] < 0 ? negative : positive) += m;
                    s2 += system.Charge[s] * m;
                }
                const int16_t n = system.NSpecies;
                EXPECT_NEAR(chem.SpeciesConc[n + 1], net, 1e-12);
                EXPECT_NEAR(chem.SpeciesConc[n + 2], 0.5 * s2, 1e-12);
                EXPECT_NEAR(chem.SpeciesConc[n + 3], positive, 1e-12);
                EXPECT_NEAR(chem.SpeciesConc[n + 4], negative, 1e-12);

                // Started from its own solution (no balance-total start, which would leave it), the
                // solve meets the criterion at its first step.
                SolverContext fromSolution;
                fromSolution.StartPasses = 0;
                ASSERT_TRUE(VESKA(system, chem, state, fromSolution).Ok);
                EXPECT_EQ(chem.SpeciesConc[0], 1.0);
            }
        }
}

// A mass-balance component with a total of exactly 0 (a water without DOC, without aluminium or
// iron) takes no part in the solve: the result is the limit of a vanishing total.
TEST(BundledExample, ZeroTotalsSolveAsTheLimitOfVanishingTotals) {
    struct Case {
        const char* what;
        std::vector<std::string> components;
    };
    const Case cases[] = {
        {"no DOC", {"DOC1", "DOC2", "DOC3", "DOC4"}},
        {"no aluminium", {"Al"}},
        {"no iron", {"FeIII"}},
        {"none of them", {"DOC1", "DOC2", "DOC3", "DOC4", "Al", "FeIII"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SeawaterExample example;
        ASSERT_EQ(example.Open("seawater_samples.txt"), "");
        ChemicalSystem& system = example.system;
        ChemicalState& chem = example.chem;
        // Tight enough that two solves agree far below the comparison's tolerance.
        system.ConvCriterion = 1e-12f;
        for (int32_t obs = 1; obs <= example.file.ObsCount; ++obs) {
            SCOPED_TRACE(obs);
            ASSERT_EQ(example.Next(), "");
            const Table1<double> totals = example.obs.ObsTotal;
            auto solveWith = [&](double total, double& freeCu, bool& ok) {
                SolverState state;
                SetComponentTotals(system, chem, totals);
                for (const std::string& name : c.components) {
                    SetComponentTotal(system, chem, FindSpecies(system, name), total);
                }
                const Outcome result = VESKA(system, chem, state, SolverContext{});
                ok = result.Ok;
                freeCu = chem.SpeciesConc[example.names.MetalIndex];
                EXPECT_TRUE(result.Ok) << result.Message;
            };
            double zero = 0.0, limit = 0.0;
            bool zeroOk = false, limitOk = false;
            solveWith(0.0, zero, zeroOk);
            for (const std::string& name : c.components) {
                const int16_t k = FindSpecies(system, name);
                EXPECT_EQ(chem.SpeciesConc[k], 0.0) << name;
                for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
                    if (system.ReactionStoich[k][s] != 0.0f) {
                        EXPECT_EQ(chem.SpeciesConc[s], 0.0) << system.SpeciesName[s];
                    }
                }
            }
            solveWith(1e-12, limit, limitOk);
            ASSERT_TRUE(zeroOk && limitOk);
            EXPECT_NEAR(zero, limit, 1e-6 * limit);
        }
    }
}

}  // namespace
}  // namespace tkx
