/*
 * Builds the main window and carries a project through editing, saving, running the engine and
 * showing results. The input model holds the project, with the description and the simulation
 * choice in a hidden column, so that one grid is what gets saved and run. Run1Click insists on a
 * saved project and hands a request to EngineRun, whose signals come back to RunProgress and
 * RunEnded; the latter shows the results or clears them. Two flags tie the rest together:
 * modified_ makes SaveGuard ask before work is lost, and resultsStale_ marks results that no
 * longer match the inputs.
 */
#include "frontend/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "formats/Biff2Reader.h"
#include "frontend/AboutForm.h"
#include "frontend/ChartData.h"
#include "frontend/CriteriaChart.h"
#include "frontend/CsvImport.h"
#include "frontend/Dialogs.h"
#include "frontend/GridModel.h"
#include "frontend/InputFile.h"
#include "frontend/NumberCell.h"
#include "frontend/ProjectFile.h"
#include "frontend/ResultImport.h"
#include "frontend/SheetView.h"
#include "frontend/SimulationTable.h"

#ifndef TKX_VERSION_TEXT
#define TKX_VERSION_TEXT ""
#endif

namespace tkx {

namespace {

// These values are used as tab indexes, so they must follow the order of the addTab calls in
// CreatePages.
enum Page { kInputsPage = 0, kOutputPage = 1, kWorkSheetPage = 2, kChartPage = 3 };

const QString kTitleStart = QStringLiteral("ORQ Marine Cu WQC TKX version ");
const QString kProjectFilter = QStringLiteral("Marine TKX files (*.mtkx)");
const QString kProjectSuffix = QStringLiteral("mtkx");
constexpr int kDefaultExceedanceDays = 365;

// The simulation choice a project keeps in its hidden unit-row cell; the criteria run when empty
// or unknown.
int StoredChoice(const Grid& input) {
    // The project stores the list text, not an index: reordering SimulationTable leaves saved
    // projects intact, while renaming an entry makes projects that hold the old text fall back to
    // the criteria run.
    const std::string stored = Trimmed(input.At(1, kDescriptionCol));
    for (int i = 0; i < static_cast<int>(SimulationTable().size()); ++i) {
        if (SimulationTable()[i].ListItem == stored) return i;
    }
    return kCriteriaChoice;
}

// The selected rectangle of a view (model rows and columns), or false when nothing is selected.
bool SelectedRect(const QTableView* view, int& top, int& left, int& bottom, int& right) {
    // The result is the box around the selected cells, so cells between them belong to it even if
    // they are not selected: (0,0) and (2,3) give rows 0 to 2 and columns 0 to 3. With no
    // selection the current cell stands for it.
    const QModelIndexList cells = view->selectionModel()->selectedIndexes();
    if (cells.isEmpty()) {
        const QModelIndex current = view->currentIndex();
        if (!current.isValid()) return false;
        top = bottom = current.row();
        left = right = current.column();
        return true;
    }
    top = left = INT_MAX;
    bottom = right = -1;
    for (const QModelIndex& cell : cells) {
        top = std::min(top, cell.row());
        bottom = std::max(bottom, cell.row());
        left = std::min(left, cell.column());
        right = std::max(right, cell.column());
    }
    return true;
}

}  // namespace

QString OwnVersionText() { return QStringLiteral(TKX_VERSION_TEXT); }

// The order matters: the menus use the actions, and SetModified, UpdateTitle and LoadProject need
// the finished pages. LoadProject comes last because it fills the grid, changes the title and may
// open a message.
TMainForm::TMainForm(Dialogs& dialogs, FrontEndPaths paths, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), paths_(std::move(paths)), engineRun_(new EngineRun(this)) {
    connect(engineRun_, &EngineRun::progress, this, &TMainForm::RunProgress);
    connect(engineRun_, &EngineRun::finished, this, &TMainForm::RunEnded);
    CreateActions();
    CreateMenus();
    CreatePages();
    CreateRunBar();
    resize(1040, 660);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Puts the window's middle on the screen's middle: for a screen centre of (960, 520) and a
        // window of 1040 by 660, whose centre is (519, 329), the corner goes to (441, 191).
        move(screen->availableGeometry().center() - rect().center());
    }
    SetModified(false);
    UpdateTitle();
    // Argument 0 is the program itself; argument 1, if not blank, is the project to open.
    if (arguments.size() > 1 && !arguments.at(1).trimmed().isEmpty()) LoadProject(arguments.at(1));
}

