#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

#include "frontend/Grid.h"
#include "frontend/ResultImport.h"
#include "frontend/RunFiles.h"

namespace tkx {

/// What a run is asked to compute: the input grid as it stands, the simulation choice and where
/// the project and the program live.
struct RunRequest {
    Grid Input;
    std::string Description;
    int Choice = 0;
    QString ProjectFile;  ///< the saved project; the run's files stand beside it
    QString ProgramFolder;  ///< holds model/tkx_239 and the parameter files in model/
    /// Criteria runs: the monitoring benchmarks' exceedance interval in days ("once in N
    /// days"); 0 for none.
    int ExceedanceDays = 0;
};

/// Why a run did not start: an error or an information message for the user.
struct RunProblem {
    enum class Kind { None, Error, Information };
    Kind Type = Kind::None;
    QString Text;
    bool Ok() const { return Type == Kind::None; }
};

/// How a run ended. Ok: the results were read into Work and Output and the output sheet was
/// written as .xls and .xlsx (OutputSheetError says when one could not be). Not Ok: Message says
/// why, and neither output sheet was written.
struct RunResult {
    bool Ok = false;
    bool Cancelled = false;
    QString Message;
    QString OutputSheetError;
    int Choice = 0;
    int ObsRowCount = 0;
    RunFiles Files;
    Grid Work;
    Grid Output;
    MonitoringBenchmarks Benchmarks;
};

/// One engine run of the window: checks the grid, writes the input and script files, starts
/// tkx_239 as a process (an argument list, never a shell), follows its progress lines, removes
/// the temporary files, and imports the results into the output grid and the output sheet.
class EngineRun : public QObject {
    Q_OBJECT
public:
    explicit EngineRun(QObject* parent = nullptr);
    ~EngineRun() override;

    /// Checks the request, writes the run's files and starts the engine. A problem means nothing
    /// was started (the input file may stay, as it is written before the checks of the files).
    RunProblem Start(const RunRequest& request);
    /// The engine is running.
    bool Running() const { return engine_ != nullptr; }
    /// A stop was asked for.
    bool CancelRequested() const { return cancelled_; }
    /// First call: asks the engine to stop after the current sample; a second call kills it.
    void Cancel();
    /// Stops the engine at once (the window closes) and removes the temporary files; no signal.
    void Abort();

signals:
    /// The engine reported sample k of n.
    void progress(int k, int n);
    /// The run ended: the engine could not start, or it ended and its results were read.
    void finished(const tkx::RunResult& result);

private slots:
    void EngineOutput();
    void EngineFinished(int exitCode, QProcess::ExitStatus status);

    void EngineError(QProcess::ProcessError error);

private:
    void RemoveTemporaryFiles();
    void Release();
    RunResult Import();
    RunResult Failed(const QString& message) const;
    QString LastLines(int count) const;

    QProcess* engine_ = nullptr;
    RunFiles files_;
    Grid input_;
    int choice_ = 0;
    int obsRowCount_ = 0;
    bool cancelled_ = false;
    QString engineText_;
    QString engineLine_;
};

}  // namespace tkx
