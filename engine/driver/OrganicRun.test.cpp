// Whole runs with the bundled sea-water example that names a thermodynamic database file: the
// humic and fulvic binding enters every solve and the tables report it.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/Run.h"
#include "testsupport/EngineRun.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

using test::LinesOf;

namespace fs = std::filesystem;

const std::string kModel = TKX_MODEL_DIR;
const std::string kParam = kModel + "/TKX_humic_M-edulis_seawater.dat";
// The file's [CRITICAL], nmol/gw.
constexpr double kCritical = 24436;

// Cell `column` (1-based, the two label cells first) of a main-table row.
std::string SimCell(const std::string& row, int column) {
    return column <= 2 ? row.substr((column - 1) * 22, 22) : row.substr(2 * 22 + 15 * (column - 3), 15);
}
double SimNumber(const std::string& row, int column) { return std::stod(SimCell(row, column)); }

// A plain-layout line of this file's columns: sample, temperature, humic share, pH, Al, FeIII,
// Cu, Ca, Mg, Na, K, DOC, SO4, Cl, CO3, PO4; the major ions scaled from salinity 32.
std::string Sample(const std::string& label, double cu, double doc, double pH = 8.0) {
    const double s = 32.0 / 35.0;
    std::ostringstream line;
    line << label << " 15 10 " << pH << " 1e-10 1e-10 " << cu << ' ' << s * 0.01002 << ' ' << s * 0.05148 << ' '
         << s * 0.45712 << ' ' << s * 0.009951 << ' ' << doc << ' ' << s * 0.02752 << ' ' << s * 0.532 << ' '
         << s * 0.001998 << ' ' << s * 0.00233 << "\r\n";
    return line.str();
}

class OrganicRunTest : public test::EngineRunTest {
protected:
    std::string Input(const std::vector<std::string>& samples) {
        std::string text = std::to_string(samples.size()) + "\r\ntitles\r\nunits\r\n";
        for (const std::string& sample : samples) text += sample;
        return dir_.Write("water.txt", text);
    }
    std::vector<std::string> SimRows() { return LinesOf(Out("water.sim.txt")); }
};

TEST_F(OrganicRunTest, BundledSamplesReportTheOrganicBoundCopper) {
    const std::string input = dir_.Write("samples.txt", test::ReadFile(kModel + "/seawater_humic_samples.txt"));
    ASSERT_EQ(Run({kParam, input, "/M", "/Q"}), 0) << console_.Text();
    const std::vector<std::string> sim = LinesOf(test::ReadFile(dir_.Path("samples.sim.txt")));
    ASSERT_EQ(sim.size(), 4u + 2u + 6u);
    EXPECT_EQ(SimCell(sim[4], 7), "        TOrg Cu");
    const char* pH[] = {" 7.5000", " 7.9000", " 7.8000", " 8.3000", " 8.1000", " 8.2000"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::string& row = sim[6 + i];
        EXPECT_EQ(SimCell(row, 4).substr(8), pH[i]);  // the model's pH: without /CO2, the sample's
        const double dissolved = SimNumber(row, 5), free = SimNumber(row, 6), organic = SimNumber(row, 7);
        EXPECT_GT(organic, 0.9 * dissolved);  // sea-water copper is mostly bound to organic matter
        EXPECT_LT(organic, dissolved);
        EXPECT_LT(free, dissolved - organic);
    }
    EXPECT_NE(sim[6 + 4].find("Toxicity"), std::string::npos);
    EXPECT_NEAR(SimNumber(sim[6 + 4], 8) + SimNumber(sim[6 + 4], 9), kCritical, kCritical * 0.0015);

    // The detail table: the database complexes and an organic-bound total per cation, none of
    // the site species.
    const std::vector<std::string> det = LinesOf(test::ReadFile(dir_.Path("samples.det.txt")));
    const std::string& titles = det.at(4);
    for (const char* title : {"          CuCO3", "      TOrg.Cu", "      TOrg.Ca", "      TOrg.Na"}) {
        EXPECT_NE(titles.find(title), std::string::npos) << title;
    }
    for (const char* title : {" HA1 ", "HA1-Cu", "FB4H", "TOrg.Cl"})
        EXPECT_EQ(titles.find(title), std::string::npos) << title;
}

