#include "driver/Run.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "chemsys/ChemicalSystem.h"
#include "chemsys/ParameterFile.h"
#include "chemsys/Text.h"
#include "criteria/CriteriaRow.h"
#include "driver/La50Listing.h"
#include "driver/Options.h"
#include "driver/ResultFiles.h"
#include "driver/RunFiles.h"
#include "driver/TraceFile.h"
#include "input/ObservationFile.h"
#include "reports/CsvTables.h"
#include "reports/NumberText.h"
#include "reports/SheetTables.h"
#include "reports/TextTables.h"
#include "solver/OrganicModel.h"
#include "solver/SolidPhases.h"
#include "solver/SolverState.h"
#include "solver/Veska.h"
#include "solver/VeskaLog.h"
#include "toxicity/AluminiumTarget.h"
#include "toxicity/ToxicitySearch.h"

namespace tkx {

namespace {

constexpr int kExitError = 1;
constexpr int kExitStopped = 2;
// The pass number is 16-bit; a search still open then is reported as not converged.
constexpr int16_t kMaxPasses = 32767;

// The files of a run and what happens to them at any end of the run.
struct RunOutput {
    /// The main and detail tables: text, CSV or sheets.
    ResultFile sim;
    ResultFile det;
    /// Criteria runs: the text file of the four header lines and the criteria sheet.
    ResultFile criteriaText;
    ResultFile criteriaSheet;
    ResultFile la50;
    OutputFile log;
    TraceFile trace;

    // The result files in the order they are opened.
    std::vector<ResultFile*> Results() { return {&sim, &det, &criteriaText, &criteriaSheet, &la50}; }

    /// Flushes every result file and the trace after an observation's rows; the message of the
    /// first file whose write failed, empty when all went well.
    std::string CommitAll() {
        for (ResultFile* file : Results()) {
            if (!Commit(*file)) return file->File.WriteFailureMessage();
        }
        if (!trace.File().Commit()) return trace.File().WriteFailureMessage();
        return "";
    }

    /// Finishes every file (a sheet with its EOF record) and closes it; the messages of the files
    /// whose last bytes could not be written (a file that had failed before is not named again).
    std::vector<std::string> CloseAll() {
        std::vector<std::string> failures;
        for (ResultFile* file : Results()) {
            const bool failedBefore = file->File.Failed();
            if (!Finish(*file) && !failedBefore) failures.push_back(file->File.WriteFailureMessage());
        }
        for (OutputFile* file : {&log, &trace.File()}) {
            const bool failedBefore = file->Failed();
            const bool closed = file == &log ? log.Close() : trace.Close();
            if (!closed && !failedBefore) failures.push_back(file->WriteFailureMessage());
        }
        return failures;
    }
};

// The names a toxicity search needs: the metal and the biotic ligand as components and every
// BL-metal entry as a species. Empty when they are all there, else the message naming the entry.
std::string ToxicityNamesProblem(const ChemicalSystem& system, const NamedIndices& names) {
    if (names.MetalIndex < 1 || names.MetalIndex > system.NComp) {
        return "The [Metal] entry \"" + system.MetalName +
               "\" of the parameter file is no component; a toxicity search needs it.";
    }
    if (names.BLIndex < 1 || names.BLIndex > system.NComp) {
        return "The [BL] entry \"" + system.BLName +
               "\" of the parameter file is no component; a toxicity search needs it.";
    }
    for (int16_t i = 1; i <= system.NBoundMetals; ++i) {
        if (names.BoundMetalIndex[i] < 1) {
            return "The [BL-Metal] entry \"" + system.BoundMetalNames[i] +
                   "\" of the parameter file is no species; a toxicity search needs it.";
        }
    }
    if (system.NBoundMetals == 0) {
        return "The parameter file has no [BL-Metal] entry; a toxicity search needs one.";
    }
    return "";
}

// A label as the file has it, without its quotes and outer blanks.
std::string LabelText(const std::string& label) {
    std::string text = label;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return Trim(text);
}

// The bytes of a file; false when it cannot be read.
bool ReadBytes(const std::string& name, std::string& bytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) return false;
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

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
    Run(Console& runConsole, const RunEnvironment& runEnvironment)
        : console(runConsole), environment(runEnvironment) {}

