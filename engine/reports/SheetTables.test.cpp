/*
 * Checks the sheet and CSV writers by reading their output back and comparing it with table
 * descriptions built from the same sample input. The sheet tests decode the bytes with the BIFF2
 * reader, the CSV tests parse the text or rebuild it field by field. kCases supplies the sample
 * variants for both round trips, and each pass makes a fresh sample so that no setup leaks into
 * the next. Other tests cover the preamble's settings, the footer date, number texts and the
 * failure paths.
 */
#include "reports/SheetTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "formats/Biff2Reader.h"
#include "formats/Csv.h"
#include "reports/CsvTables.h"
#include "testsupport/ReportSample.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

using Sample = test::ReportSample;

SheetContents Decode(const std::string& bytes) {
    SheetContents contents;
    std::string error;
    // A failed read doesn't stop the test here: the contents go back as they are, and the caller's
    // cell checks then report what is absent.
    EXPECT_TRUE(ReadSheetBytes(bytes, contents, error)) << error;
    return contents;
}

// The attribute bytes of a style as the cell record holds them: P, X + F, A.
void ExpectStyle(const SheetCell& cell, CellStyle style) {
    EXPECT_EQ(cell.Attr[0], style.P);
    EXPECT_EQ(cell.Attr[1], static_cast<uint8_t>(style.X + style.F));
    EXPECT_EQ(cell.Attr[2], style.A);
}

// Every cell of the description is in the sheet where the layout puts it, with its text or its
// exact value, and no other cell is: titles in row 5, units in row 6 where the column has a
// unit cell, the data in row obsNumber + 6.
void ExpectCellsOf(const TableDescription& table, const SheetContents& sheet, int32_t obsNumber, bool withTitles) {
    // Counting the expected cells is what catches stray ones. With titles a column adds three
    // cells, or two without a unit cell; otherwise it adds one. Five columns of which one has a
    // unit give 11 cells for observation 1 and 5 for a later one.
    std::size_t expectedCells = 0;
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        const TableColumn& column = table.Columns[i];
        const int col = static_cast<int>(i) + 1;
        SCOPED_TRACE(column.Title);
        if (withTitles) {
            // The rows are literal numbers rather than the header's constants, so a change of
            // those constants shows up as a failure here.
            const SheetCell* title = FindCell(sheet, 5, col);
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->Text, column.Title);
            ExpectStyle(*title, kTitleStyle);
            const SheetCell* unit = FindCell(sheet, 6, col);
            // Only UnitCell is consulted, while the writer also asks for the table's UnitRow; the
            // check therefore fits descriptions that have UnitRow set.
            if (column.UnitCell) {
                ASSERT_NE(unit, nullptr);
                EXPECT_EQ(unit->Type, SheetCell::Kind::Label);
                EXPECT_EQ(unit->Text, column.Unit);
                ExpectStyle(*unit, kTitleStyle);
                ++expectedCells;
            } else {
                EXPECT_EQ(unit, nullptr);
            }
            ++expectedCells;
        }
        const SheetCell* data = FindCell(sheet, obsNumber + 6, col);
        // A null cell must end the function, as the next lines dereference it.
        ASSERT_NE(data, nullptr);
        ++expectedCells;
        ExpectStyle(*data, column.TitleFont ? kTitleStyle : kDataStyle);
        if (column.Kind == CellKind::Label) {
            EXPECT_EQ(data->Type, SheetCell::Kind::Label);
            EXPECT_EQ(data->Text, column.Text);
        } else if (!column.Value) {
            EXPECT_EQ(data->Type, SheetCell::Kind::Label);
            EXPECT_EQ(data->Text, "NA");
        } else {
            EXPECT_EQ(data->Type, SheetCell::Kind::Number);
            // Exact comparison is right here, because a number cell holds the full 64-bit value
            // and nothing is rounded on the way.
            EXPECT_EQ(data->Number, *column.Value);
        }
    }
    EXPECT_EQ(sheet.Cells.size(), expectedCells);
}

// A named change to the default sample; the name appears in the failure trace.
struct SheetCase {
    const char* name;
    std::function<void(Sample&)> setup;
};

