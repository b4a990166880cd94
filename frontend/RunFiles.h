#pragma once

#include <string>
#include <vector>

namespace tkx {

/// The files of one run, all next to the project file: P is the project path without its
/// extension.
struct RunFiles {
    std::string Input;  ///< P + ".tkx", written by the front end, deleted after the run
    std::string Script;  ///< P + ".scr", written by the front end, deleted after the run
    std::string MainTable;  ///< P + ".sim.txt", the engine's main text table
    std::string DetailTable;  ///< P + ".det.txt", the engine's detail table
    std::string Notes;  ///< P + ".notes.txt", why observations were not computed
    std::string CriteriaSheet;  ///< P + ".wqc.xls", the engine's criteria sheet
    std::string CriteriaText;  ///< P + ".wqc.txt", deleted after the run
    std::string OutputSheet;  ///< P + ".output.xls", written by the front end
    std::string OutputBook;  ///< P + ".output.xlsx", the same sheet as a workbook
    /// The engine's result files a run reads, removed before it starts so that a failed run
    /// cannot leave the previous run's results to be read as its own.
    std::vector<std::string> Stale;
    /// Result files that must not be held open by another program when a run starts.
    std::vector<std::string> MustBeFree;
};

/// The run's files for a project path; `criteria` adds the criteria sheet to MustBeFree.
RunFiles RunFilesFor(const std::string& projectPath, bool criteria);

/// The file name without its folder.
std::string FileNameOnly(const std::string& path);

/// True when the file exists and cannot be opened for writing, or when a spreadsheet program's
/// lock file (".~lock." + name + "#", as LibreOffice writes it) stands beside it.
bool FileInUse(const std::string& path);

/// "The File "name" is open. Please close before running."
std::string InUseMessage(const std::string& path);

/// "Create Process Error #" + number + ": " + the system's text for the number.
std::string CreateProcessErrorText(int errorNumber);

/// The errno that a process start failure reported as `errorText` stands for: the number whose
/// system text ends the message, else 0.
int ErrorNumberOfText(const std::string& errorText);

}  // namespace tkx
