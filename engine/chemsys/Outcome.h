#pragma once
// The result of a step that can fail: success, or a failure with the message to show and where
// it happened (file and line). Readers, the option reader and the solver all return it; callers
// that must tell failures apart look at Code, never at the message text.

#include <cstdint>
#include <string>

namespace tkx {

struct Outcome {
    bool Ok = true;
    /// The kind of failure where callers distinguish kinds (see the producer's codes); 0 otherwise.
    int16_t Code = 0;
    std::string Message;
    /// The file the failure was found in, empty when no file is to blame.
    std::string File;
    /// The 1-based line in File; 0 when the line would not help.
    int32_t Line = 0;

    bool Succeeded() const { return Ok; }
    /// "in FILE, line N", "in FILE", or empty when no file is named.
    std::string Where() const {
        if (File.empty()) return {};
        return Line > 0 ? "in " + File + ", line " + std::to_string(Line) : "in " + File;
    }
};

/// A failure with its message; code tells its kind to callers that need it.
inline Outcome Failure(std::string message, int16_t code = 0) {
    Outcome outcome;
    outcome.Ok = false;
    outcome.Code = code;
    outcome.Message = std::move(message);
    return outcome;
}

/// A failure found in a file, at a line when the line helps.
inline Outcome FailureIn(std::string message, std::string file, int32_t line = 0) {
    Outcome outcome = Failure(std::move(message));
    outcome.File = std::move(file);
    outcome.Line = line;
    return outcome;
}

}  // namespace tkx
