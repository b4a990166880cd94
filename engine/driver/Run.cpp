#include "driver/Run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chemsys/ChemicalSystem.h"
#include "chemsys/FieldCursor.h"
#include "chemsys/ParameterFile.h"
#include "chemsys/Text.h"
#include "criteria/CriteriaRow.h"
#include "driver/KeptRows.h"
#include "driver/ObservationWork.h"
#include "driver/Options.h"
#include "driver/OutputFile.h"
#include "driver/ParallelRun.h"
#include "driver/ResultFiles.h"
#include "driver/RunFiles.h"
#include "driver/TraceFile.h"
#include "formats/CodePage.h"
#include "input/ObservationFile.h"
#include "reports/NumberText.h"
#include "reports/SheetTables.h"
#include "reports/TextTables.h"
#include "solver/SolidPhases.h"
#include "solver/SolverState.h"
#include "solver/VeskaLog.h"
#include "toxicity/AluminiumTarget.h"

namespace tkx {

namespace {

constexpr int kExitError = 1;
constexpr int kExitStopped = 2;
// The most bytes of one file a parallel run's writer passes on between two commits: within the
// file's buffer, which then needs not grow.
constexpr std::size_t kWritePiece = kOutputBufferSize / 2;
// The files of a run and what happens to them at any end of the run.
struct RunOutput {
    /// The main and detail tables: text, CSV or sheets.
    ResultFile sim;
    ResultFile det;
    /// Criteria runs: the text file of the four header lines, the criteria sheet and, for a form
    /// that writes one, its cells as a workbook (filled from the finished sheet).
    ResultFile criteriaText;
    ResultFile criteriaSheet;
    ResultFile criteriaBook;
    ResultFile la50;
    /// /NOTES: one line per observation not computed, its number and why.
    ResultFile notes;
    OutputFile log;
    TraceFile trace;

    // The result files in the order they are opened.
    std::array<ResultFile*, 7> Results() {
        return {&sim, &det, &criteriaText, &criteriaSheet, &criteriaBook, &la50, &notes};
    }

    /// Flushes every result file and the trace after an observation's rows; fails naming the
    /// first file whose write failed.
    Outcome CommitAll() {
        for (ResultFile* file : Results()) {
            if (!Commit(*file)) return Failure(FailureMessage(*file), OutputFileCode::WriteFailed);
        }
        if (!trace.File().Commit()) return Failure(trace.File().WriteFailureMessage(), OutputFileCode::WriteFailed);
        return {};
    }

    /// Finishes every file (a sheet with its EOF record) and closes it; the messages of the files
    /// whose last bytes could not be written (a file that had failed before is not named again).
    std::vector<std::string> CloseAll() {
        std::vector<std::string> failures;
        for (ResultFile* file : Results()) {
            const bool failedBefore = file->File.Failed();
            // The criteria workbook takes the cells of the criteria sheet finished just before.
            if (file == &criteriaBook && IsOpen(criteriaBook) && !failedBefore) {
                CopySheetCells(criteriaBook, criteriaSheet.File.Name());
            }
            if (!Finish(*file) && !failedBefore) failures.push_back(FailureMessage(*file));
        }
        for (OutputFile* file : {&log, &trace.File()}) {
            const bool failedBefore = file->Failed();
            const bool closed = file == &log ? log.Close() : trace.Close();
            if (!closed && !failedBefore) failures.push_back(file->WriteFailureMessage());
        }
        return failures;
    }
};

// The text of a parameter file, read as the parameter-file reader reads it (bounded, a regular
// file only); false when it cannot be read.
bool ReadBytes(const std::string& name, std::string& bytes) { return LoadDefinitionText(name, bytes).empty(); }

// True when the second definition numbers its components, species and phases as the first
// and resolves the named entries to the same numbers, so that the run's indices and table
// columns hold for it.
bool SameLayout(const ChemicalSystem& first, const NamedIndices& names, const ChemicalSystem& second) {
    if (first.NComp != second.NComp || first.NSpecies != second.NSpecies || first.NPhases != second.NPhases ||
        first.NBoundMetals != second.NBoundMetals) {
        return false;
    }
    for (int s = 1; s <= first.NSpecies + first.NPhases; ++s) {
        if (first.SpeciesName[s] != second.SpeciesName[s]) return false;
    }
    const NamedIndices other = ResolveNames(second);
    if (other.MetalIndex != names.MetalIndex || other.BLIndex != names.BLIndex || other.DOCIndex != names.DOCIndex) {
        return false;
    }
    for (int16_t i = 1; i <= first.NBoundMetals; ++i) {
        if (other.BoundMetalIndex[i] != names.BoundMetalIndex[i]) return false;
    }
    return true;
}

// Everything one run works on.
struct Run {
    Run(Console& runConsole, const RunEnvironment& runEnvironment) : console(runConsole), environment(runEnvironment) {}

    Console& console;
    const RunEnvironment& environment;
    RunSettings settings;
    /// The parameter file in force: the settings' one, under /E2 the one named by the observation
    /// read last.
    std::string paramFile;
    /// The definition the reader reads with (the first file's, under /E2 the one in force).
    ChemicalSystem system{NoCounts};
    /// The chemical state and the solver as the start-up leaves them, where every worker starts.
    ChemicalState chem{NoCounts};
    SolverState solver{NoCounts, false};
    NamedIndices names;
    ObservationFile input;
    Observation obs;
    RunOutput out;
    std::string baseName;
    /// The form of the result tables.
    const OutputFormEntry* form = nullptr;
    RunFileNames files;
    double startTime = 0.0;
    float convCrit = 0.001f;
    /// The bytes of the parameter file whose definition is in force (kept under /E2 only).
    std::string definitionText;
    /// The aluminium target-effect calculation is on (its constants are set and /L is given).
    bool alTarget = false;
    /// The definition in force for the observation read last, as the workers copy it; system
    /// is the reader's copy.
    std::shared_ptr<const ChemicalSystem> definition;
    /// The definition of the run's first observation, where every block of a parallel run starts.
    std::shared_ptr<const ChemicalSystem> startDefinition;
    /// The definition switched while the current observation was read, and the warnings of the
    /// file read then.
    bool switched = false;
    std::vector<std::string> pendingWarnings;
    ObservationContext context;
    /// The computation of a run on one thread, which carries its state through the whole run.
    std::unique_ptr<ObservationWorker> worker;
    /// Criteria runs: the per-observation values of the criteria table and the benchmarks (made
    /// for a criteria run only: its tables hold every observation a criteria run may have).
    std::unique_ptr<CriteriaTables> criteria;
    /// /CONTINUE: the main and detail tables as the earlier run left them, the equilibrium log
    /// (written once the kept rows are checked), and the observations kept.
    std::array<KeptTable, 2> kept;
    std::string logText;
    int32_t keptObservations = 0;

