// Runs with the spreadsheet (/O3) and comma-separated (/O2) tables: the cells read back with our
// own reader and with LibreOffice, against the text tables of the same run, and the sheets
// finished at every end of a run.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chemsys/ParameterFile.h"
#include "chemsys/Text.h"
#include "driver/Run.h"
#include "formats/Biff2Reader.h"
#include "formats/Csv.h"
#include "reports/TextFormat.h"
#include "testsupport/EngineRun.h"
#include "testsupport/LibreOffice.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/SheetFiles.h"

namespace tkx {
namespace {

using test::LastRow;

using test::ReadSheet;

using test::LinesOf;

namespace fs = std::filesystem;

const std::string kModel = TKX_MODEL_DIR;
const std::string kParam = kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";

// The cells of a text table line: two labels of 22 characters, then cells of `width`.
std::vector<std::string> TextCells(const std::string& line, std::size_t width) {
    std::vector<std::string> cells{line.substr(0, 22), line.substr(22, 22)};
    for (std::size_t at = 44; at < line.size(); at += width) cells.push_back(line.substr(at, width));
    return cells;
}

// The highest row of the sheet's cells, and the number of columns of a row.
int ColumnsOfRow(const SheetContents& sheet, int row) {
    int last = 0;
    for (const SheetCell& cell : sheet.Cells) {
        if (cell.Row == row) last = std::max(last, cell.Col);
    }
    return last;
}

class SheetRunTest : public test::EngineRunTest {
protected:
    SheetRunTest() {
        environment_.Today = [] { return std::string("06-15-2016"); };
    }
    // The bundled samples with the second one flagged not computable.
    std::string Samples(const std::string& name) {
        std::string text = test::ReadFile(kModel + "/seawater_samples.tkx");
        const std::size_t second = text.find("\"T\"", text.find("\"T\"") + 1);
        text.replace(second, 3, "\"F\"");
        return dir_.Write(name, text);
    }
};

// The four header texts in rows 1 to 4 of column 1, plain font.
void ExpectHeaderCells(const SheetContents& sheet, const std::vector<std::string>& header) {
    for (int row = 1; row <= 4; ++row) {
        const SheetCell* cell = FindCell(sheet, row, 1);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->Text, header[row - 1]);
        EXPECT_EQ(cell->Attr[1], 0);
        EXPECT_EQ(ColumnsOfRow(sheet, row), 1);
    }
}

TEST_F(SheetRunTest, SheetAndCsvTablesHoldTheValuesOfTheTextTables) {
    const std::string input = Samples("coast.tkx");
    ChemicalSystem system;
    ASSERT_TRUE(DefineProblem(kParam, system).Ok);
    std::map<std::string, int16_t> componentType;
    for (int16_t c = 1; c <= system.NComp; ++c) componentType["T." + system.SpeciesName[c]] = system.ComponentType[c];

    for (const char* format : {"/O1", "/O2", "/O3"}) {
        RecordingConsole console;
        ASSERT_EQ(Run({kParam, input, "/W", "/Q", format}, console), 0) << console.Text();
    }
    const SheetContents sim = ReadSheet(Path("coast.sim.xls"));
    const SheetContents det = ReadSheet(Path("coast.det.xls"));
    EXPECT_TRUE(sim.HasEof && det.HasEof);
    const std::vector<std::string> header = {"2.39, build 2016-06-15", kParam, input,
                                             ToUpper(kParam + " " + input + " /W /Q /O3") + ", "};
    ExpectHeaderCells(sim, header);
    ExpectHeaderCells(det, header);
    EXPECT_EQ(sim.Footer, "TKX Output File, " + Path("coast.sim.xls") + ", created 06-15-2016");
    // Titles, units and six observations in rows 7 to 12.
    EXPECT_EQ(LastRow(sim), 12);
    EXPECT_EQ(LastRow(det), 12);

    struct Table {
        const char* name;
        const SheetContents& sheet;
        std::size_t width;
        bool unitRow;
    };
    for (const Table& table : {Table{"sim", sim, 15, true}, Table{"det", det, 17, false}}) {
        SCOPED_TRACE(table.name);
        const std::string stem = std::string("coast.") + table.name;
        const std::vector<std::string> text = LinesOf(test::ReadFile(Path(stem + ".txt")));
        ASSERT_EQ(text.size(), 4u + (table.unitRow ? 2u : 1u) + 6u);
        const std::vector<std::string> textTitles = TextCells(text[4], table.width);
        const std::size_t firstRow = table.unitRow ? 6 : 5;
        const int columns = ColumnsOfRow(table.sheet, 5);
        ASSERT_GT(columns, 4);

        // The CSV holds the sheet's cells from row 5 on: titles, units, data.
        const std::vector<std::vector<std::string>> csv = ParseCsv(test::ReadFile(Path(stem + ".csv")));
        ASSERT_EQ(csv.size(), 2u + 6u);

        std::map<std::string, int> seen;
        for (int col = 1; col <= columns; ++col) {
            const SheetCell* title = FindCell(table.sheet, 5, col);
            ASSERT_NE(title, nullptr);
            SCOPED_TRACE(title->Text);
            EXPECT_EQ(csv[0][col - 1], title->Text);
            const SheetCell* unit = FindCell(table.sheet, 6, col);
            EXPECT_EQ(csv[1][col - 1], unit != nullptr ? unit->Text : "");

            // The same title in the text table: the n-th of that name, where names repeat.
            int occurrence = seen[title->Text]++;
            std::size_t textCol = 0;
            for (; textCol < textTitles.size(); ++textCol) {
                if (Trim(textTitles[textCol]) == title->Text && occurrence-- == 0) break;
            }
            const bool inText = textCol < textTitles.size();
            const bool compared = inText && !(title->Text.starts_with("T.") && componentType[title->Text] == 2);
            if (!inText) {
                // Only the detail sheet's compartment columns are not in the text table.
                EXPECT_EQ(std::string(table.name), "det");
            }

            for (int obs = 1; obs <= 6; ++obs) {
                const SheetCell* cell = FindCell(table.sheet, obs + 6, col);
                ASSERT_NE(cell, nullptr) << "observation " << obs;
                const std::string& field = csv[1 + obs][col - 1];
                const bool incomplete = obs == 2;
                if (cell->Type == SheetCell::Kind::Label) {
                    if (cell->Text == "NA") {
                        EXPECT_EQ(field, "");
                    } else {
                        EXPECT_EQ(field, cell->Text);
                    }
                } else {
                    EXPECT_TRUE(std::strtod(field.c_str(), nullptr) == cell->Number ||
                                std::strtof(field.c_str(), nullptr) == static_cast<float>(cell->Number))
                        << field << " " << cell->Number;
                }
                if (!compared) continue;
                const std::string textCell = TextCells(text[firstRow + obs - 1], table.width).at(textCol);
                if (incomplete && cell->Type == SheetCell::Kind::Number && Trim(textCell) == "NA") {
                    // The detail sheet keeps the sizes, iterations and phase totals.
                    EXPECT_EQ(std::string(table.name), "det");
                    continue;
                }
                if (cell->Type == SheetCell::Kind::Label) {
                    if (cell->Text == "NA" && incomplete && (title->Text == "DOC" || title->Text == "HA%")) {
                        continue;  // the text table always prints these two
                    }
                    // The sheet's labels are without the observation file's quotes and padding.
                    EXPECT_EQ(PlainLabel(textCell), cell->Text) << "observation " << obs;
                } else if (title->Text == "pH") {
                    EXPECT_EQ(textCell, std::string(8, ' ') + PHField(static_cast<float>(cell->Number)));
                } else if (table.width == 15) {
                    EXPECT_EQ(textCell, NumberCell(static_cast<float>(cell->Number), 15)) << "observation " << obs;
                } else {
                    EXPECT_EQ(textCell, NumberCell(cell->Number, 17)) << "observation " << obs;
                }
            }
        }
        if (table.unitRow) {
            // The CSV main table goes on with the totals beyond component 12, as the text table.
            ASSERT_EQ(csv[0].size(), textTitles.size());
            for (std::size_t col = static_cast<std::size_t>(columns); col < textTitles.size(); ++col) {
                EXPECT_EQ(csv[0][col], Trim(textTitles[col]));
                EXPECT_EQ(csv[1][col], "mol/L");
                for (int obs = 1; obs <= 6; ++obs) {
                    const std::string textCell = TextCells(text[firstRow + obs - 1], table.width).at(col);
                    EXPECT_EQ(NumberCell(std::strtof(csv[1 + obs][col].c_str(), nullptr), 15), textCell);
                }
            }
        } else {
            EXPECT_EQ(csv[0].size(), static_cast<std::size_t>(columns));
        }
    }
}

TEST_F(SheetRunTest, LibreOfficeReadsEveryCellOfTheSheets) {
    // A site label beyond ASCII (UTF-8 in the file) reads back as written.
    std::string text = test::ReadFile(Path(Samples("lo.tkx")));
    text.replace(text.find("Bothnian Sea        "), 20, "\xC3\x98resund \xC3\xA5 Sund  ");
    const std::string input = dir_.Write("lo.tkx", text);
    RecordingConsole console;
    ASSERT_EQ(Run({kParam, input, "/W", "/Q", "/O3"}, console), 0) << console.Text();
    const std::vector<std::string> files = {Path("lo.sim.xls"), Path("lo.det.xls")};
    const test::LibreOfficeCsv converted = test::ConvertWithLibreOffice(dir_, files);
    if (!converted.Started) GTEST_SKIP() << converted.Log;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f]);
        const SheetContents sheet = ReadSheet(files[f]);
        EXPECT_EQ(FindCell(sheet, 7, 1)->Text, "\xC3\x98resund \xC3\xA5 Sund");
        test::ExpectSheetReadAs(sheet, converted.Csv[f], converted.Log);
    }
}

