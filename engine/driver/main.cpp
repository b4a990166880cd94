#include <string>
#include <vector>

#include "Console.h"
#include "Run.h"

int main(int argc, char** argv) {
    tkx::TerminalConsole console;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tkx::RunEngine(args, console);
}
