#include "driver/ObservationWork.h"

#include <cmath>
#include <utility>

#include "chemsys/Text.h"
#include "driver/La50Listing.h"
#include "driver/TraceFile.h"
#include "reports/NumberText.h"
#include "reports/TextTables.h"
#include "solver/OrganicModel.h"
#include "solver/SolidPhases.h"
#include "solver/Veska.h"

namespace tkx {

namespace {

// The pass number is 16-bit; a search still open then is reported as not converged.
constexpr int16_t kMaxPasses = 32767;

// A label as the file has it, without its quotes and outer blanks.
std::string LabelText(const std::string& label) {
    std::string text = label;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return Trim(text);
}

// One observation's computation: the worker's state, the run's settings and where output goes.
struct Computation {
    ObservationWorker& worker;
    const ObservationContext& context;
    ObservationJob& job;
    const ObservationSinks& sinks;
    /// A solve of this observation ended without converging.
    bool unconverged = false;

    const RunSettings& Settings() const { return *context.Settings; }
    const NamedIndices& Names() const { return *context.Names; }
    Console& Out() const { return *sinks.ConsoleOut; }
    void TraceMainLine(const std::string& message) const {
        if (sinks.TraceOut != nullptr && sinks.TraceOut->Wants(TraceMain)) sinks.TraceOut->Write("main", message);
    }
    // A message of an observation that is not computed: printed, and kept for the notes file.
    void Note(const std::string& message) const {
        Out().PrintLine(message);
        if (job.Note.find(message) != std::string::npos) return;
        job.Note += (job.Note.empty() ? "" : " ") + message;
    }
    // The messages of a failure that ends the run at this observation.
    bool EndRun(const std::string& message, const std::string& where) const {
        Out().PrintLine(message);
        if (!where.empty()) Out().PrintLine(where);
        job.EndsRun = true;
        return false;
    }

