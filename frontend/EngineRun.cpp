#include "frontend/EngineRun.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include "formats/Biff2Reader.h"
#include "frontend/InputFile.h"
#include "frontend/OutputSheet.h"
#include "frontend/ResultImport.h"
#include "frontend/ScriptFile.h"
#include "frontend/SimulationTable.h"

namespace tkx {

namespace {

constexpr int kMaxListedProblems = 10;
constexpr int kReportedLines = 6;
constexpr qint64 kMaxNotesBytes = 64 << 20;
constexpr int kMaxCriteriaSamples = 1000;  // the engine's criteria tables

// Writes a whole file; false when it cannot be written completely.
bool WriteTextFile(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

QString ProblemList(const std::vector<std::string>& problems) {
    QStringList lines;
    for (std::size_t i = 0; i < problems.size() && i < kMaxListedProblems; ++i) {
        lines << QString::fromStdString(problems[i]);
    }
    if (problems.size() > kMaxListedProblems) {
        lines << QStringLiteral("... and %1 more.").arg(problems.size() - kMaxListedProblems);
    }
    return lines.join('\n');
}

RunProblem Error(const QString& text) { return {RunProblem::Kind::Error, text}; }

}  // namespace

EngineRun::EngineRun(QObject* parent) : QObject(parent) {}

EngineRun::~EngineRun() {
    if (engine_ != nullptr) {
        engine_->disconnect(this);
        engine_->kill();
        engine_->waitForFinished(5000);
        RemoveTemporaryFiles();
    }
}

RunProblem EngineRun::Start(const RunRequest& request) {
    if (Running()) return Error(QStringLiteral("The model is already running."));
    const Grid& input = request.Input;
    const int rowCount = ObservationRowCount(input);
    if (rowCount == 0) {
        return Error(
            QStringLiteral("There are no samples to run. Enter at least one row with a temperature, "
                           "pH, Cu, DOC and salinity."));
    }
    const std::vector<std::string> unreadable = UnreadableCells(input, rowCount);
    if (!unreadable.empty()) {
        return Error(QStringLiteral("The model cannot read these cells. Please correct them before running.\n") +
                     ProblemList(unreadable));
    }

    const int choice = request.Choice;
    const Simulation& simulation = SimulationTable()[choice];
    if (simulation.Results == ResultKind::Criteria && rowCount > kMaxCriteriaSamples) {
        return Error(QStringLiteral("A criteria run holds at most %1 samples; this project has %2. Run the "
                                    "samples in parts, or choose another simulation.")
                         .arg(kMaxCriteriaSamples)
                         .arg(rowCount));
    }
    const RunFiles files = RunFilesFor(request.ProjectFile.toStdString(), simulation.Name == "WQC");
    if (!WriteTextFile(files.Input, InputFileText(input, request.Description, rowCount,
                                                  simulation.Results == ResultKind::Speciation))) {
        return Error(QStringLiteral("Must save data file to a writeable directory before running the model."));
    }

    for (const std::string& path : files.MustBeFree) {
        if (FileInUse(path)) return {RunProblem::Kind::Information, QString::fromStdString(InUseMessage(path))};
    }
    const QString modelFolder = request.ProgramFolder + QStringLiteral("/model/");
    const QString enginePath = modelFolder + QStringLiteral("tkx_239");
    if (!QFileInfo(enginePath).isFile()) return Error(QStringLiteral("TKX executable (tkx_239.exe) not found."));
    const QString parameterFile = QString::fromStdString(simulation.ParameterFile);
    if (!QFileInfo(modelFolder + parameterFile).isFile()) {
        return Error(QStringLiteral("Parameter file (%1) not found.").arg(parameterFile));
    }
    // The results of an earlier run must not be read as this one's, should the engine fail.
    for (const std::string& path : files.Stale) {
        const QString name = QString::fromStdString(path);
        if (QFileInfo::exists(name) && !QFile::remove(name)) {
            return Error(QStringLiteral("The old result file %1 cannot be removed; the model was not run.").arg(name));
        }
    }
    const std::string options = WindowOptions(choice, request.ExceedanceDays);
    if (!WriteTextFile(files.Script,
                       ScriptFileText((modelFolder + parameterFile).toStdString(), files.Input, choice, options))) {
        return Error(QStringLiteral("Must save data file to a writeable directory before running the model."));
    }

    files_ = files;
    input_ = input;
    choice_ = choice;
    obsRowCount_ = rowCount;
    cancelled_ = false;
    engineText_.clear();
    engineLine_.clear();

    engine_ = new QProcess(this);
    engine_->setProcessChannelMode(QProcess::MergedChannels);
    engine_->setStandardInputFile(QProcess::nullDevice());
    // The engine writes its log into its working folder: the program folder when it may be
    // written, else the project's folder.
    const QFileInfo programFolder(request.ProgramFolder);
    engine_->setWorkingDirectory(programFolder.isWritable() ? request.ProgramFolder
                                                            : QFileInfo(request.ProjectFile).absolutePath());
    connect(engine_, &QProcess::readyReadStandardOutput, this, &EngineRun::EngineOutput);
    connect(engine_, &QProcess::finished, this, &EngineRun::EngineFinished);
    connect(engine_, &QProcess::errorOccurred, this, &EngineRun::EngineError);

    QString program = enginePath;
    QStringList arguments{QStringLiteral("/S"), QString::fromStdString(files.Script)};
    // The engine's output is a pipe here, which the C library buffers in blocks; stdbuf makes it
    // hand over each "Obs k of N" line at once, so the progress bar can follow the run.
    const QString stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
    if (!stdbuf.isEmpty() && QFileInfo(enginePath).isExecutable()) {
        arguments.prepend(enginePath);
        arguments.prepend(QStringLiteral("-oL"));
        program = stdbuf;
    }
    engine_->start(program, arguments);
    return {};
}

void EngineRun::Cancel() {
    if (engine_ == nullptr) return;
    if (!cancelled_) {
        // The engine ends in order after the sample it is computing and keeps the rows written.
        cancelled_ = true;
        engine_->terminate();
    } else {
        engine_->kill();
    }
}

void EngineRun::Abort() {
    if (engine_ == nullptr) return;
    engine_->disconnect(this);
    engine_->terminate();
    if (!engine_->waitForFinished(10000)) {
        engine_->kill();
        engine_->waitForFinished(5000);
    }
    RemoveTemporaryFiles();
    delete engine_;
    engine_ = nullptr;
}

void EngineRun::RemoveTemporaryFiles() {
    for (const std::string& path : {files_.Input, files_.Script, files_.CriteriaText}) {
        QFile::remove(QString::fromStdString(path));
    }
}

void EngineRun::Release() {
    if (engine_ == nullptr) return;
    engine_->disconnect(this);
    engine_->deleteLater();
    engine_ = nullptr;
}

void EngineRun::EngineOutput() {
    if (engine_ == nullptr) return;
    engineLine_ += QString::fromLocal8Bit(engine_->readAllStandardOutput());
    static const QRegularExpression kProgress(QStringLiteral("^Obs (\\d+) of (\\d+)\\s*$"));
    qsizetype end = 0;
    while ((end = engineLine_.indexOf('\n')) >= 0) {
        const QString line = engineLine_.left(end).trimmed();
        engineLine_.remove(0, end + 1);
        const QRegularExpressionMatch match = kProgress.match(line);
        if (match.hasMatch()) {
            emit progress(match.captured(1).toInt(), match.captured(2).toInt());
        } else if (!line.isEmpty()) {
            engineText_ += line + '\n';
            if (engineText_.size() > 20000) engineText_.remove(0, engineText_.size() - 20000);
        }
    }
}

void EngineRun::EngineError(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart || engine_ == nullptr) return;
    const int number = ErrorNumberOfText(engine_->errorString().toStdString());
    RunResult result;
    result.Choice = choice_;
    result.Files = files_;
    result.Message = number != 0 ? QString::fromStdString(CreateProcessErrorText(number))
                                 : QStringLiteral("Create Process Error #0: ") + engine_->errorString();
    for (const std::string& path : {files_.Input, files_.Script}) QFile::remove(QString::fromStdString(path));
    Release();
    emit finished(result);
}

void EngineRun::EngineFinished(int exitCode, QProcess::ExitStatus status) {
    if (engine_ == nullptr) return;
    engineLine_ += '\n';
    EngineOutput();
    RemoveTemporaryFiles();
    Release();
    // A stop the user asked for keeps the rows written; any other end but 0 is a failure,
    // whatever files the engine left.
    const bool stopped = cancelled_;
    if (!stopped && (status != QProcess::NormalExit || exitCode != 0)) {
        emit finished(Failed(status != QProcess::NormalExit
                                 ? QStringLiteral("The model ended abnormally; no results are shown.")
                                 : QStringLiteral("The model stopped with an error (exit status %1); no results "
                                                  "are shown.")
                                       .arg(exitCode)));
        return;
    }
    RunResult result = Import();
    result.Cancelled = cancelled_;
    emit finished(result);
}

RunResult EngineRun::Failed(const QString& message) const {
    RunResult result;
    result.Choice = choice_;
    result.Files = files_;
    result.ObsRowCount = obsRowCount_;
    result.Message = message;
    const QString said = LastLines(kReportedLines);
    if (!said.isEmpty()) result.Message += QStringLiteral("\n\nThe model reported:\n") + said;
    return result;
}

QString EngineRun::LastLines(int count) const {
    QStringList lines = engineText_.trimmed().split('\n', Qt::SkipEmptyParts);
    if (lines.size() > count) lines = lines.mid(lines.size() - count);
    return lines.join('\n');
}

RunResult EngineRun::Import() {
    RunResult result;
    result.Choice = choice_;
    result.Files = files_;
    result.ObsRowCount = obsRowCount_;
    const Simulation& simulation = SimulationTable()[choice_];
    std::string error;
    if (simulation.Results == ResultKind::Criteria) {
        SheetContents sheet;
        if (ReadSheetFile(files_.CriteriaSheet, sheet, error)) result.Work = CriteriaSheetToWorkGrid(sheet);
    } else {
        QFile file(QString::fromStdString(files_.MainTable));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            result.Work =
                MainTableToWorkGrid(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        } else {
            error = files_.MainTable + ": " + file.errorString().toStdString();
        }
    }
    if (!error.empty()) {
        return Failed(QStringLiteral("The model's results cannot be read: %1").arg(QString::fromStdString(error)));
    }
    result.Output = OutputGridFor(input_, obsRowCount_, result.Work, choice_);
    std::map<int, std::string> notes;
    QFile notesFile(QString::fromStdString(files_.Notes));
    if (notesFile.open(QIODevice::ReadOnly)) {
        const QByteArray text = notesFile.read(kMaxNotesBytes);
        notes = ReadNotes(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    }
    AddNotes(result.Output, input_, obsRowCount_, notes);
    if (simulation.Results == ResultKind::Criteria) {
        result.Benchmarks = BenchmarksOf(result.Work);
        AddBenchmarks(result.Output, obsRowCount_, result.Benchmarks);
    }
    result.Ok = true;
    // Both forms of the output sheet are written; a failure of one does not keep the other.
    QStringList sheetErrors;
    if (!WriteOutputSheet(files_.OutputSheet, result.Output, error)) sheetErrors << QString::fromStdString(error);
    error.clear();
    if (!WriteOutputWorkbook(files_.OutputBook, simulation.Name, result.Output, error)) {
        sheetErrors << QString::fromStdString(error);
    }
    result.OutputSheetError = sheetErrors.join(QStringLiteral("\n\n"));
    return result;
}

}  // namespace tkx
