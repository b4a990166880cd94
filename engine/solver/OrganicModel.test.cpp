#include "solver/OrganicModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "chemsys/ParameterFile.h"
#include "solver/Activity.h"
#include "solver/SolidPhases.h"
#include "solver/Veska.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

// A small sea water for the organic-matter model. The database's present records are H, Al, Cu,
// Ca, Na, OH- (record 51), Cl and CO3, so the components stand as H, Al, Cu, Ca, Na, DOC (in the
// place of record 51), Cl, CO3 and the biotic ligand BL. Lead (record 21) is in the database
// but no component. The same complexes can be written as species of a parameter file without
// the database, with the activity method of the model (Debye-Huckel) and the enthalpies in J.
struct Complex {
    const char* name;
    int charge;
    std::map<std::string, int> components;
    double logK;
    double deltaHkcal;
};
const std::vector<Complex> kComplexes = {
    {"HCO3-", -1, {{"H", 1}, {"CO3", 1}}, 10.329, -3.489},
    {"H2CO3", 0, {{"H", 2}, {"CO3", 1}}, 16.681, -5.679},
    {"CuOH+", 1, {{"Cu", 1}, {"H", -1}}, -7.497, 8.559},
    {"CuCO3", 0, {{"Cu", 1}, {"CO3", 1}}, 6.77, 0},
    {"Cu(CO3)2-2", -2, {{"Cu", 1}, {"CO3", 2}}, 10.2, 0},
    {"CuCl+", 1, {{"Cu", 1}, {"Cl", 1}}, 0.2, 1.984},
    {"CaCO3", 0, {{"Ca", 1}, {"CO3", 1}}, 3.2, 3.824},
    {"CaHCO3+", 1, {{"Ca", 1}, {"H", 1}, {"CO3", 1}}, 11.599, 1.291},
    {"NaCO3-", -1, {{"Na", 1}, {"CO3", 1}}, 1.27, -4.864},
    {"AlOH+2", 2, {{"Al", 1}, {"H", -1}}, -4.997, 11.427},
    {"Al(OH)4-", -1, {{"Al", 1}, {"H", -4}}, -22.688, 41.405},
};
const std::vector<std::string> kComponents = {"H", "Al", "Cu", "Ca", "Na", "DOC", "Cl", "CO3", "BL"};
const std::map<std::string, int> kRecord = {{"H", 1},   {"Al", 5},   {"Pb", 21}, {"Cu", 15}, {"Ca", 31},
                                            {"Na", 41}, {"OH-", 51}, {"Cl", 53}, {"CO3", 55}};

std::string Param(bool withDatabase) {
    const int charges[] = {1, 3, 2, 2, 1, 0, -1, -2, -1};
    std::string text = "Column model parameter file, Ver 3.10\nx\nx\n";
    const int nSpecies = withDatabase ? 1 : 2 + static_cast<int>(kComplexes.size());
    text += "2, 9, " + std::to_string(nSpecies) + ", 0, 0\nx\nx\nWater, 1, L\nBL, 1, kg wet\nx\nx\n";
    for (std::size_t c = 0; c < kComponents.size(); ++c) {
        const std::string& name = kComponents[c];
        const char* code = name == "H" ? "2" : name == "BL" ? "11" : "1";
        // The model's activity of H is its concentration; the others follow Debye-Huckel.
        const char* method = name == "H" || name == "DOC" || name == "BL" ? "1" : "3";
        text += name + ", " + std::to_string(charges[c]) + ", " + code + ", " + method + ", 1\n";
    }
    text += "x\nx\n";
    auto species = [&](const std::string& name, int code, int method, int tFlag,
                       const std::map<std::string, int>& components, double logK, double deltaHJ) {
        std::string line =
            name + ", " + std::to_string(code) + ", " + std::to_string(method) + ", " + std::to_string(tFlag) + ", 0";
        for (const std::string& c : kComponents) {
            const auto it = components.find(c);
            line += ", " + std::to_string(it == components.end() ? 0 : it->second);
        }
        char tail[96];
        std::snprintf(tail, sizeof tail, ", %.6f, 0, %.3f, 298.15, 0\n", logK, deltaHJ);
        return line + tail;
    };
    text += species("BL-Cu", 10, 1, 0, {{"Cu", 1}, {"BL", 1}}, 8.02, 0);
    if (!withDatabase) {
        text += species("OH-", 0, 3, 0, {{"H", -1}}, -14.0, 0);
        for (const Complex& c : kComplexes) {
            text += species(c.name, 0, 3, 1, c.components, c.logK, c.deltaHkcal * 4184.0);
        }
    }
    text += "x\nx\nx\nx\nx\nx\nx\n";
    for (const char* value : {"Test", "0", "x", "0", "1", "0", "0", "1e-9", "500", "0", "0", "0", "0", "0", "0", "0"}) {
        text += std::string(value) + "\n";
    }
    text += "[Metal] Cu\n[BL] BL\n[BL-Metal] BL-Cu\n[DOC] DOC\n";
    text += withDatabase ? "[THERMO] water.dbs\n[END]\n" : "[THERMO] NONE\n[END]\n";
    return text;
}

