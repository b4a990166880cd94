#pragma once
// The result of a step that can fail: success, or a failure with the message to show and where
// it happened (file and line). Readers, the option reader, the solver, the criteria and the output
// files all return it; callers that must tell failures apart look at Code, never at the message
// text. A code names its producer as well as its kind, so that two producers' codes never match.

#include <cstdint>
#include <string>

namespace tkx {

/// What produced a failure.
enum class Producer : int16_t {
    None = 0,
    Solver,
    ParameterFile,
    DatabaseFile,
    ObservationFile,
    ScriptFile,
    Options,
    Criteria,
    OutputFile,
};

/// The solver's failures.
enum class SolverCode : int16_t {
    IterationsExceeded = 1,
    SingularMatrix,
    ZeroFixedActivity,
    ActivityMethod,
    /// The organic-matter model did not converge.
    OrganicNotConverged,
};

/// The parameter-file reader's failures.
enum class ParameterFileCode : int16_t {
    Unreadable = 1,
    /// The file is not a parameter file at all.
    WrongKind,
    /// A field or line of the file is wrong.
    Invalid,
    /// The solid phases cannot replace components as the file gives them.
    Phases,
    /// A later parameter file does not number its entries as the run's first one.
    OtherLayout,
    /// The definition does not fit what the run needs of it (named entries, divisors, sizes).
    Unfit,
};

/// The database-file reader's failures.
enum class DatabaseFileCode : int16_t {
    NotFound = 1,
    Unreadable,
    Invalid,
};

/// The observation-file reader's failures.
enum class ObservationFileCode : int16_t {
    Unreadable = 1,
    /// A line of the file is wrong.
    Invalid,
};

/// The script-file reader's failures.
enum class ScriptFileCode : int16_t {
    NotFound = 1,
    Unreadable,
};

/// The option reader's failures and ends.
enum class OptionsCode : int16_t {
    /// After the usage or version text the run stops: a normal end, not a failure.
    EndAfterText = 1,
    /// An unknown option, too many file names, or a value out of range.
    Invalid,
    /// The parameter or observation file does not exist.
    FileNotFound,
};

/// The criteria's failures.
enum class CriteriaCode : int16_t {
    /// A criteria run holds no more observations.
    TooManyObservations = 1,
    /// The criteria mode divides by a constant the parameter file does not set.
    MissingDivisor,
    /// The criteria mode divides by a constant out of range (negative, not finite, overflowing).
    DivisorOutOfRange,
    /// A minimisation of the censored fit ran out of iterations.
    NotMinimized,
    /// A fit needs at least two values.
    TooFewValues,
};

/// The failures of the files a run writes.
enum class OutputFileCode : int16_t {
    CannotOpen = 1,
    WriteFailed,
    /// An output file would overwrite one of the run's inputs.
    IsAnInput,
    /// A file would hold more rows than its form can.
    Full,
};

/// A failure's kind: its producer and that producer's code; {None, 0} when no kind is given.
struct OutcomeCode {
    Producer Source = Producer::None;
    int16_t Value = 0;

    constexpr OutcomeCode() = default;
    constexpr OutcomeCode(SolverCode code) : Source(Producer::Solver), Value(static_cast<int16_t>(code)) {}
    constexpr OutcomeCode(ParameterFileCode code)
        : Source(Producer::ParameterFile), Value(static_cast<int16_t>(code)) {}
    constexpr OutcomeCode(DatabaseFileCode code) : Source(Producer::DatabaseFile), Value(static_cast<int16_t>(code)) {}
    constexpr OutcomeCode(ObservationFileCode code)
        : Source(Producer::ObservationFile), Value(static_cast<int16_t>(code)) {}
    constexpr OutcomeCode(ScriptFileCode code) : Source(Producer::ScriptFile), Value(static_cast<int16_t>(code)) {}
    constexpr OutcomeCode(OptionsCode code) : Source(Producer::Options), Value(static_cast<int16_t>(code)) {}
    constexpr OutcomeCode(CriteriaCode code) : Source(Producer::Criteria), Value(static_cast<int16_t>(code)) {}
    constexpr OutcomeCode(OutputFileCode code) : Source(Producer::OutputFile), Value(static_cast<int16_t>(code)) {}

    friend constexpr bool operator==(OutcomeCode, OutcomeCode) = default;
};

struct Outcome {
    bool Ok = true;
    /// The kind of failure (its producer and code); none on success.
    OutcomeCode Code;
    std::string Message;
    /// The file the failure was found in, empty when no file is to blame.
    std::string File;
    /// The 1-based line in File; 0 when the line would not help.
    int32_t Line = 0;
    /// What the user can do about it, shown on a line of its own after the message and where;
    /// empty when there is nothing to add.
    std::string Hint;

    bool Succeeded() const { return Ok; }
    /// "in FILE, line N", "in FILE", or empty when no file is named.
    std::string Where() const;
};

/// A failure with its message; code tells its kind to callers that need it.
Outcome Failure(std::string message, OutcomeCode code = {});

/// A failure found in a file, at a line when the line helps.
Outcome FailureIn(std::string message, std::string file, int32_t line = 0, OutcomeCode code = {});

}  // namespace tkx
