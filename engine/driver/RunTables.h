#pragma once
// A whole run that returns its tables as data instead of writing files: a parameter file read
// once (RunDefinition, shared read-only by every run and worker that uses it), the observations
// from a file or from lines held in memory, the option words of the command line except those
// that name files or output forms. The tables are the columns of the CSV tables (the sheet form
// of reports/TableColumns), each a title, a unit and its numbers (NaN for NA) or texts; in
// criteria runs also the criteria table and the benchmarks as the criteria sheet holds them.
//   RunRequest request;  request.Definition = definition;  request.ObservationFile = "s.tkx";
//   request.Options = "/W /K1 /ZD365 /M";  request.Workers = 4;
//   RunTables tables = RunInMemory(request);   // tables.Main.Columns[4].Numbers ...

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "chemsys/ChemicalSystem.h"
#include "solver/SolverState.h"

namespace tkx {

/// A parameter file (and its database file) read and prepared for runs: the definition, the
/// chemical state and solver state a run starts from, the named entries.
struct RunDefinition {
    std::string ParamFile;
    ChemicalSystem System;
    ChemicalState StartState;
    SolverState StartSolver;
    NamedIndices Names;
    /// The reader's warnings (a file without [END], ...), one line each.
    std::vector<std::string> Warnings;
};

/// Reads the parameter file into a definition; the failure names the file and line.
Outcome ReadRunDefinition(const std::string& paramFile, RunDefinition& definition);

/// One column of a table: a title, a unit, and either numbers (NaN for NA) or texts.
struct DataColumn {
    std::string Title;
    std::string Unit;
    bool IsText = false;
    /// Every cell was a whole number written as one (the censored flag).
    bool IsInteger = false;
    std::vector<double> Numbers;
    std::vector<std::string> Texts;
};

/// A table as columns of equal length.
struct DataTable {
    std::vector<DataColumn> Columns;
    int64_t Rows = 0;
};

/// A console line of the run that concerns one observation.
struct ObservationMessage {
    int32_t Number = 0;
    std::string Text;
};

/// One monitoring benchmark as the criteria sheet holds it.
struct BenchmarkCell {
    /// "Acute FMB (geo mean)", "Chronic (median)", ...
    std::string Title;
    /// µg/L; NaN where the sheet reads "NA".
    double Value = 0.0;
    bool Acute = false;
};

/// What a run in memory starts from.
struct RunRequest {
    std::shared_ptr<const RunDefinition> Definition;
    /// The observation file; used unless InMemory.
    std::string ObservationFile;
    /// The observations as the lines of a file of the layout the options choose; ObservationName
    /// stands for the file in messages, whose line n is then observation n.
    bool InMemory = false;
    std::string ObservationText;
    std::string ObservationName = "the observations";
    /// The fields of every line held in memory; a run that needs more fails naming the first
    /// missing one. 0: not checked.
    int32_t FieldCount = 0;
    /// Option words ("/L /A4 /M"); those that name files or output forms (/O, /G, /B, /E2,
    /// /CONTINUE, /NOTES, /J) are refused.
    std::string Options;
    /// Worker threads (at least 1). The observations are computed in blocks, each from the run's
    /// start-up state, as /J<n> computes them, so the tables do not depend on the count.
    int32_t Workers = 1;
    /// Polled while the run goes on; true ends it (the result is then Stopped).
    std::function<bool()> StopRequested;
};

/// The tables of a run.
struct RunTables {
    /// A failure that ended the run: its message lines, the file and line where they help.
    Outcome Result;
    bool Stopped = false;
    DataTable Main;
    DataTable Detail;
    /// Criteria runs (/K1../K3): one row per sample, the titles of row 10 of the criteria sheet,
    /// its subtitles as the units.
    bool CriteriaRun = false;
    DataTable Criteria;
    /// The benchmarks the run computed (/Z, /ZD), and the sheet's note on the exceedance.
    std::vector<BenchmarkCell> Benchmarks;
    std::string BenchmarkNote;
    int32_t ExceedanceDays = 0;
    /// Console lines about single observations, in observation order.
    std::vector<ObservationMessage> Messages;
    /// Everything else the run printed (the option lines, the benchmark listing).
    std::string Console;
};

/// Runs the observations and returns the tables; writes no file.
RunTables RunInMemory(const RunRequest& request);

}  // namespace tkx
