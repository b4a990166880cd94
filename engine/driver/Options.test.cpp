/*
 * Checks how command-line words and script files become run settings, and how a read ends when it
 * cannot go on. Most tests are tables: a case goes through the fixture's Read, which calls
 * ReadOptions with a fresh console and fresh settings, and the test then compares the outcome, the
 * settings and the console text. Real files in a scratch folder are needed because a read succeeds
 * only when both named files exist. The usage text is tested against the reader's own word list,
 * and later tests reuse it as the expected console output.
 */
#include "driver/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "criteria/NormalDistribution.h"
#include "reports/NumberText.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

namespace fs = std::filesystem;

// A folder of real files for the existence checks: a parameter and an input file with
// lower-case absolute paths.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The blank in this name makes each test that passes param_ also cover a path with a
        // blank, both as one argument and as one line of a script.
        param_ = Write("cu param.dat", "parameters\n");
        input_ = Write("samples.txt", "observations\n");
    }

    std::string Write(const std::string& name, const std::string& content) { return dir_.Write(name, content); }
    std::string PathOf(const std::string& name) const { return dir_.Path(name); }

    // The two files followed by the given options.
    std::vector<std::string> WithFiles(std::vector<std::string> options) const {
        // The options come by value, so the caller's list stays as it was. The files go in front,
        // which leaves an option such as /KSAL as the last argument, with nothing after it to take
        // as its value.
        options.insert(options.begin(), {param_, input_});
        return options;
    }

    // The settings a read produced, with its outcome.
    struct OptionsRead {
        Outcome outcome;
        RunSettings settings;
    };
    // Starts from a new console and default settings, so nothing carries over between the cases of
    // a table. After the call console_ holds the output of this read alone; a test that needs the
    // text of an earlier read must look at it before reading again.
    OptionsRead Read(const std::vector<std::string>& args) {
        console_ = RecordingConsole();
        OptionsRead read;
        // The settings are returned for failed reads too, because several tests check what was
        // stored before the failure was reported.
        read.outcome = ReadOptions(args, console_, read.settings);
        return read;
    }

    test::ScratchDir dir_;
    std::string param_;
    std::string input_;
    RecordingConsole console_;
};

// The version string must equal the reader's own unprefixed version text, because the usage text
// ends with it and the tests compare this result with the console as a whole.
std::string UsageText() {
    RecordingConsole console;
    ShowUsage(console, "2.39, build 2016-06-15");
    return console.Text();
}

// Splits at line feeds and leaves them out of the results. A tail without a line feed is not
// returned but fails the check below: for "a\nb" the loop ends with start at 2 while the size is
// 3. An empty text gives no lines and passes.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text does not end with a line end";
    return lines;
}

// The option words a usage text names: "/WORD" not followed by a letter or digit, and the
// words of a range such as "/C1../C5" or "/G01../G09".
std::set<std::string> NamedOptionWords(const std::string& text) {
    std::set<std::string> words;
    // The match is greedy, so /KSAL gives KSAL and not K. Group 1 leaves out the slash, which is
    // the form AcceptedOptionWords uses. The regex is a named object because the iterator refers
    // to it for the whole loop.
    const std::regex word(R"(/([A-Z][A-Z0-9]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        words.insert((*it)[1]);
    }
    // The first pass has already found both ends of a range; this one fills in the words between
    // them, so /C1../C5 also yields C2, C3 and C4.
    const std::regex range(R"(/([A-Z]+)([0-9]+)\.\./([A-Z]+)([0-9]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), range); it != std::sregex_iterator(); ++it) {
        const std::string prefix = (*it)[1], first = (*it)[2];
        const int from = std::stoi(first), to = std::stoi((*it)[4]);
        // The words below are built from the first prefix alone, so a range whose two ends differ
        // in their letters would yield wrong names.
        EXPECT_EQ((*it)[3], prefix) << it->str();
        for (int k = from; k <= to; ++k) {
            std::string digits = std::to_string(k);
            // Pads to the width of the range's first number: from "01", k = 3 becomes "03" and
            // gives G03, while from "1" it stays "3" and gives C3. The size test comes first
            // because the sizes are unsigned: a range from 9 to 10 would otherwise compute 1 - 2
            // and wrap to a huge count.
            digits.insert(0, first.size() > digits.size() ? first.size() - digits.size() : 0, '0');
            words.insert(prefix + digits);
        }
    }
    return words;
}

