#include "driver/Options.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "chemsys/Text.h"
#include "criteria/NormalDistribution.h"
#include "formats/CodePage.h"
#include "reports/NumberText.h"

namespace tkx {

namespace {

// Option words as they may stand between the slashes of an option group (upper case). The
// words with a value are matched by their start.
constexpr std::string_view kOptionWords[] = {
    "H",   "S",   "V",   "I",   "L",   "E",   "E1",  "E2",  "E3",  "W",   "Q",   "QQ",      "M",       "F",
    "CO2", "AL0", "AL1", "AL2", "FE0", "FE1", "FE2", "PB0", "PB1", "PB2", "A1",  "A2",      "A3",      "A4",
    "B1",  "B2",  "B3",  "C1",  "C2",  "C3",  "C4",  "C5",  "K1",  "K2",  "K3",  "KMEAN",   "KMEDIAN", "NOTES",
    "G",   "G00", "G01", "G02", "G03", "G04", "G05", "G06", "G07", "G08", "G09", "CONTINUE"};
constexpr std::string_view kValueOptionWords[] = {"VER", "KSAL", "ZD", "Z"};

// The worker count written after /J: a whole number 1..kMaxWorkers, digits only; false for
// anything else (no digits, a sign, letters, 0, too large).
bool WorkerCount(std::string_view digits, int32_t& workers) {
    if (digits.empty()) return false;
    int32_t n = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + (ch - '0');
        if (n > kMaxWorkers) return false;
    }
    if (n < 1) return false;
    workers = n;
    return true;
}

bool IsOptionWord(std::string_view word) {
    if (word == "J") return true;
    if (word.starts_with('J')) {
        int32_t workers = 0;
        return WorkerCount(word.substr(1), workers);
    }
    for (std::string_view option : kOptionWords) {
        if (word == option) return true;
    }
    for (std::string_view option : kValueOptionWords) {
        if (word.starts_with(option)) return true;
    }
    for (const OutputFormEntry& form : OutputForms()) {
        if (word == form.Option.substr(1)) return true;
    }
    return false;
}

// The upper-cased words between the slashes of an argument that starts with "/".
std::vector<std::string> GroupWords(std::string_view arg) {
    std::vector<std::string> words;
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = arg.find('/', start);
        words.push_back(
            ToUpper(arg.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return words;
}

bool IsOptionGroup(std::string_view arg) {
    if (!arg.starts_with('/')) return false;
    for (const std::string& word : GroupWords(arg)) {
        if (!IsOptionWord(word)) return false;
    }
    return true;
}

std::string JoinFrom(const std::vector<std::string>& args, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < args.size(); ++i) {
        if (i > first) text += ' ';
        text += args[i];
    }
    return text;
}

void Blank(std::string& text, std::size_t pos, std::size_t length) {
    for (std::size_t i = pos; i < text.size() && i < pos + length; ++i) text[i] = ' ';
}

// Finds the first occurrence of the option and blanks it; false when it is not there.
bool TakeOption(std::string& text, std::string_view option) {
    const std::size_t pos = text.find(option);
    if (pos == std::string::npos) return false;
    Blank(text, pos, option.size());
    return true;
}

// The text from `start` up to the first of the stop characters (or the end), at most maxLength.
std::string ValueAt(const std::string& text, std::size_t start, std::string_view stops,
                    std::size_t maxLength = std::string::npos) {
    std::size_t end = text.find_first_of(stops, start);
    if (end == std::string::npos) end = text.size();
    return text.substr(start, std::min(end - start, maxLength));
}

// Finds an option written with a value (the text up to a blank or "/"), blanks both and
// returns the value; false when the option is not there.
bool TakeValueOption(std::string& text, std::string_view option, std::string& value,
                     std::size_t maxLength = std::string::npos) {
    const std::size_t pos = text.find(option);
    if (pos == std::string::npos) return false;
    value = ValueAt(text, pos + option.size(), " /", maxLength);
    Blank(text, pos, option.size() + value.size());
    return true;
}

// Lines 1 to 3 of a script file as UTF-8 (a line that is not UTF-8 is Windows-1252), without line
// ends (CR LF, LF or CR); missing lines are empty.
bool ReadScriptLines(const std::string& name, std::array<std::string, 3>& lines) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) return false;
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    for (std::string& line : lines) {
        if (!ReadTextLine(in, line)) break;
        line = Utf8OrWindows1252(std::move(line));
    }
    return !in.bad();
}