std::string Database() {
    std::string text =
        "Test database\nHumic acid, 3.3E-3, 4.0, 8.8, 2.1, 3.6, -374, 0.5, 1.72E-9, 15000\n"
        "Fulvic acid, 4.73E-3, 3.26, 9.64, 3.34, 5.52, -103, 0.4, 0.8E-9, 1500\n"
        "Volume scale, 1\nCharge factor, 1000\n";
    std::vector<std::string> records = {
        "1, H, 1, 1, 0, 0, 1, 0, 0, 0, 0, 999, 999",      "5, Al, 3, 5, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "15, Cu, 2, 15, 0, 0, 1, 0, 0, 0, 0, 1.5, 0.63",  "21, Pb, 2, 21, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "31, Ca, 2, 31, 0, 0, 1, 0, 0, 0, 0, 3.2, 3.2",   "41, Na, 1, 41, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "51, OH-, -1, 51, 0, 0, 1, 0, 0, 0, 0, 999, 999", "53, Cl, -1, 53, 0, 0, 1, 0, 0, 0, 0, 999, 999",
        "55, CO3, -2, 55, 0, 0, 1, 0, 0, 0, 0, 999, 999",
    };
    int id = 101;
    for (const Complex& c : kComplexes) {
        std::string comps, coefs;
        int n = 0;
        for (const auto& [name, coef] : c.components) {
            comps += ", " + std::to_string(kRecord.at(name));
            coefs += ", " + std::to_string(coef);
            ++n;
        }
        for (; n < 3; ++n) {
            comps += ", 0";
            coefs += ", 0";
        }
        char tail[64];
        std::snprintf(tail, sizeof tail, ", %.6f, %.3f, 999, 999", c.logK, c.deltaHkcal);
        records.push_back(std::to_string(id++) + ", " + c.name + ", " + std::to_string(c.charge) + comps + coefs +
                          tail);
    }
    text += "Records, " + std::to_string(records.size()) + "\n";
    for (const std::string& r : records) text += r + "\n";
    return text;
}

// The water's totals, mol/L; DOC in mg/L of carbon.
struct Water {
    double pH = 8.0, Al = 1e-9, Cu = 2e-8, Ca = 0.01, Na = 0.45, Cl = 0.5, CO3 = 0.002, DOC = 2.0;
    float temperature = 298.15f;
    float humicShare = 0.1f;
    /// Biotic-ligand sites, mol: few enough to take no copper from the rest.
    double sites = 1e-15;
};

