#include "driver/OutputFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "testsupport/FailingFile.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

using namespace std::string_literals;

TEST(OutputFile, AFailedCommitCutsTheFileBackToTheLastGoodOne) {
    test::ScratchDir dir;
    const std::string name = dir.Path("t.txt");
    OutputFile file;
    // 20 bytes fit: two rows of 7, then the third row breaks off. It is longer than the
    // buffer, so that the write fails before its commit.
    ASSERT_TRUE(file.Open(name, "the result file", test::FailingOpener("t.txt", 20)));
    file.Stream() << "row 1\r\n";
    EXPECT_TRUE(file.Commit());
    file.Stream() << "row " << 2 << "\r\n";
    EXPECT_TRUE(file.Commit());
    file.Stream() << "row 3 is longer" << std::string(kOutputBufferSize, '.') << "\r\n";
    EXPECT_FALSE(file.Commit());
    EXPECT_TRUE(file.Failed());
    EXPECT_EQ(test::ReadFile(name), "row 1\r\nrow 2\r\n");
    // Later writes go nowhere and every later commit and the close fail too.
    file.Stream() << "row 4\r\n";
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(test::ReadFile(name), "row 1\r\nrow 2\r\n");
    EXPECT_EQ(file.WriteFailureMessage(),
              "Cannot write the result file " + name + " (is the disk full?); the rows written before are kept.");
}

TEST(OutputFile, BytesWrittenBeforeACloseThatFailsAreCutBackToo) {
    test::ScratchDir dir;
    const std::string name = dir.Path("log.txt");
    OutputFile file;
    ASSERT_TRUE(file.Open(name, "the equilibrium log", test::FailingOpener("log.txt", 10)));
    file.Stream() << "line 1\r\n";
    EXPECT_TRUE(file.Commit());
    file.Stream() << "line 2\r\n";
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(test::ReadFile(name), "line 1\r\n");
}

TEST(OutputFile, AFileThatCannotBeCreatedIsNamed) {
    test::ScratchDir dir;
    OutputFile file;
    const std::string name = dir.Path("no/such/folder/t.txt");
    EXPECT_FALSE(file.Open(name, "the LA50 listing"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.OpenFailureMessage(), "Cannot write the LA50 listing " + name + ".");
    // A file that is not open takes writes and commits without failing.
    file.Stream() << "nothing\r\n";
    EXPECT_TRUE(file.Commit());
    EXPECT_TRUE(file.Close());
}

// A file that is there already ends with the new bytes only, as after a truncating open, and
// keeps what a truncating open keeps: its mode, the other names of a linked file, a symbolic link.
TEST(OutputFile, AnExistingFileEndsWithTheNewBytesOnly) {
    namespace fs = std::filesystem;
    enum class Kind { Plain, HardLinked, SymbolicLink };
    struct Case {
        const char* what;
        Kind kind;
        fs::perms mode;
    };
    const Case cases[] = {
        {"plain file", Kind::Plain, fs::perms::owner_read | fs::perms::owner_write},
        {"plain file readable by the group", Kind::Plain,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"file with a second name", Kind::HardLinked, fs::perms::owner_read | fs::perms::owner_write},
        {"symbolic link to a file", Kind::SymbolicLink, fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        const std::string target = dir.Write("target.txt", std::string(10000, 'x'));
        fs::permissions(target, c.mode);
        std::string name = target;
        if (c.kind == Kind::HardLinked) {
            name = dir.Path("second.txt");
            fs::create_hard_link(target, name);
        } else if (c.kind == Kind::SymbolicLink) {
            name = dir.Path("link.txt");
            fs::create_symlink(target, name);
        }
        OutputFile file;
        ASSERT_TRUE(file.Open(name, "the result file"));
        file.Stream() << "new\r\n";
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(test::ReadFile(name), "new\r\n");
        EXPECT_EQ(test::ReadFile(target), "new\r\n");
        EXPECT_EQ(fs::status(name).permissions(), c.mode);
        EXPECT_EQ(fs::is_symlink(name), c.kind == Kind::SymbolicLink);
    }
}

// A file the run may not write is not replaced: its open fails and it keeps its bytes.
TEST(OutputFile, AProtectedFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes protected files";
    test::ScratchDir dir;
    const std::string name = dir.Write("kept.txt", "earlier\r\n");
    std::filesystem::permissions(name, std::filesystem::perms::owner_read);
    OutputFile file;
    EXPECT_FALSE(file.Open(name, "the result file"));
    EXPECT_EQ(test::ReadFile(name), "earlier\r\n");
}

TEST(OutputFile, AFullDeviceFailsTheCommit) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    OutputFile file;
    ASSERT_TRUE(file.Open("/dev/full", "the result file"));
    file.Stream() << "row 1\r\n";
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.Close());
}

