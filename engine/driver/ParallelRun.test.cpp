// Parallel runs: the block pipeline on its own (order, ends, stops) and whole runs with /J on the
// bundled model, whose files must not depend on the number of workers.
#include "driver/ParallelRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <csignal>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/Run.h"
#include "formats/Biff2Reader.h"
#include "testsupport/FailingFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/SheetFiles.h"

namespace tkx {
namespace {

using test::LinesOf;

// Steps whose computation is a counter the block start resets: job k of a block of size B
// computes "k:(position in block)" only when every block starts afresh and is computed in order.
struct CountingSteps {
    std::vector<std::string> written;
    int32_t endAt = 0;        // the reader ends the run at this observation
    int32_t failWriteAt = 0;  // the writer fails at this observation
    int32_t stopAfter = 0;    // the stop request comes after this many writes
    ParallelSteps steps;

    CountingSteps() {
        steps.Read = [this](ObservationJob& job) { job.EndsRun = job.Number == endAt; };
        steps.StartBlock = [](ObservationWorker& worker) { worker.LastLC50 = 0.0; };
        steps.Compute = [](ObservationWorker& worker, ObservationJob& job) {
            if (job.EndsRun) return;
            // Uneven work, so that workers finish out of order.
            thread_local std::minstd_rand random(static_cast<unsigned>(job.Number));
            if (random() % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
            worker.LastLC50 += 1.0;
            job.Sim = std::to_string(job.Number) + ":" + std::to_string(static_cast<int>(worker.LastLC50));
        };
        steps.Write = [this](ObservationJob& job) -> std::optional<int> {
            if (job.EndsRun || job.Number == failWriteAt) return 1;
            written.push_back(job.Sim);
            return std::nullopt;
        };
        steps.StopRequested = [this] { return stopAfter > 0 && static_cast<int32_t>(written.size()) >= stopAfter; };
    }
};

std::vector<std::string> Expected(int32_t count, int32_t block) {
    std::vector<std::string> rows;
    for (int32_t k = 1; k <= count; ++k) rows.push_back(std::to_string(k) + ":" + std::to_string((k - 1) % block + 1));
    return rows;
}

TEST(RunInBlocksTest, EveryObservationIsWrittenInFileOrderWhateverTheWorkers) {
    for (const int32_t count : {0, 1, 5, 1000}) {
        for (const int32_t block : {1, 4, 256}) {
            for (const int32_t workers : {1, 2, 3, 8}) {
                SCOPED_TRACE("count " + std::to_string(count) + ", block " + std::to_string(block) + ", workers " +
                             std::to_string(workers));
                CountingSteps run;
                const ParallelEnd end = RunInBlocks(count, workers, block, run.steps);
                EXPECT_FALSE(end.Stopped);
                EXPECT_FALSE(end.Status.has_value());
                EXPECT_EQ(run.written, Expected(count, block));
            }
        }
    }
}

TEST(RunInBlocksTest, AnEndOfTheRunKeepsEveryObservationBeforeIt) {
    struct Case {
        const char* name;
        int32_t endAt;
        int32_t failWriteAt;
    };
    const Case cases[] = {
        {"a line the reader cannot read", 300, 0},
        {"the first line", 1, 0},
        {"a write that fails", 0, 517},
    };
    for (const Case& c : cases) {
        for (const int32_t workers : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            CountingSteps run;
            run.endAt = c.endAt;
            run.failWriteAt = c.failWriteAt;
            const ParallelEnd end = RunInBlocks(1000, workers, 256, run.steps);
            ASSERT_TRUE(end.Status.has_value());
            EXPECT_EQ(*end.Status, 1);
            const int32_t last = (c.endAt > 0 ? c.endAt : c.failWriteAt) - 1;
            EXPECT_EQ(run.written, Expected(last, 256));
        }
    }
}

TEST(RunInBlocksTest, AStopWritesTheFinishedObservationsInOrder) {
    for (const int32_t workers : {1, 3, 8}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        CountingSteps run;
        run.stopAfter = 100;
        const ParallelEnd end = RunInBlocks(5000, workers, 64, run.steps);
        EXPECT_TRUE(end.Stopped);
        ASSERT_GE(run.written.size(), 100u);
        EXPECT_LT(run.written.size(), 5000u);
        // Whatever was finished when the workers ended: a prefix of the file, nothing skipped.
        EXPECT_EQ(run.written, Expected(static_cast<int32_t>(run.written.size()), 64));
    }
}

const std::string kModel = TKX_MODEL_DIR;
const std::string kParam = kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";

// The bundled plain-layout samples cycled to `count` lines with temperatures varied, every
// sixth a toxicity search; the line `badLine` (1-based observation) has too few fields.
std::string Samples(int32_t count, int32_t badLine = 0) {
    const std::vector<std::string> plain = LinesOf(test::ReadFile(kModel + "/seawater_samples.txt"));
    std::string text = std::to_string(count) + "\r\n" + plain[1] + "\r\n" + plain[2] + "\r\n";
    for (int32_t k = 1; k <= count; ++k) {
        std::string line = plain[3 + static_cast<std::size_t>(k % 6)];
        const std::size_t labelEnd = line.find(' ');
        const std::size_t tempStart = line.find_first_not_of(' ', labelEnd);
        const std::size_t tempEnd = line.find(' ', tempStart);
        line = "S" + std::to_string(k) + " " + std::to_string(5 + (k * 7) % 25) + line.substr(tempEnd);
        if (k == badLine) line = "S" + std::to_string(k) + " 15 10 8.0";
        text += line + "\r\n";
    }
    return text;
}

// The console's lines, and those that count the observations.
std::vector<std::string> ConsoleLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
std::vector<std::string> Progress(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : ConsoleLines(text)) {
        if (line.rfind("Obs ", 0) == 0) lines.push_back(line);
    }
    return lines;
}
std::vector<std::string> LastLines(const std::string& text, std::size_t count) {
    const std::vector<std::string> lines = ConsoleLines(text);
    return {lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())), lines.end()};
}

