/*
 * Pins the file names derived for a run, the seconds between two times of day, and the column
 * layout of a trace line. The tests pass literal values and compare exact results, so a changed
 * suffix, rounding step or column width fails here. They share no state and can run in any order.
 */
#include "driver/RunFiles.h"

#include <gtest/gtest.h>

#include "driver/TraceFile.h"

namespace tkx {
namespace {

TEST(RunFiles, BaseNameDropsTheExtensionOfTheFileOnly) {
    struct Case {
        const char* input;
        const char* base;
    };
    // In "./data.v2/samples" the last dot stands before the last separator, so it belongs to a
    // directory and the name stays whole.
    const Case cases[] = {
        {"samples.txt", "samples"},
        {"model/seawater_samples.tkx", "model/seawater_samples"},
        {"a.b.c", "a.b"},
        {"noextension", "noextension"},
        {"./data.v2/samples", "./data.v2/samples"},
        {"C:\\runs.2016\\obs", "C:\\runs.2016\\obs"},
        {"C:\\runs\\obs.tkx", "C:\\runs\\obs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(BaseNameOf(c.input), c.base);
    }
}

TEST(RunFiles, TableNamesFollowTheOutputFormat) {
    RunFileNames text = RunFileNamesFor("run/s", FormEntry(OutputForm::Text), 0);
    EXPECT_EQ(text.Sim, "run/s.sim.txt");
    EXPECT_EQ(text.Det, "run/s.det.txt");
    EXPECT_EQ(text.Trace, "run/s.debug");
    EXPECT_EQ(text.CriteriaText, "");
    // Any nonzero criteria mode fills the criteria names; mode 0 above leaves them empty.
    RunFileNames sheet = RunFileNamesFor("s", FormEntry(OutputForm::Sheet), 1);
    EXPECT_EQ(sheet.Sim, "s.sim.xls");
    EXPECT_EQ(sheet.CriteriaText, "s.wqc.txt");
    EXPECT_EQ(sheet.CriteriaSheet, "s.wqc.xls");
    RunFileNames csv = RunFileNamesFor("s", FormEntry(OutputForm::Csv), 0);
    EXPECT_EQ(csv.Sim, "s.sim.csv");
    EXPECT_EQ(csv.Det, "s.det.csv");
    RunFileNames none = RunFileNamesFor("s", FormEntry(OutputForm::None), 0);
    EXPECT_EQ(none.Sim, "");
    EXPECT_EQ(none.Det, "");
}

TEST(RunFiles, ElapsedTimeCrossesMidnight) {
    EXPECT_EQ(ElapsedSeconds(100, 130), 30);
    // 10 - 86390 = -86380, and adding the 86400 seconds of a day gives 20.
    EXPECT_EQ(ElapsedSeconds(86390, 10), 20);
    EXPECT_EQ(ElapsedSeconds(5, 5), 0);
}

TEST(RunFiles, ElapsedTimeRoundsToWholeSeconds) {
    struct Case {
        double start, end;
        int32_t seconds;
    };
    // The difference is rounded, not its ends: 10.9 to 12.1 is 1.2, hence 1, where cutting both
    // ends first would give 2.
    const Case cases[] = {
        {10.0, 12.6, 3}, {10.9, 12.1, 1}, {10.0, 10.4, 0}, {10.0, 10.5, 1}, {86399.6, 0.5, 1}, {86390.7, 10.2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        EXPECT_EQ(ElapsedSeconds(c.start, c.end), c.seconds);
    }
}

TEST(TraceFile, LinesCarryTagObservationAndMessage) {
    EXPECT_EQ(TraceLine("main", 3, "Begin new obs"), "main     3  Begin new obs");
    // The tag is cut or padded to four characters and the number right-aligned in six.
    EXPECT_EQ(TraceLine("VESKAX", 12, "x"), "VESK    12  x");
    EXPECT_EQ(TraceLine("A", 0, ""), "A        0  ");
}

}  // namespace
}  // namespace tkx