// Sets a new exceedance z value and shows it; a value not above 0 gives way to the default.
void SetZ_EF(RunSettings& s, double z, Console& console) {
    s.Criteria.Z_EF = z;
    console.PrintLine("Z_EF = " + NumberText(s.Criteria.Z_EF));
    if (!(s.Criteria.Z_EF > 0)) {
        console.PrintLine("Reverting to default Z_EF = " + NumberText(s.DefaultZ_EF));
        s.Criteria.Z_EF = s.DefaultZ_EF;
    }
}

// The option lookups run over the upper-case option text in a fixed order; each lookup blanks
// what it recognised, which decides overlaps such as /ZD before /Z. A step returns a failure when
// an option ends the run.

// /VER, /V.
Outcome ApplyVersionOptions(std::string& text, RunSettings& s) {
    std::string value;
    if (TakeValueOption(text, "/VER", value)) s.VersionText = "Ver " + value + "." + s.VersionText;
    if (text.find("/V") != std::string::npos) return Failure("TKX " + s.VersionText, OptionsCode::EndAfterText);
    return {};
}

// /KSAL and the solubility and gas controls of the organic-matter model.
Outcome ApplyChemistryOptions(std::string& text, RunSettings& s) {
    if (const std::size_t pos = text.find("/KSAL"); pos != std::string::npos) {
        const std::size_t start = pos + 5;
        std::size_t end = text.find(" /", start);
        if (end == std::string::npos) end = text.size();
        s.Organic.LogKsAl = LeadingNumber(std::string_view(text).substr(start, end - start));
        s.Organic.AlSolubility = true;
        Blank(text, pos, end - pos);
        if (s.Organic.LogKsAl < 7 || s.Organic.LogKsAl > 11) {
            return Failure("Log KsAl should be between 7 and 11. Current value is " + NumberText(s.Organic.LogKsAl),
                           OptionsCode::Invalid);
        }
    }
    if (TakeOption(text, "/AL2")) s.Organic.AlMode = 2;
    if (TakeOption(text, "/AL1")) s.Organic.AlMode = 1;
    TakeOption(text, "/AL0");  // the mode stays as it is
    if (TakeOption(text, "/FE2")) s.Organic.FeMode = 2;
    if (TakeOption(text, "/FE1")) s.Organic.FeMode = 1;
    if (TakeOption(text, "/FE0")) s.Organic.FeMode = 0;
    if (TakeOption(text, "/PB2")) s.Organic.PbMode = 2;
    if (TakeOption(text, "/PB1")) s.Organic.PbMode = 1;
    if (TakeOption(text, "/PB0")) s.Organic.PbMode = 0;
    if (TakeOption(text, "/CO2")) s.Organic.OpenCO2 = true;
    return {};
}

// /CONTINUE, /I, /L, /E.., /W, /Q, /QQ, /M.
void ApplyRunModeOptions(std::string& text, RunSettings& s) {
    if (TakeOption(text, "/CONTINUE")) s.Continue = true;
    if (TakeOption(text, "/NOTES")) s.Notes = true;
    if (TakeOption(text, "/I")) s.InputOnly = true;
    if (TakeOption(text, "/L")) s.ForceToxicity = true;

    if (TakeOption(text, "/E2")) s.ExtraParamFile = true;
    if (TakeOption(text, "/E3")) s.ExtraAlColumns = true;
    if (const std::size_t pos = text.find("/E"); pos != std::string::npos) {
        s.ExtraLA50 = true;
        Blank(text, pos, pos + 2 < text.size() && text[pos + 2] == '1' ? 3 : 2);
    }

    if (TakeOption(text, "/W")) s.WindowsInput = true;
    if (const std::size_t pos = text.find("/Q"); pos != std::string::npos) {
        s.Quiet = true;
        s.VeryQuiet = pos + 2 < text.size() && text[pos + 2] == 'Q';
        Blank(text, pos, s.VeryQuiet ? 3 : 2);
    }
    if (TakeOption(text, "/M")) s.ScaleBLSites = true;
}

