#include "driver/Run.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "chemsys/Text.h"
#include "formats/Biff2Reader.h"
#include "formats/Biff2Writer.h"
#include "testsupport/EngineRun.h"
#include "testsupport/FailingFile.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

using test::LinesOf;

namespace fs = std::filesystem;

const std::string kModel = TKX_MODEL_DIR;
const std::string kParam = kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";

// The parameter file's [CRITICAL] line and its value, the accumulation a search must reach.
std::string CriticalLine(const std::string& parameters) {
    const std::size_t at = parameters.find("[CRITICAL] ");
    EXPECT_NE(at, std::string::npos);
    return parameters.substr(at, parameters.find("\r\n", at) - at);
}
double Critical(const std::string& parameters) { return std::stod(CriticalLine(parameters).substr(11)); }

class RunTest : public test::EngineRunTest {
protected:
    RunTest() {
        environment_.SecondsSinceMidnight = [this] { return clock_++; };
    }
    // The run's files go to the scratch folder: the observation file is copied there.
    std::string Samples(const std::string& name, const std::string& content = "") {
        return dir_.Write(name, content.empty() ? test::ReadFile(kModel + "/seawater_samples.tkx") : content);
    }
    int32_t clock_ = 1000;
};

TEST_F(RunTest, SpeciationRunWritesTablesLogAndTimes) {
    const std::string input = Samples("coast.tkx");
    ASSERT_EQ(Run({kParam, input, "/W"}), 0) << console_.Text();
    const std::vector<std::string> sim = LinesOf(Out("coast.sim.txt"));
    const std::vector<std::string> det = LinesOf(Out("coast.det.txt"));
    // Four header lines, titles and units, six rows; the detail table has no unit row.
    ASSERT_EQ(sim.size(), 4u + 2u + 6u);
    ASSERT_EQ(det.size(), 4u + 1u + 6u);
    EXPECT_EQ(sim[0], "2.39, build 2016-06-15");
    EXPECT_EQ(sim[1], kParam);
    EXPECT_EQ(sim[2], input);
    // The command tail, upper-cased, and the script's option line (none here).
    EXPECT_EQ(sim[3], ToUpper(kParam + " " + input + " /W") + ", ");
    for (int row = 6; row < 12; ++row) {
        EXPECT_NE(sim[row].find("Speciation"), std::string::npos) << sim[row];
        EXPECT_EQ(sim[row].find("NA"), std::string::npos) << sim[row];
    }
    EXPECT_NE(Out("TKX.LOG").find("VESKA ver 3.00 Log for Batch simulation described in " + kParam), std::string::npos);
    EXPECT_NE(console_.Text().find("Obs 6 of 6\n"), std::string::npos);
    EXPECT_NE(console_.Text().find("Seconds elapsed: 1\n"), std::string::npos) << console_.Text();
}

TEST_F(RunTest, RowsOfAnIncompleteOrUnreadObservation) {
    std::string text = test::ReadFile(kModel + "/seawater_samples.tkx");
    // The second sample's flag turns to F; the fourth data line is cut short.
    const std::size_t second = text.find("\"T\"", text.find("\"T\"") + 1);
    text.replace(second, 3, "\"F\"");
    const std::string input = Samples("bad.tkx", text);
    ASSERT_EQ(Run({kParam, input, "/W", "/B1"}), 0) << console_.Text();
    const std::vector<std::string> sim = LinesOf(Out("bad.sim.txt"));
    EXPECT_NE(sim[7].find("Incomplete"), std::string::npos);
    EXPECT_NE(sim[7].find("NA"), std::string::npos);
    const std::vector<std::string> la50 = LinesOf(Out("tkx_la50.txt"));
    ASSERT_EQ(la50.size(), 6u);
    EXPECT_EQ(la50[1], "   2  -9.9900E+2");
}

TEST_F(RunTest, LineErrorKeepsTheRowsBeforeIt) {
    std::string text = test::ReadFile(kModel + "/seawater_samples.tkx");
    std::size_t third = text.find("\"T\"");
    for (int i = 0; i < 2; ++i) third = text.find("\"T\"", third + 1);
    text.replace(third, text.find("\r\n", third) - third, "\"T\" 1 2 3");
    const std::string input = Samples("cut.tkx", text);
    EXPECT_EQ(Run({kParam, input, "/W"}), 1);
    EXPECT_NE(console_.Text().find("Too few data fields in input file ( 4).\nin " + input + ", line 26\n"),
              std::string::npos)
        << console_.Text();
    EXPECT_EQ(LinesOf(Out("cut.sim.txt")).size(), 4u + 2u + 2u);
    EXPECT_EQ(LinesOf(Out("cut.det.txt")).size(), 4u + 1u + 2u);
}

TEST_F(RunTest, SolveThatRunsOutOfIterationsIsReportedAndTheRunGoesOn) {
    // The same parameter file allowing 1 iteration: no sample converges from its start.
    std::string param = test::ReadFile(kParam);
    const std::size_t line = param.find("500                           maximum iterations");
    ASSERT_NE(line, std::string::npos);
    param.replace(line, 3, "1  ");
    const std::string paramFile = dir_.Write("short.dat", param);
    const std::string input = Samples("nc.tkx");
    ASSERT_EQ(Run({paramFile, input, "/W"}), 0) << console_.Text();
    EXPECT_NE(console_.Text().find("Iterations exceeded max.\n"), std::string::npos);
    const std::vector<std::string> sim = LinesOf(Out("nc.sim.txt"));
    ASSERT_EQ(sim.size(), 4u + 2u + 6u);
    for (int row = 6; row < 12; ++row) {
        EXPECT_NE(sim[row].find("Not Converged"), std::string::npos) << sim[row];
        EXPECT_NE(sim[row].find("NA"), std::string::npos) << sim[row];
    }
}