class OrganicModelTest : public ::testing::Test {
protected:
    // Reads the problem with or without the database and sets the water's totals as the run does.
    ChemicalSystem Problem(bool withDatabase, const Water& water, ChemicalState& chem) {
        dir_.Write("water.dbs", Database());
        ChemicalSystem system;
        const Outcome read =
            DefineProblem(dir_.Write(withDatabase ? "org.dat" : "inorg.dat", Param(withDatabase)), system);
        EXPECT_TRUE(read.Ok) << read.Message << " " << read.Where();
        for (int16_t s = 1; s <= system.NSpecies; ++s) {
            system.CompartmentSize[s] = static_cast<float>(system.CompartmentAmount[system.SpeciesType[s] + 1]);
        }
        chem = StartState(system);
        chem.Temperature = water.temperature;
        const std::map<std::string, double> totals = {{"H", std::pow(10.0, -water.pH)},
                                                      {"Al", water.Al},
                                                      {"Cu", water.Cu},
                                                      {"Ca", water.Ca},
                                                      {"Na", water.Na},
                                                      {"Cl", water.Cl},
                                                      {"CO3", water.CO3},
                                                      {"DOC", 0.002 * water.DOC},
                                                      {"BL", water.sites}};
        for (const auto& [name, total] : totals) SetComponentTotal(system, chem, FindSpecies(system, name), total);
        if (system.HumicModelOn) {
            for (int16_t k = 1; k <= NHumicSites; ++k) SetComponentTotal(system, chem, system.HumicSiteIndex[k], 1e-4);
        }
        settings_.HAFraction = water.humicShare;
        settings_.DOCIndex = FindSpecies(system, "DOC");
        return system;
    }
    Outcome Solve(const ChemicalSystem& system, ChemicalState& chem) {
        SSaturate(system, chem, state_);
        SolverContext context;
        context.Organic = &settings_;
        return VESKA(system, chem, state_, context);
    }
    const OrganicState& Model() const { return state_.Organic; }
    double Free(const ChemicalSystem& system, const ChemicalState& chem, const std::string& name) {
        return chem.SpeciesConc[FindSpecies(system, name)];
    }

    test::ScratchDir dir_;
    SolverState state_;
    OrganicSettings settings_;
};

constexpr double kFine = 1e-8;  // (HumicTolerance / 100)^2

TEST_F(OrganicModelTest, WithoutOrganicMatterItIsTheInorganicSpeciation) {
    Water water;
    water.DOC = 0.0;
    ChemicalState organicChem;
    ChemicalSystem organic = Problem(true, water, organicChem);
    ASSERT_TRUE(Solve(organic, organicChem).Ok);
    EXPECT_EQ(Model().HumicAmount[1], 0.0f);
    EXPECT_EQ(Model().HumicAmount[2], 0.0f);
    EXPECT_EQ(Model().BulkFraction, 1.0f);
    EXPECT_EQ(Model().HumicZ[1], -0.0001f);  // no substance: its starting charge
    EXPECT_EQ(Model().DonnanRatio[2], 10.0f);
    Table1<float> orgBound{MaxSpecies};
    OrganicBound(organic, Model(), orgBound);
    for (int16_t s = 1; s <= organic.NSpecies; ++s) EXPECT_EQ(orgBound[s], 0.0f) << organic.SpeciesName[s];

    SolverState inorganicState;
    ChemicalState inorganicChem;
    ChemicalSystem inorganic = Problem(false, water, inorganicChem);
    SSaturate(inorganic, inorganicChem, inorganicState);
    ASSERT_TRUE(VESKA(inorganic, inorganicChem, inorganicState, SolverContext{}).Ok);
    // The model converges its totals to 1e-4; free amounts and complexes agree to that order.
    for (const char* name : {"Al", "Cu", "Ca", "Na", "Cl", "CO3", "HCO3-", "H2CO3", "CuOH+", "CuCO3", "Cu(CO3)2-2",
                             "CuCl+", "CaCO3", "CaHCO3+", "NaCO3-", "AlOH+2", "Al(OH)4-"}) {
        SCOPED_TRACE(name);
        const double expected = Free(inorganic, inorganicChem, name);
        EXPECT_NEAR(Free(organic, organicChem, name) / expected, 1.0, 2e-3);
    }
}

