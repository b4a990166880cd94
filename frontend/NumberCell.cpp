#include "frontend/NumberCell.h"

#include <charconv>
#include <cmath>

#include "frontend/Grid.h"

namespace tkx {

std::optional<double> ParseNumber(std::string_view text) {
    std::string trimmed = Trimmed(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || (trimmed.front() == '+' && digits.front() == '-')) return std::nullopt;
    // from_chars also reads "inf" and "nan"; a cell holds plain decimal numbers only.
    const char first = digits.front() == '-' && digits.size() > 1 ? digits[1] : digits.front();
    if (!(first == '.' || (first >= '0' && first <= '9'))) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tkx
