/*
 * Tests the choice of samples and the benchmark statistics on small sets whose results can be
 * worked out by hand. Tables turns short rows into full criteria tables, which go to
 * BenchmarkStats directly or through SelectObservations first. A RecordingConsole keeps the
 * printed text, and Lines, HasLine and ListedEstimates take it apart, so wording and column
 * positions of the listing are under test as well. The later tests use censored samples, where the
 * results depend on a numerical fit and are compared with wider tolerances.
 */
#include "criteria/Benchmarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "reports/NumberText.h"

namespace tkx {
namespace {

// One stored criteria row: observed metal (µg/L), censored flag, acute and chronic toxic units.
struct Sample {
    long double metal;
    // With 1, metal holds the detection limit and the toxic units are those at that limit. Toxic
    // units of 0 stand for not available.
    int32_t censored;
    long double acuteTU;
    long double chronicTU;
};

// Fills rows from 1 upward in the order given; rows after the last sample keep their starting
// zeros.
CriteriaTables Tables(const std::vector<Sample>& samples) {
    CriteriaTables tables;
    int32_t r = 0;
    for (const Sample& s : samples) {
        ++r;
        tables.MetalUgL[r] = s.metal;
        // Micrograms to grams, then divided by a molar mass in g/mol: 63.546 µg/L gives 1e-6
        // mol/L.
        tables.SampleMetal[r] = static_cast<double>(s.metal) * 1e-6 / 63.546;
        tables.SampleCensored[r] = s.censored;
        tables.AcuteTU[r] = s.acuteTU;
        tables.ChronicTU[r] = s.chronicTU;
        // Toxic units are metal divided by criterion, so the criterion is found backwards: 3 µg/L
        // at 0.3 units gives 10 µg/L. Toxic units of 0 give criterion 0 instead of a division by
        // zero.
        tables.AcuteCriterion[r] = s.acuteTU == 0 ? 0 : s.metal / s.acuteTU;
        tables.ChronicCriterion[r] = s.chronicTU == 0 ? 0 : s.metal / s.chronicTU;
        // Differs from row to row, so that a value ending up in the wrong row after compacting is
        // noticed.
        tables.SampleLC50[r] = r * 1e-7;
    }
    return tables;
}

// The line end after the last line adds no empty entry, because getline finds nothing more to read
// there.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines. A label must be followed by exactly the expected number, and a longer
// label that merely contains the text does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Metal 1, 10, 100 µg/L with acute TU 0.1, 1, 10: the logarithms of both spread alike, so the
// exceedance terms cancel and the acute benchmark is metal_mean / TU_mean = 10 / 1 for every z.
const std::vector<Sample> kEvenSpread = {
    {1, 0, 0.1L, 0.2L},
    {10, 0, 1, 2},
    {100, 0, 10, 20},
};

// The metal logarithms are 0, 1, 2 and the acute ones -1, 0, 1. Both have standard deviation 1,
// and in both the mean equals the median, so neither z nor the choice of statistic may change the
// result.
TEST(BenchmarkStats, AcuteBenchmarkIsTenForEveryExceedanceFrequency) {
    for (int16_t mode : {1, 2}) {
        for (int16_t statistic : {kFMBGeoMean, kFMBMedian}) {
            for (double z : {0.0, 1.0, 2.7774, 3.1171}) {
                SCOPED_TRACE("mode " + std::to_string(mode) + " statistic " + std::to_string(statistic) + " z " +
                             std::to_string(z));
                RecordingConsole console;
                const BenchmarkResult r = BenchmarkStats(Tables(kEvenSpread), 3, {mode, statistic, z}, console);
                // ASSERT stops the test here, as reading an empty optional below would be
                // undefined.
                ASSERT_TRUE(r.Status.Ok);
                ASSERT_TRUE(r.Acute.has_value());
                EXPECT_NEAR(*r.Acute, 10.0, 1e-12);
                ASSERT_TRUE(r.Chronic.has_value());
                if (mode == 2) {
                    EXPECT_EQ(*r.Chronic, kBenchmarkNotComputed);
                } else {
                    // Chronic TU twice the acute ones: the same spread, so 10 / 2.
                    EXPECT_NEAR(*r.Chronic, 5.0, 1e-12);
                }
            }
        }
    }
}

TEST(BenchmarkStats, ModeThreeComputesTheChronicBenchmarkOnly) {
    // Acute toxic units are 0 throughout, as mode 3 has none; only the row whose chronic value is
    // 0 as well may be dropped.
    CriteriaTables tables = Tables({
        {1, 0, 0, 0.2L},
        {10, 0, 0, 2},
        {0.5L, 0, 0, 0},  // not available: left out
        {100, 0, 0, 20},
    });
    RecordingConsole console;
    const int32_t n = SelectObservations(tables, 4, 3, console);
    ASSERT_EQ(n, 3);
    // The number printed is the row's place before compacting, with the blank NumberText puts
    // before it.
    EXPECT_EQ(console.Text(), " 3\n");
    const BenchmarkResult r = BenchmarkStats(tables, n, {3, kFMBGeoMean, 2.7774}, console);
    ASSERT_TRUE(r.Status.Ok);
    ASSERT_TRUE(r.Acute.has_value() && r.Chronic.has_value());
    EXPECT_EQ(*r.Acute, kBenchmarkNotComputed);
    EXPECT_NEAR(*r.Chronic, 5.0, 1e-12);
    const std::vector<std::string> lines = Lines(console.Text());
    // The heading without its acute part: 7 characters and 12 blanks lead to column 20, then 11
    // characters and 29 blanks to column 60.
    EXPECT_TRUE(HasLine(lines, "CenFlag" + Blanks(12) + "Me_Conc_est" + Blanks(29) + "TU_chron_est"));
    // The acute statistics must be skipped, not just left out of the result.
    EXPECT_FALSE(HasLine(lines, "TU_median" + NumberText(2)));
    EXPECT_TRUE(HasLine(lines, "Chron_TU_median" + NumberText(2)));
}

TEST(BenchmarkStats, ChronicBenchmarkOfEqualToxicUnitsFollowsTheFourDayMetalSpread) {
    // Equal chronic TU: no spread, so the benchmark is metal_mean x 10^(z metal_4D_std), with
    // the effective sample number of 4-day means at autocorrelation 0.8 (both single floats).
    const double z = 2.0;
    RecordingConsole console;
    const BenchmarkResult r =
        BenchmarkStats(Tables({{1, 0, 0, 1}, {10, 0, 0, 1}, {100, 0, 0, 1}}), 3, {3, kFMBGeoMean, z}, console);
    // Widened from the float as in the tested code. Starting from the double 0.8 would shift the
    // expected value by more than the 1e-9 tolerance is meant to cover.
    const double rho = 0.8f;
    const double nEff = 16 * (1 - rho) * (1 - rho) / (4 * (1 - rho * rho) - 2 * rho * (1 - std::pow(rho, 4)));
    EXPECT_NEAR(nEff, 1.292, 1e-3);
    // exp(1.0) is exp(sd * sd) for the metal logarithms 0, 1, 2 with standard deviation 1. The
    // result is about 0.92, so the benchmark is near 10 x 10^1.84 = 691.
    const double std4D = std::sqrt(std::log((std::exp(1.0) - 1) / nEff + 1));
    ASSERT_TRUE(r.Chronic.has_value());
    EXPECT_NEAR(*r.Chronic, 10 * std::pow(10.0, z * std4D), 1e-9 * *r.Chronic);
    // Equal toxic units have zero variance. That only brings this message; the chronic benchmark
    // is still computed.
    EXPECT_NE(console.Text().find("no skew or kurtosis when zero variance\n"), std::string::npos);
}

TEST(BenchmarkStats, MedianOrGeometricMeanOfAnEvenNumberOfSamples) {
    // Metal logarithms 3, 0, 1, 1: median 1, mean 1.25. Equal toxic units and z = 0 leave the
    // benchmark at the metal statistic itself.
    const std::vector<Sample> samples = {{1000, 0, 2, 4}, {1, 0, 2, 4}, {10, 0, 2, 4}, {10, 0, 2, 4}};
    // The first sample has the largest metal, so a median taken without sorting would go wrong.
    // Sorted, the logarithms are 0, 1, 1, 3 and the two middle ones are both 1.
    struct Case {
        int16_t statistic;
        double metal;
    };
    for (const Case& c : {Case{kFMBMedian, 10.0}, Case{kFMBGeoMean, std::pow(10.0, 1.25)}}) {
        SCOPED_TRACE(c.statistic);
        RecordingConsole console;
        const BenchmarkResult r = BenchmarkStats(Tables(samples), 4, {1, c.statistic, 0.0}, console);
        ASSERT_TRUE(r.Acute.has_value() && r.Chronic.has_value());
        // The acute toxic units are 2 and the chronic ones 4, so the median metal of 10 gives 5
        // and 2.5, and the geometric mean of 17.8 gives 8.9 and 4.4.
        EXPECT_NEAR(*r.Acute, c.metal / 2, 1e-12 * c.metal);
        EXPECT_NEAR(*r.Chronic, c.metal / 4, 1e-12 * c.metal);
    }
}

TEST(BenchmarkStats, FewerThanTwoSamplesGiveNoBenchmarks) {
    struct Case {
        int16_t mode;
        int32_t n;
        bool acute, chronic;  // the mode computes it
    };
    // The tables hold one row in each case; it is n that decides, also when it is 0.
    const Case cases[] = {{1, 1, true, true}, {2, 0, true, false}, {3, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        RecordingConsole console;
        const BenchmarkResult r = BenchmarkStats(Tables({{5, 0, 1, 1}}), c.n, {c.mode, kFMBGeoMean, 3.0}, console);
        EXPECT_TRUE(r.Status.Ok);
        // A benchmark the mode computes must be empty, while one it does not compute has a value,
        // the mark checked below.
        EXPECT_EQ(r.Acute.has_value(), !c.acute);
        EXPECT_EQ(r.Chronic.has_value(), !c.chronic);
        if (!c.acute) {
            EXPECT_EQ(*r.Acute, kBenchmarkNotComputed);
        }
        if (!c.chronic) {
            EXPECT_EQ(*r.Chronic, kBenchmarkNotComputed);
        }
        // Comparing the complete text shows that the return comes before the listing starts.
        EXPECT_EQ(console.Text(), "Benchmark statistics need at least 2 observations with toxic units, found" +
                                      NumberText(c.n) + "; the benchmarks are reported as NA.\n");
    }
}

TEST(BenchmarkStats, MoreSamplesThanTheTablesHoldIsAFailure) {
    RecordingConsole console;
    // One more than the capacity, the smallest count that must be refused. The tables themselves
    // need not hold that many rows, since the check comes before the first access.
    const BenchmarkResult r = BenchmarkStats(Tables(kEvenSpread), MaxCriteriaObs + 1, {1, kFMBGeoMean, 3.0}, console);
    EXPECT_FALSE(r.Status.Ok);
    EXPECT_EQ(r.Status.Message,
              "Benchmark statistics: N = 1001 is more than the 1000 observations the criteria "
              "tables hold.");
    // The failure is told through Status alone; the console stays empty.
    EXPECT_EQ(console.Text(), "");
}

TEST(BenchmarkStats, ABenchmarkThatIsNotFiniteIsNotAvailable) {
    // A metal of 0 µg/L (no molar weight for the metal) has no logarithm.
    RecordingConsole console;
    // Only the metal is at fault: log10 of 0 is minus infinity, and through the metal's centre and
    // spread it reaches both benchmarks. The toxic units are ordinary values.
    const BenchmarkResult r = BenchmarkStats(Tables({{0, 0, 1, 1}, {0, 0, 2, 2}}), 2, {1, kFMBGeoMean, 3.0}, console);
    EXPECT_FALSE(r.Acute.has_value());
    EXPECT_FALSE(r.Chronic.has_value());
    const std::vector<std::string> lines = Lines(console.Text());
    EXPECT_TRUE(HasLine(lines, "The acute benchmark is not a finite number; it is reported as NA."));
    EXPECT_TRUE(HasLine(lines, "The chronic benchmark is not a finite number; it is reported as NA."));
}

TEST(BenchmarkStats, ListingShowsTheEstimatesAndTheStatistics) {
    RecordingConsole console;
    BenchmarkStats(Tables(kEvenSpread), 3, {1, kFMBGeoMean, 2.0}, console);
    const std::vector<std::string> lines = Lines(console.Text());
    // Guards the direct indexing below, which goes up to lines[16].
    ASSERT_GE(lines.size(), 20u);
    // No sample is censored, so no fit prints anything and the listing begins with the very first
    // line.
    const std::vector<std::string> head = {
        "------------------  debug  -----------------",
        "NDataL: 3",
        "NData: 3",
        "CenFlag" + Blanks(12) + "Me_Conc_est" + Blanks(14) + "TU_acute_est" + Blanks(3) + "TU_chron_est",
        " 0" + Blanks(12) + " 1.000E+00" + Blanks(5) + " 1.000E-01" + Blanks(5) + " 2.000E-01",
        " 0" + Blanks(12) + " 1.000E+01" + Blanks(5) + " 1.000E+00" + Blanks(5) + " 2.000E+00",
        " 0" + Blanks(12) + " 1.000E+02" + Blanks(5) + " 1.000E+01" + Blanks(5) + " 2.000E+01",
        "---------------- end debug  -----------------",
        "Orig_Me" + Blanks(12) + "Est_Me" + Blanks(19) + "Cen_Flag",
        " 1.0000000E+00" + Blanks(5) + " 1.0000000E+00" + Blanks(11) + " 0",
        " 1.0000000E+01" + Blanks(5) + " 1.0000000E+01" + Blanks(11) + " 0",
        " 1.0000000E+02" + Blanks(5) + " 1.0000000E+02" + Blanks(11) + " 0",
        "Orig_ATU" + Blanks(11) + "Est_ATU" + Blanks(18) + "Cen_Flag",
    };
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
    // The 13 head lines have indexes 0 to 12 and the three acute rows 13 to 15, which puts the
    // chronic heading at 16.
    EXPECT_EQ(lines[16], "Orig_CTU" + Blanks(11) + "Est_CTU" + Blanks(18) + "Cen_Flag");
    // Logarithms -1, 0, 1 of the acute toxic units give median 1, mean 1 and spread 1 after
    // raising back; the chronic ones are twice as large, which moves the centre to 2 and leaves
    // the spread.
    for (const char* label : {"metal_median 10", "metal_mean 10", "metal_std 1", "Z_EF 2", "TU_median 1", "TU_mean 1",
                              "TU_std 1", "Chron_TU_median 2", "Chron_TU_mean 2", "Chron_TU_std 1"}) {
        EXPECT_TRUE(HasLine(lines, label)) << label;
    }
}

TEST(BenchmarkStats, CensoredSamplesAreEstimatedFromTheFittedDistribution) {
    // Four quantified samples and two below their detection limits, all with one criterion
    // (CMC 10 µg/L, CCC 5 µg/L): the fits of metal and toxic units differ by a shift only, so
    // the benchmarks stay at the criterion to the fits' tolerance.
    const std::vector<Sample> samples = {
        {3, 0, 0.3L, 0.6L}, {2, 1, 0.2L, 0.4L}, {12, 0, 1.2L, 2.4L},
        {40, 0, 4, 8},      {1, 1, 0.1L, 0.2L}, {7, 0, 0.7L, 1.4L},
    };
    RecordingConsole console;
    // With a criterion of 10 the logarithms of metal and acute toxic units lie exactly 1 apart, so
    // spreads and normal scores agree and z = 2 cancels out as it does without censoring.
    const BenchmarkResult r = BenchmarkStats(Tables(samples), 6, {1, kFMBMedian, 2.0}, console);
    ASSERT_TRUE(r.Status.Ok) << r.Status.Message;
    ASSERT_TRUE(r.Acute.has_value() && r.Chronic.has_value());
    EXPECT_NEAR(*r.Acute, 10.0, 1e-6 * 10.0);
    EXPECT_NEAR(*r.Chronic, 5.0, 1e-6 * 5.0);

    // The three fits write their lines before the listing.
    const std::vector<std::string> lines = Lines(console.Text());
    std::size_t debug = 0;
    // Stops at the end of the text too, so that a missing listing fails the ASSERT below instead
    // of reading past the last line.
    while (debug < lines.size() && lines[debug] != "------------------  debug  -----------------") {
        EXPECT_EQ(lines[debug].size(), 42u) << lines[debug];
        ++debug;
    }
    ASSERT_LT(debug, lines.size());
    // Six lines for three fits, metal, acute and chronic, so at least two per fit on average.
    EXPECT_GE(debug, 6u);

    // Quantified samples keep their values; censored ones are replaced.
    std::size_t orig = debug;
    while (lines[orig].rfind("Orig_Me", 0) != 0) ++orig;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::string& row = lines[orig + 1 + i];
        // Cuts at the listing's columns: the original takes 14 characters from column 1, the
        // estimate 14 from column 20, which is index 19. The flag starts in column 45, index 44.
        const std::string original = row.substr(0, 14), estimate = row.substr(19, 14);
        SCOPED_TRACE(row);
        // Equality is judged on the printed digits. An estimate held down to its recorded limit
        // would print the same as the original, so the censored samples here must get estimates
        // visibly below their limits.
        EXPECT_EQ(original == estimate, samples[i].censored == 0);
        EXPECT_EQ(row.substr(44), NumberText(samples[i].censored));
    }
}

// Twelve samples, three below a detection limit of 0.5 µg/L; the censored entries tie with
// quantified ones: entry 5's toxic units with entry 1's, entry 2's with entry 11's, and the
// detection limit with entry 11's metal.
const std::vector<Sample> kCensoredTies = {
    {3, 0, 0.3L, 0.6L},    {0.5L, 1, 0.05L, 0.1L}, {12, 0, 1.2L, 2.4L},    {40, 0, 4, 8},
    {0.5L, 1, 0.3L, 0.6L}, {7, 0, 0.7L, 1.4L},     {2, 0, 0.2L, 0.4L},     {0.5L, 1, 0.1L, 0.2L},
    {5, 0, 0.5L, 1},       {9, 0, 0.9L, 1.8L},     {0.5L, 0, 0.05L, 0.1L}, {20, 0, 2, 4},
};

// The "Orig", "Est" pairs of one block of the listing, by its heading.
std::vector<std::pair<long double, long double>> ListedEstimates(const std::vector<std::string>& lines,
                                                                 const std::string& heading, std::size_t n) {
    // Matches the heading as the start of a line. If it is not found the loop below adds nothing,
    // and the caller notices the short result by its size.
    std::size_t at = 0;
    while (at < lines.size() && lines[at].rfind(heading, 0) != 0) ++at;
    std::vector<std::pair<long double, long double>> pairs;
    // Starts at 1 to step over the heading line itself.
    for (std::size_t i = 1; i <= n && at + i < lines.size(); ++i) {
        pairs.emplace_back(std::stold(lines[at + i].substr(0, 14)), std::stold(lines[at + i].substr(19, 14)));
    }
    return pairs;
}

TEST(BenchmarkStats, CensoredEstimatesFollowTheirOwnRankAndStayAtMostTheirRecordedValue) {
    RecordingConsole console;
    const auto n = static_cast<int32_t>(kCensoredTies.size());
    const BenchmarkResult r = BenchmarkStats(Tables(kCensoredTies), n, {1, kFMBGeoMean, 2.0}, console);
    ASSERT_TRUE(r.Status.Ok) << r.Status.Message;
    const std::vector<std::string> lines = Lines(console.Text());
    // Censored entries in their rank order: the metals tie (entry order), the acute toxic units
    // order them 2, 8, 5, and the chronic estimates take the acute order.
    const struct {
        const char* heading;
        // Entry numbers counted from 1, lowest rank first. The acute toxic units of entries 2, 8
        // and 5 are 0.05, 0.1 and 0.3.
        std::vector<std::size_t> byRank;
    } blocks[] = {{"Orig_Me", {2, 5, 8}}, {"Orig_ATU", {2, 8, 5}}, {"Orig_CTU", {2, 8, 5}}};
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.heading);
        const auto listed = ListedEstimates(lines, block.heading, kCensoredTies.size());
        // Needed before listed is indexed by entry number.
        ASSERT_EQ(listed.size(), kCensoredTies.size());
        long double previous = 0;
        for (std::size_t entry : block.byRank) {
            SCOPED_TRACE("entry " + std::to_string(entry));
            const auto [original, estimate] = listed[entry - 1];
            EXPECT_GT(estimate, 0);
            // Both numbers are read back from text with 8 significant digits, each rounded by up
            // to 5e-8 of its value; the slack of 1e-7 covers the two together.
            EXPECT_LE(estimate, original * (1 + 1e-7L));
            // A higher rank has a higher normal score, so estimates may not fall along byRank.
            // Equal ones are allowed, since the recorded limit can cap several at the same value.
            EXPECT_GE(estimate, previous * (1 - 1e-7L));
            previous = estimate;
        }
        for (std::size_t i = 0; i < kCensoredTies.size(); ++i) {
            // Quantified samples pass through unchanged, so both columns hold the same text and
            // exact comparison is right.
            if (kCensoredTies[i].censored == 0) {
                EXPECT_EQ(listed[i].first, listed[i].second);
            }
        }
    }
}