TEST(ShowUsage, ListsEveryOptionTheReaderAcceptsWithinEightyColumns) {
    RecordingConsole console;
    ShowUsage(console, "Ver 7.2.39, build 2016-06-15");
    const std::string text = console.Text();
    const std::vector<std::string> lines = Lines(text);
    // Must be an ASSERT, since the lines below use lines[1] and lines.back(), which are undefined
    // on a list that is too short.
    ASSERT_GT(lines.size(), 20u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
    // rfind with position 0 can match only at the start of the line, so this tests a prefix
    // without searching the rest.
    EXPECT_EQ(lines[1].rfind("tkx_239", 0), 0u) << lines[1];
    EXPECT_EQ(text.find("TKX_236"), std::string::npos);
    EXPECT_TRUE(lines.back().ends_with(" Ver 7.2.39, build 2016-06-15")) << lines.back();

    const std::set<std::string> named = NamedOptionWords(text);
    // The comparison goes one way: an accepted word that the text does not name fails here, so a
    // new option needs its line in the usage text.
    for (const std::string& word : AcceptedOptionWords()) EXPECT_TRUE(named.count(word)) << "/" << word;
    // The defaults the reader applies.
    for (const char* fact : {"default /A4", "0.001 (default /C1)",
                             "/O1           text tables .sim.txt, .det.txt (default)", "geometric means (default)"}) {
        EXPECT_NE(text.find(fact), std::string::npos) << fact;
    }
}

// Two ways of ending early share one code. Help, or a command line with nothing but blank
// arguments, prints the usage text and leaves the message empty; /V prints nothing and returns the
// version as the message. Several cases name a file that does not exist, which shows that both
// come before the file checks.
TEST_F(OptionsTest, UsageAndVersionEndTheRunWithoutFileChecks) {
    struct Case {
        std::vector<std::string> args;
        std::string errorText;
        bool usage;
    };
    // /VER puts its own text before the version number: /VER2a is upper-cased to 2A, and "Ver 2A."
    // followed by "2.39, build 2016-06-15" gives the expected message. It works the same whether
    // /V is a separate argument or part of the same group.
    const Case cases[] = {
        {{}, "", true},
        {{"", " "}, "", true},
        {{"/H"}, "", true},
        {{"nofile.dat", "/h"}, "", true},
        {{"/Q/H/O3"}, "", true},
        {{"/H", "/V"}, "", true},
        {{"-h"}, "", true},
        {{"--help"}, "", true},
        {{"nofile.dat", "--HELP"}, "", true},
        {{"/V"}, "TKX 2.39, build 2016-06-15", false},
        {{"/v", "nofile.dat"}, "TKX 2.39, build 2016-06-15", false},
        // The prefix is option text, which is upper-cased.
        {{"/VER2a", "/V"}, "TKX Ver 2A.2.39, build 2016-06-15", false},
        {{"/VER2a/V"}, "TKX Ver 2A.2.39, build 2016-06-15", false},
        // A second /VER is a /V.
        {{"/VER1", "/VER2"}, "TKX Ver 1.2.39, build 2016-06-15", false},
        // Unknown options are only reported once the options have been applied.
        {{"/X", "/V"}, "TKX 2.39, build 2016-06-15", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const OptionsRead result = Read(c.args);
        EXPECT_FALSE(result.outcome.Ok);
        // Ok is false although nothing went wrong, so a caller has to look at the code to
        // recognise this ending.
        EXPECT_EQ(result.outcome.Code, OptionsCode::EndAfterText);
        EXPECT_EQ(result.outcome.Message, c.errorText);
        EXPECT_EQ(console_.Text(), c.usage ? UsageText() : "");
    }
}

TEST_F(OptionsTest, KsAlMustLieBetween7And11) {
    struct Case {
        std::string option;
        std::string errorText;
        double logKsAl;
    };
    // Ends in one blank, and the number brings its own sign column: a blank for 6.9, which makes
    // two blanks, and a minus for -3, which makes one. A /KSAL with no value reads as 0 and fails
    // the range check; 7 and 11 themselves are accepted.
    const std::string message = "Log KsAl should be between 7 and 11. Current value is ";
    const Case cases[] = {
        {"/KSAL7", "", 7.0},
        {"/KSAL11", "", 11.0},
        {"/ksal8.25", "", 8.25},
        {"/KSAL6.9", message + " 6.9", 6.9},
        {"/KSAL11.01", message + " 11.01", 11.01},
        {"/KSAL-3", message + "-3", -3.0},
        {"/KSAL", message + " 0", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const OptionsRead result = Read(WithFiles({c.option}));
        EXPECT_EQ(result.outcome.Ok, c.errorText.empty());
        EXPECT_EQ(result.outcome.Message, c.errorText);
        // The control is switched on and the value stored even when the range check rejects it, so
        // these two checks hold for the failing cases as well.
        EXPECT_TRUE(result.settings.Organic.AlSolubility);
        EXPECT_DOUBLE_EQ(result.settings.Organic.LogKsAl, c.logKsAl);
    }
}

TEST_F(OptionsTest, KsAlWithoutAValueTakesTheNextArgument) {
    struct Case {
        std::vector<std::string> args;
        std::string errorText;
        double logKsAl;
    };
    const std::string message = "Log KsAl should be between 7 and 11. Current value is ";
    const Case cases[] = {
        {{param_, input_, "/KSAL", "8"}, "", 8.0},
        {{"/ksal", "9.5", param_, input_}, "", 9.5},
        {{param_, input_, "/Q/KSAL", "7", "/W"}, "", 7.0},
        {{param_, input_, "/KSAL", "12"}, message + " 12", 12.0},
        // A value of its own, or an option next, leaves the next argument alone.
        {{param_, "/KSAL8", input_}, "", 8.0},
        {{param_, input_, "/KSAL", "/Q"}, message + " 0", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const OptionsRead result = Read(c.args);
        EXPECT_EQ(result.outcome.Message, c.errorText);
        EXPECT_EQ(result.outcome.Ok, c.errorText.empty());
        EXPECT_DOUBLE_EQ(result.settings.Organic.LogKsAl, c.logKsAl);
        // The file names show that the value was really consumed. If "9.5" in the second case were
        // left in the list, it would be taken as the parameter file and param_ would move to the
        // second place.
        if (result.outcome.Ok) {
            EXPECT_EQ(result.settings.ParamFile, param_);
            EXPECT_EQ(result.settings.InputFile, input_);
        }
    }
}

TEST_F(OptionsTest, OptionsSetTheirFields) {
    using Check = std::function<void(const RunSettings&)>;
    struct Case {
        std::vector<std::string> options;
        // Each case brings its own check because the options touch different fields. Several
        // checks also name fields that must stay unchanged, which catches a word being mistaken
        // for a longer or shorter one.
        Check check;
    };
    // Order does not settle each conflict between two words of a kind. /A1 /A3 gives 3 and /A4 /A2
    // gives 4, so neither the first nor the last wins as such; /AL1 /AL2 gives 1, /FE2 /FE0 gives
    // 0 and /KMEDIAN /KMEAN gives 1. A change to the order in which words are tested can therefore
    // change results.
    const Case cases[] = {
        {{},
         [](const RunSettings& s) {
             EXPECT_EQ(s.OutputFormat, OutputForm::Text);
             // This field and SearchAlgorithm stay 0 when no /C or /A word is given, although the
             // usage text shows /C1 and /A4 as defaults. Code that uses the settings has to expect
             // 0 as well as the numbered choices.
             EXPECT_EQ(s.ConvLevel, 0);
             EXPECT_EQ(s.SearchAlgorithm, 0);
             EXPECT_EQ(s.TraceLevel, 0);
             EXPECT_EQ(s.Criteria.CriteriaMode, 0);
             EXPECT_EQ(s.Criteria.FMBStatistic, 1);
             // Z_EF and D_EF are filled in only when a /K1 or /Z word, or a criteria file named in
             // a script, asks for them; a plain run leaves both at zero.
             EXPECT_EQ(s.Criteria.Z_EF, 0.0);
             EXPECT_EQ(s.Criteria.D_EF, 0);
             EXPECT_FALSE(s.Quiet || s.VeryQuiet || s.WindowsInput || s.ForceToxicity || s.ExtraLA50 ||
                          s.ExtraParamFile || s.ExtraAlColumns || s.InputOnly || s.ScaleBLSites || s.LA50File ||
                          s.Criteria.FMBRequested || s.Organic.OpenCO2 || s.Organic.AlSolubility);
             EXPECT_EQ(s.ScriptOptions, "");
             EXPECT_EQ(s.VersionText, "2.39, build 2016-06-15");
         }},
        {{"/F"}, [](const RunSettings& s) { EXPECT_EQ(s.OutputFormat, OutputForm::Text); }},
        {{"/G"}, [](const RunSettings& s) { EXPECT_EQ(s.TraceLevel, 1); }},
        {{"/G00"}, [](const RunSettings& s) { EXPECT_EQ(s.TraceLevel, 0); }},
        {{"/G05"}, [](const RunSettings& s) { EXPECT_EQ(s.TraceLevel, 5); }},
        {{"/g09"}, [](const RunSettings& s) { EXPECT_EQ(s.TraceLevel, 9); }},
        {{"/Q"},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.Quiet);
             EXPECT_FALSE(s.VeryQuiet);
         }},
        {{"/QQ"}, [](const RunSettings& s) { EXPECT_TRUE(s.Quiet && s.VeryQuiet); }},
        {{"/Q/O3"},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.Quiet);
             EXPECT_FALSE(s.VeryQuiet);
             EXPECT_EQ(s.OutputFormat, OutputForm::Sheet);
         }},
        {{"/qq/o4"},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.VeryQuiet);
             EXPECT_EQ(s.OutputFormat, OutputForm::None);
         }},
        {{"/O2"}, [](const RunSettings& s) { EXPECT_EQ(s.OutputFormat, OutputForm::Csv); }},
        {{"/o5"}, [](const RunSettings& s) { EXPECT_EQ(s.OutputFormat, OutputForm::Xlsx); }},
        {{"/O5/O1"}, [](const RunSettings& s) { EXPECT_EQ(s.OutputFormat, OutputForm::Xlsx); }},
        {{"/O3", "/O1"}, [](const RunSettings& s) { EXPECT_EQ(s.OutputFormat, OutputForm::Sheet); }},
        {{"/A1", "/A3"}, [](const RunSettings& s) { EXPECT_EQ(s.SearchAlgorithm, 3); }},
        {{"/A4", "/A2"}, [](const RunSettings& s) { EXPECT_EQ(s.SearchAlgorithm, 4); }},
        {{"/C5", "/C2"}, [](const RunSettings& s) { EXPECT_EQ(s.ConvLevel, 5); }},
        {{"/AL1", "/AL2"}, [](const RunSettings& s) { EXPECT_EQ(s.Organic.AlMode, 1); }},
        {{"/AL2", "/AL0"},
         [](const RunSettings& s) {
             EXPECT_EQ(s.Organic.AlMode, 2);
             // /AL2 starts with the letter of the /A search options and must not be taken for one
             // of them.
             EXPECT_EQ(s.SearchAlgorithm, 0);
         }},
        {{"/FE2", "/FE0", "/PB1"},
         [](const RunSettings& s) {
             EXPECT_EQ(s.Organic.FeMode, 0);
             EXPECT_EQ(s.Organic.PbMode, 1);
         }},
        {{"/CO2"},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.Organic.OpenCO2);
             // /CO2 shares its first letter with the /C convergence levels, so the level has to
             // stay at its default.
             EXPECT_EQ(s.ConvLevel, 0);
         }},
        {{"/E"}, [](const RunSettings& s) { EXPECT_TRUE(s.ExtraLA50); }},
        {{"/E1"}, [](const RunSettings& s) { EXPECT_TRUE(s.ExtraLA50); }},
        {{"/E2"},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.ExtraParamFile);
             // /E and /E1 mean the same, but /E2 and /E3 select other outputs. A reader that
             // accepted /E as a mere prefix would set ExtraLA50 here.
             EXPECT_FALSE(s.ExtraLA50 || s.ExtraAlColumns);
         }},
        {{"/E3"},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.ExtraAlColumns);
             EXPECT_FALSE(s.ExtraLA50 || s.ExtraParamFile);
         }},
        {{"/B2"},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.LA50File && s.LA50FileLog);
             EXPECT_FALSE(s.LA50FileAl);
         }},
        {{"/B3"},
         [](const RunSettings& s) {
             EXPECT_TRUE(s.LA50File && s.LA50FileAl);
             EXPECT_FALSE(s.LA50FileLog);
         }},
        {{"/I", "/L", "/M", "/W"},
         [](const RunSettings& s) { EXPECT_TRUE(s.InputOnly && s.ForceToxicity && s.ScaleBLSites && s.WindowsInput); }},
        {{"/KMEDIAN"}, [](const RunSettings& s) { EXPECT_EQ(s.Criteria.FMBStatistic, 2); }},
        {{"/KMEDIAN", "/KMEAN"}, [](const RunSettings& s) { EXPECT_EQ(s.Criteria.FMBStatistic, 1); }},
        {{"/K3", "/K2"},
         [](const RunSettings& s) {
             EXPECT_EQ(s.Criteria.CriteriaMode, 3);
             // A criteria mode also turns on ForceToxicity, without /L being given.
             EXPECT_TRUE(s.ForceToxicity);
         }},
        // A value ends at its own option word.
        {{"/KSAL7/Q"},
         [](const RunSettings& s) {
             EXPECT_DOUBLE_EQ(s.Organic.LogKsAl, 7.0);
             EXPECT_TRUE(s.Quiet);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const OptionsRead result = Read(WithFiles(c.options));
        // A failed read ends the whole test here, not just this case, so the cases after it are
        // not run. The trace above tells which one stopped it.
        ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
        c.check(result.settings);
    }
}

