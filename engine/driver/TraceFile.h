#pragma once
// The run's trace file: one line per traced step, "tag  obs  message", written when the trace
// level is 1 (everything) or equals the tracing routine's level.

#include <cstdint>
#include <string>

#include "console/Trace.h"
#include "driver/OutputFile.h"

namespace tkx {

class TraceFile final : public Trace {
public:
    /// Creates the file through the opener when level > 0; false when it cannot be created.
    bool Open(const std::string& name, int16_t level, const OutputOpener& opener = {});
    bool Wants(int16_t routineLevel) const override { return open_ && (level_ == 1 || level_ == routineLevel); }
    void Write(std::string_view tag, std::string_view message) override;
    std::string Number(double value) const override;
    /// The observation number printed on every line.
    void SetObservation(int32_t obsNumber) { obsNumber_ = obsNumber; }
    /// The file the lines go to, for committing them and for its messages.
    OutputFile& File() { return out_; }
    /// Closes the file; false when its last lines could not be written.
    bool Close() {
        open_ = false;
        return out_.Close();
    }

private:
    OutputFile out_;
    bool open_ = false;
    int16_t level_ = 0;
    int32_t obsNumber_ = 0;
};

/// One trace line without its line end: the tag cut or padded to 4 characters, the observation
/// number right-justified in 6, two blanks, the message.
std::string TraceLine(std::string_view tag, int32_t obsNumber, std::string_view message);

}  // namespace tkx
