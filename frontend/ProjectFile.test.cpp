#include "frontend/ProjectFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "frontend/TestSupport.h"

namespace tkx::test {

namespace {

// Cells that need quoting or must survive exactly, with the hidden description among them.
Grid TrickyGrid() {
    Grid grid = GridWithRows({
        {"Bay, north", "say \"hi\"", "15", "8.1", "2.5", "1.2", "31"},
        {" leading blank", "trailing blank ", "", "", "", "", ""},
        {"two\nlines", "\u00B5-sample \u00B0", "-3", "7", "0", "1e-3", ".5"},
    });
    grid.Set(0, kDescriptionCol, "Survey, \"inner\" harbour \u2013 2016");
    grid.Set(kInputRows - 1, kColSalinity, "last cell");
    return grid;
}

std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\r\n";
    return text;
}

}  // namespace

class ProjectFileTest : public QObject {
    Q_OBJECT
private slots:
    void ReadsBackExactlyWhatItWrote() {
        const Grid grid = TrickyGrid();
        const std::string text = ProjectText(grid);
        Grid read;
        QCOMPARE(ReadProjectText(text, read), std::vector<std::string>{});
        QCOMPARE(read.Rows, grid.Rows);
        QCOMPARE(read.Cols, grid.Cols);
        for (int row = 0; row < grid.Rows; ++row) {
            for (int col = 0; col < grid.Cols; ++col) {
                QCOMPARE(QString::fromStdString(read.At(row, col)), QString::fromStdString(grid.At(row, col)));
            }
        }
    }