const SheetCase kCases[] = {
    {"solved", [](Sample&) {}},
    {"not converged", [](Sample& s) { s.In.NotConverged = true; }},
    {"incomplete", [](Sample& s) { s.In.RunFlag = false; }},
    {"aluminium solubility and an organic-matter model",
     [](Sample& s) {
         s.In.AlSolubility = true;
         s.In.DissEff = 0.25;
         s.System.HumicModelOn = true;
         s.OrgBound[2] = 1e-9f;
         // The input points at the sample's own array, so the sample has to outlive every use of
         // In, and a copy of it would still refer to the original's array.
         s.In.OrgBound = &s.OrgBound;
     }},
    {"a label with letters beyond ASCII", [](Sample& s) { s.In.SiteLabel = "Øresund Å"; }},
};

TEST(SheetTables, RowsReadBackAsTheirDescription) {
    for (const SheetCase& c : kCases) {
        // Observation 1 covers the title and unit rows, observation 3 a lone data row, which lands
        // in row 9.
        for (int32_t obsNumber : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", observation " + std::to_string(obsNumber));
            auto sample = std::make_unique<Sample>();
            c.setup(*sample);
            // The description is built with a copy of the pH, so WriteSimSheet below still starts
            // from the sample's untouched value. Both go through SimTableColumns and must end with
            // the same pH.
            float pH = sample->ModelpH;
            const TableDescription sim = SimTableColumns(sample->In, TableForm::Sheet, pH);
            const TableDescription det = DetTableColumns(sample->In, TableForm::Sheet);

            std::ostringstream simBytes, detBytes;
            SheetFile simSheet, detSheet;
            ASSERT_EQ(SheetAttach(simBytes, simSheet), 0);
            ASSERT_EQ(SheetAttach(detBytes, detSheet), 0);
            EXPECT_EQ(WriteSimSheet(simSheet, obsNumber, sample->In, sample->ModelpH), 0);
            EXPECT_EQ(WriteDetSheet(detSheet, obsNumber, sample->In), 0);
            // Closing comes before decoding, so that the streams hold the complete sheets.
            EXPECT_EQ(SheetClose(simSheet), 0);
            EXPECT_EQ(SheetClose(detSheet), 0);
            EXPECT_EQ(sample->ModelpH, pH);
            ExpectCellsOf(sim, Decode(simBytes.str()), obsNumber, obsNumber == 1);
            ExpectCellsOf(det, Decode(detBytes.str()), obsNumber, obsNumber == 1);
        }
    }
}

TEST(SheetTables, PreambleHoldsTheSettingsOfTheLayout) {
    test::ScratchDir dir;
    struct Case {
        SheetLayout layout;
        std::vector<SheetColumnWidth> widths;
    };
    // Each width entry is first column, last column, width.
    const Case cases[] = {
        {SheetLayout::ResultTable, {{1, 2, 25}, {3, 3, 12}}},
        {SheetLayout::CriteriaTable, {{1, 7, 20}, {8, 8, 12}}},
    };
    for (const Case& c : cases) {
        // An existing file of the name is replaced, not appended to.
        const std::string name = dir.Write("run.xls", std::string(1000, 'x'));
        SheetFile sheet;
        ASSERT_EQ(SheetPreamble(name, sheet, c.layout, "2.39, build 2016-06-15", "06-15-2016"), 0);
        // The file has to be closed before it is read back by name.
        ASSERT_EQ(SheetClose(sheet), 0);
        SheetContents contents;
        std::string error;
        ASSERT_TRUE(ReadSheetFile(name, contents, error)) << error;
        EXPECT_EQ(contents.BofVersion, 2);
        EXPECT_EQ(contents.BofType, 0x000A);
        EXPECT_EQ(contents.FormatCount, 23);
        EXPECT_EQ(contents.Formats.size(), 24u);
        EXPECT_EQ(contents.Gridlines, true);
        // The margins are optionals, so a margin that the file doesn't set compares unequal to 1.5
        // and fails as well.
        for (const std::optional<double>& margin :
             {contents.TopMargin, contents.LeftMargin, contents.RightMargin, contents.BottomMargin}) {
            EXPECT_EQ(margin, 1.5);
        }
        // The count is asserted first because the loop indexes the fonts; their order is compared
        // too, since cells select a font by position.
        ASSERT_EQ(contents.Fonts.size(), 4u);
        const SheetFontInfo fonts[] = {{"Arial", 10, 0}, {"Arial", 10, 1}, {"Arial", 10, 5}, {"Courier", 18, 2}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(contents.Fonts[i].Name, fonts[i].Name);
            EXPECT_EQ(contents.Fonts[i].Points, fonts[i].Points);
            EXPECT_EQ(contents.Fonts[i].Attributes, fonts[i].Attributes);
        }
        ASSERT_EQ(contents.ColWidths.size(), c.widths.size());
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(contents.ColWidths[i].FirstCol, c.widths[i].FirstCol);
            EXPECT_EQ(contents.ColWidths[i].LastCol, c.widths[i].LastCol);
            EXPECT_EQ(contents.ColWidths[i].Width, c.widths[i].Width);
        }
        EXPECT_EQ(contents.RowHeight, 16);
        EXPECT_EQ(contents.Header, "TKX version 2.39, build 2016-06-15");
        // The footer carries the name exactly as it was passed in, here with the scratch folder's
        // path.
        EXPECT_EQ(contents.Footer, "TKX Output File, " + name + ", created 06-15-2016");
        EXPECT_TRUE(contents.Cells.empty());
        EXPECT_TRUE(contents.HasEof);
    }
}