// The numbered choices /A, /B, /C, /O: the last one found, in ascending order, wins.
void ApplyNumberedChoices(std::string& text, RunSettings& s) {
    static constexpr std::string_view kAlgorithms[] = {"/A1", "/A2", "/A3", "/A4"};
    for (int16_t n = 1; n <= 4; ++n) {
        if (TakeOption(text, kAlgorithms[n - 1])) s.SearchAlgorithm = n;
    }
    if (TakeOption(text, "/B1")) s.LA50File = true;
    if (TakeOption(text, "/B2")) s.LA50File = s.LA50FileLog = true;
    if (TakeOption(text, "/B3")) s.LA50File = s.LA50FileAl = true;
    static constexpr std::string_view kConvLevels[] = {"/C1", "/C2", "/C3", "/C4", "/C5"};
    for (int16_t n = 1; n <= 5; ++n) {
        if (TakeOption(text, kConvLevels[n - 1])) s.ConvLevel = n;
    }
    for (const OutputFormEntry& form : OutputForms()) {
        if (TakeOption(text, form.Option)) s.OutputFormat = form.Form;
    }
}

// /KMEDIAN, /KMEAN, /K1../K3 and the exceedance frequency /ZD, /Z of the benchmarks.
void ApplyCriteriaOptions(std::string& text, bool scriptForm, RunSettings& s, Console& console) {
    if (TakeOption(text, "/KMEDIAN")) s.Criteria.FMBStatistic = 2;
    if (TakeOption(text, "/KMEAN")) s.Criteria.FMBStatistic = 1;

    // The criteria parameter file selects criteria mode by its name when the front end runs it.
    const bool k1 = TakeOption(text, "/K1");
    if (k1 || (scriptForm && s.ParamFile.find("CuOH5%le") != std::string::npos)) {
        s.Criteria.CriteriaMode = 1;
        s.ForceToxicity = true;
    }
    if (TakeOption(text, "/K2")) {
        s.Criteria.CriteriaMode = 2;
        s.ForceToxicity = true;
    }
    if (TakeOption(text, "/K3")) {
        s.Criteria.CriteriaMode = 3;
        s.ForceToxicity = true;
    }

    std::string value;
    if (TakeValueOption(text, "/ZD", value)) {
        s.Criteria.D_EF = RoundToInt32(LeadingNumber(value));
        s.Criteria.FMBRequested = true;
        console.PrintLine("D_EF = " + NumberText(s.Criteria.D_EF));
        // (D_EF - 1) / D_EF; the lowest 32-bit value has no predecessor, and any D_EF <= 0
        // gives a ratio outside (0, 1) anyway.
        const int32_t below = s.Criteria.D_EF > INT32_MIN ? s.Criteria.D_EF - 1 : s.Criteria.D_EF;
        SetZ_EF(s, static_cast<double>(InverseNormalRatio(below, s.Criteria.D_EF)), console);
    }
    if (TakeValueOption(text, "/Z", value, 5)) {
        s.Criteria.FMBRequested = true;
        SetZ_EF(s, LeadingNumber(value), console);
    }
    if (s.Criteria.CriteriaMode != 0 && !(s.Criteria.Z_EF > 0)) {
        console.PrintLine("Not performing FMB calculation.");
        s.Criteria.Z_EF = s.DefaultZ_EF;
    }
    if (s.Criteria.Z_EF > 0 && s.Criteria.D_EF == 0) {
        const long double exceedance = 1.0L - NormalCDF(s.Criteria.Z_EF, 0.0L, 1.0L);
        s.Criteria.D_EF = RoundToInt32(static_cast<double>(1.0L / exceedance));
    }
}