class ParallelRunTest : public ::testing::Test {
protected:
    int Run(const std::vector<std::string>& args) {
        console_ = RecordingConsole{};
        environment_.WorkFolder = dir_.Folder().string();
        environment_.SecondsSinceMidnight = [] { return 1000.0; };
        return RunEngine(args, console_, environment_);
    }
    std::string Out(const std::string& name) { return test::ReadFile(dir_.Path(name)); }
    // A text table without its fourth header line, which names the options.
    std::vector<std::string> TableRows(const std::string& name) {
        std::vector<std::string> lines = LinesOf(Out(name));
        if (lines.size() > 3) lines.erase(lines.begin() + 3);
        return lines;
    }
    // The cells of a sheet but the header cell that names the options.
    std::vector<std::string> SheetCells(const std::string& name) {
        std::vector<std::string> cells;
        for (const SheetCell& cell : test::ReadSheet(dir_.Path(name)).Cells) {
            if (cell.Row == 4) continue;
            char number[32];
            std::snprintf(number, sizeof number, "%.17g", cell.Number);
            cells.push_back(std::to_string(cell.Row) + "," + std::to_string(cell.Col) + "=" + cell.Text + "|" + number);
        }
        return cells;
    }

    test::ScratchDir dir_;
    RecordingConsole console_;
    RunEnvironment environment_;
};