// The signals are cut first so that an engine run still ending cannot call into a window being
// destroyed. The question appears just for a window destroyed without a completed close, since an
// accepted closeEvent leaves modified_ false; the answer can no longer keep the window open.
TMainForm::~TMainForm() {
    engineRun_->disconnect(this);
    SaveGuard();
}

// ---- Building the window ----

void TMainForm::CreateActions() {
    const auto make = [this](const QString& text, const QKeySequence& keys, void (TMainForm::*handler)()) {
        QAction* action = new QAction(text, this);
        // The menu text doubles as the object name by which Action() finds the item, so changing a
        // text changes the lookup key too.
        action->setObjectName(text);
        if (!keys.isEmpty()) action->setShortcut(keys);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Open1 = make(QStringLiteral("Open"), QKeySequence(QStringLiteral("Ctrl+O")), &TMainForm::Open1Click);
    Save1 = make(QStringLiteral("Save"), QKeySequence(QStringLiteral("Ctrl+S")), &TMainForm::Save1Click);
    SaveAs1 =
        make(QStringLiteral("Save as . . ."), QKeySequence(QStringLiteral("Ctrl+Shift+S")), &TMainForm::SaveAsClick);
    New1 = make(QStringLiteral("New"), QKeySequence(QStringLiteral("Ctrl+N")), &TMainForm::New1Click);
    ImportCsv1 = make(QStringLiteral("Import CSV . . ."), QKeySequence(), &TMainForm::ImportCsvClick);
    Exit1 = make(QStringLiteral("Exit"), QKeySequence(QStringLiteral("Ctrl+Q")), &TMainForm::Exit1Click);
    Run1 = make(QStringLiteral("Run"), QKeySequence(QStringLiteral("Ctrl+R")), &TMainForm::Run1Click);
    Guide1 = make(QStringLiteral("Guide"), QKeySequence(QStringLiteral("F1")), &TMainForm::Guide1Click);
    About1 = make(QStringLiteral("About"), QKeySequence(), &TMainForm::About1Click);
}

void TMainForm::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(Open1);
    file->addAction(Save1);
    file->addAction(SaveAs1);
    file->addAction(New1);
    file->addSeparator();
    file->addAction(ImportCsv1);
    file->addSeparator();
    file->addAction(Exit1);
    // Run sits directly on the menu bar as a command, without a submenu.
    menuBar()->addAction(Run1);
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(Guide1);
    help->addAction(About1);
}

void TMainForm::CreatePages() {
    QWidget* central = new QWidget(this);
    QVBoxLayout* layout = new QVBoxLayout(central);

    QHBoxLayout* top = new QHBoxLayout();
    QLabel* Label2 = new QLabel(QStringLiteral("&Current Simulation:"), central);
    ComboBox1 = new QComboBox(central);
    // Items are added in table order, so a combo box index is also an index into SimulationTable;
    // Run1Click and SimulationChosen rely on that.
    for (const Simulation& simulation : SimulationTable()) {
        ComboBox1->addItem(QString::fromStdString(simulation.ListItem));
    }
    ComboBox1->setCurrentIndex(kCriteriaChoice);
    Label2->setBuddy(ComboBox1);
    // `activated` fires when the user picks an item and not on setCurrentIndex, so code that sets
    // the index has to call SimulationChosen itself.
    connect(ComboBox1, &QComboBox::activated, this, &TMainForm::SimulationChosen);
    // The monitoring benchmarks of a criteria run: once in N days, or off.
    benchmarkBox_ = new QCheckBox(QStringLiteral("&Benchmarks: once in"), central);
    benchmarkBox_->setChecked(true);
    exceedanceDays_ = new QSpinBox(central);
    exceedanceDays_->setRange(2, 100000);
    exceedanceDays_->setValue(kDefaultExceedanceDays);
    exceedanceDays_->setSuffix(QStringLiteral(" days"));
    connect(benchmarkBox_, &QCheckBox::toggled, exceedanceDays_, &QWidget::setEnabled);
    QLabel* Label1 = new QLabel(QStringLiteral("File Description:"), central);
    Edit1 = new QLineEdit(central);
    // Two signals with different jobs: textChanged also fires for setText and keeps the hidden
    // cell equal to the field, while textEdited fires just for typing, so filling the field from a
    // loaded project does not count as a user's change.
    connect(Edit1, &QLineEdit::textChanged, this, &TMainForm::Edit1Change);
    connect(Edit1, &QLineEdit::textEdited, this, [this] {
        SetModified(true);
        SetResultsStale(true);
    });
    top->addWidget(Label2);
    top->addWidget(ComboBox1);
    top->addSpacing(12);
    top->addWidget(benchmarkBox_);
    top->addWidget(exceedanceDays_);
    top->addSpacing(16);
    top->addWidget(Label1);
    top->addWidget(Edit1, 1);
    layout->addLayout(top);

    PageControl1 = new QTabWidget(central);
    InputGrid = new SheetView(PageControl1);
    QWidget* outputPage = new QWidget(PageControl1);
    QVBoxLayout* outputLayout = new QVBoxLayout(outputPage);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputStale_ = new QLabel(StaleText(), outputPage);
    outputStale_->setStyleSheet(QStringLiteral("QLabel { color: #9a3412; font-weight: bold; padding: 4px; }"));
    outputStale_->setWordWrap(true);
    outputStale_->hide();
    OutputGrid = new QTableView(outputPage);
    outputLayout->addWidget(outputStale_);
    outputLayout->addWidget(OutputGrid, 1);
    WorkGridView = new QTableView(PageControl1);
    chart_ = new CriteriaChart(PageControl1);
    // The tabs must be added in the order of the Page values.
    PageControl1->addTab(InputGrid, QStringLiteral("Inputs"));
    PageControl1->addTab(outputPage, QStringLiteral("Output"));
    PageControl1->addTab(WorkGridView, QStringLiteral("WorkSheet"));
    PageControl1->addTab(chart_, QStringLiteral("Chart"));
    layout->addWidget(PageControl1, 1);
    setCentralWidget(central);

    SetUpInputView();
    SetUpOutputView();
    PageControl1->setCurrentIndex(kInputsPage);
    // The result tabs start hidden; ShowResults reveals Output, and Chart after a criteria run.
    PageControl1->setTabVisible(kOutputPage, false);
    PageControl1->setTabVisible(kWorkSheetPage, false);
    PageControl1->setTabVisible(kChartPage, false);
}

