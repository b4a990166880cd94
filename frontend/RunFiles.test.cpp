#include "frontend/RunFiles.h"

#include <QDir>
#include <QTest>

#include "frontend/ScriptFile.h"
#include "frontend/SimulationTable.h"
#include "frontend/TestSupport.h"

namespace tkx::test {

class RunFilesTest : public QObject {
    Q_OBJECT
private slots:
    void NamesTheFilesNextToTheProject() {
        const RunFiles files = RunFilesFor("/data/survey.2016/harbour.mtkx", true);
        QCOMPARE(files.Input, std::string("/data/survey.2016/harbour.tkx"));
        QCOMPARE(files.Script, std::string("/data/survey.2016/harbour.scr"));
        QCOMPARE(files.MainTable, std::string("/data/survey.2016/harbour.sim.txt"));
        QCOMPARE(files.CriteriaSheet, std::string("/data/survey.2016/harbour.wqc.xls"));
        QCOMPARE(files.CriteriaText, std::string("/data/survey.2016/harbour.wqc.txt"));
        QCOMPARE(files.OutputSheet, std::string("/data/survey.2016/harbour.output.xls"));
        QCOMPARE(files.OutputBook, std::string("/data/survey.2016/harbour.output.xlsx"));
        QCOMPARE(files.MustBeFree, (std::vector<std::string>{
                                       "/data/survey.2016/harbour.sim.xls", "/data/survey.2016/harbour.det.xls",
                                       "/data/survey.2016/harbour.output.xls", "/data/survey.2016/harbour.output.xlsx",
                                       "/data/survey.2016/harbour.wqc.xls"}));
        QCOMPARE(RunFilesFor("/data/survey.2016/harbour", false).MustBeFree.size(), std::size_t{4});
        QCOMPARE(RunFilesFor("/data/survey.2016/harbour", false).Input, std::string("/data/survey.2016/harbour.tkx"));
    }

    void TellsAFileHeldByAnotherProgram() {
        QTemporaryDir dir;
        const QString sheet = dir.filePath(QStringLiteral("harbour.output.xls"));
        QVERIFY(!FileInUse(sheet.toStdString()));  // absent
        QVERIFY(WriteAll(sheet, "x"));
        QVERIFY(!FileInUse(sheet.toStdString()));
        QVERIFY(WriteAll(dir.filePath(QStringLiteral(".~lock.harbour.output.xls#")), "lock"));
        QVERIFY(FileInUse(sheet.toStdString()));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.xls")));
        QVERIFY(FileInUse(dir.filePath(QStringLiteral("folder.xls")).toStdString()));
        QCOMPARE(QString::fromStdString(InUseMessage(sheet.toStdString())),
                 QStringLiteral("The File \"harbour.output.xls\" is open. Please close before running."));
    }

    void WritesTheOptionLineOfEachChoice() {
        QCOMPARE(QString::fromStdString(ScriptOptionLine(0)), QStringLiteral("/W /Q /O1 /A4 /M "));
        for (int choice = 1; choice <= 6; ++choice) {
            QCOMPARE(QString::fromStdString(ScriptOptionLine(choice)), QStringLiteral("/W /Q /O1 /A4 /M  /L"));
        }
        QCOMPARE(QString::fromStdString(ScriptOptionLine(kCriteriaChoice)), QStringLiteral("/W /Q /O1 /A4 /M  /L /K1"));
        QCOMPARE(QString::fromStdString(ScriptFileText("/opt/model/p.dat", "/home/h.tkx", kCriteriaChoice)),
                 QStringLiteral("/opt/model/p.dat\r\n/home/h.tkx\r\n/W /Q /O1 /A4 /M  /L /K1\r\n"));
    }

    void ProcessErrorTexts() {
        QCOMPARE(QString::fromStdString(CreateProcessErrorText(2)),
                 QStringLiteral("Create Process Error #2: No such file or directory"));
        QCOMPARE(ErrorNumberOfText("execve: Permission denied"), 13);
        QCOMPARE(ErrorNumberOfText("Process failed to start: No such file or directory"), 2);
        QCOMPARE(ErrorNumberOfText("something else"), 0);
    }
};

QObject* MakeRunFilesTest() { return new RunFilesTest; }

}  // namespace tkx::test

#include "RunFiles.test.moc"
