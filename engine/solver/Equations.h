#pragma once
// The equations of the equilibrium problem: species concentrations by mass action, the mass
// and charge balances with their convergence measure, and the analytic Jacobian.

#include <cstdint>

#include "chemsys/ChemicalSystem.h"
#include "console/Console.h"
#include "console/Trace.h"
#include "solver/OrganicModel.h"
#include "solver/SolverState.h"

namespace tkx {

/// Where a solve reports: the console (key poll, iteration display) and the trace, both optional.
struct SolverContext {
    Console* console = nullptr;
    Trace* trace = nullptr;
    /// No per-iteration display.
    bool Quiet = true;
    /// The controls and observation inputs of the organic-matter model; none: all off, no DOC.
    const OrganicSettings* Organic = nullptr;
};

/// True when the context's trace writes lines of a routine with this trace level.
inline bool Tracing(const SolverContext& context, int16_t level) {
    return context.trace != nullptr && context.trace->Wants(level);
}

/// Concentrations of the phase-controlled components and of every complex from the component
/// concentrations; updates the ionic strength (mol/L) from the charge balance first.
Outcome CalcSpeciesConc(ChemicalSystem& system, SolverState& state, double& ionicStrength,
                             const SolverContext& context);

/// Residuals of the balances (calculated minus known total), and the largest relative error
/// with its component. Writes the calculated totals of fixed-activity and electroneutral
/// components into CompTotal.
void CalcResidual(ChemicalSystem& system, SolverState& state, float& maxError,
                  int16_t& maxErrorComp, const SolverContext& context);

/// Derivatives of the balances of the unknowns with respect to their concentrations.
void JacobianAA(const ChemicalSystem& system, SolverState& state);

}  // namespace tkx
