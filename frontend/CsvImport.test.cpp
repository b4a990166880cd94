#include "frontend/CsvImport.h"

#include <QTest>

#include "frontend/TestSupport.h"

namespace tkx::test {

class CsvImportTest : public QObject {
    Q_OBJECT
private slots:
    void ReadsObservations_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("second");  // the second observation, Site Label to Salinity
        QTest::newRow("commas, grid order")
            << QByteArray(
                   "Site Label,Sample Label,Temperature,pH,Cu,DOC,Salinity\r\n"
                   "Bay,B-1,15,8.1,2.5,1.2,31\r\n\"Bay, north\",B-2,16,8.0,3,1.5,30\r\n")
            << QStringList{"Bay, north", "B-2", "16", "8.0", "3", "1.5", "30"};
        QTest::newRow("semicolons, decimal commas, any order and case, extra columns")
            << QByteArray(
                   "\xEF\xBB\xBFsalinity;CU;Notes;ph;DOC;sample label;SITE LABEL;Temperature\n"
                   "31;2,5;x;8,1;1,2;B-1;Bay;15\n;;;;;;;\n30;3;y;8;1,5;B-2;Bay north;16\n")
            << QStringList{"Bay north", "B-2", "16", "8", "3", "1.5", "30"};
        QTest::newRow("empty number cells are kept empty")
            << QByteArray(
                   "Site Label,Sample Label,Temperature,pH,Cu,DOC,Salinity\nA,1,15,8.1,2.5,1.2,31\nB,2,,8.1,,1.2,31\n")
            << QStringList{"B", "2", "", "8.1", "", "1.2", "31"};
    }
    void ReadsObservations() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, second);
        std::vector<ObservationCells> rows;
        std::string error;
        QVERIFY2(ReadObservationsCsv(text.toStdString(), rows, error), error.c_str());
        QCOMPARE(rows.size(), std::size_t{2});
        QStringList cells;
        for (const std::string& cell : rows[1]) cells << QString::fromStdString(cell);
        QCOMPARE(cells, second);
    }

    void RejectsWithAClearMessage_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing column")
            << QByteArray("Site Label,Sample Label,Temperature,pH,Cu,DOC\nA,1,15,8.1,2.5,1.2\n")
            << "The file has no column \"Salinity\". Its first line must name the columns Site Label, Sample Label, "
               "Temperature, pH, Cu, DOC and Salinity.";
        QTest::newRow("letters in pH")
            << QByteArray(
                   "Site Label;Sample Label;Temperature;pH;Cu;DOC;Salinity\nA;1;15;8,1;2;1;31\nB;2;15;eight;2;1;31\n")
            << "Line 3, column pH: \"eight\" is not a number.";
        QTest::newRow("empty file") << QByteArray("\n") << "The file is empty; its first line must name the columns.";
    }
    void RejectsWithAClearMessage() {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        std::vector<ObservationCells> rows;
        std::string error;
        QVERIFY(!ReadObservationsCsv(text.toStdString(), rows, error));
        QCOMPARE(QString::fromStdString(error), message);
        QVERIFY(rows.empty());
    }

    // A project is not limited to 500 samples: the grid grows to hold them all; a censored copper
    // value stays as typed.
    void ImportsThousandsOfSamples() {
        QByteArray many("Site Label,Sample Label,Temperature,pH,Cu,DOC,Salinity\n");
        for (int i = 1; i <= 3000; ++i)
            many += "A," + QByteArray::number(i) + ",15,8.1," + (i == 7 ? "< 0.3" : "2.5") + ",1.2,31\n";
        std::vector<ObservationCells> rows;
        std::string error;
        QVERIFY2(ReadObservationsCsv(many.toStdString(), rows, error), error.c_str());
        QCOMPARE(rows.size(), std::size_t{3000});
        const Grid grid = WithObservations(NewInputGrid(), rows);
        QCOMPARE(grid.Rows, 3000 + kTitleRows);
        QCOMPARE(QString::fromStdString(grid.At(3001, kColObs)), QStringLiteral("3000"));
        QCOMPARE(QString::fromStdString(grid.At(3001, kColSample)), QStringLiteral("3000"));
        QCOMPARE(QString::fromStdString(grid.At(8, kColCu)), QStringLiteral("< 0.3"));
    }

    void ReplacesTheObservationRowsOnly() {
        Grid grid = GridWithRows({{"Old", "1", "1", "1", "1", "1", "1"}, {"Old", "2", "1", "1", "1", "1", "1"}});
        grid.Set(0, kDescriptionCol, "description");
        QCOMPARE(UsedObservationRows(grid), 2);
        const Grid replaced = WithObservations(grid, {{"New", "1", "15", "8.1", "2.5", "1.2", "31"}});
        QCOMPARE(replaced.At(kTitleRows, kColSite), std::string("New"));
        QCOMPARE(replaced.At(kTitleRows + 1, kColSite), std::string());
        QCOMPARE(replaced.At(0, kDescriptionCol), std::string("description"));
        QCOMPARE(replaced.At(0, kColPH), std::string("pH"));
        QCOMPARE(UsedObservationRows(replaced), 1);
    }
};

QObject* MakeCsvImportTest() { return new CsvImportTest; }

}  // namespace tkx::test

#include "CsvImport.test.moc"
