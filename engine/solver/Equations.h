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
    /// Passes of the balance-total start before the Newton iterations at most (RefineStart);
    /// 0 keeps the starting concentrations as they are set.
    int16_t StartPasses = 8;
};

/// True when the context's trace writes lines of a routine with this trace level.
inline bool Tracing(const SolverContext& context, int16_t level) {
    return context.trace != nullptr && context.trace->Wants(level);
}

/// Concentrations of the phase-controlled components and of every complex from the component
/// concentrations; updates the ionic strength (mol/L) from the charge balance first.
Outcome CalcSpeciesConc(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                        const SolverContext& context);

/// CalcSpeciesConc for the solver's own loops: false when it fails, with the failure moved into
/// `failure` (untouched on success), so that a success builds no Outcome.
bool CalcSpeciesConc(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                     const SolverContext& context, Outcome& failure);

/// Residuals of the balances (calculated minus known total), and the largest relative error
/// with its component. Writes the calculated totals of fixed-activity and electroneutral
/// components into CompTotal.
void CalcResidual(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, float& maxError,
                  int16_t& maxErrorComp, const SolverContext& context);

/// CalcResidual, and JacobianAA at the same concentrations, in one pass over the species.
void CalcResidualAndJacobian(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, float& maxError,
                             int16_t& maxErrorComp, const SolverContext& context);

/// Notes whether every compartment size is 1 and the constants WorkK as doubles, and marks the
/// evaluation current (SolverState::Evaluation): until the mark is cleared the evaluation takes
/// the sizes and the constants as unchanged.
/// A solve marks it after each change of its lists and clears it at its end; without the mark
/// every evaluation looks at them.
void MarkEvaluationCurrent(const ChemicalSystem& system, SolverState& state);

/// Calculated and expected total of every balance entry (mol) at the current concentrations.
void BalanceTotals(const ChemicalSystem& system, const ChemicalState& chem, const SolverState& state, double* calc,
                   double* expected);

/// The calculated totals alone (the expected ones do not change while only the species do).
void CalculatedTotals(const ChemicalSystem& system, const ChemicalState& chem, const SolverState& state, double* calc);

/// Derivatives of the balances of the unknowns with respect to their concentrations.
void JacobianAA(const ChemicalSystem& system, const ChemicalState& chem, SolverState& state);

}  // namespace tkx
