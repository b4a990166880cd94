// The bundled parameter files run as the desktop front end runs them: an observation file in its
// layout (salinity-scaled major ions, fixed humic share, Al, FeIII and BL2), a script whose
// option line is "/W /Q /O1 /A4 /M  /L", and the EC50 read from the main table's dissolved
// copper. Each file must meet its calibration point; the Mytilus edulis file must follow the
// published EC50-DOC relation. scripts/fit_models.py derives the files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chemsys/ChemicalSystem.h"
#include "chemsys/ParameterFile.h"
#include "driver/Run.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

using test::LinesOf;

const std::string kModel = TKX_MODEL_DIR;
const std::string kMytilusEdulis = "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";
const std::string kCriteria = "Cu_Saltwater_ORQ_WQC_2016-06-29.dat";
constexpr double kMicrogramsPerMol = 63.546e6;
// The search stops within 0.1 % of the critical accumulation, which moves the EC50 by at most
// as much; the main table prints the dissolved copper with four digits.
constexpr double kEc50Tolerance = 0.002;

// One sample as the front end takes it from its grid.
struct Water {
    double temperature;  // C
    double pH;
    double copper;  // ug/L; a search starts from it
    double doc;  // mg/L
    double salinity;
};

// The reference sea water of the calibrations.
Water Reference(double doc) { return {15.0, 8.0, 2.0, doc, 32.0}; }