TEST(SheetTables, PreambleOfAFileThatCannotBeCreatedFails) {
    test::ScratchDir dir;
    SheetFile sheet;
    // The parent folders don't exist, so opening fails and the preamble returns before it writes
    // any setting.
    EXPECT_EQ(SheetPreamble(dir.Path("no/such/folder.xls"), sheet, SheetLayout::ResultTable, "v", "01-01-2000"), -1);
}

TEST(SheetTables, DateOfTheFooter) {
    EXPECT_EQ(SheetDate(2016, 6, 5), "06-05-2016");
    // A year below 1000 is padded with zeros to four digits.
    EXPECT_EQ(SheetDate(987, 12, 31), "12-31-0987");
}

// A stream that takes `room` bytes and fails after that, as a full disk does.
class FullDisk : public std::streambuf {
public:
    explicit FullDisk(std::size_t room) : room_(room) {}

protected:
    // No put area is ever set, so the base class passes every byte through here, those of block
    // writes included. Returning eof makes the ostream go bad; with room for 1000 bytes, the
    // 1001st is the first refused.
    int_type overflow(int_type c) override {
        if (room_ == 0) return traits_type::eof();
        --room_;
        return c;
    }

private:
    std::size_t room_;
};

TEST(SheetTables, FailedWriteIsReported) {
    auto sample = std::make_unique<Sample>();
    // The room must stay below what the detail table's rows take for observation 1, or no write
    // would fail.
    FullDisk disk(1000);
    std::ostream out(&disk);
    SheetFile sheet;
    ASSERT_EQ(SheetAttach(out, sheet), 0);
    EXPECT_EQ(WriteDetSheet(sheet, 1, sample->In), -1);
    // The earlier failure must still be reported at closing, so a caller that checks only
    // SheetClose learns of it.
    EXPECT_EQ(SheetClose(sheet), -1);
}

TEST(CsvTables, RowsParseBackAsTheSheetCells) {
    for (const SheetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto sample = std::make_unique<Sample>();
        c.setup(*sample);
        // The comma and the quotes force the quoted form, so the parser has to undo both the
        // enclosing and the doubled quotes.
        sample->In.SampleLabel = "S-001, \"quoted\"";
        float pH = sample->ModelpH;
        // The expected cells come from the sheet form while the CSV uses the data form, so this
        // works only while both forms give the sample the same columns.
        const TableDescription tables[] = {SimTableColumns(sample->In, TableForm::Sheet, pH),
                                           DetTableColumns(sample->In, TableForm::Sheet)};
        std::ostringstream sim, det;
        WriteSimCsv(sim, 1, sample->In, sample->ModelpH);
        // The second observation adds only a data row, so the main table has 4 rows (titles,
        // units, two data) and the detail table 3.
        WriteSimCsv(sim, 2, sample->In, sample->ModelpH);
        WriteDetCsv(det, 1, sample->In);
        const std::string texts[] = {sim.str(), det.str()};
        for (int t = 0; t < 2; ++t) {
            const TableDescription& table = tables[t];
            const std::vector<std::vector<std::string>> rows = ParseCsv(texts[t]);
            ASSERT_EQ(rows.size(), t == 0 ? 4u : 3u);
            EXPECT_TRUE(texts[t].ends_with("\r\n"));
            for (const std::vector<std::string>& row : rows) ASSERT_EQ(row.size(), table.Columns.size());
            for (std::size_t i = 0; i < table.Columns.size(); ++i) {
                const TableColumn& column = table.Columns[i];
                SCOPED_TRACE(column.Title);
                EXPECT_EQ(rows[0][i], column.Title);
                EXPECT_EQ(rows[1][i], column.UnitCell ? column.Unit : "");
                for (std::size_t r = 2; r < rows.size(); ++r) {
                    const std::string& field = rows[r][i];
                    if (column.Kind == CellKind::Label) {
                        // The raw label is expected because none of these labels starts with a
                        // character that would bring in the leading apostrophe.
                        EXPECT_EQ(field, column.Text);
                    } else if (!column.Value) {
                        EXPECT_EQ(field, "");
                    } else if (column.Single) {
                        // A 32-bit value must be read back as a float: 0.1f is written as "0.1",
                        // which read as a double would not equal the widened 0.10000000149011612.
                        EXPECT_EQ(std::strtof(field.c_str(), nullptr), static_cast<float>(*column.Value)) << field;
                    } else {
                        EXPECT_EQ(std::strtod(field.c_str(), nullptr), *column.Value) << field;
                    }
                }
            }
        }
    }
}