void TMainForm::SetUpInputView() {
    // The model leaves out the title rows and the observation number column, so view and grid
    // positions differ: a grid column c is view column c - 1, hence the "- 1" in the calls below.
    // GridRow and GridCol translate back.
    inputModel_ = new GridModel(NewInputGrid(), kTitleRows, kColObs, this);
    inputModel_->SetEditableCols(kDescriptionCol - 1);  // the hidden description column is not a cell to edit
    inputModel_->SetGrowing(true);
    InputGrid->setModel(inputModel_);
    InputGrid->setColumnHidden(kDescriptionCol - 1, true);
    InputGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    InputGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    InputGrid->horizontalHeader()->setDefaultSectionSize(105);
    InputGrid->horizontalHeader()->resizeSection(kColSite - 1, 170);
    InputGrid->horizontalHeader()->resizeSection(kColSample - 1, 170);
    InputGrid->verticalHeader()->setDefaultSectionSize(22);
    connect(inputModel_, &GridModel::cellsChanged, this, &TMainForm::InputGridCellsChanged);

    const auto gridAction = [this](const QString& text, const QKeySequence& keys, auto handler) {
        QAction* action = new QAction(text, InputGrid);
        action->setShortcut(keys);
        // The shortcuts work just while the grid or a child of it has the focus; otherwise Delete
        // or Ctrl+V in the description field would act on the grid.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        InputGrid->addAction(action);
    };
    gridAction(QStringLiteral("Cut"), QKeySequence::Cut, [this] { CopySelection(true); });
    gridAction(QStringLiteral("Copy"), QKeySequence::Copy, [this] { CopySelection(false); });
    gridAction(QStringLiteral("Paste"), QKeySequence::Paste, [this] { PasteClipboard(); });
    gridAction(QStringLiteral("Delete"), QKeySequence::Delete, [this] { DeleteSelection(); });
    // The context menu is made of the actions added above, in that order.
    InputGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TMainForm::SetUpOutputView() {
    // Here nothing is left out, so view and grid positions are the same and the copy action can
    // index the grid directly.
    outputModel_ = new GridModel(Grid(kOutputRows, kOutputCols), 0, -1, this);
    outputModel_->SetEditable(false);
    outputModel_->SetShortNumbers(true);
    outputModel_->SetBoldRows({1, 2});
    OutputGrid->setModel(outputModel_);
    OutputGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OutputGrid->verticalHeader()->setDefaultSectionSize(22);
    OutputGrid->horizontalHeader()->setDefaultSectionSize(110);
    QAction* copy = new QAction(QStringLiteral("Copy"), OutputGrid);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, [this] {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (!SelectedRect(OutputGrid, top, left, bottom, right)) return;
        std::vector<std::vector<std::string>> block;
        for (int row = top; row <= bottom; ++row) {
            block.emplace_back();
            // The text comes from the grid itself, not from what the view displays with its short
            // numbers.
            for (int col = left; col <= right; ++col) block.back().push_back(outputModel_->Data().At(row, col));
        }
        QApplication::clipboard()->setText(QString::fromStdString(TabText(block)));
    });
    OutputGrid->addAction(copy);
    OutputGrid->setContextMenuPolicy(Qt::ActionsContextMenu);

    workModel_ = new GridModel(Grid(kOutputRows, kWorkCols), 0, -1, this);
    workModel_->SetEditable(false);
    workModel_->SetShortNumbers(true);
    WorkGridView->setModel(workModel_);
}

