// Criteria runs (/K1 to /K3) on the bundled criteria samples: the criteria sheet read back and
// checked cell by cell against the run's own values (the dissolved metal of the main sheet and
// the measured metal of the observation file), LibreOffice reading every criteria sheet, and
// the ways a criteria run can end early.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "chemsys/Text.h"
#include "driver/Run.h"
#include "formats/Biff2Reader.h"
#include "formats/Csv.h"
#include "testsupport/EngineRun.h"
#include "testsupport/LibreOffice.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/SheetFiles.h"

namespace tkx {
namespace {

using test::LastRow;

using test::ReadSheet;

using test::LinesOf;

namespace fs = std::filesystem;

const std::string kModel = TKX_MODEL_DIR;
const std::string kParam = kModel + "/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat";

// The parameter file with entries added before its end.
std::string ParameterFileWith(const std::string& entries) {
    std::string text = test::ReadFile(kParam);
    text.insert(text.find("[END]"), entries);
    return text;
}

// The copper field (mol/L) of each data line of a Windows-layout observation file.
std::vector<double> CopperOf(const std::string& file) {
    const std::vector<std::string> lines = LinesOf(test::ReadFile(file));
    const int count = std::stoi(lines.at(19));
    std::vector<double> copper;
    for (int i = 0; i < count; ++i) {
        const std::string& line = lines.at(23 + static_cast<std::size_t>(i));
        // After the three quoted fields: temperature, humic share, pH, copper.
        std::size_t at = 0;
        for (int quote = 0; quote < 6; ++quote) at = line.find('"', at) + 1;
        std::istringstream numbers(line.substr(line.find(',', at) + 1));
        double temperature = 0, humic = 0, pH = 0, cu = 0;
        numbers >> temperature >> humic >> pH >> cu;
        copper.push_back(cu);
    }
    return copper;
}

class CriteriaRunTest : public test::EngineRunTest {
protected:
    CriteriaRunTest() {
        environment_.Today = [] { return std::string("06-29-2016"); };
    }
    void SetUp() override {
        param_ = dir_.Write("wqc.dat", ParameterFileWith("[ACUTE_DIV] 2\r\n[CHRONIC_DIV] 3.097\r\n"));
    }
    // The bundled criteria samples with the fourth one flagged not computable.
    std::string Samples(const std::string& name) {
        std::string text = test::ReadFile(kModel + "/criteria_samples.tkx");
        std::size_t at = 0;
        for (int i = 0; i < 4; ++i) at = text.find("\"T\"", at + 1);
        text.replace(at, 3, "\"F\"");
        return dir_.Write(name, text);
    }
    std::string param_;
};

// The criteria table of each mode, cell by cell: the base value from the LC50 of the main sheet
// (64-bit), the criteria from the divisors, the metal from the observation file, the toxic
// units, NA for the sample that is not computable, the censored flags, titles and heading.
TEST_F(CriteriaRunTest, CriteriaTableOfEveryModeHoldsTheRunsValues) {
    const long double ugPerMol = static_cast<long double>(63.546f) * 1000000.0L;
    const long double acuteDiv = 2.0, chronicDiv = 3.097;
    for (int16_t mode : {1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::string stem = "w" + std::to_string(mode);
        const std::string input = Samples(stem + ".tkx");
        const std::vector<double> copper = CopperOf(input);
        ASSERT_EQ(copper.size(), 30u);
        RecordingConsole console;
        const std::string kOption = "/K" + std::to_string(mode);
        ASSERT_EQ(Run({param_, input, "/W", "/Q", "/M", "/O3", kOption, "/ZD365"}, console), 0) << console.Text();

        const std::string header[4] = {"2.39, build 2016-06-15", param_, input,
                                       ToUpper(param_ + " " + input + " /W /Q /M /O3 " + kOption + " /ZD365") + ", "};
        const std::vector<std::string> text = LinesOf(test::ReadFile(Path(stem + ".wqc.txt")));
        EXPECT_EQ(text, std::vector<std::string>(header, header + 4));

        const SheetContents sim = ReadSheet(Path(stem + ".sim.xls"));
        const SheetContents wqc = ReadSheet(Path(stem + ".wqc.xls"));
        EXPECT_TRUE(wqc.HasEof);
        ASSERT_EQ(wqc.ColWidths.size(), 2u);
        EXPECT_EQ(wqc.ColWidths[0].LastCol, 7);
        EXPECT_EQ(wqc.ColWidths[0].Width, 20);
        for (int row = 1; row <= 4; ++row) EXPECT_EQ(FindCell(wqc, row, 1)->Text, header[row - 1]);
        EXPECT_EQ(LastRow(wqc), 11 + 30);

        // Titles and subtitles.
        std::vector<std::pair<std::string, std::string>> titles = {{"Site Label", ""}, {"Sample Label", ""}};
        if (mode == 1) {
            titles.insert(titles.end(), {{"Final Acute Value", "(FAV), ug/L"},
                                         {"CMC", "(CMC=FAV/ 2), ug/L"},
                                         {"CCC", "(CCC=FAV/ACR), ug/L"},
                                         {"Cu", "ug/L"},
                                         {"Acute Toxic Units", "(Acute TU=Cu/CMC)"},
                                         {"Chronic Toxic Units", "(Chronic TU=Cu/CCC)"}});
        } else if (mode == 2) {
            titles.insert(titles.end(), {{"Acute HC5", "(AHC5), ug/L"},
                                         {"Acute Safety Factor", "(ASF=AHC5/ 2), ug/L"},
                                         {"Cu", "ug/L"},
                                         {"Acute Toxic Units", "(Acute TU=Cu/ASF)"}});
        } else {
            titles.insert(
                titles.end(),
                {{"Chronic HC5", "(CHC5), ug/L"}, {"Cu", "ug/L"}, {"Chronic Toxic Units", "(Chronic TU=Cu/CHC5)"}});
        }
        titles.push_back({"Censored Flag", "(0 = quantified, 1 = BDL)"});
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const int col = static_cast<int>(i) + 1;
            ASSERT_NE(FindCell(wqc, 10, col), nullptr) << col;
            EXPECT_EQ(FindCell(wqc, 10, col)->Text, titles[i].first);
            const SheetCell* sub = FindCell(wqc, 11, col);
            EXPECT_EQ(sub != nullptr ? sub->Text : "", titles[i].second);
        }
        EXPECT_EQ(FindCell(wqc, 10, static_cast<int>(titles.size()) + 1), nullptr);

        // The heading and the benchmarks: numbers in every mode, the chronic one in mode 3 too.
        EXPECT_EQ(FindCell(wqc, 8, 4)->Text, "Based on an exceedance frequency of 1/365 days (once in 1.0 years).");
        std::vector<int> benchmarkColumns = mode == 1 ? std::vector<int>{4, 5} : std::vector<int>{4};
        for (int col : benchmarkColumns) {
            const SheetCell* cell = FindCell(wqc, 7, col);
            ASSERT_NE(cell, nullptr) << col;
            EXPECT_EQ(cell->Type, SheetCell::Kind::Number) << col << " " << cell->Text;
            EXPECT_GT(cell->Number, 0.0);
            EXPECT_EQ(FindCell(wqc, 6, col)->Text, "ug/L");
        }
        EXPECT_EQ(FindCell(wqc, 5, 4)->Text, mode == 3 ? "Chronic (geo mean)" : "Acute FMB (geo mean)");
        // The sample that is not computable is left out of the statistics by number.
        EXPECT_NE(console.Text().find("\n 4\n"), std::string::npos);

        for (int obs = 1; obs <= 30; ++obs) {
            SCOPED_TRACE("observation " + std::to_string(obs));
            const int row = obs + 11;
            const bool available = obs != 4;
            const bool censored = copper[obs - 1] < 0;
            EXPECT_EQ(FindCell(wqc, row, 1)->Text, FindCell(sim, obs + 6, 1)->Text);
            EXPECT_EQ(FindCell(wqc, row, 2)->Text, FindCell(sim, obs + 6, 2)->Text);
            const SheetCell* lc50 = FindCell(sim, obs + 6, 5);
            const long double base = available ? ugPerMol * lc50->Number : 0.0L;
            const long double metal = ugPerMol * std::fabs(copper[obs - 1]);
            std::vector<std::optional<long double>> values;  // columns 3 on, empty for NA
            auto when = [&](long double v) { return available ? std::optional(v) : std::nullopt; };
            values.push_back(when(base));
            if (mode == 1) {
                values.push_back(when(base / acuteDiv));
                values.push_back(when(base / chronicDiv));
                values.push_back(metal);
                values.push_back(when(metal / (base / acuteDiv)));
                values.push_back(when(metal / (base / chronicDiv)));
            } else if (mode == 2) {
                values.push_back(when(base / acuteDiv));
                values.push_back(metal);
                values.push_back(when(metal / (base / acuteDiv)));
            } else {
                values.push_back(metal);
                values.push_back(when(metal / base));
            }
            for (std::size_t i = 0; i < values.size(); ++i) {
                const int col = static_cast<int>(i) + 3;
                const SheetCell* cell = FindCell(wqc, row, col);
                ASSERT_NE(cell, nullptr) << col;
                EXPECT_EQ(cell->Attr[1], 2) << col;  // format "0.000"
                if (values[i]) {
                    ASSERT_EQ(cell->Type, SheetCell::Kind::Number) << col << " " << cell->Text;
                    EXPECT_EQ(cell->Number, static_cast<double>(*values[i])) << col;
                } else {
                    EXPECT_EQ(cell->Text, "NA") << col;
                }
            }
            const SheetCell* flag = FindCell(wqc, row, static_cast<int>(values.size()) + 3);
            ASSERT_NE(flag, nullptr);
            EXPECT_EQ(flag->Type, SheetCell::Kind::Integer);
            EXPECT_EQ(flag->Number, censored ? 1 : 0);
        }
        if (mode == 1) {
            // CMC = FAV / 2 in every available row.
            for (int row = 12; row <= 41; ++row) {
                if (row == 15) continue;
                EXPECT_EQ(FindCell(wqc, row, 4)->Number, FindCell(wqc, row, 3)->Number / 2) << row;
            }
        }
    }

    // LibreOffice opens every criteria sheet and reads every cell.
    const std::vector<std::string> files = {Path("w1.wqc.xls"), Path("w2.wqc.xls"), Path("w3.wqc.xls")};
    const test::LibreOfficeCsv converted = test::ConvertWithLibreOffice(dir_, files);
    if (!converted.Started) GTEST_SKIP() << converted.Log;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f]);
        const SheetContents sheet = ReadSheet(files[f]);
        test::ExpectSheetReadAs(sheet, converted.Csv[f], converted.Log);
    }
}

