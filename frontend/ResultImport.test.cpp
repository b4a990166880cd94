/*
 * Checks the way from engine results to the output grid, and from there to the chart data and the
 * saved output files. The helpers build a main table and a criteria sheet in the engine's layout,
 * so the tests go through the real readers rather than hand-filled work grids. Both fixtures
 * include observations without results, because those rows must stay in place without shifting
 * their neighbours. Each test builds its own grids and temporary folder, so the order of the tests
 * does not matter.
 */
#include "frontend/ResultImport.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "formats/Biff2Writer.h"
#include "frontend/ChartData.h"
#include "frontend/OutputSheet.h"
#include "frontend/SimulationTable.h"
#include "frontend/TestSupport.h"

namespace tkx::test {

namespace {

// Right-aligns short text, but keeps the first characters of text that is too long. That imitates
// a cut label, whose closing quote is lost.
std::string Right(const std::string& text, std::size_t width) {
    return text.size() >= width ? text.substr(0, width) : std::string(width - text.size(), ' ') + text;
}

// A data line of the main table as the engine writes it: the two label cells (the labels as
// the input file quoted them, 22 characters), mode, pH and four number cells.
std::string TableLine(const std::string& site, const std::string& sample, const std::string& mode,
                      const std::vector<std::string>& numbers) {
    const auto quoted = [](const std::string& label) {
        // Padding to 20 characters plus two quotes fills the 22-character cell exactly, so
        // neighbouring labels touch with no blank between them. A label over 20 characters gets no
        // padding and is cut by Right.
        std::string text = "\"" + label + std::string(label.size() < 20 ? 20 - label.size() : 0, ' ') + "\"";
        return Right(text, 22);
    };
    // The literal is nine blanks and "8.1000", one full 15-character cell. A different length
    // would shift all the numbers behind it.
    std::string line = quoted(site) + quoted(sample) + Right(mode, 15) + "         8.1000";
    for (const std::string& number : numbers) line += Right(number, 15);
    return line + "\r\n";
}

// A main table of four observations: a search, an incomplete one, one that did not converge,
// and one whose site label is cut at 22 characters.
std::string MainTable() {
    // Four lines, so that the titles come at index 4, the units at 5 and observation k at k + 5,
    // as MainTableToWorkGrid expects.
    std::string text = "2.39, build 2016-06-15\r\nparam.dat\r\n/p/harbour.tkx\r\n/S /P/HARBOUR.SCR, /W /Q\r\n";
    text += Right("Site Label", 22) + Right("Sample Label", 22) + Right("Mode", 15) + Right("pH", 15) +
            Right("Dis. Cu", 15) + Right("Free Cu", 15) + Right("TOrg Cu", 15) + Right("BL-Cu", 15) + "\r\n";
    // The blanks span the two labels (44) and the mode and pH cells (30), which have no unit. The
    // reader puts its fixed unit row in place of this line.
    text += std::string(44 + 30, ' ') + Right("mol/L", 15) + Right("mol/L", 15) + Right("mol/L", 15) +
            Right("nmol/gw", 15) + "\r\n";
    text += TableLine("Bay", "B-1", "Toxicity", {"1.440E-07", "9.874E-10", "0.000E+00", "4.229E+02"});
    text += TableLine("Bay", "B-2", "Incomplete", {"NA", "NA", "NA", "NA"});
    text += TableLine("Bay", "B-3", "Not Converged", {"NA", "NA", "NA", "NA"});
    // The 27-character label becomes 29 with its quotes and is cut to 22: the opening quote and
    // "Harbour entrance, wes". It also holds blanks and a comma, which splitting at delimiters
    // would break apart.
    text += TableLine("Harbour entrance, west side", "HE 1", "Toxicity",
                      {"2.000E-07", "3.000E-09", "0.000E+00", "3.000E+02"});
    return text;
}

// Input rows that match MainTable observation by observation. The second has an empty fourth
// value, the pH, to go with its "Incomplete" result.
Grid FourRows() {
    return GridWithRows({
        {"Bay", "B-1", "15", "8.1", "2.5", "1.2", "31"},
        {"Bay", "B-2", "15", "", "2.5", "1.2", "31"},
        {"Bay", "B-3", "15", "8.1", "2.5", "1.2", "31"},
        {"Harbour entrance, west side", "HE 1", "15", "8.1", "2.5", "1.2", "31"},
    });
}

// A criteria sheet laid out as the engine writes it: preamble rows 1 to 4, titles in rows 10
// and 11, observation k in row k + 11; the second observation was not computed.
struct CriteriaRow {
    // The numbers fit together: CMC is half of FAV, and the toxic units are Cu over CMC and Cu
    // over CCC, so row 1 has 2.5 / 6.17283945 = 0.405 and 2.5 / 3.1 = 0.806.
    double FAV, CMC, CCC, Cu, AcuteTU, ChronicTU;
    bool Available;
};
const std::vector<CriteriaRow> kCriteriaRows = {
    {12.3456789, 6.17283945, 3.1, 2.5, 0.405, 0.806, true},
    {0, 0, 0, 2.5, 0, 0, false},
    {25.5, 12.75, 8.25, 3.0, 0.235, 0.3636, true},
};

bool WriteCriteriaSheet(const std::string& path) {
    SheetFile sheet;
    // SheetOpen and SheetClose return 0 on success, so a sheet that could not be completed makes
    // the helper return false and the calling test stop.
    if (SheetOpen(path, sheet) != 0) return false;
    const CellStyle title{64, 1, 0, 0};
    const CellStyle data{0, 1, 0, 2};
    const char* preamble[] = {"2.39, build 2016-06-15", "Cu_Saltwater_ORQ_WQC_2016-06-29.dat", "/p/h.tkx", "/W /K1"};
    for (int row = 1; row <= 4; ++row) SheetLabel(preamble[row - 1], row, 1, CellStyle{}, sheet);
    const char* titles[] = {"Site Label", "Sample Label",      "Final Acute Value",   "CMC",          "CCC",
                            "Cu",         "Acute Toxic Units", "Chronic Toxic Units", "Censored Flag"};
    for (int col = 1; col <= 9; ++col) SheetLabel(titles[col - 1], 10, col, title, sheet);
    SheetLabel("(FAV), ug/L", 11, 3, title, sheet);
    for (std::size_t k = 1; k <= kCriteriaRows.size(); ++k) {
        const CriteriaRow& r = kCriteriaRows[k - 1];
        // Sheet row k + 11 becomes work row k + 10, the row OutputGridFor reads for observation k.
        // Moving the data here would break the test even if the import were right.
        const int row = static_cast<int>(k) + 11;
        SheetLabel("Bay", row, 1, data, sheet);
        SheetLabel("B-" + std::to_string(k), row, 2, data, sheet);
        const double values[] = {r.FAV, r.CMC, r.CCC, r.Cu, r.AcuteTU, r.ChronicTU};
        for (int i = 0; i < 6; ++i) {
            // Index 3 is the measured Cu, which is an input and so is known even when no result
            // was computed. The other cells of such a row hold the text "NA" instead of a number.
            if (r.Available || i == 3) {
                SheetNumber(values[i], row, 3 + i, data, sheet);
            } else {
                SheetLabel("NA", row, 3 + i, data, sheet);
            }
        }
        SheetInteger(0, row, 9, data, sheet);
    }
    return SheetClose(sheet) == 0;
}

// Gives a QString, so that QCOMPARE can print both values when they differ.
QString Cell(const Grid& grid, int row, int col) { return QString::fromStdString(grid.At(row, col)); }

}  // namespace

// Qt Test calls each private slot as a test. A slot ending in _data fills the table for the slot
// of the same name without that ending, which then runs once per row.
class ResultImportTest : public QObject {
    Q_OBJECT
private slots:
    void SplitsTableLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("runs of blanks") << "   a    b c  " << QStringList{"a", "b", "c"};
        // Two commas in a row and a comma at the end each leave an empty cell: "a,,b," has three
        // commas and so four pieces.
        QTest::newRow("each comma") << "a,,b," << QStringList{"a", "", "b", ""};
        QTest::newRow("blanks beside commas") << " , , ,x" << QStringList{"", "", "", "x"};
        // Inside quotes the comma and the last blank belong to the cell; the quotes themselves go,
        // but nothing is trimmed.
        QTest::newRow("quoted text is one cell") << "\"Bay, north \" 8.1" << QStringList{"Bay, north ", "8.1"};
        // Empty quotes still count as a cell, so an empty label does not pull the next value one
        // column to the left.
        QTest::newRow("empty quotes") << "\"\" x" << QStringList{"", "x"};
        QTest::newRow("empty line") << "" << QStringList{};
    }
    void SplitsTableLines() {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        QStringList split;
        for (const std::string& cell : SplitTableLine(line.toStdString())) split << QString::fromStdString(cell);
        QCOMPARE(split, cells);
    }