// A sample's row must not depend on the samples before it: a phase dissolved for one sample is
// tested again for the next, and a search that gave up or a solve that did not converge leaves
// nothing behind. Each case runs its samples in turn and the last one alone: the last rows agree.
TEST_F(RunTest, AnObservationDoesNotDependOnTheSamplesBeforeIt) {
    const std::vector<std::string> plain = LinesOf(test::ReadFile(kModel + "/seawater_samples.txt"));
    const std::string header = plain[1] + "\r\n" + plain[2] + "\r\n";
    auto toxic = [](std::string line, const std::string& copper) {
        return line.replace(line.find(copper), copper.size(), "-999");
    };
    auto ugL = [](std::string line, const std::string& copper) {
        return line.replace(line.find(copper), copper.size(), "5.0");
    };
    // Generated sea water: warm (tenorite forms), cold and low in copper (it dissolves), warm
    // with more copper (saturated with tenorite again).
    const std::string precipitates =
        "Warm1 29.11 10.0 8.196 7.60120e-08 0.4101 0.4101 0.4101 0.4101 1.0e-10 1.0e-10 8.40741e-03 "
        "4.31949e-02 3.83552e-01 8.34951e-03 2.30910e-02 4.46381e-01 1.67645e-03 1.95502e-03 1.78e-11";
    const std::string dissolves =
        "Cold 7.03 10.0 7.954 3.77267e-09 0.8347 0.8347 0.8347 0.8347 1.0e-10 1.0e-10 6.29874e-03 "
        "3.23612e-02 2.87353e-01 6.25536e-03 1.72995e-02 3.34424e-01 1.25598e-03 1.46468e-03 1.78e-11";
    const std::string saturated =
        "Warm2 29.01 10.0 8.207 1.38013e-07 0.5811 0.5811 0.5811 0.5811 1.0e-10 1.0e-10 3.34639e-03 "
        "1.71928e-02 1.52665e-01 3.32334e-03 9.19088e-03 1.77672e-01 6.67274e-04 7.78152e-04 1.78e-11";
    // The Wadden Sea sample searched: tenorite holds free copper below the target.
    const std::string unreachable = toxic(plain[6], "2.36049e-08");
    std::string noTenorite = test::ReadFile(kParam);
    noTenorite.replace(noTenorite.find("7.644, 0, -64870"), 5, "30.00");
    std::string noTarget = noTenorite;
    noTarget.replace(noTarget.find(CriticalLine(noTarget)), CriticalLine(noTarget).size(), "[CRITICAL] 1E12");
    struct Case {
        const char* name;
        std::string parameters;
        std::vector<std::string> before;
        std::string last;
        const char* console;  // a line the run prints; empty for none
        double tolerance = 0.0;  // relative, per number cell; 0: the rows are equal
        const char* search = "/Q";  // "/L": every sample searched
    };
    const Case cases[] = {
        {"a phase that dissolved is tested again", "", {precipitates, dissolves}, saturated, ""},
        {"a search that tenorite keeps from its target",
         "",
         {unreachable},
         plain[3],
         "The target cannot be reached: the solid phase Tenorite keeps the free metal below it.\n",
         // The solver's damping state carries over (as it does between every two samples): a
         // search that climbed far leaves the next solve a different path to the same tolerance.
         1e-3},
        {"a search that ends in a solve that does not converge",
         noTarget,
         {toxic(plain[3], "1.25893e-08")},
         plain[4],
         "Iterations exceeded max.\n"},
        // Copper in ug/L typed into the mol/L column: the search from 5 mol/L does not converge.
        {"a search from a copper value in ug/L",
         "",
         {ugL(plain[3], "1.25893e-08")},
         plain[4],
         "Iterations exceeded max.\n",
         0.0,
         "/L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string param = c.parameters.empty() ? kParam : dir_.Write("case.dat", c.parameters);
        std::string text = std::to_string(c.before.size() + 1) + "\r\n" + header;
        for (const std::string& line : c.before) text += line + "\r\n";
        const std::string inTurn = dir_.Write("turn.txt", text + c.last + "\r\n");
        const std::string alone = dir_.Write("alone.txt", "1\r\n" + header + c.last + "\r\n");
        ASSERT_EQ(Run({param, alone, "/Q", c.search}), 0) << console_.Text();
        const std::vector<std::string> aloneSim = LinesOf(Out("alone.sim.txt"));
        console_ = RecordingConsole{};
        ASSERT_EQ(Run({param, inTurn, "/Q", c.search}), 0) << console_.Text();
        if (*c.console != '\0') {
            EXPECT_NE(console_.Text().find(c.console), std::string::npos) << console_.Text();
        }
        const std::vector<std::string> sim = LinesOf(Out("turn.sim.txt"));
        ASSERT_EQ(sim.size(), 4u + 2u + c.before.size() + 1u);
        if (*c.console != '\0') {
            EXPECT_NE(sim[6].find("Not Converged"), std::string::npos) << sim[6];
        }
        if (c.tolerance == 0.0) {
            EXPECT_EQ(sim.back(), aloneSim.back());
            continue;
        }
        std::istringstream inTurnCells(sim.back()), aloneCells(aloneSim.back());
        for (std::string a, b; inTurnCells >> a && aloneCells >> b;) {
            char* end = nullptr;
            const double x = std::strtod(a.c_str(), &end);
            if (*end != '\0') {
                EXPECT_EQ(a, b);
                continue;
            }
            EXPECT_NEAR(x, std::stod(b), std::fabs(x) * c.tolerance) << a << " " << b;
        }
    }
}

TEST_F(RunTest, OptionsThatChangeWhatIsWritten) {
    const std::string input = Samples("opts.tkx");
    // /O4 writes no tables; /I computes nothing; /QQ leaves the elapsed marker.
    ASSERT_EQ(Run({kParam, input, "/W", "/O4", "/I", "/QQ", "/B1"}), 0) << console_.Text();
    EXPECT_FALSE(fs::exists(dir_.Path("opts.sim.txt")));
    EXPECT_FALSE(fs::exists(dir_.Path("opts.det.txt")));
    EXPECT_EQ(Out("elapsed"), "1\r\n");
    for (const std::string& line : LinesOf(Out("tkx_la50.txt"))) {
        EXPECT_NE(line.find("-9.9900E+2"), std::string::npos) << line;
    }
    EXPECT_EQ(console_.Text().find("Obs "), std::string::npos);
}

TEST_F(RunTest, ToxicitySearchReachesTheCriticalAccumulationWithEveryAlgorithm) {
    // Sample 5 of the plain file asks for a search (metal -999). Its BL-Cu and BL-CuOH cells
    // (nmol/gw, columns 8 and 9 of the main table) must add up to the file's CRITICAL within
    // the criterion, and the four algorithms must agree on the LC50.
    const std::string input = dir_.Write("plain.txt", test::ReadFile(kModel + "/seawater_samples.txt"));
    auto cell = [](const std::string& row, int column) {
        return std::stod(row.substr(2 * 22 + 15 * (column - 3), 15));
    };
    const double critical = Critical(test::ReadFile(kParam));
    std::vector<double> lc50;
    for (const char* algorithm : {"/A1", "/A2", "/A3", "/A4"}) {
        SCOPED_TRACE(algorithm);
        ASSERT_EQ(Run({kParam, input, algorithm, "/Q"}), 0) << console_.Text();
        const std::vector<std::string> sim = LinesOf(Out("plain.sim.txt"));
        ASSERT_EQ(sim.size(), 4u + 2u + 6u);
        const std::string& row = sim[6 + 4];
        EXPECT_NE(row.find("Toxicity"), std::string::npos) << row;
        const double bound = cell(row, 8) + cell(row, 9);
        EXPECT_NEAR(bound, critical, critical * 0.0015) << row;
        lc50.push_back(cell(row, 5));
        // The other samples stay speciation rows.
        EXPECT_NE(sim[6].find("Speciation"), std::string::npos);
    }
    for (double value : lc50) EXPECT_NEAR(value, lc50.front(), lc50.front() * 0.003);
}

// An aluminium system with the target-effect constants: BL-Al = Al + BL (log K 5), hardness
// from Ca and Mg. With TARGET_R 0.5 the target is 10^DISS_A nmol per mol of sites (x 1e-3).
std::string AluminiumParameterFile(const std::string& dissA) {
    std::string control;
    const char* values[16] = {"Al test", "0", "x", "0", "1", "0", "0", "1e-10",
                              "200",     "0", "0", "0", "0", "0", "0", "0"};
    for (const char* value : values) {
        std::string line = value;
        line.resize(30, ' ');
        control += line + "c\r\n";
    }
    return "Column model parameter file, Ver 3.10\r\ns\r\ns\r\n2, 5, 1, 0, 0\r\ns\r\ns\r\n"
           "Water, 1, L\r\nBL, 1, kg wet\r\ns\r\ns\r\n"
           "H, 1, 2, 1, 1\r\nAl, 3, 1, 1, 1\r\nCa, 2, 1, 1, 1\r\nMg, 2, 1, 1, 1\r\nBL, -1, 11, 1, 1\r\n"
           "s\r\ns\r\nBL-Al, 10, 1, 0, 0, 0, 1, 0, 0, 1, 5, 0, 0, 298.15, 0\r\ns\r\ns\r\ns\r\ns\r\n"
           "s\r\ns\r\ns\r\n" +
           control + "[Metal] Al\r\n[BL] BL\r\n[BL-Metal] BL-Al\r\n[CRITICAL] 1\r\n[DISS_A] " + dissA +
           "\r\n[DISS_B] -2\r\n[PART_B] 1\r\n[PART_HI] 1\r\n[PART_HM] 0.5\r\n"
           "[TARGET_R] 0.5\r\n[THERMO] NONE\r\n[END]\r\n";
}

TEST_F(RunTest, AluminiumTargetEffectBelowTheTargetEndsTheSearchAtPassOne) {
    const std::string param = dir_.Write("al.dat", AluminiumParameterFile("5"));
    const std::string input = dir_.Write("al.txt", "1\r\nt\r\nu\r\nS1 25 10 7 -999 1e-3 1e-3 0 0 0 0 0 0 0\r\n");
    ASSERT_EQ(Run({param, input, "/L", "/Q", "/KSAL9"}), 0) << console_.Text();
    const std::string text = console_.Text();
    const std::string message = "Dissolved and precipitated Al required for target effect\n";
    ASSERT_NE(text.find(message), std::string::npos) << text;
    EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos);
    const std::string row = LinesOf(Out("al.sim.txt")).at(6);
    auto cell = [&](int column) { return std::stod(row.substr(2 * 22 + 15 * (column - 3), 15)); };
    // The search ends with the first pass's total, the start of a toxicity request.
    EXPECT_NEAR(cell(5), 1e-8, 1e-12) << row;
    // By hand from the accumulation r (the BL-Al cell, nmol per mol of sites x 1e-3):
    const double r = cell(11);
    const double dissEff = 1.0 / (1.0 + std::exp(-2.0 * std::log10(r) - 2.0 * -5.0));
    const double partEff = 1.0 - 0.5 / (1.0 - dissEff);
    const double partA = 1.0 + 0.5 * std::log10(100.0 * 1000.0 * 2e-3);
    const double q = 1.0 / (1.0 / (1.0 - partEff) - 1.0);
    const double partAmount = std::pow(10.0, partA + std::log(q));
    EXPECT_NEAR(cell(6), dissEff, dissEff * 2e-3) << row;
    EXPECT_NEAR(cell(7), partAmount / (26.981 * 1000000.0), partAmount / 26.981e6 * 2e-3) << row;
    EXPECT_NEAR(cell(8), partEff, partEff * 2e-3) << row;
}

