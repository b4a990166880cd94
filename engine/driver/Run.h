#pragma once
// One engine run from its arguments: options, parameter file, observation file.

#include <string>
#include <vector>

#include "Console.h"

namespace tkx {

/// Runs the engine on the program's arguments (argv[1..]) and returns the process exit status:
/// 0 after a normal end (also after the usage or version text), 1 after an error, whose message
/// has been printed to the console.
int RunEngine(const std::vector<std::string>& args, Console& console);

}  // namespace tkx