    void ReadsTheMainTableIntoTheWorkGrid() {
        const Grid work = MainTableToWorkGrid(MainTable());
        QCOMPARE(Cell(work, 4, 0), QStringLiteral("Site_Label"));
        QCOMPARE(Cell(work, 4, 1), QStringLiteral("Sample_Label"));
        QCOMPARE(Cell(work, 4, 2), QStringLiteral("Mode"));
        // Column 5 of the title row is the second half of "Dis. Cu", yet in the data rows column 5
        // is the free metal. The speciation results rely on this overlap for their title.
        QCOMPARE(Cell(work, 4, 5), QStringLiteral("Cu"));  // "Dis. Cu" is two cells
        QCOMPARE(Cell(work, 5, 4), QStringLiteral("mol/L"));
        // The table text has units for four number cells only, so a unit in column 11 can come
        // only from the fixed unit row.
        QCOMPARE(Cell(work, 5, 11), QStringLiteral("mg/L"));
        const QStringList modes{"Toxicity", "Incomplete", "Not Converged", "Toxicity"};
        for (int k = 1; k <= 4; ++k) {
            // "Not Converged" must arrive as one cell. Split at its blank, it would push pH and
            // the numbers one column to the right.
            QCOMPARE(Cell(work, k + 5, 2), modes[k - 1]);
            QCOMPARE(Cell(work, k + 5, 3), QStringLiteral("8.1000"));
        }
        QCOMPARE(Cell(work, 8, 4), QStringLiteral("NA"));
        QCOMPARE(Cell(work, 6, 0), QStringLiteral("Bay"));
        QCOMPARE(Cell(work, 6, 1), QStringLiteral("B-1"));
        QCOMPARE(Cell(work, 6, 4), QStringLiteral("1.440E-07"));
        QCOMPARE(Cell(work, 6, 5), QStringLiteral("9.874E-10"));
        // A site label cut by the engine (no closing quote) keeps the sample label in its cell.
        QCOMPARE(Cell(work, 9, 0), QStringLiteral("Harbour entrance, wes"));
        QCOMPARE(Cell(work, 9, 1), QStringLiteral("HE 1"));
        QCOMPARE(Cell(work, 9, 4), QStringLiteral("2.000E-07"));
    }

