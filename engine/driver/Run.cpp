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
#include "driver/La50Listing.h"
#include "driver/Options.h"
#include "driver/RunFiles.h"
#include "driver/TraceFile.h"
#include "input/ObservationFile.h"
#include "reports/NumberText.h"
#include "reports/TextTables.h"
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
    OutputFile sim;
    OutputFile det;
    OutputFile la50;
    OutputFile log;
    TraceFile trace;

    /// Closes every file; the messages of those whose last bytes could not be written (a file
    /// that had failed before is not reported again).
    std::vector<std::string> CloseAll() {
        std::vector<std::string> failures;
        for (OutputFile* file : {&sim, &det, &la50, &log, &trace.File()}) {
            const bool failedBefore = file->Failed();
            const bool closed = file == &trace.File() ? trace.Close() : file->Close();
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
    /// Toxicity search: brackets and histories, the previous result, the criterion.
    SearchState search;
    double lastLC50 = 0.0;
    float convCrit = 0.001f;
    /// The bytes of the parameter file whose definition is in force (kept under /E2 only).
    std::string definitionText;
    /// The aluminium target-effect calculation is on (its constants are set and /L is given),
    /// and its results for the current observation.
    bool alTarget = false;
    AluminiumEffect effect;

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
    // A failure during the observations: the rows written so far stay.
    int FailDuringObservations(const std::string& message, const std::string& where = "") {
        if (!message.empty()) console.PrintLine(message);
        if (!where.empty()) console.PrintLine(where);
        CloseAll();
        return kExitError;
    }
    // Closes every file and reports those that could not be written; false when there were any.
    bool CloseAll() {
        const std::vector<std::string> failures = out.CloseAll();
        for (const std::string& failure : failures) console.PrintLine(failure);
        return failures.empty();
    }
    // Creates an output file; the run ends when it cannot be created.
    std::optional<int> Create(OutputFile& file, const std::string& name, const char* what) {
        if (!file.Open(name, what, environment.OpenOutput)) return Fail(file.OpenFailureMessage());
        return std::nullopt;
    }
    // Checks that what was written to the files reached them; the run ends when it did not.
    std::optional<int> Commit(std::initializer_list<OutputFile*> files) {
        for (OutputFile* file : files) {
            if (!file->Commit()) return FailDuringObservations(file->WriteFailureMessage());
        }
        return std::nullopt;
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
    /// The observation being computed.
    int32_t currentObs = 0;
    bool SearchStep(int16_t pass, double obsCritBL);
    void WriteRows(int32_t obsNumber);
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
    if (system.HumicModelOn) inputs.push_back({"the database file", NativePath(system.ThermoFile)});
    return inputs;
}

std::optional<int> Run::StartUp() {
    if (settings.OutputFormat == 3) {
        // The spreadsheet tables (SheetPreamble on .sim.xls and .det.xls) open here.
        return Fail("Spreadsheet output (/O3) is not available in this build.");
    }
    if (settings.CriteriaMode != 0) {
        // The criteria files (.wqc.txt and the .wqc.xls sheet) open here.
        return Fail("Criteria runs (/K1 to /K3) are not available in this build.");
    }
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

    Trace("Before VESKALog");
    if (const std::optional<int> status = Create(out.log, Local("TKX.LOG"), "the equilibrium log")) {
        return status;
    }
    VESKALog(out.log.Stream(), system, solver, settings.ParamFile);
    return Commit({&out.log, &out.trace.File()});
}

std::optional<int> Run::OpenResultFiles() {
    // Every result file is created before any observation is computed, so that an unwritable
    // folder is reported first.
    if (!files.Sim.empty()) {
        if (const std::optional<int> status = Create(out.sim, files.Sim, "the result file")) return status;
        if (const std::optional<int> status = Create(out.det, files.Det, "the result file")) return status;
    }
    if (settings.LA50File) {
        if (const std::optional<int> status = Create(out.la50, Local("tkx_la50.txt"), "the LA50 listing")) {
            return status;
        }
    }
    const std::string header[4] = {settings.VersionText, settings.ParamFile, settings.InputFile,
                                   ToUpper(Trim(settings.CommandTail)) + ", " + settings.ScriptOptions};
    // The same four lines head the sheets (rows 1 to 4 of column 1) and the criteria files.
    for (OutputFile* table : {&out.sim, &out.det}) {
        if (!table->IsOpen()) continue;
        for (const std::string& line : header) table->Stream() << line << kLineEnd;
    }
    return Commit({&out.sim, &out.det});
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

        if (const std::optional<int> status = ReadObservation()) return status;
        // Criteria runs record the observed metal here, before the search.
        if (const std::optional<int> status = SolveObservation(obsNumber)) return status;
        WriteRows(obsNumber);
        // Each observation's rows reach their files before the next one is computed.
        if (const std::optional<int> status = Commit({&out.sim, &out.det, &out.la50, &out.trace.File()})) {
            return status;
        }
        if (StopRequested()) {
            console.PrintLine("Run stopped; the rows written so far are kept.");
            CloseAll();
            return kExitStopped;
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
    const SolverContext context{&console, &out.trace, settings.Quiet};
    const Outcome solved = VESKA(system, solver, context);
    Trace("After VESKA, Iter" + NumberText(pass));
    if (!solved.Ok) {
        console.PrintLine(solved.Message);
        Trace(solved.Message);
        if (solved.Code != SolverIterationsExceeded) {
            // The run ends here: the message says which observation it could not solve.
            const std::string site = LabelText(obs.SiteLabel);
            console.PrintLine("in observation " + std::to_string(currentObs) +
                              (site.empty() ? "" : ", site \"" + site + "\"") + ", sample \"" +
                              LabelText(obs.SampleLabel) + "\"");
            CloseAll();
            return kExitError;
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
    // Text tables (/O1); the sheet forms (/O3) take the same input.
    if (out.sim.IsOpen()) {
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
        WriteSimTable(out.sim.Stream(), obsNumber, in, modelpH);
        WriteDetTable(out.det.Stream(), obsNumber, in);
    }
    // Criteria runs store SampleLC50 and write the criteria row here, after the result rows.
    if (out.la50.IsOpen()) {
        La50Row row;
        row.ObsNumber = obsNumber;
        row.RunFlag = obs.RunFlag;
        row.AlTarget = alTarget;
        row.PartAmount = effect.PartAmount;
        out.la50.Stream() << La50Line(row, system, names, obs, settings) << kLineEnd;
    }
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
    // Spreadsheet files are finished (SheetClose) with the other files.
    return CloseAll() ? 0 : kExitError;
}

}  // namespace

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
