#include "Run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ScratchDir.h"

namespace tkx {
namespace {

const std::string kModel = TKX_MODEL_DIR;
const std::string kParam = kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";

class RunTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) { return dir_.Write(name, text); }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int Run(const std::vector<std::string>& args) { return RunEngine(args, console_); }

    test::ScratchDir dir_;
    RecordingConsole console_;
};

TEST_F(RunTest, ReadsTheBundledExampleInBothLayouts) {
    struct Case {
        std::vector<std::string> args;
        const char* observations;
    };
    const Case cases[] = {
        {{kParam, kModel + "/seawater_samples.txt"},
         "  6 observations read, 1 for a toxicity search, 0 incomplete\n"},
        {{kParam, kModel + "/seawater_samples.tkx", "/W"},
         "  6 observations read, 0 for a toxicity search, 0 incomplete\n"},
        {{kParam, kModel + "/seawater_samples.tkx", "/w/l"},
         "  6 observations read, 6 for a toxicity search, 0 incomplete\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RecordingConsole console;
        EXPECT_EQ(RunEngine(c.args, console), 0) << console.Text();
        EXPECT_NE(console.Text().find("  18 components, 80 species (components included), "
                                      "2 phases, 0 lists, 2 mass compartments\n"),
                  std::string::npos)
            << console.Text();
        EXPECT_NE(console.Text().find(c.observations), std::string::npos) << console.Text();
    }
}

TEST_F(RunTest, ScriptFormRunsTheSameFiles) {
    const std::string script =
        Write("run.scr", kParam + "\r\n" + kModel + "/seawater_samples.tkx\r\n/W /Q /O1 /A4 /M \r\n");
    EXPECT_EQ(Run({"/S", script}), 0) << console_.Text();
    EXPECT_NE(console_.Text().find("  6 observations read"), std::string::npos);
}

TEST_F(RunTest, UsageAndVersionEndNormally) {
    EXPECT_EQ(Run({"/V"}), 0);
    EXPECT_EQ(console_.Text(), "\nTKX 2.39, build 2016-06-15\n");
    RecordingConsole usage;
    EXPECT_EQ(RunEngine({}, usage), 0);
    EXPECT_EQ(usage.Text().rfind("\n\n"), usage.Text().size() - 2);
}

TEST_F(RunTest, ErrorsEndTheRunWithTheirMessageAndPlace) {
    const std::string samples = ReadAll(kModel + "/seawater_samples.txt");
    // The file announces one observation more than it holds.
    const std::string shortFile = Write("short.txt", "7" + samples.substr(samples.find('\r')));
    const std::string notParam = Write("not.dat", "hello\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string text;
    };
    const Case cases[] = {
        {"missing input file", {kParam, "nofile.txt"},
         "\nFile nofile.txt not found.  Use /H for Help.\n"},
        {"unknown option", {kParam, shortFile, "/X"}, "\nUnknown option /X.\n"},
        {"no parameter file", {notParam, shortFile},
         "\n" + notParam + " is not a VESKA/COLUMN data file.\n"},
        {"missing data line", {kParam, shortFile},
         "\nToo few data fields in input file ( 0).\nin " + shortFile + ", line 10\n"},
        {"layout mismatch", {kParam, kModel + "/seawater_samples.tkx"},
         "\nToo few data fields in input file ( 0).\nin " + kModel +
             "/seawater_samples.tkx, line 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingConsole console;
        EXPECT_EQ(RunEngine(c.args, console), 1);
        EXPECT_EQ(console.Text(), c.text);
    }
}

}  // namespace
}  // namespace tkx