TEST_F(RunTest, AluminiumTargetEffectThatEndsTheSearchRunsNoUpdateStep) {
    // Below the target the first pass ends the search: algorithm A1 must not step (its trace
    // lines, tag A1Cu, come from its update); the comparison is traced once.
    const std::string param = dir_.Write("al.dat", AluminiumParameterFile("5"));
    const std::string input = dir_.Write("altrace.txt", "1\r\nt\r\nu\r\nS1 25 10 7 -999 1e-3 1e-3 0 0 0 0 0 0 0\r\n");
    ASSERT_EQ(Run({param, input, "/L", "/Q", "/KSAL9", "/A1", "/G"}), 0) << console_.Text();
    const std::string trace = Out("altrace.debug");
    EXPECT_EQ(trace.find("A1Cu"), std::string::npos) << trace;
    const std::size_t diff = trace.find("After Diff, Diff");
    ASSERT_NE(diff, std::string::npos) << trace;
    EXPECT_EQ(trace.find("After Diff, Diff", diff + 1), std::string::npos);
    EXPECT_NEAR(std::stod(LinesOf(Out("altrace.sim.txt")).at(6).substr(2 * 22 + 2 * 15, 15)), 1e-8, 1e-12);
}

TEST_F(RunTest, AluminiumTargetEffectAboveTheTargetSearchesAsUsual) {
    // A target of 10 per mol of sites lies below the first pass: no message, the dissolved
    // effect is TARGET_R and the search goes on to the target.
    const std::string param = dir_.Write("al.dat", AluminiumParameterFile("1"));
    const std::string input = dir_.Write("alup.txt", "1\r\nt\r\nu\r\nS1 25 10 7 -999 1e-3 1e-3 0 0 0 0 0 0 0\r\n");
    ASSERT_EQ(Run({param, input, "/L", "/Q", "/KSAL9"}), 0) << console_.Text();
    EXPECT_EQ(console_.Text().find("Dissolved and precipitated Al"), std::string::npos);
    const std::string row = LinesOf(Out("alup.sim.txt")).at(6);
    EXPECT_NEAR(std::stod(row.substr(2 * 22 + 15 * 3, 15)), 0.5, 1e-6) << row;
    EXPECT_NE(row.find("Toxicity"), std::string::npos);
}

TEST_F(RunTest, NextToxicSearchStartsFromTheLastResult) {
    // The trace of the second observation's first pass shows the metal total it starts from.
    const std::string input = Samples("warm.tkx");
    ASSERT_EQ(Run({kParam, input, "/W", "/L", "/Q", "/G02"}), 0) << console_.Text();
    const double first = std::stod(LinesOf(Out("warm.sim.txt")).at(6).substr(2 * 22 + 2 * 15, 15));
    const std::string trace = Out("warm.debug");
    const std::size_t at = trace.find("main     2  Cu.KT");
    ASSERT_NE(at, std::string::npos);
    const double start = std::stod(trace.substr(at + 17, trace.find("\r\n", at) - at - 17));
    EXPECT_NEAR(start, first, first * 1e-3);
}

TEST_F(RunTest, ToxicitySearchNeedsItsNamesAndAPositiveTarget) {
    const std::string model = test::ReadFile(kParam);
    auto variant = [&](const std::string& name, const std::string& from, const std::string& to) {
        std::string text = model;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return dir_.Write(name, text);
    };
    const std::string tkx = Samples("names.tkx");
    // With /L the names are checked before any observation.
    {
        const std::string param = variant("zn.dat", "[BL-Metal] BL-CuOH", "[BL-Metal] BL-Zn");
        RecordingConsole console;
        RunEnvironment environment;
        environment.WorkFolder = dir_.Folder().string();
        EXPECT_EQ(RunEngine({param, tkx, "/W", "/L"}, console, environment), 1);
        EXPECT_NE(console.Text().find("The [BL-Metal] entry \"BL-Zn\" of the parameter file is no species; "
                                      "a toxicity search needs it.\nin " +
                                      param + "\n"),
                  std::string::npos)
            << console.Text();
        EXPECT_EQ(console.Text().find("Obs 1"), std::string::npos);
    }
    // Without /L, at the first observation that asks for a search; the rows before it stay.
    {
        const std::string param = variant("nobl.dat", "[BL] BL", "[BL] BLX");
        // Without a biotic ligand every component is read, the BL's field too.
        std::string samples;
        const std::vector<std::string> lines = LinesOf(test::ReadFile(kModel + "/seawater_samples.txt"));
        for (std::size_t i = 0; i < lines.size(); ++i) samples += lines[i] + (i >= 3 ? " 1.78e-11\r\n" : "\r\n");
        const std::string plain = dir_.Write("plain.txt", samples);
        RecordingConsole console;
        RunEnvironment environment;
        environment.WorkFolder = dir_.Folder().string();
        EXPECT_EQ(RunEngine({param, plain, "/Q"}, console, environment), 1);
        EXPECT_NE(console.Text().find("The [BL] entry \"BLX\" of the parameter file is no component"),
                  std::string::npos)
            << console.Text();
        EXPECT_EQ(LinesOf(Out("plain.sim.txt")).size(), 4u + 2u + 4u);
    }
    // A target of 0 ends each observation as not converged; the run goes on.
    {
        const std::string param = variant("zero.dat", CriticalLine(model), "[CRITICAL] 0");
        RecordingConsole console;
        RunEnvironment environment;
        environment.WorkFolder = dir_.Folder().string();
        EXPECT_EQ(RunEngine({param, tkx, "/W", "/L", "/Q"}, console, environment), 0) << console.Text();
        const std::vector<std::string> sim = LinesOf(Out("names.sim.txt"));
        ASSERT_EQ(sim.size(), 4u + 2u + 6u);
        for (int row = 6; row < 12; ++row) EXPECT_NE(sim[row].find("Not Converged"), std::string::npos) << sim[row];
    }
}

