#include "driver/TraceFile.h"

#include <cstdio>

#include "reports/NumberText.h"
#include "reports/TextTables.h"

namespace tkx {

bool TraceFile::Open(const std::string& name, int16_t level, const OutputOpener& opener) {
    level_ = level;
    if (level <= 0) return true;
    open_ = out_.Open(name, "the trace file", opener);
    return open_;
}

std::string TraceLine(std::string_view tag, int32_t obsNumber, std::string_view message) {
    std::string line(tag.substr(0, 4));
    line.resize(4, ' ');
    char number[16];
    std::snprintf(number, sizeof number, "%6d", static_cast<int>(obsNumber));
    line += number;
    line += "  ";
    line += message;
    return line;
}

void TraceFile::Write(std::string_view tag, std::string_view message) {
    if (!open_) return;
    out_.Stream() << TraceLine(tag, obsNumber_, message) << kLineEnd;
}

std::string TraceFile::Number(double value) const { return NumberText(value); }

}  // namespace tkx