    Console& console;
    const RunEnvironment& environment;
    RunSettings settings;
    ChemicalSystem system;
    SolverState solver;
    NamedIndices names;
    ObservationFile input;
    Observation obs;
    RunOutput out;
    std::string baseName;
    RunFileNames files;
    double startTime = 0.0;
    /// The last solve of the current observation ended with "Iterations exceeded max.".
    bool notConverged = false;
    /// The pH the tables print, shared with the organic-matter model.
    float modelpH = 0.0f;
    /// The part of each species bound to dissolved organic matter, for the tables.
    Table1<float> orgBound{MaxSpecies};
    /// Toxicity search: brackets and histories, the previous result, the criterion.
    SearchState search;
    double lastLC50 = 0.0;
    float convCrit = 0.001f;
    /// The bytes of the parameter file whose definition is in force (kept under /E2 only).
    std::string definitionText;
    /// The observation being computed.
    int32_t currentObs = 0;
    /// The aluminium target-effect calculation is on (its constants are set and /L is given),
    /// and its results for the current observation.
    bool alTarget = false;
    AluminiumEffect effect;
    /// Criteria runs: the per-observation values of the criteria table and the benchmarks.
    CriteriaTables criteria;

    std::string Local(const std::string& name) const {
        return environment.WorkFolder.empty() ? name
                                              : (std::filesystem::path(environment.WorkFolder) / name).string();
    }
    double Now() const {
        return environment.SecondsSinceMidnight ? environment.SecondsSinceMidnight()
                                                : LocalSecondsSinceMidnight();
    }
    bool StopRequested() const {
        return solver.EscapePressed ||
               (environment.StopRequested != nullptr && *environment.StopRequested != 0);
    }
    void Trace(const std::string& message) {
        if (out.trace.Wants(TraceMain)) out.trace.Write("main", message);
    }

    // Ends the run after a failure at start-up: an empty line, the message, where it happened,
    // and every file closed.
    int Fail(const std::string& message, const std::string& where = "") {
        console.PrintLine("");
        return FailDuringObservations(message, where);
    }
    int Fail(const Outcome& failure) { return Fail(failure.Message, failure.Where()); }
    // A failure during the observations: the rows written so far stay, the sheets are finished.
    int FailDuringObservations(const std::string& message, const std::string& where = "") {
        if (!message.empty()) console.PrintLine(message);
        if (!where.empty()) console.PrintLine(where);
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
        const std::string failed = out.CommitAll();
        if (failed.empty()) return std::nullopt;
        return FailDuringObservations(failed);
    }
    // Checks that what was written to the file reached it; the run ends when it did not.
    std::optional<int> Commit(OutputFile& file) {
        if (!file.Commit()) return FailDuringObservations(file.WriteFailureMessage());
        return std::nullopt;
    }

    // A criteria run divides by the parameter file's ACUTE_DIV (modes 1, 2) and CHRONIC_DIV
    // (mode 1): the message naming a missing one, empty when the mode has what it needs.
    std::string CriteriaDivisorProblem() const {
        if (settings.CriteriaMode == 0) return "";
        const std::string missing = MissingDivisor(settings.CriteriaMode, system.ACUTE_DIV, system.CHRONIC_DIV);
        if (missing.empty()) return "";
        return "Criteria mode " + std::to_string(settings.CriteriaMode) + " divides by [" + missing +
               "], which the parameter file does not set (or sets to 0).";
    }

