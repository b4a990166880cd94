// The engine as a process: a signal (the terminal closed, a termination request) or a reader of
// its console output that goes away ("| head") ends the run in order, with every file whole and
// the exit status of a stopped run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ScratchDir.h"
#include "testsupport/SheetFiles.h"

namespace tkx {
namespace {

namespace fs = std::filesystem;
using test::LastRow;
using test::LinesOf;
using test::ReadSheet;

const std::string kModel = TKX_MODEL_DIR;
const std::string kEngine = TKX_ENGINE;
const std::string kParam = kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";
constexpr int kExitStopped = 2;

// The engine started in a folder, its console output on a pipe.
struct EngineProcess {
    pid_t pid = -1;
    int output = -1;

    EngineProcess(const fs::path& folder, const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> argv = {kEngine};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            close(fds[0]);
            close(fds[1]);
            if (chdir(folder.c_str()) == 0) execv(kEngine.c_str(), pointers.data());
            _exit(127);
        }
        close(fds[1]);
        output = fds[0];
    }

    // Reads the console output until it holds the text; false at its end.
    bool ReadUntil(const std::string& text) {
        std::string seen;
        char buffer[4096];
        while (seen.find(text) == std::string::npos) {
            const ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
            if (seen.size() > 1000000) seen.erase(0, seen.size() - 1000);
        }
        return true;
    }
    void ReadToEnd() {
        char buffer[4096];
        while (read(output, buffer, sizeof buffer) > 0) {}
    }
    void CloseOutput() {
        close(output);
        output = -1;
    }
    // The exit status, or 128 + the signal that ended the process.
    int Wait() {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        if (output >= 0) CloseOutput();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST(EngineProcess, SignalsAndAClosedConsolePipeEndTheRunWithEveryFileWhole) {
    test::ScratchDir dir;
    // Enough samples that the run is still going when it is stopped.
    const std::vector<std::string> plain = LinesOf(test::ReadFile(kModel + "/seawater_samples.txt"));
    constexpr int kCount = 20000;
    std::string text = std::to_string(kCount) + "\r\n" + plain[1] + "\r\n" + plain[2] + "\r\n";
    for (int i = 0; i < kCount; ++i) text += plain[3 + static_cast<std::size_t>(i % 6)] + "\r\n";
    const std::string input = dir.Write("long.txt", text);

    struct Case {
        const char* name;
        int signal;  // 0: the reader of the console output closes it
        const char* form;
    };
    const Case cases[] = {
        {"terminal closed, text tables", SIGHUP, "/O1"},
        {"terminal closed, sheets", SIGHUP, "/O3"},
        {"SIGPIPE", SIGPIPE, "/O1"},
        {"termination request", SIGTERM, "/O3"},
        {"| head, text tables", 0, "/O1"},
        {"| head, sheets", 0, "/O3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"long.sim.txt", "long.det.txt", "long.sim.xls", "long.det.xls"})
            fs::remove(dir.Path(name));
        EngineProcess engine(dir.Folder(), {kParam, input, c.form});
        ASSERT_GT(engine.pid, 0);
        ASSERT_TRUE(engine.ReadUntil("Obs 100 of")) << "the run ended before observation 100";
        if (c.signal != 0) {
            kill(engine.pid, c.signal);
            engine.ReadToEnd();
        } else {
            engine.CloseOutput();
        }
        EXPECT_EQ(engine.Wait(), kExitStopped);
        if (std::string(c.form) == "/O1") {
            const std::string sim = test::ReadFile(dir.Path("long.sim.txt"));
            const std::string det = test::ReadFile(dir.Path("long.det.txt"));
            // Both tables end at the same whole row, before the last observation.
            ASSERT_GE(LinesOf(sim).size(), 6u);
            ASSERT_GE(LinesOf(det).size(), 5u);
            const std::size_t simRows = LinesOf(sim).size() - 6;
            const std::size_t detRows = LinesOf(det).size() - 5;
            EXPECT_EQ(simRows, detRows);
            EXPECT_GE(simRows, 99u);
            EXPECT_LT(simRows, static_cast<std::size_t>(kCount));
            EXPECT_EQ(sim.substr(sim.size() - 2), "\r\n");
            EXPECT_EQ(det.substr(det.size() - 2), "\r\n");
        } else {
            const auto sim = ReadSheet(dir.Path("long.sim.xls"));
            const auto det = ReadSheet(dir.Path("long.det.xls"));
            EXPECT_TRUE(sim.HasEof);
            EXPECT_TRUE(det.HasEof);
            EXPECT_EQ(LastRow(sim), LastRow(det));
            EXPECT_GE(LastRow(sim), 6 + 99);
        }
    }
}

}  // namespace
}  // namespace tkx
