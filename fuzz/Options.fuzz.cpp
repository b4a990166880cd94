// The option reader on any words: the input is split into arguments at line ends (and NUL
// bytes), as a command line would give them. File names that exist are those of the folder the
// fuzzer runs in, the repository root in CI, so seeds can name model/ files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/Console.h"
#include "driver/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = static_cast<char>(data[i]);
        if (ch == '\n' || ch == '\0') {
            args.emplace_back();
        } else {
            args.back() += ch;
        }
    }
    // "/S" makes the rest a script file's name: only files that exist are read.
    tkx::RecordingConsole console;
    tkx::RunSettings settings;
    (void)tkx::ReadOptions(args, console, settings);
    return 0;
}
