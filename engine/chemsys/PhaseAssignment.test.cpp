/*
 * Builds small chemical systems in memory and runs AssignPhases on them, checking the fields it
 * fills and the messages it returns. Each test describes its phases as coefficient maps, which
 * MakeSystem copies into the one-based arrays that the assignment reads. The cases cover which
 * phase and component are picked first, which components change type, how the phases are ordered,
 * and the two ways to fail. The expected values follow from the tie rules of the assignment, so a
 * change to those rules shows up here.
 */
#include "chemsys/PhaseAssignment.h"

#include <gtest/gtest.h>

#include <map>

namespace tkx {
namespace {

// Components H (fixed activity), Cu, Ca, CO3 (mass balance) and Na (electroneutral); phases
// given as {component: coefficient} maps with their amounts.
struct PhaseSpec {
    // Components left out of the map are never written and keep the value a new ChemicalSystem
    // has; AssignPhases takes zero to mean that the phase does not contain the component.
    std::map<int16_t, float> coefficients;
    float amount = 0.0f;
};

// The vector counts from 0 but the system from 1, so phases[0] becomes phase 1. An amount of zero,
// also the default, makes the phase absent; it is still given a component, but that component
// stays mass balance.
ChemicalSystem MakeSystem(const std::vector<PhaseSpec>& phases) {
    ChemicalSystem system;
    system.NComp = 5;
    // Slot 0 is filler, because component numbers start at 1. The order must match the component
    // constants below.
    const int16_t types[] = {
        0, CompFixedActivity, CompMassBalance, CompMassBalance, CompMassBalance, CompElectroneutral};
    for (int16_t c = 1; c <= 5; ++c) system.ComponentType[c] = types[c];
    system.NSpecies = 5;
    system.NPhases = static_cast<int16_t>(phases.size());
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        for (const auto& [c, coef] : phases[p - 1].coefficients) system.PhaseStoich[c][p] = coef;
        system.PhaseAmount[p] = phases[p - 1].amount;
        system.PhaseStatus[p] = phases[p - 1].amount != 0.0f ? PhasePresent : PhaseAbsent;
    }
    return system;
}

constexpr int16_t H = 1, Cu = 2, Ca = 3, CO3 = 4, Na = 5;

// Neither phase can take H, whose activity is fixed, so malachite counts two candidates and
// tenorite one. Tenorite is therefore served first although it is phase 2, which leaves only CO3
// for malachite.
TEST(AssignPhases, PhaseWithFewestCandidatesGoesFirstAndIsEliminatedFirst) {
    // Malachite holds Cu and CO3, tenorite only Cu: tenorite takes Cu, malachite CO3.
    ChemicalSystem system = MakeSystem({
        {{{Cu, 2.0f}, {CO3, 1.0f}, {H, -2.0f}}, 0.0f},
        {{{Cu, 1.0f}, {H, -2.0f}}, 1e-6f},
    });
    const Outcome result = AssignPhases(system);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(system.PhaseComp[2], Cu);
    EXPECT_EQ(system.PhaseComp[1], CO3);
    EXPECT_EQ(system.CompPhase[Cu], 2);
    EXPECT_EQ(system.CompPhase[CO3], 1);
    // Only the present phase makes its component phase-controlled.
    EXPECT_EQ(system.ComponentType[Cu], CompPhaseControlled);
    // Malachite has amount 0, so CO3 is linked to it through CompPhase yet keeps its type.
    EXPECT_EQ(system.ComponentType[CO3], CompMassBalance);
    // Malachite contains tenorite's Cu, so tenorite is eliminated first.
    EXPECT_EQ(system.PhaseOrder[1], 2);
    EXPECT_EQ(system.PhaseOrder[2], 1);
}

// Coefficients are compared as rounded magnitudes. 0.6 and 1.4 both become 1, a tie that the later
// component Ca wins; 2.5 becomes 2, below 3, so Cu wins, whereas rounding halves up would give a
// tie and Ca.
TEST(AssignPhases, SmallestRoundedCoefficientWinsAndTheLaterComponentOnATie) {
    struct Case {
        const char* name;
        std::map<int16_t, float> coefficients;
        int16_t component;
    };
    const Case cases[] = {
        {"smaller coefficient", {{Cu, 1.0f}, {Ca, 2.0f}}, Cu},
        {"equal coefficients", {{Cu, 1.0f}, {Ca, 1.0f}}, Ca},
        {"equal after rounding", {{Cu, 0.6f}, {Ca, 1.4f}}, Ca},
        {"sign does not count", {{Cu, -1.0f}, {Ca, 3.0f}}, Cu},
        {"halves round to even", {{Cu, 2.5f}, {Ca, 3.0f}}, Cu},
        {"fixed-activity and electroneutral components are never taken", {{H, -1.0f}, {Na, 1.0f}, {CO3, 4.0f}}, CO3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The amount of 1 makes the phase present, which the check of the component type below
        // depends on.
        ChemicalSystem system = MakeSystem({{c.coefficients, 1.0f}});
        ASSERT_TRUE(AssignPhases(system).Ok);
        EXPECT_EQ(system.PhaseComp[1], c.component);
        EXPECT_EQ(system.ComponentType[c.component], CompPhaseControlled);
    }
}

// With two phases for Cu alone, phase 1 takes it and phase 2 finds no candidate in the next round.
// In the last case phase 1 takes Ca by the tie rule and phase 2 is left with Cu; each then waits
// for the other, so no order exists.
TEST(AssignPhases, ReportsPhaseRuleViolationsAndPhasesThatContainEachOther) {
    struct Case {
        const char* name;
        std::vector<PhaseSpec> phases;
        const char* message;
    };
    const Case cases[] = {
        {"two phases for one component",
         {{{{Cu, 1.0f}, {H, -2.0f}}}, {{{Cu, 1.0f}, {H, -2.0f}}}},
         "Gibbs phase rule violation in list of phases."},
        {"a phase of non-candidates only",
         {{{{H, -2.0f}, {Na, 1.0f}}}},
         "Gibbs phase rule violation in list of phases."},
        {"each phase holds the other's component",
         {{{{Cu, 1.0f}, {Ca, 1.0f}}}, {{{Cu, 1.0f}, {Ca, 1.0f}}}},
         "The list of phases in the parameter file is causing a problem.\n"
         "Although this may be a perfectly reasonable combination of phases,\n"
         "the algorithm used in VESKA cannot handle this combination."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChemicalSystem system = MakeSystem(c.phases);
        const Outcome result = AssignPhases(system);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, c.message);
    }
}

// The candidate counts are 3, 2 and 1, so phase 3 takes CO3, phase 2 is left with Ca and phase 1
// with Cu. The resulting order is 3, 2, 1.
TEST(AssignPhases, OrderPutsEachPhaseAfterThePhasesWhoseComponentsItHolds) {
    // Calcite takes Ca; a Cu-Ca-CO3 solid takes Cu only after CO3 went to a third phase.
    ChemicalSystem system = MakeSystem({
        {{{Cu, 1.0f}, {Ca, 1.0f}, {CO3, 2.0f}}, 1.0f},
        {{{Ca, 1.0f}, {CO3, 1.0f}}, 1.0f},
        {{{CO3, 1.0f}, {H, 1.0f}}, 1.0f},
    });
    ASSERT_TRUE(AssignPhases(system).Ok);
    for (int16_t i = 1; i <= system.NPhases; ++i) {
        const int16_t r = system.PhaseOrder[i];
        // Compares each phase with those placed after it: an earlier phase must not hold the
        // component of a later one. This tests the rule itself, not one fixed sequence.
        for (int16_t j = i + 1; j <= system.NPhases; ++j) {
            const int16_t q = system.PhaseOrder[j];
            SCOPED_TRACE(std::to_string(r) + " before " + std::to_string(q));
            EXPECT_EQ(system.PhaseStoich[system.PhaseComp[q]][r], 0.0f);
        }
    }
    EXPECT_EQ(system.PhaseComp[3], CO3);
    EXPECT_EQ(system.PhaseComp[2], Ca);
    EXPECT_EQ(system.PhaseComp[1], Cu);
}

}  // namespace
}  // namespace tkx