TEST_F(RunTest, ForcedToxicityFindsEverySampleLC50WithEveryAlgorithm) {
    // Every bundled sample searched with A1 to A4: the BL-Cu and BL-CuOH cells of the row (the
    // solve at the reported copper) add up to the file's CRITICAL within the criterion, allowing
    // for the four printed digits, and the algorithms agree. In the Wadden Sea (20 degC, pH 8.3)
    // and subtropical shelf (25 degC, pH 8.2) samples tenorite keeps free copper below what the
    // target needs, whatever came before them: no algorithm finds an LC50 there.
    const std::string input = Samples("all.tkx");
    auto cell = [](const std::string& row, int column) {
        return std::stod(row.substr(2 * 22 + 15 * (column - 3), 15));
    };
    const double critical = Critical(test::ReadFile(kParam));
    std::vector<std::vector<double>> lc50(4);
    const char* algorithms[] = {"/A1", "/A2", "/A3", "/A4"};
    for (int a = 0; a < 4; ++a) {
        SCOPED_TRACE(algorithms[a]);
        ASSERT_EQ(Run({kParam, input, "/W", "/L", "/Q", algorithms[a], "/B1"}), 0) << console_.Text();
        const std::vector<std::string> sim = LinesOf(Out("all.sim.txt"));
        ASSERT_EQ(sim.size(), 4u + 2u + 6u);
        for (int row = 6; row < 12; ++row) {
            SCOPED_TRACE(sim[row]);
            if (sim[row].find("Wadden") != std::string::npos || sim[row].find("Subtropical") != std::string::npos) {
                EXPECT_NE(sim[row].find("Not Converged"), std::string::npos);
                continue;
            }
            EXPECT_NE(sim[row].find("Toxicity"), std::string::npos);
            EXPECT_NEAR(cell(sim[row], 8) + cell(sim[row], 9), critical, critical * 0.0015);
            lc50[a].push_back(cell(sim[row], 5));
        }
        // With /L the LA50 listing holds the metal total found, the LC50.
        const std::vector<std::string> la50 = LinesOf(Out("tkx_la50.txt"));
        ASSERT_EQ(la50.size(), 6u);
        EXPECT_NEAR(std::stod(la50[0].substr(6)), lc50[a][0], lc50[a][0] * 1e-3);
    }
    for (int a = 1; a < 4; ++a) {
        ASSERT_EQ(lc50[a].size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(lc50[a][i], lc50[0][i], lc50[0][i] * 0.003);
    }
}

TEST_F(RunTest, ScriptFormRunsTheSameFiles) {
    const std::string input = Samples("scripted.tkx");
    const std::string script = dir_.Write("run.scr", kParam + "\r\n" + input + "\r\n/W /Q /O1 /A4 /M \r\n");
    ASSERT_EQ(Run({"/S", script}), 0) << console_.Text();
    const std::vector<std::string> sim = LinesOf(Out("scripted.sim.txt"));
    EXPECT_EQ(sim[3], "/S " + ToUpper(script) + ", /W /Q /O1 /A4 /M ");
}

TEST_F(RunTest, FileNamesWithBackslashesRunFromASubFolder) {
    // The front end names its files with "\\": the script, its lines and the parameter-file
    // column all reach the files in the sub-folder.
    auto backslashed = [](std::string path) {
        for (char& ch : path) {
            if (ch == '/') ch = '\\';
        }
        return path;
    };
    fs::create_directory(dir_.Path("model"));
    const std::string param = dir_.Write("model/p.dat", test::ReadFile(kParam));
    std::istringstream stream(test::ReadFile(kModel + "/seawater_samples.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) lines.push_back(line.substr(0, line.find('\r')));
    const std::string input = dir_.Write(
        "model/s.txt", "1\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] + " " + backslashed(param) + "\r\n");
    const std::string script =
        dir_.Write("model/run.scr", backslashed(param) + "\r\n" + backslashed(input) + "\r\n/Q /E2\r\n");
    ASSERT_EQ(Run({"/S", backslashed(script)}), 0) << console_.Text();
    const std::vector<std::string> sim = LinesOf(Out("model/s.sim.txt"));
    ASSERT_EQ(sim.size(), 4u + 2u + 1u);
    EXPECT_NE(sim[6].find("Speciation"), std::string::npos) << sim[6];
}

TEST_F(RunTest, EscapeOrASignalEndsTheRunInOrder) {
    {
        const std::string input = Samples("esc.tkx");
        console_.QueueKeys("\x1b");
        EXPECT_EQ(Run({kParam, input, "/W"}), 2);
        EXPECT_NE(console_.Text().find("Run stopped; the rows written so far are kept.\n"), std::string::npos);
        // The observation being solved is finished and written.
        EXPECT_EQ(LinesOf(Out("esc.sim.txt")).size(), 4u + 2u + 1u);
    }
    {
        const std::string input = Samples("sig.tkx");
        volatile std::sig_atomic_t stop = 1;
        environment_.StopRequested = &stop;
        EXPECT_EQ(Run({kParam, input, "/W"}), 2);
        EXPECT_EQ(LinesOf(Out("sig.sim.txt")).size(), 4u + 2u + 1u);
    }
}

TEST_F(RunTest, ElapsedTimeIsRoundedToWholeSeconds) {
    const std::string input = Samples("clock.tkx");
    double now = 100.2;
    environment_.WorkFolder = dir_.Folder().string();
    environment_.SecondsSinceMidnight = [&now] {
        const double time = now;
        now += 2.6;
        return time;
    };
    ASSERT_EQ(RunEngine({kParam, input, "/W", "/Q"}, console_, environment_), 0) << console_.Text();
    EXPECT_NE(console_.Text().find("Seconds elapsed: 3\n"), std::string::npos) << console_.Text();
}

TEST_F(RunTest, UsageAndVersionEndNormally) {
    EXPECT_EQ(Run({"/V"}), 0);
    EXPECT_EQ(console_.Text(), "\nTKX 2.39, build 2016-06-15\n");
}

TEST_F(RunTest, StartUpErrorsEndTheRunBeforeAnyTable) {
    const std::string input = Samples("err.tkx");
    const std::string notParam = dir_.Write("not.dat", "hello\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string text;
    };
    const Case cases[] = {
        {"missing input file", {kParam, "nofile.txt"}, "\nFile nofile.txt not found.  Use /H for Help.\n"},
        {"unknown option", {kParam, input, "/X"}, "\nUnknown option /X.\ntkx_239 /H lists every option.\n"},
        {"no parameter file", {notParam, input}, "\n" + notParam + " is not a VESKA/COLUMN data file.\n"},
        {"only a parameter file",
         {kParam},
         "\nFile  not found.  Use /H for Help.\nNo observation file was given: tkx_239 <parameter file> "
         "<observation file> [options]\n"},
        {"files in the wrong order",
         {input, kParam, "/W"},
         "\n" + input + " is not a VESKA/COLUMN data file.\nThe file " + kParam + " is a parameter file and " + input +
             " is not: give the parameter file first, tkx_239 <parameter file> <observation file> [options]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConsole console;
        RunEnvironment environment;
        environment.WorkFolder = dir_.Folder().string();
        EXPECT_EQ(RunEngine(c.args, console, environment), 1);
        EXPECT_EQ(console.Text(), c.text);
        EXPECT_FALSE(fs::exists(dir_.Path("err.sim.txt")));
    }
}

// The front end's layout read as the plain one fails on its header; the line after the
// reader's message and its place says to add /W. A plain file gets no such line.
TEST_F(RunTest, AFrontEndLayoutReadWithoutTheWindowsOptionSaysToAddIt) {
    const std::string windows = Samples("front.tkx");
    const std::string plain = dir_.Write("plain.txt", test::ReadFile(kModel + "/seawater_samples.txt"));
    std::string cut = test::ReadFile(kModel + "/seawater_samples.txt");
    cut.resize(cut.find("Kiel"));
    const std::string shortPlain = dir_.Write("short.txt", cut);
    const std::string hint =
        "The file " + windows + " is in the front end's layout (title line \"T_F ...\"): add /W to read it.\n";
    EXPECT_EQ(Run({kParam, windows, "/Q"}), 1);
    EXPECT_TRUE(console_.Text().ends_with(hint)) << console_.Text();
    EXPECT_EQ(console_.Text().find(hint), console_.Text().rfind(hint));
    console_ = RecordingConsole();
    EXPECT_EQ(Run({kParam, shortPlain, "/Q"}), 1);
    EXPECT_EQ(console_.Text().find("add /W"), std::string::npos) << console_.Text();
    console_ = RecordingConsole();
    EXPECT_EQ(Run({kParam, plain, "/Q"}), 0) << console_.Text();
}

// An observation file written on Windows: "Øresund" with the byte D8. Its label reaches the text
// and CSV tables as UTF-8, taking one column per character, and the sheets as Windows-1252.
TEST_F(RunTest, LabelsInWindows1252ReachEveryTableAsTheirCharacters) {
    std::string text = test::ReadFile(kModel + "/seawater_samples.tkx");
    const std::size_t at = text.find("Bothnian Sea        ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 20, "\xD8resund            ");
    const std::string input = Samples("cp1252.tkx", text);
    const std::string utf8 = "\xC3\x98resund";
    auto characters = [](const std::string& line) {
        return std::count_if(line.begin(), line.end(),
                             [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; });
    };

    ASSERT_EQ(Run({kParam, input, "/W", "/Q"}), 0) << console_.Text();
    for (const char* name : {"cp1252.sim.txt", "cp1252.det.txt"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> lines = LinesOf(Out(name));
        ASSERT_GE(lines.size(), 8u);
        const std::string& first = lines[lines.size() - 6];
        EXPECT_NE(first.find("\"" + utf8 + "            \""), std::string::npos) << first;
        EXPECT_EQ(characters(first), characters(lines.back()));
    }

    ASSERT_EQ(Run({kParam, input, "/W", "/Q", "/O2"}), 0) << console_.Text();
    EXPECT_NE(Out("cp1252.sim.csv").find(utf8), std::string::npos);

    ASSERT_EQ(Run({kParam, input, "/W", "/Q", "/O3"}), 0) << console_.Text();
    for (const char* name : {"cp1252.sim.xls", "cp1252.det.xls"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(Out(name).find("\xD8resund"), std::string::npos);
        SheetContents sheet;
        std::string error;
        ASSERT_TRUE(ReadSheetFile(dir_.Path(name), sheet, error)) << error;
        const bool found = std::any_of(sheet.Cells.begin(), sheet.Cells.end(), [&](const SheetCell& cell) {
            return cell.Text.find(utf8) != std::string::npos && cell.Text.find('?') == std::string::npos;
        });
        EXPECT_TRUE(found);
    }
}

// A label with characters beyond Windows-1252 is written to the sheets with "?" for them, and the
// console says so, naming the line; the text tables keep them.
TEST_F(RunTest, ALabelTheSheetsCannotHoldIsNamedOnTheConsole) {
    std::string text = test::ReadFile(kModel + "/seawater_samples.tkx");
    const std::size_t at = text.find("Kiel Bight          ");
    ASSERT_NE(at, std::string::npos);
    const std::string label = "\xE5\x8C\x97\xE6\xB5\xB7 Bight            ";  // 北海 Bight, 20 characters
    text.replace(at, 20, label);
    const std::string input = Samples("beyond.tkx", text);
    const std::string message = "in " + input + ", line 25: the label \"" + label +
                                "\" has characters that the sheets' code page (Windows-1252) lacks; they show as ?.\n";
    ASSERT_EQ(Run({kParam, input, "/W", "/Q", "/O3"}), 0) << console_.Text();
    EXPECT_NE(console_.Text().find(message), std::string::npos) << console_.Text();
    EXPECT_NE(Out("beyond.sim.xls").find("?? Bight"), std::string::npos);
    console_ = RecordingConsole();
    ASSERT_EQ(Run({kParam, input, "/W", "/Q"}), 0) << console_.Text();
    EXPECT_EQ(console_.Text().find("code page"), std::string::npos) << console_.Text();
    EXPECT_NE(Out("beyond.sim.txt").find(label), std::string::npos);
}

TEST_F(RunTest, FaultOfTheParameterFileFoundWithTheObservationFileNamesTheParameterFile) {
    // A species in a third compartment of a two-compartment file is found when the compartment
    // sizes are set, as the observation file is opened.
    std::string text = test::ReadFile(kParam);
    const std::size_t at = text.find("BL-Cu,      10,");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 15, "BL-Cu,      20,");
    const std::string param = dir_.Write("third.dat", text);
    const std::string input = Samples("third.tkx");
    EXPECT_EQ(Run({param, input, "/W"}), 1);
    EXPECT_NE(
        console_.Text().find("\nSpecies BL-Cu is in mass compartment 3, which does not exist.\nin " + param + "\n"),
        std::string::npos)
        << console_.Text();
    EXPECT_EQ(console_.Text().find(input), std::string::npos) << console_.Text();
}

TEST_F(RunTest, ParameterFileWithoutEndRunsWithAWarning) {
    std::string text = test::ReadFile(kParam);
    const std::size_t end = text.find("[END]");
    ASSERT_NE(end, std::string::npos);
    const std::string param = dir_.Write("cut.dat", text.substr(0, end));
    const std::string input = Samples("cut.tkx");
    ASSERT_EQ(Run({param, input, "/W", "/Q"}), 0) << console_.Text();
    EXPECT_NE(console_.Text().find("Warning: the parameter file " + param +
                                   " has no [END] line; it may have been cut short.\n"),
              std::string::npos)
        << console_.Text();
    // The whole file warns of nothing.
    console_ = RecordingConsole();
    ASSERT_EQ(Run({kParam, input, "/W", "/Q"}), 0);
    EXPECT_EQ(console_.Text().find("Warning"), std::string::npos) << console_.Text();
}

// The files a run on "full.tkx" may write in the scratch folder.
const char* const kRunOutputs[] = {"full.sim.txt", "full.det.txt", "full.sim.csv", "full.det.csv",
                                   "full.debug",   "TKX.LOG",      "tkx_la50.txt", "elapsed"};

TEST_F(RunTest, AFileThatFillsUpStopsTheRunAndKeepsWholeLines) {
    const std::string input = Samples("full.tkx");
    struct Case {
        const char* file;
        const char* what;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"full.sim.txt", "the result file", {"/W"}},        {"full.det.txt", "the result file", {"/W"}},
        {"full.sim.csv", "the result file", {"/W", "/O2"}}, {"full.det.csv", "the result file", {"/W", "/O2"}},
        {"TKX.LOG", "the equilibrium log", {"/W"}},         {"tkx_la50.txt", "the LA50 listing", {"/W", "/B1"}},
        {"full.debug", "the trace file", {"/W", "/G02"}},   {"elapsed", "the elapsed-time file", {"/W", "/QQ"}},
    };
    auto removeOutputs = [&] {
        for (const char* name : kRunOutputs) fs::remove(dir_.Path(name));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {kParam, input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        removeOutputs();
        environment_.OpenOutput = {};
        ASSERT_EQ(Run(args), 0) << console_.Text();
        std::map<std::string, std::string> whole;
        for (const char* name : kRunOutputs) {
            if (fs::exists(dir_.Path(name))) whole[name] = Out(name);
        }
        // The file fills up in the middle of a line about two thirds into it.
        const std::string& full = whole[c.file];
        std::size_t lineStart = 0;
        for (std::size_t next = 0;
             (next = full.find("\r\n", lineStart)) != std::string::npos && next + 2 < full.size() * 2 / 3;) {
            lineStart = next + 2;
        }
        const std::size_t limit = lineStart + (full.find("\r\n", lineStart) - lineStart) / 2 + 1;

        removeOutputs();
        console_ = RecordingConsole();
        environment_.OpenOutput = test::FailingOpener(c.file, limit);
        EXPECT_EQ(Run(args), 1);
        // Said once, naming the file.
        const std::string message = "Cannot write " + std::string(c.what) + " " + dir_.Path(c.file) +
                                    " (is the disk full?); the rows written before are kept.\n";
        const std::size_t at = console_.Text().find(message);
        EXPECT_NE(at, std::string::npos) << console_.Text();
        EXPECT_EQ(console_.Text().find(message, at + 1), std::string::npos) << console_.Text();
        // Every file holds the first lines of its whole form, each line complete.
        for (const auto& [name, content] : whole) {
            SCOPED_TRACE(name);
            if (!fs::exists(dir_.Path(name))) continue;
            const std::string kept = Out(name);
            EXPECT_EQ(content.substr(0, kept.size()), kept);
            EXPECT_TRUE(kept.empty() || kept.ends_with("\r\n")) << kept.substr(kept.size() - 20);
        }
        EXPECT_LT(Out(c.file).size(), limit);
    }
    environment_.OpenOutput = {};
}

TEST_F(RunTest, ASheetThatFillsUpEndsAfterItsLastWholeRow) {
    const std::string input = Samples("full.tkx");
    const std::vector<std::string> args = {kParam, input, "/W", "/Q", "/O3"};
    for (const char* name : {"full.sim.xls", "full.det.xls"}) {
        SCOPED_TRACE(name);
        environment_.OpenOutput = {};
        ASSERT_EQ(Run(args), 0) << console_.Text();
        const std::string whole = Out(name);
        SheetContents complete;
        std::string error;
        ASSERT_TRUE(ReadSheetFile(dir_.Path(name), complete, error)) << error;

        console_ = RecordingConsole();
        environment_.OpenOutput = test::FailingOpener(name, whole.size() * 2 / 3);
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(console_.Text().find("Cannot write the result file " + dir_.Path(name) +
                                       " (is the disk full?); the rows written before are kept.\n"),
                  std::string::npos)
            << console_.Text();
        // The sheet reads to its end record; before it stand the whole first rows.
        SheetContents kept;
        ASSERT_TRUE(ReadSheetFile(dir_.Path(name), kept, error)) << error;
        EXPECT_TRUE(kept.HasEof);
        ASSERT_FALSE(kept.Cells.empty());
        EXPECT_LT(kept.Cells.back().Row, complete.Cells.back().Row);
        const std::string bytes = Out(name);
        const std::string eof = EncodeEof();
        ASSERT_TRUE(bytes.ends_with(eof));
        EXPECT_EQ(whole.substr(0, bytes.size() - eof.size()), bytes.substr(0, bytes.size() - eof.size()));
        // The last row kept is whole: every cell of it is there.
        const int lastRow = kept.Cells.back().Row;
        auto cellsOf = [lastRow](const SheetContents& sheet) {
            return std::count_if(sheet.Cells.begin(), sheet.Cells.end(),
                                 [lastRow](const SheetCell& cell) { return cell.Row == lastRow; });
        };
        EXPECT_EQ(cellsOf(kept), cellsOf(complete));
    }
    environment_.OpenOutput = {};
}

TEST_F(RunTest, AResultTableOnAFullDeviceStopsTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const std::string input = Samples("dev.tkx");
    fs::create_symlink("/dev/full", dir_.Path("dev.det.txt"));
    EXPECT_EQ(Run({kParam, input, "/W"}), 1);
    EXPECT_NE(console_.Text().find("Cannot write the result file " + dir_.Path("dev.det.txt") +
                                   " (is the disk full?); the rows written before are kept.\n"),
              std::string::npos)
        << console_.Text();
    EXPECT_EQ(console_.Text().find("Obs 1"), std::string::npos);
}

// A small file system of its own for a run: mounted on a folder of the scratch folder for the
// test's length. Mounting needs the right to mount (root in most set-ups); Reason() says why not.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder) {
        fs::create_directory(folder);
        if (::mount("tkx_test", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {
            mounted_ = true;
        } else {
            reason_ = std::string("a small file system cannot be mounted here (") + std::strerror(errno) +
                      "; mounting needs root or CAP_SYS_ADMIN)";
        }
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string reason_;
};

TEST_F(RunTest, ARunOnAFileSystemThatFillsUpKeepsWholeRows) {
    const std::string folder = dir_.Path("small");
    const SmallFileSystem disk(folder, "128k");
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const std::string input = folder + "/disk.tkx";
    fs::copy_file(kModel + "/seawater_samples.tkx", input);
    environment_.WorkFolder = folder;
    const std::vector<std::string> args = {kParam, input, "/W", "/B1"};
    const char* outputs[] = {"disk.sim.txt", "disk.det.txt", "TKX.LOG", "tkx_la50.txt"};

    // The whole run's files, for comparison.
    ASSERT_EQ(RunEngine(args, console_, environment_), 0) << console_.Text();
    std::map<std::string, std::string> whole;
    for (const char* name : outputs) {
        whole[name] = test::ReadFile(folder + "/" + name);
        fs::remove(folder + "/" + name);
    }
    // Fill the file system but for room for the log and a few rows, then run again.
    {
        std::ofstream filler(folder + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {}
    }
    const std::uintmax_t room = (whole["TKX.LOG"].size() / 4096 + 3) * 4096;
    fs::resize_file(folder + "/filler", fs::file_size(folder + "/filler") - room);
    console_ = RecordingConsole();
    EXPECT_EQ(RunEngine(args, console_, environment_), 1);
    EXPECT_NE(console_.Text().find(" (is the disk full?); the rows written before are kept.\n"), std::string::npos)
        << console_.Text();
    // Each file holds whole lines of its complete form: the rows of the observations written
    // before the disk ran full.
    for (const char* name : outputs) {
        SCOPED_TRACE(name);
        if (!fs::exists(folder + "/" + name)) continue;
        const std::string kept = test::ReadFile(folder + "/" + name);
        EXPECT_EQ(whole[name].substr(0, kept.size()), kept);
        EXPECT_TRUE(kept.empty() || kept.ends_with("\r\n"));
    }
    EXPECT_EQ(test::ReadFile(folder + "/TKX.LOG"), whole["TKX.LOG"]);
    EXPECT_LT(test::ReadFile(folder + "/disk.det.txt").size(), whole["disk.det.txt"].size());
}

TEST_F(RunTest, AnOutputThatIsAnInputStopsTheRunBeforeAnyFileIsTouched) {
    const std::string samples = test::ReadFile(kModel + "/seawater_samples.tkx");
    const std::string model = test::ReadFile(kParam);
    struct Case {
        const char* name;
        std::string param;  // file names in the scratch folder; the content follows the role
        std::string input;
        std::vector<std::string> options;
        std::string link;  // made a link to the parameter file when not empty
        std::string clash;  // the output named in the message
        std::string role;
        std::string clashed;
    };
    const Case cases[] = {
        {"observation file named TKX.LOG",
         "p.dat",
         "TKX.LOG",
         {"/W"},
         "",
         "TKX.LOG",
         "the observation file",
         "TKX.LOG"},
        {"parameter file named like the main table",
         "x.sim.txt",
         "x.tkx",
         {"/W"},
         "",
         "x.sim.txt",
         "the parameter file",
         "x.sim.txt"},
        {"parameter file named like the trace",
         "x.debug",
         "x.tkx",
         {"/W", "/G"},
         "",
         "x.debug",
         "the parameter file",
         "x.debug"},
        {"parameter file named tkx_la50.txt",
         "tkx_la50.txt",
         "x.tkx",
         {"/W", "/B1"},
         "",
         "tkx_la50.txt",
         "the parameter file",
         "tkx_la50.txt"},
        {"observation file named elapsed",
         "p.dat",
         "elapsed",
         {"/W", "/QQ"},
         "",
         "elapsed",
         "the observation file",
         "elapsed"},
        {"detail table linked to the parameter file",
         "p.dat",
         "x.tkx",
         {"/W"},
         "x.det.txt",
         "x.det.txt",
         "the parameter file",
         "p.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        const std::string param = dir.Write(c.param, model);
        const std::string input = dir.Write(c.input, samples);
        if (!c.link.empty()) fs::create_symlink(param, dir.Path(c.link));
        std::vector<std::string> args = {param, input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RecordingConsole console;
        RunEnvironment environment;
        environment.WorkFolder = dir.Folder().string();
        EXPECT_EQ(RunEngine(args, console, environment), 1);
        EXPECT_EQ(console.Text(), "\nThe output file " + dir.Path(c.clash) + " is " + c.role + " " +
                                      dir.Path(c.clashed) + "; the run stops before it writes anything.\n");
        // Nothing was written: the inputs are as they were and no other file exists.
        EXPECT_EQ(test::ReadFile(param), model);
        EXPECT_EQ(test::ReadFile(input), samples);
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Folder())) ++files;
        EXPECT_EQ(files, c.link.empty() ? 2 : 3);
    }
    // A script file is an input too.
    {
        const std::string input = Samples("s.tkx");
        const std::string script = dir_.Write("TKX.LOG", kParam + "\r\n" + input + "\r\n/W\r\n");
        EXPECT_EQ(Run({"/S", script}), 1);
        EXPECT_NE(console_.Text().find("The output file " + script + " is the script file " + script),
                  std::string::npos)
            << console_.Text();
        EXPECT_FALSE(fs::exists(dir_.Path("s.sim.txt")));
    }
}

TEST_F(RunTest, ParameterFileColumnRereadsOnlyANewDefinitionAndStartsItAfresh) {
    // The plain samples without the search request, each line followed by a parameter file.
    std::istringstream stream(test::ReadFile(kModel + "/seawater_samples.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) lines.push_back(line.substr(0, line.find('\r')));
    std::vector<std::string> samples;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i].find("-999") == std::string::npos) samples.push_back(lines[i]);
    }
    auto inputFile = [&](const std::string& name, const std::vector<std::string>& rows,
                         const std::vector<std::string>& params) {
        std::string text = std::to_string(rows.size()) + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
        for (std::size_t i = 0; i < rows.size(); ++i) text += rows[i] + " " + params[i % params.size()] + "\r\n";
        return dir_.Write(name, text);
    };
    // A table of a run without its four header lines, which name the run's files.
    auto table = [&](const std::string& name) {
        std::vector<std::string> lines = LinesOf(Out(name));
        lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(4, std::ssize(lines)));
        return lines;
    };
    const std::string model = test::ReadFile(kParam);
    const std::size_t tenorite = model.find("\r\n", model.find("Tenorite,"));
    ASSERT_NE(tenorite, std::string::npos);
    // Tenorite present at the start: it dissolves in the first sample, which changes the state
    // the next samples start from.
    std::string present = model;
    present.replace(present.rfind(", ", tenorite), tenorite - present.rfind(", ", tenorite), ", 1e-9");
    {
        SCOPED_TRACE("two copies of one file");
        const std::string a1 = dir_.Write("a1.dat", present);
        const std::string a2 = dir_.Write("a2.dat", present);
        ASSERT_EQ(Run({a1, inputFile("one.txt", samples, {a1}), "/E2", "/Q"}), 0) << console_.Text();
        ASSERT_EQ(Run({a1, inputFile("alternate.txt", samples, {a1, a2}), "/E2", "/Q"}), 0) << console_.Text();
        EXPECT_EQ(table("alternate.sim.txt"), table("one.sim.txt"));
        EXPECT_EQ(table("alternate.det.txt"), table("one.det.txt"));
    }
    {
        SCOPED_TRACE("another file");
        // A first sample that takes many damped iterations under b.dat, then c.dat with other
        // content: its samples give the rows of a run that reads c.dat from the start.
        std::vector<std::string> first = FieldSplit(samples[0], " ");
        first[3] = "10";
        first[4] = "1e-4";
        std::string hard;
        for (const std::string& field : first) hard += field + " ";
        const std::string b = dir_.Write("b.dat", present);
        const std::string c = dir_.Write("c.dat", model);
        const std::vector<std::string> rest(samples.begin() + 1, samples.end());
        std::vector<std::string> both = {hard};
        both.insert(both.end(), rest.begin(), rest.end());
        ASSERT_EQ(Run({c, inputFile("c.txt", rest, {c}), "/E2", "/Q"}), 0) << console_.Text();
        ASSERT_EQ(Run({b, inputFile("bc.txt", both, {b, c, c, c, c}), "/E2", "/Q"}), 0) << console_.Text();
        // Without the first sample's row (after the title and unit rows of the main table, after
        // the title row of the detail table).
        std::vector<std::string> sim = table("bc.sim.txt");
        std::vector<std::string> det = table("bc.det.txt");
        ASSERT_EQ(sim.size(), 2u + both.size());
        ASSERT_EQ(det.size(), 1u + both.size());
        sim.erase(sim.begin() + 2);
        det.erase(det.begin() + 1);
        EXPECT_EQ(sim, table("c.sim.txt"));
        EXPECT_EQ(det, table("c.det.txt"));
    }
    {
        SCOPED_TRACE("a file that names its species otherwise");
        std::string renamed = model;
        renamed.replace(renamed.find("CuCl+,"), 6, "CuCl1,");
        const std::string d = dir_.Write("d.dat", renamed);
        console_ = RecordingConsole();
        EXPECT_EQ(Run({kParam, inputFile("d.txt", samples, {kParam, d}), "/E2", "/Q"}), 1);
        EXPECT_NE(
            console_.Text().find("The parameter file " + d +
                                 " does not define the components, species, "
                                 "phases and named entries of " +
                                 kParam + " in the same order, as every parameter file of a run must.\nin " + d + "\n"),
            std::string::npos)
            << console_.Text();
        EXPECT_EQ(LinesOf(Out("d.sim.txt")).size(), 4u + 2u + 1u);
    }
}

TEST_F(RunTest, ValuesNoWaterCanHaveAreReportedIncompleteAndTheRunGoesOn) {
    std::string text = test::ReadFile(kModel + "/seawater_samples.txt");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    const std::string good = lines[3];
    auto with = [&](int field, const std::string& value) {
        std::vector<std::string> fields = FieldSplit(good, " ");
        fields[field - 1] = value;
        std::string line;
        for (const std::string& f : fields) line += f + " ";
        return line;
    };
    const std::vector<std::string> rows = {good,          with(2, "1e308"), with(2, "-273"), with(4, "-5"),
                                           with(4, "NA"), with(5, "1e200"), with(9, "n/a"),  good};
    std::string file = std::to_string(rows.size()) + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
    for (const std::string& row : rows) file += row + "\r\n";
    const std::string input = dir_.Write("odd.txt", file);
    ASSERT_EQ(Run({kParam, input, "/Q"}), 0) << console_.Text();
    const std::string incomplete = "; the observation is reported as Incomplete.\n";
    for (const char* said : {"line 5, field 2 (temperature): 1e308 is beyond the range of numbers",
                             "line 6, field 2 (temperature): -273 deg C is at or below absolute zero",
                             "line 7, field 4 (pH): -5 is outside 0 to 14", "line 8, field 4 (pH): NA holds no number",
                             "line 9, field 5 (Cu): 1e200 is a total above 10 mol/L, more than any water holds",
                             "line 10, field 9 (DOC4): n/a holds no number"}) {
        EXPECT_NE(console_.Text().find("in " + input + ", " + said + incomplete), std::string::npos) << console_.Text();
    }
    const std::vector<std::string> sim = LinesOf(Out("odd.sim.txt"));
    ASSERT_EQ(sim.size(), 4u + 2u + rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool computed = i == 0 || i + 1 == rows.size();
        EXPECT_NE(sim[6 + i].find(computed ? "Speciation" : "Incomplete"), std::string::npos) << sim[6 + i];
    }
    EXPECT_EQ(sim[6].substr(22), sim[6 + rows.size() - 1].substr(22));

    // A solve that ends in a singular matrix (a water just above absolute zero) is named on a line
    // of its own and reported not converged; the run goes on.
    const std::string cold = dir_.Write("cold.txt", std::to_string(3) + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" +
                                                        good + "\r\n" + with(2, "-272.99") + "\r\n" + good + "\r\n");
    console_ = RecordingConsole();
    EXPECT_EQ(Run({kParam, cold, "/Q"}), 0) << console_.Text();
    EXPECT_NE(console_.Text().find("singular matrix\nin observation 2, sample \"" + FieldSplit(good, " ")[0] + "\"\n"),
              std::string::npos)
        << console_.Text();
    const std::vector<std::string> coldSim = LinesOf(Out("cold.sim.txt"));
    ASSERT_EQ(coldSim.size(), 4u + 2u + 3u);
    EXPECT_NE(coldSim[7].find("Not Converged"), std::string::npos) << coldSim[7];
    EXPECT_EQ(coldSim[6].substr(22), coldSim[8].substr(22));
}

// /NOTES: one line per observation not computed, its number, a tab and the engine's message,
// the same with workers; the other files as without the option.
TEST_F(RunTest, NotesNameEachObservationNotComputedAndWhy) {
    std::string text = test::ReadFile(kModel + "/seawater_samples.txt");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    std::vector<std::string> fields = FieldSplit(lines[3], " ");
    fields[3] = "-5";
    std::string acid;
    for (const std::string& f : fields) acid += f + " ";
    const std::string file =
        "3\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] + "\r\n" + acid + "\r\n" + lines[4] + "\r\n";
    const std::string input = dir_.Write("odd.txt", file);
    ASSERT_EQ(Run({kParam, input, "/Q"}), 0) << console_.Text();
    EXPECT_FALSE(fs::exists(dir_.Path("odd.notes.txt")));
    const std::string sim = Out("odd.sim.txt");
    const std::string expected = "2\tin " + input +
                                 ", line 5, field 4 (pH): -5 is outside 0 to 14; "
                                 "the observation is reported as Incomplete.\r\n";
    for (const char* workers : {"/Q", "/J2"}) {
        SCOPED_TRACE(workers);
        console_ = RecordingConsole();
        ASSERT_EQ(Run({kParam, input, "/Q", "/NOTES", workers}), 0) << console_.Text();
        EXPECT_EQ(Out("odd.notes.txt"), expected);
        const std::vector<std::string> before = LinesOf(sim);
        const std::vector<std::string> after = LinesOf(Out("odd.sim.txt"));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 4; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]);  // line 4: the options
    }

    // Solves that run out of iterations: every observation, with the solver's message.
    std::string param = test::ReadFile(kParam);
    const std::size_t at = param.find("500                           maximum iterations");
    ASSERT_NE(at, std::string::npos);
    param.replace(at, 3, "1  ");
    const std::string shortParam = dir_.Write("short.dat", param);
    ASSERT_EQ(Run({shortParam, input, "/Q", "/NOTES"}), 0) << console_.Text();
    const std::vector<std::string> notes = LinesOf(Out("odd.notes.txt"));
    ASSERT_EQ(notes.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(notes[k - 1].starts_with(std::to_string(k) + "\t")) << notes[k - 1];
        EXPECT_NE(notes[k - 1].find(k == 2 ? "outside 0 to 14" : "Iterations exceeded max."), std::string::npos)
            << notes[k - 1];
    }
}

TEST_F(RunTest, ParameterValuesOutOfRangeEndTheRunAtStartUp) {
    const std::string model = test::ReadFile(kParam);
    const std::string marker = "0.0001                        convergence criterion";
    const std::size_t at = model.find(marker);
    ASSERT_NE(at, std::string::npos);
    std::string text = model;
    text.replace(at, 6, "1e30  ");
    const std::string param = dir_.Write("loose.dat", text);
    const int line = 1 + static_cast<int>(std::count(model.begin(), model.begin() + at, '\n'));
    const std::string input = Samples("loose.tkx");
    EXPECT_EQ(Run({param, input, "/W"}), 1);
    EXPECT_EQ(console_.Text(),
              "\nThe convergence criterion 1e30 is out of range; it must be above 0 and at most 0.1.\nin " + param +
                  ", line " + std::to_string(line) + "\n");
    EXPECT_FALSE(fs::exists(dir_.Path("loose.sim.txt")));
}

TEST_F(RunTest, RandomBytesAreNoObservationFile) {
    std::mt19937 random(9);
    std::string bytes(20000, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    const std::string input = dir_.Write("noise.tkx", bytes);
    for (const char* layout : {"/Q", "/W"}) {
        SCOPED_TRACE(layout);
        console_ = RecordingConsole();
        EXPECT_EQ(Run({kParam, input, layout}), 1);
        EXPECT_NE(console_.Text().find("Number of observations in input file is not a whole number"), std::string::npos)
            << console_.Text();
    }
}

TEST_F(RunTest, UnwritableOutputIsReportedBeforeAnyObservation) {
    const std::string input = Samples("locked.tkx");
    fs::create_directory(dir_.Path("locked.sim.txt"));
    EXPECT_EQ(Run({kParam, input, "/W"}), 1);
    EXPECT_NE(console_.Text().find("Cannot write the result file " + dir_.Path("locked.sim.txt") + "."),
              std::string::npos);
    EXPECT_EQ(console_.Text().find("Obs 1"), std::string::npos);
}

TEST_F(RunTest, PerObservationParameterFileIsReadWhenItsNameChanges) {
    // With /M the sites start at 1.78E-11 mol; reading another parameter file resets them to
    // 1.78E-5, which shows in the free BL column of the detail table (species 18).
    const std::string copy = dir_.Write("copy.dat", test::ReadFile(kParam));
    std::istringstream stream(test::ReadFile(kModel + "/seawater_samples.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) lines.push_back(line.substr(0, line.find('\r')));
    auto freeSites = [&](const std::string& name, const std::string& named) {
        const std::string input = dir_.Write(name + ".txt", "2\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] +
                                                                " " + named + "\r\n" + lines[4] + " " + named + "\r\n");
        EXPECT_EQ(Run({kParam, input, "/E2", "/M"}), 0) << console_.Text();
        const std::vector<std::string> det = LinesOf(Out(name + ".det.txt"));
        EXPECT_EQ(det.size(), 4u + 1u + 2u);
        return std::stod(det.back().substr(2 * 22 + 17 * 17, 17));
    };
    // The free part of the sites scales with their total.
    EXPECT_GT(freeSites("other", copy), 1e-6);
    EXPECT_LT(freeSites("same", kParam), 1e-10);

    // A device as the column's parameter file ends the run with a message, the rows before kept.
    if (!fs::exists("/dev/zero")) return;
    const std::string input = dir_.Write("zero.txt", "2\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] + " " +
                                                         kParam + "\r\n" + lines[4] + " /dev/zero\r\n");
    console_ = RecordingConsole();
    EXPECT_EQ(Run({kParam, input, "/E2"}), 1);
    EXPECT_NE(console_.Text().find("The parameter file /dev/zero is not a regular file.\n"), std::string::npos)
        << console_.Text();
    EXPECT_EQ(LinesOf(Out("zero.sim.txt")).size(), 4u + 2u + 1u);
}

}  // namespace
}  // namespace tkx