void TMainForm::CreateRunBar() {
    runLabel_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setMaximumWidth(260);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancelButton_, &QPushButton::clicked, this, &TMainForm::CancelRunClick);
    statusBar()->addPermanentWidget(runLabel_);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancelButton_);
    runLabel_->hide();
    progress_->hide();
    cancelButton_->hide();
}

// Finds an action by its menu text, for example "Save as . . .", and returns null if there is
// none. The clipboard actions belong to the grid views and have no object name, so they are not
// found here.
QAction* TMainForm::Action(const QString& text) const { return findChild<QAction*>(text, Qt::FindDirectChildrenOnly); }

const Grid& TMainForm::InputData() const { return inputModel_->Data(); }
const Grid& TMainForm::OutputData() const { return outputModel_->Data(); }

// ---- Clipboard ----

void TMainForm::CopySelection(bool cut) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!SelectedRect(InputGrid, top, left, bottom, right)) return;
    std::vector<std::vector<std::string>> block;
    for (int row = top; row <= bottom; ++row) {
        block.emplace_back();
        for (int col = left; col <= right; ++col) {
            // The selection is in view positions and the grid includes the title rows and number
            // column, so both indexes are translated.
            block.back().push_back(InputData().At(inputModel_->GridRow(row), inputModel_->GridCol(col)));
        }
    }
    QApplication::clipboard()->setText(QString::fromStdString(TabText(block)));
    // During a run the grid must stay as it is, so Cut then just copies.
    if (cut && !Running()) inputModel_->ClearRect(top, left, bottom, right);
}

void TMainForm::PasteClipboard() {
    if (Running()) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // The block goes in at the upper left corner of the selection; the selection's size matters
    // just for a single value.
    if (!SelectedRect(InputGrid, top, left, bottom, right)) return;
    std::vector<std::vector<std::string>> block = ParseTabText(QApplication::clipboard()->text().toStdString());
    if (block.empty()) return;
    // A lone "15" pasted onto three rows and two columns becomes a block of 3 by 2 cells, all
    // "15".
    if (block.size() == 1 && block[0].size() == 1 && (bottom > top || right > left)) {
        // One value pasted onto a selection fills the whole selection.
        block.assign(static_cast<std::size_t>(bottom - top + 1),
                     std::vector<std::string>(static_cast<std::size_t>(right - left + 1), block[0][0]));
    }
    if (!inputModel_->PutBlock(top, left, block)) {
        statusBar()->showMessage(QStringLiteral("The pasted cells reach beyond the grid; those cells were left out."),
                                 8000);
    }
}

void TMainForm::DeleteSelection() {
    if (Running()) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!SelectedRect(InputGrid, top, left, bottom, right)) return;
    // The right edge stops at kDescriptionCol - 2, the last visible column, so deleting a
    // selection that reaches further keeps the description and the stored simulation choice.
    inputModel_->ClearRect(top, left, std::min(bottom, inputModel_->rowCount() - 1),
                           std::min(right, kDescriptionCol - 2));
}

// ---- Project state ----

void TMainForm::InputGridCellsChanged() {
    SetModified(true);
    SetResultsStale(true);
}

// Row 0 of the hidden column holds the description, which is how it gets into the project file:
// WriteProject saves the grid alone.
void TMainForm::Edit1Change(const QString& text) { inputModel_->SetCell(0, kDescriptionCol, text.toStdString()); }