    bool Solve();
    double ChooseTarget() const;
    void SetTotals() const;
    bool SolveOnce(int16_t pass);
    bool SearchStep(int16_t pass, double obsCritBL);
    void WriteRows() const;
};

// The target of a toxicity search: the LA50 column or the file's value, per mass of biotic
// ligand when the BL-metal species is a surface species; the dissolved-effect target under the
// aluminium target effect.
double Computation::ChooseTarget() const {
    const Observation& obs = job.Obs;
    const NamedIndices& names = Names();
    const double la50 = Settings().ExtraLA50 ? obs.LA50Value : worker.Definition->CritBL;
    double obsCritBL =
        names.BoundMetalIndex[1] > 10 && names.BLIndex > 0 ? obs.ObsTotal[names.BLIndex] * la50 / 1000000.0 : la50;
    if (worker.AlTarget && names.BLIndex > 0) {
        obsCritBL = AluminiumTargetCritBL(*worker.Definition, worker.State, obs.ObsTotal[names.BLIndex]);
    }
    return obsCritBL;
}

bool Computation::Solve() {
    Observation& obs = job.Obs;
    worker.NotConverged = false;
    if (worker.AlTarget) worker.Effect = AluminiumEffect{};
    const double obsCritBL = ChooseTarget();
    if (obs.ToxMode && obs.RunFlag) {
        if (const Outcome named = CheckToxicityNames(*worker.Definition, Names()); !named.Ok) {
            return EndRun(named.Message, "observation " + std::to_string(job.Number));
        }
        // The previous toxic observation's result is the starting guess.
        if (worker.LastLC50 > 0.0) obs.ObsTotal[Names().MetalIndex] = worker.LastLC50;
    }
    worker.State.Temperature = obs.ObsTemperature;
    for (int16_t pass = 1;; ++pass) {
        SetTotals();
        if (!obs.RunFlag) return true;
        if (worker.AlTarget && obs.ToxMode) {
            if (worker.Definition->MetalName != "Al") {
                worker.AlTarget = false;
            } else if (pass == 1) {
                // The aluminium hydroxide solubility control is on for the first solve.
                worker.AlMode = 2;
            }
        }
        if (!SolveOnce(pass)) return false;
        if (!obs.ToxMode || SearchStep(pass, obsCritBL)) return true;
    }
}

// The observation's totals and starting concentrations for the next solve.
void Computation::SetTotals() const {
    const ChemicalSystem& system = *worker.Definition;
    ChemicalState& chem = worker.State;
    SetComponentTotals(system, chem, job.Obs.ObsTotal);
    TraceMainLine("After set totals");
    if (sinks.TraceOut != nullptr && sinks.TraceOut->Wants(TraceMain)) {
        for (int16_t c = 1; c <= system.NComp; ++c) {
            sinks.TraceOut->WriteValue("main", system.SpeciesName[c] + ".OC", chem.SpeciesConc[c]);
            sinks.TraceOut->WriteValue("main", system.SpeciesName[c] + ".KT", chem.CompTotal[c]);
        }
    }
}

// One solve. Running out of iterations marks the observation; any other failure ends the run.
bool Computation::SolveOnce(int16_t pass) {
    const RunSettings& settings = Settings();
    const Observation& obs = job.Obs;
    TraceMainLine("Before VESKA");
    // The controls are read for every solve: the aluminium target effect switches AlMode.
    OrganicSettings organic = settings.Organic;
    organic.AlMode = worker.AlMode;
    organic.HAFraction = obs.HAFraction;
    organic.DOCIndex = Names().DOCIndex;
    const SolverContext solverContext{sinks.ConsoleOut, sinks.TraceOut, settings.Quiet, &organic};
    const Outcome solved = VESKA(*worker.Definition, worker.State, worker.Solver, solverContext);
    if (sinks.TraceOut != nullptr && sinks.TraceOut->Wants(TraceMain)) {
        TraceMainLine("After VESKA, Iter" + NumberText(pass));
    }
    if (worker.Definition->HumicModelOn) worker.ModelpH = worker.Solver.Organic.ModelpH;
    if (!solved.Ok) {
        TraceMainLine(solved.Message);
        // A singular matrix comes from this observation's values (a solve that overflowed): the
        // observation is not converged and the run goes on, as after running out of iterations.
        const bool singular = solved.Code == SolverCode::SingularMatrix;
        const bool goesOn =
            singular || solved.Code == SolverCode::IterationsExceeded || solved.Code == SolverCode::OrganicNotConverged;
        if (goesOn) {
            Note(solved.Message);
        } else {
            Out().PrintLine(solved.Message);
        }
        if (singular || !goesOn) {
            // The message says which observation it could not solve.
            const std::string site = LabelText(obs.SiteLabel);
            Out().PrintLine("in observation " + std::to_string(job.Number) +
                            (site.empty() ? "" : ", site \"" + site + "\"") + ", sample \"" +
                            LabelText(obs.SampleLabel) + "\"");
        }
        if (!goesOn) {
            job.EndsRun = true;
            return false;
        }
        worker.NotConverged = true;
        unconverged = true;
    }
    return true;
}

// After a solve of a toxic observation: the comparison with the target, in pass 1 the aluminium
// target effect, then the convergence test and the next metal total. True when the search is over.
bool Computation::SearchStep(int16_t pass, double obsCritBL) {
    const ChemicalSystem& system = *worker.Definition;
    const ChemicalState& chem = worker.State;
    const NamedIndices& names = Names();
    Observation& obs = job.Obs;
    PassInput passInput;
    passInput.ObsCritBL = obsCritBL;
    passInput.ConvCrit = context.ConvCrit;
    passInput.SearchAlgorithm = Settings().SearchAlgorithm;
    passInput.Pass = pass;
    passInput.NotConverged = worker.NotConverged;
    passInput.Quiet = Settings().Quiet;
    PassResult result = MeasurePass(system, chem, names, obs.ObsTotal, passInput, sinks.TraceOut, sinks.ConsoleOut);
    // The target effect comes between the comparison and the convergence test, so that when it
    // ends the search (a tenth of the criterion as Fract) no update step runs.
    if (pass == 1 && worker.AlTarget && !result.GaveUp && std::isfinite(result.Fract)) {
        if (!AluminiumStep(system, chem, names.BLIndex, result, context.ConvCrit, worker.AlMode, worker.Effect,
                           result.Fract, Out(), sinks.TraceOut)) {
            Note("The aluminium target effect is undefined for this observation.");
            worker.NotConverged = true;
        }
        passInput.NotConverged = worker.NotConverged;
    }
    const int16_t metal = names.MetalIndex;
    if (!result.Done && !passInput.NotConverged && result.Diff < 0.0 && !(passInput.ConvCrit > result.Fract) &&
        chem.ComponentType[metal] == CompPhaseControlled && system.CompPhase[metal] >= 1) {
        // A solid phase fixes the free metal, and with it the accumulation, whatever the metal
        // total: below the target the search cannot reach it.
        result.Done = result.GaveUp = true;
        result.Message = "The target cannot be reached: the solid phase " +
                         system.SpeciesName[system.NSpecies + system.CompPhase[metal]] +
                         " keeps the free metal below it.";
    }
    ConcludePass(chem, names, obs.ObsTotal, worker.Search, passInput, result, sinks.TraceOut);
    if (result.GaveUp) {
        Note(result.Message);
        worker.NotConverged = true;
    }
    if (!result.Done && !result.GaveUp && pass < kMaxPasses) return false;
    if (!result.Done && !result.GaveUp) {
        Note("The toxicity search did not converge in " + std::to_string(kMaxPasses) + " passes.");
        worker.NotConverged = true;
    }
    // Only a search that converged is the next one's start: one that gave up, or whose solve did
    // not converge, may have left the metal total anywhere up to the largest double.
    if (result.Done && !result.GaveUp && !worker.NotConverged) worker.LastLC50 = obs.ObsTotal[metal];
    return true;
}

void Computation::WriteRows() const {
    const RunSettings& settings = Settings();
    const Observation& obs = job.Obs;
    if ((sinks.Form != nullptr && sinks.Form->WriteRows != nullptr) || sinks.Rows != nullptr) {
        ReportInput in;
        in.System = worker.Definition.get();
        in.State = &worker.State;
        in.Names = context.Names;
        in.SiteLabel = obs.SiteLabel;
        in.SampleLabel = obs.SampleLabel;
        in.ObsTotal = &obs.ObsTotal;
        in.HAFraction = obs.HAFraction;
        in.Temperature = obs.ObsTemperature;
        in.PhasePrecip = &worker.Solver.PhasePrecip;
        in.ToxMode = obs.ToxMode;
        in.NotConverged = worker.NotConverged;
        in.RunFlag = obs.RunFlag;
        in.AlSolubility = settings.Organic.AlSolubility;
        in.DissEff = worker.Effect.DissEff;
        in.PartAmount = worker.Effect.PartAmount;
        in.PartEff = worker.Effect.PartEff;
        if (worker.Definition->HumicModelOn) {
            OrganicBound(*worker.Definition, worker.Solver.Organic, worker.OrgBound);
            in.OrgBound = &worker.OrgBound;
        }
        if (sinks.Rows != nullptr) {
            // The cells of the CSV tables.
            sinks.Rows->Sim = SimTableColumns(in, TableForm::Data, worker.ModelpH, job.Number == 1);
            sinks.Rows->Det = DetTableColumns(in, TableForm::Data, job.Number == 1);
        }
        if (sinks.Form != nullptr && sinks.Form->WriteRows != nullptr) {
            sinks.Form->WriteRows(sinks.Tables, job.Number, in, worker.ModelpH, worker.Tables);
        }
    }
    if (sinks.La50 != nullptr) {
        La50Row row;
        row.ObsNumber = job.Number;
        row.RunFlag = obs.RunFlag;
        row.AlTarget = worker.AlTarget;
        row.PartAmount = worker.Effect.PartAmount;
        *sinks.La50 << La50Line(row, *worker.Definition, worker.State, *context.Names, obs, settings) << kLineEnd;
    }
}

// The worker's state started anew from its definition and the solver started afresh on it.
void StartAfresh(ObservationWorker& worker) {
    worker.State = StartState(*worker.Definition);
    worker.Solver = SolverStateFor(*worker.Definition);
    SSaturate(*worker.Definition, worker.State, worker.Solver);
}

}  // namespace

Outcome CheckToxicityNames(const ChemicalSystem& system, const NamedIndices& names) {
    if (names.MetalIndex < 1 || names.MetalIndex > system.NComp) {
        return Failure("The [Metal] entry \"" + system.MetalName +
                           "\" of the parameter file is no component; a toxicity search needs it.",
                       ParameterFileCode::Unfit);
    }
    if (names.BLIndex < 1 || names.BLIndex > system.NComp) {
        return Failure("The [BL] entry \"" + system.BLName +
                           "\" of the parameter file is no component; a toxicity search needs it.",
                       ParameterFileCode::Unfit);
    }
    for (int16_t i = 1; i <= system.NBoundMetals; ++i) {
        if (names.BoundMetalIndex[i] < 1) {
            return Failure("The [BL-Metal] entry \"" + system.BoundMetalNames[i] +
                               "\" of the parameter file is no species; a toxicity search needs it.",
                           ParameterFileCode::Unfit);
        }
    }
    if (system.NBoundMetals == 0) {
        return Failure("The parameter file has no [BL-Metal] entry; a toxicity search needs one.",
                       ParameterFileCode::Unfit);
    }
    return {};
}

void StartWorker(ObservationWorker& worker, const ObservationContext& context,
                 std::shared_ptr<const ChemicalSystem> definition, ChemicalState startState,
                 SolverState startSolver) {
    worker.State = std::move(startState);
    worker.Definition = std::move(definition);
    worker.Solver = std::move(startSolver);
    worker.Search = SearchState{};
    worker.LastLC50 = 0.0;
    worker.AlMode = context.Settings->Organic.AlMode;
    worker.AlTarget = context.AlTarget;
    worker.Effect = AluminiumEffect{};
    worker.NotConverged = false;
    worker.ModelpH = 0.0f;
    ForgetLayouts(worker.Tables);
}

bool ComputeObservation(ObservationWorker& worker, const ObservationContext& context, ObservationJob& job,
                        const ObservationSinks& sinks) {
    if (job.Definition != worker.Definition) {
        // Another parameter file's definition: its own solid phases, the solver afresh; the
        // search goes on from the previous result.
        worker.Definition = job.Definition;
        ForgetLayouts(worker.Tables);
        StartAfresh(worker);
    }
    // A phase that dissolved for an earlier sample is tested again for this one.
    RetestDissolvedPhases(*worker.Definition, worker.State);
    if (job.SetsHydrogen) worker.State.SpeciesConc[1] = job.HydrogenStart;
    if (context.Settings->ExtraAlColumns) {
        worker.State.DISS_A = job.Obs.DissA;
        worker.State.PART_HI = job.Obs.PartHI;
    }
    Computation computation{worker, context, job, sinks};
    if (!computation.Solve()) return false;
    job.NotConverged = worker.NotConverged;
    computation.WriteRows();
    if (computation.unconverged) {
        // A solve that did not converge leaves no usable start (a search may have taken the
        // metal total anywhere before it): the next observation starts afresh.
        StartAfresh(worker);
    }
    return true;
}

void BufferTrace::Write(std::string_view tag, std::string_view message) {
    lines_->append(TraceLine(tag, obsNumber_, message));
    lines_->append(kLineEnd);
}

std::string BufferTrace::Number(double value) const { return NumberText(value); }

}  // namespace tkx
