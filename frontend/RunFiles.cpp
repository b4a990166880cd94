#include "frontend/RunFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tkx {

namespace {
// The project path without its extension (a dot in a folder name is no extension).
std::string WithoutExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}
}  // namespace

RunFiles RunFilesFor(const std::string& projectPath, bool criteria) {
    const std::string p = WithoutExtension(projectPath);
    RunFiles files;
    files.Input = p + ".tkx";
    files.Script = p + ".scr";
    files.MainTable = p + ".sim.txt";
    files.DetailTable = p + ".det.txt";
    files.Notes = p + ".notes.txt";
    files.CriteriaSheet = p + ".wqc.xls";
    files.CriteriaText = p + ".wqc.txt";
    files.OutputSheet = p + ".output.xls";
    files.OutputBook = p + ".output.xlsx";
    files.MustBeFree = {p + ".sim.xls", p + ".det.xls", files.OutputSheet, files.OutputBook};
    if (criteria) files.MustBeFree.push_back(files.CriteriaSheet);
    files.Stale = {files.MainTable, files.DetailTable, files.CriteriaSheet, files.Notes};
    return files;
}

std::string FileNameOnly(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileInUse(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (std::filesystem::exists(folder + ".~lock." + FileNameOnly(path) + "#", ec)) return true;
    if (std::filesystem::is_directory(path, ec)) return true;
    // Opened for writing without truncating; the handle is closed at once.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

std::string InUseMessage(const std::string& path) {
    return "The File \"" + FileNameOnly(path) + "\" is open. Please close before running.";
}

std::string CreateProcessErrorText(int errorNumber) {
    return "Create Process Error #" + std::to_string(errorNumber) + ": " + std::strerror(errorNumber);
}

int ErrorNumberOfText(const std::string& errorText) {
    int best = 0;
    std::size_t bestLength = 0;
    for (int number = 1; number < 200; ++number) {
        const std::string text = std::strerror(number);
        if (text.rfind("Unknown error", 0) == 0) continue;
        if (errorText.size() >= text.size() &&
            errorText.compare(errorText.size() - text.size(), text.size(), text) == 0 && text.size() > bestLength) {
            best = number;
            bestLength = text.size();
        }
    }
    return best;
}

}  // namespace tkx