TEST_F(OrganicRunTest, MoreOrganicCarbonRaisesTheLC50) {
    const double docs[] = {0.5, 1.0, 2.0, 4.0};
    std::vector<std::string> samples;
    for (const double doc : docs) samples.push_back(Sample("DOC" + std::to_string(doc), -999, doc));
    ASSERT_EQ(Run({kParam, Input(samples), "/M", "/Q"}), 0) << console_.Text();
    const std::vector<std::string> sim = SimRows();
    ASSERT_EQ(sim.size(), 4u + 2u + 4u);
    double last = 0.0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(docs[i]);
        const std::string& row = sim[6 + i];
        EXPECT_NE(row.find("Toxicity"), std::string::npos) << row;
        EXPECT_NEAR(SimNumber(row, 8) + SimNumber(row, 9), kCritical, kCritical * 0.0015);
        EXPECT_GT(SimNumber(row, 5), last);
        last = SimNumber(row, 5);
    }
}

TEST_F(OrganicRunTest, BundledHumicFileReproducesThePublishedEC50) {
    // The calibration water: salinity 32, pH 8.0, 15 C, DOC 1 mg/L, where the Mytilus EC50 of
    // Arnold et al. 2006 (11.22 x DOC^0.60 ug/L) is 11.22 ug/L.
    ASSERT_EQ(Run({kParam, Input({Sample("Reference", -999, 1.0)}), "/M", "/Q"}), 0) << console_.Text();
    const std::string row = SimRows().at(6);
    EXPECT_NEAR(SimNumber(row, 5) * 63.546e6, 11.22, 11.22 * 0.005) << row;
}

TEST_F(OrganicRunTest, ChargeBalanceThatCannotCloseMarksTheRowsAndTheRunGoesOn) {
    // The front end's major-ion scaling carries more anion than cation charge, which no open
    // carbon dioxide system can balance.
    ASSERT_EQ(Run({kParam, Input({Sample("A", 1e-8, 1.0), Sample("B", 2e-8, 2.0, 7.7)}), "/M", "/Q", "/CO2"}), 0)
        << console_.Text();
    EXPECT_NE(console_.Text().find("The organic-matter model's charge balance on pH did not close in 500 steps.\n"),
              std::string::npos);
    const std::vector<std::string> sim = SimRows();
    ASSERT_EQ(sim.size(), 4u + 2u + 2u);
    EXPECT_NE(sim[6].find("Not Converged"), std::string::npos);
    EXPECT_EQ(SimCell(sim[6], 4).substr(8), " 8.0000");
    EXPECT_EQ(SimCell(sim[7], 4).substr(8), " 7.7000");
    EXPECT_EQ(SimCell(sim[6], 5), "             NA");
}

// Aluminium with the database model: H, Al, Ca, Mg, DOC (in the place of record 51) and the
// biotic ligand, BL-Al = Al + BL (log K 5); with the target-effect constants when asked.
std::string AluminiumFiles(const test::ScratchDir& dir, bool targetEffect) {
    dir.Write(
        "al.dbs",
        "Aluminium test\r\nHumic acid, 3.3E-3, 4.0, 8.8, 2.1, 3.6, -374, 0.5, 1.72E-9, 15000\r\n"
        "Fulvic acid, 4.73E-3, 3.26, 9.64, 3.34, 5.52, -103, 0.4, 0.8E-9, 1500\r\nScale, 1\r\nFactor, 1000\r\n"
        "Records, 7\r\n1, H, 1, 1, 0, 0, 1, 0, 0, 0, 0, 999, 999\r\n5, Al, 3, 5, 0, 0, 1, 0, 0, 0, 0, 999, 999\r\n"
        "31, Ca, 2, 31, 0, 0, 1, 0, 0, 0, 0, 3.2, 3.2\r\n32, Mg, 2, 32, 0, 0, 1, 0, 0, 0, 0, 3.3, 3.3\r\n"
        "51, OH-, -1, 51, 0, 0, 1, 0, 0, 0, 0, 999, 999\r\n"
        "101, AlOH+2, 2, 5, 1, 0, 1, -1, 0, -4.997, 11.427, 999, 999\r\n"
        "102, Al(OH)4-, -1, 5, 1, 0, 1, -4, 0, -22.688, 41.405, 999, 999\r\n");
    std::string control;
    for (const char* value : {"Al", "0", "x", "0", "1", "0", "0", "1e-10", "200", "0", "0", "0", "0", "0", "0", "0"}) {
        control += std::string(value) + "\r\n";
    }
    const std::string target = targetEffect ? "[DISS_A] 5\r\n[DISS_B] -2\r\n[PART_B] 1\r\n[PART_HI] 1\r\n"
                                              "[PART_HM] 0.5\r\n[TARGET_R] 0.5\r\n"
                                            : "";
    return dir.Write(targetEffect ? "al_target.dat" : "al.dat",
                     "Column model parameter file, Ver 3.10\r\ns\r\ns\r\n2, 6, 1, 0, 0\r\ns\r\ns\r\n"
                     "Water, 1, L\r\nBL, 1, kg wet\r\ns\r\ns\r\nH, 1, 2, 1, 1\r\nAl, 3, 1, 1, 1\r\n"
                     "Ca, 2, 1, 1, 1\r\nMg, 2, 1, 1, 1\r\nDOC, 0, 1, 1, 1\r\nBL, -1, 11, 1, 1\r\ns\r\ns\r\n"
                     "BL-Al, 10, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0, 298.15, 0\r\ns\r\ns\r\ns\r\ns\r\ns\r\ns\r\ns\r\n" +
                         control + "[Metal] Al\r\n[BL] BL\r\n[BL-Metal] BL-Al\r\n[DOC] DOC\r\n[CRITICAL] 1\r\n" +
                         target + "[THERMO] al.dbs\r\n[END]\r\n");
}