TEST_F(ParallelRunTest, FilesDoNotDependOnTheNumberOfWorkers) {
    const std::string input = dir_.Write("many.txt", Samples(600));
    struct Case {
        const char* options;
        std::vector<std::string> textFiles;
        std::vector<std::string> sheets;
    };
    const Case cases[] = {
        {"/L/B1", {"many.sim.txt", "many.det.txt", "tkx_la50.txt"}, {}},
        {"/O2", {"many.sim.csv", "many.det.csv"}, {}},
        {"/O3", {}, {"many.sim.xls", "many.det.xls"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<std::vector<std::string>> first;
        for (const char* workers : {"/J1", "/J3", "/J8"}) {
            SCOPED_TRACE(workers);
            ASSERT_EQ(Run({kParam, input, "/Q", c.options, workers}), 0) << console_.Text();
            std::vector<std::vector<std::string>> files;
            for (const std::string& name : c.textFiles) files.push_back(TableRows(name));
            for (const std::string& name : c.sheets) files.push_back(SheetCells(name));
            if (first.empty()) {
                first = files;
                ASSERT_GT(first[0].size(), 600u);
            } else {
                EXPECT_EQ(files, first);
            }
        }
    }
}

TEST_F(ParallelRunTest, ParameterFilesPerObservationDoNotDependOnTheNumberOfWorkers) {
    // Two definitions of the same layout (another critical accumulation), switching every 100
    // observations, so that blocks start under either and switch inside.
    std::string other = test::ReadFile(kParam);
    const std::size_t critical = other.find("[CRITICAL] ");
    ASSERT_NE(critical, std::string::npos);
    other.insert(critical + 11, "1");
    const std::string first = dir_.Write("first.dat", test::ReadFile(kParam));
    const std::string second = dir_.Write("second.dat", other);
    std::string text;
    int32_t line = 0;
    for (const std::string& row : LinesOf(Samples(600))) {
        ++line;
        text += row;
        if (line > 3) text += " " + ((line - 4) / 100 % 2 == 0 ? first : second);
        text += "\r\n";
    }
    const std::string input = dir_.Write("switch.txt", text);
    std::vector<std::vector<std::string>> tables;
    for (const char* workers : {"/J1", "/J4"}) {
        SCOPED_TRACE(workers);
        ASSERT_EQ(Run({first, input, "/Q", "/E2", workers}), 0) << console_.Text();
        tables.push_back(TableRows("switch.sim.txt"));
        ASSERT_EQ(tables.back().size(), 3u + 2u + 600u);
    }
    EXPECT_EQ(tables[0], tables[1]);
}

TEST_F(ParallelRunTest, TheFirstBlockIsTheRunWithoutWorkers) {
    const std::string input = dir_.Write("block.txt", Samples(300));
    ASSERT_EQ(Run({kParam, input, "/Q", "/L"}), 0) << console_.Text();
    const std::vector<std::string> alone = TableRows("block.sim.txt");
    const std::string aloneConsole = console_.Text();
    ASSERT_EQ(Run({kParam, input, "/Q", "/L", "/J4"}), 0) << console_.Text();
    const std::vector<std::string> parallel = TableRows("block.sim.txt");
    ASSERT_EQ(parallel.size(), alone.size());
    // Header, titles, units and the first block's rows.
    const std::size_t firstBlockEnd = 3 + 2 + static_cast<std::size_t>(kObservationBlock);
    for (std::size_t i = 0; i < firstBlockEnd; ++i) EXPECT_EQ(parallel[i], alone[i]) << "line " << i + 1;
    // The console shows every observation in order, as a run on one thread does.
    EXPECT_EQ(Progress(console_.Text()), Progress(aloneConsole));
    EXPECT_EQ(Progress(aloneConsole).size(), 300u);
}

TEST_F(ParallelRunTest, ALineThatCannotBeReadEndsTheRunThereWithEveryRowBeforeIt) {
    const std::string input = dir_.Write("bad.txt", Samples(400, 300));
    ASSERT_EQ(Run({kParam, input, "/Q"}), 1);
    const std::string aloneConsole = console_.Text();
    const std::size_t aloneRows = LinesOf(Out("bad.sim.txt")).size();
    EXPECT_EQ(aloneRows, 4u + 2u + 299u);
    for (const char* workers : {"/J1", "/J5"}) {
        SCOPED_TRACE(workers);
        ASSERT_EQ(Run({kParam, input, "/Q", workers}), 1);
        EXPECT_EQ(LinesOf(Out("bad.sim.txt")).size(), aloneRows);
        EXPECT_EQ(LinesOf(Out("bad.det.txt")).size(), aloneRows - 1);
        // The same end, with the same messages, after every observation before it.
        EXPECT_EQ(Progress(console_.Text()), Progress(aloneConsole));
        EXPECT_EQ(LastLines(console_.Text(), 3), LastLines(aloneConsole, 3));
    }
}

TEST_F(ParallelRunTest, EscapeOrASignalEndsEveryWorkerInOrder) {
    const std::string input = dir_.Write("stop.txt", Samples(3000));
    auto expectPrefix = [&] {
        EXPECT_NE(console_.Text().find("Run stopped; the rows written so far are kept.\n"), std::string::npos);
        const std::vector<std::string> rows = TableRows("stop.sim.txt");
        ASSERT_GE(rows.size(), 3u + 2u + 1u);
        EXPECT_LT(rows.size(), 3u + 2u + 3000u);
        for (std::size_t i = 5; i < rows.size(); ++i) {
            const std::string label = "S" + std::to_string(i - 4) + " ";
            EXPECT_NE(rows[i].find(label), std::string::npos) << rows[i];
        }
    };
    {
        SCOPED_TRACE("Escape");
        console_ = RecordingConsole{};
        console_.QueueKeys("\x1b");
        environment_.WorkFolder = dir_.Folder().string();
        EXPECT_EQ(RunEngine({kParam, input, "/Q", "/J4"}, console_, environment_), 2);
        expectPrefix();
    }
    {
        SCOPED_TRACE("signal");
        volatile std::sig_atomic_t stop = 1;
        environment_.StopRequested = &stop;
        EXPECT_EQ(Run({kParam, input, "/Q", "/J4"}), 2);
        expectPrefix();
        environment_.StopRequested = nullptr;
    }
}

TEST_F(ParallelRunTest, AFileThatFillsUpEndsTheRunWhileWorkersComputeAndKeepsWholeRows) {
    // The writer closes the failed file (and then every file) while the workers are computing
    // blocks ahead of it; they go on with the files chosen at the start.
    const std::string input = dir_.Write("fill.txt", Samples(1500));
    struct Case {
        const char* file;
        const char* what;
        const char* trace;
    };
    const Case cases[] = {
        {"fill.sim.txt", "the result file", "/G00"},
        {"fill.det.txt", "the result file", "/G00"},
        {"fill.debug", "the trace file", "/G02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        environment_.OpenOutput = {};
        ASSERT_EQ(Run({kParam, input, "/Q", c.trace, "/J8"}), 0) << console_.Text();
        const std::string whole = Out(c.file);
        const std::string wholeSim = Out("fill.sim.txt");
        ASSERT_GT(whole.size(), 3 * kOutputBufferSize);
        environment_.OpenOutput = test::FailingOpener(c.file, 2 * kOutputBufferSize + 1000);
        EXPECT_EQ(Run({kParam, input, "/Q", c.trace, "/J8"}), 1);
        environment_.OpenOutput = {};
        EXPECT_NE(console_.Text().find("Cannot write " + std::string(c.what) + " " + dir_.Path(c.file) +
                                       " (is the disk full?); the rows written before are kept.\n"),
                  std::string::npos)
            << console_.Text();
        for (const std::string& name : {std::string(c.file), std::string("fill.sim.txt")}) {
            SCOPED_TRACE(name);
            const std::string kept = Out(name);
            const std::string& full = name == c.file ? whole : wholeSim;
            ASSERT_GT(kept.size(), 0u);
            EXPECT_TRUE(kept.ends_with("\r\n"));
            // The header line naming the options is the same in both runs.
            EXPECT_EQ(full.substr(0, kept.size()), kept);
        }
    }
}

TEST_F(ParallelRunTest, CriteriaValuesAreGatheredInFileOrder) {
    const std::string criteria = kModel + "/Cu_Saltwater_ORQ_WQC_2016-06-29.dat";
    const std::string input = dir_.Write("crit.txt", Samples(300));
    std::vector<std::string> first;
    for (const char* workers : {"/J1", "/J6"}) {
        SCOPED_TRACE(workers);
        ASSERT_EQ(Run({criteria, input, "/Q", "/M", "/K1", "/ZD365", workers}), 0) << console_.Text();
        const std::vector<std::string> cells = SheetCells("crit.wqc.xls");
        if (first.empty()) {
            first = cells;
            ASSERT_GT(first.size(), 300u);
        } else {
            EXPECT_EQ(cells, first);
        }
    }
}

}  // namespace
}  // namespace tkx
