#include "solver/OrganicModel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Math.h"
#include "solver/SolverState.h"

namespace tkx {

namespace {

constexpr float kStartIonicStrength = 0.1f;
constexpr float kMaxIonicStrength = 100.0f;
constexpr float kStartHumicZ = -0.0001f;
constexpr float kStartDonnanRatio = 10.0f;
constexpr float kStartCarbonateShare = 1e-6f;
constexpr float kStartTolerance = 0.0001f;
constexpr float kChargeRelaxation = 5.0f;
constexpr float kStartPHStep = 0.2f;
constexpr float kPHStepDivisor = 3.0f;
constexpr float kFineStepSwitch = 0.01f;
constexpr float kPhase2StepSwitch = 0.0001f;
constexpr double kReciprocalTRef = 0.003354;
constexpr double kComplexEnthalpyFactor = 220.0;
constexpr double kWaterEnthalpyTerm = 2935.0;
constexpr double kWaterLogK = -14.0;
constexpr double kAlHydroxideLogK = 9.76;
constexpr double kFeHydroxideLogK = 2.5;
constexpr double kHydroxideDeltaH = -25000.0;
constexpr double kHydroxideFactor = 0.219;
constexpr double kHydroxideTRef = 298.0;
constexpr double kLeadCarbonateLogK = -13.419;
constexpr double kOpenCO2LogTerms = -1.5 - 3.5;
constexpr double kCarbonicAcidLogK = 16.681;
constexpr double kFixedCarbonateLogK = 18.149;
constexpr double kFixedCarbonateDeltaH = 0.962;
constexpr double kDebyeLength = 3.04e-10;
constexpr double kSphereFactor = 4.19;
constexpr double kAvogadro = 6e23;
constexpr double kLitresPerCubicMetre = 1000.0;
constexpr float kDebyeHuckelB = 0.33f;
constexpr int kMaxDonnanIterations = 10000;

constexpr const char* kPhase1 = "PHASE1";
constexpr const char* kPhase2 = "PHASE2";

float FineTolerance(const HumicModel& humic) {
    const float t = humic.HumicTolerance / 100.0f;
    return t * t;
}

// (2 (a - b) / (a + b))^2: the relative difference of the convergence tests.
double RelativeSquare(double a, double b) {
    const double sum = a + b;
    if (sum == 0.0) return a == b ? 0.0 : INFINITY;
    const double r = 2.0 * (a - b) / sum;
    return r * r;
}

constexpr double kLn10 = 2.302585092994045684;

// 10^x through exp, which is cheaper than pow.
double TenTo(double x) { return Exp(x * kLn10); }

// x^n for a whole n, by multiplication.
double WholePower(double x, int n) {
    const bool inverse = n < 0;
    double result = 1.0;
    for (int i = inverse ? -n : n; i > 0; --i) result *= x;
    return inverse ? 1.0 / result : result;
}

// van 't Hoff from 298 K with the dissolution enthalpy in cal/mol.
double HydroxideLogK(double logK298, double temperature) {
    return logK298 + kHydroxideDeltaH * kHydroxideFactor * (1.0 / kHydroxideTRef - 1.0 / temperature);
}

void EnsureLookups(const ChemicalSystem& system, OrganicState& o) {
    if (o.BuiltFrom == &system && o.BuiltVersion == system.DefinitionVersion) return;
    const HumicModel& humic = system.Humic;
    o.Records.clear();
    o.Masters.clear();
    o.Complexes.clear();
    o.Binding.clear();
    o.Cations.clear();
    o.Anions.clear();
    for (int z = 0; z < 6; ++z) {
        o.CationsByCharge[z].clear();
        o.AnionsByCharge[z].clear();
    }
    o.ComplexTerms.clear();
    o.ComplexTermStart.clear();
    for (int16_t i = 1; i <= humic.NDbRecords; ++i) {
        const int16_t id = humic.DbRecordOrder[i];
        o.Records.push_back(id);
        if (id <= LastMasterRecord) {
            if (id != ProtonRecord && id != HydroxideRecord) o.Masters.push_back(id);
        } else {
            o.Complexes.push_back(id);
            o.ComplexTermStart.push_back(static_cast<int32_t>(o.ComplexTerms.size()));
            for (int16_t r = 1; r <= 3; ++r) {
                if (humic.DbComp[r][id] != 0) {
                    o.ComplexTerms.push_back(
                        {humic.DbComp[r][id], static_cast<float>(humic.DbCoef[r][id]), humic.DbCoef[r][id]});
                }
            }
        }
        if (humic.DbBindsHumic[id] == -1) o.Binding.push_back(id);
        const int z = humic.DbCharge[id];
        if (z > 0) o.Cations.push_back(id);
        if (z < 0) o.Anions.push_back(id);
        const int group = std::min(std::abs(z), 5);
        if (z > 0) o.CationsByCharge[group].push_back(id);
        if (z < 0) o.AnionsByCharge[group].push_back(id);
    }
    o.ComplexTermStart.push_back(static_cast<int32_t>(o.ComplexTerms.size()));
    std::sort(o.Masters.begin(), o.Masters.end());
    // For each master, every record that names it in a component slot.
    o.MasterTerms.clear();
    o.MasterTermStart.assign(LastMasterRecord + 2, 0);
    for (int16_t m = 1; m <= LastMasterRecord; ++m) {
        o.MasterTermStart[m] = static_cast<int32_t>(o.MasterTerms.size());
        for (const int16_t f : o.Records) {
            for (int16_t r = 1; r <= 3; ++r) {
                if (humic.DbComp[r][f] == m) {
                    o.MasterTerms.push_back({f, static_cast<float>(humic.DbCoef[r][f]), humic.DbCoef[r][f]});
                }
            }
        }
    }
    o.MasterTermStart[LastMasterRecord + 1] = static_cast<int32_t>(o.MasterTerms.size());
    PrepareBinding(humic, o);
    o.BuiltFrom = &system;
    o.BuiltVersion = system.DefinitionVersion;
}

// The model's ionic strength from the sum of c z^2 over the records: capped, and 0 taken as the
// starting value.
float ModelIonicStrengthFrom(double sumCZ2) {
    float i = static_cast<float>(0.5 * sumCZ2);
    if (i > kMaxIonicStrength) i = kMaxIonicStrength;
    if (i == 0.0f) i = kStartIonicStrength;
    return i;
}

bool IsControlled(const OrganicState& o, int16_t m) {
    return (m == AluminiumRecord && o.AlControl) || (m == IronRecord && o.FeControl) ||
           (m == LeadRecord && o.PbControl) || (m == CarbonateRecord && o.CO2Control);
}

void ApplyControls(OrganicState& o) {
    const double h = o.RecActivity[ProtonRecord];
    if (o.AlControl) o.RecActivity[AluminiumRecord] = static_cast<float>(h * h * h * Pow(10.0, o.AlLogK));
    if (o.FeControl) o.RecActivity[IronRecord] = static_cast<float>(h * h * h * Pow(10.0, o.FeLogK));
    if (o.PbControl) {
        const double carbonate = o.RecActivity[CarbonateRecord];
        o.RecActivity[LeadRecord] =
            carbonate > 0.0 ? static_cast<float>(Pow(10.0, kLeadCarbonateLogK) / carbonate) : 0.0f;
    }
    if (o.CO2Control) {
        o.RecActivity[CarbonateRecord] =
            static_cast<float>(Pow(10.0, kOpenCO2LogTerms + 2.0 * o.ModelpH - kCarbonicAcidLogK));
    }
}

Outcome NotConverged(std::string message) { return Failure(std::move(message), SolverCode::OrganicNotConverged); }

// Steps 9: the charge balance on ModelpH, which moves the open carbon dioxide control.
Outcome ChargeBalanceOnPH(const HumicModel& humic, OrganicState& o) {
    const Outcome passFailed =
        NotConverged("The organic-matter model did not converge in " + std::to_string(MaxOrganicPasses) + " passes.");
    float step = kStartPHStep;
    auto stop = [&] {
        return o.ModelPhase == kPhase2 && std::fabs(o.ChargeRatio - 1.0f) < std::sqrt(o.ModelTolerance);
    };
    for (;;) {
        float r = o.ChargeRatio;
        if (!std::isfinite(r) || !(r > 0.0f)) {
            return NotConverged("The organic-matter model's charge ratio is undefined, so its pH cannot be balanced.");
        }
        if (r == 1.0f) return {};
        const bool below = r < 1.0f;
        while (below ? r < 1.0f : r > 1.0f) {
            if (++o.PHSteps > MaxOrganicPHSteps) {
                return NotConverged("The organic-matter model's charge balance on pH did not close in " +
                                    std::to_string(MaxOrganicPHSteps) + " steps.");
            }
            const float d = below ? step / r : r * step;
            if (d < kFineStepSwitch) o.ModelTolerance = FineTolerance(humic);
            if (d < kPhase2StepSwitch) o.ModelPhase = kPhase2;
            o.ModelpH += below ? -d : d;
            if (!OrganicPass(humic, o)) return passFailed;
            r = o.ChargeRatio;
            if (stop()) return {};
            if (!std::isfinite(r)) break;
            if (below ? r > 1.0f : r < 1.0f) step /= kPHStepDivisor;
        }
    }
}

}  // namespace

Outcome RunOrganicModel(const ChemicalSystem& system, ChemicalState& chem, SolverState& state,
                        const OrganicSettings& settings) {
    OrganicState& o = state.Organic;
    o.Settings = settings;
    o.PassCount = 0;
    o.PHSteps = 0;
    // The constants of the controls hold at the observation's temperature.
    const double t = chem.Temperature;
    o.AlControl = settings.AlMode == 2;
    if (o.AlControl) o.AlLogK = HydroxideLogK(settings.AlSolubility ? settings.LogKsAl : kAlHydroxideLogK, t);
    o.FeControl = settings.FeMode == 2;
    if (o.FeControl) o.FeLogK = HydroxideLogK(kFeHydroxideLogK, t);
    o.PbControl = settings.PbMode == 2;
    o.CO2Control = settings.OpenCO2;
    Outcome solved = OrganicSolve(system, chem, state);
    // A run that did not converge leaves no pH of its own: the tables show the solver's.
    if (!solved.Ok) o.ModelpH = -Log10(static_cast<float>(chem.SpeciesConc[1]));
    return solved;
}

Outcome OrganicSolve(const ChemicalSystem& system, ChemicalState& chem, SolverState& state) {
    OrganicState& o = state.Organic;
    const HumicModel& humic = system.Humic;
    EnsureLookups(system, o);

    // 1. Starting values; every run starts without concentrations, bound or diffuse amounts.
    o.ModelIonicStrength = kStartIonicStrength;
    for (int16_t h = 1; h <= 2; ++h) {
        o.HumicZ[h] = kStartHumicZ;
        o.HumicZCalc[h] = kStartHumicZ;
        o.DonnanRatio[h] = kStartDonnanRatio;
        o.DonnanVolume[h] = 0.0f;
        o.DonnanWater[h] = 0.0f;
        o.DonnanFraction[h] = 0.0f;
    }
    o.BulkFraction = 1.0f;
    o.RecConc.Fill(0.0f);
    o.RecTotal.Fill(0.0f);
    o.RecCalcTotal.Fill(0.0f);
    o.SiteBound.Fill(0.0f);
    o.DonnanConc.Fill(0.0f);
    o.RecActivity[ProtonRecord] = static_cast<float>(chem.SpeciesConc[1]);
    o.ModelpH = -Log10(o.RecActivity[ProtonRecord]);
    o.ModelTemp = chem.Temperature;
    const double tempTerm = kReciprocalTRef - 1.0 / static_cast<double>(o.ModelTemp);
    for (const int16_t id : o.Complexes) {
        o.RecLogK[id] = static_cast<float>(humic.DbLogK[id] + kComplexEnthalpyFactor * humic.DbDeltaH[id] * tempTerm);
        o.ComplexK[id] = TenTo(o.RecLogK[id]);
    }
    o.WaterProduct = TenTo(kWaterEnthalpyTerm * tempTerm + kWaterLogK);

    // 2. The present records from the solver's species; the components stand in their order.
    for (int16_t i = 2; i <= humic.NDbPresent; ++i) {
        const int16_t id = humic.DbPresent[i];
        if (id == 0 || humic.DbSpeciesIndex[id] != i) continue;
        o.RecTotal[id] = static_cast<float>(chem.CompTotal[i] / system.CompartmentSize[i]);
        // A record without an amount has no activity, whatever the solver's starting guess.
        o.RecActivity[id] =
            o.RecTotal[id] > 0.0f ? static_cast<float>(state.ActivityCoef[i] * chem.SpeciesConc[i]) : 0.0f;
    }

    // 3. The organic matter, split by the humic share.
    const int16_t doc = o.Settings.DOCIndex;
    const double organic = doc >= 1 && doc <= system.NComp ? chem.CompTotal[doc] : 0.0;
    o.HumicAmount[1] = static_cast<float>(organic * o.Settings.HAFraction);
    o.HumicAmount[2] = static_cast<float>(organic * (1.0 - o.Settings.HAFraction));

    // 4, 5. Ionic strength (no concentrations yet: the starting value) and carbonate.
    o.ModelIonicStrength = ModelIonicStrengthFrom(0.0);
    if (humic.HumicLimit == HumicLimitNotSet) {
        o.RecActivity[CarbonateRecord] = o.RecTotal[CarbonateRecord] * kStartCarbonateShare;
    }

    // 6. A first speciation.
    o.ModelTolerance = kStartTolerance;
    OrganicTotals(humic, o);

    // 7-9. Without the open carbon dioxide control the pH cannot move the charge ratio: the
    // passes alone, at the fine tolerance.
    if (humic.HumicSwitch == "NO" || !o.CO2Control) {
        o.ModelPhase = kPhase2;
        o.ModelTolerance = FineTolerance(humic);
        if (!OrganicPass(humic, o)) {
            return NotConverged("The organic-matter model did not converge in " + std::to_string(MaxOrganicPasses) +
                                " passes.");
        }
    } else {
        o.ModelPhase = kPhase1;
        o.ModelTolerance = kStartTolerance;
        if (!OrganicPass(humic, o)) {
            return NotConverged("The organic-matter model did not converge in " + std::to_string(MaxOrganicPasses) +
                                " passes.");
        }
        if (Outcome balanced = ChargeBalanceOnPH(humic, o); !balanced.Ok) return balanced;
    }

    // 10. Solubility re-checks: an oversaturated result switches its control on and runs again.
    const OrganicSettings& settings = o.Settings;
    if (settings.AlMode == 1 && !o.AlControl && o.RecTotal[AluminiumRecord] > 0.0f) {
        o.AlLogK = HydroxideLogK(settings.AlSolubility ? settings.LogKsAl : kAlHydroxideLogK, o.ModelTemp);
        if (o.AlLogK <= 3.0 * o.ModelpH + Log10(o.RecActivity[AluminiumRecord])) {
            o.AlControl = true;
            if (Outcome again = OrganicSolve(system, chem, state); !again.Ok) return again;
        }
    }
    if (settings.FeMode == 1 && !o.FeControl && o.RecTotal[IronRecord] > 0.0f) {
        o.FeLogK = HydroxideLogK(kFeHydroxideLogK, o.ModelTemp);
        if (o.FeLogK <= 3.0 * o.ModelpH + Log10(o.RecActivity[IronRecord])) {
            o.FeControl = true;
            if (Outcome again = OrganicSolve(system, chem, state); !again.Ok) return again;
        }
    }
    if (settings.PbMode == 1 && !o.PbControl && o.RecTotal[LeadRecord] > 0.0f) {
        if (Log10(o.RecActivity[CarbonateRecord]) + Log10(o.RecActivity[LeadRecord]) > kLeadCarbonateLogK) {
            o.PbControl = true;
            if (Outcome again = OrganicSolve(system, chem, state); !again.Ok) return again;
        }
    }
    return {};
}

bool OrganicPass(const HumicModel& humic, OrganicState& o) {
    for (int32_t pass = 1; pass <= MaxOrganicPasses; ++pass) {
        ++o.PassCount;
        o.ModelIonicStrength = ModelIonicStrengthFrom(o.SumCZ2);
        // Cations move by the square root of their total ratio, anions by the ratio itself.
        for (const int16_t m : o.Masters) {
            const float total = o.RecTotal[m];
            if (!(total > 0.0f)) continue;
            const float calc = o.RecCalcTotal[m];
            if (!(calc > 0.0f)) {
                o.RecActivity[m] = total;  // a record that has no amount yet starts from its total
                continue;
            }
            const double ratio = static_cast<double>(total) / calc;
            o.RecActivity[m] = static_cast<float>(o.RecActivity[m] * (m < HydroxideRecord ? std::sqrt(ratio) : ratio));
        }
        ApplyControls(o);
        for (int16_t h = 1; h <= 2; ++h) {
            if (o.HumicAmount[h] > 0.0f) o.HumicZ[h] += (o.HumicZCalc[h] - o.HumicZ[h]) / kChargeRelaxation;
        }
        OrganicTotals(humic, o);

        bool converged = true;
        for (const int16_t m : o.Masters) {
            if (IsControlled(o, m)) o.RecTotal[m] = o.RecCalcTotal[m];
            if (!(o.RecTotal[m] > 0.0f)) continue;
            if (RelativeSquare(o.RecCalcTotal[m], o.RecTotal[m]) > o.ModelTolerance) {
                converged = false;
                break;
            }
        }
        for (int16_t h = 1; h <= 2 && converged; ++h) {
            if (o.HumicAmount[h] > 0.0f && RelativeSquare(o.HumicZ[h], o.HumicZCalc[h]) > o.ModelTolerance) {
                converged = false;
            }
        }
        if (converged) return true;
    }
    return false;
}

void OrganicTotals(const HumicModel& humic, OrganicState& o) {
    OrganicSpeciate(humic, o);
    const double bulk = o.BulkFraction;
    const double df1 = o.DonnanFraction[1];
    const double df2 = o.DonnanFraction[2];
    // Each record's amount: free in the bulk, bound, and in the two diffuse layers; with the
    // charge sums and the sum of c z^2 of the free records (the next pass's ionic strength).
    double positive = 0.0, negative = 0.0, sumCZ2 = 0.0;
    for (const int16_t f : o.Records) {
        const double c = o.RecConc[f];
        o.RecAmount[f] =
            c * bulk + o.SiteBound[f][1] + o.SiteBound[f][2] + o.DonnanConc[f][1] * df1 + o.DonnanConc[f][2] * df2;
        const int z = humic.DbCharge[f];
        if (z > 0) positive += z * c;
        if (z < 0) negative -= z * c;
        if (c > 0.0) sumCZ2 += c * z * z;
    }
    o.SumCZ2 = sumCZ2;
    for (const int16_t m : o.Masters) {
        if (o.RecActivity[m] == 0.0f) {
            o.RecCalcTotal[m] = 0.0f;
            continue;
        }
        double sum = 0.0;
        for (int32_t t = o.MasterTermStart[m]; t < o.MasterTermStart[m + 1]; ++t) {
            sum += o.MasterTerms[t].Coef * o.RecAmount[o.MasterTerms[t].Record];
        }
        o.RecCalcTotal[m] = static_cast<float>(sum);
    }
    o.PositiveCharge = static_cast<float>(positive);
    o.NegativeCharge = static_cast<float>(negative);
    o.ChargeRatio = static_cast<float>(positive / negative);
}

void OrganicSpeciate(const HumicModel& humic, OrganicState& o) {
    // 1. Debye-Huckel coefficients by charge, ion size 3 per unit of charge.
    const double a = 0.27f + 0.0008f * o.ModelTemp;
    const double b = kDebyeHuckelB;
    const double s = std::sqrt(static_cast<double>(o.ModelIonicStrength));
    auto gammaOf = [&](int z) {
        if (z == 0) return 1.0;
        return TenTo(-a * z * z * s / (1.0 + 3.0 * z * b * s));
    };
    o.GammaByCharge[0] = 1.0f;
    for (int z = 1; z <= 4; ++z) o.GammaByCharge[z] = static_cast<float>(gammaOf(z));

    // 2, 3. Hydroxide from the water ion product; a fixed carbonate.
    const double t = o.ModelTemp;
    const double proton = o.RecActivity[ProtonRecord];
    o.RecActivity[HydroxideRecord] = proton > 0.0 ? static_cast<float>(o.WaterProduct / proton) : 0.0f;
    if (humic.HumicLimit != HumicLimitNotSet && proton > 0.0) {
        const double logK =
            kFixedCarbonateLogK - kFixedCarbonateDeltaH * kComplexEnthalpyFactor * (kReciprocalTRef - 1.0 / t);
        o.RecActivity[CarbonateRecord] = static_cast<float>(humic.HumicLimit / Pow(10.0, logK) / (proton * proton));
    }

    // 4. Complexes from their component records (K times the activities to their whole
    // coefficients, which is 10 to the sum of the logarithms); one without all of them has no
    // activity.
    const std::size_t nComplexes = o.Complexes.size();
    for (std::size_t i = 0; i < nComplexes; ++i) {
        const int16_t id = o.Complexes[i];
        double activity = o.ComplexK[id];
        for (int32_t t = o.ComplexTermStart[i]; t < o.ComplexTermStart[i + 1]; ++t) {
            const RecordTerm& term = o.ComplexTerms[static_cast<std::size_t>(t)];
            const double component = o.RecActivity[term.Record];
            if (!(component > 0.0)) {
                activity = 0.0;
                break;
            }
            activity *= WholePower(component, term.Power);
        }
        o.RecActivity[id] = static_cast<float>(activity);
    }

    // 5. Free concentrations.
    double reciprocalGamma[5];
    for (int z = 0; z <= 4; ++z) reciprocalGamma[z] = 1.0 / o.GammaByCharge[z];
    for (const int16_t r : o.Records) {
        const int z = std::abs(humic.DbCharge[r]);
        const double factor = z <= 4 ? reciprocalGamma[z] : 1.0 / gammaOf(z);
        o.RecConc[r] = static_cast<float>(o.RecActivity[r] * factor);
    }

    // 6, 7. The diffuse layer of each substance present and the volume shares.
    const double debye = kDebyeLength / s;
    for (int16_t h = 1; h <= 2; ++h) {
        if (!(o.HumicAmount[h] > 0.0f)) {
            o.DonnanVolume[h] = 0.0f;
            o.DonnanWater[h] = 0.0f;
            continue;
        }
        const double r = humic.HumicParam[7][h];
        const double outer = r + debye;
        o.DonnanVolume[h] = static_cast<float>((outer * outer * outer - r * r * r) * kSphereFactor * kAvogadro *
                                               kLitresPerCubicMetre / humic.HumicParam[9][h]);
        const double water = static_cast<double>(o.HumicAmount[h]) * o.DonnanVolume[h];
        const double v = std::fabs(o.HumicZ[h]) * static_cast<double>(humic.HumicValueB);
        o.DonnanWater[h] = static_cast<float>(v * water / (v + 1.0));
    }
    const double layers = (static_cast<double>(o.DonnanWater[1]) + o.DonnanWater[2]) / humic.HumicValueA + 1.0;
    for (int16_t h = 1; h <= 2; ++h) o.DonnanFraction[h] = static_cast<float>(o.DonnanWater[h] / layers);
    o.BulkFraction = 1.0f - o.DonnanFraction[1] - o.DonnanFraction[2];

    // 8. Binding and the diffuse-layer balance.
    for (int16_t h = 1; h <= 2; ++h) {
        if (!(o.HumicAmount[h] > 0.0f)) continue;
        BindHumic(humic, o, h);
        for (const int16_t m : o.Binding) o.SiteBound[m][h] *= o.HumicAmount[h];
        DonnanBalance(humic, o, h);
    }
}

void PrepareBinding(const HumicModel& humic, OrganicState& o) {
    for (int16_t h = 1; h <= 2; ++h) {
        o.BindingPairK[h].clear();
        o.BindingSiteK[h].clear();
        for (const int16_t m : o.Binding) {
            const SiteConstants& k = humic.MetalSiteK[m];
            for (int16_t p = 1; p <= NBidentatePairs; ++p) {
                o.BindingPairK[h].push_back(static_cast<double>(k[humic.BidentateSites[p][1]][h]) *
                                            k[humic.BidentateSites[p][2]][h]);
            }
            for (int16_t s = 1; s <= NSubstanceSites; ++s) o.BindingSiteK[h].push_back(k[s][h]);
        }
    }
}

void BindHumic(const HumicModel& humic, OrganicState& o, int16_t h, SiteShares* shares) {
    constexpr int kPairs = NBidentatePairs;
    constexpr int kSites = NSubstanceSites;
    const double z = o.HumicZ[h];
    const double w = humic.HumicParam[5][h] * Log10(static_cast<double>(o.ModelIonicStrength));
    const double proton = o.RecActivity[ProtonRecord];
    // exp(2 w Z) to the charge change of each exchange; charges are whole numbers.
    const double electric = Exp(2.0 * w * z);

    // 1. Protonated share of each site without metals.
    double theta[kSites + 1] = {};
    const double electricPerProton = electric / proton;
    for (int k = 1; k <= kSites; ++k) theta[k] = 1.0 / (electricPerProton * humic.SiteK[k][h] + 1.0);
    double both[kPairs], pairDensity[kPairs], siteDensity[kSites];
    int16_t first[kPairs], second[kPairs];
    for (int p = 0; p < kPairs; ++p) {
        first[p] = humic.BidentateSites[p + 1][1];
        second[p] = humic.BidentateSites[p + 1][2];
        both[p] = theta[first[p]] * theta[second[p]];
        pairDensity[p] = humic.BidentateDensity[p + 1][h];
    }
    for (int k = 0; k < kSites; ++k) siteDensity[k] = humic.SiteDensityHumic[k + 1][h];

    // The binding records with an activity: the weight of each pair and site holding one,
    // relative to its protonated state; exchanging two protons (a pair) or one (a site) for a
    // charge z changes the substance's charge by z - 2 or z - 1.
    std::vector<int16_t>& ids = o.BinderIds;
    std::vector<int16_t>& index = o.BinderIndex;
    std::vector<double>& pairWeight = o.BinderPairWeight;
    std::vector<double>& siteWeight = o.BinderSiteWeight;
    ids.clear();
    index.clear();
    for (std::size_t i = 0; i < o.Binding.size(); ++i) {
        const int16_t m = o.Binding[i];
        o.SiteBound[m][h] = 0.0f;
        if (o.RecActivity[m] > 0.0f) {
            ids.push_back(m);
            index.push_back(static_cast<int16_t>(i));
        }
    }
    const int count = static_cast<int>(ids.size());
    pairWeight.resize(static_cast<std::size_t>(count) * kPairs);
    siteWeight.resize(static_cast<std::size_t>(count) * kSites);
    double pairSum[kPairs], siteSum[kSites];
    std::fill(pairSum, pairSum + kPairs, 1.0);
    std::fill(siteSum, siteSum + kSites, 1.0);
    for (int i = 0; i < count; ++i) {
        const int16_t m = ids[static_cast<std::size_t>(i)];
        const int charge = humic.DbCharge[m];
        const double activity = o.RecActivity[m];
        const double onPair = activity * WholePower(electric, 2 - charge) / (proton * proton);
        const double onSite = activity * WholePower(electric, 1 - charge) / proton;
        const std::size_t b = static_cast<std::size_t>(index[static_cast<std::size_t>(i)]);
        const double* pairK = &o.BindingPairK[h][b * kPairs];
        const double* siteK = &o.BindingSiteK[h][b * kSites];
        double* tp = &pairWeight[static_cast<std::size_t>(i) * kPairs];
        double* ts = &siteWeight[static_cast<std::size_t>(i) * kSites];
        // 2. Pairs: both sites protonated, then holding the record.
        for (int p = 0; p < kPairs; ++p) {
            tp[p] = both[p] * pairK[p] * onPair;
            pairSum[p] += tp[p];
        }
        // 3. Single sites.
        for (int s = 0; s < kSites; ++s) {
            ts[s] = theta[s + 1] * siteK[s] * onSite;
            siteSum[s] += ts[s];
        }
    }
    double pairU[kPairs] = {}, pairUZ[kPairs] = {}, siteU[kSites] = {}, siteUZ[kSites] = {};
    for (int p = 0; p < kPairs; ++p) pairSum[p] = 1.0 / pairSum[p];
    for (int s = 0; s < kSites; ++s) siteSum[s] = 1.0 / siteSum[s];
    for (int i = 0; i < count; ++i) {
        const int16_t m = ids[static_cast<std::size_t>(i)];
        const double charge = humic.DbCharge[m];
        double* tp = &pairWeight[static_cast<std::size_t>(i) * kPairs];
        double* ts = &siteWeight[static_cast<std::size_t>(i) * kSites];
        double bound = 0.0;
        for (int p = 0; p < kPairs; ++p) {
            tp[p] *= pairSum[p];  // now the share of the pair the record holds
            pairU[p] += tp[p];
            pairUZ[p] += tp[p] * charge;
            bound += pairDensity[p] * tp[p];
        }
        for (int s = 0; s < kSites; ++s) {
            ts[s] *= siteSum[s];
            siteU[s] += ts[s];
            siteUZ[s] += ts[s] * charge;
            bound += siteDensity[s] * ts[s];
        }
        // 4. Bound per gram of substance.
        o.SiteBound[m][h] = static_cast<float>(bound);
    }

    // 5. The charge: the records held, the protons on the free sites, minus the sites.
    double zCalc = 0.0;
    for (int p = 0; p < kPairs; ++p) {
        const double free = 1.0 - pairU[p];
        zCalc +=
            pairDensity[p] * (pairUZ[p] + 2.0 * both[p] * free + (1.0 - theta[second[p]]) * theta[first[p]] * free +
                              (1.0 - theta[first[p]]) * theta[second[p]] * free - 2.0);
    }
    for (int s = 0; s < kSites; ++s) zCalc += siteDensity[s] * (siteUZ[s] + (1.0 - siteU[s]) * theta[s + 1] - 1.0);
    o.HumicZCalc[h] = static_cast<float>(zCalc);

    if (shares == nullptr) return;
    // What each site holds, a pair's record counted half on each of its sites.
    std::fill(std::begin(shares->Protonated), std::end(shares->Protonated), 0.0f);
    std::fill(std::begin(shares->Deprotonated), std::end(shares->Deprotonated), 0.0f);
    shares->Metal.Fill(0.0f);
    for (int i = 0; i < count; ++i) {
        const int16_t m = ids[static_cast<std::size_t>(i)];
        const double* tp = &pairWeight[static_cast<std::size_t>(i) * kPairs];
        const double* ts = &siteWeight[static_cast<std::size_t>(i) * kSites];
        for (int p = 0; p < kPairs; ++p) {
            const float half = static_cast<float>(0.5 * pairDensity[p] * tp[p]);
            shares->Metal[m][first[p]] += half;
            shares->Metal[m][second[p]] += half;
        }
        for (int s = 0; s < kSites; ++s) shares->Metal[m][s + 1] += static_cast<float>(siteDensity[s] * ts[s]);
    }
    for (int p = 0; p < kPairs; ++p) {
        const double free = pairDensity[p] * (1.0 - pairU[p]);
        for (const int16_t site : {first[p], second[p]}) {
            shares->Protonated[site] += static_cast<float>(free * theta[site]);
            shares->Deprotonated[site] += static_cast<float>(free * (1.0 - theta[site]));
        }
    }
    for (int s = 0; s < kSites; ++s) {
        const double free = siteDensity[s] * (1.0 - siteU[s]);
        shares->Protonated[s + 1] += static_cast<float>(free * theta[s + 1]);
        shares->Deprotonated[s + 1] += static_cast<float>(free * (1.0 - theta[s + 1]));
    }
}

void DonnanBalance(const HumicModel& humic, OrganicState& o, int16_t h) {
    // Only charged records ever enter a diffuse layer.
    for (const int16_t r : o.Cations) o.DonnanConc[r][h] = 0.0f;
    for (const int16_t r : o.Anions) o.DonnanConc[r][h] = 0.0f;
    const double fraction = o.DonnanFraction[h];
    if (!(fraction > 0.0)) return;
    // 1. The charge the layer must hold, eq per litre of layer.
    const double q = -(static_cast<double>(o.HumicAmount[h]) * o.HumicZ[h]) / fraction;
    if (q == 0.0) return;
    // 2. Counter-ions: the cations of a negative substance, else the anions. Their charge sum
    // at a ratio is a polynomial in it: sum over |z| of ratio^|z| times the charge they carry.
    const std::vector<int16_t>& counterIons = q > 0.0 ? o.Cations : o.Anions;
    const std::vector<int16_t>* byCharge = q > 0.0 ? o.CationsByCharge : o.AnionsByCharge;
    double byPower[5] = {};
    for (int power = 1; power <= 4; ++power) {
        double sum = 0.0;
        for (const int16_t r : byCharge[power]) sum += o.RecConc[r];
        byPower[power] = (q > 0.0 ? power : -power) * sum;
    }
    const bool higher = !byCharge[5].empty();
    auto chargeAt = [&](double ratio) {
        const double r2 = ratio * ratio;
        double sum = ratio * byPower[1] + r2 * byPower[2] + r2 * ratio * byPower[3] + r2 * r2 * byPower[4];
        if (higher) {
            for (const int16_t r : byCharge[5]) {
                if (o.RecConc[r] > 0.0f) {
                    sum += humic.DbCharge[r] * Pow(ratio, std::abs(humic.DbCharge[r])) * o.RecConc[r];
                }
            }
        }
        return sum;
    };
    double ratio = o.DonnanRatio[h];
    for (int iteration = 1; iteration <= kMaxDonnanIterations; ++iteration) {
        const double sum = chargeAt(ratio);
        if (sum == 0.0 || RelativeSquare(q, sum) < o.ModelTolerance) break;
        ratio = (ratio + ratio * q / sum) / 2.0;
    }
    o.DonnanRatio[h] = static_cast<float>(ratio);
    const double stored = o.DonnanRatio[h];
    const double powers[5] = {1.0, stored, stored * stored, stored * stored * stored,
                              stored * stored * stored * stored};
    for (const int16_t r : counterIons) {
        const double c = o.RecConc[r];
        if (!(c > 0.0)) continue;
        const int power = std::abs(humic.DbCharge[r]);
        o.DonnanConc[r][h] = static_cast<float>((power <= 4 ? powers[power] : Pow(stored, power)) * c);
    }
}

void OrganicHandOver(const ChemicalSystem& system, ChemicalState& chem, SolverState& state) {
    OrganicState& o = state.Organic;
    const HumicModel& humic = system.Humic;
    // Complexes: their free concentrations.
    for (const int16_t id : o.Complexes) {
        const int16_t s = humic.DbSpeciesIndex[id];
        if (s > 0) chem.SpeciesConc[s] = o.RecConc[id];
    }
    // Sites: what each holds. A species of a site component stands for the site with the same
    // proton constant: the first site species of a class has the class's highest pK.
    for (int16_t h = 1; h <= 2; ++h) {
        const double amount = o.HumicAmount[h];
        if (!(amount > 0.0)) {
            for (int16_t k = 1; k <= NHumicSites; ++k) {
                if ((k <= 8 ? 1 : 2) != h) continue;
                chem.SpeciesConc[humic.SiteSpeciesIndex[k]] = 0.0;
                for (const int16_t id : o.Binding) {
                    if (humic.DbMetalSiteIndex[id] > 0) chem.SpeciesConc[humic.DbMetalSiteIndex[id] + k - 1] = 0.0;
                }
            }
            continue;
        }
        SiteShares& shares = o.Shares[h];
        BindHumic(humic, o, h, &shares);
        for (const int16_t m : o.Binding) o.SiteBound[m][h] *= o.HumicAmount[h];
        for (int16_t j = 1; j <= NSubstanceSites; ++j) {
            const int16_t k = static_cast<int16_t>((h - 1) * NSubstanceSites + j);
            const int16_t site = static_cast<int16_t>((j <= 4 ? 0 : 4) + 4 - (j - 1) % 4);
            const int16_t component = system.HumicSiteIndex[k];
            double held = shares.Deprotonated[site] * amount;
            chem.SpeciesConc[humic.SiteSpeciesIndex[k]] = held;
            for (const int16_t id : o.Binding) {
                const int16_t first = humic.DbMetalSiteIndex[id];
                if (first == 0) continue;
                const double metal = shares.Metal[id][site] * amount;
                chem.SpeciesConc[first + k - 1] = metal;
                held += metal;
            }
            const double protonated = shares.Protonated[site] * amount;
            chem.SpeciesConc[component] = protonated;
            chem.CompTotal[component] = (protonated + held) * system.CompartmentSize[component];
        }
    }
    // Masters: the model's free concentration, and the total that the fixed database species and
    // that free concentration make up, so that the solver closes its balance there.
    for (int16_t i = 2; i < humic.NDbPresent; ++i) {
        const int16_t id = humic.DbPresent[i];
        if (id == 0 || id == HydroxideRecord || humic.DbSpeciesIndex[id] != i) continue;
        if (chem.ComponentType[i] != CompMassBalance) continue;
        chem.SpeciesConc[i] = o.RecConc[id];
        double total = chem.SpeciesConc[i] * system.CompartmentSize[i];
        for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
            if (system.DbSpecies[s] != -1) continue;
            const float coef = system.BalanceStoich[i][s];
            if (coef != 0.0f) total += coef * chem.SpeciesConc[s] * system.CompartmentSize[s];
        }
        if (system.SiteDensity[i] != 0.0f) chem.CompTotal[i] = total / system.SiteDensity[i];
    }
}

void OrganicWriteBack(const ChemicalSystem& system, ChemicalState& chem, const OrganicState& organic) {
    const HumicModel& humic = system.Humic;
    for (int16_t i = 2; i <= humic.NDbPresent; ++i) {
        const int16_t id = humic.DbPresent[i];
        if (id == 0 || id == HydroxideRecord || humic.DbSpeciesIndex[id] != i) continue;
        chem.CompTotal[i] = system.CompartmentSize[i] * static_cast<double>(organic.RecCalcTotal[id]);
    }
}

void OrganicBound(const ChemicalSystem& system, const OrganicState& o, Table1<float>& orgBound) {
    orgBound.Fill(0.0f);
    const HumicModel& humic = system.Humic;
    for (const int16_t id : o.Records) {
        const int16_t s = humic.DbSpeciesIndex[id];
        if (s < 1 || s > system.NSpecies) continue;
        orgBound[s] = o.SiteBound[id][1] + o.SiteBound[id][2] + o.DonnanConc[id][1] * o.DonnanFraction[1] +
                      o.DonnanConc[id][2] * o.DonnanFraction[2];
    }
}

}  // namespace tkx
