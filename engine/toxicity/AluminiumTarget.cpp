#include "toxicity/AluminiumTarget.h"

#include <cmath>

#include "base/Math.h"

namespace tkx {

namespace {
constexpr const char* kAlTargetMessage = "Dissolved and precipitated Al required for target effect";
constexpr int16_t kSolubilityTraceLevel = 9;
}  // namespace

bool HasAluminiumTargetConstants(const ChemicalSystem& system) {
    return system.DISS_A != 0 && system.DISS_B != 0 && system.PART_HI != 0 && system.PART_HM != 0 && system.PART_B != 0;
}

double AluminiumTargetCritBL(const ChemicalSystem& system, const ChemicalState& chem, double blTotal) {
    const double t = system.TARGET_R;
    return blTotal * Pow(10.0, (system.DISS_B * chem.DISS_A + Log((1.0 - t) / t)) / system.DISS_B) / 1000000.0;
}

bool AluminiumStep(const ChemicalSystem& system, const ChemicalState& chem, int16_t blIndex, const PassResult& pass,
                   float convCrit, int16_t& alMode, AluminiumEffect& effect, double& fract, Console& console,
                   Trace* trace) {
    const double t = system.TARGET_R;
    if (pass.Diff >= 0.0) {
        alMode = 0;
        effect.DissEff = t;
        return true;
    }
    console.PrintLine(kAlTargetMessage);
    const double sites = blIndex > 0 ? chem.CompTotal[blIndex] : 0.0;
    const double r = sites > 0.0 ? 1000000.0 * pass.TKXConc / sites : 0.0;
    if (!(r > 0.0)) return false;
    effect.DissEff = 1.0 / (1.0 + Exp(system.DISS_B * Log10(r) - system.DISS_B * chem.DISS_A));
    if (trace != nullptr && trace->Wants(kSolubilityTraceLevel)) {
        trace->WriteValue("main", "After solubility calc, diss effect ", effect.DissEff);
    }
    if (!(effect.DissEff < 1.0)) return false;
    effect.PartEff = 1.0 - (1.0 - t) / (1.0 - effect.DissEff);
    if (!(effect.PartEff > 0.0 && effect.PartEff < 1.0)) return false;
    const double hardness = Hardness(system, chem);
    if (!(hardness > 0.0)) return false;
    // PART_A of this hardness.
    const double partA = chem.PART_HI + system.PART_HM * Log10(hardness);
    const double q = 1.0 / (1.0 / (1.0 - effect.PartEff) - 1.0);
    effect.PartAmount = Pow(10.0, (system.PART_B * partA + Log(q)) / system.PART_B);
    if (!std::isfinite(effect.PartAmount)) return false;
    fract = convCrit / 10.0;
    return true;
}

}  // namespace tkx
