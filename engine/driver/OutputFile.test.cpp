#include "driver/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/FailingFile.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

TEST(OutputFile, AFailedCommitCutsTheFileBackToTheLastGoodOne) {
    test::ScratchDir dir;
    const std::string name = dir.Path("t.txt");
    OutputFile file;
    // 20 bytes fit: two rows of 7, then the third row breaks off.
    ASSERT_TRUE(file.Open(name, "the result file", test::FailingOpener("t.txt", 20)));
    file.Stream() << "row 1\r\n";
    EXPECT_TRUE(file.Commit());
    file.Stream() << "row " << 2 << "\r\n";
    EXPECT_TRUE(file.Commit());
    file.Stream() << "row 3 is longer\r\n";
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

TEST(OutputFile, AFullDeviceFailsTheCommit) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    OutputFile file;
    ASSERT_TRUE(file.Open("/dev/full", "the result file"));
    file.Stream() << "row 1\r\n";
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.Close());
}

}  // namespace
}  // namespace tkx
