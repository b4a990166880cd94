#pragma once
// One engine run from its arguments: options, parameter file, equilibrium log, observation
// file, and per observation the solve and its result rows.

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/Console.h"
#include "criteria/Benchmarks.h"
#include "driver/OutputFile.h"

namespace tkx {

/// What a run takes from its surroundings; tests replace the clock and the folder.
struct RunEnvironment {
    /// Time of day in seconds since midnight, with their fraction.
    std::function<double()> SecondsSinceMidnight;
    /// Folder of the files named without a path ("TKX.LOG", "tkx_la50.txt", "elapsed");
    /// empty for the current folder.
    std::string WorkFolder;
    /// Today's date as the sheet footers give it (mm-dd-yyyy); empty for the local date.
    std::function<std::string()> Today;
    /// The benchmark statistics of a criteria run; empty for the engine's own (tests put a
    /// failing one here).
    std::function<BenchmarkResult(const CriteriaTables&, int32_t, const BenchmarkSettings&, Console&)> Benchmarks;
    /// Set by a signal handler to end the run in order after the current observation.
    const volatile std::sig_atomic_t* StopRequested = nullptr;
    /// Creates every file the run writes; plain files when empty. Tests give streams that fail.
    OutputOpener OpenOutput;
};

/// Today's local date as mm-dd-yyyy.
std::string LocalDateText();

/// The local time of day in seconds since midnight, to the microsecond.
double LocalSecondsSinceMidnight();

/// Runs the engine on the program's arguments (argv[1..]) and returns the process exit status:
/// 0 after a normal end (also after the usage or version text), 1 after an error, whose message
/// has been printed to the console (a file that could not be written included: it keeps the
/// rows written before), 2 after the run was stopped (Escape or a signal).
int RunEngine(const std::vector<std::string>& args, Console& console, const RunEnvironment& environment = {});

}  // namespace tkx
