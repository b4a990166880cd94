// The script form on any bytes: the input is the script file, read with /S.
#include <cstddef>
#include <cstdint>

#include "console/Console.h"
#include "driver/Options.h"
#include "fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = tkx::fuzz::WriteInput("run.scr", data, size);
    tkx::RecordingConsole console;
    tkx::RunSettings settings;
    (void)tkx::ReadOptions({"/S", path}, console, settings);
    return 0;
}
