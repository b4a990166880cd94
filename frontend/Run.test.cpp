/*
 * Drives the main window through whole model runs and checks what reaches the engine, the output
 * grid, the pages and the files on disk. init builds a fresh temporary folder holding a program
 * tree with a fake engine and a projects folder; Project then saves a project there and opens a
 * window on it. A test calls Run1Click, lets the event loop turn until runFinished comes, and then
 * reads the form, the recorded dialogs and the files beside the project. Tests that refuse a run
 * check instead that it stopped early and which files were left. The RealEngine tests swap in the
 * program folder of the build and compare the grid with the engine's own result files.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <cmath>
#include <memory>
#include "frontend/CriteriaChart.h"

#include "formats/Biff2Reader.h"
#include "frontend/GridModel.h"
#include "frontend/InputFile.h"
#include "frontend/MainForm.h"
#include "frontend/NumberCell.h"
#include "frontend/ProjectFile.h"
#include "frontend/ResultImport.h"
#include "frontend/SimulationTable.h"
#include "frontend/TestSupport.h"

namespace tkx::test {

namespace {

// init creates a file of this name for the fake engine, and the real engine run opens the genuine
// one. The same name stands spelled out in an expected message of
// StopsWithoutEngineOrParameterFile_data, so the two must change together.
const QString kCriteriaParameters = QStringLiteral("Cu_Saltwater_ORQ_WQC_2016-06-29.dat");

QString Cell(const Grid& grid, int row, int col) { return QString::fromStdString(grid.At(row, col)); }

// A title that no tab bears gives false, just like a hidden tab, so a check for a hidden page
// depends on the title being spelled exactly as on the tab.
bool PageVisible(const TMainForm& form, const QString& name) {
    for (int i = 0; i < form.Pages()->count(); ++i) {
        if (form.Pages()->tabText(i) == name) return form.Pages()->isTabVisible(i);
    }
    return false;
}

// Rows 1 to ObsRowCount + 2 of the output hold the input rows (titles, units, observations)
// in columns 0 to 7 and the mode in column 8.
void CheckInputCopy(const TMainForm& form, const Grid& input, int observations) {
    // A failing QCOMPARE in here leaves only this function: the test is marked as failed, but its
    // caller carries on with the next line.
    const Grid& output = form.OutputData();
    QCOMPARE(form.ObsRowCount(), observations);
    for (int row = 1; row <= observations + 2; ++row) {
        for (int col = 0; col < kDescriptionCol; ++col) QCOMPARE(Cell(output, row, col), Cell(input, row - 1, col));
    }
    QCOMPARE(Cell(output, 1, 8), QStringLiteral("Mode"));
    // The row after the last observation is blank. With 3 observations, rows 1 to 5 are the copy
    // and row 6 must be empty.
    for (int col = 0; col < kOutputCols; ++col) QCOMPARE(Cell(output, observations + 3, col), QString());
}

}  // namespace

// QTest finds the private slots through the meta-object, calls init before each of them and before
// each data row, and pairs a slot with the one of the same name ending in _data. Because Q_OBJECT
// stands in a .cpp file, the moc include at the end of the file has to stay after this class.
// Forms are locals of the tests, so they are gone before the folder and the dialogs they use.
class RunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Handed to the form, which puts its questions and messages to it. Answers set after the form
    // exists still take effect, and Kinds and Texts give back what was shown.
    ScriptedDialogs dialogs_;
    QString program_;
    QString project_;
    QString base_;  // the project path without ".mtkx"

    // A saved project with the given observations and a window on it; the engine is the fake.
    std::unique_ptr<TMainForm> Project(const std::vector<std::array<std::string, 7>>& rows,
                                       const QString& programFolder = QString()) {
        QString error;
        // QVERIFY2 returns without a value on failure, which does not compile in a function that
        // returns a pointer, hence the lambda. A failed save is recorded, yet the window is still
        // built.
        [&] { QVERIFY2(SaveProjectFile(project_, GridWithRows(rows), error), qPrintable(error)); }();
        // The list has the shape of a command line, with the program name first and the project to
        // open second.
        auto form =
            std::make_unique<TMainForm>(dialogs_, FrontEndPaths{programFolder.isEmpty() ? program_ : programFolder},
                                        QStringList{QStringLiteral("MarineTKXproj"), project_});
        form->show();
        return form;
    }
    // The spy starts only here, after the run was started, so it sees a runFinished that comes
    // from the event loop but not one sent from within Run1Click. Tests in which the signal may
    // come sooner set up their own spy first. Returns false when the time is up.
    static bool WaitForRun(TMainForm& form, int seconds = 120) {
        QSignalSpy finished(&form, &TMainForm::runFinished);
        return finished.wait(seconds * 1000);
    }
    static std::vector<std::array<std::string, 7>> ThreeRows() {
        return {{"Harbour", "H-1", "15", "8.0", "2.5", "1", "32"},
                {"Harbour", "H-2", "15", "", "2.5", "1", "32"},  // no pH: the engine skips it
                {"Open coast", "C-1", "12", "8.1", "0.8", "0.6", "34"}};
    }

private slots:
    void init() {
        // Replacing the pointer deletes the folder of the test before, so no test sees the files
        // of another.
        dir_ = std::make_unique<QTemporaryDir>();
        // Drops the recorded dialogs and leftover answers; an empty Kinds() later means that this
        // test showed no dialog.
        dialogs_ = ScriptedDialogs();
        program_ = dir_->filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(program_ + QStringLiteral("/model")));
        // QFile::copy does not create folders, so the model folder has to exist by now. As each
        // test has its own copy of the engine, one may overwrite it and another may take away its
        // execute right.
        QVERIFY(QFile::copy(QStringLiteral(TKX_FAKE_ENGINE), program_ + QStringLiteral("/model/tkx_239")));
        QVERIFY(WriteAll(program_ + QStringLiteral("/model/") + kCriteriaParameters, "parameters"));
        QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("projects"))));
        project_ = dir_->filePath(QStringLiteral("projects/harbour.mtkx"));
        base_ = dir_->filePath(QStringLiteral("projects/harbour"));
    }

    void RunsTheEngineAndImportsTheCriteriaSheet() {
        auto form = Project(ThreeRows());
        form->Run1Click();
        // Run1Click returns while the engine is still working; the results come only after the
        // event loop has run.
        QVERIFY(form->Running());
        QVERIFY(WaitForRun(*form));
        QCOMPARE(dialogs_.Kinds(), QString());
        QVERIFY(!form->Running());

        // What the engine was given.
        const QString modelFolder = program_ + QStringLiteral("/model/");
        // The front end deletes the .scr and .tkx files after a run, so the .seen copies are the
        // evidence of what they held. The script is three lines ending in CR LF: parameter file,
        // input file and options. The comparison is byte for byte, down to the two spaces after
        // /M.
        QCOMPARE(ReadAll(base_ + QStringLiteral(".scr.seen")),
                 (modelFolder + kCriteriaParameters + QStringLiteral("\r\n") + base_ +
                  QStringLiteral(".tkx\r\n/W /Q /O1 /A4 /M  /L /K1 /NOTES /ZD365\r\n"))
                     .toUtf8());
        // The expected text comes from InputFileText too, so this checks that the grid reached the
        // engine complete and unchanged, not how the text is laid out.
        QCOMPARE(ReadAll(base_ + QStringLiteral(".tkx.seen")),
                 QByteArray::fromStdString(InputFileText(form->InputData(), "", 3)));
        // The temporary files are gone, the results stay.
        for (const char* gone : {".tkx", ".scr", ".wqc.txt"}) QVERIFY2(!QFile::exists(base_ + gone), gone);
        QVERIFY(QFile::exists(base_ + QStringLiteral(".wqc.xls")));

        CheckInputCopy(*form, form->InputData(), 3);
        SheetContents sheet;
        std::string error;
        QVERIFY2(ReadSheetFile((base_ + QStringLiteral(".wqc.xls")).toStdString(), sheet, error), error.c_str());
        const Grid& output = form->OutputData();
        // Observation k is in row k + 11 of the criteria sheet and in row k + 2 of the grid, and
        // sheet columns 3 to 5 become grid columns 10 to 12. For k = 1 and i = 0, sheet cell (12,
        // 3) goes to grid cell (3, 10).
        for (int k = 1; k <= 3; ++k) {
            QCOMPARE(Cell(output, k + 2, 8), QStringLiteral("ORQ WQC"));
            for (int i = 0; i < 3; ++i) {
                const SheetCell* cell = FindCell(sheet, k + 11, 3 + i);
                QVERIFY(cell != nullptr);
                // The grid holds only text, so a number has to pass through NumberText to compare
                // equal, while a text cell such as NA is taken as it is.
                QCOMPARE(Cell(output, k + 2, 10 + i), cell->Type == SheetCell::Kind::Number
                                                          ? QString::fromStdString(NumberText(cell->Number))
                                                          : QString::fromStdString(cell->Text));
            }
        }
        // Row 4 is observation 2, the one without a pH.
        QCOMPARE(Cell(output, 4, 10), QStringLiteral("NA"));

        QVERIFY(PageVisible(*form, QStringLiteral("Output")));
        QVERIFY(!PageVisible(*form, QStringLiteral("WorkSheet")));
        QVERIFY(PageVisible(*form, QStringLiteral("Chart")));
        QCOMPARE(form->Pages()->tabText(form->Pages()->currentIndex()), QStringLiteral("Output"));

        // The output sheet holds the output grid, one row and column further.
        SheetContents outputSheet;
        QVERIFY2(ReadSheetFile((base_ + QStringLiteral(".output.xls")).toStdString(), outputSheet, error),
                 error.c_str());
        // Grid cell (3, 10) moves by one each way to (4, 11). It came from cell (12, 3) of the
        // criteria sheet, so the comparison follows one number from the engine through the grid to
        // the written sheet. The loop above has already shown that cell (12, 3) exists.
        const SheetCell* fav = FindCell(outputSheet, 4, 11);
        QVERIFY(fav != nullptr && fav->Type == SheetCell::Kind::Number);
        QCOMPARE(fav->Number, FindCell(sheet, 12, 3)->Number);
        QVERIFY(FindCell(outputSheet, 2, 1) != nullptr && FindCell(outputSheet, 2, 1)->Text == "Obs");
        QVERIFY(!form->Modified());
        // New hides the results again.
        form->New1Click();
        QVERIFY(!PageVisible(*form, QStringLiteral("Output")));
        QVERIFY(!PageVisible(*form, QStringLiteral("Chart")));
    }

    // The output sheet as a workbook: LibreOffice reads back every cell of the output grid,
    // a number where the grid holds one, on a sheet named by the simulation.
    void RunWritesTheOutputWorkbook() {
        auto form = Project(ThreeRows());
        form->Run1Click();
        QVERIFY(WaitForRun(*form));
        QCOMPARE(dialogs_.Kinds(), QString());
        const ReadSheet sheet = ReadWithLibreOffice(base_ + QStringLiteral(".output.xlsx"), dir_->path());
        // Where LibreOffice cannot be started the test is skipped rather than failed.
        if (!sheet.Started) QSKIP(qPrintable(sheet.Log));
        QCOMPARE(sheet.Name, QStringLiteral("WQC"));
        const Grid& output = form->OutputData();
        std::size_t filled = 0;
        bool numbers = false;
        for (int row = 0; row < output.Rows; ++row) {
            for (int col = 0; col < output.Cols; ++col) {
                const std::string& text = output.At(row, col);
                // Cells are looked up by the grid's own row and column, without the shift of one
                // that FindCell needs for the .xls sheet.
                const auto found = sheet.Cells.find({row, col});
                const QByteArray where =
                    QStringLiteral("cell %1,%2 \"%3\"").arg(row).arg(col).arg(Cell(output, row, col)).toUtf8();
                // An empty grid text must have no cell at all in the workbook, not a cell with
                // empty text.
                if (text.empty()) {
                    QVERIFY2(found == sheet.Cells.end(), where.constData());
                    continue;
                }
                ++filled;
                QVERIFY2(found != sheet.Cells.end(), where.constData());
                const std::optional<double> number = ParseNumber(text);
                // ParseNumber decides the kind: text it can read must be stored as a number,
                // anything else, such as NA, as text.
                QVERIFY2(found->second.Number == number.has_value(), where.constData());
                if (number) {
                    // Rows 0 to 2 hold headings and units, so only a number from row 3 on, where
                    // the observations begin, counts as proof that values were compared.
                    numbers = numbers || row > 2;
                    // The tolerance is relative, so a value of 0 must come back as exactly 0.
                    QVERIFY2(std::abs(found->second.Value - *number) <= 1e-14 * std::abs(*number), where.constData());
                } else {
                    QCOMPARE(found->second.Text, QString::fromStdString(text));
                }
            }
        }
        // The loop looks only inside the grid; equal counts rule out further cells beyond its
        // edges.
        QCOMPARE(sheet.Cells.size(), filled);
        QVERIFY(numbers);
    }

    // An engine that fails: its message is shown, nothing of the run before passes for results.
    void AFailedRunShowsNoResults() {
        auto form = Project(ThreeRows());
        form->Run1Click();
        QVERIFY(WaitForRun(*form));
        QVERIFY(PageVisible(*form, QStringLiteral("Output")));
        // Kept from the good run to show at the end that the failed run did not touch the two
        // output files.
        const QByteArray outputSheet = ReadAll(base_ + QStringLiteral(".output.xls"));
        const QByteArray outputBook = ReadAll(base_ + QStringLiteral(".output.xlsx"));
        QVERIFY(!outputBook.isEmpty());
        QVERIFY(QFile::exists(base_ + QStringLiteral(".wqc.xls")));
        // Replaces the engine with a script that prints a progress line and a message and then
        // exits with status 1.
        QVERIFY(WriteAll(program_ + QStringLiteral("/model/tkx_239"),
                         "#!/bin/sh\necho 'Obs 1 of 3'\necho 'The disk is full.'\nexit 1\n"));
        // Without the execute right the run would end in the start error that
        // ReportsAnEngineThatCannotStart expects, and never reach the exit status.
        QVERIFY(QFile(program_ + QStringLiteral("/model/tkx_239"))
                    .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        form->Run1Click();
        QVERIFY(WaitForRun(*form));
        const QStringList errors = dialogs_.Texts(QStringLiteral("error"));
        // Checked first because errors[0] needs an entry; a failed QCOMPARE leaves the test before
        // that access.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("The model stopped with an error (exit status 1)")),
                 qPrintable(errors[0]));
        // The message follows the heading directly, so the line "Obs 1 of 3" was taken as progress
        // and not quoted as part of the error.
        QVERIFY2(errors[0].endsWith(QStringLiteral("The model reported:\nThe disk is full.")), qPrintable(errors[0]));
        QVERIFY(!PageVisible(*form, QStringLiteral("Output")));
        QVERIFY(!PageVisible(*form, QStringLiteral("Chart")));
        // Hiding the page is not enough: the first result cell, filled by the good run, must be
        // empty as well.
        QCOMPARE(Cell(form->OutputData(), 3, 10), QString());
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".wqc.xls")));  // the old results were removed first
        QCOMPARE(ReadAll(base_ + QStringLiteral(".output.xls")), outputSheet);
        QCOMPARE(ReadAll(base_ + QStringLiteral(".output.xlsx")), outputBook);
    }

    // After a run, a change of the inputs marks the results as those of the inputs as they were.
    void ChangedInputsMarkTheResultsOutOfDate() {
        auto form = Project(ThreeRows());
        form->Run1Click();
        QVERIFY(WaitForRun(*form));
        QVERIFY(!form->ResultsStale());
        form->InputModel()->setData(form->InputModel()->index(0, 3), QStringLiteral("8.2"), Qt::EditRole);
        QVERIFY(form->ResultsStale());
        form->Run1Click();  // saves, then runs again
        QVERIFY(WaitForRun(*form));
        QVERIFY(!form->ResultsStale());
        dialogs_.Answers = {Answer::No};
        form->New1Click();
        QVERIFY(!form->ResultsStale());
        QVERIFY(form->statusBar()->currentMessage().isEmpty());
    }

    // The real engine on a sample with a pH no water has: its row is NA and says why; the
    // criteria run gives monitoring benchmarks, under the table and in the chart.
    void RealEngineNotesAndBenchmarks() {
        const QString program = QStringLiteral(TKX_PROGRAM_DIR);
        // Four observations fill grid rows 3 to 6: a complete one, one with pH 15, one without pH
        // and one with copper below a limit. Row 7 stays blank, which puts the benchmarks in rows
        // 8 to 10.
        auto form = Project({{"Harbour", "H-1", "15", "8.0", "2.5", "1", "32"},
                             {"Harbour", "H-2", "15", "15", "2.5", "1", "32"},
                             {"Harbour", "H-3", "15", "", "2.5", "1", "32"},
                             {"Open coast", "C-1", "12", "8.1", "<0.3", "0.6", "34"}},
                            program);
        form->Run1Click();
        QVERIFY(WaitForRun(*form, 280));
        QCOMPARE(dialogs_.Kinds(), QString());
        const Grid& output = form->OutputData();
        QCOMPARE(Cell(output, 1, kNoteCol), QStringLiteral("Note"));
        QCOMPARE(Cell(output, 3, kNoteCol), QString());
        QVERIFY2(Cell(output, 4, kNoteCol).startsWith(QStringLiteral("pH: 15.0000 is outside 0 to 14")),
                 qPrintable(Cell(output, 4, kNoteCol)));
        QCOMPARE(Cell(output, 4, 10), QStringLiteral("NA"));
        QCOMPARE(Cell(output, 5, kNoteCol), QStringLiteral("Not computed: pH is empty or not above 0."));
        // The censored sample is computed and keeps its "<0.3".
        QCOMPARE(Cell(output, 6, kColCu), QStringLiteral("<0.3"));
        QVERIFY(Cell(output, 6, 10).toDouble() > 0);
        QCOMPARE(Cell(output, 6, kNoteCol), QString());
        const QString tkx = QString::fromUtf8(ReadAll(base_ + QStringLiteral(".notes.txt")));
        // The notes file begins with the observation number and a tab. H-2 is observation 2, and
        // its note stands in grid row 2 + 2 = 4.
        QVERIFY2(tkx.startsWith(QStringLiteral("2\t")), qPrintable(tkx));
        // Benchmarks once in 365 days: rows under the table, lines in the chart.
        QVERIFY2(Cell(output, 8, 1).startsWith(QStringLiteral("Acute")), qPrintable(Cell(output, 8, 1)));
        QVERIFY(Cell(output, 8, 2).toDouble() > 0);
        QVERIFY(Cell(output, 9, 1).startsWith(QStringLiteral("Chronic")));
        QVERIFY(Cell(output, 10, 1).contains(QStringLiteral("365")));
        // The chart writes the value in the short form, so the grid's full text is shortened
        // before the search.
        QVERIFY(form->Chart()->BenchmarkText().contains(QString::fromStdString(ShortNumberText(output.At(8, 2)))));
        // The grid shows 4 significant digits, the full value in the tool tip.
        const QModelIndex fav = form->OutputView()->model()->index(3, 10);
        QCOMPARE(fav.data(Qt::DisplayRole).toString(), QString::fromStdString(ShortNumberText(output.At(3, 10))));
        // Guards the tool tip check that follows: a value that is short to begin with would read
        // the same in the cell and in the tool tip.
        QVERIFY(Cell(output, 3, 10).size() > 6);
        QCOMPARE(fav.data(Qt::ToolTipRole).toString(), Cell(output, 3, 10));

        // Off: no /ZD, no benchmarks.
        form->BenchmarkBox()->setChecked(false);
        // The second run must also clear the benchmark rows and chart text that the first one
        // left.
        form->Run1Click();
        QVERIFY(WaitForRun(*form, 280));
        QCOMPARE(Cell(form->OutputData(), 8, 2), QString());
        QVERIFY(form->Chart()->BenchmarkText().isEmpty());
    }

    void CommandsWaitWhileTheEngineRunsAndCancelStopsIt() {
        // The engine inherits this variable when it starts. The delay and the eight rows leave
        // time to look at the window during the run and to cancel before the last row.
        qputenv("FAKE_ENGINE_DELAY_MS", "300");
        auto form = Project({{"A", "1", "15", "8", "2", "1", "30"},
                             {"A", "2", "15", "8", "2", "1", "30"},
                             {"A", "3", "15", "8", "2", "1", "30"},
                             {"A", "4", "15", "8", "2", "1", "30"},
                             {"A", "5", "15", "8", "2", "1", "30"},
                             {"A", "6", "15", "8", "2", "1", "30"},
                             {"A", "7", "15", "8", "2", "1", "30"},
                             {"A", "8", "15", "8", "2", "1", "30"}});
        // Set up before the run because the QTRY waits below turn the event loop, and a signal
        // arriving there would be lost to a later spy.
        QSignalSpy finished(form.get(), &TMainForm::runFinished);
        form->Run1Click();
        // The engine process has its own copy of the environment by now; clearing the variable
        // keeps the delay out of later tests.
        qunsetenv("FAKE_ENGINE_DELAY_MS");
        for (const char* name : {"Run", "Save", "Save as . . .", "Open", "New", "Import CSV . . ."}) {
            QVERIFY2(!form->Action(QString::fromLatin1(name))->isEnabled(), name);
        }
        QVERIFY(!(form->InputModel()->flags(form->InputModel()->index(0, 0)) & Qt::ItemIsEditable));
        // The progress bar follows the engine's "Obs k of N" lines as they come.
        QTRY_COMPARE_WITH_TIMEOUT(form->Progress()->maximum(), 8, 5000);
        // Cancel has to wait for this, as the end of the test expects a result for the first
        // observation.
        QTRY_VERIFY_WITH_TIMEOUT(form->Progress()->value() >= 1, 5000);
        form->CancelRunClick();
        // wait() counts only a signal that arrives while it waits, so Cancel must return first and
        // let the run end through the event loop.
        QVERIFY(finished.wait(20000));
        QVERIFY(!form->Running());
        // A run stopped by the user ends early too, but must not be reported as an error.
        QCOMPARE(dialogs_.Kinds(), QString());
        for (const char* name : {"Run", "Save", "Save as . . .", "Open", "New", "Import CSV . . ."}) {
            QVERIFY2(form->Action(QString::fromLatin1(name))->isEnabled(), name);
        }
        QVERIFY(form->InputModel()->flags(form->InputModel()->index(0, 0)) & Qt::ItemIsEditable);
        // The engine kept the rows it had written; the others have no results.
        const Grid& output = form->OutputData();
        // Observation k is in row k + 2: row 3 is the first, with a result, and row 10 the eighth,
        // which was never reached.
        QVERIFY(!Cell(output, 3, 10).isEmpty());
        QCOMPARE(Cell(output, 10, 10), QString());
        // The input row is copied even without results. Column 0 is the observation number, so
        // column 2 is the second field of the row, "8" for the last sample, and not its pH.
        QCOMPARE(Cell(output, 10, 2), QStringLiteral("8"));
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".tkx")));
    }

    void ClosingDuringARunAsksAndStopsTheEngine() {
        qputenv("FAKE_ENGINE_DELAY_MS", "500");
        auto form = Project(ThreeRows());
        form->Run1Click();
        qunsetenv("FAKE_ENGINE_DELAY_MS");
        QVERIFY(form->Running());
        // Refusing must leave both the window open and the engine running.
        dialogs_.Answers = {Answer::No};
        QVERIFY(!form->close());
        QVERIFY(form->Running());
        QCOMPARE(dialogs_.Texts(QStringLiteral("question")),
                 QStringList{QStringLiteral("The model is still running. Stop it and close the window?")});
        dialogs_.Answers = {Answer::Yes};
        // close() asks again, and the engine has to be stopped and the temporary files removed by
        // the time it returns, since no event loop runs between here and the checks.
        QVERIFY(form->close());
        QVERIFY(!form->Running());
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".tkx")));
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".scr")));
    }

    // A result file held open elsewhere stops the run before the engine starts.
    void StopsWhenAResultFileIsInUse_data() {
        // The criteria run is what a new window starts with, yet a lock on any of these four names
        // blocks it, the main sheet included.
        QTest::addColumn<QString>("suffix");
        QTest::newRow("output sheet") << ".output.xls";
        QTest::newRow("output workbook") << ".output.xlsx";
        QTest::newRow("criteria sheet") << ".wqc.xls";
        QTest::newRow("main sheet") << ".sim.xls";
    }
    void StopsWhenAResultFileIsInUse() {
        QFETCH(QString, suffix);
        auto form = Project(ThreeRows());
        const QString name = QStringLiteral("harbour") + suffix;
        QVERIFY(WriteAll(base_ + suffix, "old"));
        // LibreOffice marks an open document with such a file beside it. For the first data row
        // the name is .~lock.harbour.output.xls# in the projects folder.
        QVERIFY(WriteAll(dir_->filePath(QStringLiteral("projects/.~lock.") + name + QStringLiteral("#")), "lock"));
        form->Run1Click();
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("information"));
        QCOMPARE(dialogs_.Texts(QStringLiteral("information")),
                 QStringList{QStringLiteral("The File \"") + name +
                             QStringLiteral("\" is open. Please close before running.")});
        QVERIFY(!form->Running());
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".scr")));
        // The fake engine leaves this copy when it runs, so its absence shows that it was never
        // started.
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".scr.seen")));
        QVERIFY(QFile::exists(base_ + QStringLiteral(".tkx")));  // written before the check, left in place
        QCOMPARE(ReadAll(base_ + suffix), QByteArray("old"));
        QVERIFY(!PageVisible(*form, QStringLiteral("Output")));
    }

    void StopsWithoutEngineOrParameterFile_data() {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("message");
        QTest::newRow("engine") << "tkx_239"
                                << "TKX executable (tkx_239.exe) not found.";
        QTest::newRow("parameter file") << kCriteriaParameters
                                        << "Parameter file (Cu_Saltwater_ORQ_WQC_2016-06-29.dat) not found.";
    }
    void StopsWithoutEngineOrParameterFile() {
        QFETCH(QString, missing);
        QFETCH(QString, message);
        // init has put both files in place, so each data row lacks exactly one of them and must
        // get the message for that one.
        QVERIFY(QFile::remove(program_ + QStringLiteral("/model/") + missing));
        auto form = Project(ThreeRows());
        form->Run1Click();
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("error"));
        QCOMPARE(dialogs_.Texts(QStringLiteral("error")), QStringList{message});
        QVERIFY(!form->Running());
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".scr")));
    }

    void ReportsAnEngineThatCannotStart() {
        QFile engine(program_ + QStringLiteral("/model/tkx_239"));
        // The file is still there, so the check for a missing engine passes and the failure comes
        // from starting it. Error 13 is the system's "Permission denied".
        QVERIFY(engine.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        auto form = Project(ThreeRows());
        QSignalSpy finished(form.get(), &TMainForm::runFinished);
        form->Run1Click();
        // The failure may be signalled inside Run1Click or later from the event loop. wait() alone
        // would miss the first case, so the count is looked at before it.
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        QCOMPARE(dialogs_.Texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("Create Process Error #13: Permission denied")});
        QVERIFY(!form->Running());
        QVERIFY(form->Action(QStringLiteral("Run"))->isEnabled());
        // Unlike a run stopped by an open result file, one that fails at the start removes its
        // input file as well.
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".tkx")));
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".scr")));
    }

    void NamesCellsTheEngineCannotReadBeforeItStarts() {
        auto form = Project(
            {{"Harbour", "H-1", "15", "8.0", "2.5", "1", "32"}, {"Harbour", "H-2", "15", "8,1x", "2.5", "1", "32"}});
        form->Run1Click();
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("error"));
        // value(0) gives an empty string when no error was shown, so the comparison fails cleanly
        // where [0] would read past the end of the list.
        QCOMPARE(dialogs_.Texts(QStringLiteral("error")).value(0),
                 QStringLiteral("The model cannot read these cells. Please correct them before running.\n"
                                "Row 2, pH: \"8,1x\" is not a number."));
        // Cells are checked before the input file is written, so nothing is left behind.
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".tkx")));
        QVERIFY(!form->Running());
    }

    // The engine's criteria tables hold 1000 samples: more are refused before it starts.
    void RefusesACriteriaRunOfMoreThan1000Samples() {
        // One sample more than the limit, all copies of the same valid row, so that only their
        // number can be the reason for the refusal.
        std::vector<std::array<std::string, 7>> rows(1001, {"Bay", "B", "15", "8.1", "2.5", "1.2", "31"});
        auto form = Project(rows);
        form->Run1Click();
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("error"));
        QVERIFY(dialogs_.Texts(QStringLiteral("error"))
                    .value(0)
                    .startsWith(QStringLiteral("A criteria run holds at most 1000 samples; this project has 1001.")));
        QVERIFY(!form->Running());
    }

    void RefusesAnEmptyGrid() {
        // Labels alone do not make a sample: a row without any value counts as empty.
        auto form = Project({{"Labels only", "no values", "", "", "", "", ""}});
        form->Run1Click();
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("error"));
        QVERIFY(dialogs_.Texts(QStringLiteral("error"))
                    .value(0)
                    .startsWith(QStringLiteral("There are no samples to run.")));
        QVERIFY(!QFile::exists(base_ + QStringLiteral(".tkx")));
    }

    // The real engine of this build tree, in the program tree of the build folder, on three rows
    // of which the second has no pH.
    void RealEngineCriteriaRun() {
        const QString program = QStringLiteral(TKX_PROGRAM_DIR);
        const QString parameterFile = program + QStringLiteral("/model/") + kCriteriaParameters;
        // A missing parameter file is a failure here, whereas RealEngineMainTableRuns skips the
        // choices whose file is absent.
        QVERIFY2(QFile::exists(parameterFile), qPrintable(parameterFile));
        auto form = Project(ThreeRows(), program);
        form->Run1Click();
        QVERIFY(WaitForRun(*form, 280));
        QCOMPARE(dialogs_.Kinds(), QString());
        CheckInputCopy(*form, form->InputData(), 3);
        const Grid& output = form->OutputData();
        // Row 2 is the units row, where the mode column stays empty; the title is in row 1 and the
        // modes start in row 3.
        QCOMPARE(Cell(output, 2, 8), QString());
        for (int row = 3; row <= 5; ++row) QCOMPARE(Cell(output, row, 8), QStringLiteral("ORQ WQC"));

        // The result columns hold the criteria sheet's cells: titles in its row 10, then
        // observation k in row k + 11.
        SheetContents sheet;
        std::string error;
        QVERIFY2(ReadSheetFile((base_ + QStringLiteral(".wqc.xls")).toStdString(), sheet, error), error.c_str());
        // The first pair is written out to give the list its element type; the braces after it
        // could not supply one.
        for (const auto& [col, title] : {std::pair{3, "Final Acute Value"}, {4, "CMC"}, {5, "CCC"}}) {
            const SheetCell* cell = FindCell(sheet, 10, col);
            QVERIFY(cell != nullptr);
            QCOMPARE(QString::fromStdString(cell->Text), QString::fromLatin1(title));
        }
        for (int k = 1; k <= 3; ++k) {
            for (int i = 0; i < 3; ++i) {
                const SheetCell* cell = FindCell(sheet, k + 11, 3 + i);
                QVERIFY(cell != nullptr);
                const QString expected = cell->Type == SheetCell::Kind::Number
                                             ? QString::fromStdString(NumberText(cell->Number))
                                             : QString::fromStdString(cell->Text);
                QCOMPARE(Cell(output, k + 2, 10 + i), expected);
            }
        }
        for (int col = 10; col <= 12; ++col) QCOMPARE(Cell(output, 4, col), QStringLiteral("NA"));  // no pH

        // The complete rows have criteria: CMC = FAV / ACUTE_DIV, CCC = FAV / CHRONIC_DIV of the
        // parameter file.
        const QString parameters = QString::fromLatin1(ReadAll(parameterFile));
        // Finds the line that starts with the name in square brackets and returns the word after
        // it, so "[ACUTE_DIV] 2" would give 2. MultilineOption lets ^ match at the start of each
        // line and not just of the file. A name that is not found gives 0.
        const auto divisor = [&parameters](const char* name) {
            const QRegularExpression line(QStringLiteral("^\\[%1\\]\\s+(\\S+)").arg(QLatin1String(name)),
                                          QRegularExpression::MultilineOption);
            return line.match(parameters).captured(1).toDouble();
        };
        const double acuteDiv = divisor("ACUTE_DIV");
        const double chronicDiv = divisor("CHRONIC_DIV");
        // Also catches a divisor that was not found, as its 0 fails here before it is used.
        QVERIFY(acuteDiv > 1 && chronicDiv > acuteDiv);
        // Observations 1 and 3; row 4 between them holds NA and has no number to check.
        for (const int row : {3, 5}) {
            bool ok = false;
            const double fav = Cell(output, row, 10).toDouble(&ok);
            QVERIFY2(ok && fav > 0, qPrintable(Cell(output, row, 10)));
            // Multiplying back must give the FAV: with a FAV of 10, a divisor of 2 and a CMC of 5,
            // 5 * 2 / 10 - 1 is 0. The small tolerance leaves room for rounding in the division
            // and in the text.
            QVERIFY(std::fabs(Cell(output, row, 11).toDouble() * acuteDiv / fav - 1) < 1e-12);
            QVERIFY(std::fabs(Cell(output, row, 12).toDouble() * chronicDiv / fav - 1) < 1e-12);
        }
    }

    // The other choices read the engine's main text table (kept next to the project): the
    // dissolved copper of a search in column 5, the free copper in column 6.
    void RealEngineMainTableRuns_data() {
        QTest::addColumn<int>("choice");
        // Every choice but the criteria run, each with its own row of the simulation table.
        for (int choice = 0; choice < kCriteriaChoice; ++choice) {
            QTest::newRow(SimulationTable()[choice].ListItem.c_str()) << choice;
        }
    }
    void RealEngineMainTableRuns() {
        QFETCH(int, choice);
        const QString program = QStringLiteral(TKX_PROGRAM_DIR);
        const QString parameters = QString::fromStdString(SimulationTable()[choice].ParameterFile);
        if (!QFile::exists(program + QStringLiteral("/model/") + parameters)) {
            QSKIP(qPrintable(QStringLiteral("%1 is not in %2/model").arg(parameters, program)));
        }
        auto form = Project(ThreeRows(), program);
        // Has to come before Run1Click, as a new window would otherwise start the criteria run.
        form->SimulationList()->setCurrentIndex(choice);
        form->Run1Click();
        QVERIFY(WaitForRun(*form, 280));
        QCOMPARE(dialogs_.Kinds(), QString());
        CheckInputCopy(*form, form->InputData(), 3);
        const Grid& output = form->OutputData();
        // In these runs a sample without pH is marked in the mode column and its results stay
        // empty, where the criteria run writes NA.
        QCOMPARE(Cell(output, 4, 8), QStringLiteral("Incomplete"));
        for (int col = 10; col <= 12; ++col) QCOMPARE(Cell(output, 4, col), QString());
        QCOMPARE(Cell(output, 4, kNoteCol), QStringLiteral("Not computed: pH is empty or not above 0."));
        QCOMPARE(Cell(output, 3, kNoteCol), QString());
        // Text that is not a number gives 0, which the checks for first > 0 below turn into a
        // failure.
        const double first = Cell(output, 3, 10).toDouble();
        QStringList table =
            QString::fromUtf8(ReadAll(base_ + QStringLiteral(".sim.txt"))).split(QStringLiteral("\r\n"));
        // tableCell reads line obs + 5, so observation 3 needs index 8 and therefore at least 9
        // lines.
        QVERIFY(table.size() > 8);
        // Two labels of 22 characters come first, then columns of 15 starting with column 3.
        // Column 5 begins at 44 + 2 * 15 = 74 and column 6 at 89.
        const auto tableCell = [&table](int obs, int col) {  // col from 1, after the 22-wide labels
            return table[obs + 5].mid(2 * 22 + (col - 3) * 15, 15).trimmed();
        };
        const double dissolved = tableCell(1, 5).toDouble();
        if (choice == 0) {
            QCOMPARE(Cell(output, 3, 8), QStringLiteral("Speciation"));
            // Free copper, mol/L: some, but less than the dissolved 2.5 µg/L.
            QVERIFY2(first > 0 && first < 2.5e-6 / 63.546, qPrintable(Cell(output, 3, 10)));
            QCOMPARE(Cell(output, 3, 10), tableCell(1, 6));
        } else if (SimulationTable()[choice].Results == ResultKind::EC) {
            QCOMPARE(Cell(output, 1, 10), QStringLiteral("EC50"));
            QCOMPARE(Cell(output, 3, 8), QStringLiteral("Toxicity"));
            // Turns mol/L into µg/L: 1e-7 mol/L gives 6.3546. The texts are compared, so
            // regrouping the factors could change the last digit and fail the test.
            QCOMPARE(Cell(output, 3, 10), QString::fromStdString(NumberText(dissolved * 1000000 * 63.546)));
            QVERIFY2(first > 0, qPrintable(Cell(output, 3, 10)));
            // Near the bundled file's calibrated 11.22 ug/L (found without /M, which the front end adds).
            if (choice == 3) QVERIFY2(first > 8 && first < 15, qPrintable(Cell(output, 3, 10)));
            // Columns 11 and 12 are the EC50 divided by 1.15 and by 1.2; an EC50 of 11.5 would
            // give 10 in column 11.
            QVERIFY(std::fabs(first / Cell(output, 3, 11).toDouble() - 1.15) < 1e-12);
            QVERIFY(std::fabs(first / Cell(output, 3, 12).toDouble() - 1.2) < 1e-12);
        } else {
            QCOMPARE(Cell(output, 1, 10), QStringLiteral("ECL"));
            // Here the division by 1.2 is already in column 10: a dissolved 1e-7 mol/L gives
            // 6.3546 / 1.2 = 5.2955.
            QCOMPARE(Cell(output, 3, 10), QString::fromStdString(NumberText(dissolved * 1000000 * 63.546 / 1.2)));
        }
        QVERIFY(QFile::exists(base_ + QStringLiteral(".sim.txt")));
        QVERIFY(QFile::exists(base_ + QStringLiteral(".output.xls")));
        // The chart belongs to the criteria run, so it stays hidden for all of these choices.
        QVERIFY(!PageVisible(*form, QStringLiteral("Chart")));
    }
};

// The class is defined only in this source file, so other code gets the test as a plain QObject.
// It has no parent, and the caller takes ownership.
QObject* MakeRunTest() { return new RunTest; }

}  // namespace tkx::test

#include "Run.test.moc"