    std::string Local(const std::string& name) const {
        return environment.WorkFolder.empty() ? name : (std::filesystem::path(environment.WorkFolder) / name).string();
    }
    double Now() const {
        return environment.SecondsSinceMidnight ? environment.SecondsSinceMidnight() : LocalSecondsSinceMidnight();
    }
    bool SignalledStop() const { return environment.StopRequested != nullptr && *environment.StopRequested != 0; }
    void Trace(const std::string& message) {
        if (out.trace.Wants(TraceMain)) out.trace.Write("main", message);
    }

    // Ends the run after a failure at start-up: an empty line, the message, where it happened,
    // and every file closed.
    int Fail(const std::string& message, const std::string& where = "", const std::string& hint = "") {
        console.PrintLine("");
        return FailDuringObservations(message, where, hint);
    }
    int Fail(const Outcome& failure) { return Fail(failure.Message, failure.Where(), failure.Hint); }
    // A failure during the observations: the rows written so far stay, the sheets are finished.
    int FailDuringObservations(const std::string& message, const std::string& where = "",
                               const std::string& hint = "") {
        if (!message.empty()) console.PrintLine(message);
        if (!where.empty()) console.PrintLine(where);
        if (!hint.empty()) console.PrintLine(hint);
        CloseAll();
        return kExitError;
    }
    // Finishes and closes every file and reports those that could not be written; false when
    // there were any.
    bool CloseAll() {
        const std::vector<std::string> failures = out.CloseAll();
        for (const std::string& failure : failures) console.PrintLine(failure);
        return failures.empty();
    }
    // After an observation's rows: every result file and the trace flushed, or the run ends
    // naming the file whose write failed.
    std::optional<int> CommitRows() {
        const Outcome committed = out.CommitAll();
        if (committed.Ok) return std::nullopt;
        return FailDuringObservations(committed.Message);
    }
    // Checks that what was written to the file reached it; the run ends when it did not.
    std::optional<int> Commit(OutputFile& file) {
        if (!file.Commit()) return FailDuringObservations(file.WriteFailureMessage());
        return std::nullopt;
    }

    // Labels go to BIFF2 sheets (Windows-1252): the sheet tables and the criteria sheet.
    bool WritesSheets() const {
        return FormEntry(settings.OutputFormat).Opens == TableFileKind::Sheet || settings.Criteria.CriteriaMode != 0;
    }
    // The line after a failed read of the observation file that is in the front end's layout
    // but read in the plain one; empty otherwise.
    std::string LayoutHint() const {
        if (settings.WindowsInput || !HasFrontEndTitleLine(settings.InputFile)) return "";
        return "The file " + settings.InputFile +
               " is in the front end's layout (title line \"T_F ...\"): add /W to read it.";
    }
    // The line after a failed read of the parameter file when the two files were given in the
    // wrong order; empty otherwise.
    std::string OrderHint() const {
        if (!HasParameterFileTitle(settings.InputFile) || HasParameterFileTitle(settings.ParamFile)) return "";
        return "The file " + settings.InputFile + " is a parameter file and " + settings.ParamFile +
               " is not: give the parameter file first, tkx_239 <parameter file> <observation file> [options]";
    }

    // A criteria run divides by the parameter file's ACUTE_DIV (modes 1, 2) and CHRONIC_DIV
    // (mode 1): fails naming one that is missing or out of range.
    Outcome CheckCriteriaDivisors() const {
        return CheckDivisors(settings.Criteria.CriteriaMode, system.ACUTE_DIV, system.CHRONIC_DIV);
    }