TEST_F(OrganicModelTest, AtConvergenceTotalsChargesAndDiffuseLayersClose) {
    for (const double doc : {0.5, 2.0, 10.0}) {
        SCOPED_TRACE(doc);
        Water water;
        water.DOC = doc;
        ChemicalState chem;
        ChemicalSystem system = Problem(true, water, chem);
        const Outcome solved = Solve(system, chem);
        ASSERT_TRUE(solved.Ok) << solved.Message;
        const OrganicState& o = Model();
        const HumicModel& humic = system.Humic;
        // Every master record's recomputed total is its total.
        for (const char* name : {"Al", "Cu", "Ca", "Na", "Cl", "CO3"}) {
            const int16_t id = static_cast<int16_t>(kRecord.at(name));
            const double e =
                std::pow(2.0 * (o.RecCalcTotal[id] - o.RecTotal[id]) / (o.RecCalcTotal[id] + o.RecTotal[id]), 2);
            EXPECT_LT(e, kFine) << name;
        }
        for (int16_t h = 1; h <= 2; ++h) {
            SCOPED_TRACE(h);
            ASSERT_GT(o.HumicAmount[h], 0.0f);
            EXPECT_LT(std::pow(2.0 * (o.HumicZ[h] - o.HumicZCalc[h]) / (o.HumicZ[h] + o.HumicZCalc[h]), 2), kFine);
            EXPECT_LT(o.HumicZ[h], 0.0f);
            // The counter-ions in the diffuse layer carry the charge of the substance.
            double layerCharge = 0.0;
            for (const int16_t r : o.Records) layerCharge += humic.DbCharge[r] * o.DonnanConc[r][h];
            layerCharge *= o.DonnanFraction[h];
            EXPECT_NEAR(layerCharge / (-o.HumicAmount[h] * o.HumicZ[h]), 1.0, 1e-3);
            for (const int16_t r : o.Records) {
                if (humic.DbCharge[r] <= 0) {
                    EXPECT_EQ(o.DonnanConc[r][h], 0.0f) << humic.DbName[r];
                }
            }
        }
        EXPECT_NEAR(o.BulkFraction, 1.0 - o.DonnanFraction[1] - o.DonnanFraction[2], 1e-7);
        EXPECT_GT(o.SiteBound[15][1] + o.SiteBound[15][2], 0.0f);

        // The solver takes the model's free copper (the biotic ligand holds next to none), and
        // the copper at the sites adds up to what the model bound.
        EXPECT_NEAR(Free(system, chem, "Cu") / o.RecConc[15], 1.0, 1e-6);
        double atSites = 0.0;
        for (int16_t m = 0; m < NHumicSites; ++m) atSites += chem.SpeciesConc[humic.DbMetalSiteIndex[15] + m];
        EXPECT_NEAR(atSites / (o.SiteBound[15][1] + o.SiteBound[15][2]), 1.0, 1e-5);
        // Each site component closes on what its site holds: protonated, free and bound.
        for (int16_t k = 1; k <= NHumicSites; ++k) {
            const int16_t c = system.HumicSiteIndex[k];
            double sum = chem.SpeciesConc[c];
            for (int16_t s = system.FirstSpecies; s <= system.NSpecies; ++s) {
                sum += system.BalanceStoich[c][s] * chem.SpeciesConc[s];
            }
            EXPECT_NEAR(sum / chem.CompTotal[c], 1.0, 1e-6) << system.SpeciesName[c];
        }
        // After the solve the components carry the totals the model computed; DOC, in the place
        // of record 51 among the present records, keeps its own.
        for (const char* name : {"Al", "Cu", "Ca", "Cl", "CO3"}) {
            EXPECT_EQ(chem.CompTotal[FindSpecies(system, name)], o.RecCalcTotal[kRecord.at(name)]) << name;
        }
        EXPECT_EQ(humic.DbPresent[6], 51);
        EXPECT_EQ(chem.CompTotal[6], 0.002 * doc);
        // The solver's balances close. A master's species hold its total but for the excess of
        // the diffuse layers over the bulk concentration, which only the model's total counts.
        for (int16_t c = 1; c <= system.NComp; ++c) {
            if (chem.ComponentType[c] != CompMassBalance) continue;
            double calc = 0.0, absSum = 0.0;
            for (int16_t s = 1; s <= system.NSpecies; ++s) {
                const double term = system.BalanceStoich[c][s] * chem.SpeciesConc[s] * system.CompartmentSize[s];
                calc += term;
                absSum += std::fabs(term);
            }
            if (absSum == 0.0) continue;
            double expected = chem.CompTotal[c];
            if (c < humic.NDbPresent && humic.DbSpeciesIndex[humic.DbPresent[c]] == c) {
                for (const int16_t f : o.Records) {
                    for (int16_t r = 1; r <= 3; ++r) {
                        if (humic.DbComp[r][f] != humic.DbPresent[c]) continue;
                        for (int16_t h = 1; h <= 2; ++h) {
                            expected -= humic.DbCoef[r][f] * o.DonnanFraction[h] * (o.DonnanConc[f][h] - o.RecConc[f]);
                        }
                    }
                }
            }
            EXPECT_NEAR(calc / absSum, expected / absSum, 2e-6) << system.SpeciesName[c];
        }
    }
}