// /J (all cores) and /J<n>: the last one given wins. A value that is no worker count is ignored
// like other unknown text of a script's option line (on the command line it never gets here).
// More workers than cores computes nothing sooner, and each holds its system and two blocks of
// observations in flight: /J1024 held 524,288 observations. The count is capped at the cores.
void ApplyWorkerOption(std::string& text, RunSettings& s) {
    std::string value;
    while (TakeValueOption(text, "/J", value)) {
        // The cores are counted only for a run that asks for workers (the count reads a file).
        const int32_t cores = std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
        if (value.empty()) {
            s.Workers = cores;
        } else if (int32_t n = 0; WorkerCount(value, n)) {
            s.Workers = std::min(n, cores);
        }
    }
}

// /G, /G00../G09.
void ApplyTraceOption(const std::string& text, RunSettings& s) {
    const std::size_t pos = text.find("/G");
    if (pos == std::string::npos) return;
    static constexpr std::string_view kLevels[] = {"/G00", "/G01", "/G02", "/G03", "/G04",
                                                   "/G05", "/G06", "/G07", "/G08", "/G09"};
    s.TraceLevel = 1;
    for (int16_t n = 0; n <= 9; ++n) {
        if (text.find(kLevels[n], pos) != std::string::npos) {
            s.TraceLevel = n;
            break;
        }
    }
}

Outcome ApplyOptions(std::string text, bool scriptForm, RunSettings& s, Console& console) {
    if (Outcome r = ApplyVersionOptions(text, s); !r.Ok) return r;
    if (Outcome r = ApplyChemistryOptions(text, s); !r.Ok) return r;
    ApplyRunModeOptions(text, s);
    ApplyNumberedChoices(text, s);
    ApplyCriteriaOptions(text, scriptForm, s, console);
    ApplyTraceOption(text, s);
    ApplyWorkerOption(text, s);
    // "/F" is accepted and has no effect.
    return {};
}

// What to give when a file name is missing altogether.
std::string MissingFileHint(bool scriptForm, const std::string& what, int scriptLine) {
    if (scriptForm) {
        return "Line " + std::to_string(scriptLine) + " of the script file must name the " + what + ".";
    }
    return "No " + what + " was given: tkx_239 <parameter file> <observation file> [options]";
}

Outcome Usage(const RunSettings& s, Console& console) {
    ShowUsage(console, s.VersionText);
    return Failure("", OptionsCode::EndAfterText);
}

}  // namespace