TEST_F(SheetRunTest, EveryEndOfTheRunFinishesTheSheets) {
    std::string cut = test::ReadFile(kModel + "/seawater_samples.tkx");
    std::size_t third = cut.find("\"T\"");
    for (int i = 0; i < 2; ++i) third = cut.find("\"T\"", third + 1);
    cut.replace(third, cut.find("\r\n", third) - third, "\"T\" 1 2 3");
    struct Case {
        const char* name;
        std::string content;
        const char* keys;
        bool signal;
        int exitStatus;
        int observations;  // rows written
    };
    const Case cases[] = {
        {"normal end", test::ReadFile(kModel + "/seawater_samples.tkx"), "", false, 0, 6},
        {"input line error at observation 3", cut, "", false, 1, 2},
        {"Escape", test::ReadFile(kModel + "/seawater_samples.tkx"), "\x1b", false, 2, 1},
        {"SIGINT or SIGTERM", test::ReadFile(kModel + "/seawater_samples.tkx"), "", true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir_.Write("end.tkx", c.content);
        volatile std::sig_atomic_t stop = c.signal ? 1 : 0;
        environment_.StopRequested = &stop;
        RecordingConsole console;
        console.QueueKeys(c.keys);
        EXPECT_EQ(Run({kParam, input, "/W", "/O3"}, console), c.exitStatus) << console.Text();
        environment_.StopRequested = nullptr;
        for (const char* name : {"end.sim.xls", "end.det.xls"}) {
            SCOPED_TRACE(name);
            const SheetContents sheet = ReadSheet(Path(name));
            EXPECT_TRUE(sheet.HasEof);
            EXPECT_EQ(LastRow(sheet), 6 + c.observations);
        }
    }
}

// A file-size limit stands in for a full disk: the write that crosses it fails (EFBIG). The
// run happens in a child process, which the limit must not outlive.
TEST_F(SheetRunTest, FailedSheetWriteEndsTheRunNamingTheFileAndKeepsTheRowsBefore) {
    // The child is forked ("fast" style), so it writes to this test's scratch folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string input = dir_.Write("full.tkx", test::ReadFile(kModel + "/seawater_samples.tkx"));
    RecordingConsole first;
    ASSERT_EQ(Run({kParam, input, "/W", "/Q", "/O3"}, first), 0) << first.Text();
    const auto detSize = fs::file_size(Path("full.det.xls"));
    const auto logSize = fs::file_size(Path("TKX.LOG"));
    const auto simSize = fs::file_size(Path("full.sim.xls"));
    // The limit falls inside the detail sheet's last row: a row of the detail sheet is more
    // than 1000 bytes, and every other file stays below the limit.
    const rlim_t limit = detSize - 1000;
    ASSERT_GT(limit, logSize);
    ASSERT_GT(limit, simSize);
    ASSERT_GT((detSize - 4) / 6, 1004u) << "rows of the detail sheet are too short for this test";

    auto runWithLimit = [&] {
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_IGN);
        RecordingConsole console;
        const int status = Run({kParam, input, "/W", "/Q", "/O3"}, console);
        std::fputs(console.Text().c_str(), stderr);
        std::fflush(stderr);
        _exit(status);
    };
    EXPECT_EXIT(runWithLimit(), ::testing::ExitedWithCode(1),
                "Cannot write the result file .*full\\.det\\.xls \\(is the disk full\\?\\); the rows written "
                "before are kept\\.");

    // The detail sheet ends after observation 5's row with its EOF record; the main sheet,
    // finished in order, holds all six.
    const SheetContents det = ReadSheet(Path("full.det.xls"));
    EXPECT_TRUE(det.HasEof);
    EXPECT_EQ(LastRow(det), 6 + 5);
    EXPECT_LE(fs::file_size(Path("full.det.xls")), limit);
    const SheetContents sim = ReadSheet(Path("full.sim.xls"));
    EXPECT_TRUE(sim.HasEof);
    EXPECT_EQ(LastRow(sim), 6 + 6);
}

TEST_F(SheetRunTest, CsvTablesReplaceTheTextTables) {
    const std::string input = Samples("csv.tkx");
    RecordingConsole console;
    ASSERT_EQ(Run({kParam, input, "/W", "/Q", "/O2"}, console), 0) << console.Text();
    EXPECT_FALSE(fs::exists(Path("csv.sim.txt")));
    EXPECT_FALSE(fs::exists(Path("csv.sim.xls")));
    const std::string sim = test::ReadFile(Path("csv.sim.csv"));
    EXPECT_TRUE(sim.starts_with("Site Label,Sample Label,Mode,pH,Dis. Cu,")) << sim.substr(0, 80);
    const std::vector<std::vector<std::string>> rows = ParseCsv(sim);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[1][4], "mol/L");
    EXPECT_EQ(rows[3][2], "Incomplete");
    EXPECT_EQ(rows[3][4], "");
    for (const std::vector<std::string>& row : rows) EXPECT_EQ(row.size(), rows[0].size());
}

}  // namespace
}  // namespace tkx