TEST_F(OptionsTest, ExceedanceOptionsShowAndDeriveZAndD) {
    // Reference values: the 1095-day z is the built-in 3.117085807; 1 / (1 - Phi(3.1)) is 1033.5.
    struct Case {
        std::vector<std::string> options;
        bool fmbRequested;
        int32_t dEF;
        double zEF;
        std::string console;  // "@" stands for the z value of 365 days as computed
    };
    // /ZD gives days and derives z as the normal quantile of 1 - 1/days; /Z gives z and derives
    // the days. For /ZD2 the quantile of 1/2 is 0, which is not a usable z, so z falls back to the
    // default while D_EF keeps its 2. With both words, the given 365 days stay and z becomes the
    // given 3.1, so the two no longer belong together.
    const Case cases[] = {
        {{"/K1"}, false, 1095, BuiltInZ_EF, "Not performing FMB calculation.\n"},
        {{"/ZD365"}, true, 365, 2.7774, "D_EF =  365\nZ_EF = @\n"},
        {{"/zd365.4"}, true, 365, 2.7774, "D_EF =  365\nZ_EF = @\n"},
        {{"/ZD2"}, true, 2, BuiltInZ_EF, "D_EF =  2\nZ_EF =  0\nReverting to default Z_EF =  3.117085807\n"},
        // No digits: D_EF 0 is then derived from the default z.
        {{"/ZD"}, true, 1095, BuiltInZ_EF, "D_EF =  0\nZ_EF =  0\nReverting to default Z_EF =  3.117085807\n"},
        {{"/Z3.1"}, true, 1033, 3.1, "Z_EF =  3.1\n"},
        // Five characters of value at most.
        {{"/Z3.11708"}, true, 1095, 3.117, "Z_EF =  3.117\n"},
        {{"/Z-1"}, true, 1095, BuiltInZ_EF, "Z_EF = -1\nReverting to default Z_EF =  3.117085807\n"},
        {{"/ZD365", "/Z3.1"}, true, 365, 3.1, "D_EF =  365\nZ_EF = @\nZ_EF =  3.1\n"},
        {{"/K1", "/ZD365"}, true, 365, 2.7774, "D_EF =  365\nZ_EF = @\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const OptionsRead result = Read(WithFiles(c.options));
        ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
        const RunSettings& s = result.settings;
        EXPECT_EQ(s.Criteria.FMBRequested, c.fmbRequested);
        // Derived days are rounded, not cut: z = 3.117 gives about 1094.7 and must become 1095,
        // while z = 3.1 gives about 1033.48 and becomes 1033.
        EXPECT_EQ(s.Criteria.D_EF, c.dEF);
        // The tolerance suits the four decimals of 2.7774 and is still narrow enough to tell the
        // shortened 3.117 from the default 3.117085807, which differ by about 8.6e-5.
        EXPECT_NEAR(s.Criteria.Z_EF, c.zEF, 5e-5);
        std::string expected = c.console;
        if (const auto at = expected.find('@'); at != std::string::npos) {
            // Since 1 - 1/365 is 364/365, this is the same z the reader derives, written by the
            // same formatter. The console can then be compared exactly, without fixing its last
            // digits in the table. No expected text holds more than one "@", so one replacement is
            // enough.
            expected.replace(at, 1, NumberText(static_cast<double>(InverseNormalRatio(364, 365))));
        }
        EXPECT_EQ(console_.Text(), expected);
    }
}

TEST_F(OptionsTest, ArgumentsAreOptionGroupsOrFileNames) {
    const std::string mixedCase = Write("Mixed Case.DAT", "x\n");
    // "\\" separates folders: the name reaches a file in a real sub-folder.
    fs::create_directory(PathOf("sub"));
    const std::string inSub = Write("sub/input.txt", "x\n");
    const std::string backslash = PathOf("sub\\input.txt");
    struct Case {
        std::vector<std::string> args;
        std::string errorText;
        std::string paramFile;
        std::string inputFile;
    };
    const std::string help = " not found.  Use /H for Help.";
    // An argument counts as options only if the whole of it can be read that way: /Q/x.txt starts
    // with a valid word but is a file name as a whole. A single unknown word such as /tmp is
    // reported as an option instead. When several things are wrong the order of the checks shows:
    // a surplus file name is reported before an unknown option.
    const Case cases[] = {
        {{param_, input_}, "", param_, input_},
        {{"/Q", param_, "/W", input_, "/O3"}, "", param_, input_},
        {{mixedCase, backslash}, "", mixedCase, inSub},
        // Paths through folders whose names start like options are file names.
        {{"/home/me/p.dat", input_}, "File /home/me/p.dat" + help, "/home/me/p.dat", input_},
        {{param_, "/var/srv/lib/mnt/x.txt"}, "File /var/srv/lib/mnt/x.txt" + help, param_, "/var/srv/lib/mnt/x.txt"},
        {{param_, "/Q/x.txt"}, "File /Q/x.txt" + help, param_, "/Q/x.txt"},
        {{"nofile.dat", input_}, "File nofile.dat" + help, "nofile.dat", input_},
        {{param_, "NOFILE.TXT"}, "File NOFILE.TXT" + help, param_, "NOFILE.TXT"},
        {{param_}, "File " + help, param_, ""},
        {{"/Q"}, "File " + help, "", ""},
        {{param_, input_, "/X"}, "Unknown option /X.", param_, input_},
        {{param_, input_, "/G1"}, "Unknown option /G1.", param_, input_},
        {{param_, input_, "/tmp"}, "Unknown option /tmp.", param_, input_},
        {{param_, input_, "extra.txt", "/X"}, "Too many file names: extra.txt.", param_, input_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const OptionsRead result = Read(c.args);
        EXPECT_EQ(result.outcome.Ok, c.errorText.empty());
        EXPECT_EQ(result.outcome.Message, c.errorText);
        // Both names are stored even when the read fails, in the case they were typed in.
        // Backslashes are already turned into slashes, so the third case ends with inSub and not
        // with the path as given.
        EXPECT_EQ(result.settings.ParamFile, c.paramFile);
        EXPECT_EQ(result.settings.InputFile, c.inputFile);
        EXPECT_EQ(result.settings.ScriptOptions, "");
    }
}

TEST_F(OptionsTest, AMissingFileNameSaysWhatIsExpectedOnALineOfItsOwn) {
    // A missing name leaves the message with two blanks, because an empty name stands between
    // "File " and " not found". The message alone cannot say which file is meant; the hint does,
    // and for a script it names the line to correct. If both are missing, the parameter file is
    // reported first.
    const std::string command = "tkx_239 <parameter file> <observation file> [options]";
    const struct {
        std::vector<std::string> args;
        std::string message;
        std::string hint;
    } cases[] = {
        {{param_}, "File  not found.  Use /H for Help.", "No observation file was given: " + command},
        {{param_, "/W", "/Q"}, "File  not found.  Use /H for Help.", "No observation file was given: " + command},
        {{"/Q"}, "File  not found.  Use /H for Help.", "No parameter file was given: " + command},
        {{"/S", Write("one.scr", param_ + "\n\n/W\n")},
         "File  not found.  Use /H for Help.",
         "Line 2 of the script file must name the observation file."},
        // A name that is given but not found needs no hint.
        {{param_, "nofile.txt"}, "File nofile.txt not found.  Use /H for Help.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const OptionsRead result = Read(c.args);
        EXPECT_FALSE(result.outcome.Ok);
        EXPECT_EQ(result.outcome.Message, c.message);
        EXPECT_EQ(result.outcome.Hint, c.hint);
    }
}

// hardware_concurrency may return 0 when the number of cores is not known; the lower bound turns
// that into 1. Expected counts go through this value, so the tests hold on machines of different
// size: /J8 is expected to give 4 on four cores and 8 on sixteen.
int32_t AllCores() { return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency())); }
// A count of workers as a run takes it: at most the cores, so that memory stays bounded.
int32_t Capped(int32_t n) { return std::min(n, AllCores()); }

TEST_F(OptionsTest, WorkerOptionTakesAllCoresOrAWholeNumberUpTo1024) {
    struct Case {
        std::vector<std::string> options;
        int32_t workers;
    };
    // Without /J the count stays 0, which differs from /J alone, where the cores are filled in.
    // Leading zeros are allowed, so /J007 is 7. Unlike the /A and /O words, a later /J replaces an
    // earlier one even if its number is smaller.
    const Case cases[] = {
        {{}, 0},
        {{"/J"}, AllCores()},
        {{"/j"}, AllCores()},
        {{"/J1"}, 1},
        {{"/j8"}, Capped(8)},
        {{"/J1024"}, Capped(1024)},
        {{"/J007"}, Capped(7)},
        {{"/Q/J4/O2"}, Capped(4)},
        {{"/J/Q"}, AllCores()},
        // The last one given wins.
        {{"/J2", "/J4"}, Capped(4)},
        {{"/J3", "/J"}, AllCores()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const OptionsRead result = Read(WithFiles(c.options));
        ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
        EXPECT_EQ(result.settings.Workers, c.workers);
    }
}

TEST_F(OptionsTest, WorkerCountsOutsideOneTo1024AreUnknownOptions) {
    struct Case {
        std::string option;
        std::string errorText;
    };
    // The long numbers guard against overflow: 4294967297 is 2^32 + 1 and would become an
    // acceptable 1 if cut to 32 bits, and the twenty-digit one does not fit in 64 bits either.
    // Signs, blanks and trailing letters are refused, so the text after /J must be digits alone.
    const Case cases[] = {
        {"/J0", "Unknown option /J0."},
        {"/J00", "Unknown option /J00."},
        {"/J-1", "Unknown option /J-1."},
        {"/J+4", "Unknown option /J+4."},
        {"/Jx", "Unknown option /Jx."},
        {"/J4x", "Unknown option /J4x."},
        {"/J 4", "Unknown option /J 4."},
        {"/J1025", "Unknown option /J1025."},
        {"/J4294967297", "Unknown option /J4294967297."},
        {"/J99999999999999999999", "Unknown option /J99999999999999999999."},
        // In a group the argument is no option group, so it is a (third) file name.
        {"/Q/J0", "Too many file names: /Q/J0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const OptionsRead result = Read(WithFiles({c.option}));
        EXPECT_FALSE(result.outcome.Ok);
        EXPECT_EQ(result.outcome.Message, c.errorText);
        // A refused count must not leave a partly read number behind, for instance the 4 of /J4x.
        EXPECT_EQ(result.settings.Workers, 0);
    }
}

TEST_F(OptionsTest, ScriptOptionLineSetsWorkersAndIgnoresBadCounts) {
    struct Case {
        std::string optionLine;
        int32_t workers;
    };
    const Case cases[] = {
        {"/W /J6 /Q", Capped(6)},
        {"/w /j", AllCores()},
        {"/J12/Q", Capped(12)},
        {"/Q /J1024", Capped(1024)},
        // Bad counts are unknown text, which a script's option line ignores.
        {"/W /J0 /Q", 0},
        {"/W /J-1", 0},
        {"/W /J4X", 0},
        {"/W /J1025", 0},
        {"/W /J0 /J3", Capped(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optionLine);
        // The same script name is written again for each case, so a read sees the current option
        // line only if Write replaces the old content.
        const std::string script = Write("jobs.scr", param_ + "\n" + input_ + "\n" + c.optionLine + "\n");
        const OptionsRead result = Read({"/S", script});
        ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
        EXPECT_EQ(result.settings.Workers, c.workers);
        // Each option line above holds /W or /Q, so this shows that the rest of the line still
        // took effect when its /J was ignored.
        EXPECT_TRUE(result.settings.WindowsInput || result.settings.Quiet);
    }
}

TEST_F(OptionsTest, CommandTailKeepsTheArgumentsAsGiven) {
    const OptionsRead result = Read({param_, input_, "/q", "/O3"});
    // The arguments are joined with single blanks and no quotes, in their original case. As the
    // parameter file's name holds a blank, the tail cannot be split back into the arguments.
    EXPECT_EQ(result.settings.CommandTail, param_ + " " + input_ + " /q /O3");
}

TEST_F(OptionsTest, CriteriaParameterFileNameSelectsCriteriaModeOnlyInScriptForm) {
    const std::string criteria = Write("CuOH5%le.dat", "x\n");
    const OptionsRead direct = Read({criteria, input_});
    ASSERT_TRUE(direct.outcome.Ok) << direct.outcome.Message;
    // The same file given directly leaves the mode at 0. Only the script form draws conclusions
    // from the name, and it then sets ForceToxicity and prints the line that /K1 also prints.
    EXPECT_EQ(direct.settings.Criteria.CriteriaMode, 0);

    const std::string script = Write("run.scr", criteria + "\n" + input_ + "\n/W\n");
    const OptionsRead scripted = Read({"/S", script});
    ASSERT_TRUE(scripted.outcome.Ok) << scripted.outcome.Message;
    EXPECT_EQ(scripted.settings.Criteria.CriteriaMode, 1);
    EXPECT_TRUE(scripted.settings.ForceToxicity);
    EXPECT_EQ(console_.Text(), "Not performing FMB calculation.\n");
}

TEST_F(OptionsTest, ScriptFileGivesNamesAndOptionLine) {
    // As the front end writes it, with Windows line ends and an unused fourth line.
    const std::string script =
        Write("my run.scr", "  " + param_ + "  \r\n" + input_ + "\r\n/w /q /o1 /a4 /m  /L /K1\r\nx\r\n");
    for (const char* slashS : {"/S", "/s"}) {
        SCOPED_TRACE(slashS);
        // The script's name holds a blank and arrives as two arguments. What follows /S is joined
        // with a blank again, giving "my run.scr" in the scratch folder.
        const OptionsRead result = Read({slashS, PathOf("my"), "run.scr"});
        ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
        const RunSettings& s = result.settings;
        EXPECT_EQ(s.ParamFile, param_);
        EXPECT_EQ(s.InputFile, input_);
        // The option line is upper-cased but otherwise kept, including its double blank, while the
        // blanks around the parameter file's name were removed.
        EXPECT_EQ(s.ScriptOptions, "/W /Q /O1 /A4 /M  /L /K1");
        EXPECT_TRUE(s.WindowsInput && s.Quiet && s.ScaleBLSites && s.ForceToxicity);
        EXPECT_FALSE(s.VeryQuiet);
        EXPECT_EQ(s.OutputFormat, OutputForm::Text);
        EXPECT_EQ(s.SearchAlgorithm, 4);
        EXPECT_EQ(s.Criteria.CriteriaMode, 1);
        EXPECT_EQ(s.Criteria.D_EF, 1095);
        EXPECT_EQ(console_.Text(), "Not performing FMB calculation.\n");
    }
}

// The path with every "/" written as "\\".
std::string Backslashed(std::string path) {
    for (char& ch : path) {
        if (ch == '/') ch = '\\';
    }
    return path;
}

// On systems where a backslash is an ordinary character in a file name, these paths would not be
// found as written. The reader has to convert them in three places: arguments, the name after /S
// and the lines inside the script. The settings then hold the slash form.
TEST_F(OptionsTest, FileNamesMayUseBackslashes) {
    fs::create_directory(PathOf("sub"));
    const std::string param = Write("sub/p.dat", "parameters\n");
    const std::string input = Write("sub/s.txt", "observations\n");
    const std::string script = Write("sub/run.scr", Backslashed(param) + "\r\n" + Backslashed(input) + "\r\n/W\r\n");
    const std::vector<std::string> forms[] = {
        {Backslashed(param), Backslashed(input), "/W"},
        {"/S", Backslashed(script)},
    };
    for (const std::vector<std::string>& args : forms) {
        SCOPED_TRACE(testing::PrintToString(args));
        const OptionsRead result = Read(args);
        ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
        EXPECT_EQ(result.settings.ParamFile, param);
        EXPECT_EQ(result.settings.InputFile, input);
        EXPECT_TRUE(result.settings.WindowsInput);
    }
}

TEST_F(OptionsTest, ScriptLinesEndInCrLfLfOrCr) {
    const std::string body[3] = {param_, input_, "/w /qq"};
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (const char* end : ends) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        // CR LF has to count as one line end. If the two characters were taken separately, an
        // empty second line would appear and the input file would have no name.
        const std::string script = Write("ends.scr", body[0] + end + body[1] + end + body[2] + end);
        const OptionsRead result = Read({"/S", script});
        ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
        EXPECT_EQ(result.settings.ParamFile, param_);
        EXPECT_EQ(result.settings.InputFile, input_);
        EXPECT_EQ(result.settings.ScriptOptions, "/W /QQ");
        EXPECT_TRUE(result.settings.VeryQuiet);
    }
}

TEST_F(OptionsTest, ScriptOptionLineIgnoresUnknownTextAndCommandLineOptions) {
    const std::string script = Write("run.scr", param_ + "\n" + input_ + "\n/W /XYZ some words /QQ\n");
    // Only the script's option line counts; arguments before /S are not read.
    const OptionsRead result = Read({"/X", "/O3", "/S", script});
    ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
    EXPECT_TRUE(result.settings.WindowsInput && result.settings.VeryQuiet);
    EXPECT_EQ(result.settings.OutputFormat, OutputForm::Text);
}

TEST_F(OptionsTest, ScriptFailures) {
    struct Case {
        std::string name;
        std::string content;  // no file is written when empty
        std::string errorText;
        bool usage;
    };
    const std::string help = " not found.  Use /H for Help.";
    // The order of the checks shows in the names: a.dat, b.txt, a and b do not exist, yet a
    // missing or empty third line gives the usage text, and /V or a bad /KSAL gives its own
    // message. The file names are checked only after the option line has been dealt with. A script
    // that cannot be found has a message of its own, without the pointer to /H.
    const Case cases[] = {
        {"empty-third.scr", "a.dat\nb.txt\n\n", "", true},
        {"two-lines.scr", "a.dat\nb.txt\n", "", true},
        {"crlf-empty-third.scr", "a.dat\r\nb.txt\r\n\r\n", "", true},
        {"help.scr", "a.dat\nb.txt\n/W /HELP\n", "", true},
        {"missing.scr", "", "File " + PathOf("missing.scr") + " not found.", false},
        {"no-param.scr", "nofile.dat\n" + input_ + "\n/W\n", "File nofile.dat" + help, false},
        {"no-input.scr", param_ + "\nnofile.txt\n/W\n", "File nofile.txt" + help, false},
        {"version.scr", "a\nb\n/w /ver3 /v\n", "TKX Ver 3.2.39, build 2016-06-15", false},
        {"ksal.scr", "a\nb\n/KSAL 12 /W\n", "Log KsAl should be between 7 and 11. Current value is  12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving the file out is what makes the "missing" case; writing an empty file would test
        // a script without lines instead.
        if (!c.content.empty()) Write(c.name, c.content);
        const OptionsRead result = Read({"/S", PathOf(c.name)});
        EXPECT_FALSE(result.outcome.Ok);
        EXPECT_EQ(result.outcome.Message, c.errorText);
        EXPECT_EQ(console_.Text(), c.usage ? UsageText() : "");
    }

    const OptionsRead noName = Read({"/S"});
    EXPECT_EQ(noName.outcome.Message, "File  not found.");

    // A folder passes an existence check but has no text to read, so it needs a message different
    // from that of a missing script.
    fs::create_directory(PathOf("folder.scr"));
    const OptionsRead folder = Read({"/S", PathOf("folder.scr")});
    EXPECT_EQ(folder.outcome.Message, "File " + PathOf("folder.scr") + " could not be read.");
}

TEST_F(OptionsTest, ScriptWrittenInWindows1252NamesItsFilesInUtf8) {
    const std::string param = Write("caf\xC3\xA9.dat", "parameters\n");
    // In Windows-1252 the byte E9 is the letter that UTF-8 writes as C3 A9. E9 followed by a full
    // stop is not valid UTF-8, so the reader can tell the encodings apart. The file on disk has
    // the UTF-8 name, and the read succeeds only if the script's line was converted.
    const std::string script = Write("cp1252.scr", PathOf("caf\xE9.dat") + "\r\n" + input_ + "\r\n/W\r\n");
    const OptionsRead result = Read({"/S", script});
    ASSERT_TRUE(result.outcome.Ok) << result.outcome.Message;
    EXPECT_EQ(result.settings.ParamFile, param);
}

TEST_F(OptionsTest, FileExistsForFilesAndFoldersOnly) {
    EXPECT_TRUE(FileExists(param_));
    // A folder counts as existing, so a true result does not mean that the name can be opened and
    // read as a file.
    EXPECT_TRUE(FileExists(dir_.Folder().string()));
    EXPECT_FALSE(FileExists(PathOf("absent.dat")));
    EXPECT_FALSE(FileExists(""));
    // Here a regular file stands where a folder is needed. The answer must be a plain false, as
    // for an absent name, and not an exception.
    EXPECT_FALSE(FileExists(param_ + "/inside"));
}

}  // namespace
}  // namespace tkx
