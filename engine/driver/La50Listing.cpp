/*
 * Turns the chemical state left by an observation's last solve into one line of text. A single
 * float is chosen first, from the metal total or from the bound species, then replaced by a marker
 * if the observation was not run, and only then put on a log scale or into the aluminium formulas.
 * Its inputs are only read, so the solve must be finished before the call.
 */
#include "driver/La50Listing.h"

#include <cmath>

#include "base/Math.h"
#include "reports/TextFormat.h"

namespace tkx {

namespace {

// Assigned and compared as the same float, so the exact test before the logarithm is reliable.
constexpr float kMissing = -999.0f;

// A value that has no logarithm (or no defined quotient) is shown as NA.
std::string ValueText(double value) { return std::isfinite(value) ? ExponentMask(value) : std::string("NA"); }

}  // namespace

std::string La50Line(const La50Row& row, const ChemicalSystem& system, const ChemicalState& chem,
                     const NamedIndices& names, const Observation& obs, const RunSettings& settings) {
    float v = 0.0f;
    if (settings.ForceToxicity) {
        double total = names.MetalIndex > 0 ? obs.ObsTotal[names.MetalIndex] : 0.0;
        if (row.AlTarget) total += AluminiumMolPerLitre(row.PartAmount);
        v = static_cast<float>(total);
    } else {
        const int16_t first = names.BoundMetalIndex[1];
        // The first bound species decides the scaling for the whole sum: a term of 3e-8 with a
        // ligand total of 2e-6 becomes 15000.
        const bool perSites =
            system.NBoundMetals >= 1 && first > 0 && system.SpeciesType[first] == 1 && names.BLIndex > 0;
        double sum = 0.0;
        for (int16_t i = 1; i <= system.NBoundMetals; ++i) {
            const int16_t s = names.BoundMetalIndex[i];
            if (s == 0) continue;
            double term = chem.SpeciesConc[s];
            if (perSites) term *= 1000000.0 / chem.CompTotal[names.BLIndex];
            sum += term;
        }
        v = static_cast<float>(sum);
    }
    if (!row.RunFlag) v = kMissing;
    // The marker of an observation that was not computed stays as it is.
    if (settings.LA50FileLog && v != kMissing) v = static_cast<float>(Log10(v));

    std::string line = ObsNumberMask(row.ObsNumber);
    if (settings.LA50FileAl && !settings.ForceToxicity) {
        const double t = system.TARGET_R;
        // A target of 0.5 gives Log(1) = 0, so both slope corrections below vanish.
        const double odds = Log(1.0 / t - 1.0);
        const double metal = names.MetalIndex > 0 ? obs.ObsTotal[names.MetalIndex] : 0.0;
        const double a = Log10(static_cast<double>(v)) - odds / system.DISS_B;
        const double b =
            Log10(27.1 * metal * 1000000.0) - odds / system.PART_B - system.PART_HM * Log10(Hardness(system, chem));
        return line + ValueText(a) + "  " + ValueText(b);
    }
    return line + ValueText(v);
}

}  // namespace tkx
