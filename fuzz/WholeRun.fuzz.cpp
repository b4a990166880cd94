// A whole run of the engine with the input as its parameter file, on two of the bundled
// samples (a speciation and a toxicity search): reading, the log, every solve and search, the
// tables and the LA50 listing must end in results or a message. The input's length chooses /L,
// the search algorithm and /M. Slow by nature: give it small inputs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/Console.h"
#include "driver/Run.h"
#include "fuzz/FuzzFiles.h"

namespace {

// The plain sample file cut to its first speciation sample and its search request.
const std::string& Samples() {
    static const std::string path = [] {
        std::ifstream in(TKX_MODEL_DIR "/seawater_samples.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<std::string> lines;
        std::istringstream all(text.str());
        for (std::string line; std::getline(all, line);) lines.push_back(line.substr(0, line.find('\r')));
        std::string kept = "2\r\n" + lines.at(1) + "\r\n" + lines.at(2) + "\r\n" + lines.at(3) + "\r\n";
        for (std::size_t i = 3; i < lines.size(); ++i) {
            if (lines[i].find("-999") != std::string::npos) {
                kept += lines[i] + "\r\n";
                break;
            }
        }
        // A parameter file that names the bundled database file finds it beside itself.
        std::filesystem::copy_file(TKX_MODEL_DIR "/seawater_humic.dbs",
                                   tkx::fuzz::ScratchFolder() / "seawater_humic.dbs",
                                   std::filesystem::copy_options::overwrite_existing);
        return tkx::fuzz::WriteInput("samples.txt", reinterpret_cast<const uint8_t*>(kept.data()), kept.size());
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string param = tkx::fuzz::WriteInput("p.dat", data, size);
    // The input's length picks the options: odd lengths force every observation into a search,
    // and the next bits choose the algorithm, whether the sites are scaled down, whether the
    // observations go through the parallel run's workers and the criteria mode with benchmarks.
    static const char* const kAlgorithms[] = {"/A1", "/A2", "/A3", "/A4"};
    std::vector<std::string> args = {param, Samples(), "/Q", "/B1", kAlgorithms[(size / 2) % 4]};
    if (size % 2 == 1) args.push_back("/L");
    if ((size / 8) % 2 == 1) args.push_back("/M");
    if ((size / 16) % 2 == 1) args.push_back("/J2");
    static const char* const kCriteria[] = {nullptr, "/K1", "/K2", "/K3"};
    if (const char* mode = kCriteria[(size / 32) % 4]) {
        args.push_back(mode);
        args.push_back("/ZD365");
    }
    tkx::RecordingConsole console;
    tkx::RunEnvironment environment;
    environment.WorkFolder = tkx::fuzz::ScratchFolder().string();
    environment.SecondsSinceMidnight = [] { return 0.0; };
    (void)tkx::RunEngine(args, console, environment);
    return 0;
}