Outcome ReadOptions(const std::vector<std::string>& args, Console& console, RunSettings& s) {
    s = RunSettings{};
    s.CommandTail = JoinFrom(args, 0);
    if (Trim(s.CommandTail).empty()) return Usage(s, console);

    // Arguments are option groups or file names; a group holding /S makes the arguments after
    // it the script file's name.
    std::string optionText;
    std::vector<std::string> fileNames;
    std::string firstProblem;
    std::string problemHint;
    bool scriptForm = false;
    bool usage = false;
    std::string scriptName;
    for (std::size_t i = 0; i < args.size() && !scriptForm; ++i) {
        const std::string& arg = args[i];
        if (Trim(arg).empty()) continue;
        if (const std::string word = ToUpper(arg); word == "-H" || word == "--HELP") {
            usage = true;
            continue;
        }
        if (IsOptionGroup(arg)) {
            const std::vector<std::string> words = GroupWords(arg);
            for (const std::string& word : words) {
                if (word == "S") {
                    scriptForm = true;
                    scriptName = NativePath(Trim(JoinFrom(args, i + 1)));
                    break;
                }
                if (word == "H") usage = true;
                if (!optionText.empty()) optionText += ' ';
                optionText += "/" + word;
            }
            // "/KSAL 8": an option line reads the value after the blank, so a /KSAL without a
            // value of its own takes the next argument.
            if (!scriptForm && words.back() == "KSAL" && i + 1 < args.size() && !args[i + 1].starts_with('/')) {
                optionText += " " + args[++i];
            }
            continue;
        }
        if (arg.starts_with('/') && arg.find('/', 1) == std::string::npos) {
            if (firstProblem.empty()) {
                firstProblem = "Unknown option " + arg + ".";
                problemHint = "tkx_239 /H lists every option.";
            }
            continue;
        }
        if (fileNames.size() == 2) {
            if (firstProblem.empty()) firstProblem = "Too many file names: " + arg + ".";
            continue;
        }
        fileNames.push_back(arg);
    }

    if (scriptForm) {
        if (!FileExists(scriptName)) {
            return Failure("File " + scriptName + " not found.", ScriptFileCode::NotFound);
        }
        std::array<std::string, 3> lines;
        if (!ReadScriptLines(scriptName, lines)) {
            return Failure("File " + scriptName + " could not be read.", ScriptFileCode::Unreadable);
        }
        s.ScriptFile = scriptName;
        s.ParamFile = NativePath(Trim(lines[0]));
        s.InputFile = NativePath(Trim(lines[1]));
        s.ScriptOptions = ToUpper(lines[2]);
        optionText = s.ScriptOptions;
        usage = optionText.empty() || optionText.find("/H") != std::string::npos;
        firstProblem.clear();
    } else {
        if (fileNames.size() > 0) s.ParamFile = NativePath(fileNames[0]);
        if (fileNames.size() > 1) s.InputFile = NativePath(fileNames[1]);
    }
    if (usage) return Usage(s, console);

    if (Outcome applied = ApplyOptions(optionText, scriptForm, s, console); !applied.Ok) return applied;
    if (!firstProblem.empty()) {
        Outcome problem = Failure(firstProblem, OptionsCode::Invalid);
        problem.Hint = problemHint;
        return problem;
    }

    if (!FileExists(s.ParamFile)) {
        Outcome missing = Failure("File " + s.ParamFile + " not found.  Use /H for Help.", OptionsCode::FileNotFound);
        if (s.ParamFile.empty()) missing.Hint = MissingFileHint(scriptForm, "parameter file", 1);
        return missing;
    }
    if (!FileExists(s.InputFile)) {
        Outcome missing = Failure("File " + s.InputFile + " not found.  Use /H for Help.", OptionsCode::FileNotFound);
        if (s.InputFile.empty()) missing.Hint = MissingFileHint(scriptForm, "observation file", 2);
        return missing;
    }
    return {};
}

Outcome ReadOptionWords(const std::string& text, Console& console, RunSettings& s, std::vector<std::string>& words) {
    s = RunSettings{};
    s.CommandTail = text;
    words.clear();
    std::string optionText;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t blank = text.find_first_of(" \t", start);
        const std::string arg = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        start = blank == std::string::npos ? text.size() : blank + 1;
        if (arg.empty()) continue;
        // "/KSAL 8" takes the value after the blank, as on the command line.
        if (!words.empty() && words.back() == "KSAL" && !arg.starts_with('/')) {
            optionText += " " + arg;
            continue;
        }
        if (!IsOptionGroup(arg)) return Failure("Unknown option " + arg + ".");
        for (const std::string& word : GroupWords(arg)) {
            if (word == "S" || word == "H" || word == "V") {
                return Failure("The option /" + word + " names no run.");
            }
            words.push_back(word);
            if (!optionText.empty()) optionText += ' ';
            optionText += "/" + word;
        }
    }
    return ApplyOptions(optionText, false, s, console);
}

float SearchConvCriterion(const RunSettings& settings) {
    static constexpr float kConvCrit[] = {0.001f, 0.001f, 0.0001f, 0.00001f, 0.000001f, 0.0000001f};
    return kConvCrit[settings.ConvLevel >= 0 && settings.ConvLevel <= 5 ? settings.ConvLevel : 0];
}

