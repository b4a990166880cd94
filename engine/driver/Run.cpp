#include "driver/Run.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "chemsys/ChemicalSystem.h"
#include "driver/La50Listing.h"
#include "reports/NumberText.h"
#include "input/ObservationFile.h"
#include "driver/Options.h"
#include "chemsys/ParameterFile.h"
#include "driver/RunFiles.h"
#include "solver/SolidPhases.h"
#include "solver/SolverState.h"
#include "chemsys/Text.h"
#include "reports/TextTables.h"
#include "toxicity/ToxicitySearch.h"
#include "driver/TraceFile.h"
#include "solver/Veska.h"
#include "solver/VeskaLog.h"

namespace tkx {

namespace {

constexpr int kExitError = 1;
constexpr int kExitStopped = 2;
constexpr double kBLSitesPerMass = 1.78e-5;
constexpr const char* kIterationsExceeded = "Iterations exceeded max.";
constexpr const char* kAlTargetMessage = "Dissolved and precipitated Al required for target effect";
// The pass number is 16-bit; a search still open then is reported as not converged.
constexpr int16_t kMaxPasses = 32767;

std::string InputLine(const ObservationFile& file) {
    return "in " + file.name + ", line " + std::to_string(file.lineNumber);
}

// The files of a run and what happens to them at any end of the run.
struct RunOutput {
    std::ofstream sim;
    std::ofstream det;
    std::ofstream la50;
    std::ofstream log;
    TraceFile trace;

    void CloseAll() {
        sim.close();
        det.close();
        la50.close();
        log.close();
        trace.Close();
    }
};

bool Create(std::ofstream& file, const std::string& name) {
    file.open(name, std::ios::binary | std::ios::trunc);
    return file.is_open();
}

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
    int32_t startTime = 0;
    /// The last solve of the current observation ended with "Iterations exceeded max.".
    bool notConverged = false;
    /// The pH the tables print, shared with the organic-matter model.
    float modelpH = 0.0f;
    /// Toxicity search: brackets and histories, the previous result, the criterion.
    SearchState search;
    double lastLC50 = 0.0;
    float convCrit = 0.001f;
    /// The aluminium target-effect calculation is on (its constants are set and /L is given),
    /// and its results for the current observation.
    bool alTarget = false;
    double dissEff = 0.0;
    double partEff = 0.0;
    double partAmount = 0.0;

    bool AluminiumStep(const PassResult& pass, double& fract);

