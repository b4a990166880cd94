#include <csignal>
#include <string>
#include <vector>

#include "console/Console.h"
#include "driver/Run.h"

namespace {
// Set by Ctrl-C, a termination request, the terminal closing (SIGHUP) or a write to a closed
// pipe (SIGPIPE, "| head"); the run ends in order after the current observation, every file
// whole.
volatile std::sig_atomic_t stopRequested = 0;
extern "C" void RequestStop(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, RequestStop);
    // The console whose reader has gone asks for the same stop.
    tkx::TerminalConsole console(&stopRequested);
    const std::vector<std::string> args(argv + 1, argv + argc);
    tkx::RunEnvironment environment;
    environment.StopRequested = &stopRequested;
    return tkx::RunEngine(args, console, environment);
}
