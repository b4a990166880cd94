#pragma once
// The toxicity search: after each speciation solve of a toxic observation, compare the metal
// bound to the biotic ligand with the critical accumulation and, until they agree, choose the
// dissolved metal total for the next solve with one of four update algorithms (A1 to A4).

#include <cstdint>
#include <span>
#include <string>

#include "base/OneBased.h"
#include "chemsys/ChemicalSystem.h"
#include "console/Console.h"
#include "console/Trace.h"

namespace tkx {

/// The two ends of the search interval of one algorithm: metal totals (mol/L) and their Diff.
struct SearchBracket {
    /// Latest point with Diff < 0 once bracketed.
    double CuLow = 0.0;
    /// Latest point with Diff >= 0 once bracketed.
    double CuHigh = 0.0;
    double BLLow = 0.0;
    double BLHigh = 0.0;
    /// The ends have Diff of opposite sign; stays set until the next reset.
    bool Bracketed = false;
};

/// Number of points the interpolating algorithms (A3, A4) keep.
inline constexpr int16_t SearchHistorySize = 4;

/// Brackets and histories of the four update algorithms; they live for the whole run and are
/// reset by pass 1 of every toxic observation.
struct SearchState {
    /// Index = algorithm 1..4 (0 unused).
    SearchBracket Bracket[5];
    /// A3/A4 history, slots 1..HistoryCount in ascending order of x: x = 1000000 * Diff /
    /// CompTotal[BLIndex], y = 1000000 * metal total.
    double HistoryX[SearchHistorySize + 1] = {};
    double HistoryY[SearchHistorySize + 1] = {};
    int16_t HistoryCount = 0;
};

/// What the driver knows about the pass.
struct PassInput {
    /// The unadjusted critical accumulation of the observation (same unit as the BL-metal).
    double ObsCritBL = 0.0;
    float ConvCrit = 0.001f;
    /// 1, 2, 3; anything else selects A4.
    int16_t SearchAlgorithm = 0;
    /// Pass number k, 1 for the first solve of the observation.
    int16_t Pass = 1;
    /// The solve of this pass ended "Iterations exceeded max.".
    bool NotConverged = false;
    /// No console lines.
    bool Quiet = true;
};

/// Outcome of a pass.
struct PassResult {
    /// The search is over; ObsTotal[MetalIndex] holds its result.
    bool Done = false;
    /// The search ended without meeting the target (no usable target, or the metal total left
    /// the range of a double while stepping by decades); the driver reports the observation as
    /// not converged. Message says why.
    bool GaveUp = false;
    std::string Message;
    /// The target in force for the pass.
    double CritBLAdj = 0.0;
    /// TKXConc - CritBLAdj.
    double Diff = 0.0;
    /// |Diff| / CritBLAdj; infinite when there is no positive target.
    double Fract = 0.0;
    /// The BL-metal accumulation (sum over the counted BL-metal species).
    float TKXConc = 0.0f;
};

/// The first half of a pass, after a successful solve: the adjusted target, the accumulation,
/// Diff and Fract, with their trace and console lines. Done and GaveUp when the metal or the
/// biotic ligand is no component. The aluminium target effect of pass 1 comes between the halves.
PassResult MeasurePass(const ChemicalSystem& system, const ChemicalState& chem, const NamedIndices& names,
                       const Table1<double>& obsTotal, const PassInput& input, Trace* trace, Console* console);

/// The second half: done when Fract is below the criterion or the solve did not converge; else
/// writes the next metal total (mol/L, always finite and positive) into obsTotal[MetalIndex] with
/// the algorithm's update. Nothing when the result is already done.
void ConcludePass(const ChemicalState& chem, const NamedIndices& names, Table1<double>& obsTotal, SearchState& state,
                  const PassInput& input, PassResult& result, Trace* trace);

/// MeasurePass and ConcludePass together: a pass without the aluminium target effect.
PassResult EvaluatePass(const ChemicalSystem& system, const ChemicalState& chem, const NamedIndices& names,
                        Table1<double>& obsTotal, SearchState& state, const PassInput& input, Trace* trace,
                        Console* console);

/// The critical accumulation adjusted for the water chemistry by the parameter file's LA50
/// adjustment (LA50AdjustMode 1: linear, only lowering, down to C times the target; 2: on the
/// logarithm); obsCritBL unchanged for mode 0 or when the adjustment variable is no slot.
double AdjustedTarget(const ChemicalSystem& system, const ChemicalState& chem, double blTotal, double obsCritBL);

/// Value at x = 0 of the polynomial through the points (Neville's scheme); -999 when two points
/// have the same x.
double NevilleAtZero(std::span<const double> x, std::span<const double> y);

/// Value at x = 0 of the natural cubic spline through the points (x ascending), extended by its
/// end pieces outside them; -999 when the x are not strictly ascending or fewer than 2.
double SplineAtZero(std::span<const double> x, std::span<const double> y);

}  // namespace tkx
