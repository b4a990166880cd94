// A whole speciation run on a small fixture whose equilibrium is known in closed form: the main
// and detail tables and the equilibrium log must match the expected files byte for byte.
//
// testdata/fixture.dat: H (fixed activity), Cu, DOC (site density 2^-8), Cl and the surface
// component BL in a 0.002 kg compartment; species HDOC, CuCl, CuCl2, CuDOC and the surface
// species BL-Cu, all without activity corrections and with whole log K values, so that every
// constant, and its logarithm in the log, is exact in 32 bits. testdata/fixture.txt holds three
// plain-layout samples (one label in quotes, one longer than the label cell).
//
// The expected files were worked out by hand: the free Cu concentration solves the Cu balance
// Cu_T = Cu (1 + K_CuCl Cl + K_CuCl2 Cl^2 + K_CuDOC DOC) + m_BL K_BLCu Cu BL, where for a given Cu
// the Cl balance is a quadratic and the DOC and BL balances are linear, found by bisection to
// 50 digits; the cells were then laid out by the table and log rules. No printed value lies
// within 1e-5 (relative) of a rounding boundary of its last digit, so the 32- and 64-bit results
// print the same digits whatever the solver's last bits.
//
// The files hold what follows the four header lines of the tables, which name the files of this
// run and are written here; "<parameter file>" in the log stands for the parameter file's path;
// "ITERATIONS" stands for the "# Iter." cell, the one value the closed form cannot give.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "chemsys/Text.h"
#include "driver/Run.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

const std::string kTestData = TKX_DRIVER_TESTDATA;
constexpr std::string_view kIterations = "ITERATIONS";
// The parameter file's maximum number of iterations.
constexpr double kMaxIter = 100;

std::string Replaced(std::string text, std::string_view marker, const std::string& value) {
    for (std::size_t at = 0; (at = text.find(marker, at)) != std::string::npos; at += value.size()) {
        text.replace(at, marker.size(), value);
    }
    return text;
}

// The expected detail table with each row's iteration marker replaced by the count the run
// printed at the same place, once that count has been checked to be a whole number of
// iterations the solve may use.
std::string WithIterations(std::string expected, const std::string& produced) {
    for (std::size_t at = 0; (at = expected.find(kIterations, at)) != std::string::npos;) {
        const std::string field = produced.size() >= at + kIterations.size() ? produced.substr(at, kIterations.size())
                                                                             : std::string(kIterations.size(), '?');
        const double count = LeadingNumber(field);
        EXPECT_TRUE(count >= 1 && count <= kMaxIter && count == static_cast<int>(count))
            << "iteration cell \"" << field << "\"";
        expected.replace(at, kIterations.size(), field);
    }
    return expected;
}

TEST(RunFixture, SpeciationRunWritesTheExpectedTablesAndLog) {
    test::ScratchDir dir;
    const std::string param = kTestData + "/fixture.dat";
    // The tables land next to the observation file, TKX.LOG in the work folder.
    const std::string input = dir.Write("fixture.txt", test::ReadFile(kTestData + "/fixture.txt"));
    RunEnvironment environment;
    environment.WorkFolder = dir.Folder().string();
    environment.SecondsSinceMidnight = [] { return 3600; };
    RecordingConsole console;
    ASSERT_EQ(RunEngine({param, input}, console, environment), 0) << console.Text();

    const std::string header =
        "2.39, build 2016-06-15\r\n" + param + "\r\n" + input + "\r\n" + ToUpper(param + " " + input) + ", \r\n";
    EXPECT_EQ(test::ReadFile(dir.Path("fixture.sim.txt")), header + test::ReadFile(kTestData + "/expected.sim.txt"));
    const std::string det = test::ReadFile(dir.Path("fixture.det.txt"));
    EXPECT_EQ(det, WithIterations(header + test::ReadFile(kTestData + "/expected.det.txt"), det));
    EXPECT_EQ(test::ReadFile(dir.Path("TKX.LOG")),
              Replaced(test::ReadFile(kTestData + "/expected.TKX.LOG"), "<parameter file>", param));
}

// An existing log is written anew: whatever it held before, longer or shorter than the new log,
// nothing of it is left.
TEST(RunFixture, AnEarlierLogIsReplacedWhole) {
    const std::string param = kTestData + "/fixture.dat";
    const std::string expected = Replaced(test::ReadFile(kTestData + "/expected.TKX.LOG"), "<parameter file>", param);
    const std::string earlier[] = {std::string(3 * expected.size(), 'x'), "x", expected.substr(0, 100) + "y"};
    for (const std::string& before : earlier) {
        SCOPED_TRACE(before.size());
        test::ScratchDir dir;
        const std::string input = dir.Write("fixture.txt", test::ReadFile(kTestData + "/fixture.txt"));
        dir.Write("TKX.LOG", before);
        RunEnvironment environment;
        environment.WorkFolder = dir.Folder().string();
        RecordingConsole console;
        ASSERT_EQ(RunEngine({param, input}, console, environment), 0) << console.Text();
        EXPECT_EQ(test::ReadFile(dir.Path("TKX.LOG")), expected);
    }
}

}  // namespace
}  // namespace tkx
