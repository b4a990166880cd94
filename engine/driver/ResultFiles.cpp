#include "driver/ResultFiles.h"

#include <filesystem>

namespace tkx {

bool IsOpen(const ResultFile& file) {
    return file.IsSheet ? file.Sheet.out != nullptr : file.Text.is_open();
}

bool CreateText(ResultFile& file, const std::string& name) {
    file.Name = name;
    file.IsSheet = false;
    file.Kept = 0;
    file.Failed = false;
    file.Text.open(name, std::ios::binary | std::ios::trunc);
    return file.Text.is_open();
}

std::ostream* StreamOf(ResultFile& file) {
    if (!IsOpen(file)) return nullptr;
    return file.IsSheet ? file.Sheet.out : &file.Text;
}

bool Commit(ResultFile& file) {
    std::ostream* out = StreamOf(file);
    if (out == nullptr) return !file.Failed;
    if (file.IsSheet && file.Sheet.failed) file.Failed = true;
    if (!file.Failed) {
        out->flush();
        if (!*out) file.Failed = true;
    }
    if (file.Failed) return false;
    const std::streamoff position = out->tellp();
    if (position >= 0) file.Kept = static_cast<std::uintmax_t>(position);
    return true;
}

bool Finish(ResultFile& file) {
    if (!IsOpen(file)) return !file.Failed;
    if (!file.Failed) Commit(file);
    if (file.IsSheet) {
        if (file.Failed) file.Sheet.failed = true;   // no EOF after a partial record
        if (SheetClose(file.Sheet) != 0) file.Failed = true;
    } else {
        file.Text.close();
        if (file.Text.fail()) file.Failed = true;
    }
    if (!file.Failed) return true;

    // Cut the partial row away; a sheet then gets the EOF record that ends its records.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file.Name, ec);
    if (!ec && size > file.Kept) std::filesystem::resize_file(file.Name, file.Kept, ec);
    if (file.IsSheet && !ec) {
        std::ofstream out(file.Name, std::ios::binary | std::ios::app);
        const std::string eof = EncodeEof();
        out.write(eof.data(), static_cast<std::streamsize>(eof.size()));
        out.close();
        if (out.fail()) std::filesystem::resize_file(file.Name, file.Kept, ec);
    }
    return false;
}

}  // namespace tkx
