#include "driver/Run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chemsys/Text.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

namespace fs = std::filesystem;

const std::string kModel = TKX_MODEL_DIR;
const std::string kParam = kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The parameter file's [CRITICAL] line and its value, the accumulation a search must reach.
std::string CriticalLine(const std::string& parameters) {
    const std::size_t at = parameters.find("[CRITICAL] ");
    EXPECT_NE(at, std::string::npos);
    return parameters.substr(at, parameters.find("\r\n", at) - at);
}
double Critical(const std::string& parameters) { return std::stod(CriticalLine(parameters).substr(11)); }

class RunTest : public ::testing::Test {
protected:
    // The run's files go to the scratch folder: the observation file is copied there.
    std::string Samples(const std::string& name, const std::string& content = "") {
        return dir_.Write(name, content.empty() ? test::ReadFile(kModel + "/seawater_samples.tkx") : content);
    }
    int Run(const std::vector<std::string>& args) {
        environment_.WorkFolder = dir_.Folder().string();
        environment_.SecondsSinceMidnight = [this] { return clock_++; };
        return RunEngine(args, console_, environment_);
    }
    std::string Out(const std::string& name) { return test::ReadFile(dir_.Path(name)); }

    test::ScratchDir dir_;
    RecordingConsole console_;
    RunEnvironment environment_;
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
    EXPECT_NE(Out("TKX.LOG").find("VESKA ver 3.00 Log for Batch simulation described in " + kParam),
              std::string::npos);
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
    // The same parameter file allowing 3 iterations: no sample converges from its start.
    std::string param = test::ReadFile(kParam);
    const std::size_t line = param.find("500                           maximum iterations");
    ASSERT_NE(line, std::string::npos);
    param.replace(line, 3, "3  ");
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
    const char* values[16] = {"Al test", "0", "x", "0", "1", "0", "0", "1e-10", "200",
                              "0", "0", "0", "0", "0", "0", "0"};
    for (const char* value : values) {
        std::string line = value;
        line.resize(30, ' ');
        control += line + "c\r\n";
    }
    return "Column model parameter file, Ver 3.10\r\ns\r\ns\r\n2, 5, 1, 0, 0\r\ns\r\ns\r\n"
           "Water, 1, L\r\nBL, 1, kg wet\r\ns\r\ns\r\n"
           "H, 1, 2, 1, 1\r\nAl, 3, 1, 1, 1\r\nCa, 2, 1, 1, 1\r\nMg, 2, 1, 1, 1\r\nBL, -1, 11, 1, 1\r\n"
           "s\r\ns\r\nBL-Al, 10, 1, 0, 0, 0, 1, 0, 0, 1, 5, 0, 0, 298.15, 0\r\ns\r\ns\r\ns\r\ns\r\n"
           "s\r\ns\r\ns\r\n" + control +
           "[Metal] Al\r\n[BL] BL\r\n[BL-Metal] BL-Al\r\n[CRITICAL] 1\r\n[DISS_A] " + dissA +
           "\r\n[DISS_B] -2\r\n[PART_B] 1\r\n[PART_HI] 1\r\n[PART_HM] 0.5\r\n"
           "[TARGET_R] 0.5\r\n[THERMO] NONE\r\n[END]\r\n";
}

TEST_F(RunTest, AluminiumTargetEffectBelowTheTargetEndsTheSearchAtPassOne) {
    const std::string param = dir_.Write("al.dat", AluminiumParameterFile("5"));
    const std::string input =
        dir_.Write("al.txt", "1\r\nt\r\nu\r\nS1 25 10 7 -999 1e-3 1e-3 0 0 0 0 0 0 0\r\n");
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

TEST_F(RunTest, AluminiumTargetEffectAboveTheTargetSearchesAsUsual) {
    // A target of 10 per mol of sites lies below the first pass: no message, the dissolved
    // effect is TARGET_R and the search goes on to the target.
    const std::string param = dir_.Write("al.dat", AluminiumParameterFile("1"));
    const std::string input =
        dir_.Write("alup.txt", "1\r\nt\r\nu\r\nS1 25 10 7 -999 1e-3 1e-3 0 0 0 0 0 0 0\r\n");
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
                                      "a toxicity search needs it.\nin " + param + "\n"),
                  std::string::npos)
            << console.Text();
        EXPECT_EQ(console.Text().find("Obs 1"), std::string::npos);
    }
    // Without /L, at the first observation that asks for a search; the rows before it stay.
    {
        const std::string param = variant("nobl.dat", "[BL] BL", "[BL] BLX");
        const std::string plain = dir_.Write("plain.txt", test::ReadFile(kModel + "/seawater_samples.txt"));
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
    // for the four printed digits, and the algorithms agree.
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
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(lc50[a][i], lc50[0][i], lc50[0][i] * 0.003);
    }
}

TEST_F(RunTest, ScriptFormRunsTheSameFiles) {
    const std::string input = Samples("scripted.tkx");
    const std::string script = dir_.Write("run.scr", kParam + "\r\n" + input + "\r\n/W /Q /O1 /A4 /M \r\n");
    ASSERT_EQ(Run({"/S", script}), 0) << console_.Text();
    const std::vector<std::string> sim = LinesOf(Out("scripted.sim.txt"));
    EXPECT_EQ(sim[3], "/S " + ToUpper(script) + ", /W /Q /O1 /A4 /M ");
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
        {"unknown option", {kParam, input, "/X"}, "\nUnknown option /X.\n"},
        {"no parameter file", {notParam, input}, "\n" + notParam + " is not a VESKA/COLUMN data file.\n"},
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
        const std::string input = dir_.Write(name + ".txt", "2\r\n" + lines[1] + "\r\n" + lines[2] +
                                                                "\r\n" + lines[3] + " " + named +
                                                                "\r\n" + lines[4] + " " + named + "\r\n");
        EXPECT_EQ(Run({kParam, input, "/E2", "/M"}), 0) << console_.Text();
        const std::vector<std::string> det = LinesOf(Out(name + ".det.txt"));
        EXPECT_EQ(det.size(), 4u + 1u + 2u);
        return std::stod(det.back().substr(2 * 22 + 17 * 17, 17));
    };
    // Most sites hold H, Ca, Mg or Na; the free part scales with the total.
    EXPECT_GT(freeSites("other", copy), 1e-9);
    EXPECT_LT(freeSites("same", kParam), 1e-11);
}

}  // namespace
}  // namespace tkx
