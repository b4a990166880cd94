#include "reports/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tkx {

namespace {

constexpr int kMaxDigits = 15;

// The significant digits (no trailing zeros) and the decimal exponent of |value| written with
// the fewest digits, up to kMaxDigits, that read back as the same double.
void ShortestDigits(double magnitude, std::string& digits, int& exponent) {
    char buffer[64];
    std::string_view text;
    // No decimal of fewer digits than the shortest form that reads back reads back, so the search
    // starts at that form's digit count.
    const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    int fewest = 0;
    for (const char* p = buffer; p != shortest.ptr && *p != 'e'; ++p) fewest += *p >= '0' && *p <= '9' ? 1 : 0;
    fewest = std::clamp(fewest, 1, kMaxDigits);
    for (int precision = fewest; precision <= kMaxDigits; ++precision) {
        const auto written =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, precision - 1);
        text = std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer));
        double back = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (back == magnitude) break;
    }
    // text is "d.dddde[+-]xx" (or "de[+-]xx" for one digit).
    const auto e = text.find('e');
    digits.clear();
    for (char ch : text.substr(0, e)) {
        if (ch != '.') digits += ch;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int parsed = 0;
    const std::string_view expText = text.substr(e + 1);
    const char* first = expText.data();
    if (*first == '+') ++first;
    std::from_chars(first, expText.data() + expText.size(), parsed);
    exponent = parsed;
}

}  // namespace

std::string NumberText(double value) {
    const std::string sign = value < 0 ? "-" : " ";
    if (std::isnan(value)) return " NAN";
    if (std::isinf(value)) return sign + "INF";
    if (value == 0) return " 0";

    std::string digits;
    int exponent = 0;
    ShortestDigits(std::fabs(value), digits, exponent);
    const int count = static_cast<int>(digits.size());

    std::string text;
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else if (count <= exponent + 1) {
            text = digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
        } else {
            text = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                   digits.substr(static_cast<std::size_t>(exponent + 1));
        }
    } else {
        text = digits.substr(0, 1);
        if (count > 1) {
            text += '.';
            text.append(digits, 1, std::string::npos);
        }
        text += 'E';
        text += std::to_string(exponent);
    }
    return sign + text;
}

std::string FloatNumberText(float value) {
    if (!std::isfinite(value)) return NumberText(static_cast<double>(value));
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0.0;
    std::from_chars(buffer, written.ptr, widened);
    return NumberText(widened);
}

}  // namespace tkx