// The choice travels with the project in the hidden cell of the unit row, which older versions
// read and keep without using it; the default choice leaves the cell empty, so such projects
// stay as they were.
void TMainForm::SimulationChosen(int choice) {
    const std::string stored = choice == kCriteriaChoice ? std::string() : SimulationTable()[choice].ListItem;
    const bool criteria = choice == kCriteriaChoice;
    benchmarkBox_->setEnabled(criteria);
    // Two conditions govern the day count: the criteria run must be chosen and the benchmark box
    // ticked, so returning to the criteria run does not enable it when the box is off.
    exceedanceDays_->setEnabled(criteria && benchmarkBox_->isChecked());
    // A choice that is already stored changes nothing, so picking the same item again does not
    // mark the project as modified.
    if (InputData().At(1, kDescriptionCol) == stored) return;
    inputModel_->SetCell(1, kDescriptionCol, stored);
    SetModified(true);
    SetResultsStale(true);
}

void TMainForm::SetResultsStale(bool stale) {
    // Without a visible Output tab there are no results to be out of date, which is why
    // ClearResults hides the tabs before it calls this and ShowResults calls it after showing
    // them.
    if (stale && !PageControl1->isTabVisible(kOutputPage)) stale = false;  // nothing shown to mark
    resultsStale_ = stale;
    outputStale_->setVisible(stale);
    chart_->SetStale(stale);
}

void TMainForm::ClearResults() {
    // The models get blank grids of full size rather than none, so the hidden views keep their
    // shape.
    outputModel_->SetGrid(Grid(kOutputRows, kOutputCols));
    workModel_->SetGrid(Grid(kOutputRows, kWorkCols));
    workGrid_ = Grid();
    chart_->SetData(CriteriaChartData{});
    PageControl1->setTabVisible(kOutputPage, false);
    PageControl1->setTabVisible(kChartPage, false);
    SetResultsStale(false);
}

void TMainForm::SetModified(bool modified) {
    modified_ = modified;
    setWindowModified(modified);
}

QString TMainForm::TitleText() const {
    QString title = kTitleStart + OwnVersionText();
    if (!projectFileName_.isEmpty()) title += QStringLiteral(" - ") + projectFileName_;
    return title;
}

// Qt shows the "[*]" as an asterisk while setWindowModified is on and drops it otherwise;
// TitleText returns the title without this marker.
void TMainForm::UpdateTitle() { setWindowTitle(TitleText() + QStringLiteral("[*]")); }

// Returns true when the caller may discard the current contents. After Yes the flag decides, not
// the answer: a save that was cancelled or failed leaves modified_ set and the caller has to stop.
bool TMainForm::SaveGuard() {
    if (!modified_) return true;
    switch (dialogs_.Question(this, QStringLiteral("Contents have changed. Save file before closing?"),
                              QuestionButtons::YesNoCancel)) {
        case Answer::Yes:
            Save1Click();
            break;
        case Answer::No:
            // Clearing the flag keeps the question from appearing twice, as when Exit1Click asks
            // and close() then reaches closeEvent.
            SetModified(false);
            break;
        default:
            break;
    }
    return !modified_;
}

// Reports its own failure and leaves the file name and the modified flag to the callers, which
// update them after a true result.
bool TMainForm::WriteProject(const QString& path) {
    QString error;
    if (!SaveProjectFile(path, InputData(), error)) {
        dialogs_.Error(this, error);
        return false;
    }
    return true;
}

bool TMainForm::ConfirmOverwrite(const QString& path) {
    if (!QFileInfo::exists(path)) return true;
    return dialogs_.Question(this, QStringLiteral("Overwrite existing file %1?").arg(QFileInfo(path).fileName()),
                             QuestionButtons::OkCancel) == Answer::Ok;
}

// Returns an absolute path, or an empty string when the dialog was cancelled.
QString TMainForm::SaveDialogName() {
    const QString folder =
        projectFileName_.isEmpty() ? QDir::currentPath() : QFileInfo(projectFileName_).absolutePath();
    QString name = dialogs_.SaveFileName(this, QStringLiteral("Save project"), folder, kProjectFilter, kProjectSuffix);
    if (name.trimmed().isEmpty()) return {};
    // Just a name without any suffix is completed: "bay" becomes "bay.mtkx", while "bay.v2" stays
    // as typed.
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".") + kProjectSuffix;
    return QFileInfo(name).absoluteFilePath();
}