    void WritesTheWholeGridWithEmptyCellsUnquoted() {
        const std::string text = ProjectText(NewInputGrid());
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t{kInputRows});
        QVERIFY(text.rfind("Obs,Site Label,Sample Label,Temperature,pH,Cu,DOC,Salinity,\r\n"
                           ",,,\u00B0C,NBS scale,\u00B5g/L,mg/L,ppt,\r\n"
                           "1,,,,,,,,\r\n",
                           0) == 0);
        QVERIFY(text.find('"') == std::string::npos);
    }

    void SavesThroughAFileThatReplacesTheOld() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.mtkx"));
        QString error;
        QVERIFY(SaveProjectFile(path, TrickyGrid(), error));
        QCOMPARE(ReadAll(path), QByteArray::fromStdString(ProjectText(TrickyGrid())));
        Grid loaded;
        QStringList problems;
        QVERIFY(LoadProjectFile(path, loaded, problems, error));
        QVERIFY(problems.isEmpty());
        QCOMPARE(QString::fromStdString(loaded.At(0, kDescriptionCol)),
                 QStringLiteral("Survey, \"inner\" harbour \u2013 2016"));
        // Nothing is left besides the project file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("p.mtkx")});
    }

    void FailedSaveOrLoadSaysWhyAndChangesNothing() {
        QTemporaryDir dir;
        const QString missingFolder = dir.filePath(QStringLiteral("no such folder/p.mtkx"));
        QString error;
        QVERIFY(!SaveProjectFile(missingFolder, TrickyGrid(), error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + missingFolder), qPrintable(error));

        Grid grid = TrickyGrid();
        QStringList problems;
        QVERIFY(!LoadProjectFile(dir.filePath(QStringLiteral("absent.mtkx")), grid, problems, error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot open ")), qPrintable(error));
        QCOMPARE(QString::fromStdString(grid.At(kTitleRows, kColSite)), QStringLiteral("Bay, north"));
    }

    // A file that is not a clean project fills the cells it can and says what was wrong.
    void BadFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");  // the start of the one expected message
        QTest::addColumn<int>("row");  // a cell that must have been read
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("cell");
        const std::string project = ProjectText(GridWithRows({{"Bay", "B-1", "15", "8.1", "2.5", "1.2", "31"}}));
        std::string binary = project;
        binary.insert(binary.find('\n', binary.size() / 2) + 1, std::string("\0\0", 2));
        QTest::newRow("binary") << QByteArray::fromStdString(binary) << "The file holds binary data" << kTitleRows
                                << int(kColSite) << "Bay";
        std::string wide = project;
        wide.insert(wide.find("31,") + 3, ",extra,cells");
        QTest::newRow("more cells than the grid")
            << QByteArray::fromStdString(wide) << "1 line has more than 9 cells (the first is line 3)" << kTitleRows
            << int(kColSalinity) << "31";
        QTest::newRow("not comma-separated")
            << QByteArray("Dear colleague,\r\nplease find the samples below.\r\n")
            << "The file does not start with the column titles" << 1 << int(kColSite) << "";
        std::string latin1 = project;
        latin1.replace(latin1.find("Bay"), 3, "B\xE6y");
        QTest::newRow("Latin-1 text") << QByteArray::fromStdString(latin1) << "The file is not UTF-8 text" << kTitleRows
                                      << int(kColSite) << "B\u00E6y";
        // The Windows program's files are Windows-1252: curly quotes and dashes survive.
        std::string cp1252 = project;
        cp1252.replace(cp1252.find("Bay"), 3,
                       "\x93"
                       "Bay\x94 \x96 north");
        QTest::newRow("Windows-1252 text") << QByteArray::fromStdString(cp1252) << "The file is not UTF-8 text"
                                           << kTitleRows << int(kColSite) << "\u201CBay\u201D \u2013 north";
        QTest::newRow("unclosed quote") << QByteArray::fromStdString(project.substr(0, project.find("Bay")) +
                                                                     "\"Bay,B-1\r\n")
                                        << "A quoted cell is not closed" << kTitleRows << int(kColSite)
                                        << "Bay,B-1\r\n";
    }
    void BadFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, cell);
        Grid grid;
        const std::vector<std::string> problems =
            ReadProjectText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), grid);
        QStringList messages;
        for (const std::string& message : problems) messages << QString::fromStdString(message);
        QVERIFY2(messages.size() == 1 && messages[0].startsWith(problem), qPrintable(messages.join(" | ")));
        QCOMPARE(QString::fromStdString(grid.At(row, col)), cell);
        // The layout is kept whatever the file says.
        QCOMPARE(QString::fromStdString(grid.At(0, kColPH)), QStringLiteral("pH"));
        QCOMPARE(QString::fromStdString(grid.At(kInputRows - 1, kColObs)), QStringLiteral("500"));
    }

    // 500 rows read and write byte for byte as ever; more rows make the grid grow and all are read.
    void ProjectsOfAnySizeOpenWhole() {
        const std::string small = ProjectText(TrickyGrid());
        Grid read;
        QCOMPARE(ReadProjectText(small, read), std::vector<std::string>{});
        QCOMPARE(read.Rows, kInputRows);
        QCOMPARE(ProjectText(read), small);
        const std::string large = ProjectText(TrickyGrid()) + Lines(700, "9,x,y,1,2,3,4,5,");
        QCOMPARE(ReadProjectText(large, read), std::vector<std::string>{});
        QCOMPARE(read.Rows, kInputRows + 700);
        // A grown grid is saved up to its last used row.
        Grid grown = GrownInputGrid(NewInputGrid(), kInputRows + 300);
        QCOMPARE(ProjectText(grown), ProjectText(NewInputGrid()));
        grown.Set(kInputRows + 10, kColSite, "far down");
        const std::string text = ProjectText(grown);
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t{kInputRows + 11});
        QCOMPARE(QString::fromStdString(read.At(kInputRows + 699, kColSalinity)), QStringLiteral("5"));
        QCOMPARE(QString::fromStdString(read.At(kInputRows + 699, kColObs)), QStringLiteral("1200"));
    }

    // What cannot be a project is refused before it is read, the grid left as it was.
    void RefusesWhatIsNoProjectFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("device") << "/dev/zero"
                                << "/dev/zero is not a regular file";
        QTest::newRow("folder") << "folder"
                                << "is not a regular file";
        QTest::newRow("huge") << "huge.mtkx"
                              << "holds 64 MB, far more than a project can hold";
        QTest::newRow("letter") << "letter.mtkx"
                                << "is not a project file";
    }
    void RefusesWhatIsNoProjectFile() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        {
            QFile huge(dir.filePath(QStringLiteral("huge.mtkx")));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.write(ProjectText(TrickyGrid()).c_str()) > 0);
            QVERIFY(huge.resize(kMaxProjectFileBytes + 1));
        }
        QVERIFY(WriteAll(dir.filePath(QStringLiteral("letter.mtkx")), "Dear colleague,\r\nthe samples follow.\r\n"));
        const QString path = name.startsWith('/') ? name : dir.filePath(name);
        Grid grid = TrickyGrid();
        QStringList problems;
        QString error;
        QVERIFY(!LoadProjectFile(path, grid, problems, error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(ProjectText(grid), ProjectText(TrickyGrid()));
    }
};

QObject* MakeProjectFileTest() { return new ProjectFileTest; }

}  // namespace tkx::test

#include "ProjectFile.test.moc"