// A number of the front end's file: %14.7e with a three-digit exponent up to 0.1, else %14.4f.
std::string FrontEndNumber(double value) {
    char text[32];
    if (std::fabs(value) > 0.1) {
        std::snprintf(text, sizeof text, "%14.4f", value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.7E", value);
    std::string number = text;
    const std::size_t e = number.find('E');
    const int exponent = std::stoi(number.substr(e + 1));
    std::snprintf(text, sizeof text, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    number = number.substr(0, e + 1) + text;
    return std::string(14 - std::min<std::size_t>(14, number.size()), ' ') + number;
}

std::string FrontEndFile(const std::vector<Water>& waters) {
    // Major ions at salinity 35, mol/L: Ca, Mg, Na, K, SO4, Cl, DIC, PO4.
    const double majorIons[] = {0.01002, 0.05148, 0.45712, 0.009951, 0.02752, 0.532, 0.001998, 0.00233};
    std::string text = "3.0.0\r\n";
    for (int i = 0; i < 17; ++i) text += "\r\n";
    text += "/*\r\n";
    text += std::to_string(waters.size());
    text += "\r\nReference waters\r\ntitles\r\nunits\r\n";
    int row = 0;
    for (const Water& w : waters) {
        char labels[64];
        std::snprintf(labels, sizeof labels, "\"T\",\"%-20s\",\"W%-19d\",", "Reference", ++row);
        std::vector<double> values = {w.temperature, 10.0,  w.pH, w.copper * 1e-6 / 63.546, w.doc, w.doc, w.doc,
                                      w.doc,         1e-10, 1e-10};
        for (double c : majorIons) values.push_back(w.salinity * c / 35.0);
        values.push_back(1.78e-11);
        text += labels;
        for (double v : values) {
            text += ' ';
            text += FrontEndNumber(v);
        }
        text += "\r\n";
    }
    return text + "/*\r\n3,0,0\r\n";
}

class BundledModelsTest : public ::testing::Test {
protected:
    // The EC50 (ug/L) of each water with the named file of the model folder, run from a script
    // as the front end writes it.
    std::vector<double> FrontEndEC50(const std::string& file, const std::vector<Water>& waters) {
        const std::string input = dir_.Write("project.tkx", FrontEndFile(waters));
        const std::string script =
            dir_.Write("project.scr", kModel + "/" + file + "\r\n" + input + "\r\n/W /Q /O1 /A4 /M  /L\r\n");
        RecordingConsole console;
        RunEnvironment environment;
        environment.WorkFolder = dir_.Folder().string();
        std::vector<double> ec50;
        EXPECT_EQ(RunEngine({"/S", script}, console, environment), 0) << console.Text();
        const std::vector<std::string> sim = LinesOf(test::ReadFile(dir_.Path("project.sim.txt")));
        if (sim.size() != 6 + waters.size()) {
            ADD_FAILURE() << "main table of " << sim.size() << " lines";
            return ec50;
        }
        // Cells are right-aligned under their titles.
        const std::size_t end = sim[4].find("Dis. Cu") + std::string("Dis. Cu").size();
        for (std::size_t row = 6; row < sim.size(); ++row) {
            EXPECT_NE(sim[row].find("Toxicity"), std::string::npos) << sim[row];
            ec50.push_back(std::stod(sim[row].substr(end - 15, 15)) * kMicrogramsPerMol);
        }
        return ec50;
    }

    test::ScratchDir dir_;
};

TEST_F(BundledModelsTest, EveryFileMeetsItsCalibrationPoint) {
    // The point each file's header names: the geometric middles of the published ranges for
    // M. galloprovincialis and S. purpuratus at the geometric middle DOC 1.517 mg/L, the
    // S. purpuratus point also for Dendraster (no embryo-larval EC50 of its own was found),
    // C. gigas 10 ug/L at low DOC, and the final acute value 9.6 ug/L at DOC 1 for the criteria
    // file, whose LC50 under /L is that value.
    struct Case {
        const char* file;
        double doc;
        double ec50;
    };
    const Case cases[] = {
        {"Cu_Crassostrea_gigas_EC50_2014-06-26.dat", 0.5, 10.0},
        {"Cu_Dendraster_excentricus_EC50_2014-06-26.dat", 1.517, 39.03},
        {"Cu_Mytilus_galloprovincialis_EC50_2014-07-28.dat", 1.517, 15.32},
        {"Cu_Strongylocentrotus_purpuratus_EC50_2014-06-26.dat", 1.517, 39.03},
        {"Cu_Saltwater_ORQ_WQC_2016-06-29.dat", 1.0, 9.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<double> ec50 = FrontEndEC50(c.file, {Reference(c.doc)});
        ASSERT_EQ(ec50.size(), 1u);
        EXPECT_NEAR(ec50[0], c.ec50, c.ec50 * kEc50Tolerance);
    }
}

TEST_F(BundledModelsTest, MytilusEdulisFollowsThePublishedRelation) {
    // Arnold et al. 2006: EC50 = 11.22 DOC^0.60 ug/L. The model's EC50 is affine in DOC (the
    // biotic ligand fixes the free copper; every ligand class scales with DOC), so it follows the
    // power law within 12 % over DOC 0.5 to 8 and with a log-log slope of 0.55 to 0.65.
    const double docs[] = {0.5, 1.0, 2.0, 4.0, 8.0};
    std::vector<Water> waters;
    for (double doc : docs) waters.push_back(Reference(doc));
    const std::vector<double> ec50 = FrontEndEC50(kMytilusEdulis, waters);
    ASSERT_EQ(ec50.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(docs[i]);
        const double relation = 11.22 * std::pow(docs[i], 0.60);
        EXPECT_NEAR(ec50[i], relation, relation * 0.12);
        // On the line through the outer two points.
        const double line = ec50[0] + (ec50[4] - ec50[0]) * (docs[i] - docs[0]) / (docs[4] - docs[0]);
        EXPECT_NEAR(ec50[i], line, line * kEc50Tolerance);
    }
    const double slope = std::log(ec50[4] / ec50[0]) / std::log(docs[4] / docs[0]);
    EXPECT_GT(slope, 0.55);
    EXPECT_LT(slope, 0.65);
}

TEST_F(BundledModelsTest, EveryFileHoldsTheRefittedLigandSetInTheFrontEndsOrder) {
    ChemicalSystem mytilus;
    ASSERT_TRUE(DefineProblem(kModel + "/" + kMytilusEdulis, mytilus).Ok);
    const char* files[] = {"Cu_Crassostrea_gigas_EC50_2014-06-26.dat", "Cu_Dendraster_excentricus_EC50_2014-06-26.dat",
                           "Cu_Mytilus_galloprovincialis_EC50_2014-07-28.dat",
                           "Cu_Strongylocentrotus_purpuratus_EC50_2014-06-26.dat", kCriteria.c_str()};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        ChemicalSystem system;
        const Outcome read = DefineProblem(kModel + "/" + file, system);
        ASSERT_TRUE(read.Ok) << read.Message;
        const NamedIndices names = ResolveNames(system);
        // The front end writes components 1 to 17; the biotic ligand is number 18.
        EXPECT_EQ(names.MetalIndex, 2);
        EXPECT_EQ(names.BLIndex, 18);
        ASSERT_EQ(system.NComp, mytilus.NComp);
        ASSERT_EQ(system.NSpecies, mytilus.NSpecies);
        for (int16_t s = 1; s <= system.NSpecies; ++s) {
            EXPECT_EQ(system.SpeciesName[s], mytilus.SpeciesName[s]);
            EXPECT_EQ(system.FormationK[s], mytilus.FormationK[s]) << system.SpeciesName[s];
        }
        for (int16_t c = 1; c <= system.NComp; ++c) {
            EXPECT_EQ(system.SiteDensity[c], mytilus.SiteDensity[c]) << system.SpeciesName[c];
        }
        EXPECT_GT(system.CritBL, 0.0);
    }
}

TEST_F(BundledModelsTest, SalinityMovesTheEC50AboutAsLittleAsAModelWithoutCationCompetition) {
    // At DOC 1 mg/L, pH 8.0, 15 C from salinity 10 to 35. With the freshwater competition
    // constants the EC50 rose 3.4- to 4.1-fold; the front end's dissolved inorganic carbon grows
    // with salinity, so even a biotic ligand without Na, Mg and Ca competition gives 1.52 to 1.68
    // (the copper carbonate complexes), the refitted constants at most 1 % more.
    struct Case {
        const char* file;
        double factor;
    };
    const Case cases[] = {
        {"TKX_4ligand_M-edulis_SMAV_2012-06-06.dat", 1.55},
        {"Cu_Crassostrea_gigas_EC50_2014-06-26.dat", 1.57},
        {"Cu_Dendraster_excentricus_EC50_2014-06-26.dat", 1.70},
        {"Cu_Mytilus_galloprovincialis_EC50_2014-07-28.dat", 1.57},
        {"Cu_Strongylocentrotus_purpuratus_EC50_2014-06-26.dat", 1.70},
        {"Cu_Saltwater_ORQ_WQC_2016-06-29.dat", 1.53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<double> ec50 =
            FrontEndEC50(c.file, {{15.0, 8.0, 2.0, 1.0, 10.0}, {15.0, 8.0, 2.0, 1.0, 35.0}});
        ASSERT_EQ(ec50.size(), 2u);
        EXPECT_NEAR(ec50[1] / ec50[0], c.factor, 0.01);
    }
}

TEST_F(BundledModelsTest, EveryFileReadsThePHAsTheHydrogenIonActivity) {
    // The front end's pH (NBS scale) is -log10 of the H+ activity: H carries no activity
    // correction, in the humic file too, whose organic-matter model takes the value as an activity.
    const char* files[] = {"TKX_4ligand_M-edulis_SMAV_2012-06-06.dat",
                           "Cu_Crassostrea_gigas_EC50_2014-06-26.dat",
                           "Cu_Dendraster_excentricus_EC50_2014-06-26.dat",
                           "Cu_Mytilus_galloprovincialis_EC50_2014-07-28.dat",
                           "Cu_Strongylocentrotus_purpuratus_EC50_2014-06-26.dat",
                           kCriteria.c_str(),
                           "TKX_humic_M-edulis_seawater.dat"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        ChemicalSystem system;
        const Outcome read = DefineProblem(kModel + "/" + file, system);
        ASSERT_TRUE(read.Ok) << read.Message;
        ASSERT_EQ(system.SpeciesName[1], "H");
        EXPECT_EQ(system.ComponentType[1], CompFixedActivity);
        EXPECT_EQ(system.ActivityMethod[1], ActivityNone);
    }
}

TEST_F(BundledModelsTest, CriteriaFileDividesTheFinalAcuteValueIntoTheCriteria) {
    // The 1995 saltwater copper criteria: CMC 4.8 and CCC 3.1 ug/L from the final acute value 9.6.
    ChemicalSystem system;
    ASSERT_TRUE(DefineProblem(kModel + "/" + kCriteria, system).Ok);
    EXPECT_NEAR(9.6 / system.ACUTE_DIV, 4.8, 1e-9);
    EXPECT_NEAR(9.6 / system.CHRONIC_DIV, 3.1, 0.0005);
}

}  // namespace
}  // namespace tkx