// A target that keeps its bytes and counts the calls that bring them.
struct CallCounts {
    int Puts = 0;
    int Syncs = 0;
    std::string Bytes;
};

class CountingTarget final : public std::streambuf {
public:
    explicit CountingTarget(CallCounts& counts) : counts_(counts) {}

protected:
    int_type overflow(int_type ch) override {
        ++counts_.Puts;
        if (!traits_type::eq_int_type(ch, traits_type::eof())) counts_.Bytes += traits_type::to_char_type(ch);
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        ++counts_.Puts;
        counts_.Bytes.append(text, static_cast<std::size_t>(count));
        return count;
    }
    int sync() override {
        ++counts_.Syncs;
        return 0;
    }

private:
    CallCounts& counts_;
};

class CountingStream final : public std::ostream {
public:
    explicit CountingStream(CallCounts& counts) : std::ostream(nullptr), target_(counts) { rdbuf(&target_); }

private:
    CountingTarget target_;
};

OutputOpener CountingOpener(CallCounts& counts) {
    return [&counts](const std::string&) -> std::unique_ptr<std::ostream> {
        return std::make_unique<CountingStream>(counts);
    };
}

TEST(OutputFile, RowsBelowTheBufferSizeMakeNoWriteUntilTheClose) {
    test::ScratchDir dir;
    CallCounts counts;
    std::string expected;
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(dir.Path("t.txt"), "the result file", CountingOpener(counts)));
        // The header goes out at the first commit.
        file.Stream() << "header\r\n";
        expected += "header\r\n";
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(counts.Bytes, expected);
        const CallCounts afterHeader = counts;
        // Rows (written as the table writers do, and with flushes of their own) up to just
        // below the buffer's size.
        const std::string row = std::string(60, 'r') + "\r\n";
        for (std::size_t held = 0; held + row.size() < kOutputBufferSize; held += row.size()) {
            file.Stream().write(row.data(), static_cast<std::streamsize>(row.size()));
            file.Stream() << std::flush;
            ASSERT_TRUE(file.Commit());
            expected += row;
        }
        EXPECT_EQ(counts.Puts, afterHeader.Puts);
        EXPECT_EQ(counts.Syncs, afterHeader.Syncs);
        EXPECT_EQ(counts.Bytes, afterHeader.Bytes);
        // The next rows fill the buffer: the whole rows it holds go out, in one write.
        const std::string beforeFull = expected;
        for (int i = 0; i < 2; ++i) {
            file.Stream().write(row.data(), static_cast<std::streamsize>(row.size()));
            ASSERT_TRUE(file.Commit());
            expected += row;
        }
        EXPECT_EQ(counts.Puts, afterHeader.Puts + 1);
        EXPECT_EQ(counts.Bytes, beforeFull);
        // The last rows stay in the buffer until the file is closed (here by its end).
        file.Stream() << "last row\r\n";
        expected += "last row\r\n";
        ASSERT_TRUE(file.Commit());
        EXPECT_NE(counts.Bytes, expected);
    }
    EXPECT_EQ(counts.Bytes, expected);
}