    std::string Local(const std::string& name) const {
        return environment.WorkFolder.empty() ? name
                                              : (std::filesystem::path(environment.WorkFolder) / name).string();
    }
    int32_t Now() const {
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

    // Ends the run after a failure: the message, where it happened, and every file closed.
    int Fail(const std::string& message, const std::string& where = "") {
        console.PrintLine("");
        if (!message.empty()) console.PrintLine(message);
        if (!where.empty()) console.PrintLine(where);
        out.CloseAll();
        return kExitError;
    }
    // A failure during the observations: the rows written so far stay.
    int FailDuringObservations(const std::string& message, const std::string& where = "") {
        console.PrintLine(message);
        if (!where.empty()) console.PrintLine(where);
        out.CloseAll();
        return kExitError;
    }

    int Execute(const std::vector<std::string>& args);
    int StartUp(const std::vector<std::string>& args);
    int OpenResultFiles();
    int Observations();
    int SolveObservation(int32_t obsNumber);
    void WriteRows(int32_t obsNumber);
    int Finish();
};

int Run::Execute(const std::vector<std::string>& args) {
    startTime = Now();
    OptionsResult options = ReadOptions(args, console);
    if (options.error) {
        console.PrintLine("");
        if (!options.errorText.empty()) console.PrintLine(options.errorText);
        return options.informational ? 0 : kExitError;
    }
    settings = options.settings;
    if (const int status = StartUp(args); status >= 0) return status;
    if (const int status = Observations(); status >= 0) return status;
    return Finish();
}

// Returns -1 when the run goes on, else the exit status.
int Run::StartUp(const std::vector<std::string>&) {
    if (settings.OutputFormat == 3) {
        return Fail("Spreadsheet output (/O3) is not available in this build.");
    }
    if (settings.CriteriaMode != 0) {
        return Fail("Criteria runs (/K1 to /K3) are not available in this build.");
    }
    baseName = BaseNameOf(settings.InputFile);
    static constexpr float kConvCrit[] = {0.001f, 0.001f, 0.0001f, 0.00001f, 0.000001f, 0.0000001f};
    convCrit = kConvCrit[settings.ConvLevel >= 0 && settings.ConvLevel <= 5 ? settings.ConvLevel : 0];
    files = RunFileNamesFor(baseName, settings.OutputFormat, settings.CriteriaMode);
    if (!out.trace.Open(files.Trace, settings.TraceLevel)) {
        return Fail("Cannot write the trace file " + files.Trace + ".");
    }

    Trace("Before DefineProblem");
    const ProblemResult problem = DefineProblem(settings.ParamFile, system);
    Trace("After DefineProblem");
    if (problem.Status != 0) return Fail(problem.Message, problem.Where);
    alTarget = system.DISS_A != 0 && system.DISS_B != 0 && system.PART_HI != 0 &&
               system.PART_HM != 0 && system.PART_B != 0 && settings.ForceToxicity;
    // The file's z value applies only when no option has set one.
    if (!(settings.Z_EF > 0)) settings.Z_EF = system.DefaultZ_EF;
    SSaturate(system, solver);
    names = ResolveNames(system);
    if (settings.ForceToxicity) {
        if (const std::string problem = ToxicityNamesProblem(system, names); !problem.empty()) {
            return Fail(problem, "in " + settings.ParamFile);
        }
    }

    Trace("Before VESKALog");
    const std::string logName = Local("TKX.LOG");
    if (!Create(out.log, logName)) return Fail("Cannot write the equilibrium log " + logName + ".");
    VESKALog(out.log, system, solver, settings.ParamFile);
    out.log.flush();

    Trace("Before InitData");
    const ReadResult opened = InitData(settings.InputFile, settings.WindowsInput, names, system, input);
    if (opened.error) return Fail(opened.message, InputLine(input));
    Trace("After InitData");

    if (const int status = OpenResultFiles(); status >= 0) return status;

    if (names.BLIndex > 0) {
        double sites = system.CompartmentAmount[system.NMass] * kBLSitesPerMass;
        if (settings.ScaleBLSites) sites /= 1000000.0;
        obs.ObsTotal[names.BLIndex] = sites;
    }
    return -1;
}

int Run::OpenResultFiles() {
    // Every result file is created before any observation is computed, so that an unwritable
    // folder is reported first.
    if (!files.Sim.empty()) {
        if (!Create(out.sim, files.Sim)) return Fail("Cannot write the result file " + files.Sim + ".");
        if (!Create(out.det, files.Det)) return Fail("Cannot write the result file " + files.Det + ".");
    }
    if (settings.LA50File) {
        const std::string name = Local("tkx_la50.txt");
        if (!Create(out.la50, name)) return Fail("Cannot write the LA50 listing " + name + ".");
    }
    const std::string header[4] = {settings.VersionText, settings.ParamFile, settings.InputFile,
                                   ToUpper(Trim(settings.CommandTail)) + ", " + settings.ScriptOptions};
    for (std::ofstream* table : {&out.sim, &out.det}) {
        if (!table->is_open()) continue;
        for (const std::string& line : header) *table << line << kLineEnd;
    }
    return -1;
}

int Run::Observations() {
    const InputOptions inputOptions{settings.WindowsInput, settings.ExtraLA50,
                                    settings.ExtraParamFile, settings.ExtraAlColumns};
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

        const ReadResult read = GetData2(input, inputOptions, names, system, obs);
        Trace("After GetData2");
        ProblemResult reread;
        if (!read.error && settings.ExtraParamFile && obs.ParamFileName != settings.ParamFile) {
            // Each observation may name its parameter file; the same name is not read twice.
            settings.ParamFile = obs.ParamFileName;
            reread = DefineProblem(settings.ParamFile, system);
            if (names.BLIndex > 0) obs.ObsTotal[names.BLIndex] = kBLSitesPerMass;
        }
        if (settings.ExtraAlColumns) {
            system.DISS_A = obs.DissA;
            system.PART_HI = obs.PartHI;
        }
        if (settings.InputOnly) obs.RunFlag = false;
        if (read.error) return FailDuringObservations(read.message, InputLine(input));
        if (reread.Status != 0) return FailDuringObservations(reread.Message, reread.Where);
        if (settings.ForceToxicity) obs.ToxMode = true;

        if (const int status = SolveObservation(obsNumber); status >= 0) return status;
        WriteRows(obsNumber);
        if (StopRequested()) {
            console.PrintLine("Run stopped; the rows written so far are kept.");
            out.CloseAll();
            return kExitStopped;
        }
    }
    return -1;
}

int Run::SolveObservation(int32_t obsNumber) {
    notConverged = false;
    const int16_t metal = names.MetalIndex;
    // The target of a toxicity search: the LA50 column or the file's value, per mass of biotic
    // ligand when the BL-metal species is a surface species.
    const double la50 = settings.ExtraLA50 ? obs.LA50Value : system.CritBL;
    double obsCritBL = names.BoundMetalIndex[1] > 10 && names.BLIndex > 0
                           ? obs.ObsTotal[names.BLIndex] * la50 / 1000000.0
                           : la50;
    if (alTarget) {
        dissEff = partEff = partAmount = 0.0;
        // The target for the target effect, from the dissolved-effect curve.
        const double t = system.TARGET_R;
        if (names.BLIndex > 0) {
            obsCritBL = obs.ObsTotal[names.BLIndex] *
                        std::pow(10.0, (system.DISS_B * system.DISS_A + std::log((1.0 - t) / t)) / system.DISS_B) /
                        1000000.0;
        }
    }
    if (obs.ToxMode && obs.RunFlag) {
        if (const std::string problem = ToxicityNamesProblem(system, names); !problem.empty()) {
            return FailDuringObservations(problem, "observation " + std::to_string(obsNumber));
        }
        // The previous toxic observation's result is the starting guess.
        if (lastLC50 > 0.0) obs.ObsTotal[metal] = lastLC50;
    }
    system.Temperature = obs.ObsTemperature;
    for (int16_t pass = 1;; ++pass) {
        for (int16_t c = 1; c <= system.NComp; ++c) {
            system.CompTotal[c] = obs.ObsTotal[c];
            system.SpeciesConc[c] =
                obs.ObsTotal[c] / system.CompartmentAmount[system.SpeciesType[c] + 1];
        }
        Trace("After set totals");
        if (out.trace.Wants(TraceMain)) {
            for (int16_t c = 1; c <= system.NComp; ++c) {
                out.trace.WriteValue("main", system.SpeciesName[c] + ".OC", system.SpeciesConc[c]);
                out.trace.WriteValue("main", system.SpeciesName[c] + ".KT", system.CompTotal[c]);
            }
        }
        if (!obs.RunFlag) return -1;
        if (alTarget && obs.ToxMode) {
            if (system.MetalName != "Al") {
                alTarget = false;
            } else if (pass == 1) {
                // The aluminium hydroxide solubility control is on for the first solve.
                settings.AlMode = 2;
            }
        }

        Trace("Before VESKA");
        const SolverContext context{&console, &out.trace, settings.Quiet};
        const SolverResult solved = VESKA(system, solver, context);
        Trace("After VESKA, Iter" + NumberText(pass));
        if (solved.Failed) {
            console.PrintLine(solved.Message);
            Trace(solved.Message);
            if (solved.Message != kIterationsExceeded) {
                out.CloseAll();
                return kExitError;
            }
            notConverged = true;
        }
        if (!obs.ToxMode) return -1;

        PassInput input;
        input.ObsCritBL = obsCritBL;
        input.ConvCrit = convCrit;
        input.SearchAlgorithm = settings.SearchAlgorithm;
        input.Pass = pass;
        input.NotConverged = notConverged;
        input.Quiet = settings.Quiet;
        const double passTotal = system.CompTotal[metal];
        PassResult result = EvaluatePass(system, names, obs.ObsTotal, search, input, &out.trace, &console);
        if (pass == 1 && alTarget && !result.GaveUp) {
            double fract = result.Fract;
            if (!AluminiumStep(result, fract)) {
                console.PrintLine("The aluminium target effect is undefined for this observation.");
                notConverged = true;
            }
            if (fract < convCrit || notConverged) {
                // The target-effect step ends the search with the first pass's total.
                obs.ObsTotal[metal] = passTotal;
                result.Done = true;
            }
        }
        if (result.GaveUp) {
            console.PrintLine(result.Message);
            notConverged = true;
        }
        if (result.Done || result.GaveUp || pass == kMaxPasses) {
            if (!result.Done && !result.GaveUp) {
                console.PrintLine("The toxicity search did not converge in " + std::to_string(kMaxPasses) + " passes.");
                notConverged = true;
            }
            lastLC50 = obs.ObsTotal[metal];
            return -1;
        }
    }
}

// The first pass of an aluminium search with the target-effect constants: below the target it
// estimates the dissolved and particulate effects and the precipitated aluminium and ends the
// search (fract below the criterion); otherwise it switches the solubility control off. False
// when a logarithm or quotient of the estimate is undefined.
bool Run::AluminiumStep(const PassResult& pass, double& fract) {
    const double t = system.TARGET_R;
    if (pass.Diff >= 0.0) {
        settings.AlMode = 0;
        dissEff = t;
        return true;
    }
    console.PrintLine(kAlTargetMessage);
    const int16_t bl = names.BLIndex;
    const double sites = bl > 0 ? system.CompTotal[bl] : 0.0;
    const double r = sites > 0.0 ? 1000000.0 * pass.TKXConc / sites : 0.0;
    if (!(r > 0.0)) return false;
    dissEff = 1.0 / (1.0 + std::exp(system.DISS_B * std::log10(r) - system.DISS_B * system.DISS_A));
    if (out.trace.Wants(9)) {
        out.trace.WriteValue("main", "After solubility calc, diss effect ", dissEff);
    }
    if (!(dissEff < 1.0)) return false;
    partEff = 1.0 - (1.0 - t) / (1.0 - dissEff);
    if (!(partEff > 0.0 && partEff < 1.0)) return false;
    const double hardness =
        100.0 * 1000.0 * (ComponentTotal(system, "Mg") + ComponentTotal(system, "Ca"));
    if (!(hardness > 0.0)) return false;
    system.PART_A = system.PART_HI + system.PART_HM * std::log10(hardness);
    const double q = 1.0 / (1.0 / (1.0 - partEff) - 1.0);
    partAmount = std::pow(10.0, (system.PART_B * system.PART_A + std::log(q)) / system.PART_B);
    if (!std::isfinite(partAmount)) return false;
    fract = convCrit / 10.0;
    return true;
}

void Run::WriteRows(int32_t obsNumber) {
    if (out.sim.is_open()) {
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
        in.DissEff = dissEff;
        in.PartAmount = partAmount;
        in.PartEff = partEff;
        WriteSimTable(out.sim, obsNumber, in, modelpH);
        WriteDetTable(out.det, obsNumber, in);
    }
    if (out.la50.is_open()) {
        La50Row row;
        row.ObsNumber = obsNumber;
        row.RunFlag = obs.RunFlag;
        row.AlTarget = alTarget;
        row.PartAmount = partAmount;
        out.la50 << La50Line(row, system, names, obs, settings) << kLineEnd;
    }
}

int Run::Finish() {
    const int32_t elapsed = ElapsedSeconds(startTime, Now());
    if (settings.VeryQuiet) {
        std::ofstream marker(Local("elapsed"), std::ios::binary | std::ios::trunc);
        marker << elapsed << kLineEnd;
    } else {
        console.PrintLine("Seconds elapsed: " + std::to_string(elapsed));
    }
    out.CloseAll();
    return 0;
}

}  // namespace

int32_t LocalSecondsSinceMidnight() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

int RunEngine(const std::vector<std::string>& args, Console& console, const RunEnvironment& environment) {
    Run run(console, environment);
    return run.Execute(args);
}

}  // namespace tkx