// The copper field of a plain-layout line decides what is recorded: a value, a value below the
// detection limit (negative above -990, run with its magnitude), nothing (0), or a search
// request (-999, recorded as the search's starting value 1E-8).
TEST_F(CriteriaRunTest, ObservedMetalIsRecordedBeforeTheSearch) {
    const std::vector<std::string> plain = LinesOf(test::ReadFile(kModel + "/seawater_samples.txt"));
    const std::string copper[] = {"1.5e-08", "-5e-09", "0", "-999"};
    std::string text = "4\r\n" + plain[1] + "\r\n" + plain[2] + "\r\n";
    for (const std::string& value : copper) {
        std::string line = plain[3];
        const std::size_t at = line.find("1.25893e-08");
        line.replace(at, 11, value);
        text += line + "\r\n";
    }
    const std::string input = dir_.Write("metal.txt", text);
    RecordingConsole console;
    ASSERT_EQ(Run({param_, input, "/Q", "/M", "/K1"}, console), 0) << console.Text();
    const SheetContents wqc = ReadSheet(Path("metal.wqc.xls"));
    const double ugPerMol = static_cast<double>(static_cast<long double>(63.546f) * 1000000.0L);
    const double metal[] = {1.5e-8, 5e-9, 0.0, 1e-8};
    const int censored[] = {0, 1, 0, 0};
    for (int obs = 1; obs <= 4; ++obs) {
        SCOPED_TRACE(copper[obs - 1]);
        EXPECT_NEAR(FindCell(wqc, obs + 11, 6)->Number, metal[obs - 1] * ugPerMol, 1e-12);
        EXPECT_EQ(FindCell(wqc, obs + 11, 9)->Number, censored[obs - 1]);
        // Every sample was searched: the same water gives the same final acute value.
        EXPECT_NEAR(FindCell(wqc, obs + 11, 3)->Number, FindCell(wqc, 12, 3)->Number,
                    FindCell(wqc, 12, 3)->Number * 2e-3);
    }
    // Nothing recorded for the 0: its toxic units are 0 (they would leave the sample out of the
    // benchmark statistics).
    EXPECT_EQ(FindCell(wqc, 14, 7)->Number, 0.0);
}

