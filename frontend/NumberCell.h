#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tkx {

/// The number a cell holds: optional sign, digits, point, exponent, blanks around allowed;
/// nothing when the text is empty, not a number, has trailing text or is not finite.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace tkx
