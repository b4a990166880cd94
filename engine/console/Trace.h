#pragma once
// The diagnostic trace: routines write tagged lines when the run's trace level asks for them.
// Level 1 traces everything; another level traces only the routine with that level.

#include <cstdint>
#include <string>
#include <string_view>

namespace tkx {

class Trace {
public:
    virtual ~Trace() = default;
    /// True when lines of a routine with this trace level are written.
    virtual bool Wants(int16_t routineLevel) const = 0;
    /// Writes one line: the 4-character tag, the observation number and the message.
    virtual void Write(std::string_view tag, std::string_view message) = 0;
    /// The value in the engine's general number form.
    virtual std::string Number(double value) const = 0;

    /// Writes the label followed by the value.
    void WriteValue(std::string_view tag, std::string_view label, double value) {
        Write(tag, std::string(label) + Number(value));
    }
};

/// Trace levels of the tracing routines.
inline constexpr int16_t TraceMain = 2;
inline constexpr int16_t TraceFirstGuess = 3;
inline constexpr int16_t TraceSpeciesConc = 4;
inline constexpr int16_t TraceUpdate = 5;
inline constexpr int16_t TraceResidual = 6;
inline constexpr int16_t TraceSolver = 7;
inline constexpr int16_t TraceDetailSheet = 8;

}  // namespace tkx