TEST_F(CriteriaRunTest, MissingDivisorStopsTheRunAtStartUpNamingTheKeyword) {
    const std::string input = dir_.Write("div.tkx", test::ReadFile(kModel + "/criteria_samples.tkx"));
    struct Case {
        const char* name;
        std::string entries;
        const char* mode;
        std::string missing;  // empty: the run goes ahead
    };
    const Case cases[] = {
        {"mode 1 without divisors", "", "/K1", "ACUTE_DIV"},
        {"mode 1 with ACUTE_DIV 0", "[ACUTE_DIV] 0\r\n[CHRONIC_DIV] 3\r\n", "/K1", "ACUTE_DIV"},
        {"mode 1 without CHRONIC_DIV", "[ACUTE_DIV] 2\r\n", "/K1", "CHRONIC_DIV"},
        {"mode 2 without ACUTE_DIV", "[CHRONIC_DIV] 3\r\n", "/K2", "ACUTE_DIV"},
        {"mode 2 needs no CHRONIC_DIV", "[ACUTE_DIV] 2\r\n", "/K2", ""},
        {"mode 3 divides by neither", "", "/K3", ""},
        // A divisor that gives negative, infinite or absurd criteria.
        {"negative ACUTE_DIV", "[ACUTE_DIV] -2\r\n[CHRONIC_DIV] 3\r\n", "/K1", "ACUTE_DIV] -2"},
        {"tiny CHRONIC_DIV", "[ACUTE_DIV] 2\r\n[CHRONIC_DIV] 1e-40\r\n", "/K1", "CHRONIC_DIV] 1E-40"},
        {"infinite ACUTE_DIV", "[ACUTE_DIV] 1e999\r\n", "/K2", "ACUTE_DIV] INF"},
        {"huge ACUTE_DIV", "[ACUTE_DIV] 1e300\r\n", "/K2", "ACUTE_DIV] 1E300"},
        {"the least divisor", "[ACUTE_DIV] 0.000001\r\n[CHRONIC_DIV] 1000000\r\n", "/K1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string param = dir_.Write("div.dat", ParameterFileWith(c.entries));
        fs::remove(Path("div.wqc.xls"));
        RecordingConsole console;
        const int status = Run({param, input, "/W", "/Q", "/M", c.mode}, console);
        if (c.missing.empty()) {
            EXPECT_EQ(status, 0) << console.Text();
            EXPECT_TRUE(fs::exists(Path("div.wqc.xls")));
            continue;
        }
        EXPECT_EQ(status, 1);
        // After the option reader's line on the benchmarks (no /Z given).
        const bool outOfRange = c.missing.find(' ') != std::string::npos;
        EXPECT_EQ(console.Text(),
                  "Not performing FMB calculation.\n\nCriteria mode " + std::string(c.mode).substr(2) +
                      " divides by [" + c.missing +
                      (outOfRange ? ", which is out of range; it must be at least 1E-6 and at most 1000000."
                                  : "], which the parameter file does not set (or sets to 0).") +
                      "\nin " + param + "\n");
        EXPECT_FALSE(fs::exists(Path("div.wqc.xls")));
    }
}

TEST_F(CriteriaRunTest, UnknownMetalIsReportedAndTheRunGoesOnWithZeroValues) {
    // The bundled file with its metal component named Ni.
    std::string text = ParameterFileWith("[ACUTE_DIV] 2\r\n[CHRONIC_DIV] 3.097\r\n");
    text.replace(text.find("\nCu,"), 4, "\nNi,");
    text.replace(text.find("[Metal] Cu"), 10, "[Metal] Ni");
    const std::string param = dir_.Write("ni.dat", text);
    const std::string input = dir_.Write("ni.tkx", test::ReadFile(kModel + "/criteria_samples.tkx"));
    RecordingConsole console;
    ASSERT_EQ(Run({param, input, "/W", "/Q", "/M", "/K1", "/ZD365"}, console), 0) << console.Text();
    const std::string out = console.Text();
    int lines = 0;
    for (std::size_t at = 0; (at = out.find("Need to define another metal WQC\n", at)) != std::string::npos; ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, 30);
    const SheetContents wqc = ReadSheet(Path("ni.wqc.xls"));
    EXPECT_EQ(FindCell(wqc, 10, 6)->Text, "Ni");
    for (int row = 12; row <= 41; ++row) {
        for (int col : {3, 4, 5, 6}) EXPECT_EQ(FindCell(wqc, row, col)->Number, 0.0) << row << " " << col;
        for (int col : {7, 8}) EXPECT_EQ(FindCell(wqc, row, col)->Text, "NA") << row << " " << col;
    }
    // No sample has toxic units: the benchmarks are NA.
    EXPECT_EQ(FindCell(wqc, 7, 4)->Text, "NA");
    EXPECT_EQ(FindCell(wqc, 7, 5)->Text, "NA");
}

TEST_F(CriteriaRunTest, MoreThan1000ObservationsAreRefusedBeforeAnySearch) {
    const std::vector<std::string> plain = LinesOf(test::ReadFile(kModel + "/seawater_samples.txt"));
    for (const int count : {1000, 1001}) {
        SCOPED_TRACE(count);
        std::string text = std::to_string(count) + "\r\n" + plain[1] + "\r\n" + plain[2] + "\r\n";
        // Only the first line is a sample: the run that is refused must read no line of them.
        text += plain[3] + "\r\n";
        const std::string input = dir_.Write("many.txt", text);
        for (const char* name : {"many.wqc.xls", "many.sim.xls", "many.det.xls"}) fs::remove(Path(name));
        RecordingConsole console;
        const int status = Run({param_, input, "/Q", "/M", "/K1", "/O3"}, console);
        if (count == 1000) {
            // Read up to the missing second line, which ends the run.
            EXPECT_EQ(status, 1);
            EXPECT_NE(console.Text().find("Obs 2 of 1000"), std::string::npos) << console.Text().substr(0, 2000);
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(console.Text(),
                  "Not performing FMB calculation.\n\nA criteria run holds at most 1000 observations; "
                  "the observation file announces 1001.\nin " +
                      input + "\n");
        for (const char* name : {"many.wqc.xls", "many.sim.xls", "many.det.xls"})
            EXPECT_FALSE(fs::exists(Path(name))) << name;
    }
}

TEST_F(CriteriaRunTest, FailedBenchmarkStatisticsEndTheRunWithEveryFileFinished) {
    environment_.Benchmarks = [](const CriteriaTables&, int32_t, const BenchmarkSettings&, Console&) {
        BenchmarkResult failed;
        failed.Status = Failure("Brent exceed maximum iterations.", CriteriaCode::NotMinimized);
        return failed;
    };
    const std::string input = dir_.Write("brent.tkx", test::ReadFile(kModel + "/criteria_samples.tkx"));
    RecordingConsole console;
    EXPECT_EQ(Run({param_, input, "/W", "/Q", "/M", "/K1", "/ZD365", "/O3"}, console), 1);
    EXPECT_TRUE(console.Text().ends_with("Brent exceed maximum iterations.\n")) << console.Text();
    for (const char* name : {"brent.wqc.xls", "brent.sim.xls", "brent.det.xls"}) {
        SCOPED_TRACE(name);
        const SheetContents sheet = ReadSheet(Path(name));
        EXPECT_TRUE(sheet.HasEof);
        EXPECT_EQ(LastRow(sheet), std::string(name) == "brent.wqc.xls" ? 11 + 30 : 6 + 30);
    }
    EXPECT_EQ(LinesOf(test::ReadFile(Path("brent.wqc.txt"))).size(), 4u);
}

TEST_F(CriteriaRunTest, StoppedCriteriaRunFinishesTheCriteriaSheet) {
    const std::string input = dir_.Write("stop.tkx", test::ReadFile(kModel + "/criteria_samples.tkx"));
    volatile std::sig_atomic_t stop = 1;
    environment_.StopRequested = &stop;
    RecordingConsole console;
    EXPECT_EQ(Run({param_, input, "/W", "/Q", "/M", "/K1"}, console), 2);
    const SheetContents wqc = ReadSheet(Path("stop.wqc.xls"));
    EXPECT_TRUE(wqc.HasEof);
    EXPECT_EQ(LastRow(wqc), 12);
}

}  // namespace
}  // namespace tkx
