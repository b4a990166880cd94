// Parallel runs: the block pipeline on its own (order, ends, stops) and whole runs with /J on the
// bundled model, whose files must not depend on the number of workers.
#include "driver/ParallelRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "driver/KeptRows.h"
#include "driver/Run.h"
#include "formats/Biff2Reader.h"
#include "testsupport/EngineRun.h"
#include "testsupport/FailingFile.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/SheetFiles.h"

namespace tkx {
namespace {

using test::LinesOf;

// Steps whose computation is a counter the block start resets: observation k of a block of size
// B computes "k:(position in block)" only when every block starts afresh and is computed in order;
// each observation's row is one line of the block's Sim buffer.
struct CountingSteps {
    std::vector<std::string> written;
    int32_t endAt = 0;  // the reader ends the run at this observation
    int32_t failAt = 0;  // a worker ends the run at this observation
    int32_t failWriteAt = 0;  // the writer fails at this observation
    int32_t stopAfter = 0;  // the stop request comes after this many writes
    ParallelSteps steps;

    CountingSteps() {
        steps.Read = [this](ObservationBlock& block, int32_t count) {
            for (int32_t k = 0; k < count; ++k) {
                block.Count = k + 1;
                if (block.First + k == endAt) {
                    block.EndsInput = true;
                    break;
                }
            }
            block.Ends.resize(static_cast<std::size_t>(block.Count));
        };
        steps.StartBlock = [](ObservationWorker& worker) { worker.LastLC50 = 0.0; };
        steps.Compute = [this](ObservationWorker& worker, ObservationBlock& block, std::size_t i) {
            const int32_t number = block.First + static_cast<int32_t>(i);
            if (number == endAt || number == failAt) {
                block.Ends[i] = block.Start(i);
                block.Ends[i].EndsRun = true;
                return;
            }
            // Uneven work, so that workers finish out of order.
            thread_local std::minstd_rand random(static_cast<unsigned>(number));
            if (random() % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
            worker.LastLC50 += 1.0;
            block.Sim += std::to_string(number) + ":" + std::to_string(static_cast<int>(worker.LastLC50)) + "\n";
            block.Ends[i].Sim = block.Sim.size();
        };
        steps.Write = [this](ObservationBlock& block, std::size_t from, std::size_t to) -> std::optional<int> {
            for (std::size_t i = from; i < to; ++i) {
                const int32_t number = block.First + static_cast<int32_t>(i);
                if (block.Ends[i].EndsRun || number == failWriteAt) return 1;
                const std::size_t at = block.Start(i).Sim;
                written.push_back(block.Sim.substr(at, block.Ends[i].Sim - at - 1));
            }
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
        int32_t failAt;
        int32_t failWriteAt;
    };
    const Case cases[] = {
        {"a line the reader cannot read", 300, 0, 0},
        {"the first line", 1, 0, 0},
        {"a line a worker cannot compute", 0, 700, 0},
        {"a write that fails", 0, 0, 517},
    };
    for (const Case& c : cases) {
        for (const int32_t workers : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            CountingSteps run;
            run.endAt = c.endAt;
            run.failAt = c.failAt;
            run.failWriteAt = c.failWriteAt;
            const ParallelEnd end = RunInBlocks(1000, workers, 256, run.steps);
            ASSERT_TRUE(end.Status.has_value());
            EXPECT_EQ(*end.Status, 1);
            const int32_t last = std::max({c.endAt, c.failAt, c.failWriteAt}) - 1;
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

class ParallelRunTest : public test::EngineRunTest {
protected:
    // Each run's console text on its own.
    int Run(const std::vector<std::string>& args) {
        console_ = RecordingConsole{};
        return EngineRunTest::Run(args);
    }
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
        // The same end, with the same messages, after every observation before it: the
        // console byte for byte.
        EXPECT_EQ(Progress(console_.Text()), Progress(aloneConsole));
        EXPECT_EQ(LastLines(console_.Text(), 3), LastLines(aloneConsole, 3));
        EXPECT_EQ(console_.Text(), aloneConsole);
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

// A file cut where a run stopped: at `fraction` of its bytes, moved back to the end of the line
// there when `atLineEnd` (a sheet is cut inside a record either way).
void Cut(const std::string& path, double fraction, bool atLineEnd) {
    const std::string bytes = test::ReadFile(path);
    std::size_t at = static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction);
    if (atLineEnd) at = bytes.rfind("\r\n", at) + 2;
    std::filesystem::resize_file(path, at);
}

TEST_F(ParallelRunTest, AContinuedRunAppendsTheRowsOfARunThatWasCut) {
    const std::string input = dir_.Write("cut.txt", Samples(700));
    struct Case {
        const char* format;
        const char* ext;
        bool parallel;
    };
    const Case cases[] = {
        {"/O1", "txt", true}, {"/O2", "csv", true}, {"/O3", "xls", true}, {"/O1", "txt", false}, {"/O3", "xls", false},
    };
    struct CutAt {
        double sim;
        double det;
        bool atLineEnd;
    };
    // Past two blocks in both tables, in the first block, and tables cut at different blocks.
    const CutAt cuts[] = {{0.9, 0.8, false}, {0.9, 0.8, true}, {0.2, 0.95, false}, {0.55, 0.95, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.parallel ? " /J3" : " without /J"));
        std::vector<std::string> args = {kParam, input, "/Q", c.format};
        if (c.parallel) args.push_back("/J3");
        const std::string names[2] = {std::string("cut.sim.") + c.ext, std::string("cut.det.") + c.ext};
        ASSERT_EQ(Run(args), 0) << console_.Text();
        const std::string whole[2] = {Out(names[0]), Out(names[1])};
        const std::string log = Out("TKX.LOG");
        args.push_back("/CONTINUE");
        for (const CutAt& cut : cuts) {
            SCOPED_TRACE(std::to_string(cut.sim) + " " + std::to_string(cut.det) +
                         (cut.atLineEnd ? " at a line end" : ""));
            for (int t = 0; t < 2; ++t) dir_.Write(names[t], whole[t]);
            const bool atLineEnd = cut.atLineEnd && c.ext != std::string("xls");
            Cut(dir_.Path(names[0]), cut.sim, atLineEnd);
            Cut(dir_.Path(names[1]), cut.det, atLineEnd);
            ASSERT_EQ(Run(args), 0) << console_.Text();
            for (int t = 0; t < 2; ++t) {
                SCOPED_TRACE(names[t]);
                const std::string continued = Out(names[t]);
                if (c.parallel) {
                    // Byte for byte (the header keeps the line of the run it continues).
                    EXPECT_TRUE(continued == whole[t]) << continued.size() << " bytes, " << whole[t].size() << " whole";
                } else if (c.ext == std::string("xls")) {
                    // Without /J the rows after the block start may differ in their last digits.
                    SheetContents expected;
                    std::string error;
                    ASSERT_TRUE(ReadSheetBytes(whole[t], expected, error)) << error;
                    EXPECT_EQ(test::ReadSheet(dir_.Path(names[t])).Cells.size(), expected.Cells.size());
                } else {
                    EXPECT_EQ(LinesOf(continued).size(), LinesOf(whole[t]).size());
                }
            }
            EXPECT_EQ(Out("TKX.LOG"), log);
        }
        if (c.ext == std::string("xls")) {
            for (const std::string& name : names) EXPECT_TRUE(test::ReadSheet(dir_.Path(name)).HasEof);
        }
    }
}

// /NOTES with /CONTINUE: the notes of the rows kept stay, those of the rows computed again follow.
TEST_F(ParallelRunTest, AContinuedRunKeepsTheNotesOfTheRowsItKeeps) {
    std::string samples = Samples(600);
    for (const char* line : {"\r\nS100 5 ", "\r\nS400 5 "}) {
        const std::size_t at = samples.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        samples.replace(at, std::string(line).size(),
                        std::string(line).substr(0, std::string(line).size() - 2) + "-300 ");
    }
    const std::string input = dir_.Write("noted.txt", samples);
    const std::vector<std::string> args = {kParam, input, "/Q", "/J2", "/NOTES"};
    ASSERT_EQ(Run(args), 0) << console_.Text();
    const std::string notes = Out("noted.notes.txt");
    for (const char* line : {"100\tin ", "400\tin "}) EXPECT_NE(notes.find(line), std::string::npos) << notes;
    Cut(dir_.Path("noted.sim.txt"), 0.7, false);
    Cut(dir_.Path("noted.det.txt"), 0.7, false);
    dir_.Write("noted.notes.txt", notes + "999\tleft over\r\n");
    std::vector<std::string> continued = args;
    continued.push_back("/CONTINUE");
    ASSERT_EQ(Run(continued), 0) << console_.Text();
    EXPECT_EQ(Out("noted.notes.txt"), notes);
}

TEST_F(ParallelRunTest, AContinuedRunRefusesTablesOfAnotherRunAndChangesNothing) {
    const std::string input = dir_.Write("other.txt", Samples(600));
    const std::string other = dir_.Write("other.dat", test::ReadFile(kParam));
    ASSERT_EQ(Run({kParam, input, "/Q", "/J2"}), 0) << console_.Text();
    Cut(dir_.Path("other.sim.txt"), 0.7, false);
    Cut(dir_.Path("other.det.txt"), 0.7, false);
    const std::vector<std::string> outputs = {"other.sim.txt", "other.det.txt", "TKX.LOG"};
    std::map<std::string, std::string> before;
    for (const std::string& name : outputs) before[name] = Out(name);
    // The same file name with other labels at observation 200.
    std::string relabelled = Samples(600);
    relabelled.replace(relabelled.find("\nS200 "), 6, "\nX200 ");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"other options", {kParam, input, "/Q", "/J2", "/L", "/CONTINUE"}, "it was written with other options"},
        {"without /J", {kParam, input, "/Q", "/CONTINUE"}, "it was written with other options"},
        {"another parameter file",
         {other, input, "/Q", "/J2", "/CONTINUE"},
         "it was written with another parameter file"},
        {"another format",
         {kParam, input, "/Q", "/J2", "/O3", "/CONTINUE"},
         "other.sim.xls cannot be continued (/CONTINUE): it cannot be read"},
        {"a criteria run", {kParam, input, "/Q", "/J2", "/K2", "/CONTINUE"}, "A criteria run cannot be continued"},
        {"the trace", {kParam, input, "/Q", "/J2", "/G", "/CONTINUE"}, "The trace file (/G) cannot be continued"},
        {"the LA50 listing",
         {kParam, input, "/Q", "/J2", "/B1", "/CONTINUE"},
         "The LA50 listing (/B1../B3) cannot be continued"},
        {"other labels",
         {kParam, input, "/Q", "/J2", "/CONTINUE"},
         "its row 200 does not hold the labels of observation 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "other labels") dir_.Write("other.txt", relabelled);
        EXPECT_EQ(Run(c.args), 1);
        EXPECT_NE(console_.Text().find(c.message), std::string::npos) << console_.Text();
        for (const std::string& name : outputs) EXPECT_TRUE(Out(name) == before[name]) << name;
    }
    // Another worker count gives the same tables: it continues them.
    dir_.Write("other.txt", Samples(600));
    EXPECT_EQ(Run({kParam, input, "/Q", "/J5", "/CONTINUE"}), 0) << console_.Text();
}

TEST_F(ParallelRunTest, ARunKilledAtAnyMomentLeavesWholeRowsAndContinues) {
    const std::string input = dir_.Write("killed.txt", Samples(2000));
    ASSERT_EQ(Run({kParam, input, "/QQ", "/J2"}), 0) << console_.Text();
    const std::string whole[2] = {Out("killed.sim.txt"), Out("killed.det.txt")};
    std::filesystem::remove(dir_.Path("killed.sim.txt"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordingConsole quiet;
        _exit(RunEngine({kParam, input, "/QQ", "/J2"}, quiet, environment_));
    }
    // Killed once the main table has taken a few buffers.
    for (int wait = 0; wait < 6000; ++wait) {
        std::error_code ec;
        if (std::filesystem::file_size(dir_.Path("killed.sim.txt"), ec) > 5 * kOutputBufferSize && !ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
    // The buffers write whole rows only (OutputFile's tests); the kernel may still end a write
    // that the kill lands in at a page boundary, a half row the continued run drops.
    const std::string cut[2] = {Out("killed.sim.txt"), Out("killed.det.txt")};
    for (int t = 0; t < 2; ++t) {
        EXPECT_LT(cut[t].size(), whole[t].size());
        EXPECT_EQ(whole[t].substr(0, cut[t].size()), cut[t]);
    }
    ASSERT_EQ(Run({kParam, input, "/QQ", "/J2", "/CONTINUE"}), 0) << console_.Text();
    EXPECT_TRUE(Out("killed.sim.txt") == whole[0]);
    EXPECT_TRUE(Out("killed.det.txt") == whole[1]);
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

// The bundled criteria samples repeated over three blocks: a run without /J starts each search
// from the one before, so repeated samples get toxic units that differ in their fourth digit and
// tie with each other in other orders than under /J. The benchmarks must move no more than the
// samples' cells do.
TEST_F(ParallelRunTest, CriteriaBenchmarksWithAndWithoutWorkersDifferAsLittleAsTheSamples) {
    const std::string criteria = kModel + "/Cu_Saltwater_ORQ_WQC_2016-06-29.dat";
    std::vector<std::string> lines = LinesOf(test::ReadFile(kModel + "/criteria_samples.tkx"));
    const int bundled = std::stoi(lines.at(19));
    constexpr int kCount = 600;
    lines.at(19) = std::to_string(kCount);
    std::string text;
    for (std::size_t i = 0; i < 23; ++i) text += lines[i] + "\r\n";
    for (int k = 0; k < kCount; ++k) text += lines.at(23 + static_cast<std::size_t>(k % bundled)) + "\r\n";
    const std::string input = dir_.Write("repeated.tkx", text);

    std::vector<SheetContents> sheets;
    for (const char* workers : {"", "/J4"}) {
        SCOPED_TRACE(workers);
        std::vector<std::string> args = {criteria, input, "/W", "/QQ", "/M", "/K1", "/ZD365"};
        if (*workers != 0) args.push_back(workers);
        ASSERT_EQ(Run(args), 0) << console_.Text().substr(0, 2000);
        sheets.push_back(test::ReadSheet(dir_.Path("repeated.wqc.xls")));
    }
    ASSERT_EQ(sheets[0].Cells.size(), sheets[1].Cells.size());
    double cellDifference = 0;
    std::vector<std::pair<double, double>> benchmarks;
    for (std::size_t i = 0; i < sheets[0].Cells.size(); ++i) {
        const SheetCell& a = sheets[0].Cells[i];
        const SheetCell& b = sheets[1].Cells[i];
        ASSERT_EQ(a.Row, b.Row);
        ASSERT_EQ(a.Col, b.Col);
        if (a.Type != SheetCell::Kind::Number || a.Number == 0) continue;
        if (a.Row == 7) benchmarks.emplace_back(a.Number, b.Number);
        if (a.Row >= 12)
            cellDifference = std::max(cellDifference, std::fabs(a.Number - b.Number) / std::fabs(a.Number));
    }
    ASSERT_EQ(benchmarks.size(), 2u);
    // The blocks after the first start afresh, so some cells differ; the benchmarks may differ
    // only as much.
    EXPECT_GT(cellDifference, 0);
    for (const auto& [without, with] : benchmarks) {
        EXPECT_LE(std::fabs(without - with) / without, cellDifference) << without << " " << with;
    }
}

}  // namespace
}  // namespace tkx