    // Each step returns the exit status when the run ends there, nothing when it goes on.
    int Execute(const std::vector<std::string>& args);
    std::vector<std::string> OutputNames() const;
    std::string NotesName() const { return baseName + ".notes.txt"; }
    void WriteNote(const ObservationJob& job);
    std::vector<RunInput> Inputs() const;
    std::optional<int> StartUp();
    std::optional<int> DefineAndLog();
    std::optional<int> WriteLog(const std::string& text);
    std::optional<int> OpenResultFiles();
    std::optional<int> Observations();
    std::optional<int> SequentialObservations(int32_t first);
    std::optional<int> ParallelObservations(int32_t first);
    RunHeader Header() const;
    std::optional<int> CheckContinuable();
    std::optional<int> ContinueAfterKeptRows();
    int Stopped();
    void ShowProgress(int32_t obsNumber);
    InputOptions ReadOptionsOfInput() const {
        return {settings.WindowsInput, settings.ExtraLA50, settings.ExtraParamFile, settings.ExtraAlColumns};
    }
    void ReadJob(ObservationJob& job, Console& jobConsole, tkx::Trace& jobTrace);
    void ReadBlockJob(ObservationJob& job, const ObservationBlock& block, std::size_t i, bool tables,
                      Observation& reading, Console& jobConsole, tkx::Trace& jobTrace) const;
    Outcome ParseLine(const Outcome& raw, std::string_view line, int32_t lineNumber, ObservationJob& job,
                      Observation& observation, Console& jobConsole, tkx::Trace& jobTrace) const;
    void EndRead(ObservationJob& job, const Outcome& read, const Outcome& reread, bool switchedHere,
                 Observation& observation, Console& jobConsole) const;
    Outcome SwitchDefinition();
    Outcome CheckLimits(int32_t obsNumber, bool tables) const;
    void TakeObservedMetal(Observation& observation, ObservationJob& job) const;
    std::optional<int> WriteCriteria(const ObservationJob& job);
    std::optional<int> WriteBlock(ObservationBlock& block, std::size_t from, std::size_t to);
    std::string NoteLine(const ObservationJob& job) const;
    ObservationSinks FileSinks();
    int Finish();
};

int Run::Execute(const std::vector<std::string>& args) {
    startTime = Now();
    const Outcome options = ReadOptions(args, console, settings);
    if (!options.Ok) {
        console.PrintLine("");
        if (!options.Message.empty()) console.PrintLine(options.Message);
        if (!options.Hint.empty()) console.PrintLine(options.Hint);
        return options.Code == OptionsCode::EndAfterText ? 0 : kExitError;
    }
    if (const std::optional<int> status = StartUp()) return *status;
    if (const std::optional<int> status = Observations()) return *status;
    return Finish();
}

// Every file the run may create, write or delete.
std::vector<std::string> Run::OutputNames() const {
    std::vector<std::string> names = {
        files.Sim, files.Det, files.CriteriaText, files.CriteriaSheet, files.CriteriaWorkbook, Local("TKX.LOG")};
    if (settings.TraceLevel > 0) names.push_back(files.Trace);
    if (settings.LA50File) names.push_back(Local("tkx_la50.txt"));
    if (settings.VeryQuiet) names.push_back(Local("elapsed"));
    if (settings.Notes) names.push_back(NotesName());
    return names;
}

std::vector<RunInput> Run::Inputs() const {
    std::vector<RunInput> inputs = {{"the parameter file", paramFile},
                                    {"the observation file", settings.InputFile},
                                    {"the script file", settings.ScriptFile}};
    if (system.HumicModelOn) inputs.push_back({"the database file", system.ThermoFile});
    return inputs;
}

std::optional<int> Run::StartUp() {
    paramFile = settings.ParamFile;
    baseName = BaseNameOf(settings.InputFile);
    convCrit = SearchConvCriterion(settings);
    form = &FormEntry(settings.OutputFormat);
    files = RunFileNamesFor(baseName, *form, settings.Criteria.CriteriaMode);
    if (const Outcome clash = CheckOutputsAreNotInputs(OutputNames(), Inputs()); !clash.Ok) {
        return Fail(clash.Message);
    }
    if (settings.Continue) {
        if (const std::optional<int> status = CheckContinuable()) return status;
    }
    if (!out.trace.Open(files.Trace, settings.TraceLevel, environment.OpenOutput)) {
        return Fail(out.trace.File().OpenFailureMessage());
    }
    if (const std::optional<int> status = DefineAndLog()) return status;

    Trace("Before InitData");
    if (const Outcome opened = InitData(settings.InputFile, settings.WindowsInput, names, system, input); !opened.Ok) {
        Outcome failed = opened;
        if (failed.Hint.empty()) failed.Hint = LayoutHint();
        return Fail(failed);
    }
    Trace("After InitData");
    // The criteria tables end at their limit: a longer run is refused before any search.
    if (settings.Criteria.CriteriaMode != 0 && input.ObsCount > MaxCriteriaObs) {
        return Fail("A criteria run holds at most " + std::to_string(MaxCriteriaObs) +
                        " observations; the observation file announces " + std::to_string(input.ObsCount) + ".",
                    "in " + settings.InputFile);
    }
    if (settings.Criteria.CriteriaMode != 0) criteria = std::make_unique<CriteriaTables>();

    if (const std::optional<int> status = OpenResultFiles()) return status;
    if (names.BLIndex > 0) obs.ObsTotal[names.BLIndex] = BioticLigandSites(system, settings.ScaleBLSites);
    return std::nullopt;
}

// The parameter file, the named entries and the equilibrium log.
std::optional<int> Run::DefineAndLog() {
    Trace("Before DefineProblem");
    const Outcome problem = DefineProblem(paramFile, system);
    Trace("After DefineProblem");
    if (!problem.Ok) {
        Outcome failed = problem;
        if (failed.Hint.empty()) failed.Hint = OrderHint();
        return Fail(failed);
    }
    for (const std::string& warning : system.DefinitionWarnings) console.PrintLine(warning);
    // The database file is known only now, and the trace file was created since the first check:
    // with either the names are checked again against the inputs.
    if (system.HumicModelOn || out.trace.File().IsOpen()) {
        if (const Outcome clash = CheckOutputsAreNotInputs(OutputNames(), Inputs()); !clash.Ok) {
            return Fail(clash.Message);
        }
    }
    alTarget = HasAluminiumTargetConstants(system) && settings.ForceToxicity;
    chem = StartState(system);
    solver = SolverStateFor(system);
    SSaturate(system, chem, solver);
    names = ResolveNames(system);
    if (settings.ExtraParamFile) ReadBytes(paramFile, definitionText);
    if (settings.ForceToxicity) {
        if (const Outcome named = CheckToxicityNames(system, names); !named.Ok) {
            return Fail(named.Message, "in " + paramFile);
        }
    }
    if (const Outcome divisors = CheckCriteriaDivisors(); !divisors.Ok) {
        return Fail(divisors.Message, "in " + paramFile);
    }

    Trace("Before VESKALog");
    if (settings.Continue) {
        // Written once the rows kept are known to be this run's.
        logText = VESKALogText(system, solver, settings.ParamFile);
        return std::nullopt;
    }
    if (const std::optional<int> status = WriteLog(VESKALogText(system, solver, paramFile))) return status;
    return Commit(out.trace.File());
}

// TKX.LOG, written whole as the result files are.
std::optional<int> Run::WriteLog(const std::string& text) {
    const std::string name = Local("TKX.LOG");
    if (!out.log.Open(name, "the equilibrium log", environment.OpenOutput)) {
        return Fail(out.log.OpenFailureMessage());
    }
    out.log.Stream() << text;
    return Commit(out.log);
}

std::optional<int> Run::OpenResultFiles() {
    // A continued run appends to the tables it keeps, after their rows are checked.
    if (settings.Continue) return std::nullopt;
    // Every result file is created before any observation is computed, so that an unwritable
    // folder is reported first.
    const std::string date = environment.Today ? environment.Today() : LocalDateText();
    const OutputOpener& opener = environment.OpenOutput;
    auto openSheet = [&](ResultFile& file, const std::string& name, SheetLayout layout) {
        return CreateSheet(file, name, layout, settings.VersionText, date, opener);
    };
    if (!files.Sim.empty()) {
        for (auto [file, name] : {std::pair{&out.sim, files.Sim}, std::pair{&out.det, files.Det}}) {
            if (!CreateTable(*file, form->Opens, name, settings.VersionText, date, opener)) {
                return Fail("Cannot write the result file " + name + ".");
            }
        }
    }
    if (settings.LA50File) {
        const std::string name = Local("tkx_la50.txt");
        if (!CreateText(out.la50, name, "the LA50 listing", opener)) {
            return Fail("Cannot write the LA50 listing " + name + ".");
        }
    }
    if (settings.Notes && !CreateText(out.notes, NotesName(), "the notes file", opener)) {
        return Fail("Cannot write the notes file " + NotesName() + ".");
    }
    if (settings.Criteria.CriteriaMode != 0) {
        if (!CreateText(out.criteriaText, files.CriteriaText, "the result file", opener)) {
            return Fail("Cannot write the result file " + files.CriteriaText + ".");
        }
        if (!openSheet(out.criteriaSheet, files.CriteriaSheet, SheetLayout::CriteriaTable)) {
            return Fail("Cannot write the result file " + files.CriteriaSheet + ".");
        }
        if (!files.CriteriaWorkbook.empty() && !CreateWorkbook(out.criteriaBook, files.CriteriaWorkbook, "wqc",
                                                               static_cast<uint32_t>(CriteriaRowOf(1) - 1), opener)) {
            return Fail("Cannot write the result file " + files.CriteriaWorkbook + ".");
        }
    }

    // The four header lines: lines of the text tables and of the criteria text file, cells in
    // rows 1 to 4 of column 1 of every sheet. The CSV tables start with their titles.
    const RunHeader header = Header();
    for (auto [file, kind] :
         {std::pair{&out.sim, form->Header}, std::pair{&out.det, form->Header},
          std::pair{&out.criteriaText, HeaderKind::Lines}, std::pair{&out.criteriaSheet, HeaderKind::SheetCells}}) {
        if (IsOpen(*file)) WriteHeader(*file, kind, header);
    }
    if (const std::optional<int> status = CommitRows()) return status;
    return std::nullopt;
}

std::optional<int> Run::Observations() {
    context.Settings = &settings;
    context.Names = &names;
    context.ConvCrit = convCrit;
    context.AlTarget = alTarget;
    definition = std::make_shared<const ChemicalSystem>(system);
    startDefinition = definition;
    if (settings.Continue) {
        if (const std::optional<int> status = ContinueAfterKeptRows()) return status;
    }
    // The marker of a finished quiet run goes before the first observation.
    if (settings.VeryQuiet) {
        std::error_code ec;
        std::filesystem::remove(Local("elapsed"), ec);
    }
    const int32_t first = keptObservations + 1;
    return settings.Workers > 0 ? ParallelObservations(first) : SequentialObservations(first);
}

// The four header lines of the tables.
RunHeader Run::Header() const {
    return {settings.VersionText, settings.ParamFile, settings.InputFile,
            ToUpper(Trim(settings.CommandTail)) + ", " + settings.ScriptOptions};
}

// /CONTINUE, before any file is touched: what cannot be continued is refused, and the tables must
// be those of a run with this run's header.
std::optional<int> Run::CheckContinuable() {
    const char* refused =
        settings.Criteria.CriteriaMode != 0
            ? "A criteria run cannot be continued (/CONTINUE): its benchmarks need every sample "
              "at once; run it again without /CONTINUE."
        : files.Sim.empty()       ? "/CONTINUE continues the result tables, which /O4 does not write."
        : !form->Continuable      ? "/CONTINUE continues text, CSV and sheet tables, not the workbooks of /O5."
        : settings.TraceLevel > 0 ? "The trace file (/G) cannot be continued (/CONTINUE); continue without /G."
        : settings.LA50File       ? "The LA50 listing (/B1../B3) cannot be continued (/CONTINUE); continue without /B."
                                  : nullptr;
    if (refused != nullptr) return Fail(refused);
    const KeptForm keptForm = form->Kept;
    // Titles: the main table's title and unit lines, the detail table's title line (and its
    // unit line in a CSV table).
    const int titles[2] = {2, keptForm == KeptForm::Csv ? 2 : 1};
    const std::string names[2] = {files.Sim, files.Det};
    for (std::size_t t = 0; t < 2; ++t) {
        if (std::string problem = ReadKeptTable(names[t], keptForm, titles[t], Header(), kept[t]); !problem.empty()) {
            return Fail(problem);
        }
    }
    return std::nullopt;
}

// /CONTINUE, once the observation file is open: the observations of the whole blocks both tables
// hold are read again (not computed) and their labels checked against the rows, then the tables
// are cut back to those rows and opened to append the rest, which starts a block as in a run
// that was not stopped.
std::optional<int> Run::ContinueAfterKeptRows() {
    const int32_t whole = std::min({kept[0].Rows, kept[1].Rows, input.ObsCount});
    keptObservations = whole / kObservationBlock * kObservationBlock;
    for (int32_t obsNumber = 1; obsNumber <= keptObservations; ++obsNumber) {
        ObservationJob job;
        job.Number = obsNumber;
        BufferConsole jobConsole(job.ConsoleText);
        BufferTrace jobTrace(job.TraceLines, 0, obsNumber);
        ReadJob(job, jobConsole, jobTrace);
        if (job.EndsRun) {
            console.PrintLine("");
            console.Print(job.ConsoleText);
            console.PrintLine("The tables cannot be continued (/CONTINUE); nothing has been changed.");
            return kExitError;
        }
        for (const KeptTable& table : kept) {
            if (!KeptLabelsMatch(table, obsNumber, job.Obs.SiteLabel, job.Obs.SampleLabel)) {
                return Fail("The table " + table.Name + " cannot be continued (/CONTINUE): its row " +
                            std::to_string(obsNumber) + " does not hold the labels of observation " +
                            std::to_string(obsNumber) + " of " + settings.InputFile + "; nothing has been changed.");
            }
        }
    }
    if (const std::optional<int> status = WriteLog(logText)) return status;
    const bool sheets = form->Opens == TableFileKind::Sheet;
    for (std::size_t t = 0; t < 2; ++t) {
        ResultFile& file = t == 0 ? out.sim : out.det;
        if (!CutKeptTable(kept[t], keptObservations) || !AppendToTable(file, kept[t].Name, sheets)) {
            return Fail("Cannot write the result file " + kept[t].Name + ".");
        }
    }
    if (settings.Notes) {
        // The notes of the rows kept stay; the rest come with the rows computed now.
        std::string old;
        ReadBytes(NotesName(), old);
        if (!CreateText(out.notes, NotesName(), "the notes file", environment.OpenOutput)) {
            return Fail("Cannot write the notes file " + NotesName() + ".");
        }
        std::istringstream lines(old);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && LeadingNumber(line) >= 1 && LeadingNumber(line) <= keptObservations) {
                *StreamOf(out.notes) << line << kLineEnd;
            }
        }
    }
    if (const std::optional<int> status = CommitRows()) return status;
    if (keptObservations > 0) {
        console.PrintLine("Continuing after observation " + std::to_string(keptObservations) + " of " +
                          std::to_string(input.ObsCount) + ".");
    }
    return std::nullopt;
}

