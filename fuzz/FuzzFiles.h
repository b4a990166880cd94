#pragma once
// A scratch folder of its own for each fuzzing process, removed when the process ends, and the
// way the targets hand their input to readers that take file names: the bytes are written to a
// file there first.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tkx::fuzz {

/// The process's scratch folder, made at the first call.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        // A memory file system where there is one: a disk one flushes every rewritten file.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tkx_fuzz_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ::abort();
        static const std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

/// Writes the bytes to the named file of the scratch folder and returns its path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, std::size_t size) {
    const std::string path = (ScratchFolder() / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace tkx::fuzz
