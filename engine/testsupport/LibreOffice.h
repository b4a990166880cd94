#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// Opens spreadsheet files in LibreOffice (headless) and saves each sheet as CSV (UTF-8), so a
// test can check that LibreOffice reads the cells a writer wrote. Each call uses a profile of
// its own, so tests running in parallel never share one.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ScratchDir.h"

namespace tkx::test {

struct LibreOfficeCsv {
    /// LibreOffice started and converted the control file; false means the check cannot run.
    bool Started = false;
    /// Why it could not run, or LibreOffice's own output.
    std::string Log;
    /// The CSV text of each file, in the order given; empty when LibreOffice did not convert it.
    std::vector<std::string> Csv;
};

inline std::string ShellQuoted(const std::string& text) { return "'" + text + "'"; }

/// The CSV filter of a conversion that writes the cells' values (15 significant digits) rather
/// than their texts as shown.
inline constexpr const char* kLibreOfficeValues = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false";

/// Converts the files in one LibreOffice run; the CSV files go to a folder of `work`. The filter
/// writes the cells as shown unless another is given.
inline LibreOfficeCsv ConvertWithLibreOffice(const ScratchDir& work, const std::vector<std::string>& files,
                                             const std::string& filter = "csv:Text - txt - csv (StarCalc):44,34,76") {
    LibreOfficeCsv result;
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        result.Log = "soffice (LibreOffice) is not on PATH";
        return result;
    }
    // A text file converted in the same call tells a LibreOffice that cannot start apart from
    // one that rejects a sheet.
    const std::string control = work.Write("lo_control.csv", "ok\r\n");
    const std::string out = work.Path("lo_out");
    std::string command = "timeout 300 soffice -env:UserInstallation=file://" + work.Path("lo_profile") +
                          " --headless --norestore --convert-to " + ShellQuoted(filter) + " --outdir " +
                          ShellQuoted(out) + " " + ShellQuoted(control);
    for (const std::string& file : files) command += " " + ShellQuoted(file);
    const std::string logFile = work.Path("lo_log");
    command += " >" + ShellQuoted(logFile) + " 2>&1";
    const int status = std::system(command.c_str());
    if (std::filesystem::exists(logFile)) result.Log = ReadFile(logFile);
    if (!std::filesystem::exists(out + "/lo_control.csv")) {
        result.Log = "soffice cannot start (status " + std::to_string(status) + "): " + result.Log;
        return result;
    }
    result.Started = true;
    for (const std::string& file : files) {
        const std::filesystem::path csv =
            std::filesystem::path(out) / std::filesystem::path(file).filename().replace_extension(".csv");
        result.Csv.push_back(std::filesystem::exists(csv) ? ReadFile(csv.string()) : std::string());
    }
    return result;
}

}  // namespace tkx::test