// One thread: each observation starts from the state the one before left, its console lines and
// trace go straight out, its rows straight into the files.
std::optional<int> Run::SequentialObservations(int32_t first) {
    worker = std::make_unique<ObservationWorker>();
    // A continued run starts where a block starts, from the run's first definition. The worker
    // takes the start-up state over: nothing else starts from it.
    StartWorker(*worker, context, startDefinition, std::move(chem), std::move(solver));
    const ObservationSinks sinks = FileSinks();
    for (int32_t obsNumber = first; obsNumber <= input.ObsCount; ++obsNumber) {
        out.trace.SetObservation(obsNumber);
        ShowProgress(obsNumber);
        ObservationJob job;
        job.Number = obsNumber;
        ReadJob(job, console, out.trace);
        if (job.EndsRun) return FailDuringObservations("");
        if (!ComputeObservation(*worker, context, job, sinks)) return FailDuringObservations("");
        WriteNote(job);
        if (const std::optional<int> status = WriteCriteria(job)) return status;
        if (const std::optional<int> status = CommitRows()) return status;
        // What the search left in the observation's totals carries over to the next line.
        obs = std::move(job.Obs);
        if (worker->Solver.EscapePressed || SignalledStop()) return Stopped();
    }
    return std::nullopt;
}

// A job about to take observation `number`, with nothing left of the one before.
void ResetJob(ObservationJob& job, int32_t number) {
    job.Number = number;
    job.EndsRun = false;
    job.NotConverged = false;
    job.Note.clear();
    job.ConsoleText.clear();
    job.TraceLines.clear();
    job.RecordsMetal = false;
    job.SetsHydrogen = false;
}

