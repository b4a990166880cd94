#include "reports/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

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

// Appends the general form of |value| = 0.digits x 10^(exponent + 1): `digits` are the
// significant digits, the first not 0 and no trailing zeros.
void AppendForm(std::string& out, std::string_view digits, int exponent) {
    const int count = static_cast<int>(digits.size());
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (count <= exponent + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
        } else {
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exponent + 1));
        }
    } else {
        out += digits.front();
        if (count > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        char buffer[8];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, exponent);
        out.append(buffer, written.ptr);
    }
}

void AppendNumberText(std::string& out, double value) {
    if (std::isnan(value)) {
        out += " NAN";
        return;
    }
    out += value < 0 ? '-' : ' ';
    if (std::isinf(value)) {
        out += "INF";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    std::string digits;
    int exponent = 0;
    ShortestDigits(std::fabs(value), digits, exponent);
    AppendForm(out, digits, exponent);
}

}  // namespace

std::string NumberText(double value) {
    std::string text;
    AppendNumberText(text, value);
    return text;
}

// The float's shortest text (std::to_chars' plain form, fixed or scientific, whichever is
// shorter) has at most 14 significant digits. Every decimal of up to 15 significant digits reads
// as a double of its own, so the widened value's shortest form within 15 digits is that same
// decimal: its digits and exponent are taken straight from the float's text.
void AppendFloatNumberText(std::string& out, float value) {
    if (!std::isfinite(value)) {
        AppendNumberText(out, static_cast<double>(value));
        return;
    }
    if (value == 0.0f) {
        out += " 0";
        return;
    }
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    const char* p = buffer;
    const char* const end = written.ptr;
    out += *p == '-' ? '-' : ' ';
    if (*p == '-') ++p;
    char digits[32];
    int count = 0;
    int integerDigits = -1;  // digits before the point; -1 while no point has been seen
    int leadingZeros = 0;
    int exponent = 0;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.') {
            integerDigits = count + leadingZeros;
        } else if (count == 0 && *p == '0') {
            ++leadingZeros;
        } else {
            digits[count++] = *p;
        }
    }
    if (integerDigits < 0) integerDigits = count + leadingZeros;
    if (p != end) {
        // Scientific: one digit before the point, the exponent after "e".
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        int parsed = 0;
        std::from_chars(p, end, parsed);
        exponent = negative ? -parsed : parsed;
    } else {
        exponent = integerDigits - 1 - leadingZeros;
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    AppendForm(out, std::string_view(digits, static_cast<std::size_t>(count)), exponent);
}

std::string FloatNumberText(float value) {
    std::string text;
    AppendFloatNumberText(text, value);
    return text;
}

}  // namespace tkx
