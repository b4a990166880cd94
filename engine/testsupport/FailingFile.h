#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// A file that fills up: the first `limit` bytes reach the named file, every later write fails,
// as on a disk that runs full in the middle of a run. FailingOpener gives it to the run for the
// files whose names end with a given text and plain files for the others.

#include <cstddef>
#include <fstream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace tkx::test {

class FailingFileBuffer final : public std::streambuf {
public:
    FailingFileBuffer(const std::string& name, std::size_t limit) : limit_(limit) {
        file_.open(name, std::ios::out | std::ios::binary | std::ios::trunc);
    }
    bool IsOpen() const { return file_.is_open(); }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::size_t room = limit_ - written_;
        const std::streamsize taken =
            static_cast<std::size_t>(count) < room ? count : static_cast<std::streamsize>(room);
        file_.sputn(text, taken);
        written_ += static_cast<std::size_t>(taken);
        return taken;
    }
    int sync() override { return file_.pubsync(); }

private:
    std::filebuf file_;
    std::size_t limit_;
    std::size_t written_ = 0;
};

class FailingFile final : public std::ostream {
public:
    FailingFile(const std::string& name, std::size_t limit) : std::ostream(nullptr), buffer_(name, limit) {
        rdbuf(&buffer_);
        if (!buffer_.IsOpen()) setstate(std::ios::badbit);
    }

private:
    FailingFileBuffer buffer_;
};

/// An opener (driver/OutputFile.h) whose files named ...`suffix` take `limit` bytes only.
inline auto FailingOpener(std::string suffix, std::size_t limit) {
    return [suffix = std::move(suffix), limit](const std::string& name) -> std::unique_ptr<std::ostream> {
        if (name.ends_with(suffix)) return std::make_unique<FailingFile>(name, limit);
        auto file = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
        if (!file->is_open()) return nullptr;
        return file;
    };
}

}  // namespace tkx::test
