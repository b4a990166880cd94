#pragma once
// The engine's run settings and the reader that fills them from the command line or from a
// script file. Command line: the two file names and option groups in any order, e.g.
//   tkx_239 model/cu.dat samples.txt /W /Q/O3 /ZD365
// Script form: tkx_239 /S run.scr, where run.scr holds three lines:
//   model/cu.dat
//   samples.txt
//   /W /Q /O1 /A4 /M  /L /K1

#include <cstdint>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "chemsys/ChemicalSystem.h"
#include "console/Console.h"
#include "criteria/CriteriaRow.h"
#include "driver/OutputForms.h"
#include "solver/OrganicModel.h"

namespace tkx {

/// Every option of a run. Flags are off and numbers 0 unless an option sets them.
struct RunSettings {
    std::string ParamFile;
    std::string InputFile;
    /// Script line 3, upper-cased; empty in command-line form.
    std::string ScriptOptions;
    /// The script file's name; empty in command-line form.
    std::string ScriptFile;
    std::string VersionText = "2.39, build 2016-06-15";
    /// The form of the result tables (driver/OutputForms.h).
    OutputForm OutputFormat = OutputForm::Text;
    /// 0..5; 0 behaves as 1.
    int16_t ConvLevel = 0;
    /// 0..4; 0 behaves as 4.
    int16_t SearchAlgorithm = 0;
    int16_t TraceLevel = 0;
    bool Quiet = false;
    bool VeryQuiet = false;
    bool WindowsInput = false;
    bool ForceToxicity = false;
    bool ExtraLA50 = false;
    bool ExtraParamFile = false;
    bool ExtraAlColumns = false;
    bool InputOnly = false;
    bool ScaleBLSites = false;
    bool LA50File = false;
    bool LA50FileLog = false;
    bool LA50FileAl = false;
    /// The criteria options (/K, /Z, /ZD); Z_EF and D_EF stay 0 until an option sets them.
    CriteriaSettings Criteria;
    /// The organic-matter model's options (/AL, /FE, /PB, /KSAL, the open CO2 system); the fields
    /// of one observation (HAFraction, DOCIndex) are set for each solve, AlMode is where each
    /// observation starts.
    OrganicSettings Organic;
    /// The program's arguments joined by single blanks, as typed.
    std::string CommandTail;
    /// The z value used when none is given or the given one is not above 0.
    double DefaultZ_EF = BuiltInZ_EF;
    /// /NOTES: the observations not computed and why, in <base name>.notes.txt.
    bool Notes = false;
    /// Worker threads of a parallel run (/J); 0 without /J: one thread, each observation starting from the previous one's state.
    int32_t Workers = 0;
    /// /CONTINUE: keep the rows an earlier run of the same files and options wrote and append the rest.
    bool Continue = false;
};

/// The most worker threads /J<n> accepts.
inline constexpr int32_t kMaxWorkers = 1024;

/// The search's convergence criterion of the settings' /C level (0 and levels out of range: /C1).
float SearchConvCriterion(const RunSettings& settings);

/// Reads the program's arguments (argv[1..]) into run settings, reading the script file in
/// script form, and checks that the parameter and input files exist. Console lines of the
/// exceedance options and the usage text go to the console. After the usage or version text it
/// ends with OptionsCode::EndAfterText, a normal end whose message (empty after the usage text)
/// the driver prints.
Outcome ReadOptions(const std::vector<std::string>& args, Console& console, RunSettings& settings);

/// Reads option words alone, as a run that is given its files by other means takes them
/// ("/L /A4 /M", "/K1/ZD365"): every blank-separated part must be an option group, else the
/// failure "Unknown option X."; /S, /H and /V, which name no run, fail as well. The upper-cased
/// words found are returned in words; console lines of the exceedance options go to the console.
Outcome ReadOptionWords(const std::string& text, Console& console, RunSettings& settings,
                        std::vector<std::string>& words);

/// Prints the usage text: every option grouped with its meaning and default, within 80 columns,
/// ending with the version text.
void ShowUsage(Console& console, const std::string& versionText);

/// Every option word the reader accepts (upper case, without the slash); the words that take a
/// value (VER, KSAL, ZD, Z, J) by their start.
std::vector<std::string> AcceptedOptionWords();

/// True when the file system reports the name as an existing file or folder.
bool FileExists(const std::string& name);

}  // namespace tkx
