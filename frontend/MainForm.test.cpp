/*
 * Drives a real main window through its public slots, key presses and grid actions, and checks the
 * results in three places: the grid, the files on disk and the log of dialogs shown. Modal dialogs
 * are replaced by a scripted object that the tests load beforehand with answers and file names and
 * read afterwards. Before each test that object is reset and a new temporary folder is made, so
 * expected paths, file lists and dialog logs start empty. Most tests build a window with one of
 * two helpers, one giving a plain window and the other a saved project with an unsaved edit, then
 * act and compare.
 */
#include "frontend/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

#include "frontend/AboutForm.h"
#include "frontend/GridModel.h"
#include "frontend/ProjectFile.h"
#include "frontend/TestSupport.h"

namespace tkx::test {

namespace {

// Written out as a literal, so a new version number has to be changed here and in the About check
// below. OwnVersionText() is compared with the end of this title.
const QString kTitle = QStringLiteral("ORQ Marine Cu WQC TKX version 0.6.2.39");
const QString kGuard = QStringLiteral("Contents have changed. Save file before closing?");

// `obs` counts from 1 and the grid's title rows come first, so observation 1 is at grid row
// kTitleRows.
QString Site(const TMainForm& form, int obs = 1) {
    return QString::fromStdString(form.InputData().At(obs + kTitleRows - 1, kColSite));
}

// The edit goes through the model as a cell editor's would, which is how the window learns of the
// change and becomes modified. The model has neither the title rows nor the Obs column, hence the
// minus one on both row and column. A failing QVERIFY leaves this helper but not the test that
// called it.
void TypeSite(TMainForm& form, const QString& text, int obs = 1) {
    GridModel* model = form.InputModel();
    QVERIFY(model->setData(model->index(obs - 1, kColSite - 1), text, Qt::EditRole));
}

// A project file whose first observation has the given site label.
void WriteProject(const QString& path, const std::string& site) {
    // The values follow the order of the file's columns after Obs: site, sample, temperature, pH,
    // Cu, DOC, salinity.
    Grid grid = GridWithRows({{site, "S-1", "15", "8.1", "2.5", "1.2", "31"}});
    QString error;
    QVERIFY2(SaveProjectFile(path, grid, error), qPrintable(error));
}

// A page is found by its tab text. An unknown name gives false just as a hidden page does, so a
// renamed tab has to be renamed in the tests that expect it hidden.
bool PageVisible(const TMainForm& form, const QString& name) {
    for (int i = 0; i < form.Pages()->count(); ++i) {
        if (form.Pages()->tabText(i) == name) return form.Pages()->isTabVisible(i);
    }
    return false;
}

// Copy and Paste are looked up among the actions attached to the input view. The text must match
// exactly; the result is null when nothing matches, and callers use it without checking.
QAction* GridAction(const TMainForm& form, const QString& text) {
    for (QAction* action : form.InputView()->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots as tests, with init() before each one and before each row of a
// `_data` table. The helpers above the slots section are therefore not taken for tests.
class MainFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Each window keeps a reference to this object, so it has to outlive them. Windows are local
    // to a test and are gone before init() assigns a fresh script to the same object.
    ScriptedDialogs dialogs_;

    QString Path(const QString& name) const { return dir_->filePath(name); }
    // The list is laid out like QCoreApplication::arguments(): the program name first, then
    // optionally a project file. The default therefore opens no project. The window is shown
    // because later checks look at its visibility and at keyboard focus.
    std::unique_ptr<TMainForm> Form(const QStringList& arguments = {QStringLiteral("MarineTKXproj")}) {
        auto form = std::make_unique<TMainForm>(dialogs_, FrontEndPaths{Path(QStringLiteral("program"))}, arguments);
        form->show();
        return form;
    }
    // A window with the saved project A.mtkx open and its first site label edited.
    std::unique_ptr<TMainForm> EditedProject() {
        // The file says "Saved" while the window says "Edited", so a test can tell whether a save
        // took place by looking for "Edited" in A.mtkx.
        WriteProject(Path(QStringLiteral("A.mtkx")), "Saved");
        auto form = Form({QStringLiteral("MarineTKXproj"), Path(QStringLiteral("A.mtkx"))});
        TypeSite(*form, QStringLiteral("Edited"));
        return form;
    }

private slots:
    // Assigning the new folder deletes the previous one with its files. The `program` subfolder
    // stands in for the program folder and starts empty, so there is no guide at first. Being a
    // folder, it does not show up where tests list the files in the temporary folder.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("program")));
        dialogs_ = ScriptedDialogs();
    }

    void StartsWithTheCriteriaSimulationOnTheInputsPage() {
        auto form = Form();
        QCOMPARE(form->TitleText(), kTitle);
        // Qt shows the placeholder [*] as an asterisk while the window is marked modified and
        // hides it otherwise. windowTitle() returns the raw text, so the placeholder is expected
        // in both states.
        QCOMPARE(form->windowTitle(), kTitle + QStringLiteral("[*]"));
        QCOMPARE(form->SimulationList()->currentText(), QStringLiteral("ORQ WQC"));
        QCOMPARE(form->SimulationList()->count(), 8);
        QVERIFY(form->SimulationList()->isEnabled());
        QCOMPARE(form->Pages()->currentIndex(), 0);
        QVERIFY(PageVisible(*form, QStringLiteral("Inputs")));
        // These pages stay hidden until there are results to show.
        for (const QString& page : {QStringLiteral("Output"), QStringLiteral("WorkSheet"), QStringLiteral("Chart")}) {
            QVERIFY2(!PageVisible(*form, page), qPrintable(page));
        }
        QVERIFY(!form->Modified());
        QVERIFY(form->ProjectFileName().isEmpty());
        QVERIFY(form->DescriptionBox()->text().isEmpty());
        QVERIFY(form->InputView()->isColumnHidden(kDescriptionCol - 1));
        // A column header joins the title and the unit with a line break.
        QCOMPARE(form->InputModel()->headerData(kColCu - 1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Cu\n\u00B5g/L"));
        // Header sections count from 0, so section 499 is labelled 500, the last row of a new
        // grid.
        QCOMPARE(form->InputModel()->headerData(499, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("500"));
        QVERIFY(dialogs_.Log.isEmpty());
        // The About window shows the version of the title.
        TAboutSplashForm about(form.get());
        QCOMPARE(about.windowTitle(), QStringLiteral("About This Program"));
        QCOMPARE(about.VersionLine(), QStringLiteral("Version 0.6.2.39"));
        // It says what the bundled parameter files are.
        bool saysSo = false;
        // Both phrases must be in the same label; finding them in two different labels would not
        // count.
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            saysSo = saysSo || (label->text().contains(QStringLiteral("calibrated examples")) &&
                                label->text().contains(QStringLiteral("model/README.md")));
        }
        QVERIFY(saysSo);
        QVERIFY(form->TitleText().endsWith(OwnVersionText()));
    }

    void TitleMarksAModifiedProject() {
        auto form = EditedProject();
        QVERIFY(form->Modified());
        QVERIFY(form->isWindowModified());
        QCOMPARE(form->windowTitle(),
                 kTitle + QStringLiteral(" - ") + Path(QStringLiteral("A.mtkx")) + QStringLiteral("[*]"));
        // The project already has a file, so Save writes it without a dialog, which the empty log
        // confirms.
        form->Save1Click();
        QVERIFY(!form->Modified());
        QVERIFY(!form->isWindowModified());
        QVERIFY(dialogs_.Log.isEmpty());
    }

    // Every path that can lose the grid asks first; each answer does what it says.
    void SaveGuard_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("answer");
        // Four ways of leaving the project times three answers make twelve rows, named like "New,
        // Yes".
        for (const char* path : {"New", "Open", "Exit", "close"}) {
            QTest::addRow("%s, Yes", path) << path << int(Answer::Yes);
            QTest::addRow("%s, No", path) << path << int(Answer::No);
            QTest::addRow("%s, Cancel", path) << path << int(Answer::Cancel);
        }
    }
    void SaveGuard() {
        QFETCH(QString, path);
        QFETCH(int, answer);
        auto form = EditedProject();
        WriteProject(Path(QStringLiteral("B.mtkx")), "Other");
        dialogs_.Answers = {Answer(answer)};
        // The name is scripted for all four paths, but just Open asks for one.
        dialogs_.OpenNames = {Path(QStringLiteral("B.mtkx"))};
        if (path == QStringLiteral("New")) form->New1Click();
        if (path == QStringLiteral("Open")) form->Open1Click();
        if (path == QStringLiteral("Exit")) form->Exit1Click();
        if (path == QStringLiteral("close")) form->close();

        // Exit ends in closing the window, and closing has the save guard as well. Comparing with
        // a list of exactly one question also shows that the user is not asked twice.
        QCOMPARE(dialogs_.Texts(QStringLiteral("question")), QStringList{kGuard});
        const bool saved = ReadAll(Path(QStringLiteral("A.mtkx"))).contains("Edited");
        QCOMPARE(saved, Answer(answer) == Answer::Yes);
        const bool goesOn = Answer(answer) != Answer::Cancel;
        // After No the edit is dropped and the window must count as unmodified too, although
        // nothing was saved. Only Cancel leaves the flag set.
        QCOMPARE(form->Modified(), !goesOn);
        if (!goesOn) {
            QVERIFY(form->isVisible());
            QCOMPARE(Site(*form), QStringLiteral("Edited"));
            QCOMPARE(form->ProjectFileName(), Path(QStringLiteral("A.mtkx")));
            // Kinds() lists the dialogs in the order shown. With "question" alone, Open stopped at
            // the guard and did not reach its file dialog.
            QCOMPARE(dialogs_.Kinds(), QStringLiteral("question"));
        } else if (path == QStringLiteral("New")) {
            QCOMPARE(Site(*form), QString());
            QVERIFY(form->ProjectFileName().isEmpty());
            QCOMPARE(form->TitleText(), kTitle);
        } else if (path == QStringLiteral("Open")) {
            QCOMPARE(Site(*form), QStringLiteral("Other"));
            QCOMPARE(form->TitleText(), kTitle + QStringLiteral(" - ") + Path(QStringLiteral("B.mtkx")));
        } else {
            // Closing must hide the window, not delete it: the test still asks it for its state,
            // and its unique_ptr deletes it at the end.
            QVERIFY(!form->isVisible());
        }
    }

    // Yes on a project without a file shows the save dialog; cancelling it keeps everything.
    void YesWithANeverSavedProjectAndTheDialogCancelled_data() {
        QTest::addColumn<QString>("path");
        for (const char* path : {"New", "Open", "Exit", "close"}) QTest::newRow(path) << path;
    }
    void YesWithANeverSavedProjectAndTheDialogCancelled() {
        QFETCH(QString, path);
        auto form = Form();
        TypeSite(*form, QStringLiteral("Typed"));
        // No save name is scripted, which makes the save dialog act as cancelled.
        dialogs_.Answers = {Answer::Yes};
        if (path == QStringLiteral("New")) form->New1Click();
        if (path == QStringLiteral("Open")) form->Open1Click();
        if (path == QStringLiteral("Exit")) form->Exit1Click();
        if (path == QStringLiteral("close")) form->close();
        // The list ends with the save dialog, so a cancelled save stops the whole action, for Open
        // before its own dialog appears.
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("question,save"));
        QVERIFY(form->isVisible());
        QVERIFY(form->Modified());
        QCOMPARE(Site(*form), QStringLiteral("Typed"));
        QVERIFY(form->ProjectFileName().isEmpty());
        // Cancelling must not leave even an empty file behind.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{});
    }

    void SaveAsOntoAnExistingFileAnsweredCancelChangesNothing() {
        auto form = EditedProject();
        const QString other = Path(QStringLiteral("X.mtkx"));
        QVERIFY(WriteAll(other, "keep me"));
        const QByteArray before = ReadAll(Path(QStringLiteral("A.mtkx")));
        dialogs_.SaveNames = {other};
        // This answers the overwrite question, which is put as Ok or Cancel, unlike the save guard
        // with its Yes, No and Cancel.
        dialogs_.Answers = {Answer::Cancel};
        form->SaveAsClick();
        // The question gives the file name without its folder.
        QCOMPARE(dialogs_.Texts(QStringLiteral("question")),
                 QStringList{QStringLiteral("Overwrite existing file X.mtkx?")});
        QCOMPARE(ReadAll(other), QByteArray("keep me"));
        QCOMPARE(ReadAll(Path(QStringLiteral("A.mtkx"))), before);
        // The project name may change only after the overwrite is accepted. If it were set
        // earlier, the next Save would go to X.mtkx without asking.
        QCOMPARE(form->ProjectFileName(), Path(QStringLiteral("A.mtkx")));
        QCOMPARE(form->TitleText(), kTitle + QStringLiteral(" - ") + Path(QStringLiteral("A.mtkx")));
        QVERIFY(form->Modified());
        // A later Save writes the project's own file, not the one the user refused.
        form->Save1Click();
        QCOMPARE(ReadAll(other), QByteArray("keep me"));
        QVERIFY(ReadAll(Path(QStringLiteral("A.mtkx"))).contains("Edited"));
        QVERIFY(!form->Modified());
    }

    void SaveAsOntoAnExistingFileAnsweredOk() {
        auto form = EditedProject();
        const QString other = Path(QStringLiteral("X.mtkx"));
        QVERIFY(WriteAll(other, "old"));
        dialogs_.SaveNames = {other};
        dialogs_.Answers = {Answer::Ok};
        form->SaveAsClick();
        QVERIFY(ReadAll(other).contains("Edited"));
        // Save as moves the project to the new file and leaves the old file as last saved.
        QVERIFY(!ReadAll(Path(QStringLiteral("A.mtkx"))).contains("Edited"));
        QCOMPARE(form->ProjectFileName(), other);
        QCOMPARE(form->TitleText(), kTitle + QStringLiteral(" - ") + other);
        QVERIFY(!form->Modified());
    }

    void SaveAsOntoANewFileAsksNothingAndAddsTheExtension() {
        auto form = Form();
        TypeSite(*form, QStringLiteral("Typed"));
        // The name has no extension; .mtkx is added, giving new.mtkx. That file does not exist, so
        // no overwrite question follows.
        dialogs_.SaveNames = {Path(QStringLiteral("new"))};
        form->SaveAsClick();
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("save"));
        QCOMPARE(form->ProjectFileName(), Path(QStringLiteral("new.mtkx")));
        QVERIFY(ReadAll(Path(QStringLiteral("new.mtkx"))).contains("Typed"));
        QVERIFY(!form->Modified());
    }

