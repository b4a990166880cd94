/*
 * Checks runs in memory against a real parameter file. One test runs the same two samples from a
 * file and from a string and compares all cells; the other gives options and field counts that
 * must be refused and looks for the telling part of each message. Both get their definition from
 * Mytilus, which reads it anew for each test.
 */
#include "driver/RunTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

const std::string kModel = TKX_MODEL_DIR;

// EXPECT is used since ASSERT works only in functions returning void; after a failed read the
// definition is still returned and the test goes on.
std::shared_ptr<const RunDefinition> Mytilus() {
    auto definition = std::make_shared<RunDefinition>();
    EXPECT_TRUE(ReadRunDefinition(kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat", *definition).Ok);
    return definition;
}

// Two tables hold the same cells (NaN where both are NA).
void ExpectSameTable(const DataTable& a, const DataTable& b) {
    // The sizes are asserted because the loops index both tables by the first one's counts. A
    // fatal failure here leaves this helper, not the test that called it.
    ASSERT_EQ(a.Rows, b.Rows);
    ASSERT_EQ(a.Columns.size(), b.Columns.size());
    for (std::size_t c = 0; c < a.Columns.size(); ++c) {
        SCOPED_TRACE(a.Columns[c].Title);
        EXPECT_EQ(a.Columns[c].Title, b.Columns[c].Title);
        EXPECT_EQ(a.Columns[c].Texts, b.Columns[c].Texts);
        ASSERT_EQ(a.Columns[c].Numbers.size(), b.Columns[c].Numbers.size());
        for (std::size_t r = 0; r < a.Columns[c].Numbers.size(); ++r) {
            const double x = a.Columns[c].Numbers[r];
            const double y = b.Columns[c].Numbers[r];
            // Cells must be equal to the last bit of their value, with no tolerance; NaN needs its
            // own test because it is unequal to itself.
            EXPECT_TRUE(x == y || (std::isnan(x) && std::isnan(y))) << "row " << r;
        }
    }
}

TEST(RunInMemory, LinesInMemoryGiveTheTablesOfTheirFile) {
    test::ScratchDir dir;
    const std::string text =
        "2\nSample Temp HA pH Cu DOC1 DOC2 DOC3 DOC4 Al FeIII Ca Mg Na K SO4 Cl CO3 PO4 BL2\n-\n"
        "\"A\" 10 10 7.5 1.25893e-08 3 3 3 3 1e-10 1e-10 1.43143e-03 7.35429e-03 6.53029e-02 1.42157e-03 "
        "3.93143e-03 7.6e-02 2.85429e-04 3.32857e-04 1.78e-11\n"
        "\"B\" 12 10 15 1.8884e-08 2.2 2.2 2.2 2.2 1e-10 1e-10 4.29429e-03 2.20629e-02 1.95909e-01 4.26471e-03 "
        "1.17943e-02 2.28e-01 8.56286e-04 9.98571e-04 1.78e-11\n";
    RunRequest fromFile;
    fromFile.Definition = Mytilus();
    fromFile.ObservationFile = dir.Write("samples.txt", text);
    fromFile.Options = "/M /L /A4";
    RunRequest inMemory = fromFile;
    inMemory.InMemory = true;
    inMemory.ObservationText = text;
    // The file run keeps the default of one worker, so the comparison also covers the worker
    // count.
    inMemory.Workers = 2;
    const RunTables a = RunInMemory(fromFile);
    const RunTables b = RunInMemory(inMemory);
    ASSERT_TRUE(a.Result.Ok) << a.Result.Message;
    ASSERT_TRUE(b.Result.Ok) << b.Result.Message;
    ExpectSameTable(a.Main, b.Main);
    ExpectSameTable(a.Detail, b.Detail);
    // Sample B has pH 15: its row stays in the table, marked "Incomplete", and the run as a whole
    // still succeeds.
    EXPECT_EQ(a.Main.Columns[2].Texts, (std::vector<std::string>{"Toxicity", "Incomplete"}));
    EXPECT_EQ(a.Main.Columns[1].Texts[0], "A");
    // The line whose pH no water has is told by number; in memory line n is observation n.
    ASSERT_EQ(b.Messages.size(), 1u);
    EXPECT_EQ(b.Messages[0].Number, 2);
    EXPECT_NE(b.Messages[0].Text.find("in the observations, line 2, field 4 (pH)"), std::string::npos)
        << b.Messages[0].Text;
}

TEST(RunInMemory, RefusesWhatNamesFilesAndWhatTheLinesLack) {
    const std::shared_ptr<const RunDefinition> definition = Mytilus();
    struct Case {
        std::string options;
        int32_t fields;
        std::string message;
    };
    // A field count of 0 switches the column check off. The model needs 20 fields with /M, so 19
    // are too few, and /E adds a 21st, which 20 fields lack.
    const Case cases[] = {
        {"/M /O2", 0, "The option /O2 names a file"},
        {"/G01", 0, "The option /G01 names a file"},
        {"/B1", 0, "The option /B1 names a file"},
        {"/E2", 0, "The option /E2 names a file"},
        {"/J4", 0, "The option /J4 names"},
        {"/CONTINUE", 0, "The option /CONTINUE names"},
        {"/NOTES", 0, "The option /NOTES names"},
        {"/M /X", 0, "Unknown option /X."},
        {"/S", 0, "The option /S names no run."},
        {"/M", 19, "The observations have 19 columns"},
        {"/M /E", 20, "column 21 (LA50 (/E)) is missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        RunRequest request;
        request.Definition = definition;
        request.InMemory = true;
        // Holds no observations: each case has to fail on its options or field count, before any
        // line matters.
        request.ObservationText = "0\n\n\n";
        request.FieldCount = c.fields;
        request.Options = c.options;
        const RunTables tables = RunInMemory(request);
        EXPECT_FALSE(tables.Result.Ok);
        // Looks for a part of the message, so the wording around it may change.
        EXPECT_NE(tables.Result.Message.find(c.message), std::string::npos) << tables.Result.Message;
    }
}

}  // namespace
}  // namespace tkx