// Worker threads in blocks: the data lines are taken here as they stand, parsed, computed and
// formatted by the workers into their block's buffers, and the blocks written here in file
// order. Under a parameter file per observation the lines are parsed here, since the
// definition in force follows the file order.
std::optional<int> Run::ParallelObservations(int32_t first) {
    // Which files the workers write to is chosen here, once: the writer closes a file whose
    // write failed (and every file at the run's end) while workers may still compute.
    const bool tables = IsOpen(out.sim);
    const bool sheets = tables && form->Opens == TableFileKind::Sheet;
    const bool la50 = IsOpen(out.la50);
    const bool notes = IsOpen(out.notes);
    const int16_t traceLevel = settings.TraceLevel;
    const bool readerParses = settings.ExtraParamFile;
    // Criteria runs write their table from the jobs, in file order.
    const bool keepsJobs = readerParses || settings.Criteria.CriteriaMode != 0;
    ParallelSteps steps;
    steps.Read = [this, readerParses, keepsJobs](ObservationBlock& block, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            const int32_t number = block.First + k;
            if (keepsJobs && block.Jobs.size() <= static_cast<std::size_t>(k)) block.Jobs.emplace_back();
            if (readerParses) {
                ObservationJob& job = block.Jobs[static_cast<std::size_t>(k)];
                ResetJob(job, number);
                BufferConsole jobConsole(job.ConsoleText);
                BufferTrace jobTrace(job.TraceLines, settings.TraceLevel, number);
                ReadJob(job, jobConsole, jobTrace);
                block.Count = k + 1;
                if (job.EndsRun) {
                    block.EndsInput = true;
                    break;
                }
                continue;
            }
            const Outcome raw = NextDataLine(input, input.line);
            ObservationBlock::Line& line = block.Lines.emplace_back();
            line.At = block.Raw.size();
            line.Size = input.line.size();
            line.Number = input.lineNumber;
            block.Raw += input.line;
            block.Count = k + 1;
            if (!raw.Ok) {
                line.Unreadable = true;
                block.ReadFailure = raw;
                block.EndsInput = true;
                break;
            }
        }
        block.Ends.resize(static_cast<std::size_t>(block.Count));
    };
    steps.StartBlock = [this, readerParses](ObservationWorker& blockWorker) {
        // The reader moves on to other definitions meanwhile; the start is the run's first.
        StartWorker(blockWorker, context, startDefinition, chem, solver);
        // What the lines do not set is what it was at the run's start: the reader's copy, which
        // it does not read on into when the workers parse.
        if (!readerParses) blockWorker.Reading = obs;
    };
    steps.Compute = [this, tables, sheets, la50, notes, traceLevel, readerParses, keepsJobs](
                        ObservationWorker& blockWorker, ObservationBlock& block, std::size_t i) {
        const int32_t number = block.First + static_cast<int32_t>(i);
        ObservationJob& job = keepsJobs ? block.Jobs[i] : blockWorker.Job;
        BufferConsole jobConsole(block.ConsoleText);
        BufferTrace jobTrace(block.TraceLines, traceLevel, number);
        if (readerParses) {
            block.ConsoleText += job.ConsoleText;
            block.TraceLines += job.TraceLines;
        } else {
            ResetJob(job, number);
            ReadBlockJob(job, block, i, tables, blockWorker.Reading, jobConsole, jobTrace);
        }
        if (!job.EndsRun) {
            SheetFile simSheet;
            SheetFile detSheet;
            simSheet.out = &block.SimStream;
            detSheet.out = &block.DetStream;
            ObservationSinks sinks;
            sinks.ConsoleOut = &jobConsole;
            sinks.TraceOut = &jobTrace;
            if (tables) {
                // The rows are kept as the bytes the files take, in the form's own way of writing.
                sinks.Form = form;
                sinks.Tables = sheets ? TableSinks{nullptr, nullptr, &simSheet, &detSheet}
                                      : TableSinks{nullptr, nullptr, nullptr, nullptr, &block.Sim, &block.Det};
            }
            if (la50) sinks.La50 = &block.La50Stream;
            ComputeObservation(blockWorker, context, job, sinks);
        }
        if (notes && !job.EndsRun) block.Notes += NoteLine(job);
        block.Ends[i] = {block.ConsoleText.size(), block.TraceLines.size(), block.Sim.size(), block.Det.size(),
                         block.La50.size(),        block.Notes.size(),      job.EndsRun};
    };
    steps.Write = [this](ObservationBlock& block, std::size_t from, std::size_t to) -> std::optional<int> {
        if (settings.Criteria.CriteriaMode == 0) return WriteBlock(block, from, to);
        // A criteria row follows the rows of its observation and may end the run.
        for (std::size_t i = from; i < to; ++i) {
            if (const std::optional<int> status = WriteBlock(block, i, i + 1)) return status;
        }
        return std::nullopt;
    };
    steps.StopRequested = [this] { return SignalledStop() || console.KeyPressed() == kEscapeKey; };
    const ParallelEnd end = RunInBlocks(input.ObsCount, settings.Workers, kObservationBlock, steps, first);
    if (end.Status) return end.Status;
    if (end.Stopped) return Stopped();
    return std::nullopt;
}

