// A stand-in for tkx_239 in the front end's run tests: `FakeEngine /S <script>` reads the
// script and the observation file as the engine does and writes a criteria sheet laid out like
// the engine's (FAV = 10 + k for observation k, "NA" for a line flagged F). It keeps copies of
// the script and the input file (P + ".scr.seen", P + ".tkx.seen"), prints "Obs k of N" without
// flushing, waits FAKE_ENGINE_DELAY_MS per observation and ends in order on SIGTERM.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/Biff2Writer.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
extern "C" void RequestStop(int) { stopRequested = 1; }

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// The text between the n-th pair of double quotes of a data line, blanks at the end removed.
std::string Quoted(const std::string& line, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = line.find('"', line.find('"', at) + 1) + 1;
    const std::size_t open = line.find('"', at);
    const std::size_t close = line.find('"', open + 1);
    std::string text = line.substr(open + 1, close - open - 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, RequestStop);
    if (argc != 3 || std::string(argv[1]) != "/S") {
        std::printf("Usage: FakeEngine /S <script>\n");
        return 1;
    }
    const std::vector<std::string> script = Lines(argv[2]);
    if (script.size() < 3) return 1;
    const std::string input = script[1];
    const std::string base = input.substr(0, input.rfind('.'));
    Copy(argv[2], base + ".scr.seen");
    Copy(input, base + ".tkx.seen");
    if (script[2].find("/K1") == std::string::npos) {
        std::printf("The fake engine only does criteria runs.\n");
        return 1;
    }
    const std::vector<std::string> lines = Lines(input);
    const int count = lines.size() > 19 ? std::atoi(lines[19].c_str()) : 0;
    const char* delay = std::getenv("FAKE_ENGINE_DELAY_MS");

    std::ofstream(base + ".wqc.txt", std::ios::binary) << "preamble\r\n";
    tkx::SheetFile sheet;
    if (tkx::SheetOpen(base + ".wqc.xls", sheet) != 0) return 1;
    const tkx::CellStyle title{64, 1, 0, 0};
    const tkx::CellStyle data{0, 1, 0, 2};
    for (int row = 1; row <= 4; ++row) tkx::SheetLabel(script[row == 1 ? 0 : 1], row, 1, tkx::CellStyle{}, sheet);
    const char* titles[] = {"Site Label", "Sample Label",      "Final Acute Value",   "CMC",          "CCC",
                            "Cu",         "Acute Toxic Units", "Chronic Toxic Units", "Censored Flag"};
    for (int col = 1; col <= 9; ++col) tkx::SheetLabel(titles[col - 1], 10, col, title, sheet);
    for (int k = 1; k <= count && 22 + k < static_cast<int>(lines.size()); ++k) {
        std::printf("Obs %d of %d\n", k, count);
        if (delay != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
        const std::string& line = lines[22 + k];
        const int row = k + 11;
        tkx::SheetLabel(Quoted(line, 1), row, 1, data, sheet);
        tkx::SheetLabel(Quoted(line, 2), row, 2, data, sheet);
        const double fav = 10 + k + 0.123456789;
        const double values[] = {fav, fav / 2, fav / 3.2, 2.5, 2.5 / (fav / 2), 2.5 / (fav / 3.2)};
        const bool available = line.rfind("\"T\"", 0) == 0;
        for (int i = 0; i < 6; ++i) {
            if (available || i == 3) {
                tkx::SheetNumber(values[i], row, 3 + i, data, sheet);
            } else {
                tkx::SheetLabel("NA", row, 3 + i, data, sheet);
            }
        }
        tkx::SheetInteger(0, row, 9, data, sheet);
        if (stopRequested != 0) {
            std::printf("Run stopped; the rows written so far are kept.\n");
            break;
        }
    }
    return tkx::SheetClose(sheet) == 0 ? 0 : 1;
}
