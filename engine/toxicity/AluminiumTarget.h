#pragma once
// The aluminium target effect: instead of only the dissolved aluminium at the critical
// accumulation, the share that must stay dissolved and the amount that must precipitate for the
// parameter file's target effect, from its dissolved-effect and particulate-effect curves.

#include <cstdint>

#include "chemsys/ChemicalSystem.h"
#include "console/Console.h"
#include "console/Trace.h"
#include "toxicity/ToxicitySearch.h"

namespace tkx {

/// The target-effect results of one observation.
struct AluminiumEffect {
    /// Dissolved effect fraction.
    double DissEff = 0.0;
    /// Particulate effect fraction.
    double PartEff = 0.0;
    /// Precipitated aluminium, ug/L.
    double PartAmount = 0.0;
};

/// True when the file sets DISS_A, DISS_B, PART_HI, PART_HM and PART_B (all non-zero).
bool HasAluminiumTargetConstants(const ChemicalSystem& system);

/// The accumulation (per BL-metal unit) at which the dissolved-effect curve gives TARGET_R, for a
/// biotic-ligand site total blTotal, with the DISS_A in force.
double AluminiumTargetCritBL(const ChemicalSystem& system, const ChemicalState& chem, double blTotal);

/// The first pass of an aluminium search: below the target it estimates the dissolved and
/// particulate effects and the precipitated aluminium and sets fract to a tenth of the criterion
/// so that the search ends; at or above it switches the solubility control off (alMode 0).
/// PART_A follows from the PART_HI in force and the hardness. False when a logarithm or quotient
/// of the estimate is undefined.
bool AluminiumStep(const ChemicalSystem& system, const ChemicalState& chem, int16_t blIndex, const PassResult& pass,
                   float convCrit, int16_t& alMode, AluminiumEffect& effect, double& fract, Console& console,
                   Trace* trace);

}  // namespace tkx