// Observations from..to - 1 of a computed block: each one's progress line and console text,
// then the trace and the rows of them all in one write per file; the run ends at an observation
// that ends it, after its console text and trace.
std::optional<int> Run::WriteBlock(ObservationBlock& block, std::size_t from, std::size_t to) {
    std::size_t end = from;
    bool endsRun = false;
    for (std::size_t i = from; i < to; ++i) {
        ShowProgress(block.First + static_cast<int32_t>(i));
        const std::size_t at = block.Start(i).Console;
        if (block.Ends[i].Console > at) {
            console.Print(std::string_view(block.ConsoleText).substr(at, block.Ends[i].Console - at));
        }
        end = i + 1;
        if (block.Ends[i].EndsRun) {
            endsRun = true;
            break;
        }
    }
    if (end == from) return std::nullopt;
    auto put = [](std::ostream& stream, const std::string& bytes, std::size_t at, std::size_t until) {
        if (until > at) stream.write(bytes.data() + at, static_cast<std::streamsize>(until - at));
    };
    // An observation that ends the run has no rows: those before it are written. The bytes go
    // out in pieces of whole observations that fit a file's buffer, each piece committed.
    for (std::size_t piece = from; piece < end;) {
        const ObservationEnd& a = block.Start(piece);
        std::size_t next = piece + 1;
        while (next < end && std::max({block.Ends[next].Sim - a.Sim, block.Ends[next].Det - a.Det,
                                       block.Ends[next].Trace - a.Trace}) <= kWritePiece) {
            ++next;
        }
        const ObservationEnd& b = block.Ends[next - 1];
        put(out.trace.File().Stream(), block.TraceLines, a.Trace, b.Trace);
        if (IsOpen(out.sim)) {
            put(*StreamOf(out.sim), block.Sim, a.Sim, b.Sim);
            put(*StreamOf(out.det), block.Det, a.Det, b.Det);
        }
        if (IsOpen(out.la50)) put(*StreamOf(out.la50), block.La50, a.La50, b.La50);
        if (IsOpen(out.notes)) put(*StreamOf(out.notes), block.Notes, a.Notes, b.Notes);
        piece = next;
        if (piece < end) {
            if (const std::optional<int> status = CommitRows()) return status;
        }
    }
    if (endsRun) return FailDuringObservations("");
    if (settings.Criteria.CriteriaMode != 0) {
        for (std::size_t i = from; i < end; ++i) {
            if (const std::optional<int> status = WriteCriteria(block.Jobs[i])) return status;
        }
    }
    return CommitRows();
}

// After a stop request (Escape or a signal), with the finished rows written.
int Run::Stopped() {
    console.PrintLine("Run stopped; the rows written so far are kept.");
    return CloseAll() ? kExitStopped : kExitError;
}

// The progress line of an observation.
void Run::ShowProgress(int32_t obsNumber) {
    if (!settings.Quiet) {
        if (obsNumber == 1) console.ClearScreen();
        console.MoveTo(8, 43);
    }
    if (!settings.VeryQuiet) {
        console.PrintLine("Obs " + std::to_string(obsNumber) + " of " + std::to_string(input.ObsCount));
    }
}

// Where a run on one thread writes: the run's console, trace and files.
ObservationSinks Run::FileSinks() {
    ObservationSinks sinks;
    sinks.ConsoleOut = &console;
    sinks.TraceOut = &out.trace;
    if (IsOpen(out.sim)) {
        sinks.Form = form;
        sinks.Tables = TableSinksOf(out.sim, out.det);
    }
    if (IsOpen(out.la50)) sinks.La50 = StreamOf(out.la50);
    return sinks;
}

