/*
 * Writes small criteria sheets into memory, reads them back and compares the cells with a table
 * worked out separately from the same inputs. SmallRun supplies three observations, Write passes
 * them through WriteCriteriaRow in order and returns the parsed sheet, and ExpectedTable with
 * ExpectCells checks it. Other tests change one setting of a SmallRun, or replace the benchmark
 * function, to reach a single rule. Tests that need a partial run or a failing call drive
 * WriteCriteriaRow directly, because Write expects success from its calls.
 */
#include "criteria/CriteriaRow.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "formats/Biff2Reader.h"

namespace tkx {
namespace {

// Three observations: 1 and 3 solved, 2 not converged and below the detection limit.
struct SmallRun {
    CriteriaSettings settings;
    CriteriaInputs inputs;
    CriteriaTables tables;
    CriteriaObservation obs[3];

    // Benchmarks are off by default, so a test that wants row 7 or the headings must request them.
    // The acute divisor 2 and chronic divisor 3.097 are the ones ExpectedTable repeats as
    // literals; changing them here means changing them there.
    explicit SmallRun(int16_t mode) {
        settings.CriteriaMode = mode;
        settings.FMBRequested = false;
        inputs.ACUTE_DIV = 2.0;
        inputs.CHRONIC_DIV = 3.097;
        inputs.MetalName = "Cu";
        inputs.MetalSpecies = "Cu";
        settings.D_EF = 365;
        const double lc50[] = {1e-7, 2e-7, 5e-8};
        const double metal[] = {2e-8, 4.7e-9, 3e-8};
        const int32_t censored[] = {0, 1, 0};
        // The third name starts with a two-byte UTF-8 letter, and ExpectedTable expects the label
        // to come back with the same bytes.
        const char* sites[] = {"Yaquina Bay", "Coos Bay", "\xC3\x98resund"};
        for (int i = 0; i < 3; ++i) {
            // The tables count observations from 1 while obs counts from 0, hence the shift by
            // one.
            tables.SampleLC50[i + 1] = lc50[i];
            tables.SampleMetal[i + 1] = metal[i];
            tables.SampleCensored[i + 1] = censored[i];
            obs[i].SiteLabel = sites[i];
            obs[i].SampleLabel = "S-" + std::to_string(i + 1);
            obs[i].RunFlag = true;
        }
        // RunFlag stays true for this observation, so NotConverged alone makes it unavailable.
        obs[1].NotConverged = true;
    }
};

using Value = std::variant<std::string, double, int>;
struct ExpectedCell {
    int row, col;
    Value value;
    uint8_t format;  // the X + F attribute byte
};

// Runs the three observations as a complete run: the count passed is 3, so the third call is the
// one that computes the benchmarks if they were requested. In that case the run's tables are
// compacted afterwards and no longer line up with the observation numbers.
SheetContents Write(SmallRun& run, RecordingConsole& console) {
    std::ostringstream bytes;
    SheetFile sheet;
    EXPECT_EQ(SheetAttach(bytes, sheet), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(WriteCriteriaRow(sheet, i, 3, run.obs[i - 1], run.settings, run.inputs, run.tables, console).Ok);
    }
    // The sheet is closed before its bytes are read, so that the reader gets a finished file.
    EXPECT_EQ(SheetClose(sheet), 0);
    SheetContents contents;
    std::string error;
    EXPECT_TRUE(ReadSheetBytes(bytes.str(), contents, error)) << error;
    return contents;
}

// Comparing the number of cells as well catches a cell that was written but not expected, such as
// an empty subtitle. Numbers are compared exactly, so the expected values must be computed with
// the same operations in the same order as the table.
void ExpectCells(const SheetContents& sheet, const std::vector<ExpectedCell>& expected) {
    EXPECT_EQ(sheet.Cells.size(), expected.size());
    for (const ExpectedCell& e : expected) {
        SCOPED_TRACE("row " + std::to_string(e.row) + ", column " + std::to_string(e.col));
        const SheetCell* cell = FindCell(sheet, e.row, e.col);
        // A missing cell ends this helper, not the test that called it.
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Attr[1], e.format);
        // The type held by the variant decides which kind of cell is required: text a label,
        // double a number, int an integer cell. A censored flag written as a floating number would
        // therefore fail.
        if (const auto* text = std::get_if<std::string>(&e.value)) {
            EXPECT_EQ(cell->Type, SheetCell::Kind::Label);
            EXPECT_EQ(cell->Text, *text);
        } else if (const auto* number = std::get_if<double>(&e.value)) {
            EXPECT_EQ(cell->Type, SheetCell::Kind::Number);
            EXPECT_EQ(cell->Number, *number);
        } else {
            EXPECT_EQ(cell->Type, SheetCell::Kind::Integer);
            EXPECT_EQ(cell->Number, std::get<int>(e.value));
        }
    }
}

// These two match the 64 in kCriteriaTitleStyle and the 2 in kCriteriaCellStyle, and change with
// them.
constexpr uint8_t kTitle = 64;
constexpr uint8_t kCell = 2;

// ug/L of a mol/L value of copper, as the table computes it.
long double Ug(double molPerLitre) { return static_cast<long double>(63.546f) * molPerLitre * 1000000.0L; }

// The cells of one mode's table, from the rules of the criteria table worked through by hand.
std::vector<ExpectedCell> ExpectedTable(const SmallRun& run) {
    // The inputs are read back from the run's tables, so this must be called while SampleLC50 and
    // SampleMetal are still in observation order, that is, before any benchmark selection has
    // compacted them.
    const int16_t mode = run.settings.CriteriaMode;
    std::vector<ExpectedCell> cells;
    auto title = [&](int col, const std::string& text, const std::string& sub) {
        cells.push_back({10, col, text, kTitle});
        if (!sub.empty()) cells.push_back({11, col, sub, kTitle});
    };
    int col = 1;
    title(col++, "Site Label", "");
    title(col++, "Sample Label", "");
    if (mode == 1) {
        title(col++, "Final Acute Value", "(FAV), ug/L");
        title(col++, "CMC", "(CMC=FAV/ 2), ug/L");
        title(col++, "CCC", "(CCC=FAV/ACR), ug/L");
    } else if (mode == 2) {
        title(col++, "Acute HC5", "(AHC5), ug/L");
        title(col++, "Acute Safety Factor", "(ASF=AHC5/ 2), ug/L");
    } else {
        // Only modes 1 to 3 are used with this function, so what remains here is mode 3. The tests
        // for "not 3" and "not 2" below likewise stand for having an acute and a chronic
        // criterion.
        title(col++, "Chronic HC5", "(CHC5), ug/L");
    }
    title(col++, "Cu", "ug/L");
    if (mode != 3) title(col++, "Acute Toxic Units", mode == 1 ? "(Acute TU=Cu/CMC)" : "(Acute TU=Cu/ASF)");
    if (mode != 2) title(col++, "Chronic Toxic Units", mode == 1 ? "(Chronic TU=Cu/CCC)" : "(Chronic TU=Cu/CHC5)");
    title(col++, "Censored Flag", "(0 = quantified, 1 = BDL)");

    for (int i = 1; i <= 3; ++i) {
        const int row = i + 11;
        const bool available = i != 2;
        // Turns a computed value into "NA" for observation 2, the one that did not converge.
        auto value = [&](long double v) -> Value {
            if (!available) return std::string("NA");
            return static_cast<double>(v);
        };
        const long double base = Ug(run.tables.SampleLC50[i]);
        const long double metal = Ug(run.tables.SampleMetal[i]);
        col = 1;
        cells.push_back({row, col++, run.obs[i - 1].SiteLabel, kCell});
        cells.push_back({row, col++, run.obs[i - 1].SampleLabel, kCell});
        cells.push_back({row, col++, value(base), kCell});
        if (mode != 3) cells.push_back({row, col++, value(base / 2.0L), kCell});
        // The cast widens the double 3.097, as the code under test does with CHRONIC_DIV. A
        // literal 3.097L would be a different number where long double is wider, and could break
        // the exact comparison.
        if (mode == 1) cells.push_back({row, col++, value(base / static_cast<long double>(3.097)), kCell});
        // Not passed through value(), because the observed metal is shown even when the toxicity
        // result is not available.
        cells.push_back({row, col++, static_cast<double>(metal), kCell});
        if (mode != 3) cells.push_back({row, col++, value(metal / (base / 2.0L)), kCell});
        // Divides by the quotient and is not rearranged to metal * 3.097 / base, which could round
        // differently.
        if (mode == 1) cells.push_back({row, col++, value(metal / (base / static_cast<long double>(3.097))), kCell});
        if (mode == 3) cells.push_back({row, col++, value(metal / base), kCell});
        cells.push_back({row, col++, static_cast<int>(run.tables.SampleCensored[i]), kCell});
    }
    return cells;
}

TEST(CriteriaRow, TableOfASmallRunInEveryMode) {
    for (int16_t mode : {1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        auto run = std::make_unique<SmallRun>(mode);
        RecordingConsole console;
        const SheetContents sheet = Write(*run, console);
        ExpectCells(sheet, ExpectedTable(*run));
        // Copper is a known metal and no benchmarks are requested, so nothing should be printed.
        EXPECT_EQ(console.Text(), "");

        // What the benchmarks read: 0 for the observation that is not available.
        const CriteriaTables& t = run->tables;
        // The metal of the unavailable observation is stored as well, unlike its toxic units.
        EXPECT_EQ(t.MetalUgL[2], Ug(4.7e-9));
        for (const Table1<long double>* units : {&t.AcuteTU, &t.ChronicTU}) EXPECT_EQ((*units)[2], 0.0L);
        if (mode == 1) {
            EXPECT_EQ(t.AcuteCriterion[1], Ug(1e-7) / 2.0L);
            EXPECT_EQ(t.ChronicCriterion[3], Ug(5e-8) / static_cast<long double>(3.097));
            EXPECT_EQ(t.AcuteCriterion[2], 0.0L);
            EXPECT_EQ(t.ChronicCriterion[2], 0.0L);
            // In numbers, 2e-8 / (1e-7 / 2) = 0.4 acute toxic units; the molar mass cancels.
            EXPECT_EQ(t.AcuteTU[1], Ug(2e-8) / (Ug(1e-7) / 2.0L));
        }
        if (mode == 2) {
            // Mode 2 has no chronic branch to run, so these entries must still be 0.
            EXPECT_EQ(t.ChronicCriterion[1], 0.0L);
            EXPECT_EQ(t.ChronicTU[1], 0.0L);
        }
        if (mode == 3) {
            // The chronic HC5 is stored whether available or not; no acute values exist.
            EXPECT_EQ(t.ChronicCriterion[2], Ug(2e-7));
            // Here the base value is divided into the metal directly: 3e-8 / 5e-8 = 0.6.
            EXPECT_EQ(t.ChronicTU[3], Ug(3e-8) / Ug(5e-8));
            EXPECT_EQ(t.AcuteCriterion[1], 0.0L);
            EXPECT_EQ(t.AcuteTU[1], 0.0L);
        }
    }
}

TEST(CriteriaRow, BenchmarkHeadingOfTheMode) {
    struct Case {
        int16_t mode;
        int16_t statistic;
        int32_t days;
        std::vector<ExpectedCell> heading;
    };
    const std::string note365 = "Based on an exceedance frequency of 1/365 days (once in 1.0 years).";
    // The cases cover both statistics and both column layouts. Mode 1 puts the chronic heading in
    // column 5, after the acute one, while mode 3 has no acute heading and puts the chronic one in
    // column 4. The interval of 1095 days shows that the years are computed: 1095 / 365 = 3.0.
    const Case cases[] = {
        {1,
         1,
         365,
         {{5, 4, std::string("Acute FMB (geo mean)"), kTitle},
          {6, 4, std::string("ug/L"), kTitle},
          {5, 5, std::string("Chronic (geo mean)"), kTitle},
          {6, 5, std::string("ug/L"), kTitle},
          {8, 4, note365, kTitle}}},
        {2,
         2,
         365,
         {{5, 4, std::string("Acute FMB (median)"), kTitle},
          {6, 4, std::string("ug/L"), kTitle},
          {8, 4, note365, kTitle}}},
        {3,
         2,
         1095,
         {{5, 4, std::string("Chronic (median)"), kTitle},
          {6, 4, std::string("ug/L"), kTitle},
          {8, 4, std::string("Based on an exceedance frequency of 1/1095 days (once in 3.0 years)."), kTitle}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        auto run = std::make_unique<SmallRun>(c.mode);
        run->settings.FMBRequested = true;
        run->settings.FMBStatistic = c.statistic;
        run->settings.D_EF = c.days;
        std::ostringstream bytes;
        SheetFile sheet;
        ASSERT_EQ(SheetAttach(bytes, sheet), 0);
        RecordingConsole console;
        // The title block only: one observation of a longer run.
        ASSERT_TRUE(WriteCriteriaRow(sheet, 1, 5, run->obs[0], run->settings, run->inputs, run->tables, console).Ok);
        ASSERT_EQ(SheetClose(sheet), 0);
        SheetContents contents;
        std::string error;
        ASSERT_TRUE(ReadSheetBytes(bytes.str(), contents, error)) << error;
        std::vector<ExpectedCell> expected = c.heading;
        // Row 12 is the first observation, so this keeps the titles and that row and drops rows 13
        // and 14, which were not written. Because observation 1 of 5 is not the last, no benchmark
        // values are expected in row 7 either.
        for (const ExpectedCell& cell : ExpectedTable(*run)) {
            if (cell.row <= 12) expected.push_back(cell);
        }
        ExpectCells(contents, expected);
    }
}

TEST(CriteriaRow, UnknownMetalIsReportedForEveryObservationAndGivesZeroValues) {
    auto run = std::make_unique<SmallRun>(1);
    run->inputs.MetalSpecies = "Ni";
    run->inputs.MetalName = "Ni";
    RecordingConsole console;
    const SheetContents sheet = Write(*run, console);
    // The message comes once per observation, so three rows give three lines.
    EXPECT_EQ(console.Text(),
              "Need to define another metal WQC\nNeed to define another metal WQC\n"
              "Need to define another metal WQC\n");
    // Base value, criteria and metal are 0; the toxic units, 0 over 0, are NA.
    for (int col : {3, 4, 5, 6}) EXPECT_EQ(FindCell(sheet, 12, col)->Number, 0.0) << col;
    EXPECT_EQ(FindCell(sheet, 12, 7)->Text, "NA");
    EXPECT_EQ(FindCell(sheet, 12, 8)->Text, "NA");
    EXPECT_EQ(run->tables.AcuteTU[1], 0.0L);
}

TEST(CriteriaRow, MolarMassesOfTheKnownMetals) {
    EXPECT_EQ(MetalWeight("Cu"), 63.546f);
    EXPECT_EQ(MetalWeight("Zn"), 65.38f);
    EXPECT_EQ(MetalWeight("Pb"), 207.2f);
    // Lower case is not accepted as copper.
    EXPECT_EQ(MetalWeight("cu"), 0.0f);
    EXPECT_EQ(MetalWeight("Ni"), 0.0f);
}

TEST(CriteriaRow, DivisorsTheModeNeeds) {
    struct Case {
        int16_t mode;
        double acute, chronic;
        const char* missing;
    };
    // The fourth case has both divisors at 0 and must name the acute one. The fifth and seventh
    // pass because mode 2 never uses the chronic divisor and mode 3 uses neither.
    const Case cases[] = {
        {1, 2, 3.1, ""},
        {1, 0, 3.1, "ACUTE_DIV"},
        {1, 2, 0, "CHRONIC_DIV"},
        {1, 0, 0, "ACUTE_DIV"},
        {2, 2, 0, ""},
        {2, 0, 3.1, "ACUTE_DIV"},
        {3, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const Outcome checked = CheckDivisors(c.mode, c.acute, c.chronic);
        const std::string missing = c.missing;
        EXPECT_EQ(checked.Ok, missing.empty());
        if (missing.empty()) continue;
        EXPECT_EQ(checked.Code, CriteriaCode::MissingDivisor);
        EXPECT_EQ(checked.Message, "Criteria mode " + std::to_string(c.mode) + " divides by [" + missing +
                                       "], which the parameter file does not set (or sets to 0).");
    }
}

TEST(CriteriaRow, ObservationBeyondTheTablesIsRefused) {
    auto run = std::make_unique<SmallRun>(1);
    std::ostringstream bytes;
    SheetFile sheet;
    ASSERT_EQ(SheetAttach(bytes, sheet), 0);
    RecordingConsole console;
    // The number is one past the last table entry, which is the smallest that must be refused. The
    // message checked below also pins the limit at 1000.
    const Outcome outcome = WriteCriteriaRow(sheet, MaxCriteriaObs + 1, MaxCriteriaObs + 1, run->obs[0], run->settings,
                                             run->inputs, run->tables, console);
    EXPECT_FALSE(outcome.Ok);
    EXPECT_EQ(outcome.Message, "A criteria run holds at most 1000 observations.");
}

}  // namespace
}  // namespace tkx

namespace tkx {
namespace {

// Three samples that share one criterion (a base value of 20 ug/L: CMC 10, CCC 20 / 3.097)
// with 1, 10 and 100 ug/L of metal: the toxic units spread exactly as the metal does, so the
// exceedance terms cancel and each benchmark is the shared criterion, for any z.
TEST(CriteriaRow, BenchmarksOfSamplesSharingOneCriterionAreThatCriterion) {
    // Dividing a ug/L amount by this gives the mol/L the tables hold, so the conversion in
    // WriteCriteriaRow brings it back to 20, 1, 10 and 100 ug/L.
    const double ugPerMol = static_cast<double>(63.546f) * 1000000.0;
    for (int16_t mode : {1, 2, 3}) {
        for (double z : {1.0, 2.7774, 3.1171}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", z " + std::to_string(z));
            auto run = std::make_unique<SmallRun>(mode);
            run->settings.FMBRequested = true;
            run->settings.Z_EF = z;
            const double metal[] = {1.0, 10.0, 100.0};
            for (int i = 0; i < 3; ++i) {
                run->tables.SampleLC50[i + 1] = 20.0 / ugPerMol;
                run->tables.SampleMetal[i + 1] = metal[i] / ugPerMol;
                run->tables.SampleCensored[i + 1] = 0;
                // Makes observation 2 available like the others, so that all three samples count.
                run->obs[i].NotConverged = false;
            }
            RecordingConsole console;
            const SheetContents sheet = Write(*run, console);
            // With the divisors of SmallRun, 20 / 2 = 10 and 20 / 3.097 is about 6.458. In mode 3
            // the base value of 20 is the criterion itself.
            const double acute = mode == 3 ? 20.0 : 10.0;
            const double chronic = mode == 3 ? 20.0 : 20.0 / 3.097;
            if (mode != 3) {
                ASSERT_NE(FindCell(sheet, 7, 4), nullptr);
                // The tolerance is relative to the expected value, since the trip through mol/L
                // and the statistics need not be exact to the last digit.
                EXPECT_NEAR(FindCell(sheet, 7, 4)->Number, acute, acute * 1e-9);
            }
            if (mode != 2) {
                const SheetCell* cell = FindCell(sheet, 7, mode == 1 ? 5 : 4);
                ASSERT_NE(cell, nullptr);
                EXPECT_NEAR(cell->Number, chronic, chronic * 1e-9);
            }
            // Shows that the benchmark steps ran and reported to the console.
            EXPECT_NE(console.Text().find("metal_median"), std::string::npos);
        }
    }
}

// The options' z value holds when it is above 0; otherwise the parameter file's does.
TEST(CriteriaRow, BenchmarksUseTheOptionsZValueElseTheParameterFiles) {
    struct Case {
        double option;
        double used;
    };
    // An option of exactly 0 gives way to the parameter file's 3.1, just as a negative one does:
    // only a value above 0 holds.
    for (const Case& c : {Case{2.5, 2.5}, Case{0.0, 3.1}, Case{-1.0, 3.1}}) {
        SCOPED_TRACE("option z " + std::to_string(c.option));
        auto run = std::make_unique<SmallRun>(1);
        run->settings.FMBRequested = true;
        run->settings.Z_EF = c.option;
        run->inputs.DefaultZ_EF = 3.1;
        double given = 0.0;
        // Stands in for the statistics and only records the z value it was handed. It returns a
        // default result, whose status must count as success because Write expects that of the
        // last call.
        run->inputs.Benchmarks = [&given](const CriteriaTables&, int32_t, const BenchmarkSettings& settings, Console&) {
            given = settings.Z_EF;
            return BenchmarkResult{};
        };
        RecordingConsole console;
        Write(*run, console);
        EXPECT_EQ(given, c.used);
    }
}

TEST(CriteriaRow, BenchmarksOfFewerThanTwoSamplesAreNA) {
    for (int16_t mode : {1, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        auto run = std::make_unique<SmallRun>(mode);
        run->settings.FMBRequested = true;
        run->settings.Z_EF = 2.7774;
        // With observation 1 not run and observation 2 not converged, a single sample is left for
        // the selection.
        run->obs[0].RunFlag = false;  // only observation 3 is available
        RecordingConsole console;
        const SheetContents sheet = Write(*run, console);
        // Mode 1 has both an acute and a chronic benchmark cell, mode 3 only the chronic one in
        // column 4.
        for (int col : mode == 1 ? std::vector<int>{4, 5} : std::vector<int>{4}) {
            const SheetCell* cell = FindCell(sheet, 7, col);
            ASSERT_NE(cell, nullptr) << col;
            EXPECT_EQ(cell->Text, "NA") << col;
        }
        // Too few samples are reported on the console and shown as "NA" but are not a failure:
        // Write has already checked that the last call succeeded.
        EXPECT_NE(console.Text().find("at least 2"), std::string::npos) << console.Text();
    }
}

}  // namespace
}  // namespace tkx

namespace tkx {
namespace {

TEST(CriteriaRow, FailedBenchmarkStatisticsAreReturnedAfterTheRow) {
    auto run = std::make_unique<SmallRun>(1);
    run->settings.FMBRequested = true;
    // Replaces the statistics with a function that always fails, so the test does not depend on
    // data that would make the real ones fail.
    run->inputs.Benchmarks = [](const CriteriaTables&, int32_t, const BenchmarkSettings&, Console&) {
        BenchmarkResult failed;
        failed.Status = Failure("Brent exceed maximum iterations.", CriteriaCode::NotMinimized);
        return failed;
    };
    std::ostringstream bytes;
    SheetFile sheet;
    ASSERT_EQ(SheetAttach(bytes, sheet), 0);
    RecordingConsole console;
    // The first two observations succeed because the statistics run only with the third, which is
    // the last of the count.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(
            WriteCriteriaRow(sheet, i, 3, run->obs[i - 1], run->settings, run->inputs, run->tables, console).Ok);
    }
    // The failure's message and code must come back unchanged from the benchmark function.
    const Outcome last = WriteCriteriaRow(sheet, 3, 3, run->obs[2], run->settings, run->inputs, run->tables, console);
    EXPECT_FALSE(last.Ok);
    EXPECT_EQ(last.Message, "Brent exceed maximum iterations.");
    EXPECT_EQ(last.Code, CriteriaCode::NotMinimized);
    // The sheet must still close and be readable after the failure, so the rows already written
    // are not lost.
    ASSERT_EQ(SheetClose(sheet), 0);
    SheetContents contents;
    std::string error;
    ASSERT_TRUE(ReadSheetBytes(bytes.str(), contents, error)) << error;
    // The last row is written; no benchmark cell is.
    EXPECT_NE(FindCell(contents, 14, 1), nullptr);
    // Row 7 stays empty: a failed calculation leaves no cell, whereas a benchmark that does not
    // exist gets an "NA".
    EXPECT_EQ(FindCell(contents, 7, 4), nullptr);
}

}  // namespace
}  // namespace tkx
