#pragma once
// The computation of one observation, apart from reading it and from writing its rows to the
// run's files, so that it can run on worker threads: the reader hands on an ObservationJob (the
// observation as read, the definition in force), a worker computes it with the state it carries
// from one observation to the next (ObservationWorker) and puts its console text, trace lines and
// rows where the sinks say: straight into the run's console and files in a run on one thread,
// into the job's own buffers in a parallel run, whose writer then copies them in file order.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "chemsys/ChemicalSystem.h"
#include "console/Console.h"
#include "console/Trace.h"
#include "driver/Options.h"
#include "driver/OutputForms.h"
#include "formats/Biff2Writer.h"
#include "input/ObservationFile.h"
#include "reports/TableColumns.h"
#include "solver/SolverState.h"
#include "toxicity/AluminiumTarget.h"
#include "toxicity/ToxicitySearch.h"

namespace tkx {

/// What every observation of a run shares; it does not change while observations are computed.
struct ObservationContext {
    const RunSettings* Settings = nullptr;
    const NamedIndices* Names = nullptr;
    /// The toxicity search's convergence criterion.
    float ConvCrit = 0.001f;
    /// The aluminium target effect is on at the start of the run.
    bool AlTarget = false;
};

/// An observation's rows as the column descriptions of the sheet form (the cells of the CSV
/// tables), for a run that returns its tables as data; titled for observation 1.
struct DescribedRows {
    TableDescription Sim;
    TableDescription Det;
};

/// One observation on its way from the reader through a worker to the writer.
struct ObservationJob {
    int32_t Number = 0;
    /// As read (the measured metal of a criteria run already recorded); after the computation
    /// ObsTotal holds the search's result.
    Observation Obs;
    /// Criteria runs: the measured metal as the criteria tables record it (Censored 1: a
    /// detection limit); RecordsMetal false when the line gives none.
    bool RecordsMetal = false;
    double MeasuredMetal = 0.0;
    int32_t MetalCensored = 0;
    /// The hydrogen activity the reader sets as the first guess of component 1, when it sets one.
    bool SetsHydrogen = false;
    double HydrogenStart = 0.0;
    /// The definition in force for this observation (shared by the jobs that use it).
    std::shared_ptr<const ChemicalSystem> Definition;
    /// The run ends at this observation (it could not be read, a limit is reached, or it could
    /// not be computed); ConsoleText or the run's console holds the messages.
    bool EndsRun = false;
    /// The last solve ended "Iterations exceeded max." or the search gave up.
    bool NotConverged = false;
    /// Why the observation was not computed (Incomplete or Not Converged), for the notes file.
    std::string Note;
    /// Parallel runs that read on the calling thread: what reading the observation printed and
    /// traced, passed on to its block's buffers (the rows go straight into those).
    std::string ConsoleText;
    std::string TraceLines;
    /// A run that returns its tables as data: the observation's rows.
    DescribedRows Rows;
};

/// The state a line of computation carries from one observation to the next.
struct ObservationWorker {
    /// The definition in force, shared read-only with the reader and the other workers.
    std::shared_ptr<const ChemicalSystem> Definition;
    /// What the solves of the observations change, carried from one to the next.
    ChemicalState State{NoCounts};
    SolverState Solver{NoCounts, false};
    /// Toxicity search: brackets and histories, and the previous result (the next start).
    SearchState Search;
    double LastLC50 = 0.0;
    /// The aluminium solubility control; the target effect switches it on for its first solve.
    int16_t AlMode = 0;
    bool AlTarget = false;
    AluminiumEffect Effect;
    bool NotConverged = false;
    /// The pH the tables print, shared with the organic-matter model.
    float ModelpH = 0.0f;
    /// The part of each species bound to dissolved organic matter, for the tables.
    Table1<float> OrgBound{MaxSpecies};
    /// The tables' layouts and the storage their rows pass through.
    TableRows Tables;
    /// Parallel runs that parse on the workers: the observation as the worker read it last
    /// (what a line does not set carries over, as in the reader) and the job it computes, both
    /// reused from one observation to the next.
    Observation Reading;
    ObservationJob Job;
};

/// Where a worker's output goes. A null stream or sheet: that file is not written.
struct ObservationSinks {
    Console* ConsoleOut = nullptr;
    Trace* TraceOut = nullptr;
    /// The form of the result tables; null: no table rows.
    const OutputFormEntry* Form = nullptr;
    TableSinks Tables;
    std::ostream* La50 = nullptr;
    /// The rows as column descriptions instead of (or besides) any file.
    DescribedRows* Rows = nullptr;
};

/// The state of the run at its first observation: the definition shared, the chemical state and
/// the solver as the run's start-up left them, no previous search result. A caller that needs
/// the start-up state no more moves it in.
void StartWorker(ObservationWorker& worker, const ObservationContext& context,
                 std::shared_ptr<const ChemicalSystem> definition, ChemicalState startState,
                 SolverState startSolver);

/// Computes the job's observation and writes its rows to the sinks. A job with another
/// definition than the worker's starts its state and the solver afresh on it. False when the run
/// must end at this observation (the sinks' console has the messages saying why).
bool ComputeObservation(ObservationWorker& worker, const ObservationContext& context, ObservationJob& job,
                        const ObservationSinks& sinks);

/// The names a toxicity search needs: the metal and the biotic ligand as components and every
/// BL-metal entry as a species. Fails (ParameterFileCode::Unfit) naming the first one missing.
Outcome CheckToxicityNames(const ChemicalSystem& system, const NamedIndices& names);

/// A console that keeps what is printed in a string (a parallel run's job); no cursor, no keys.
class BufferConsole final : public tkx::Console {
public:
    explicit BufferConsole(std::string& text) : text_(&text) {}
    void Print(std::string_view text) override { text_->append(text); }
    void ClearScreen() override {}
    void MoveTo(int, int) override {}
    int KeyPressed() override { return 0; }
    bool IsTerminal() const override { return false; }

private:
    std::string* text_;
};

/// A trace that keeps its lines, as the trace file writes them, in a string.
class BufferTrace final : public tkx::Trace {
public:
    BufferTrace(std::string& lines, int16_t level, int32_t obsNumber)
        : lines_(&lines), level_(level), obsNumber_(obsNumber) {}
    bool Wants(int16_t routineLevel) const override { return level_ > 0 && (level_ == 1 || level_ == routineLevel); }
    void Write(std::string_view tag, std::string_view message) override;
    std::string Number(double value) const override;

private:
    std::string* lines_;
    int16_t level_;
    int32_t obsNumber_;
};

}  // namespace tkx
