#include "Activity.h"

#include <cmath>
#include <string>

namespace tkx {

namespace {

constexpr float kDaviesA = 0.5f;
constexpr float kDaviesB = 0.2f;
constexpr float kDebyeHuckelB = 0.33f;

// The square root of a negative ionic strength is taken as the value itself.
double RootOf(double value) { return value < 0.0 ? value : std::sqrt(value); }

double CorrectedConstant(float k, int16_t correct, float tRef, float deltaH, float temperature) {
    if (correct == 0) return k;
    return static_cast<double>(k) *
           std::exp((1.0 / static_cast<double>(tRef) - 1.0 / static_cast<double>(temperature)) *
                    static_cast<double>(deltaH) / GasConstant);
}

}  // namespace

void TempCorrection(ChemicalSystem& system) {
    const float t = system.Temperature;
    for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
        system.CorrectedK[s] = static_cast<float>(CorrectedConstant(
            system.FormationK[s], system.TempCorrect[s], system.TRef[s], system.DeltaH[s], t));
    }
    for (int16_t p = 1; p <= system.NPhases; ++p) {
        system.PhaseCorrectedK[p] = static_cast<float>(
            CorrectedConstant(system.PhaseK[p], system.PhaseTempCorrect[p], system.PhaseTRef[p],
                              system.PhaseDeltaH[p], t));
    }
}

void ChargeBalance(ChemicalSystem& system, double& netCharge, double& ionicStrength) {
    double net = 0.0;
    double positive = 0.0;
    double negative = 0.0;
    double s2 = 0.0;
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        if (system.SpeciesType[s] != 0) continue;
        const double z = system.Charge[s];
        const double m = z * system.SpeciesConc[s];
        net += m;
        if (z < 0) {
            negative += m;
        } else {
            positive += m;
        }
        s2 += z * m;
    }
    netCharge = net;
    ionicStrength = 0.5 * s2;
    const int16_t n = system.NSpecies;
    system.SpeciesConc[n + 1] = netCharge;
    system.SpeciesConc[n + 2] = ionicStrength;
    system.SpeciesConc[n + 3] = positive;
    system.SpeciesConc[n + 4] = negative;
}

double Davies(double ionicStrength, float charge) {
    if (charge == 0.0f || ionicStrength <= 0.0) return 1.0;
    const double root = RootOf(ionicStrength);
    const double z = std::fabs(static_cast<double>(charge));
    const double logGamma = -static_cast<double>(kDaviesA) * z * z *
                            (root / (1.0 + root) - static_cast<double>(kDaviesB) * ionicStrength);
    // At high ionic strength the Davies term turns positive; far above 0 it is not trusted.
    if (logGamma > 3.0) return 1.0;
    return std::pow(10.0, logGamma);
}

double DebyeHuckel(double ionicStrength, float charge, float temperature) {
    const float a = 0.27f + 0.0008f * temperature;
    const double root = RootOf(ionicStrength);
    const float n = static_cast<float>(-static_cast<double>(a) * root);
    const float d = static_cast<float>(static_cast<double>(kDebyeHuckelB) * root);
    if (charge == 0.0f) return 1.0;
    const double z = charge;
    const double logGamma =
        z * z * static_cast<double>(n) / (1.0 + 3.0 * std::fabs(z) * static_cast<double>(d));
    return std::pow(10.0, logGamma);
}

SolverResult CalcActivityCoefficients(const ChemicalSystem& system, double ionicStrength,
                                      SolverState& state) {
    // Pools of the linked lists: the sum of the members (mole fraction) or of their charge
    // (charge fraction).
    double pool[MaxLists + 1] = {};
    for (int16_t l = 1; l <= system.NLists; ++l) {
        const int16_t count = system.ListMembers[0][l];
        const int16_t head = system.ListMembers[1][l];
        const int16_t method = system.ActivityMethod[head];
        double sum = 0.0;
        for (int16_t m = 1; m <= count; ++m) {
            const int16_t s = system.ListMembers[m][l];
            if (method == ActivityMoleFraction) {
                sum += system.SpeciesConc[s];
            } else if (method == ActivityChargeFraction) {
                sum += static_cast<double>(system.Charge[s]) * system.SpeciesConc[s];
            }
        }
        if (method != ActivityMoleFraction && method != ActivityChargeFraction) {
            return {true, "The species " + system.SpeciesName[head] +
                              " has an inappropriate activity\rcorrection method specified."};
        }
        pool[l] = sum == 0.0 ? 1.0 : sum;
    }
    auto poolOf = [&](int16_t s) {
        const int16_t head = system.ListHead[s];
        const int16_t l = head > 0 ? system.ListOfHead[head] : 0;
        return l >= 1 && l <= system.NLists ? pool[l] : 1.0;
    };
    // Davies and Debye-Huckel depend on the charge only: keep them per whole charge 0..4.
    double davies[5] = {-1.0, -1.0, -1.0, -1.0, -1.0};
    double debyeHuckel[5] = {-1.0, -1.0, -1.0, -1.0, -1.0};
    auto byCharge = [](double* cache, float charge, auto compute) {
        const float magnitude = std::fabs(charge);
        const int whole = static_cast<int>(magnitude);
        if (magnitude > 4.0f || static_cast<float>(whole) != magnitude) return compute(charge);
        double& value = cache[whole];
        if (value < 0.0) value = compute(magnitude);
        return value;
    };
    for (int16_t s = 1; s <= system.NSpecies; ++s) {
        double& gamma = state.ActivityCoef[s];
        switch (system.ActivityMethod[s]) {
            case ActivityNone:
            case ActivityDonnan:  // the organic-matter model handles the Donnan layer
                gamma = 1.0;
                break;
            case ActivityDavies:
                gamma = byCharge(davies, system.Charge[s],
                                 [&](float z) { return Davies(ionicStrength, z); });
                break;
            case ActivityDebyeHuckel:
                gamma = byCharge(debyeHuckel, system.Charge[s], [&](float z) {
                    return DebyeHuckel(ionicStrength, z, system.Temperature);
                });
                break;
            case ActivityMoleFraction:
                gamma = 1.0 / poolOf(s);
                break;
            case ActivityChargeFraction:
                gamma = static_cast<double>(system.Charge[s]) / poolOf(s);
                break;
            default:
                return {true, "Unknown activity correction method was specified for species " +
                                  system.SpeciesName[s]};
        }
    }
    return {};
}

}  // namespace tkx
