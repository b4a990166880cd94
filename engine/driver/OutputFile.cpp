#include "driver/OutputFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace tkx {

std::unique_ptr<std::ostream> OpenFileStream(const std::string& name) {
    auto file = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
    if (!file->is_open()) return nullptr;
    return file;
}

void OutputFile::CountingBuffer::Attach(std::streambuf* target) {
    target_ = target;
    count_ = 0;
}

OutputFile::CountingBuffer::int_type OutputFile::CountingBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (target_ == nullptr) return ch;  // not open: discarded
    if (traits_type::eq_int_type(target_->sputc(traits_type::to_char_type(ch)), traits_type::eof())) {
        return traits_type::eof();
    }
    ++count_;
    return ch;
}

std::streamsize OutputFile::CountingBuffer::xsputn(const char* text, std::streamsize count) {
    if (target_ == nullptr) return count;
    const std::streamsize accepted = target_->sputn(text, count);
    if (accepted > 0) count_ += static_cast<uint64_t>(accepted);
    return accepted;
}

int OutputFile::CountingBuffer::sync() { return target_ == nullptr ? 0 : target_->pubsync(); }

OutputFile::OutputFile() : front_(&buffer_) {}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& name, std::string what, const OutputOpener& opener) {
    Close();
    name_ = name;
    what_ = std::move(what);
    failed_ = false;
    committed_ = 0;
    front_.clear();
    target_ = opener ? opener(name) : OpenFileStream(name);
    if (target_ != nullptr && !target_->good()) target_.reset();
    buffer_.Attach(target_ != nullptr ? target_->rdbuf() : nullptr);
    return target_ != nullptr;
}

bool OutputFile::Commit() {
    if (failed_) return false;
    if (target_ == nullptr) return true;
    front_.flush();
    if (front_.good() && target_->good()) {
        committed_ = buffer_.Count();
        return true;
    }
    failed_ = true;
    CutBack();
    return false;
}

bool OutputFile::Close() {
    if (target_ == nullptr) return !failed_;
    bool ok = Commit();
    if (ok) {
        // A plain file can still fail when it is closed (the last blocks are written then).
        if (auto* file = dynamic_cast<std::ofstream*>(target_.get())) {
            file->close();
            if (file->fail()) {
                failed_ = true;
                ok = false;
                CutBack();
            }
        }
    }
    target_.reset();
    buffer_.Attach(nullptr);
    return ok;
}

void OutputFile::CutBack() {
    // Whatever the stream still holds is given up with it; the file keeps what was committed.
    buffer_.Attach(nullptr);
    target_.reset();
    std::error_code ec;
    if (std::filesystem::is_regular_file(name_, ec) && std::filesystem::file_size(name_, ec) > committed_) {
        std::filesystem::resize_file(name_, committed_, ec);
    }
}

std::string OutputFile::OpenFailureMessage() const { return "Cannot write " + what_ + " " + name_ + "."; }

std::string OutputFile::WriteFailureMessage() const {
    return "Cannot write " + what_ + " " + name_ + " (is the disk full?); the rows written before are kept.";
}

}  // namespace tkx