// A limit that the observation would pass: the criteria tables' and a sheet's rows; fails when
// the observation does not fit.
Outcome Run::CheckLimits(int32_t obsNumber, bool tables) const {
    // Asked before every observation: the message is only made when a limit is reached.
    auto where = [&] {
        return "; the run stops before observation " + std::to_string(obsNumber) + " of " +
               std::to_string(input.ObsCount) + ".";
    };
    if (settings.Criteria.CriteriaMode != 0 && obsNumber > MaxCriteriaObs) {
        // The criteria tables end here; the sheets keep the observations before.
        return Failure("A criteria run holds at most " + std::to_string(MaxCriteriaObs) + " observations" + where(),
                       CriteriaCode::TooManyObservations);
    }
    if (tables && form->MaxObservations > 0 && obsNumber > form->MaxObservations) {
        return Failure(
            "A result sheet holds at most " + std::to_string(form->MaxObservations) + " observations" + where(),
            OutputFileCode::Full);
    }
    return {};
}

// Marks the job as the run's end, printing why.
void EndJobRun(ObservationJob& job, Console& jobConsole, const std::string& message, const std::string& where,
               const std::string& hint = "") {
    jobConsole.PrintLine(message);
    if (!where.empty()) jobConsole.PrintLine(where);
    if (!hint.empty()) jobConsole.PrintLine(hint);
    job.EndsRun = true;
}

// The next data line into the job: the per-observation parameter file, the per-observation
// aluminium constants, the measured metal of a criteria run. What it prints and traces goes to
// the given console and trace; a line that ends the run marks the job.
void Run::ReadJob(ObservationJob& job, Console& jobConsole, tkx::Trace& jobTrace) {
    if (jobTrace.Wants(TraceMain)) jobTrace.Write("main", "Begin new obs");
    if (const Outcome limit = CheckLimits(job.Number, IsOpen(out.sim)); !limit.Ok) {
        return EndJobRun(job, jobConsole, limit.Message, "");
    }
    const Outcome raw = NextDataLine(input, input.line);
    const Outcome read = ParseLine(raw, input.line, input.lineNumber, job, obs, jobConsole, jobTrace);
    switched = false;
    Outcome reread;
    if (read.Ok && settings.ExtraParamFile && NativePath(obs.ParamFileName) != paramFile) {
        // Each observation may name its parameter file; the same name is not read twice.
        paramFile = NativePath(obs.ParamFileName);
        if (const Outcome clash = CheckOutputsAreNotInputs(OutputNames(), Inputs()); !clash.Ok) {
            return EndJobRun(job, jobConsole, clash.Message, "");
        }
        // Its warnings are printed with the observation.
        reread = SwitchDefinition();
        for (const std::string& warning : pendingWarnings) jobConsole.PrintLine(warning);
        pendingWarnings.clear();
        if (names.BLIndex > 0) obs.ObsTotal[names.BLIndex] = BLSitesPerMass;
    }
    EndRead(job, read, reread, switched, obs, jobConsole);
}

// ReadJob on a worker, from a line the reader took into the block; reading is the worker's
// observation, which carries over from line to line as the reader's does.
void Run::ReadBlockJob(ObservationJob& job, const ObservationBlock& block, std::size_t i, bool tables,
                       Observation& reading, Console& jobConsole, tkx::Trace& jobTrace) const {
    if (jobTrace.Wants(TraceMain)) jobTrace.Write("main", "Begin new obs");
    if (const Outcome limit = CheckLimits(job.Number, tables); !limit.Ok) {
        return EndJobRun(job, jobConsole, limit.Message, "");
    }
    const ObservationBlock::Line& line = block.Lines[i];
    const Outcome raw = line.Unreadable ? block.ReadFailure : Outcome{};
    const Outcome read = ParseLine(raw, std::string_view(block.Raw).substr(line.At, line.Size), line.Number, job,
                                   reading, jobConsole, jobTrace);
    EndRead(job, read, {}, false, reading, jobConsole);
}

// A data line as read (raw: whether it could be) parsed into the observation, with the notes
// on its values and labels; the outcome of the read.
Outcome Run::ParseLine(const Outcome& raw, std::string_view line, int32_t lineNumber, ObservationJob& job,
                       Observation& observation, Console& jobConsole, tkx::Trace& jobTrace) const {
    Outcome read =
        raw.Ok ? ParseDataLine(line, input.name, lineNumber, ReadOptionsOfInput(), names, system, observation) : raw;
    if (jobTrace.Wants(TraceMain)) jobTrace.Write("main", "After GetData2");
    if (read.Ok && !observation.ValueProblem.empty()) {
        jobConsole.PrintLine(observation.ValueProblem);
        job.Note = observation.ValueProblem;
    }
    if (read.Ok && WritesSheets()) {
        for (const std::string* label : {&observation.SiteLabel, &observation.SampleLabel}) {
            if (FitsWindows1252(*label)) continue;
            jobConsole.PrintLine("in " + input.name + ", line " + std::to_string(lineNumber) + ": the label " + *label +
                                 " has characters that the sheets' code page (Windows-1252) lacks; they show as ?.");
        }
    }
    return read;
}

// The end of reading an observation: the run's end at a line that could not be read or a
// definition that could not be, else the observation handed to the job with what the options
// change in it.
void Run::EndRead(ObservationJob& job, const Outcome& read, const Outcome& reread, bool switchedHere,
                  Observation& observation, Console& jobConsole) const {
    if (settings.InputOnly) observation.RunFlag = false;
    if (!read.Ok) {
        return EndJobRun(job, jobConsole, read.Message, read.Where(), read.Hint.empty() ? LayoutHint() : read.Hint);
    }
    if (!reread.Ok) return EndJobRun(job, jobConsole, reread.Message, reread.Where());
    if (const Outcome divisors = CheckCriteriaDivisors(); !divisors.Ok) {
        return EndJobRun(job, jobConsole, divisors.Message, "in " + paramFile);
    }
    if (settings.ForceToxicity) observation.ToxMode = true;
    if (settings.Criteria.CriteriaMode != 0) TakeObservedMetal(observation, job);
    job.Obs = observation;
    // The line's hydrogen total is the first guess of the hydrogen activity; a definition read
    // for this observation starts from its own.
    const int16_t lineComponents = names.BLIndex > 0 ? static_cast<int16_t>(names.BLIndex - 1) : system.NComp;
    job.SetsHydrogen = lineComponents >= 1 && !switchedHere;
    job.HydrogenStart = observation.ObsTotal[1];
    if (job.Definition != definition) job.Definition = definition;
}