TEST_F(OrganicModelTest, MoreOrganicMatterBindsMoreCopper) {
    double lastBound = 0.0, lastFree = 1.0;
    for (const double doc : {0.5, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(doc);
        Water water;
        water.DOC = doc;
        ChemicalState chem;
        ChemicalSystem system = Problem(true, water, chem);
        ASSERT_TRUE(Solve(system, chem).Ok);
        Table1<float> orgBound{MaxSpecies};
        OrganicBound(system, Model(), orgBound);
        const int16_t cu = FindSpecies(system, "Cu");
        double bound = 0.0;
        for (int16_t s = 1; s <= system.NSpecies; ++s) bound += system.BalanceStoich[cu][s] * orgBound[s];
        EXPECT_GT(bound, lastBound);
        EXPECT_LT(bound, water.Cu);
        EXPECT_LT(Free(system, chem, "Cu"), lastFree);
        lastBound = bound;
        lastFree = Free(system, chem, "Cu");
    }
}

TEST_F(OrganicModelTest, ADatabaseComplexMovesWithTemperatureAsAParameterFileSpecies) {
    Water water;
    water.temperature = 283.15f;
    ChemicalState organicChem;
    ChemicalSystem organic = Problem(true, water, organicChem);
    ASSERT_TRUE(Solve(organic, organicChem).Ok);
    ChemicalState inorganicChem;
    ChemicalSystem inorganic = Problem(false, water, inorganicChem);
    TempCorrection(inorganic, inorganicChem);
    for (const Complex& c : kComplexes) {
        if (c.deltaHkcal == 0.0) continue;
        SCOPED_TRACE(c.name);
        const int16_t id = static_cast<int16_t>(101 + (&c - kComplexes.data()));
        const int16_t s = FindSpecies(inorganic, c.name);
        const double database = Model().RecLogK[id] - c.logK;
        const double parameterFile = std::log10(inorganicChem.CorrectedK[s]) - std::log10(inorganic.FormationK[s]);
        // Both follow van 't Hoff: an exothermic formation grows stronger in the cold. The
        // database's factor 220 stands for 1 / (R ln 10) = 218.6 per kcal.
        EXPECT_EQ(database > 0, c.deltaHkcal < 0);
        EXPECT_NEAR(database / parameterFile, 220.0 / 218.56, 2e-3);
    }
}

TEST_F(OrganicModelTest, SolubilityControlsFixTheirActivities) {
    struct Case {
        const char* name;
        OrganicSettings settings;
        double pH, aluminium;
        bool controlled;
        double logK;  // of the hydroxide at the temperature
        float temperature = 298.0f;
    };
    auto modes = [](int16_t al, double ksal = 0.0) {
        OrganicSettings s;
        s.AlMode = al;
        s.AlSolubility = ksal != 0.0;
        s.LogKsAl = ksal;
        return s;
    };
    const Case cases[] = {
        {"/AL2 fixes it from the start", modes(2), 8.0, 1e-9, true, 9.76},
        {"/AL2 /KSAL7", modes(2, 7), 8.0, 1e-9, true, 7},
        {"/AL2 /KSAL11", modes(2, 11), 8.0, 1e-9, true, 11},
        {"/AL1 with an undersaturated result", modes(1), 6.0, 1e-7, false, 9.76},
        {"/AL1 with an oversaturated result", modes(1), 6.0, 1e-5, true, 9.76},
        {"/AL1 /KSAL7 oversaturates the same water", modes(1, 7), 6.0, 1e-7, true, 7},
        {"no control", modes(0), 6.0, 1e-5, false, 9.76},
        // An exothermic dissolution (-25 kcal/mol): the cold water holds more aluminium.
        {"/AL2 at 10 degrees C", modes(2), 8.0, 1e-9, true, 9.76 - 25000 * 0.219 * (1.0 / 298 - 1.0 / 283), 283.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Water water;
        water.temperature = c.temperature;
        water.pH = c.pH;
        water.Al = c.aluminium;
        settings_ = c.settings;
        ChemicalState chem;
        ChemicalSystem system = Problem(true, water, chem);
        ASSERT_TRUE(Solve(system, chem).Ok);
        const OrganicState& o = Model();
        EXPECT_EQ(o.AlControl, c.controlled);
        // log a(Al) = log K - 3 pH: under the control the activity follows the solubility, and
        // the dissolved aluminium is what that activity leaves in solution.
        const double solubility = c.logK - 3.0 * c.pH;
        const double logAl = std::log10(o.RecActivity[5]);
        if (c.controlled) {
            EXPECT_NEAR(logAl, solubility, 1e-5);
            EXPECT_EQ(chem.CompTotal[FindSpecies(system, "Al")], o.RecCalcTotal[5]);
        } else {
            EXPECT_NEAR(o.RecCalcTotal[5] / c.aluminium, 1.0, 1e-4);
            if (c.settings.AlMode == 1) {
                EXPECT_LT(logAl, solubility);
            } else {
                EXPECT_GT(logAl, solubility);
            }
        }
    }
}

TEST_F(OrganicModelTest, IronAndLeadControls) {
    Water water;
    water.temperature = 298.0f;
    settings_.FeMode = 2;
    settings_.PbMode = 2;
    ChemicalState chem;
    ChemicalSystem system = Problem(true, water, chem);
    ASSERT_TRUE(Solve(system, chem).Ok);
    const OrganicState& o = Model();
    EXPECT_TRUE(o.FeControl);
    EXPECT_TRUE(o.PbControl);
    // Iron(III) hydroxide, log K 2.5 (this water has no iron component; the record still takes
    // the activity), and lead carbonate, log Ksp -13.419.
    EXPECT_NEAR(std::log10(o.RecActivity[11]), 2.5 - 3 * 8.0, 1e-5);
    EXPECT_NEAR(std::log10(o.RecActivity[21]) + std::log10(o.RecActivity[55]), -13.419, 1e-5);
}

TEST_F(OrganicModelTest, OpenCarbonDioxideBalancesTheChargeOnPH) {
    // Sodium beyond chloride: an alkalinity that the open system's carbonate can balance.
    Water water;
    water.Ca = 1e-6;
    water.Na = 0.012;
    water.Cl = 0.010;
    settings_.OpenCO2 = true;
    ChemicalState chem;
    ChemicalSystem system = Problem(true, water, chem);
    settings_.OpenCO2 = true;
    const Outcome solved = Solve(system, chem);
    ASSERT_TRUE(solved.Ok) << solved.Message;
    const OrganicState& o = Model();
    EXPECT_TRUE(o.CO2Control);
    EXPECT_EQ(o.ModelPhase, "PHASE2");
    EXPECT_LT(std::fabs(o.ChargeRatio - 1.0f), 1e-4);
    EXPECT_NE(o.ModelpH, 8.0f);
    EXPECT_NEAR(std::log10(o.RecActivity[55]), -1.5 - 3.5 + 2.0 * o.ModelpH - 16.681, 1e-5);

    // Chloride beyond every cation: no carbonate can balance it.
    water.Cl = 0.1;
    ChemicalState unbalancedChem;
    ChemicalSystem unbalanced = Problem(true, water, unbalancedChem);
    settings_.OpenCO2 = true;
    const Outcome failed = Solve(unbalanced, unbalancedChem);
    ASSERT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Code, SolverCode::OrganicNotConverged);
    EXPECT_EQ(failed.Message, "The organic-matter model's charge balance on pH did not close in 500 steps.");
}

// BindHumic against the enumeration of the states of one site pair and of one single site: the
// pair is HH, H-, -H, -- or holds one of the metals; the site is H, - or holds a metal. Each
// state's weight is its constants times activities, with exp(-2 w Z dz) for a change dz of
// the substance's charge.
TEST(BindHumic, MatchesTheEnumerationOfTheSiteStates) {
    struct Case {
        const char* name;
        bool pair;
        float z, ionicStrength, proton;
    };
    const Case cases[] = {
        {"pair, pH 8", true, -0.003f, 0.7f, 1e-8f},
        {"pair, pH 5, low ionic strength", true, -0.001f, 0.01f, 1e-5f},
        {"single site, pH 8", false, -0.003f, 0.7f, 1e-8f},
        {"single site, pH 4", false, -0.0005f, 0.05f, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HumicModel humic;
        const int16_t h = 2;
        humic.HumicParam[5][h] = -103.0f;
        humic.SiteK[1][h] = 1e-4f;  // site 1 and site 2 of pair 1
        humic.SiteK[2][h] = 1e-7f;
        humic.BidentateSites[1][1] = 1;
        humic.BidentateSites[1][2] = 2;
        const int16_t cu = 15, ca = 31;
        humic.DbCharge[cu] = 2;
        humic.DbCharge[ca] = 2;
        humic.DbCharge[1] = 1;
        for (int16_t k = 1; k <= 2; ++k) {
            humic.MetalSiteK[cu][k][h] = 0.2f;
            humic.MetalSiteK[ca][k][h] = 6e-4f;
        }
        const float density = 1e-3f;
        if (c.pair) {
            humic.BidentateDensity[1][h] = density;
        } else {
            humic.SiteDensityHumic[1][h] = density;
        }
        OrganicState o;
        o.Binding = {cu, ca};
        PrepareBinding(humic, o);
        o.HumicZ[h] = c.z;
        o.ModelIonicStrength = c.ionicStrength;
        o.RecActivity[1] = c.proton;
        o.RecActivity[cu] = 1e-11f;
        o.RecActivity[ca] = 0.003f;
        BindHumic(humic, o, h);

        const double w = -103.0 * std::log10(static_cast<double>(c.ionicStrength));
        const double hh = c.proton;
        auto factor = [&](double dz) { return std::exp(-2.0 * w * c.z * dz); };
        double weightSum, cuWeight, caWeight, charge;
        if (c.pair) {
            const double k1 = 1e-4f * factor(-1) / hh, k2 = 1e-7f * factor(-1) / hh;
            const double both = k1 * k2;
            cuWeight = 0.2f * 0.2f * 1e-11f * factor(0) / (hh * hh);
            caWeight = 6e-4f * 6e-4f * 0.003f * factor(0) / (hh * hh);
            weightSum = 1 + k1 + k2 + both + cuWeight + caWeight;
            charge = (-(k1 + k2) - 2 * both + 0 * (cuWeight + caWeight)) / weightSum;
        } else {
            const double k1 = 1e-4f * factor(-1) / hh;
            cuWeight = 0.2f * 1e-11f * factor(1) / hh;
            caWeight = 6e-4f * 0.003f * factor(1) / hh;
            weightSum = 1 + k1 + cuWeight + caWeight;
            charge = (-k1 + cuWeight + caWeight) / weightSum;
        }
        EXPECT_NEAR(o.SiteBound[cu][h] / (density * cuWeight / weightSum), 1.0, 1e-5);
        EXPECT_NEAR(o.SiteBound[ca][h] / (density * caWeight / weightSum), 1.0, 1e-5);
        EXPECT_NEAR(o.HumicZCalc[h] / (density * charge), 1.0, 1e-5);
    }
}

}  // namespace
}  // namespace tkx
