/*
 * Checks the text of the observation input file and the helpers that judge its cells, from small
 * grids typed into the tests. The layout tests build a grid, turn it into text with InputFileText,
 * cut that text into lines with CrLfLines and, where single numbers matter, cut a data line into
 * its number fields with FieldsOf. The first data line is lines[23], because 23 header lines come
 * before it. One test compares the whole text with a bundled file, so a change of a single blank
 * or line end shows up there.
 */
#include "frontend/InputFile.h"

#include <QTest>

#include "frontend/TestSupport.h"

namespace tkx::test {

namespace {

// Splits the file at CR LF; false when a line ends with a bare LF.
bool CrLfLines(const std::string& text, std::vector<std::string>& lines) {
    // Cleared first because tests pass the same vector in for several files.
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // A last line without its CR LF also fails here, so the file has to end with a complete
        // line; an empty text passes with no lines.
        if (end == std::string::npos) return false;
        const std::string line = text.substr(start, end - start);
        if (line.find('\n') != std::string::npos) return false;
        lines.push_back(line);
        start = end + 2;
    }
    return true;
}

// The 19 number fields of a data line after the label cells, without their blanks.
std::vector<std::string> FieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    // The last quote followed by a comma closes the third label, so blanks or commas inside the
    // labels cannot be taken for number fields.
    std::size_t at = line.rfind("\",") + 2;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        // For the last field `end` is npos: substr then takes the rest of the line, and the next
        // search from npos finds nothing, which ends the loop.
        const std::size_t end = line.find(' ', at);
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

}  // namespace

class InputFileTest : public QObject {
    Q_OBJECT
private slots:
    // The bundled example observation file was written in this layout; the same six samples
    // typed into the grid must give it byte for byte.
    void WritesTheBundledExampleByteForByte() {
        const Grid grid = GridWithRows({
            {"Bothnian Sea", "Bothnian_Sea", "10", "7.5", "0.8", "3", "5"},
            {"Kiel Bight", "Kiel_Bight", "12", "7.9", "1.2", "2.2", "15"},
            {"Scheldt estuary", "Scheldt_estuary", "16", "7.8", "3", "2.5", "20"},
            {"Wadden Sea", "Wadden_Sea", "20", "8.3", "1.5", "1.6", "28"},
            {"North Sea coast", "North_Sea_coast", "14", "8.1", "0.6", "1.0", "33"},
            {"Subtropical shelf", "Subtropical_shelf", "25", "8.2", "0.5", "0.5", "35"},
        });
        const QByteArray expected = ReadAll(QStringLiteral(TKX_SOURCE_DIR "/model/seawater_samples.tkx"));
        QVERIFY(!expected.isEmpty());
        // The blanks around the description are deliberate: the bundled file has to match although
        // they are passed in.
        const std::string text = InputFileText(grid, "  Copper in sea water: six example samples, salinity 5 to 35 ",
                                               ObservationRowCount(grid));
        QCOMPARE(QByteArray::fromStdString(text), expected);
    }