// A data row is what joining its fields as CSV gives: labels quoted where they need it and kept
// from being read as formulas, numbers in their shortest form, missing values empty.
TEST(CsvTables, ADataRowIsItsFieldsJoinedAsCsv) {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(test::ReportSample&)> setup;
    };
    const Case cases[] = {
        {"solved", [](test::ReportSample&) {}},
        {"labels that need quoting",
         [](test::ReportSample& s) {
             s.In.SiteLabel = "Bay, \"north\"";
             // Blanks at either end take the label off the writer's direct path, although it has
             // no comma or quote.
             s.In.SampleLabel = " S 1 ";
         }},
        {"labels a spreadsheet would take as formulas",
         [](test::ReportSample& s) {
             s.In.SiteLabel = "=HYPERLINK(\"http://x\")";
             // The first character is a quote and not the minus sign, so it is the search for
             // characters to quote that catches this label.
             s.In.SampleLabel = "\"-5 m  \"";
         }},
        {"values that are not finite, tiny and huge",
         [](test::ReportSample& s) {
             // Values that aren't finite still count as present numbers for the CSV writer and
             // come out as "nan" or "-inf", not as empty fields.
             s.ObsTotal[2] = kNaN;
             s.ObsTotal[4] = -kInf;
             s.ObsTotal[3] = 5e-324;
             s.State.SpeciesConc[2] = 1.7976931348623157e308;
         }},
        {"incomplete", [](test::ReportSample& s) { s.In.RunFlag = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sample = std::make_unique<test::ReportSample>();
        c.setup(*sample);
        float pH = sample->ModelpH;
        const TableDescription tables[] = {SimTableColumns(sample->In, TableForm::Data, pH, false),
                                           DetTableColumns(sample->In, TableForm::Data, false)};
        for (const TableDescription& table : tables) {
            std::vector<std::string> fields;
            // The expected row sends every label through SpreadsheetText and AppendCsvRow, whereas
            // the writer copies plain labels directly; equal output shows that the shortcut
            // changes nothing.
            for (const TableColumn& column : table.Columns) {
                if (column.Kind == CellKind::Label) {
                    fields.push_back(SpreadsheetText(column.Text));
                } else {
                    fields.push_back(column.Value ? CsvNumber(*column.Value, column.Single) : "");
                }
            }
            std::string expected;
            AppendCsvRow(expected, fields);
            std::ostringstream out;
            WriteCsvRows(out, table, false);
            EXPECT_EQ(out.str(), expected);
        }
    }
}

TEST(CsvTables, NumbersInTheirShortestForm) {
    // The float arrives widened to a double; with single set it is narrowed again and gives its
    // own short text. The last check passes a widened float without single and gets all 17 digits.
    EXPECT_EQ(CsvNumber(8.1f, true), "8.1");
    EXPECT_EQ(CsvNumber(0.1, false), "0.1");
    // The exponent has at least two digits here, unlike the "1.5E-8" of NumberText.
    EXPECT_EQ(CsvNumber(1.5e-8, false), "1.5e-08");
    EXPECT_EQ(CsvNumber(static_cast<double>(0.1f), false), "0.10000000149011612");
}

}  // namespace
}  // namespace tkx