    // Every choice of the simulation list: the input rows and the choice's result columns.
    void FillsTheOutputGridForEachChoice_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("titles");  // row 1, columns 10 to 12
        QTest::addColumn<QStringList>("units");  // row 2
        QTest::addColumn<QStringList>("first");  // observation 1
        QTest::addColumn<QStringList>("third");  // observation 3, not converged
        QTest::addColumn<QStringList>("modes");  // column 8 of the observation rows
        // Multiplied in the same order as in OutputGridFor, so rounding agrees and the texts can
        // be compared exactly. The result is 9.150624 µg/L.
        const double ugL = 1.440e-07 * 1000000 * 63.546;
        const QString ec50 = QString::fromStdString(NumberText(ugL));
        const QStringList tableModes{"Toxicity", "Incomplete", "Not Converged", "Toxicity"};
        const QStringList none{"", "", ""};
        QTest::newRow("0 speciation") << 0 << QStringList{"Cu", "", ""} << QStringList{"mol/L", "", ""}
                                      << QStringList{"9.874E-10", "", ""} << QStringList{"NA", "", ""} << tableModes;
        // Choices 1 to 5 share one expectation, because they differ in the simulation but not in
        // the result columns. Criteria runs take their values from a sheet and have their own
        // test.
        for (int choice = 1; choice <= 5; ++choice) {
            QTest::addRow("%d %s", choice, SimulationTable()[choice].ListItem.c_str())
                << choice << QStringList{"EC50", "EC20", "EC10"} << QStringList{"\u00B5g/L", "\u00B5g/L", "\u00B5g/L"}
                << QStringList{ec50, QString::fromStdString(NumberText(ugL / 1.15)),
                               QString::fromStdString(NumberText(ugL / 1.2))}
                << none << tableModes;
        }
        QTest::newRow("6 ECL") << 6 << QStringList{"ECL", "", ""} << QStringList{"\u00B5g/L", "", ""}
                               << QStringList{QString::fromStdString(NumberText(ugL / 1.2)), "", ""} << none
                               << tableModes;
    }
    void FillsTheOutputGridForEachChoice() {
        QFETCH(int, choice);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, units);
        QFETCH(QStringList, first);
        QFETCH(QStringList, third);
        QFETCH(QStringList, modes);
        const Grid input = FourRows();
        const Grid output = OutputGridFor(input, 4, MainTableToWorkGrid(MainTable()), choice);
        // Row 0 of the output stays empty; the copied input begins in row 1.
        QCOMPARE(Cell(output, 0, 0), QString());
        for (int row = 1; row <= 6; ++row) {
            // Stops before column 8, which holds the mode instead of the input's own text.
            for (int col = 0; col < 8; ++col) QCOMPARE(Cell(output, row, col), Cell(input, row - 1, col));
        }
        QCOMPARE(Cell(output, 1, 8), QStringLiteral("Mode"));
        // With four observations the last row filled is 6, so row 7 shows that copying stops at
        // the given count.
        QCOMPARE(Cell(output, 7, 0), QString());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(Cell(output, 1, 10 + i), titles[i]);
            QCOMPARE(Cell(output, 2, 10 + i), units[i]);
            QCOMPARE(Cell(output, 3, 10 + i), first[i]);
            QCOMPARE(Cell(output, 4, 10 + i), QString());  // "Incomplete": emptied
            QCOMPARE(Cell(output, 5, 10 + i), third[i]);  // NA: nothing to convert
        }
        for (int k = 1; k <= 4; ++k) QCOMPARE(Cell(output, k + 2, 8), modes[k - 1]);
    }

    void FillsTheOutputGridFromTheCriteriaSheet() {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("h.wqc.xls")).toStdString();
        QVERIFY(WriteCriteriaSheet(path));
        SheetContents sheet;
        std::string error;
        // Reads the written file back from disk, so the layout is tested through the real sheet
        // format.
        QVERIFY2(ReadSheetFile(path, sheet, error), error.c_str());
        const Grid work = CriteriaSheetToWorkGrid(sheet);
        // Sheet row 10, column 3, both counted from 1, is work row 9, column 2.
        QCOMPARE(Cell(work, 9, 2), QStringLiteral("Final Acute Value"));

        const Grid input = FourRows();
        // Passes 3 although the input has four observations: the sheet has results for three, and
        // the check on row 6 below shows that the fourth gets none.
        const Grid output = OutputGridFor(input, 3, work, kCriteriaChoice);
        QCOMPARE(Cell(output, 1, 8), QStringLiteral("Mode"));
        QCOMPARE(Cell(output, 2, 8), QString());
        const QStringList titles{"FAV", "CMC", "CCC"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(Cell(output, 1, 10 + i), titles[i]);
            QCOMPARE(Cell(output, 2, 10 + i), QStringLiteral("\u00B5g/L"));
        }
        for (int k = 1; k <= 3; ++k) {
            const CriteriaRow& r = kCriteriaRows[k - 1];
            QCOMPARE(Cell(output, k + 2, 8), QStringLiteral("ORQ WQC"));
            const double values[] = {r.FAV, r.CMC, r.CCC};
            for (int i = 0; i < 3; ++i) {
                const SheetCell* cell = FindCell(sheet, k + 11, 3 + i);
                QVERIFY(cell != nullptr);
                // The expected text is made from the number as read from the sheet; the next check
                // parses the output and compares it with the original value. Together they show
                // that neither the file nor the 15-digit text changes it.
                QCOMPARE(Cell(output, k + 2, 10 + i),
                         r.Available ? QString::fromStdString(NumberText(cell->Number)) : QStringLiteral("NA"));
                if (r.Available) QCOMPARE(std::stod(output.At(k + 2, 10 + i)), values[i]);
            }
        }
        QCOMPARE(Cell(output, 6, 10), QString());

        // The chart takes its data from both grids. A result shown as "NA" must become NaN, so
        // that it is not mistaken for a concentration of 0.
        const CriteriaChartData chart = ChartDataFor(output, work, 3);
        QCOMPARE(chart.Labels, (std::vector<std::string>{"B-1", "B-2", "B-3"}));
        QCOMPARE(chart.FAV[0], kCriteriaRows[0].FAV);
        QVERIFY(std::isnan(chart.FAV[1]) && std::isnan(chart.AcuteTU[1]));
        QCOMPARE(chart.ChronicTU[2], kCriteriaRows[2].ChronicTU);
        QCOMPARE(chart.AcuteTU[0], kCriteriaRows[0].AcuteTU);
    }

    void OutputSheetHoldsTheGrid() {
        Grid output(kOutputRows, kOutputCols);
        output.Set(1, 0, "Obs");
        output.Set(1, 10, "FAV");
        output.Set(2, 10, "\u00B5g/L");
        output.Set(3, 0, "1");
        output.Set(3, 1, "Bay");
        output.Set(3, 10, "12.3456789");
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("h.output.xls")).toStdString();
        std::string error;
        QVERIFY2(WriteOutputSheet(path, output, error), error.c_str());
        SheetContents sheet;
        QVERIFY2(ReadSheetFile(path, sheet, error), error.c_str());
        // Six cells were set and six are expected back, so empty grid cells are not written.
        QCOMPARE(sheet.Cells.size(), std::size_t{6});
        // Sheet positions count from 1: grid row 1, column 0 is found at row 2, column 1.
        const SheetCell* title = FindCell(sheet, 2, 1);
        QVERIFY(title != nullptr && title->Type == SheetCell::Kind::Label && title->Text == "Obs");
        QCOMPARE(int(title->Attr[1]), 64);  // the bold font
        const SheetCell* unit = FindCell(sheet, 3, 11);
        QVERIFY(unit != nullptr && unit->Text == "\u00B5g/L");
        const SheetCell* number = FindCell(sheet, 4, 11);
        // The grid holds only text, so the writer has to recognise numbers itself and store them
        // as numbers.
        QVERIFY(number != nullptr && number->Type == SheetCell::Kind::Number);
        QCOMPARE(number->Number, 12.3456789);
        QCOMPARE(int(number->Attr[1]), 0);
        const SheetCell* label = FindCell(sheet, 4, 2);
        QVERIFY(label != nullptr && label->Type == SheetCell::Kind::Label && label->Text == "Bay");

        // The folder "missing" does not exist, so opening the file must fail and the message must
        // say which step failed.
        QVERIFY(!WriteOutputSheet(dir.filePath(QStringLiteral("missing/h.output.xls")).toStdString(), output, error));
        QVERIFY2(error.rfind("Cannot write the output sheet ", 0) == 0, error.c_str());
    }

    // The workbook form: LibreOffice reads the grid's cells back, numbers as numbers, on a sheet
    // named by the simulation; a folder that is not there gives a message, not a file.
    void OutputWorkbookHoldsTheGrid() {
        Grid output(kOutputRows, kOutputCols);
        output.Set(1, 0, "Obs");
        output.Set(1, 10, "FAV");
        output.Set(2, 10, "\u00B5g/L");
        output.Set(3, 0, "1");
        output.Set(3, 1, "Bay, north");
        output.Set(3, 3, "8.0");
        // Uses 15 significant digits, the most NumberText gives, to show that the workbook loses
        // none of them.
        output.Set(3, 10, "1.23456789012345e-07");
        output.Set(3, 11, "NA");
        output.Set(3, 12, "=1+2");  // text, never a formula
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("h.output.xlsx")).toStdString();
        std::string error;
        QVERIFY2(WriteOutputWorkbook(path, "S purpuratus", output, error), error.c_str());

        const ReadSheet sheet = ReadWithLibreOffice(QString::fromStdString(path), dir.path());
        // Skipping leaves the function, so the checks from here on run only where LibreOffice
        // could be started.
        if (!sheet.Started) QSKIP(qPrintable(sheet.Log));
        QCOMPARE(sheet.Name, QStringLiteral("S purpuratus"));
        // Nine cells were set. The list below checks eight of them in detail, and the count covers
        // the title "FAV".
        QCOMPARE(sheet.Cells.size(), std::size_t{9});
        struct Expected {
            int Row, Col;
            bool Number;
            double Value;
            const char* Text;
        };
        for (const Expected& want : {Expected{1, 0, false, 0, "Obs"}, Expected{2, 10, false, 0, "\u00B5g/L"},
                                     Expected{3, 0, true, 1, ""}, Expected{3, 1, false, 0, "Bay, north"},
                                     Expected{3, 3, true, 8, ""}, Expected{3, 10, true, 1.23456789012345e-07, ""},
                                     Expected{3, 11, false, 0, "NA"}, Expected{3, 12, false, 0, "=1+2"}}) {
            // Keys are row and column from 0, the same as in the grid, unlike the sheet positions
            // in the test above.
            const auto found = sheet.Cells.find({want.Row, want.Col});
            QVERIFY2(found != sheet.Cells.end(), qPrintable(QStringLiteral("cell %1,%2").arg(want.Row).arg(want.Col)));
            QCOMPARE(found->second.Number, want.Number);
            if (want.Number) {
                QCOMPARE(found->second.Value, want.Value);
            } else {
                QCOMPARE(found->second.Text, QString::fromUtf8(want.Text));
            }
        }

        QVERIFY(!WriteOutputWorkbook(dir.filePath(QStringLiteral("missing/h.output.xlsx")).toStdString(), "WQC", output,
                                     error));
        QVERIFY2(error.rfind("Cannot write the output sheet ", 0) == 0, error.c_str());
        QVERIFY2(error.find(".output.xlsx.\n") != std::string::npos, error.c_str());  // and why, below
    }

    // The notes file: number, tab, message; the grid names the column of an input value.
    void NotesReachTheNoteColumn() {
        const std::map<int, std::string> notes = ReadNotes(
            "2\tin /tmp/h.tkx, line 25, field 6 (pH): 81.0000 is outside 0 to 14; the observation is "
            "reported as Incomplete.\r\n3\tIterations exceeded max.\r\nnoise\r\n");
        // "noise" has no tab and is dropped, which leaves observations 2 and 3.
        QCOMPARE(notes.size(), std::size_t{2});
        Grid input = GridWithRows({{"A", "1", "15", "8", "2", "1", "30"},
                                   {"A", "2", "15", "81", "2", "1", "30"},
                                   {"A", "3", "15", "8", "2", "1", "30"},
                                   {"A", "4", "15", "8", "", "1", "30"}});
        Grid output(kOutputRows, kOutputCols);
        AddNotes(output, input, 4, notes);
        // Observation 1 has neither an engine note nor a missing value, so its cell is empty.
        QCOMPARE(output.At(3, kNoteCol), std::string());
        // The file, line and field are gone and the column name is kept. The value 81 is present,
        // though out of range, so no missing-value text replaces the engine's note.
        QCOMPARE(output.At(4, kNoteCol),
                 std::string("pH: 81.0000 is outside 0 to 14; the observation is reported as Incomplete."));
        QCOMPARE(output.At(5, kNoteCol), std::string("Iterations exceeded max."));
        // No engine note exists for observation 4; the text comes from its empty Cu cell in the
        // input grid.
        QCOMPARE(output.At(6, kNoteCol), std::string("Not computed: Cu is empty or not above 0."));
    }
};

// Lets code outside this file create the test without seeing its class. The object has no parent,
// so the caller owns it.
QObject* MakeResultImportTest() { return new ResultImportTest; }

}  // namespace tkx::test

#include "ResultImport.test.moc"