// /NOTES: the line of an observation that was not computed (Incomplete or Not Converged).
void Run::WriteNote(const ObservationJob& job) {
    if (IsOpen(out.notes)) *StreamOf(out.notes) << NoteLine(job);
}

// The notes file's line of a job; empty for one that was computed.
std::string Run::NoteLine(const ObservationJob& job) const {
    if (job.Obs.RunFlag && !job.NotConverged) return "";
    std::string note = job.Note;
    if (note.empty() && !job.Obs.RunFlag) {
        note = settings.InputOnly ? "Not computed: the run reads the input only (/I)."
                                  : "Not computed: the observation file flags the line F.";
    }
    if (note.empty()) note = "Not Converged.";
    return std::to_string(job.Number) + '\t' + note + kLineEnd;
}

// Under the parameter-file column, the definition of the observation's file. A file with the
// content of the definition in force changes nothing, so that its solid phases and the solver's
// state go on as without a reread; another content is read into a system of its own, which must
// name its components, species and entries as the first file does, and the solver starts afresh.
Outcome Run::SwitchDefinition() {
    std::string text;
    if (ReadBytes(paramFile, text) && text == definitionText) return {};
    ChemicalSystem fresh{NoCounts};
    const Outcome read = DefineProblem(paramFile, fresh);
    pendingWarnings = fresh.DefinitionWarnings;
    if (!read.Ok) return read;
    if (!SameLayout(system, names, fresh)) {
        return FailureIn("The parameter file " + paramFile +
                             " does not define the components, "
                             "species, phases and named entries of " +
                             system.DefinitionFile + " in the same order, as every parameter file of a run must.",
                         paramFile);
    }
    if (Outcome sized = SetCompartmentSizes(fresh); !sized.Ok) return sized;
    system = std::move(fresh);
    definition = std::make_shared<const ChemicalSystem>(system);
    switched = true;
    definitionText = std::move(text);
    return {};
}

// The measured metal of a criteria run, before the search: a negative value above -990 is a
// result below the detection limit, its magnitude the limit, and the search runs with it. The
// job keeps it for the criteria tables, which WriteCriteria fills in file order.
void Run::TakeObservedMetal(Observation& observation, ObservationJob& job) const {
    double& metal = observation.ObsTotal[names.MetalIndex];
    const bool censored = metal > -990.0 && metal < 0.0;
    if (!(metal > 0.0) && !censored) return;
    if (censored) metal = -metal;
    job.RecordsMetal = true;
    job.MeasuredMetal = metal;
    job.MetalCensored = censored ? 1 : 0;
}

// Criteria runs: the search's result and the criteria row, after the result rows; after the
// last observation the benchmarks, whose failure ends the run.
std::optional<int> Run::WriteCriteria(const ObservationJob& job) {
    if (settings.Criteria.CriteriaMode == 0) return std::nullopt;
    const int32_t obsNumber = job.Number;
    const ChemicalSystem& defined = *job.Definition;
    if (job.RecordsMetal) {
        criteria->SampleMetal[static_cast<std::size_t>(obsNumber)] = job.MeasuredMetal;
        criteria->SampleCensored[static_cast<std::size_t>(obsNumber)] = job.MetalCensored;
    }
    criteria->SampleLC50[static_cast<std::size_t>(obsNumber)] = job.Obs.ObsTotal[names.MetalIndex];
    CriteriaInputs inputs;
    inputs.ACUTE_DIV = defined.ACUTE_DIV;
    inputs.CHRONIC_DIV = defined.CHRONIC_DIV;
    inputs.MetalName = defined.MetalName;
    inputs.MetalSpecies = defined.SpeciesName[names.MetalIndex];
    // The file's z value applies only when no option has set one: the run's first file.
    inputs.DefaultZ_EF = startDefinition->DefaultZ_EF;
    if (environment.Benchmarks) inputs.Benchmarks = environment.Benchmarks;
    CriteriaObservation row;
    row.SiteLabel = job.Obs.SiteLabel;
    row.SampleLabel = job.Obs.SampleLabel;
    row.RunFlag = job.Obs.RunFlag;
    row.NotConverged = job.NotConverged;
    const Outcome written = WriteCriteriaRow(out.criteriaSheet.Sheet, obsNumber, input.ObsCount, row, settings.Criteria,
                                             inputs, *criteria, console);
    if (!written.Ok) return FailDuringObservations(written.Message);
    return std::nullopt;
}

int Run::Finish() {
    const int32_t elapsed = ElapsedSeconds(startTime, Now());
    if (settings.VeryQuiet) {
        OutputFile marker;
        if (!marker.Open(Local("elapsed"), "the elapsed-time file", environment.OpenOutput)) {
            return FailDuringObservations(marker.OpenFailureMessage());
        }
        marker.Stream() << elapsed << kLineEnd;
        if (!marker.Close()) return FailDuringObservations(marker.WriteFailureMessage());
    } else {
        console.PrintLine("Seconds elapsed: " + std::to_string(elapsed));
    }
    // Every sheet gets its EOF record here.
    return CloseAll() ? 0 : kExitError;
}

}  // namespace

std::string LocalDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return SheetDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

double LocalSecondsSinceMidnight() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // to_time_t may round; the fraction is what the clock holds beyond the whole second it gave.
    const double fraction =
        std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds)).count();
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction;
}

int RunEngine(const std::vector<std::string>& args, Console& console, const RunEnvironment& environment) {
    Run run(console, environment);
    return run.Execute(args);
}

}  // namespace tkx
