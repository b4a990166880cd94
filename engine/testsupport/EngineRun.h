#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// A fixture for tests that run the whole engine: the run's files go to a scratch folder of the
// test, the clock stands still (so that the elapsed time is 0) and a test may set the rest of
// the run's environment (the date, a stop flag, the benchmarks) before it runs:
//   class SheetRunTest : public test::EngineRunTest {};
//   TEST_F(SheetRunTest, ...) { ASSERT_EQ(Run({param, Samples(), "/O3"}), 0) << console_.Text(); }

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/Console.h"
#include "driver/Run.h"
#include "testsupport/ScratchDir.h"

namespace tkx::test {

class EngineRunTest : public ::testing::Test {
protected:
    EngineRunTest() {
        environment_.SecondsSinceMidnight = [] { return 1000.0; };
    }

    /// Runs the engine in the scratch folder with the fixture's console; the exit status.
    int Run(const std::vector<std::string>& args) { return Run(args, console_); }
    /// The same with a console of the caller's.
    int Run(const std::vector<std::string>& args, RecordingConsole& console) {
        environment_.WorkFolder = dir_.Folder().string();
        return RunEngine(args, console, environment_);
    }
    /// The path of a file in the scratch folder.
    std::string Path(const std::string& name) const { return dir_.Path(name); }
    /// The bytes of a file of the scratch folder.
    std::string Out(const std::string& name) const { return ReadFile(dir_.Path(name)); }

    ScratchDir dir_;
    RecordingConsole console_;
    RunEnvironment environment_;
};

}  // namespace tkx::test