void TMainForm::LoadProject(const QString& path) {
    // The file is read into a local grid, so a failed load leaves the open project untouched.
    Grid grid;
    QStringList problems;
    QString error;
    if (!LoadProjectFile(path, grid, problems, error)) {
        dialogs_.Error(this, error);
        return;
    }
    // Description and choice are taken out before the grid is moved into the model.
    const std::string description = grid.At(0, kDescriptionCol);
    const int choice = StoredChoice(grid);
    inputModel_->SetGrid(std::move(grid));
    Edit1->setText(QString::fromStdString(description));
    ComboBox1->setCurrentIndex(choice);
    // Setting the index does not trigger this. If the file held an unknown choice, the call
    // replaces it with the default and sets the modified flag, which is one reason why
    // SetModified(false) comes later.
    SimulationChosen(choice);
    ClearResults();
    statusBar()->clearMessage();
    // Stored as an absolute path, so later saves do not depend on the current directory.
    projectFileName_ = QFileInfo(path).absoluteFilePath();
    SetModified(false);
    UpdateTitle();
    PageControl1->setCurrentIndex(kInputsPage);
    // An incomplete file is still loaded; the message comes last, when the window already shows
    // what could be read.
    if (!problems.isEmpty()) {
        dialogs_.Information(
            this,
            QStringLiteral("%1 was not read completely:\n%2").arg(QFileInfo(path).fileName(), problems.join('\n')));
    }
}

// ---- File menu ----

void TMainForm::Open1Click() {
    if (Running() || !SaveGuard()) return;
    const QString name =
        dialogs_.OpenFileName(this, QStringLiteral("Open project"), QDir::currentPath(), kProjectFilter);
    if (name.trimmed().isEmpty()) return;
    LoadProject(name);
}

void TMainForm::Save1Click() {
    if (Running()) return;
    if (!projectFileName_.isEmpty()) {
        // A project that has a file is written without a question. On failure the modified flag
        // stays set, and SaveGuard and Run1Click read that as not saved.
        if (WriteProject(projectFileName_)) SetModified(false);
        return;
    }
    const QString name = SaveDialogName();
    if (name.isEmpty() || !ConfirmOverwrite(name) || !WriteProject(name)) return;
    projectFileName_ = name;
    SetModified(false);
    UpdateTitle();
}

void TMainForm::SaveAsClick() {
    if (Running()) return;
    const QString name = SaveDialogName();
    // Refusing to overwrite changes nothing: the project keeps its file and stays modified.
    if (name.isEmpty() || !ConfirmOverwrite(name) || !WriteProject(name)) return;
    projectFileName_ = name;
    SetModified(false);
    UpdateTitle();
}

void TMainForm::New1Click() {
    if (Running() || !SaveGuard()) return;
    inputModel_->SetGrid(NewInputGrid());
    Edit1->clear();
    ComboBox1->setCurrentIndex(kCriteriaChoice);
    SimulationChosen(kCriteriaChoice);
    // Comes after the description and choice are reset, since SimulationChosen can set the flag.
    SetModified(false);
    ClearResults();
    statusBar()->clearMessage();
    PageControl1->setCurrentIndex(kInputsPage);
    projectFileName_.clear();
    UpdateTitle();
}

