// Runs with the workbook form (/O5): LibreOffice reads every cell of the .sim.xlsx and .det.xlsx
// as the CSV tables hold it and every cell of the .wqc.xlsx as the criteria sheet holds it; a
// workbook that cannot be written ends the run naming it, with the other files finished.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/Run.h"
#include "formats/Biff2Reader.h"
#include "formats/Csv.h"
#include "testsupport/EngineRun.h"
#include "testsupport/FailingFile.h"
#include "testsupport/LibreOffice.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/SheetFiles.h"

namespace tkx {
namespace {

namespace fs = std::filesystem;

const std::string kModel = TKX_MODEL_DIR;
const std::string kCriteriaParam = kModel + "/Cu_Saltwater_ORQ_WQC_2016-06-29.dat";

class WorkbookRunTest : public test::EngineRunTest {
protected:
    WorkbookRunTest() {
        environment_.Today = [] { return std::string("06-29-2016"); };
    }
    // The bundled criteria samples with a site label beyond ASCII and one a spreadsheet would
    // take as a formula.
    std::string Samples() {
        std::string text = test::ReadFile(kModel + "/criteria_samples.tkx");
        const std::size_t first = text.find("Columbia estuary");
        EXPECT_NE(first, std::string::npos);
        text.replace(first, 16, "\xC3\x98resund =1+2   ");
        const std::size_t second = text.find("Columbia estuary");
        text.replace(second, 16, "=1+2            ");
        return dir_.Write("wq.tkx", text);
    }
};

// A CSV cell and LibreOffice's reading of the workbook's cell: the same text (a CSV label kept
// from being a formula without its apostrophe), the same number as far as LibreOffice prints it
// (15 significant digits, at most 20 decimals; its last digit is not always rounded correctly,
// so a cell may be off by one unit in the 15th digit), or both empty.
void ExpectSameCell(const std::string& csv, const std::string& read) {
    char* end = nullptr;
    const double number = std::strtod(csv.c_str(), &end);
    if (!csv.empty() && *end == '\0' && std::isfinite(number)) {
        const double back = std::strtod(read.c_str(), &end);
        EXPECT_TRUE(*end == '\0' && std::fabs(back - number) <= std::fmax(1e-14 * std::fabs(number), 1e-20))
            << csv << " read " << read;
    } else if (csv.size() > 1 && csv.front() == '\'') {
        EXPECT_EQ(read, csv.substr(1));
    } else {
        EXPECT_EQ(read, csv);
    }
}

TEST_F(WorkbookRunTest, LibreOfficeReadsEveryCellOfTheCsvTablesAndTheCriteriaSheet) {
    const std::string input = Samples();
    ASSERT_EQ(Run({kCriteriaParam, input, "/W", "/K1", "/ZD365", "/Q", "/O2"}), 0) << console_.Text();
    ASSERT_EQ(Run({kCriteriaParam, input, "/W", "/K1", "/ZD365", "/Q", "/O5"}), 0) << console_.Text();
    // The criteria sheet of a /O5 run is there as always, beside its workbook.
    const std::vector<std::string> books = {Path("wq.sim.xlsx"), Path("wq.det.xlsx"), Path("wq.wqc.xlsx"),
                                            Path("wq.wqc.xls")};
    const test::LibreOfficeCsv read = test::ConvertWithLibreOffice(dir_, books, test::kLibreOfficeValues);
    if (!read.Started) GTEST_SKIP() << read.Log;

    for (std::size_t t = 0; t < 2; ++t) {
        SCOPED_TRACE(books[t]);
        const auto csv = ParseCsv(test::ReadFile(Path(t == 0 ? "wq.sim.csv" : "wq.det.csv")));
        const auto cells = ParseCsv(read.Csv[t]);
        ASSERT_EQ(cells.size(), csv.size()) << read.Log;
        ASSERT_GT(csv.size(), 2u);
        for (std::size_t r = 0; r < csv.size(); ++r) {
            ASSERT_EQ(cells[r].size(), csv[r].size()) << "row " << r;
            for (std::size_t c = 0; c < csv[r].size(); ++c) {
                SCOPED_TRACE("row " + std::to_string(r) + ", column " + std::to_string(c));
                ExpectSameCell(csv[r][c], cells[r][c]);
            }
        }
        // The labels are text cells, never formulas.
        EXPECT_EQ(cells[2][0], "\xC3\x98resund =1+2");
        EXPECT_EQ(cells[3][0], "=1+2");
    }
    // The criteria workbook holds the criteria sheet's cells.
    SCOPED_TRACE("wqc");
    ASSERT_FALSE(read.Csv[3].empty()) << read.Log;
    EXPECT_EQ(ParseCsv(read.Csv[2]), ParseCsv(read.Csv[3]));
}

TEST_F(WorkbookRunTest, AWorkbookThatCannotBeWrittenEndsTheRunAndTheOtherFilesStayReadable) {
    const std::string input = Samples();
    for (const char* failing : {".det.xlsx", ".wqc.xlsx"}) {
        SCOPED_TRACE(failing);
        console_ = RecordingConsole{};
        environment_.OpenOutput = test::FailingOpener(failing, 1000);
        EXPECT_EQ(Run({kCriteriaParam, input, "/W", "/K1", "/ZD365", "/Q", "/O5"}), 1);
        const std::string name = Path(std::string("wq") + failing);
        EXPECT_NE(console_.Text().find("Cannot write the result file " + name + " (is the disk full?)."),
                  std::string::npos)
            << console_.Text();
        // No half workbook is left; the criteria sheet is finished and the other workbooks whole.
        EXPECT_FALSE(fs::exists(name));
        EXPECT_TRUE(test::ReadSheet(Path("wq.wqc.xls")).HasEof);
        for (const char* other : {".sim.xlsx", ".det.xlsx", ".wqc.xlsx"}) {
            if (std::string(other) == failing) continue;
            EXPECT_EQ(test::ReadFile(Path(std::string("wq") + other)).substr(0, 2), "PK") << other;
        }
    }
}

TEST_F(WorkbookRunTest, AWorkbookWithoutATemporaryFolderStopsTheRunBeforeTheFirstObservation) {
    const std::string input = Samples();
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TMPDIR", Path("missing").c_str(), 1);
    const int status = Run({kCriteriaParam, input, "/W", "/K1", "/Q", "/O5"});
    if (before != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(console_.Text().find("Cannot write the result file " + Path("wq.sim.xlsx") + "."), std::string::npos)
        << console_.Text();
    EXPECT_EQ(console_.Text().find("Obs 1"), std::string::npos);
}

TEST_F(WorkbookRunTest, WorkbooksCannotBeContinued) {
    const std::string input = dir_.Write("sea.tkx", test::ReadFile(kModel + "/seawater_samples.tkx"));
    const std::string param = kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";
    ASSERT_EQ(Run({param, input, "/W", "/Q", "/O5"}), 0) << console_.Text();
    const std::string before = test::ReadFile(Path("sea.sim.xlsx"));
    EXPECT_EQ(Run({param, input, "/W", "/Q", "/O5", "/CONTINUE"}), 1);
    EXPECT_NE(console_.Text().find("/CONTINUE continues text, CSV and sheet tables, not the workbooks of /O5."),
              std::string::npos)
        << console_.Text();
    EXPECT_EQ(test::ReadFile(Path("sea.sim.xlsx")), before);
}

}  // namespace
}  // namespace tkx
