#pragma once
// The equilibrium solver for one observation: damped Newton iterations on the free component
// concentrations, with the solid phases checked once the balances close.

#include <cstdint>

#include "chemsys/ChemicalSystem.h"
#include "solver/Equations.h"
#include "solver/SolverState.h"

namespace tkx {

/// Solves the equilibrium of the definition `system` for the totals, temperature and starting
/// concentrations set in `chem`. On success chem.SpeciesConc holds the solution, [0] the
/// iteration count and NSpecies+1..+4 the charge sums. On failure the last step is kept.
Outcome VESKA(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, const SolverContext& context);

/// Starting concentrations of the components (positive values are kept as a warm start) and a
/// first ionic strength (mol/L) when it is 0.
Outcome FirstGuess(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                   const SolverContext& context);

/// A start near the solution for the mass-balance unknowns: each starts at its balance total
/// (site density times total per compartment size), then up to `passes` times every one is
/// multiplied by its expected over its calculated total (the continued-fraction start), the
/// species following each pass. From the third pass on, a ratio beyond a factor of ten that has
/// swung to the other side of 1 since the last pass is taken by its square root. The passes end
/// after one in which every ratio was within 2 % of 1.
Outcome RefineStart(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, double& ionicStrength,
                    int passes, const SolverContext& context);

/// Applies the damped Newton step Delta to the unknowns; may ask for the step to be retried
/// with a smaller factor from the previous point.
void SUpdate(const ChemicalSystem& system, ChemicalState& chem, SolverState& state, int iteration, float maxError,
             bool& retryStep, const SolverContext& context);

/// Solves A x = b for the leading n x n block by Gaussian elimination with row scaling and
/// partial pivoting; A and b are overwritten. False when the matrix is singular. When given,
/// bit j of nonZero[i] is set exactly when A[i][j] is not zero, which saves looking for them.
bool Gauss(Table2<double>& a, Table1<double>& b, Table1<double>& x, int16_t n,
           const Table1<uint64_t>* nonZero = nullptr);

}  // namespace tkx