void TMainForm::Exit1Click() {
    // After a true result modified_ is false, so the guard in closeEvent passes without asking
    // again.
    if (!SaveGuard()) return;
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (Running()) {
        if (dialogs_.Question(this, QStringLiteral("The model is still running. Stop it and close the window?"),
                              QuestionButtons::YesNo) != Answer::Yes) {
            event->ignore();
            return;
        }
        // The run has to be stopped before SaveGuard, because Save1Click does nothing while one is
        // active. The controls are released as well, since the window stays open if the save
        // question is cancelled.
        engineRun_->Abort();
        SetRunning(false);
    }
    if (!SaveGuard()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TMainForm::ImportCsvClick() {
    if (Running()) return;
    const QString folder =
        projectFileName_.isEmpty() ? QDir::currentPath() : QFileInfo(projectFileName_).absolutePath();
    const QString name = dialogs_.OpenFileName(this, QStringLiteral("Import CSV"), folder,
                                               QStringLiteral("CSV files (*.csv *.txt);;All files (*)"));
    if (name.trimmed().isEmpty()) return;
    QString problem;
    if (!CheckReadableFile(name, kMaxProjectFileBytes, problem)) {
        dialogs_.Error(this, problem);
        return;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs_.Error(this, QStringLiteral("Cannot open %1: %2").arg(name, file.errorString()));
        return;
    }
    const QByteArray bytes = file.read(kMaxProjectFileBytes);
    std::vector<ObservationCells> rows;
    std::string error;
    // The whole file is parsed before the grid is touched, so an error in it leaves the samples as
    // they were.
    if (!ReadObservationsCsv(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), rows,
                             error)) {
        dialogs_.Error(
            this,
            QStringLiteral("%1 cannot be imported. %2").arg(QFileInfo(name).fileName(), QString::fromStdString(error)));
        return;
    }
    const int used = UsedObservationRows(InputData());
    // An empty grid is filled without asking; otherwise the user sees how many samples go and how
    // many come.
    if (used > 0 && dialogs_.Question(this,
                                      QStringLiteral("Replace the %1 samples in the grid with the %2 samples of %3?")
                                          .arg(used)
                                          .arg(rows.size())
                                          .arg(QFileInfo(name).fileName()),
                                      QuestionButtons::OkCancel) != Answer::Ok) {
        return;
    }
    inputModel_->SetGrid(WithObservations(InputData(), rows));
    SetModified(true);
    PageControl1->setCurrentIndex(kInputsPage);
    statusBar()->showMessage(
        QStringLiteral("%1 samples imported from %2.").arg(rows.size()).arg(QFileInfo(name).fileName()), 8000);
}

// ---- Run ----

void TMainForm::SetRunning(bool running) {
    // Exit, Guide and About stay available during a run; closeEvent handles leaving in the middle
    // of one.
    for (QAction* action : {Run1, Save1, SaveAs1, Open1, New1, ImportCsv1}) action->setEnabled(!running);
    Edit1->setReadOnly(running);
    inputModel_->SetEditable(!running);
    runLabel_->setVisible(running);
    progress_->setVisible(running);
    cancelButton_->setVisible(running);
    // Puts back the caption that CancelRunClick may have changed to "Stop now" in the run before.
    cancelButton_->setText(QStringLiteral("Cancel"));
    if (running) {
        progress_->setRange(0, 0);  // busy until the engine reports its first sample
        runLabel_->setText(QStringLiteral("Running the model . . ."));
    }
}

void TMainForm::Run1Click() {
    if (Running()) return;
    if (modified_ || projectFileName_.isEmpty()) {
        Save1Click();
        // Save1Click returns nothing, so the two conditions are tested again to learn whether the
        // project now has a file and no unsaved changes.
        if (modified_ || projectFileName_.isEmpty()) {
            dialogs_.Error(this, QStringLiteral("Must save to a file before running model."));
            return;
        }
    }
    RunRequest request;
    request.Input = InputData();
    request.Description = Edit1->text().toStdString();
    request.Choice = ComboBox1->currentIndex();
    request.ProjectFile = projectFileName_;
    request.ProgramFolder = paths_.ProgramFolder;
    // With the box off the day count keeps the default that RunRequest gives it.
    if (benchmarkBox_->isChecked()) request.ExceedanceDays = exceedanceDays_->value();
    const RunProblem problem = engineRun_->Start(request);
    if (problem.Type == RunProblem::Kind::Error) {
        dialogs_.Error(this, problem.Text);
        return;
    }
    if (problem.Type == RunProblem::Kind::Information) {
        dialogs_.Information(this, problem.Text);
        return;
    }
    // Reached just when Start reported no problem, so a refused run leaves the controls as they
    // were.
    SetRunning(true);
    statusBar()->clearMessage();
}

void TMainForm::CancelRunClick() {
    if (!Running()) return;
    // Read before Cancel() is called, to tell the first press from later ones. The first changes
    // the texts; a later one just passes on another Cancel().
    const bool first = !engineRun_->CancelRequested();
    engineRun_->Cancel();
    if (first) {
        cancelButton_->setText(QStringLiteral("Stop now"));
        runLabel_->setText(QStringLiteral("Stopping after the current sample . . ."));
    }
}

void TMainForm::RunProgress(int k, int n) {
    progress_->setRange(0, std::max(n, 1));
    // Sample k is the one being worked on, so k - 1 are done: at sample 3 of 6 the bar stands at 2
    // of 6. The max above keeps n = 0 from giving the range 0 to 0, which Qt shows as a busy bar.
    progress_->setValue(k - 1);
    // Once a stop was requested the label keeps saying so, although samples may still be reported.
    if (!engineRun_->CancelRequested()) runLabel_->setText(QStringLiteral("Sample %1 of %2").arg(k).arg(n));
}

void TMainForm::RunEnded(const RunResult& result) {
    // Comes before any message box, so the controls are already released while the user reads it.
    SetRunning(false);
    if (result.Ok) {
        obsRowCount_ = result.ObsRowCount;
        ShowResults(result);
        // Replaces the "Run finished" message that ShowResults has just put in the status bar.
        if (result.Cancelled) {
            statusBar()->showMessage(QStringLiteral("Run stopped; the results computed before the stop are shown."));
        }
        // A problem with the output sheet does not discard the run: the results are already on
        // show when the message appears.
        if (!result.OutputSheetError.isEmpty()) dialogs_.Error(this, result.OutputSheetError);
    } else {
        // Nothing of an earlier run may pass for this one's results.
        ClearResults();
        PageControl1->setCurrentIndex(kInputsPage);
        statusBar()->showMessage(QStringLiteral("The run failed; no results are shown."));
        dialogs_.Error(this, result.Message);
    }
    // Sent last and for both outcomes, so a listener finds the window in its final state, with the
    // message boxes closed.
    emit runFinished();
}

void TMainForm::ShowResults(const RunResult& result) {
    // The choice comes from the result and not from the combo box, which stays usable during a run
    // and may show something else by now.
    const Simulation& simulation = SimulationTable()[result.Choice];
    workGrid_ = result.Work;
    workModel_->SetGrid(result.Work);
    outputModel_->SetGrid(result.Output);
    OutputGrid->resizeColumnsToContents();
    // Long texts (the benchmarks' basis, notes) would push the result columns out of sight;
    // their whole text is in the tool tip.
    for (int col = 0; col < outputModel_->columnCount(); ++col) {
        OutputGrid->setColumnWidth(col, std::min(OutputGrid->columnWidth(col), col == kNoteCol ? 420 : 160));
    }
    PageControl1->setTabVisible(kOutputPage, true);
    // The WorkSheet tab stays hidden even though its model is filled.
    PageControl1->setTabVisible(kWorkSheetPage, false);
    PageControl1->setCurrentIndex(kOutputPage);
    if (simulation.Results == ResultKind::Criteria) {
        CriteriaChartData data = ChartDataFor(result.Output, result.Work, result.ObsRowCount);
        const MonitoringBenchmarks& b = result.Benchmarks;
        if (b.Present()) {
            // An empty or unreadable benchmark becomes NaN, so a missing one cannot be mistaken
            // for a value of 0.
            data.AcuteBenchmark = ParseNumber(b.Acute).value_or(std::nan(""));
            data.ChronicBenchmark = ParseNumber(b.Chronic).value_or(std::nan(""));
            QStringList parts;
            const auto line = [](const std::string& title, const std::string& value) {
                return QStringLiteral("%1: %2 \u00B5g/L")
                    .arg(QString::fromStdString(title), QString::fromStdString(ShortNumberText(value)));
            };
            // A missing benchmark is left out of the text as well. With both present it reads
            // "title: value µg/L", four blanks, the second one, four blanks and the basis.
            if (!b.Acute.empty()) parts << line(b.AcuteTitle, b.Acute);
            if (!b.Chronic.empty()) parts << line(b.ChronicTitle, b.Chronic);
            data.BenchmarkText =
                (parts.join(QStringLiteral("    ")) + QStringLiteral("    ") + QString::fromStdString(b.Basis))
                    .toStdString();
        }
        chart_->SetData(data);
        PageControl1->setTabVisible(kChartPage, true);
    } else {
        PageControl1->setTabVisible(kChartPage, false);
    }
    // Comes after the Output tab is shown; the new results match the inputs of their run.
    SetResultsStale(false);
    statusBar()->showMessage(QStringLiteral("Run finished: %1 samples.").arg(result.ObsRowCount));
}

// ---- Help ----

void TMainForm::Guide1Click() {
    const QString guide = paths_.ProgramFolder + QStringLiteral("/User_Guide.pdf");
    // Checked first, so that a missing guide gets its own message, apart from a guide that no
    // program could open.
    if (!QFileInfo(guide).isFile()) {
        dialogs_.Error(this, QStringLiteral("User Guide not found."));
        return;
    }
    if (!dialogs_.OpenDocument(guide)) {
        // The guide exists but nothing opened it, so the user gets its full path to open it by
        // hand.
        dialogs_.Information(this,
                             QStringLiteral("No program opened the user guide. Open it with a PDF viewer; it is at\n%1")
                                 .arg(QFileInfo(guide).absoluteFilePath()));
    }
}

void TMainForm::About1Click() {
    TAboutSplashForm about(this);
    // exec() blocks until the dialog is closed, so the local object lives long enough.
    about.exec();
}

}  // namespace tkx