    // Each step returns the exit status when the run ends there, nothing when it goes on.
    int Execute(const std::vector<std::string>& args);
    std::vector<std::string> OutputNames() const;
    std::vector<RunInput> Inputs() const;
    std::optional<int> StartUp();
    std::optional<int> DefineAndLog();
    std::optional<int> OpenResultFiles();
    std::optional<int> Observations();
    std::optional<int> ReadObservation();
    Outcome SwitchDefinition();
    std::optional<int> SolveObservation(int32_t obsNumber);
    double ChooseTarget();
    void SetTotals();
    std::optional<int> Solve(int16_t pass);
    bool SearchStep(int16_t pass, double obsCritBL);
    void RecordObservedMetal(int32_t obsNumber);
    void WriteRows(int32_t obsNumber);
    std::optional<int> WriteCriteria(int32_t obsNumber);
    int Finish();
};

int Run::Execute(const std::vector<std::string>& args) {
    startTime = Now();
    const Outcome options = ReadOptions(args, console, settings);
    if (!options.Ok) {
        console.PrintLine("");
        if (!options.Message.empty()) console.PrintLine(options.Message);
        return options.Code == OptionsEndAfterText ? 0 : kExitError;
    }
    if (const std::optional<int> status = StartUp()) return *status;
    if (const std::optional<int> status = Observations()) return *status;
    return Finish();
}

// Every file the run may create, write or delete.
std::vector<std::string> Run::OutputNames() const {
    std::vector<std::string> names = {files.Sim, files.Det, files.CriteriaText, files.CriteriaSheet,
                                      Local("TKX.LOG")};
    if (settings.TraceLevel > 0) names.push_back(files.Trace);
    if (settings.LA50File) names.push_back(Local("tkx_la50.txt"));
    if (settings.VeryQuiet) names.push_back(Local("elapsed"));
    return names;
}

std::vector<RunInput> Run::Inputs() const {
    std::vector<RunInput> inputs = {{"the parameter file", settings.ParamFile},
                                    {"the observation file", settings.InputFile},
                                    {"the script file", settings.ScriptFile}};
    if (system.HumicModelOn) inputs.push_back({"the database file", system.ThermoFile});
    return inputs;
}

std::optional<int> Run::StartUp() {
    baseName = BaseNameOf(settings.InputFile);
    static constexpr float kConvCrit[] = {0.001f, 0.001f, 0.0001f, 0.00001f, 0.000001f, 0.0000001f};
    convCrit = kConvCrit[settings.ConvLevel >= 0 && settings.ConvLevel <= 5 ? settings.ConvLevel : 0];
    files = RunFileNamesFor(baseName, settings.OutputFormat, settings.CriteriaMode);
    if (const std::string clash = OutputThatIsAnInput(OutputNames(), Inputs()); !clash.empty()) {
        return Fail(clash);
    }
    if (!out.trace.Open(files.Trace, settings.TraceLevel, environment.OpenOutput)) {
        return Fail(out.trace.File().OpenFailureMessage());
    }
    if (const std::optional<int> status = DefineAndLog()) return status;

    Trace("Before InitData");
    if (const Outcome opened = InitData(settings.InputFile, settings.WindowsInput, names, system, input);
        !opened.Ok) {
        return Fail(opened);
    }
    Trace("After InitData");

    if (const std::optional<int> status = OpenResultFiles()) return status;
    if (names.BLIndex > 0) obs.ObsTotal[names.BLIndex] = BioticLigandSites(system, settings.ScaleBLSites);
    return std::nullopt;
}

// The parameter file, the named entries and the equilibrium log.
std::optional<int> Run::DefineAndLog() {
    Trace("Before DefineProblem");
    const Outcome problem = DefineProblem(settings.ParamFile, system);
    Trace("After DefineProblem");
    if (!problem.Ok) return Fail(problem);
    for (const std::string& warning : system.DefinitionWarnings) console.PrintLine(warning);
    // The database file is known only now (the trace file, created before, is checked against
    // the other inputs).
    if (const std::string clash = OutputThatIsAnInput(OutputNames(), Inputs()); !clash.empty()) {
        return Fail(clash);
    }
    alTarget = HasAluminiumTargetConstants(system) && settings.ForceToxicity;
    // The file's z value applies only when no option has set one.
    if (!(settings.Z_EF > 0)) settings.Z_EF = system.DefaultZ_EF;
    SSaturate(system, solver);
    names = ResolveNames(system);
    if (settings.ExtraParamFile) ReadBytes(settings.ParamFile, definitionText);
    if (settings.ForceToxicity) {
        if (const std::string missing = ToxicityNamesProblem(system, names); !missing.empty()) {
            return Fail(missing, "in " + settings.ParamFile);
        }
    }
    if (const std::string missing = CriteriaDivisorProblem(); !missing.empty()) {
        return Fail(missing, "in " + settings.ParamFile);
    }

    Trace("Before VESKALog");
    if (!out.log.Open(Local("TKX.LOG"), "the equilibrium log", environment.OpenOutput)) {
        return Fail(out.log.OpenFailureMessage());
    }
    VESKALog(out.log.Stream(), system, solver, settings.ParamFile);
    if (const std::optional<int> status = Commit(out.log)) return status;
    return Commit(out.trace.File());
}

std::optional<int> Run::OpenResultFiles() {
    // Every result file is created before any observation is computed, so that an unwritable
    // folder is reported first.
    const std::string date = environment.Today ? environment.Today() : LocalDateText();
    const OutputOpener& opener = environment.OpenOutput;
    auto openSheet = [&](ResultFile& file, const std::string& name, SheetLayout layout) {
        return CreateSheet(file, name, layout, settings.VersionText, date, opener);
    };
    if (!files.Sim.empty()) {
        for (auto [file, name] : {std::pair{&out.sim, files.Sim}, std::pair{&out.det, files.Det}}) {
            const bool created = settings.OutputFormat == 3 ? openSheet(*file, name, SheetLayout::ResultTable)
                                                            : CreateText(*file, name, "the result file", opener);
            if (!created) return Fail("Cannot write the result file " + name + ".");
        }
    }
    if (settings.LA50File) {
        const std::string name = Local("tkx_la50.txt");
        if (!CreateText(out.la50, name, "the LA50 listing", opener)) {
            return Fail("Cannot write the LA50 listing " + name + ".");
        }
    }
    if (settings.CriteriaMode != 0) {
        if (!CreateText(out.criteriaText, files.CriteriaText, "the result file", opener)) {
            return Fail("Cannot write the result file " + files.CriteriaText + ".");
        }
        if (!openSheet(out.criteriaSheet, files.CriteriaSheet, SheetLayout::CriteriaTable)) {
            return Fail("Cannot write the result file " + files.CriteriaSheet + ".");
        }
    }

    // The four header lines: lines of the text tables and of the criteria text file, cells in
    // rows 1 to 4 of column 1 of every sheet. The CSV tables start with their titles.
    const std::string header[4] = {settings.VersionText, settings.ParamFile, settings.InputFile,
                                   ToUpper(Trim(settings.CommandTail)) + ", " + settings.ScriptOptions};
    for (ResultFile* file : {&out.sim, &out.det, &out.criteriaText, &out.criteriaSheet}) {
        if (!IsOpen(*file)) continue;
        if (file->IsSheet) {
            for (int row = 1; row <= 4; ++row) SheetLabel(header[row - 1], row, 1, kDataStyle, file->Sheet);
        } else if (settings.OutputFormat != 2 || file == &out.criteriaText) {
            for (const std::string& line : header) *StreamOf(*file) << line << kLineEnd;
        }
    }
    if (const std::optional<int> status = CommitRows()) return status;
    return std::nullopt;
}

std::optional<int> Run::Observations() {
    const std::string elapsedName = Local("elapsed");
    for (int32_t obsNumber = 1; obsNumber <= input.ObsCount; ++obsNumber) {
        out.trace.SetObservation(obsNumber);
        Trace("Begin new obs");
        if (!settings.Quiet) {
            if (obsNumber == 1) console.ClearScreen();
            console.MoveTo(8, 43);
        }
        if (settings.VeryQuiet) {
            std::error_code ec;
            std::filesystem::remove(elapsedName, ec);
        } else {
            console.PrintLine("Obs " + std::to_string(obsNumber) + " of " + std::to_string(input.ObsCount));
        }

        if (settings.CriteriaMode != 0 && obsNumber > MaxCriteriaObs) {
            // The criteria tables end here; the sheets keep the observations before.
            return FailDuringObservations("A criteria run holds at most " + std::to_string(MaxCriteriaObs) +
                                          " observations; the run stops before observation " +
                                          std::to_string(obsNumber) + " of " + std::to_string(input.ObsCount) +
                                          ".");
        }
        if (const std::optional<int> status = ReadObservation()) return status;
        if (settings.CriteriaMode != 0) RecordObservedMetal(obsNumber);
        if (const std::optional<int> status = SolveObservation(obsNumber)) return status;
        WriteRows(obsNumber);
        if (const std::optional<int> status = WriteCriteria(obsNumber)) return status;
        if (const std::optional<int> status = CommitRows()) return status;
        if (StopRequested()) {
            console.PrintLine("Run stopped; the rows written so far are kept.");
            return CloseAll() ? kExitStopped : kExitError;
        }
    }
    return std::nullopt;
}

// The next data line, the per-observation parameter file and the per-observation aluminium
// constants.
std::optional<int> Run::ReadObservation() {
    const InputOptions inputOptions{settings.WindowsInput, settings.ExtraLA50, settings.ExtraParamFile,
                                    settings.ExtraAlColumns};
    const Outcome read = GetData2(input, inputOptions, names, system, obs);
    Trace("After GetData2");
    if (read.Ok && !obs.ValueProblem.empty()) console.PrintLine(obs.ValueProblem);
    Outcome reread;
    if (read.Ok && settings.ExtraParamFile && NativePath(obs.ParamFileName) != settings.ParamFile) {
        // Each observation may name its parameter file; the same name is not read twice.
        settings.ParamFile = NativePath(obs.ParamFileName);
        if (const std::string clash = OutputThatIsAnInput(OutputNames(), Inputs()); !clash.empty()) {
            return FailDuringObservations(clash);
        }
        reread = SwitchDefinition();
        if (names.BLIndex > 0) obs.ObsTotal[names.BLIndex] = BLSitesPerMass;
    }
    if (settings.ExtraAlColumns) {
        system.DISS_A = obs.DissA;
        system.PART_HI = obs.PartHI;
    }
    if (settings.InputOnly) obs.RunFlag = false;
    if (!read.Ok) return FailDuringObservations(read.Message, read.Where());
    if (!reread.Ok) return FailDuringObservations(reread.Message, reread.Where());
    if (const std::string missing = CriteriaDivisorProblem(); !missing.empty()) {
        return FailDuringObservations(missing, "in " + settings.ParamFile);
    }
    if (settings.ForceToxicity) obs.ToxMode = true;
    return std::nullopt;
}

// Under the parameter-file column, the definition of the observation's file. A file with the
// content of the definition in force changes nothing, so that its solid phases and the solver's
// state go on as without a reread; another content is read into a system of its own, which must
// name its components, species and entries as the first file does, and the solver starts afresh.
Outcome Run::SwitchDefinition() {
    std::string text;
    if (ReadBytes(settings.ParamFile, text) && text == definitionText) return {};
    ChemicalSystem fresh;
    const Outcome read = DefineProblem(settings.ParamFile, fresh);
    for (const std::string& warning : fresh.DefinitionWarnings) console.PrintLine(warning);
    if (!read.Ok) return read;
    if (!SameLayout(system, names, fresh)) {
        return FailureIn("The parameter file " + settings.ParamFile + " does not define the components, "
                         "species, phases and named entries of " + system.DefinitionFile +
                         " in the same order, as every parameter file of a run must.",
                         settings.ParamFile);
    }
    if (Outcome sized = SetCompartmentSizes(fresh); !sized.Ok) return sized;
    system = std::move(fresh);
    solver = SolverState{};
    SSaturate(system, solver);
    definitionText = std::move(text);
    return {};
}

// The target of a toxicity search: the LA50 column or the file's value, per mass of biotic
// ligand when the BL-metal species is a surface species; the dissolved-effect target under the
// aluminium target effect.
double Run::ChooseTarget() {
    const double la50 = settings.ExtraLA50 ? obs.LA50Value : system.CritBL;
    double obsCritBL = names.BoundMetalIndex[1] > 10 && names.BLIndex > 0
                           ? obs.ObsTotal[names.BLIndex] * la50 / 1000000.0
                           : la50;
    if (alTarget && names.BLIndex > 0) obsCritBL = AluminiumTargetCritBL(system, obs.ObsTotal[names.BLIndex]);
    return obsCritBL;
}

std::optional<int> Run::SolveObservation(int32_t obsNumber) {
    currentObs = obsNumber;
    notConverged = false;
    if (alTarget) effect = AluminiumEffect{};
    const double obsCritBL = ChooseTarget();
    if (obs.ToxMode && obs.RunFlag) {
        if (const std::string missing = ToxicityNamesProblem(system, names); !missing.empty()) {
            return FailDuringObservations(missing, "observation " + std::to_string(obsNumber));
        }
        // The previous toxic observation's result is the starting guess.
        if (lastLC50 > 0.0) obs.ObsTotal[names.MetalIndex] = lastLC50;
    }
    system.Temperature = obs.ObsTemperature;
    for (int16_t pass = 1;; ++pass) {
        SetTotals();
        if (!obs.RunFlag) return std::nullopt;
        if (alTarget && obs.ToxMode) {
            if (system.MetalName != "Al") {
                alTarget = false;
            } else if (pass == 1) {
                // The aluminium hydroxide solubility control is on for the first solve.
                settings.AlMode = 2;
            }
        }
        if (const std::optional<int> status = Solve(pass)) return status;
        if (!obs.ToxMode || SearchStep(pass, obsCritBL)) return std::nullopt;
    }
}

// The observation's totals and starting concentrations for the next solve.
void Run::SetTotals() {
    SetComponentTotals(system, obs.ObsTotal);
    Trace("After set totals");
    if (out.trace.Wants(TraceMain)) {
        for (int16_t c = 1; c <= system.NComp; ++c) {
            out.trace.WriteValue("main", system.SpeciesName[c] + ".OC", system.SpeciesConc[c]);
            out.trace.WriteValue("main", system.SpeciesName[c] + ".KT", system.CompTotal[c]);
        }
    }
}

// One solve. Running out of iterations marks the observation; any other failure ends the run.
std::optional<int> Run::Solve(int16_t pass) {
    Trace("Before VESKA");
    // The controls are read for every solve: the aluminium target effect switches AlMode.
    OrganicSettings organic;
    organic.AlMode = settings.AlMode;
    organic.FeMode = settings.FeMode;
    organic.PbMode = settings.PbMode;
    organic.OpenCO2 = settings.OpenCO2;
    organic.AlSolubility = settings.AlSolubility;
    organic.LogKsAl = settings.LogKsAl;
    organic.HAFraction = obs.HAFraction;
    organic.DOCIndex = names.DOCIndex;
    const SolverContext context{&console, &out.trace, settings.Quiet, &organic};
    const Outcome solved = VESKA(system, solver, context);
    Trace("After VESKA, Iter" + NumberText(pass));
    if (system.HumicModelOn) modelpH = solver.Organic.ModelpH;
    if (!solved.Ok) {
        console.PrintLine(solved.Message);
        Trace(solved.Message);
        if (solved.Code != SolverIterationsExceeded && solved.Code != SolverOrganicNotConverged) {
            // The run ends here: the message says which observation it could not solve.
            const std::string site = LabelText(obs.SiteLabel);
            return FailDuringObservations("in observation " + std::to_string(currentObs) +
                                          (site.empty() ? "" : ", site \"" + site + "\"") + ", sample \"" +
                                          LabelText(obs.SampleLabel) + "\"");
        }
        notConverged = true;
    }
    return std::nullopt;
}

// After a solve of a toxic observation: the comparison with the target, in pass 1 the aluminium
// target effect, then the convergence test and the next metal total. True when the search is over.
bool Run::SearchStep(int16_t pass, double obsCritBL) {
    const int16_t metal = names.MetalIndex;
    PassInput passInput;
    passInput.ObsCritBL = obsCritBL;
    passInput.ConvCrit = convCrit;
    passInput.SearchAlgorithm = settings.SearchAlgorithm;
    passInput.Pass = pass;
    passInput.NotConverged = notConverged;
    passInput.Quiet = settings.Quiet;
    PassResult result = MeasurePass(system, names, obs.ObsTotal, passInput, &out.trace, &console);
    // The target effect comes between the comparison and the convergence test, so that when it
    // ends the search (a tenth of the criterion as Fract) no update step runs.
    if (pass == 1 && alTarget && !result.GaveUp && std::isfinite(result.Fract)) {
        if (!AluminiumStep(system, names.BLIndex, result, convCrit, settings.AlMode, effect, result.Fract, console,
                           &out.trace)) {
            console.PrintLine("The aluminium target effect is undefined for this observation.");
            notConverged = true;
        }
        passInput.NotConverged = notConverged;
    }
    ConcludePass(system, names, obs.ObsTotal, search, passInput, result, &out.trace);
    if (result.GaveUp) {
        console.PrintLine(result.Message);
        notConverged = true;
    }
    if (!result.Done && !result.GaveUp && pass < kMaxPasses) return false;
    if (!result.Done && !result.GaveUp) {
        console.PrintLine("The toxicity search did not converge in " + std::to_string(kMaxPasses) + " passes.");
        notConverged = true;
    }
    lastLC50 = obs.ObsTotal[metal];
    return true;
}

void Run::WriteRows(int32_t obsNumber) {
    if (IsOpen(out.sim)) {
        ReportInput in;
        in.System = &system;
        in.Names = &names;
        in.SiteLabel = obs.SiteLabel;
        in.SampleLabel = obs.SampleLabel;
        in.ObsTotal = &obs.ObsTotal;
        in.HAFraction = obs.HAFraction;
        in.Temperature = obs.ObsTemperature;
        in.PhasePrecip = &solver.PhasePrecip;
        in.ToxMode = obs.ToxMode;
        in.NotConverged = notConverged;
        in.RunFlag = obs.RunFlag;
        in.AlSolubility = settings.AlSolubility;
        in.DissEff = effect.DissEff;
        in.PartAmount = effect.PartAmount;
        in.PartEff = effect.PartEff;
        if (system.HumicModelOn) {
            OrganicBound(system, solver.Organic, orgBound);
            in.OrgBound = &orgBound;
        }
        switch (settings.OutputFormat) {
            case 1:
                WriteSimTable(*StreamOf(out.sim), obsNumber, in, modelpH);
                WriteDetTable(*StreamOf(out.det), obsNumber, in);
                break;
            case 2:
                WriteSimCsv(*StreamOf(out.sim), obsNumber, in, modelpH);
                WriteDetCsv(*StreamOf(out.det), obsNumber, in);
                break;
            case 3:
                WriteSimSheet(out.sim.Sheet, obsNumber, in, modelpH);
                WriteDetSheet(out.det.Sheet, obsNumber, in);
                break;
        }
    }
    if (IsOpen(out.la50)) {
        La50Row row;
        row.ObsNumber = obsNumber;
        row.RunFlag = obs.RunFlag;
        row.AlTarget = alTarget;
        row.PartAmount = effect.PartAmount;
        *StreamOf(out.la50) << La50Line(row, system, names, obs, settings) << kLineEnd;
    }
}

// The measured metal of a criteria run, before the search: a negative value above -990 is a
// result below the detection limit, its magnitude the limit, and the search runs with it.
void Run::RecordObservedMetal(int32_t obsNumber) {
    const std::size_t r = static_cast<std::size_t>(obsNumber);
    double& metal = obs.ObsTotal[names.MetalIndex];
    if (metal > 0.0) {
        criteria.SampleMetal[r] = metal;
        criteria.SampleCensored[r] = 0;
    } else if (metal > -990.0 && metal < 0.0) {
        metal = -metal;
        criteria.SampleMetal[r] = metal;
        criteria.SampleCensored[r] = 1;
    }
}

// Criteria runs: the search's result and the criteria row, after the result rows; after the
// last observation the benchmarks, whose failure ends the run.
std::optional<int> Run::WriteCriteria(int32_t obsNumber) {
    if (settings.CriteriaMode == 0) return std::nullopt;
    criteria.SampleLC50[static_cast<std::size_t>(obsNumber)] = obs.ObsTotal[names.MetalIndex];
    CriteriaSettings criteriaSettings;
    criteriaSettings.CriteriaMode = settings.CriteriaMode;
    criteriaSettings.FMBStatistic = settings.FMBStatistic;
    criteriaSettings.FMBRequested = settings.FMBRequested;
    criteriaSettings.Z_EF = settings.Z_EF;
    criteriaSettings.D_EF = settings.D_EF;
    criteriaSettings.ACUTE_DIV = system.ACUTE_DIV;
    criteriaSettings.CHRONIC_DIV = system.CHRONIC_DIV;
    criteriaSettings.MetalName = system.MetalName;
    criteriaSettings.MetalSpecies = system.SpeciesName[names.MetalIndex];
    if (environment.Benchmarks) criteriaSettings.Benchmarks = environment.Benchmarks;
    CriteriaObservation row;
    row.SiteLabel = obs.SiteLabel;
    row.SampleLabel = obs.SampleLabel;
    row.RunFlag = obs.RunFlag;
    row.NotConverged = notConverged;
    const Outcome written = WriteCriteriaRow(out.criteriaSheet.Sheet, obsNumber, input.ObsCount, row,
                                             criteriaSettings, criteria, console);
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