TEST_F(OrganicRunTest, TheAluminiumTargetEffectSolvesItsFirstPassUnderTheHydroxideControl) {
    // The target effect's first pass starts from 1E-8 aluminium with the solubility control on
    // (as /AL2 does) and, below the target, ends there: its BL-Al is that of a speciation of the
    // same water under /AL2, not that of the total alone.
    auto runBLAl = [&](const std::string& param, const std::string& aluminium,
                       const std::vector<std::string>& options) {
        const std::string input =
            dir_.Write("water.txt", "1\r\nt\r\nu\r\nS1 25 10 7 " + aluminium + " 1e-3 1e-3 1 0 0 0 0 0 0\r\n");
        std::vector<std::string> args = {param, input, "/Q"};
        args.insert(args.end(), options.begin(), options.end());
        console_ = RecordingConsole{};
        EXPECT_EQ(Run(args), 0) << console_.Text();
        const std::string row = SimRows().at(6);
        EXPECT_EQ(row.find("NA"), std::string::npos) << row;
        return SimCell(row, 8);
    };
    const std::string target = runBLAl(AluminiumFiles(dir_, true), "-999", {"/L"});
    const std::string controlled = runBLAl(AluminiumFiles(dir_, false), "1e-8", {"/AL2"});
    const std::string uncontrolled = runBLAl(AluminiumFiles(dir_, false), "1e-8", {});
    EXPECT_EQ(target, controlled);
    EXPECT_NE(controlled, uncontrolled);
}

TEST_F(OrganicRunTest, BadDatabaseStopsTheRunBeforeAnyObservation) {
    struct Case {
        const char* name;
        std::string database;  // empty: none beside the parameter file
        std::string message;
    };
    const std::string db = dir_.Path("seawater_humic.dbs");
    std::string truncated = test::ReadFile(kModel + "/seawater_humic.dbs");
    truncated.resize(truncated.find("\r\n131, "));
    truncated += "\r\n131, Cu2(OH)2+2, 2, 15";
    const Case cases[] = {
        {"missing", "", "File seawater_humic.dbs not found."},
        {"truncated", truncated, "The database file " + db + " ends early (while reading record 131)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(db);
        if (!c.database.empty()) dir_.Write("seawater_humic.dbs", c.database);
        const std::string param = dir_.Write("humic.dat", test::ReadFile(kParam));
        const std::string input = Input({Sample("A", 1e-8, 1.0)});
        console_ = RecordingConsole{};
        EXPECT_EQ(Run({param, input, "/Q"}), 1);
        EXPECT_NE(console_.Text().find("\n" + c.message + "\n"), std::string::npos) << console_.Text();
        EXPECT_EQ(console_.Text().find("Obs 1"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_.Path("water.sim.txt")));
    }
}

}  // namespace
}  // namespace tkx
