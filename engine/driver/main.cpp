#include <csignal>
#include <string>
#include <vector>

#include "console/Console.h"
#include "driver/Run.h"

namespace {
// Set by Ctrl-C or a termination request; the run ends in order after the current observation.
volatile std::sig_atomic_t stopRequested = 0;
extern "C" void RequestStop(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    tkx::TerminalConsole console;
    const std::vector<std::string> args(argv + 1, argv + argc);
    tkx::RunEnvironment environment;
    environment.StopRequested = &stopRequested;
    return tkx::RunEngine(args, console, environment);
}
