#pragma once
// The engine's general number-to-text form, used in console messages and report headers.

#include <string>

namespace tkx {

/// The shortest decimal text (at most 15 significant digits) that reads back as the value, with
/// one leading blank when the value is not negative. Fixed notation for decimal exponents -5 to
/// 14, otherwise mantissa, "E" and exponent:
///   NumberText(2.5) -> " 2.5", NumberText(-0.1) -> "-0.1", NumberText(1.5e20) -> " 1.5E20",
///   NumberText(1e-8) -> " 1E-8"; NaN and infinities give " NAN", " INF", "-INF".
std::string NumberText(double value);

/// NumberText of a 32-bit value with the float's own shortest digits, so that a stored 0.1 reads
/// " 0.1" and not its binary expansion.
std::string FloatNumberText(float value);

/// Appends FloatNumberText(value) to `out`.
void AppendFloatNumberText(std::string& out, float value);

}  // namespace tkx
