/*
 * Checks that solver tables reused from one solve to the next equal tables built from nothing. A
 * small carbonate system is run through a list of steps that switch its phases, set the Mg total
 * to zero or not, and scale the constants. One SolverState lives through the whole list while a
 * second is created at each step, and both go through SSaturate with equal inputs. Any difference
 * between them is therefore something left over from an earlier step.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "solver/SolidPhases.h"
#include "testsupport/TestSystems.h"

namespace tkx {
namespace {

using test::SystemBuilder;

// Ca, Mg and CO3 at a fixed pH with calcite and dolomite: with both present the second phase
// loses the first one's component, so every kind of constant step is taken.
struct CarbonateSystem {
    ChemicalSystem system;
    int16_t h, ca, mg, co3, calcite, dolomite;
};

// Components are added first because species and phases refer to them by the indexes the builder
// returns; Build comes last, once everything is registered.
CarbonateSystem MakeCarbonates() {
    SystemBuilder b;
    CarbonateSystem c;
    c.h = b.Component("H", 1, CompFixedActivity);
    c.ca = b.Component("Ca", 2, CompMassBalance);
    c.mg = b.Component("Mg", 2, CompMassBalance);
    c.co3 = b.Component("CO3", -2, CompMassBalance);
    b.Species("HCO3", {{c.h, 1}, {c.co3, 1}}, 10.329);
    b.Species("CaHCO3", {{c.ca, 1}, {c.h, 1}, {c.co3, 1}}, 11.43);
    b.Species("MgCO3", {{c.mg, 1}, {c.co3, 1}}, 2.98);
    c.calcite = b.Phase("Calcite", {{c.ca, 1}, {c.co3, 1}}, -8.48, 0.0f);
    // Shares Ca and CO3 with calcite. Taking calcite once out of dolomite leaves Mg 1 and CO3 2 -
    // 1 = 1, with log constant -17.09 + 8.48 = -8.61, so the two phases remain independent and can
    // both be present.
    c.dolomite = b.Phase("Dolomite", {{c.ca, 1}, {c.mg, 1}, {c.co3, 2}}, -17.09, 0.0f);
    c.system = b.Build();
    return c;
}

// Everything SSaturate builds that the evaluation reads.
void ExpectSameTables(const ChemicalSystem& system, const SolverState& kept, const SolverState& fresh) {
    // Indexes run from 1, so element 0 is not compared. Equality is exact even for floating-point
    // values: a kept table that differs by rounding alone fails.
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        EXPECT_EQ(kept.WorkK[s], fresh.WorkK[s]) << "species " << s;
        EXPECT_EQ(kept.SpeciesOff[s], fresh.SpeciesOff[s]) << "species " << s;
        for (int16_t c = 1; c <= system.NComp; ++c) {
            EXPECT_EQ(kept.WorkReactionStoich[s][c], fresh.WorkReactionStoich[s][c]);
            EXPECT_EQ(kept.WorkBalanceStoich[s][c], fresh.WorkBalanceStoich[s][c]);
        }
        // The size check must stop the helper here, since the loop below indexes both lists by the
        // length of the kept one. ASSERT leaves only this function, so the test still goes on to
        // its next step.
        ASSERT_EQ(kept.ReactionComps[s].size(), fresh.ReactionComps[s].size());
        for (std::size_t t = 0; t < kept.ReactionComps[s].size(); ++t) {
            EXPECT_EQ(kept.ReactionComps[s][t].Comp, fresh.ReactionComps[s][t].Comp);
            EXPECT_EQ(kept.ReactionComps[s][t].Coef, fresh.ReactionComps[s][t].Coef);
            EXPECT_EQ(kept.ReactionComps[s][t].Whole, fresh.ReactionComps[s][t].Whole);
        }
    }
    // Both counts must agree before the lists are walked, because NBalance from the kept state
    // bounds the loop over both.
    ASSERT_EQ(kept.NUnknown, fresh.NUnknown);
    ASSERT_EQ(kept.NBalance, fresh.NBalance);
    for (int16_t i = 1; i <= system.NComp; ++i) EXPECT_EQ(kept.BalanceOrder[i], fresh.BalanceOrder[i]);
    for (int16_t i = 1; i <= kept.NBalance; ++i) {
        ASSERT_EQ(kept.BalanceMembers[i].size(), fresh.BalanceMembers[i].size());
        for (std::size_t m = 0; m < kept.BalanceMembers[i].size(); ++m) {
            EXPECT_EQ(kept.BalanceMembers[i][m].Species, fresh.BalanceMembers[i][m].Species);
            EXPECT_EQ(kept.BalanceMembers[i][m].Coef, fresh.BalanceMembers[i][m].Coef);
            EXPECT_EQ(kept.BalanceMembers[i][m].FirstColumnTerm, fresh.BalanceMembers[i][m].FirstColumnTerm);
            EXPECT_EQ(kept.BalanceMembers[i][m].ColumnTermCount, fresh.BalanceMembers[i][m].ColumnTermCount);
        }
        ASSERT_EQ(kept.ColumnTerms[i].size(), fresh.ColumnTerms[i].size());
        for (std::size_t t = 0; t < kept.ColumnTerms[i].size(); ++t) {
            EXPECT_EQ(kept.ColumnTerms[i][t].Column, fresh.ColumnTerms[i][t].Column);
            EXPECT_EQ(kept.ColumnTerms[i][t].Coef, fresh.ColumnTerms[i][t].Coef);
        }
        EXPECT_EQ(kept.ColumnPattern[i], fresh.ColumnPattern[i]);
    }
    EXPECT_EQ(kept.Complexes.size(), fresh.Complexes.size());
    EXPECT_EQ(kept.CellTerms.size(), fresh.CellTerms.size());
    EXPECT_EQ(kept.CellSource, fresh.CellSource);
    EXPECT_EQ(kept.CellSums, fresh.CellSums);
    EXPECT_EQ(kept.EntryCalc, fresh.EntryCalc);
}

// A state that goes back and forth between phases present and absent, components left out and
// constants of other temperatures keeps tables equal to those a new state builds.
TEST(SSaturate, KeptTablesEqualNewlyBuiltOnes) {
    CarbonateSystem c = MakeCarbonates();
    struct Step {
        bool calcite, dolomite;
        double mgTotal;
        float kScale;  // the corrected constants of another temperature
    };
    // Steps 0 to 1 change only calcite; every later move also changes the scale. Steps 2 to 3 drop
    // both phases at once, and 5 to 6 remove calcite while dolomite stays. Mg is zero in steps 4
    // and 8, both without dolomite, and comes back in the step after each.
    const std::vector<Step> steps = {
        {false, false, 1e-3, 1.0f}, {true, false, 1e-3, 1.0f}, {true, true, 1e-3, 1.5f},
        {false, false, 1e-3, 2.0f}, {true, false, 0.0, 0.5f},  {true, true, 1e-3, 1.0f},
        {false, true, 1e-3, 3.0f},  {true, false, 1e-3, 0.7f}, {false, false, 0.0, 1.0f},
        {true, true, 1e-3, 1.1f},   {false, false, 1e-3, 1.2f},
    };
    // Declared outside the loop so that its tables carry over; moving it inside would leave
    // nothing to test.
    SolverState kept;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& step = steps[i];
        ChemicalState chem = StartState(c.system);
        test::SetTotals(c.system, chem, {{c.h, 1e-8}, {c.ca, 1e-3}, {c.mg, step.mgTotal}, {c.co3, 1e-3}});
        chem.PhaseStatus[c.calcite] = step.calcite ? PhasePresent : PhaseAbsent;
        chem.PhaseStatus[c.dolomite] = step.dolomite ? PhasePresent : PhaseAbsent;
        for (int16_t s = 1; s <= c.system.NSpecies; ++s) chem.CorrectedK[s] = c.system.FormationK[s] * step.kScale;
        for (int16_t p = 1; p <= c.system.NPhases; ++p) {
            chem.PhaseCorrectedK[p] = c.system.PhaseK[p] * step.kScale;
        }
        // Copied before the first call, because SSaturate takes the chemistry by non-const
        // reference and the second call must start from the same input.
        ChemicalState freshChem = chem;
        SSaturate(c.system, chem, kept, ZeroTotalComponents(c.system, chem));
        SolverState fresh;
        SSaturate(c.system, freshChem, fresh, ZeroTotalComponents(c.system, freshChem));
        ExpectSameTables(c.system, kept, fresh);
    }
}

}  // namespace
}  // namespace tkx
