// A run whose observation numbers pass the 16-bit range: 40,000 observations of the small fixture
// system (testdata/fixture.dat), its three samples in turn under labels N1 .. N40000. Every row of
// the main table must be the hand-worked row of its sample (testdata/expected.sim.txt), in file
// order; the console and the LA50 listing must count the observations through 32767, 32768 and
// on to the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "driver/Run.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/SheetFiles.h"

namespace tkx {
namespace {

const std::string kTestData = TKX_DRIVER_TESTDATA;
constexpr int32_t kObservations = 40000;
// The values of the fixture's three samples after their labels, as in testdata/fixture.txt.
const char* const kSampleValues[] = {
    "25 10 8.0 2.3e-8 2.1 0.483 0 0 0 0 0 0 0",
    "25 10 7.3 5.7e-8 1.7 0.3228 0 0 0 0 0 0 0",
    "25 10 6.5 1.1e-6 3.2 0.5731 0 0 0 0 0 0 0",
};
// The four lines that name the run, then the title and unit rows.
constexpr std::size_t kSimHeaderLines = 6;

std::string LargeObservationFile(int32_t count = kObservations) {
    std::string text = std::to_string(count) +
                       "\nSample Temp HA pH Cu DOC Cl BL x1 x2 x3 x4 x5 x6\n"
                       "- degC % - mol/L mg/L mol/L mol/kg - - - - - -\n";
    for (int32_t k = 1; k <= count; ++k) {
        text += "N" + std::to_string(k) + " " + kSampleValues[(k - 1) % 3] + "\n";
    }
    return text;
}

// A main-table row from its mode cell on: the cells the labels do not decide.
std::string FromMode(const std::string& row) {
    const std::size_t mode = row.find(" Speciation ");
    return mode == std::string::npos ? "(no mode cell) " + row : row.substr(mode);
}

// The sample label cell's text: the row's second word.
std::string SampleLabel(const std::string& row) {
    const std::size_t start = row.find_first_not_of(' ');
    const std::size_t end = start == std::string::npos ? start : row.find(' ', start);
    return start == std::string::npos ? "" : row.substr(start, end - start);
}

TEST(LargeRun, ObservationNumbersBeyond16BitsStayInOrder) {
    test::ScratchDir dir;
    const std::string input = dir.Write("large.txt", LargeObservationFile());
    RunEnvironment environment;
    environment.WorkFolder = dir.Folder().string();
    environment.SecondsSinceMidnight = [] { return 3600; };
    RecordingConsole console;
    ASSERT_EQ(RunEngine({kTestData + "/fixture.dat", input, "/O1", "/Q", "/B1"}, console, environment), 0)
        << console.Text().substr(0, 2000);

    // The hand-worked rows of the three samples.
    const std::string expectedText = test::ReadFile(kTestData + "/expected.sim.txt");
    std::vector<std::string> expectedRows;
    for (std::size_t start = 0, end; (end = expectedText.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = expectedText.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        expectedRows.push_back(line);
    }
    ASSERT_EQ(expectedRows.size(), 5u);  // titles, units, three samples

    const std::vector<std::string> sim = test::LinesOf(test::ReadFile(dir.Path("large.sim.txt")));
    ASSERT_EQ(sim.size(), kSimHeaderLines + kObservations);
    EXPECT_EQ(sim[4], expectedRows[0]);
    EXPECT_EQ(sim[5], expectedRows[1]);
    int32_t wrongRows = 0;
    for (int32_t k = 1; k <= kObservations; ++k) {
        const std::string& row = sim[kSimHeaderLines + static_cast<std::size_t>(k) - 1];
        const std::string& expected = expectedRows[2 + static_cast<std::size_t>((k - 1) % 3)];
        if (SampleLabel(row) != "N" + std::to_string(k) || FromMode(row) != FromMode(expected)) {
            if (++wrongRows <= 5) ADD_FAILURE() << "row " << k << ": " << row;
        }
    }
    EXPECT_EQ(wrongRows, 0);
    for (int32_t k : {32767, 32768, 40000}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(SampleLabel(sim[kSimHeaderLines + static_cast<std::size_t>(k) - 1]), "N" + std::to_string(k));
    }

    // The detail table has no unit row.
    const std::vector<std::string> details = test::LinesOf(test::ReadFile(dir.Path("large.det.txt")));
    ASSERT_EQ(details.size(), kSimHeaderLines - 1 + kObservations);
    for (int32_t k : {1, 32767, 32768, 40000}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(SampleLabel(details[kSimHeaderLines - 2 + static_cast<std::size_t>(k)]), "N" + std::to_string(k));
    }

    // The console counts every observation of the file, in order.
    std::vector<std::string> counted;
    const std::string text = console.Text();
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        if (text.compare(start, 4, "Obs ") == 0) counted.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(counted.size(), static_cast<std::size_t>(kObservations));
    for (int32_t k : {1, 32767, 32768, 40000}) {
        EXPECT_EQ(counted[static_cast<std::size_t>(k) - 1], "Obs " + std::to_string(k) + " of 40000");
    }

    // The LA50 listing: one line per observation, its number first; numbers of five digits
    // widen the field rather than lose a digit, and each sample's value repeats every third line.
    const std::vector<std::string> listing = test::LinesOf(test::ReadFile(dir.Path("tkx_la50.txt")));
    ASSERT_EQ(listing.size(), static_cast<std::size_t>(kObservations));
    struct Line {
        int32_t obs;
        std::string start;
    };
    const Line lines[] = {{1, "   1  "},      {999, " 999  "},    {1000, "1000  "},
                          {32767, "32767  "}, {32768, "32768  "}, {40000, "40000  "}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.obs);
        const std::string& produced = listing[static_cast<std::size_t>(line.obs) - 1];
        ASSERT_TRUE(produced.starts_with(line.start)) << produced;
        // Lines 1 to 3 hold the three samples behind a number field of 6 characters.
        const std::string& sameSample = listing[static_cast<std::size_t>((line.obs - 1) % 3)];
        EXPECT_EQ(produced.substr(line.start.size()), sameSample.substr(6)) << produced;
    }
}

// A result sheet numbers its rows in 16 bits: the run stops, saying so, before the observation
// whose row would not fit, and the sheets keep every row before it (not written over from the top).
TEST(LargeRun, AResultSheetStopsBeforeItsLastRow) {
    constexpr int32_t kFits = 65536 - 7 + 1;
    test::ScratchDir dir;
    const std::string input = dir.Write("sheet.txt", LargeObservationFile(kFits + 1));
    RunEnvironment environment;
    environment.WorkFolder = dir.Folder().string();
    environment.SecondsSinceMidnight = [] { return 3600; };
    RecordingConsole console;
    ASSERT_EQ(RunEngine({kTestData + "/fixture.dat", input, "/O3", "/Q"}, console, environment), 1);
    EXPECT_NE(console.Text().find("A result sheet holds at most 65530 observations; the run stops before "
                                  "observation 65531 of 65531.\n"),
              std::string::npos)
        << console.Text().substr(console.Text().size() - std::min<std::size_t>(console.Text().size(), 500));
    for (const char* name : {"sheet.sim.xls", "sheet.det.xls"}) {
        SCOPED_TRACE(name);
        const SheetContents sheet = test::ReadSheet(dir.Path(name));
        EXPECT_EQ(test::LastRow(sheet), 65536);
        const SheetCell* first = FindCell(sheet, 7, 2);
        const SheetCell* last = FindCell(sheet, 65536, 2);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_NE(first->Text.find("N1"), std::string::npos) << first->Text;
        EXPECT_NE(last->Text.find("N65530"), std::string::npos) << last->Text;
    }
}

}  // namespace
}  // namespace tkx
