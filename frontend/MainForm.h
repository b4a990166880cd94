#pragma once

#include <QMainWindow>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "frontend/EngineRun.h"
#include "frontend/Grid.h"

class QAction;
class QCheckBox;
class QSpinBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

namespace tkx {

class CriteriaChart;
class Dialogs;
class GridModel;

/// Where the front end finds its engine, parameter files and guide.
struct FrontEndPaths {
    QString ProgramFolder;  ///< holds model/tkx_239, the parameter files in model/ and User_Guide.pdf
};

/// The front end's version text, major.minor.release.build ("0.6.2.39").
QString OwnVersionText();

/// The main window: the input grid, the project file with its save guard, the engine run and
/// the result import into the output grid, the chart of a criteria run, help.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    /// Builds the window; `arguments` as QCoreApplication::arguments(): a first argument names a
    /// project file to open.
    TMainForm(Dialogs& dialogs, FrontEndPaths paths, const QStringList& arguments, QWidget* parent = nullptr);
    ~TMainForm() override;

    /// The current project file; empty for a project never saved.
    const QString& ProjectFileName() const { return projectFileName_; }
    /// The grid changed since the last load, save or New.
    bool Modified() const { return modified_; }
    /// Observation rows written to the engine's input file by the last run.
    int ObsRowCount() const { return obsRowCount_; }
    /// The window title without the modified marker.
    QString TitleText() const;
    /// The input grid, the output grid and the scratch grid of the last import.
    const Grid& InputData() const;
    const Grid& OutputData() const;
    const Grid& WorkData() const { return workGrid_; }
    /// The window's parts, for the tests and the screenshot tool.
    GridModel* InputModel() const { return inputModel_; }
    QLineEdit* DescriptionBox() const { return Edit1; }
    QComboBox* SimulationList() const { return ComboBox1; }
    QTabWidget* Pages() const { return PageControl1; }
    QTableView* InputView() const { return InputGrid; }
    QTableView* OutputView() const { return OutputGrid; }
    QProgressBar* Progress() const { return progress_; }
    /// The benchmark setting: on, and the exceedance interval in days ("once in N days").
    QCheckBox* BenchmarkBox() const { return benchmarkBox_; }
    QSpinBox* ExceedanceDays() const { return exceedanceDays_; }
    /// The Output and Chart tabs show results of inputs that have changed since the run.
    bool ResultsStale() const { return resultsStale_; }
    /// The chart page.
    CriteriaChart* Chart() const { return chart_; }
    /// The engine is running.
    bool Running() const { return engineRun_->Running(); }
    /// The actions of the menus, by their text ("Open", "Run", ...); null when unknown.
    QAction* Action(const QString& text) const;

public slots:
    /// File > Open: the save guard, then a project chosen in the open dialog.
    void Open1Click();
    /// File > Save: to the project's file, or to one chosen in the save dialog.
    void Save1Click();
    /// File > Save as: to a file chosen in the save dialog; refusing to overwrite changes nothing.
    void SaveAsClick();
    /// File > New: the save guard, then an empty grid without a project file.
    void New1Click();
    /// File > Exit: the save guard, then the window closes.
    void Exit1Click();
    /// Run: saves, writes the engine's input and script files, checks, starts the engine.
    void Run1Click();
    /// Cancel of a run: asks the engine to stop after the current sample; a second time kills it.
    void CancelRunClick();
    /// File > Import CSV: observations from a CSV file replace the grid's rows.
    void ImportCsvClick();
    /// Help > Guide: opens User_Guide.pdf of the program folder.
    void Guide1Click();
    /// Help > About: the About window, modal.
    void About1Click();

signals:
    /// A run ended (after the import, or after the engine could not start).
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void InputGridCellsChanged();
    void Edit1Change(const QString& text);
    void RunProgress(int k, int n);
    void RunEnded(const tkx::RunResult& result);

private:
    void CreateActions();
    void CreateMenus();
    void CreatePages();
    void CreateRunBar();
    void SetUpInputView();
    void SetUpOutputView();
    void CopySelection(bool cut);
    void PasteClipboard();
    void DeleteSelection();

    bool SaveGuard();
    bool WriteProject(const QString& path);
    bool ConfirmOverwrite(const QString& path);
    void LoadProject(const QString& path);
    void SetModified(bool modified);
    void UpdateTitle();
    void SetRunning(bool running);
    QString SaveDialogName();
    void ShowResults(const RunResult& result);
    void ClearResults();
    void SetResultsStale(bool stale);
    void SimulationChosen(int choice);

    Dialogs& dialogs_;
    FrontEndPaths paths_;
    QString projectFileName_;
    bool modified_ = false;
    int obsRowCount_ = 0;
    bool resultsStale_ = false;
    Grid workGrid_;

    // The engine run, going on or last ended.
    EngineRun* engineRun_ = nullptr;

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTableView* InputGrid = nullptr;
    QTableView* OutputGrid = nullptr;
    QTableView* WorkGridView = nullptr;
    CriteriaChart* chart_ = nullptr;
    GridModel* inputModel_ = nullptr;
    GridModel* outputModel_ = nullptr;
    GridModel* workModel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* runLabel_ = nullptr;
    QLabel* outputStale_ = nullptr;
    QCheckBox* benchmarkBox_ = nullptr;
    QSpinBox* exceedanceDays_ = nullptr;

    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* New1 = nullptr;
    QAction* ImportCsv1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Run1 = nullptr;
    QAction* Guide1 = nullptr;
    QAction* About1 = nullptr;
};

}  // namespace tkx