    void NumberFields_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("seven decimals") << 1.5736957e-8 << " 1.5736957E-008";
        QTest::newRow("rounded to seven decimals") << 1e-6 / 63.546 << " 1.5736632E-008";
        QTest::newRow("0.1 still scientific") << 0.1 << " 1.0000000E-001";
        // The value itself picks the format, not its rounded text: 0.1000001 is above 0.1 and goes
        // out fixed, although four decimals show it as 0.1000.
        QTest::newRow("just above 0.1 fixed") << 0.1000001 << "         0.1000";
        QTest::newRow("zero") << 0.0 << " 0.0000000E+000";
        QTest::newRow("three-digit exponent") << 1.78e-100 << " 1.7800000E-100";
        QTest::newRow("invalid marker") << -999.0 << "      -999.0000";
        // The magnitude is compared, so -0.05 is scientific too. The leading blank stays and the
        // sign takes one more place, which makes this field 16 characters long instead of 15.
        QTest::newRow("small negative keeps its sign") << -0.05 << " -5.0000000E-002";
        QTest::newRow("wide fixed value") << 123456.78 << "    123456.7800";
    }
    void NumberFields() {
        QFETCH(double, value);
        QFETCH(QString, field);
        QCOMPARE(QString::fromStdString(InputNumberField(value)), field);
    }

    // Each tested cell made invalid in turn flags the line F and writes -999 where the value
    // goes (converted like a value for copper and the salinity-derived ions).
    void InvalidCellsFlagTheLine_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("fields");  // number fields (0-based) that change
        QTest::addColumn<QStringList>("written");
        QTest::newRow("empty temperature")
            << int(kColTemperature) << "" << QList<int>{0} << QStringList{"      -999.0000"};
        QTest::newRow("pH zero") << int(kColPH) << "0" << QList<int>{2} << QStringList{"      -999.0000"};
        // The cell's -2 is dropped: -999 takes its place and then goes through the same conversion
        // as a copper value, -999e-6 / 63.546, written as -1.5720895E-005.
        QTest::newRow("negative copper") << int(kColCu) << "-2" << QList<int>{3}
                                         << QStringList{QString::fromStdString(InputNumberField(-999e-6 / 63.546))};
        // A cell holding just a blank counts as empty, and the one DOC cell feeds four number
        // fields.
        QTest::newRow("empty DOC") << int(kColDOC) << " " << QList<int>{4, 5, 6, 7}
                                   << QStringList{"      -999.0000", "      -999.0000", "      -999.0000",
                                                  "      -999.0000"};
        QStringList ions;
        // A bad salinity is replaced by -999 and then scaled for each ion. The first gives -999 *
        // 0.01002 / 35 = -0.2860 in fixed form; the last two stay below 0.1 in magnitude and come
        // out scientific, so both formats occur.
        for (const double coefficient : {0.01002, 0.05148, 0.45712, 0.009951, 0.02752, 0.532, 0.001998, 0.00233}) {
            ions << QString::fromStdString(InputNumberField(-999 * coefficient / 35));
        }
        QTest::newRow("negative salinity")
            << int(kColSalinity) << "-1" << QList<int>{10, 11, 12, 13, 14, 15, 16, 17} << ions;
    }
    void InvalidCellsFlagTheLine() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QList<int>, fields);
        QFETCH(QStringList, written);
        Grid grid = GridWithRows({{"Bay", "B-1", "15", "8.1", "2.5", "1.2", "31"}});
        std::vector<std::string> lines;
        QVERIFY(CrLfLines(InputFileText(grid, "", 1), lines));
        // The fields of the intact row are the baseline for the ones the bad cell must leave
        // alone.
        const std::vector<std::string> valid = FieldsOf(lines[23]);
        QCOMPARE(QString::fromStdString(lines[23].substr(0, 4)), QStringLiteral("\"T\","));

        grid.Set(kTitleRows, column, text.toStdString());
        QVERIFY(CrLfLines(InputFileText(grid, "", 1), lines));
        QCOMPARE(QString::fromStdString(lines[23].substr(0, 4)), QStringLiteral("\"F\","));
        const std::vector<std::string> invalid = FieldsOf(lines[23]);
        QCOMPARE(invalid.size(), std::size_t{19});
        // `fields` and `written` run in parallel: the position of field i in the first picks its
        // expected text in the second, and -1 means the field must equal the baseline. The
        // expected text is trimmed because FieldsOf drops the blanks.
        for (int i = 0; i < 19; ++i) {
            const int changed = static_cast<int>(fields.indexOf(i));
            QCOMPARE(QString::fromStdString(invalid[i]),
                     changed >= 0 ? written[changed].trimmed() : QString::fromStdString(valid[i]));
        }
    }

    void LayoutAroundTheDataLines() {
        Grid grid = GridWithRows({{"A label longer than twenty", "S", "15", "8.1", "2.5", "1.2", "31"}});
        // Observation 4 has a site label and no value, so the count must stop at observation 3.
        grid.Set(kTitleRows + 3, kColSite, "labels alone do not count");
        grid.Set(kTitleRows + 2, kColSalinity, "30");  // row 3: only a salinity
        QCOMPARE(ObservationRowCount(grid), 3);
        std::vector<std::string> lines;
        QVERIFY(CrLfLines(InputFileText(grid, "Survey\nof the bay", 3), lines));
        QCOMPARE(lines.size(), std::size_t{23 + 3 + 2});
        QCOMPARE(QString::fromStdString(lines[0]), QStringLiteral("3.0.0"));
        for (int i = 1; i <= 17; ++i) QVERIFY(lines[i].empty());
        QCOMPARE(QString::fromStdString(lines[18]), QStringLiteral("/*"));
        QCOMPARE(QString::fromStdString(lines[19]), QStringLiteral("3"));
        QCOMPARE(QString::fromStdString(lines[20]), QStringLiteral("Survey of the bay"));
        // A label is padded to 20 characters but not cut: the 26 characters of the first one are
        // written in full.
        QCOMPARE(QString::fromStdString(lines[23].substr(0, 38)),
                 QStringLiteral("\"T\",\"A label longer than twenty\",\"S   "));
        // Observation 2 is empty but lies below the count, so it still gets a line, flagged F with
        // blank labels.
        QCOMPARE(QString::fromStdString(lines[24].substr(0, 50)),
                 QStringLiteral("\"F\",\"                    \",\"                    \","));
        QCOMPARE(QString::fromStdString(lines[26]), QStringLiteral("/*"));
        QCOMPARE(QString::fromStdString(lines[27]), QStringLiteral("3,0,0"));
    }

    void CountsOnlyRowsWithValues() {
        Grid grid = NewInputGrid();
        QCOMPARE(ObservationRowCount(grid), 0);
        grid.Set(kTitleRows + 7, kColSample, "label only");
        grid.Set(kTitleRows + 9, kColPH, "   ");
        QCOMPARE(ObservationRowCount(grid), 0);
        grid.Set(kTitleRows + 4, kColDOC, "1");
        QCOMPARE(ObservationRowCount(grid), 5);
        // The last grid row is the last observation, so a value there gives the largest possible
        // count.
        grid.Set(kInputRows - 1, kColTemperature, "12");
        QCOMPARE(ObservationRowCount(grid), kMaxObservations);
    }

    void NamesCellsTheEngineCannotRead() {
        const Grid grid = GridWithRows({
            {"Bay", "B-1", "15", "8.1", "2.5", "1.2", "31"},
            {"Bay", "B-2", "15", "8.1x", "", "1,2", "31"},
            {"Say \"hi\"", "B-3", "+14", "-8", "2.5e-1", "1", ".5"},
        });
        // The empty Cu cell of row 2 is missing rather than unreadable and gets no message. A
        // sign, an exponent and a bare decimal point are all accepted, and the pH of -8 is a
        // number here, whatever its range; a decimal comma is not.
        const std::vector<std::string> problems = UnreadableCells(grid, 3);
        const std::vector<std::string> expected = {
            "Row 2, pH: \"8.1x\" is not a number.",
            "Row 2, DOC: \"1,2\" is not a number.",
            "Row 3, Site Label: a label cannot hold a double quote (\").",
        };
        QCOMPARE(problems, expected);
        // A line break (from a CSV or a project file) would split the engine's line.
        for (const char* label : {"two\nlines", "cr\rhere"}) {
            const Grid broken = GridWithRows({{"Bay", label, "15", "8.1", "2.5", "1.2", "31"}});
            QCOMPARE(UnreadableCells(broken, 1),
                     std::vector<std::string>{"Row 1, Sample Label: a label cannot hold a line break."});
        }
    }

    // "<0.3" in the Cu column: the engine gets the negative detection limit (a censored value),
    // the row is computed; other text with "<" is no number.
    void WritesCensoredCopperAsTheNegativeLimit() {
        const Grid grid = GridWithRows({{"Bay", "B-1", "15", "8.1", "<0.3", "1.2", "31"},
                                        {"Bay", "B-2", "15", "8.1", " < 2.5 ", "1.2", "31"},
                                        {"Bay", "B-3", "15", "8.1", "<", "1.2", "31"},
                                        {"Bay", "B-4", "15", "8.1", "<-1", "1.2", "31"}});
        QCOMPARE(UnreadableCells(grid, 4), (std::vector<std::string>{"Row 3, Cu: \"<\" is not a number.",
                                                                     "Row 4, Cu: \"<-1\" is not a number."}));
        std::vector<std::string> lines;
        QVERIFY(CrLfLines(InputFileText(grid, "", 2), lines));
        // For "<0.3" the line must hold -0.3e-6 / 63.546, written as -4.7209895E-009, and blanks
        // around "<" make no difference.
        for (const auto& [line, limit] : {std::pair{std::size_t{23}, 0.3}, std::pair{std::size_t{24}, 2.5}}) {
            QVERIFY2(lines[line].starts_with("\"T\","), lines[line].c_str());
            QVERIFY2(lines[line].find(InputNumberField(-limit * 1e-6 / 63.546)) != std::string::npos,
                     lines[line].c_str());
        }
        // A speciation has no censored values: it is computed at the limit.
        QVERIFY(CrLfLines(InputFileText(grid, "", 1, true), lines));
        // The searched field starts with a blank, so it cannot match inside the negative number,
        // where a minus sign stands before the digits.
        QVERIFY(lines[23].find(InputNumberField(0.3e-6 / 63.546)) != std::string::npos);
        QCOMPARE(MissingValueNote(grid, kTitleRows), std::string());
        QCOMPARE(MissingValueNote(grid, kTitleRows + 2), std::string("Not computed: Cu is empty or not above 0."));
    }
};

// The object has no parent, so the caller owns it.
QObject* MakeInputFileTest() { return new InputFileTest; }

}  // namespace tkx::test

#include "InputFile.test.moc"