TEST(OutputFile, WhatReachesTheFileEndsAtAWholePieceAtEveryMoment) {
    // A run killed at any moment leaves what reached the file: rows of many lengths, some longer
    // than the buffer, each written in three parts, must never have been written out in part.
    test::ScratchDir dir;
    CallCounts counts;
    std::vector<std::size_t> ends = {0};
    std::string expected;
    auto atAPieceEnd = [&] { return std::find(ends.begin(), ends.end(), counts.Bytes.size()) != ends.end(); };
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(dir.Path("t.txt"), "the result file", CountingOpener(counts)));
        for (int i = 0; i < 400; ++i) {
            const std::size_t length = i % 50 == 7 ? kOutputBufferSize * 3 / 2 : static_cast<std::size_t>(i * 37 % 900);
            const std::string row = "row " + std::to_string(i) + std::string(length, '.') + "\r\n";
            for (std::size_t part = 0; part < 3; ++part) {
                const std::size_t from = row.size() * part / 3;
                file.Stream() << row.substr(from, row.size() * (part + 1) / 3 - from);
                ASSERT_TRUE(atAPieceEnd()) << "row " << i << ", part " << part << ": " << counts.Bytes.size();
            }
            ASSERT_TRUE(file.Commit());
            expected += row;
            ends.push_back(expected.size());
            ASSERT_TRUE(atAPieceEnd());
        }
        EXPECT_GT(counts.Bytes.size(), 4 * kOutputBufferSize);
    }
    EXPECT_EQ(counts.Bytes, expected);
}

TEST(OutputFile, CloseWritesEverythingOutAndTellsWhetherItReachedTheFile) {
    test::ScratchDir dir;
    const std::string name = dir.Path("t.txt");
    OutputFile file;
    ASSERT_TRUE(file.Open(name, "the result file"));
    std::string expected;
    for (int row = 1; row <= 1000; ++row) {
        const std::string line = "row " + std::to_string(row) + "\r\n";
        file.Stream() << line;
        expected += line;
        ASSERT_TRUE(file.Commit());
    }
    // A piece written without a commit is part of what the close writes out.
    file.Stream() << "end\r\n";
    expected += "end\r\n";
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(test::ReadFile(name), expected);
    EXPECT_FALSE(file.IsOpen());
}

TEST(OutputFile, AWriteThatBreaksOffKeepsExactlyTheWholeRowsThatFit) {
    // Rows of different lengths, committed one by one, more than a buffer's worth; the file
    // takes `limit` bytes. Whatever the limit, what stays is the rows that fit whole, and the
    // failure shows at the first commit (or the close) after the write that broke off.
    std::vector<std::string> rows;
    std::size_t total = 0;
    for (int i = 0; total < 2 * kOutputBufferSize + 500; ++i) {
        rows.push_back("row " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '.') + "\r\n");
        total += rows.back().size();
    }
    std::vector<std::size_t> ends;  // where each row ends in the whole file
    for (std::size_t end = 0; const std::string& row : rows) ends.push_back(end += row.size());
    const std::size_t limits[] = {0,
                                  1,
                                  ends[0] - 1,
                                  ends[0],
                                  ends[0] + 1,
                                  ends[10],
                                  ends[10] + 3,
                                  kOutputBufferSize - 1,
                                  kOutputBufferSize,
                                  kOutputBufferSize + 1,
                                  ends[ends.size() / 2],
                                  kOutputBufferSize * 2 + 7,
                                  ends.back() - 1};
    for (const std::size_t limit : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        test::ScratchDir dir;
        const std::string name = dir.Path("t.txt");
        OutputFile file;
        ASSERT_TRUE(file.Open(name, "the result file", test::FailingOpener("t.txt", limit)));
        std::size_t failedAt = rows.size();
        for (std::size_t i = 0; i < rows.size() && failedAt == rows.size(); ++i) {
            file.Stream() << rows[i];
            if (!file.Commit()) failedAt = i;
        }
        const bool closed = file.Close();
        EXPECT_FALSE(closed);
        EXPECT_TRUE(file.Failed());
        std::string kept;
        for (std::size_t i = 0; i < rows.size() && ends[i] <= limit; ++i) kept += rows[i];
        EXPECT_EQ(test::ReadFile(name), kept);
        // A commit fails only once a row has broken off, and no later than a buffer after it.
        if (failedAt < rows.size()) {
            EXPECT_GT(ends[failedAt], limit);
            EXPECT_LE(ends[failedAt], limit + kOutputBufferSize + rows[failedAt].size());
        }
    }
}

}  // namespace
}  // namespace tkx