    void SaveWithoutAFileNameAsksForOne() {
        auto form = Form();
        TypeSite(*form, QStringLiteral("Typed"));
        form->Save1Click();  // dialog cancelled
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("save"));
        QVERIFY(form->Modified());
        QVERIFY(form->ProjectFileName().isEmpty());
        dialogs_.SaveNames = {Path(QStringLiteral("first.mtkx"))};
        // After the cancelled attempt the project still has no file, so the second Save asks again
        // and this time gets a name.
        form->Save1Click();
        QCOMPARE(form->ProjectFileName(), Path(QStringLiteral("first.mtkx")));
        QCOMPARE(form->TitleText(), kTitle + QStringLiteral(" - ") + Path(QStringLiteral("first.mtkx")));
        QVERIFY(!form->Modified());
    }

    void DescriptionTravelsInTheProjectFile() {
        auto form = Form();
        // The comma and the quotes force CSV quoting, and the micro sign shows that the file is
        // written as UTF-8.
        const QString description = QStringLiteral("Harbour, \"inner\" basin \u00B5g");
        QTest::keyClicks(form->DescriptionBox(), description);
        QVERIFY(form->Modified());
        // The description is kept in the grid itself, in the first title row, and so goes into the
        // file with the header line.
        QCOMPARE(QString::fromStdString(form->InputData().At(0, kDescriptionCol)), description);
        dialogs_.SaveNames = {Path(QStringLiteral("d.mtkx"))};
        form->Save1Click();
        const QByteArray file = ReadAll(Path(QStringLiteral("d.mtkx")));
        // The field is enclosed in quotes and each inner quote is doubled, so "inner" becomes
        // ""inner"". The micro sign is the two bytes C2 B5, and the line ends with CR LF.
        QVERIFY(
            file.startsWith("Obs,Site Label,Sample Label,Temperature,pH,Cu,DOC,Salinity,"
                            "\"Harbour, \"\"inner\"\" basin \xC2\xB5g\"\r\n"));
        // The project was just saved, so neither New nor the Open below raises the guard; the log
        // at the end holds just "save,open".
        form->New1Click();
        QVERIFY(form->DescriptionBox()->text().isEmpty());
        dialogs_.OpenNames = {Path(QStringLiteral("d.mtkx"))};
        form->Open1Click();
        QCOMPARE(form->DescriptionBox()->text(), description);
        // Loading fills the description box, and that change of text must not count as an edit by
        // the user.
        QVERIFY(!form->Modified());
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("save,open"));
    }

    void OpensAProjectGivenOnTheCommandLine() {
        WriteProject(Path(QStringLiteral("cmd.mtkx")), "From the command line");
        // The argument below is a relative name, resolved against the working directory. The title
        // must nevertheless show the full path.
        QDir::setCurrent(dir_->path());
        auto form = Form({QStringLiteral("MarineTKXproj"), QStringLiteral("cmd.mtkx")});
        QCOMPARE(form->TitleText(), kTitle + QStringLiteral(" - ") + Path(QStringLiteral("cmd.mtkx")));
        QCOMPARE(Site(*form), QStringLiteral("From the command line"));
        QVERIFY(!form->Modified());
        QVERIFY(dialogs_.Log.isEmpty());

        auto missing = Form({QStringLiteral("MarineTKXproj"), Path(QStringLiteral("absent.mtkx"))});
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("error"));
        // Only the start of the message is compared; what follows the path is left open.
        QVERIFY(dialogs_.Log[0].Text.startsWith(QStringLiteral("Cannot open ") + Path(QStringLiteral("absent.mtkx"))));
        // After a failed open the window is still usable, as a project without a file.
        QCOMPARE(missing->TitleText(), kTitle);
        QVERIFY(missing->ProjectFileName().isEmpty());
    }

    // The choice is kept in the project's hidden unit-row cell; the default leaves the file as
    // older versions wrote it. Alt+C puts the focus on the list.
    void KeepsTheSimulationChoiceWithTheProject() {
        auto form = Form();
        QTest::keyClick(form.get(), Qt::Key_C, Qt::AltModifier);
        // Focus may arrive only after events have been processed, so the check is repeated for a
        // while.
        QTRY_VERIFY(form->SimulationList()->hasFocus());
        const QString path = Path(QStringLiteral("choice.mtkx"));
        dialogs_.SaveNames = {path};
        form->Save1Click();
        // With the default choice the saved file must equal the text of a fresh input grid byte
        // for byte.
        QCOMPARE(ReadAll(path), QByteArray::fromStdString(ProjectText(NewInputGrid())));
        form->SimulationList()->setCurrentIndex(3);
        // setCurrentIndex() does not emit activated(), which Qt sends for a choice by the user, so
        // the test emits it to act as one.
        emit form->SimulationList()->activated(3);
        QVERIFY(form->Modified());
        QVERIFY(!form->BenchmarkBox()->isEnabled());
        form->Save1Click();
        auto reopened = Form({QStringLiteral("MarineTKXproj"), path});
        QCOMPARE(reopened->SimulationList()->currentIndex(), 3);
        // The cell holds the name of the simulation, not its position in the list.
        QCOMPARE(QString::fromStdString(reopened->InputData().At(1, kDescriptionCol)),
                 QStringLiteral("Mytilus edulis"));
    }

    // A file that is no project is refused; the project in the window stays.
    void OpeningAFileThatIsNoProjectKeepsTheCurrentOne() {
        WriteProject(Path(QStringLiteral("cmd.mtkx")), "From the command line");
        auto form = Form({QStringLiteral("MarineTKXproj"), Path(QStringLiteral("cmd.mtkx"))});
        QVERIFY(WriteAll(Path(QStringLiteral("letter.mtkx")), "Dear colleague,\r\nhere are the samples.\r\n"));
        dialogs_.Log.clear();
        dialogs_.OpenNames = {Path(QStringLiteral("letter.mtkx"))};
        form->Open1Click();
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("open,error"));
        // value(0) gives an empty string when no error was shown, so the check fails properly
        // instead of reading past the end of the list.
        QVERIFY(dialogs_.Texts(QStringLiteral("error")).value(0).contains(QStringLiteral("is not a project file")));
        QCOMPARE(Site(*form), QStringLiteral("From the command line"));
        QCOMPARE(form->ProjectFileName(), Path(QStringLiteral("cmd.mtkx")));
    }

    void SaysWhatABadProjectFileLacked() {
        QByteArray bytes = QByteArray::fromStdString(ProjectText(GridWithRows({{"Bay", "1", "", "", "", "", ""}})));
        // The three zero bytes go right after the first line break, at the start of the second
        // line. The header line stays intact, so the file is still recognised as a project.
        bytes.insert(bytes.indexOf('\n') + 1, QByteArray(3, '\0'));
        QVERIFY(WriteAll(Path(QStringLiteral("bin.mtkx")), bytes));
        auto form = Form();
        dialogs_.OpenNames = {Path(QStringLiteral("bin.mtkx"))};
        form->Open1Click();
        // A damaged project is loaded as far as possible and reported as information, whereas a
        // file that is no project ends in an error and is not loaded.
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("open,information"));
        const QString message = dialogs_.Texts(QStringLiteral("information")).value(0);
        QVERIFY2(message.startsWith(QStringLiteral("bin.mtkx was not read completely:\nThe file holds binary data")),
                 qPrintable(message));
        QCOMPARE(Site(*form), QStringLiteral("Bay"));
    }

    void RunOnANeverSavedProjectAsksForAFileFirst_data() {
        QTest::addColumn<bool>("typed");
        QTest::newRow("empty grid") << false;
        QTest::newRow("typed grid") << true;
    }
    void RunOnANeverSavedProjectAsksForAFileFirst() {
        QFETCH(bool, typed);
        auto form = Form();
        if (typed) TypeSite(*form, QStringLiteral("Typed"));
        form->Run1Click();
        // No save name is scripted, so the save dialog counts as cancelled and the run stops with
        // the error. This holds for an unmodified grid too, as a run needs a project file.
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("save,error"));
        QCOMPARE(dialogs_.Texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("Must save to a file before running model.")});
        // The failed attempt must neither set nor clear the modified flag.
        QCOMPARE(form->Modified(), typed);
        QVERIFY(!form->Running());
        QVERIFY(!PageVisible(*form, QStringLiteral("Output")));
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{});
    }

    void GuideOpensOnlyWhenItIsThere() {
        auto form = Form();
        form->Guide1Click();
        QCOMPARE(dialogs_.Texts(QStringLiteral("error")), QStringList{QStringLiteral("User Guide not found.")});
        QVERIFY(dialogs_.OpenedDocuments.isEmpty());
        const QString guide = Path(QStringLiteral("program/User_Guide.pdf"));
        // The window checks only that the file exists, so a few bytes are enough.
        QVERIFY(WriteAll(guide, "%PDF-1.4"));
        form->Guide1Click();
        QCOMPARE(dialogs_.OpenedDocuments, QStringList{guide});
        // A document that opens is recorded in OpenedDocuments and adds nothing to the dialog log,
        // which still holds just the first error.
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("error"));
        // Where no program opens it, the window says where it is.
        dialogs_.OpensDocuments = false;
        form->Guide1Click();
        QCOMPARE(dialogs_.Kinds(), QStringLiteral("error,information"));
        QVERIFY(dialogs_.Texts(QStringLiteral("information")).value(0).endsWith(guide));
    }

    void ImportsObservationsFromCsv() {
        const QString csv = Path(QStringLiteral("samples.csv"));
        // Columns are matched by title, not position: pH comes first here. With semicolons as
        // separators the comma is a decimal sign, so 8,1 arrives in the grid as 8.1.
        QVERIFY(WriteAll(csv, "pH;Site Label;Sample Label;Temperature;Cu;DOC;Salinity\n8,1;Bay;B-1;15;2,5;1,2;31\n"));
        auto form = EditedProject();
        // Saving first clears the modified flag, so the checks below show whether the import
        // itself set it.
        form->Save1Click();
        dialogs_.OpenNames = {csv};
        dialogs_.Answers = {Answer::Cancel};
        form->ImportCsvClick();
        // Only filled observations are counted: the grid has hundreds of rows, but the question
        // speaks of 1 sample.
        QCOMPARE(dialogs_.Texts(QStringLiteral("question")),
                 QStringList{QStringLiteral("Replace the 1 samples in the grid with the 1 samples of samples.csv?")});
        QCOMPARE(Site(*form), QStringLiteral("Edited"));
        QVERIFY(!form->Modified());

        dialogs_.OpenNames = {csv};
        dialogs_.Answers = {Answer::Ok};
        form->ImportCsvClick();
        QCOMPARE(Site(*form), QStringLiteral("Bay"));
        QCOMPARE(QString::fromStdString(form->InputData().At(kTitleRows, kColPH)), QStringLiteral("8.1"));
        QVERIFY(form->Modified());

        QVERIFY(WriteAll(csv, "Site Label,Sample Label,Temperature,pH,Cu,DOC,Salinity\nNew,1,15,high,1,1,30\n"));
        dialogs_.Log.clear();
        dialogs_.OpenNames = {csv};
        form->ImportCsvClick();
        QCOMPARE(dialogs_.Texts(QStringLiteral("error")),
                 QStringList{
                     QStringLiteral("samples.csv cannot be imported. Line 2, column pH: \"high\" is not a number.")});
        QCOMPARE(Site(*form), QStringLiteral("Bay"));
    }

    // A CSV to import that is no regular file, or far too large, is refused before it is read.
    void RefusesACsvThatIsNoFileOrFarTooLarge() {
        const QString huge = Path(QStringLiteral("huge.csv"));
        {
            QFile file(huge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("Site Label,Sample Label,Temperature,pH,Cu,DOC,Salinity\n") > 0);
            // Growing the file to one byte over the limit saves writing out all that content. The
            // valid header stays at the start, so size is the only reason to refuse it. The block
            // closes the file before the window looks at it.
            QVERIFY(file.resize(kMaxProjectFileBytes + 1));
        }
        auto form = Form();
        // /dev/zero has no end, so an import that simply read to the end of the file would not
        // return.
        for (const QString& name : {QStringLiteral("/dev/zero"), huge}) {
            dialogs_.Log.clear();
            dialogs_.OpenNames = {name};
            form->ImportCsvClick();
            QCOMPARE(dialogs_.Kinds(), QStringLiteral("open,error"));
            QVERIFY2(dialogs_.Texts(QStringLiteral("error")).value(0).startsWith(name),
                     qPrintable(dialogs_.Log.last().Text));
            QVERIFY(!form->Modified());
        }
    }

    void CopiesAndPastesRectangularRanges() {
        auto form = Form();
        QTableView* view = form->InputView();
        GridModel* model = form->InputModel();
        // A block pasted at row 499 makes the grid grow for its third row.
        QApplication::clipboard()->setText(QStringLiteral("A\tB\r\nC\tD\r\nE\tF\r\n"));
        // Model row 498 is observation 499. The three pasted rows land in observations 499, 500
        // and 501, one more than a new grid has.
        view->setCurrentIndex(model->index(498, 0));
        GridAction(*form, QStringLiteral("Paste"))->trigger();
        QCOMPARE(Site(*form, 499), QStringLiteral("A"));
        // kInputRows includes the title rows, so its last row is observation 500, the second row
        // of the block.
        QCOMPARE(QString::fromStdString(form->InputData().At(kInputRows - 1, kColSample)), QStringLiteral("D"));
        QCOMPARE(Site(*form, 501), QStringLiteral("E"));
        // More than 501 rows means that an empty row is left below the last pasted one.
        QVERIFY(model->rowCount() > 501);
        // Added rows must also get their number in the Obs column; the last one carries the row
        // count.
        QCOMPARE(QString::fromStdString(form->InputData().At(model->rowCount() + kTitleRows - 1, kColObs)),
                 QString::number(model->rowCount()));
        QVERIFY(form->Modified());
        // Typing in the last row makes room below it too.
        const int rows = model->rowCount();
        QVERIFY(model->setData(model->index(rows - 1, 2), QStringLiteral("15"), Qt::EditRole));
        QVERIFY(model->rowCount() > rows);

        view->selectionModel()->select(QItemSelection(model->index(498, 0), model->index(499, 1)),
                                       QItemSelectionModel::ClearAndSelect);
        GridAction(*form, QStringLiteral("Copy"))->trigger();
        // Copied text separates cells by tabs and ends each row, the last included, with a single
        // line feed. Pasting above also took CR LF.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("A\tB\nC\tD\n"));

        // One value pasted onto a selection fills it.
        QApplication::clipboard()->setText(QStringLiteral("35\n"));
        view->selectionModel()->select(
            QItemSelection(model->index(0, kColSalinity - 1), model->index(2, kColSalinity - 1)),
            QItemSelectionModel::ClearAndSelect);
        GridAction(*form, QStringLiteral("Paste"))->trigger();
        // Grid row obs + 1 is the same row that Site() reads, since there are two title rows. The
        // check after the loop looks at observation 4, just below the selection, which must stay
        // empty.
        for (int obs = 1; obs <= 3; ++obs) {
            QCOMPARE(QString::fromStdString(form->InputData().At(obs + 1, kColSalinity)), QStringLiteral("35"));
        }
        QCOMPARE(QString::fromStdString(form->InputData().At(5, kColSalinity)), QString());
        // Nothing reaches the hidden description column.
        QApplication::clipboard()->setText(QStringLiteral("x\ty\tz\n"));
        // The three selected cells are dropped so that the current cell decides where the next
        // block goes.
        view->selectionModel()->clearSelection();
        // This is the DOC column: x goes into DOC and y into salinity, replacing the 35. The z
        // would fall into the description column and is discarded.
        view->setCurrentIndex(model->index(0, kColSalinity - 2));
        GridAction(*form, QStringLiteral("Paste"))->trigger();
        QCOMPARE(QString::fromStdString(form->InputData().At(kTitleRows, kColSalinity)), QStringLiteral("y"));
        QCOMPARE(QString::fromStdString(form->InputData().At(kTitleRows, kDescriptionCol)), QString());
    }

    // Typing a column of values: Enter confirms a cell and goes to the one below, as in a
    // spreadsheet; Escape drops the typing and stays.
    void EnterConfirmsACellAndMovesDown() {
        auto form = Form();
        QTableView* view = form->InputView();
        GridModel* model = form->InputModel();
        const int temperature = kColTemperature - 1;
        const auto openEditor = [view]() -> QLineEdit* {  // closed editors linger until deleted
            for (QLineEdit* editor : view->viewport()->findChildren<QLineEdit*>()) {
                if (editor->isVisible()) return editor;
            }
            return nullptr;
        };
        // Types into the current cell and ends with the given key. The old content is selected
        // first so that the typing replaces it. The delegate closes the editor through the event
        // loop, so the wait is needed before the current cell and the grid are checked.
        const auto type = [&](const QString& text, Qt::Key end) {
            view->edit(view->currentIndex());
            QLineEdit* editor = openEditor();
            QVERIFY(editor != nullptr);
            editor->selectAll();
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, end);
            QTRY_VERIFY(openEditor() == nullptr);
        };
        view->setCurrentIndex(model->index(0, temperature));
        type(QStringLiteral("15"), Qt::Key_Return);
        QCOMPARE(view->currentIndex(), model->index(1, temperature));
        // Key_Return is the main key and Key_Enter the one on the keypad; both must confirm and
        // move down.
        type(QStringLiteral("16"), Qt::Key_Enter);
        QCOMPARE(view->currentIndex(), model->index(2, temperature));
        type(QStringLiteral("17"), Qt::Key_Escape);
        QCOMPARE(view->currentIndex(), model->index(2, temperature));
        // The first pair spells out the type and the braces after it follow. Observation 3 is
        // expected empty because its 17 was ended with Escape.
        for (const auto& [obs, value] : {std::pair{1, "15"}, {2, "16"}, {3, ""}}) {
            QCOMPARE(QString::fromStdString(form->InputData().At(obs + kTitleRows - 1, kColTemperature)),
                     QString::fromLatin1(value));
        }
        QVERIFY(form->Modified());
        // Enter on a cell that is not being edited moves on too, and stops at the last row.
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(view->currentIndex(), model->index(3, temperature));
        // In the last row there is nothing below to move to, so Enter leaves the current cell
        // where it is.
        view->setCurrentIndex(model->index(model->rowCount() - 1, temperature));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(view->currentIndex(), model->index(model->rowCount() - 1, temperature));
    }
};

// The class is defined in this source file, so a test runner elsewhere gets it through this
// function. The object has no parent and belongs to the caller.
QObject* MakeMainFormTest() { return new MainFormTest; }

}  // namespace tkx::test

#include "MainForm.test.moc"
