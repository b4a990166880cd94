/*
 * Runs a set of observations in memory and returns the results as columns of numbers and texts.
 * ReadRunDefinition prepares a parameter file first; RunInMemory then builds a MemoryRun around
 * the request and that definition and calls Execute. Execute settles options and checks, opens the
 * input and gives RunInBlocks its steps: Read turns lines into jobs, Compute fills each job's
 * rows, and Write appends them to the tables. Each job carries its own console text and rows, so
 * the workers need not touch the tables. A criteria run also writes its sheet into a string
 * stream, which is decoded again into a table after the last block.
 */
#include "driver/RunTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "chemsys/ParameterFile.h"
#include "chemsys/Text.h"
#include "criteria/Benchmarks.h"
#include "criteria/CriteriaRow.h"
#include "driver/ObservationWork.h"
#include "driver/Options.h"
#include "driver/ParallelRun.h"
#include "formats/Biff2Reader.h"
#include "formats/Biff2Writer.h"
#include "input/ObservationFile.h"
#include "solver/SolidPhases.h"
#include "toxicity/AluminiumTarget.h"

namespace tkx {

namespace {

// NaN is unequal even to itself, so a reader of the tables must test for NA with isnan and not
// with ==.
constexpr double kNA = std::numeric_limits<double>::quiet_NaN();
// The rows of the criteria sheet: benchmark titles, values and note, titles, subtitles.
constexpr int kBenchmarkTitleRow = 5;
constexpr int kBenchmarkRow = 7;
constexpr int kBenchmarkNoteRow = 8;
// The first of two neighbouring benchmark columns; ReadCriteriaSheet looks at this one and the
// next.
constexpr int kBenchmarkColumn = 4;
constexpr int kCriteriaTitleRow = 10;
constexpr int kCriteriaSubtitleRow = 11;
// The site and sample labels of the criteria table.
constexpr int kCriteriaLabelColumns = 2;

// A label as the observation line has it, without its quotes and outer blanks.
std::string LabelText(std::string_view label) {
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one. Blanks inside the quotes go too, as Trim comes last: "\" A \"" gives "A".
    if (label.size() >= 2 && label.front() == '"' && label.back() == '"') label = label.substr(1, label.size() - 2);
    return Trim(label);
}

// The value of a cell as the CSV tables hold it and a reader of them gets it back: a 32-bit
// quantity goes through the shortest text of its float.
double CsvValue(double value, bool single) {
    // Infinities and NaN pass through unchanged, as do quantities that are not 32-bit.
    if (!single || !std::isfinite(value)) return value;
    char text[32];
    // Without a precision, to_chars writes the shortest text that still identifies the float. A
    // float of 0.1 widened directly would be 0.10000000149011612; through its text "0.1" it comes
    // back as the double 0.1.
    const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    double read = value;
    std::from_chars(text, written.ptr, read);
    return read;
}

// The option words a run that writes no file cannot take: output forms, the trace file, the
// LA50 listing, a parameter file per observation, the continuation of a run's files, the notes
// file, worker counts (a request of its own).
std::string RefusedOption(const std::vector<std::string>& words) {
    // The words come without their slash, which the caller puts back in its message. The first
    // refused word in the order given is returned, and an empty string means that all may pass.
    for (const std::string& word : words) {
        // The length tests bind /O and /B to one following character: "O2" is refused, a longer
        // word starting with O is not. For G and J the first letter decides, so "G01" and "J4" are
        // both caught.
        const bool refused = (word.size() == 2 && word[0] == 'O') || word.starts_with('G') ||
                             (word.size() == 2 && word[0] == 'B') || word == "E2" || word == "CONTINUE" ||
                             word == "NOTES" || word.starts_with('J');
        if (refused) return word;
    }
    return "";
}

// Appends one observation's row to a table, its columns made from the first row's titles.
bool AppendRow(DataTable& table, const TableDescription& row) {
    // The first row fixes titles, units and which columns are text; of later rows only the number
    // of columns is compared.
    if (table.Rows == 0) {
        table.Columns.reserve(row.Columns.size());
        for (const TableColumn& column : row.Columns) {
            DataColumn& data = table.Columns.emplace_back();
            data.Title = column.Title;
            data.Unit = column.UnitCell ? column.Unit : "";
            data.IsText = column.Kind == CellKind::Label;
        }
    }
    // Tested before anything is pushed, so a refused row leaves all columns equally long.
    if (row.Columns.size() != table.Columns.size()) return false;
    for (std::size_t i = 0; i < row.Columns.size(); ++i) {
        const TableColumn& column = row.Columns[i];
        DataColumn& data = table.Columns[i];
        if (data.IsText) {
            data.Texts.push_back(LabelText(column.Text));
        } else {
            // A cell without a value still takes its place as NaN, which keeps index r the same
            // observation in every column.
            data.Numbers.push_back(column.Value ? CsvValue(*column.Value, column.Single) : kNA);
        }
    }
    ++table.Rows;
    return true;
}

// The criteria table and the benchmarks from the criteria sheet's cells.
void ReadCriteriaSheet(const SheetContents& sheet, int32_t rows, RunTables& tables) {
    DataTable& table = tables.Criteria;
    // The title row decides the width: columns are taken from 1 on until the first one without a
    // title.
    for (int col = 1; FindCell(sheet, kCriteriaTitleRow, col) != nullptr; ++col) {
        DataColumn& column = table.Columns.emplace_back();
        column.Title = FindCell(sheet, kCriteriaTitleRow, col)->Text;
        if (const SheetCell* unit = FindCell(sheet, kCriteriaSubtitleRow, col)) column.Unit = unit->Text;
        column.IsText = col <= kCriteriaLabelColumns;
        // Assumed true here and cleared below by the first cell that is missing or is not stored
        // as an integer.
        column.IsInteger = true;
    }
    // The cells in row order as written: one row of the table per observation row.
    std::vector<const SheetCell*> cells(static_cast<std::size_t>(rows) * table.Columns.size(), nullptr);
    // One pass puts each cell at row times width plus column. With 10 columns, a cell one row
    // below the first observation in column 3 has r = 1 and lands at 1 * 10 + 2 = 12. Cells
    // outside the rectangle, such as those of the benchmarks, are passed over, and places without
    // a cell stay null.
    for (const SheetCell& cell : sheet.Cells) {
        const int64_t r = cell.Row - CriteriaRowOf(1);
        if (r < 0 || r >= rows || cell.Col < 1 || cell.Col > static_cast<int>(table.Columns.size())) continue;
        cells[static_cast<std::size_t>(r) * table.Columns.size() + static_cast<std::size_t>(cell.Col - 1)] = &cell;
    }
    for (std::size_t c = 0; c < table.Columns.size(); ++c) {
        DataColumn& column = table.Columns[c];
        for (int32_t r = 0; r < rows; ++r) {
            const SheetCell* cell = cells[static_cast<std::size_t>(r) * table.Columns.size() + c];
            if (column.IsText) {
                column.Texts.push_back(cell != nullptr ? LabelText(cell->Text) : "");
                continue;
            }
            // A label in a number column, such as a written "NA", becomes NaN, as does a missing
            // cell.
            const bool number = cell != nullptr && cell->Type != SheetCell::Kind::Label;
            column.Numbers.push_back(number ? cell->Number : kNA);
            if (!(cell != nullptr && cell->Type == SheetCell::Kind::Integer)) column.IsInteger = false;
        }
        if (column.IsText) column.IsInteger = false;
    }
    table.Rows = rows;
    // A column without a title yields no benchmark, so the list holds zero, one or two entries.
    for (int col = kBenchmarkColumn; col <= kBenchmarkColumn + 1; ++col) {
        const SheetCell* title = FindCell(sheet, kBenchmarkTitleRow, col);
        if (title == nullptr) continue;
        const SheetCell* value = FindCell(sheet, kBenchmarkRow, col);
        BenchmarkCell& benchmark = tables.Benchmarks.emplace_back();
        benchmark.Title = title->Text;
        // The kind is told by the title alone: "Acute FMB (geo mean)" is acute, "Chronic (median)"
        // is not.
        benchmark.Acute = title->Text.starts_with("Acute");
        benchmark.Value = value != nullptr && value->Type != SheetCell::Kind::Label ? value->Number : kNA;
    }
    if (const SheetCell* note = FindCell(sheet, kBenchmarkNoteRow, kBenchmarkColumn)) tables.BenchmarkNote = note->Text;
}

// The non-empty lines of a text.
std::vector<std::string> Lines(const std::string& text) {
    // Splits at line feeds and drops one carriage return before each, so "a\r\n\nb" gives "a" and
    // "b". A last line without a line feed counts as well.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Everything one run in memory works on; the reader's part runs on the calling thread.
struct MemoryRun {
    // Both are references: the request, and through it the definition, must outlive this object.
    const RunRequest& request;
    const RunDefinition& definition;
    RunTables tables;
    std::string consoleText;
    // Declared after consoleText because members are built in order of declaration and this one is
    // built on that string.
    BufferConsole console{consoleText};
    RunSettings settings;
    /// The run's copy of the definition, which the observation reader completes (compartment
    /// sizes) and the workers then share read-only.
    ChemicalSystem system;
    ObservationFile input;
    // One record used for every line. What is set before the first Read, such as the biotic ligand
    // total, carries over to later lines unless the line reader overwrites it; each job receives a
    // copy.
    Observation obs;
    ObservationContext context;
    std::shared_ptr<const ChemicalSystem> shared;
    std::unique_ptr<CriteriaTables> criteria;
    std::ostringstream criteriaBytes;
    SheetFile criteriaSheet;

    // Execute stores the addresses of settings and criteriaBytes in other members, so the object
    // has to stay where it was built while it runs.
    MemoryRun(const RunRequest& runRequest, const RunDefinition& runDefinition)
        : request(runRequest), definition(runDefinition) {}

    // Moves the tables and the console text out, so it may be called just once, as the last act of
    // Execute. Rows already appended go along with the failure.
    RunTables Fail(Outcome failure) {
        tables.Result = std::move(failure);
        tables.Console = std::move(consoleText);
        return std::move(tables);
    }

    std::string MissingField(const NamedIndices& names) const;
    RunTables Execute();
    void Read(ObservationJob& job);
    std::optional<int> Write(ObservationJob& job);
    Outcome WriteCriteria(const ObservationJob& job);
};

// The checks run before the input is opened, so a bad option, a missing name or divisor, or too
// few fields ends the run without a line being read.
RunTables MemoryRun::Execute() {
    std::vector<std::string> words;
    if (const Outcome options = ReadOptionWords(request.Options, console, settings, words); !options.Ok) {
        return Fail(options);
    }
    if (const std::string refused = RefusedOption(words); !refused.empty()) {
        return Fail(Failure("The option /" + refused +
                            " names a file, an output form or a worker count, which a run that returns its "
                            "tables takes otherwise."));
    }
    settings.ParamFile = definition.ParamFile;
    settings.InputFile = request.InMemory ? request.ObservationName : request.ObservationFile;
    // Neither result files nor a console display: the rows go to the tables.
    settings.OutputFormat = OutputForm::None;
    settings.Quiet = true;
    // A request for zero or fewer workers runs with one.
    settings.Workers = std::max(1, request.Workers);

    // The request's definition is const and may be shared with other runs, while opening the input
    // changes the system; hence a copy per run.
    system = definition.System;
    context.Settings = &settings;
    context.Names = &definition.Names;
    context.ConvCrit = SearchConvCriterion(settings);
    context.AlTarget = HasAluminiumTargetConstants(system) && settings.ForceToxicity;
    const NamedIndices& names = definition.Names;
    if (settings.ForceToxicity) {
        if (const Outcome named = CheckToxicityNames(system, names); !named.Ok) {
            return Fail(FailureIn(named.Message, settings.ParamFile));
        }
    }
    if (const Outcome divisors = CheckDivisors(settings.Criteria.CriteriaMode, system.ACUTE_DIV, system.CHRONIC_DIV);
        !divisors.Ok) {
        return Fail(FailureIn(divisors.Message, settings.ParamFile));
    }
    if (request.InMemory && request.FieldCount > 0) {
        if (const std::string missing = MissingField(names); !missing.empty()) return Fail(Failure(missing));
    }
    const Outcome opened = request.InMemory
                               ? InitDataText(request.ObservationName, request.ObservationText, settings.WindowsInput,
                                              true, names, system, input)
                               : InitData(request.ObservationFile, settings.WindowsInput, names, system, input);
    if (!opened.Ok) return Fail(opened);
    // An index of zero or less means there is no biotic ligand component, and the total is left
    // alone.
    if (names.BLIndex > 0) obs.ObsTotal[names.BLIndex] = BioticLigandSites(system, settings.ScaleBLSites);
    // Taken after the input is opened, since that sets the compartment sizes; a snapshot made
    // earlier would give the workers a definition without them.
    shared = std::make_shared<const ChemicalSystem>(system);
    if (settings.Criteria.CriteriaMode != 0) {
        tables.CriteriaRun = true;
        criteria = std::make_unique<CriteriaTables>();
        criteriaSheet.out = &criteriaBytes;
        // The stream has to open with the BOF record, because these bytes are read back as a BIFF2
        // sheet at the end.
        criteriaBytes << EncodeBof();
    }

    ParallelSteps steps;
    // The lines are read here, each observation's rows kept in its own job.
    steps.Read = [this](ObservationBlock& block, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            // The vector grows but is not shrunk here, so Count, and not its size, tells how many
            // jobs are filled. The reset below clears whatever an earlier use of the slot left
            // behind.
            if (block.Jobs.size() <= static_cast<std::size_t>(k)) block.Jobs.emplace_back();
            ObservationJob& job = block.Jobs[static_cast<std::size_t>(k)];
            job = ObservationJob{};
            job.Number = block.First + k;
            Read(job);
            // Counts the job that ends the run too, so that Write reaches it and can report its
            // message.
            block.Count = k + 1;
            if (job.EndsRun) {
                block.EndsInput = true;
                break;
            }
        }
        block.Ends.resize(static_cast<std::size_t>(block.Count));
    };
    steps.StartBlock = [this](ObservationWorker& worker) {
        StartWorker(worker, context, shared, definition.StartState, definition.StartSolver);
    };
    // Touches just the job and the Ends entry of index i besides the worker itself. A job that
    // already ended while reading has nothing to compute and merely passes its flag on.
    steps.Compute = [this](ObservationWorker& worker, ObservationBlock& block, std::size_t i) {
        ObservationJob& job = block.Jobs[i];
        if (!job.EndsRun) {
            BufferConsole jobConsole(job.ConsoleText);
            ObservationSinks sinks;
            sinks.ConsoleOut = &jobConsole;
            sinks.Rows = &job.Rows;
            ComputeObservation(worker, context, job, sinks);
        }
        block.Ends[i].EndsRun = job.EndsRun;
    };
    // Takes the half-open range from..to; the first status returned ends the run.
    steps.Write = [this](ObservationBlock& block, std::size_t from, std::size_t to) -> std::optional<int> {
        for (std::size_t i = from; i < to; ++i) {
            if (std::optional<int> status = Write(block.Jobs[i])) return status;
        }
        return std::nullopt;
    };
    // Calling an empty std::function would throw, so a request without a callback is answered with
    // false.
    steps.StopRequested = [this] { return request.StopRequested && request.StopRequested(); };
    const ParallelEnd end = RunInBlocks(input.ObsCount, settings.Workers, kObservationBlock, steps);
    // Write has already put the failure into the tables, so they are returned without going
    // through Fail, which would replace it.
    if (end.Status) return std::move(tables);
    if (end.Stopped) {
        tables.Stopped = true;
        return Fail(Failure("Run stopped."));
    }
    if (tables.CriteriaRun) {
        SheetContents sheet;
        std::string error;
        if (!ReadSheetBytes(criteriaBytes.str(), sheet, error)) return Fail(Failure(error));
        // Write adds one criteria row per row of the main table, so that table's count also serves
        // here.
        ReadCriteriaSheet(sheet, static_cast<int32_t>(tables.Main.Rows), tables);
        tables.ExceedanceDays = settings.Criteria.FMBRequested ? settings.Criteria.D_EF : 0;
    }
    tables.Console = std::move(consoleText);
    // The tables are a member and not a local variable, so without the explicit move they would be
    // copied.
    return std::move(tables);
}

// Lines held in memory hold the same fields each: the message naming the first field the
// definition and the options need that they lack, empty when they have them all.
std::string MemoryRun::MissingField(const NamedIndices& names) const {
    // Builds the names in field order: the labels, two further fields left nameless, the
    // components ahead of the biotic ligand, then the columns the options add. With one label and
    // 17 components that makes 1 + 2 + 17 = 20 fields, and 21 with the LA50 column.
    const int labels = settings.WindowsInput ? 3 : 1;
    const int components = names.BLIndex > 0 ? names.BLIndex - 1 : system.NComp;
    std::vector<std::string> needed;
    for (int i = 0; i < labels + 2; ++i) needed.emplace_back();
    for (int c = 1; c <= components; ++c) needed.push_back(c == 1 ? "pH" : "component " + system.SpeciesName[c]);
    if (settings.ExtraLA50) needed.push_back("LA50 (/E)");
    if (settings.ExtraAlColumns) {
        needed.push_back("DISS_A (/E3)");
        needed.push_back("PART_HI (/E3)");
    }
    // Surplus fields are accepted.
    if (static_cast<std::size_t>(request.FieldCount) >= needed.size()) return "";
    // The count of fields present is also the zero-based index of the first one lacking: with 20
    // fields of 21, needed[20] is the LA50 entry and the message says column 21.
    const std::size_t first = static_cast<std::size_t>(request.FieldCount);
    return "The observations have " + std::to_string(request.FieldCount) + " columns; " + definition.ParamFile +
           " and the options need " + std::to_string(needed.size()) + ": column " + std::to_string(first + 1) +
           (needed[first].empty() ? "" : " (" + needed[first] + ")") + " is missing.";
}

// The next line into the job, as the run driver reads it: the limits, the line, the expert
// columns, /I, /L, and the measured metal of a criteria run.
void MemoryRun::Read(ObservationJob& job) {
    // Messages go into the job's own text and not the run's console, so Write can later attach
    // them to the observation's number.
    BufferConsole jobConsole(job.ConsoleText);
    const NamedIndices& names = definition.Names;
    // Comes before anything is stored, because job.Number indexes the per-sample criteria tables
    // further down. An observation numbered exactly MaxCriteriaObs is still taken.
    if (settings.Criteria.CriteriaMode != 0 && job.Number > MaxCriteriaObs) {
        jobConsole.PrintLine("A criteria run holds at most " + std::to_string(MaxCriteriaObs) +
                             " observations; the run stops before observation " + std::to_string(job.Number) + " of " +
                             std::to_string(input.ObsCount) + ".");
        job.EndsRun = true;
        return;
    }
    const InputOptions inputOptions{settings.WindowsInput, settings.ExtraLA50, settings.ExtraParamFile,
                                    settings.ExtraAlColumns};
    // Takes the next line of the input, so the calls must come in observation order.
    const Outcome read = GetData2(input, inputOptions, names, system, obs);
    if (!read.Ok) {
        jobConsole.PrintLine(read.Message);
        if (!read.Where().empty()) jobConsole.PrintLine(read.Where());
        job.EndsRun = true;
        return;
    }
    // A problem with a value does not end the run: the message is kept and the observation goes on
    // as a job.
    if (!obs.ValueProblem.empty()) jobConsole.PrintLine(obs.ValueProblem);
    if (settings.InputOnly) obs.RunFlag = false;
    if (settings.ForceToxicity) obs.ToxMode = true;
    if (settings.Criteria.CriteriaMode != 0) {
        // A negative value above -990 is a result below the detection limit, its magnitude the limit.
        const std::size_t r = static_cast<std::size_t>(job.Number);
        // A reference into the observation, so the change of sign below also reaches the job's
        // copy. A value of -5 becomes 5 with the censored flag 1; zero, or -990 and below, matches
        // neither branch and leaves the sample's entries as they were.
        double& metal = obs.ObsTotal[names.MetalIndex];
        if (metal > 0.0) {
            criteria->SampleMetal[r] = metal;
            criteria->SampleCensored[r] = 0;
        } else if (metal > -990.0 && metal < 0.0) {
            metal = -metal;
            criteria->SampleMetal[r] = metal;
            criteria->SampleCensored[r] = 1;
        }
    }
    // Copied after the flags and the metal are settled; a change to obs below this line would miss
    // the job.
    job.Obs = obs;
    // The same count as in MissingField: components from the biotic ligand on are not on the line.
    const int16_t lineComponents = names.BLIndex > 0 ? static_cast<int16_t>(names.BLIndex - 1) : system.NComp;
    job.SetsHydrogen = lineComponents >= 1;
    job.HydrogenStart = obs.ObsTotal[1];
    job.Definition = shared;
}

// Takes one finished job and returns a status if the run must end, nothing if it goes on. Rows are
// appended at the end of the tables, so jobs must arrive in observation order.
std::optional<int> MemoryRun::Write(ObservationJob& job) {
    if (job.EndsRun) {
        // The job's console lines, joined by line feeds, become the failure's message; a job that
        // printed nothing gets a sentence with its number instead.
        const std::vector<std::string> lines = Lines(job.ConsoleText);
        std::string message;
        for (const std::string& line : lines) message += (message.empty() ? "" : "\n") + line;
        tables.Result =
            Failure(message.empty() ? "The run ended at observation " + std::to_string(job.Number) + "." : message);
        tables.Console = std::move(consoleText);
        return 1;
    }
    for (std::string& line : Lines(job.ConsoleText)) tables.Messages.push_back({job.Number, std::move(line)});
    // Main comes first and the test stops at the first refusal, so a change in the detail columns
    // is found when the main row is already in.
    if (!AppendRow(tables.Main, job.Rows.Sim) || !AppendRow(tables.Detail, job.Rows.Det)) {
        tables.Result = Failure("The columns of the tables changed at observation " + std::to_string(job.Number) + ".");
        return 1;
    }
    if (const Outcome written = WriteCriteria(job); !written.Ok) {
        tables.Result = written;
        tables.Console = std::move(consoleText);
        return 1;
    }
    return std::nullopt;
}

// Criteria runs: the search's result and the criteria row in the sheet held in memory; after the
// last observation the benchmarks.
Outcome MemoryRun::WriteCriteria(const ObservationJob& job) {
    if (settings.Criteria.CriteriaMode == 0) return {};
    const NamedIndices& names = definition.Names;
    const ChemicalSystem& defined = *job.Definition;
    // Kept apart from SampleMetal, which Read filled with the measured value before the
    // computation.
    criteria->SampleLC50[static_cast<std::size_t>(job.Number)] = job.Obs.ObsTotal[names.MetalIndex];
    CriteriaInputs inputs;
    inputs.ACUTE_DIV = defined.ACUTE_DIV;
    inputs.CHRONIC_DIV = defined.CHRONIC_DIV;
    inputs.MetalName = defined.MetalName;
    inputs.MetalSpecies = defined.SpeciesName[names.MetalIndex];
    inputs.DefaultZ_EF = defined.DefaultZ_EF;
    CriteriaObservation row;
    row.SiteLabel = job.Obs.SiteLabel;
    row.SampleLabel = job.Obs.SampleLabel;
    row.RunFlag = job.Obs.RunFlag;
    row.NotConverged = job.NotConverged;
    // Given the run's own console and not the job's, so what is printed here ends up in the
    // tables' Console and not among the Messages.
    return WriteCriteriaRow(criteriaSheet, job.Number, input.ObsCount, row, settings.Criteria, inputs, *criteria,
                            console);
}

}  // namespace

// The steps build on each other: the start state comes from the system just read, and SSaturate
// needs both to prepare the solver state. After a failed read the definition holds no start state
// or names and must not be used for a run.
Outcome ReadRunDefinition(const std::string& paramFile, RunDefinition& definition) {
    definition.ParamFile = paramFile;
    if (const Outcome read = DefineProblem(paramFile, definition.System); !read.Ok) return read;
    definition.Warnings = definition.System.DefinitionWarnings;
    definition.StartState = StartState(definition.System);
    SSaturate(definition.System, definition.StartState, definition.StartSolver);
    definition.Names = ResolveNames(definition.System);
    return {};
}

RunTables RunInMemory(const RunRequest& request) {
    // Everything after this dereferences the definition, so a request without one is answered
    // here.
    if (!request.Definition) {
        RunTables tables;
        tables.Result = Failure("A run needs a parameter file.");
        return tables;
    }
    MemoryRun run(request, *request.Definition);
    return run.Execute();
}

}  // namespace tkx