TEST(BenchmarkStats, DifferencesInTheLastDigitsMoveTheBenchmarksOnlyThatMuch) {
    const auto n = static_cast<int32_t>(kCensoredTies.size());
    RecordingConsole console;
    const BenchmarkResult base = BenchmarkStats(Tables(kCensoredTies), n, {1, kFMBGeoMean, 2.0}, console);
    ASSERT_TRUE(base.Acute && base.Chronic) << console.Text();
    // Each value moved by a few units of its 13th digit, up or down: tied values change places.
    // The benchmarks may move by what the censored fit resolves (its tolerance is 1e-8).
    for (const long double sign : {1.0L, -1.0L}) {
        SCOPED_TRACE(sign > 0 ? "up" : "down");
        // A fresh copy for each direction, so the second pass does not build on the changes of the
        // first.
        std::vector<Sample> moved = kCensoredTies;
        for (std::size_t i = 0; i < moved.size(); ++i) {
            // Entry 1 moves by 1e-13, entry 2 by -2e-13 and so on up to 12e-13. Entries 1 and 5
            // share toxic units of 0.3; going up, entry 5 ends above entry 1, and going down below
            // it, so their ranks swap.
            const long double factor = 1 + sign * (i % 2 == 0 ? 1 : -1) * static_cast<long double>(i + 1) * 1e-13L;
            // One factor for the whole row keeps the ratio of metal to toxic units, and with it
            // the sample's criterion, as it was.
            moved[i].metal *= factor;
            moved[i].acuteTU *= factor;
            moved[i].chronicTU *= factor;
        }
        const BenchmarkResult r = BenchmarkStats(Tables(moved), n, {1, kFMBGeoMean, 2.0}, console);
        ASSERT_TRUE(r.Acute && r.Chronic);
        // The inputs move by about 1e-12 at most, so a shift above 1e-6 would mean that a swap of
        // tied ranks had changed an estimate by a real amount.
        EXPECT_NEAR(*r.Acute, *base.Acute, 1e-6 * *base.Acute);
        EXPECT_NEAR(*r.Chronic, *base.Chronic, 1e-6 * *base.Chronic);
    }
}

