#include "chemsys/PhaseAssignment.h"

#include <cmath>
#include <vector>

namespace tkx {

namespace {

constexpr const char* kPhaseRuleMessage = "Gibbs phase rule violation in list of phases.";
constexpr const char* kPhaseCycleMessage =
    "The list of phases in the parameter file is causing a problem.\n"
    "Although this may be a perfectly reasonable combination of phases,\n"
    "the algorithm used in VESKA cannot handle this combination.";

// Elimination order: a phase r waits for every other phase q whose component occurs in r.
// Among phases that are ready, the lower phase number goes first. False when phases wait on
// each other in a cycle.
bool BuildPhaseOrder(ChemicalSystem& system) {
    const int16_t n = system.NPhases;
    std::vector<bool> placed(n + 1, false);
    for (int16_t position = 1; position <= n; ++position) {
        int16_t next = 0;
        for (int16_t r = 1; r <= n && next == 0; ++r) {
            if (placed[r]) continue;
            bool ready = true;
            for (int16_t q = 1; q <= n && ready; ++q) {
                if (q == r || placed[q]) continue;
                if (system.PhaseStoich[system.PhaseComp[q]][r] != 0.0f) ready = false;
            }
            if (ready) next = r;
        }
        if (next == 0) return false;
        placed[next] = true;
        system.PhaseOrder[position] = next;
    }
    return true;
}

}  // namespace

Outcome AssignPhases(ChemicalSystem& system) {
    Outcome result;
    const int16_t nPhases = system.NPhases;
    std::vector<bool> candidate(system.NComp + 1, false);
    for (int16_t c = 1; c <= system.NComp; ++c) {
        candidate[c] = system.ComponentType[c] == CompMassBalance;
        system.CompPhase[c] = 0;
    }
    std::vector<bool> assigned(nPhases + 1, false);
    for (int16_t p = 1; p <= nPhases; ++p) system.PhaseComp[p] = 0;

    for (int16_t position = 1; position <= nPhases; ++position) {
        // Count the candidates of every unassigned phase; the phase with the fewest goes next,
        // the lower phase number first among equal counts.
        int16_t chosen = 0;
        int bestCount = 0;
        for (int16_t p = 1; p <= nPhases; ++p) {
            if (assigned[p]) continue;
            int count = 0;
            for (int16_t c = 1; c <= system.NComp; ++c) {
                if (candidate[c] && system.PhaseStoich[c][p] != 0.0f) ++count;
            }
            if (count == 0) result = Failure(kPhaseRuleMessage, ParameterFileCode::Phases);
            if (chosen == 0 || count < bestCount) {
                chosen = p;
                bestCount = count;
            }
        }
        // The component with the smallest rounded coefficient; the later one wins a tie.
        int16_t component = 0;
        double bestCoef = 0.0;
        for (int16_t c = 1; c <= system.NComp; ++c) {
            const float coef = system.PhaseStoich[c][chosen];
            if (!candidate[c] || coef == 0.0f) continue;
            const double rounded = std::nearbyint(std::fabs(static_cast<double>(coef)));
            if (component == 0 || rounded <= bestCoef) {
                component = c;
                bestCoef = rounded;
            }
        }
        // A phase without a candidate is passed over so that the others are still assigned.
        assigned[chosen] = true;
        if (component == 0) continue;
        system.PhaseComp[chosen] = component;
        system.CompPhase[component] = chosen;
        candidate[component] = false;
        if (system.PhaseStatus[chosen] == PhasePresent) {
            system.ComponentType[component] = CompPhaseControlled;
        }
    }
    if (!result.Ok) return result;
    if (!BuildPhaseOrder(system)) return Failure(kPhaseCycleMessage, ParameterFileCode::Phases);
    return result;
}

}  // namespace tkx