void ShowUsage(Console& console, const std::string& versionText) {
    // Every option word the reader accepts is listed here (a test checks it), grouped by what it
    // controls, with its default, within 80 columns.
    static constexpr std::string_view kLines[] = {
        "",
        "tkx_239: copper speciation, toxicity and water-quality criteria in sea water",
        "",
        "Usage: tkx_239 <parameter file> <observation file> [options]",
        "       tkx_239 /S <script file>  (three lines: the two files, then the options)",
        "       tkx_239 /H, -h or --help   this text",
        "Options are case-insensitive and may be grouped (/Q/O3). Results go next to the",
        "observation file: <stem>.sim.txt, <stem>.det.txt, ... ; TKX.LOG to this folder.",
        "",
        "Observation file",
        "  /W            front end layout (title line \"T_F ...\"); default: plain layout",
        "  /E, /E1       an extra column holds each observation's LA50",
        "  /E2           an extra column names each observation's parameter file",
        "  /E3           two extra columns hold DISS_A and PART_HI (aluminium)",
        "  /I            read the input only, solve nothing: every row reads Incomplete",
        "  /M            scale the biotic-ligand sites by 1E-6 (as the front end does)",
        "",
        "Calculation (default: speciation; a metal value of -990 or below: search)",
        "  /L            every observation is a toxicity search (LC50/EC50)",
        "  /A1 /A2 /A3 /A4  search algorithm: 1 regula falsi, 2 Newton, 3 spline,",
        "                4 polynomial interpolation; default /A4",
        "  /C1../C5      search convergence 0.001 (default /C1), 1E-4 .. 1E-7",
        "",
        "Water-quality criteria (each also sets /L)",
        "  /K1           final acute value, CMC and CCC, toxic units: <stem>.wqc.xls",
        "  /K2           acute HC5 and acute safety factor;  /K3 chronic HC5",
        "  /ZD<days>     monitoring benchmarks, exceeded once in <days> days",
        "  /Z<z>         the same for the z value <z>; none without /Z or /ZD",
        "  /KMEAN        benchmarks from geometric means (default);  /KMEDIAN medians",
        "",
        "Organic-matter model (parameter files with a database file)",
        "  /AL0 /AL1 /AL2  aluminium activity from its hydroxide solubility: 0 never",
        "                (default), 1 once oversaturated, 2 from the start",
        "  /FE0 /FE1 /FE2  the same for iron(III);  /PB0 /PB1 /PB2 for lead",
        "  /CO2          carbonate from open carbon dioxide",
        "  /KSAL<v>      log Ks of aluminium hydroxide, 7 to 11 (default 9.76)",
        "",
        "Result files",
        "  /O1           text tables .sim.txt, .det.txt (default)",
        "  /O2           CSV tables .sim.csv, .det.csv",
        "  /O3           BIFF2 sheets .sim.xls, .det.xls (Excel 2.x)",
        "  /O4           no per-observation tables",
        "  /O5           .xlsx tables .sim.xlsx, .det.xlsx (and .wqc.xlsx with /K)",
        "  /B1           LA50 listing tkx_la50.txt;  /B2 its log10;  /B3 aluminium target",
        "  /NOTES        also <stem>.notes.txt: number and message of each observation",
        "                that was not computed",
        "  /G            trace file <stem>.debug of every routine; /G01../G09 one level,",
        "                /G00 none (default)",
        "",
        "Running",
        "  /Q            quiet console;  /QQ very quiet, seconds to the file \"elapsed\"",
        "  /J, /J<n>     n worker threads (/J: one per core), at most the machine's",
        "                cores; the tables do not depend on n (without /J: one thread)",
        "  /CONTINUE     continue a run that was cut off: check the files already",
        "                written and append the rest",
        "  /V            print the version;  /VER<p> prefix it with <p>",
        "  /F            accepted, no effect",
        "",
    };
    for (std::string_view line : kLines) console.PrintLine(line);
    console.PrintLine("See README.md of this engine.  tkx_239 " + versionText);
}

std::vector<std::string> AcceptedOptionWords() {
    std::vector<std::string> words(std::begin(kOptionWords), std::end(kOptionWords));
    words.insert(words.end(), std::begin(kValueOptionWords), std::end(kValueOptionWords));
    words.push_back("J");
    return words;
}

bool FileExists(const std::string& name) {
    try {
        std::error_code ec;
        return std::filesystem::exists(name, ec);
    } catch (...) {
        return false;
    }
}

}  // namespace tkx