TEST(SelectObservations, KeepsObservationsWithToxicUnitsInTheirOrder) {
    CriteriaTables tables = Tables({
        {1, 0, 0.1L, 0.2L},
        {2, 1, 0, 0},  // not available
        {3, 0, 0.3L, 0.6L},
        {4, 0, 0, 0},  // not available
        {5, 1, 0.5L, 1.0L},
    });
    // Taken before the call, which rewrites the tables in place, to have the original rows for
    // comparison.
    const CriteriaTables before = tables;
    RecordingConsole console;
    ASSERT_EQ(SelectObservations(tables, 5, 1, console), 3);
    // Rows are reported by their original numbers, 2 and 4, although row 3 has already moved to
    // place 2 when row 4 is reached.
    EXPECT_EQ(console.Text(), " 2\n 4\n");
    // The original row for each new place: place 3 now holds what was row 5.
    const int32_t kept[] = {1, 3, 5};
    for (int32_t s = 1; s <= 3; ++s) {
        const int32_t r = kept[s - 1];
        SCOPED_TRACE(r);
        EXPECT_EQ(tables.SampleMetal[s], before.SampleMetal[r]);
        EXPECT_EQ(tables.SampleCensored[s], before.SampleCensored[r]);
        EXPECT_EQ(tables.SampleLC50[s], before.SampleLC50[r]);
        EXPECT_EQ(tables.AcuteCriterion[s], before.AcuteCriterion[r]);
        EXPECT_EQ(tables.ChronicCriterion[s], before.ChronicCriterion[r]);
        EXPECT_EQ(tables.MetalUgL[s], before.MetalUgL[r]);
        EXPECT_EQ(tables.AcuteTU[s], before.AcuteTU[r]);
        EXPECT_EQ(tables.ChronicTU[s], before.ChronicTU[r]);
    }
    // Row 4 was dropped and row 5 moved to place 3. Both places must be cleared, or old values
    // would remain beyond the returned count.
    for (int32_t s = 4; s <= 5; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(tables.MetalUgL[s], 0.0L);
        EXPECT_EQ(tables.SampleCensored[s], 0);
        EXPECT_EQ(tables.AcuteTU[s], 0.0L);
        EXPECT_EQ(tables.SampleLC50[s], 0.0);
    }
}

TEST(SelectObservations, ModeThreeSelectsByChronicToxicUnits) {
    CriteriaTables tables = Tables({{1, 0, 0, 0.2L}, {2, 0, 0, 0}, {3, 0, 0, 0.6L}});
    RecordingConsole console;
    EXPECT_EQ(SelectObservations(tables, 3, 3, console), 2);
    EXPECT_EQ(console.Text(), " 2\n");
    // The third sample has moved up into the place of the dropped second one.
    EXPECT_EQ(tables.MetalUgL[2], 3.0L);
    // In mode 1 the same rows have no acute toxic units.
    CriteriaTables acute = Tables({{1, 0, 0, 0.2L}, {2, 0, 0, 0}, {3, 0, 0, 0.6L}});
    // Rows that mode 3 keeps are dropped here, which shows that the mode alone decides which toxic
    // units count.
    EXPECT_EQ(SelectObservations(acute, 3, 1, console), 0);
}

}  // namespace
}  // namespace tkx
