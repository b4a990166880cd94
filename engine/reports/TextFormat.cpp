#include "TextFormat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tkx {

namespace {

constexpr int kScientificWidth = 10;
constexpr int kPHWidth = 7;

std::string RightJustify(std::string_view text, int width) {
    if (width <= 0) return {};
    const auto w = static_cast<std::size_t>(width);
    if (text.size() >= w) return std::string(text.substr(0, w));
    std::string cell(w - text.size(), ' ');
    cell += text;
    return cell;
}

// "NAN", "INF" or "-INF" for a value that is not finite.
std::string_view NonFiniteText(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// |value| in scientific notation with `decimals` mantissa decimals, split at the exponent:
// mantissa "1.235", exponent sign '-' and exponent digits "07" (at least two, as printf writes).
struct Scientific {
    std::string_view Mantissa;
    char ExponentSign = '+';
    std::string_view ExponentDigits;
};

Scientific ToScientific(double magnitude, int decimals, char (&buffer)[40]) {
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                       std::chars_format::scientific, decimals);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const auto e = text.find('e');
    Scientific parts;
    parts.Mantissa = text.substr(0, e);
    parts.ExponentSign = text[e + 1];
    parts.ExponentDigits = text.substr(e + 2);
    return parts;
}

}  // namespace

std::string PadField(std::string_view text, std::string_view mask) {
    return RightJustify(text, static_cast<int>(mask.size()));
}

float Log10OrZero(float x) {
    if (x == 0.0f) return 0.0f;
    return std::log10(x);
}

std::string ScientificField(double value) {
    if (!std::isfinite(value)) return RightJustify(NonFiniteText(value), kScientificWidth);
    char buffer[40];
    Scientific parts = ToScientific(std::fabs(value), 3, buffer);
    if (parts.ExponentDigits.size() > 2) {
        // Three exponent digits: one mantissa digit fewer keeps the column width.
        parts = ToScientific(std::fabs(value), 2, buffer);
    }
    std::string field;
    field.reserve(kScientificWidth + 1);
    field += value < 0 ? '-' : ' ';
    field += parts.Mantissa;
    field += 'E';
    field += parts.ExponentSign;
    field += parts.ExponentDigits;
    return field;
}

std::string PHField(float pH) {
    if (!std::isfinite(pH)) return RightJustify(NonFiniteText(pH), kPHWidth);
    if (pH == 0.0f) pH = 0.0f;  // -0 (from -Log10OrZero(1)) prints without a sign
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, pH, std::chars_format::fixed, 4);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    if (text.size() >= static_cast<std::size_t>(kPHWidth)) return std::string(text);
    return RightJustify(text, kPHWidth);
}

std::string LabelCell(std::string_view text, int width) { return RightJustify(text, width); }

std::string NumberCell(double value, int width) {
    std::string cell(static_cast<std::size_t>(width > kScientificWidth ? width - kScientificWidth : 0), ' ');
    cell += ScientificField(value);
    return cell;
}

std::string NACell(int width) { return RightJustify("NA", width < 2 ? 2 : width); }

std::string ObsNumberMask(int number) {
    const std::string digits = std::to_string(number);
    // A wider number widens the field: cutting it would print a different observation number.
    std::string field = digits.size() >= 4 ? digits : RightJustify(digits, 4);
    field += "  ";
    return field;
}

std::string ExponentMask(double value) {
    if (!std::isfinite(value)) return std::string(NonFiniteText(value));
    char buffer[40];
    const Scientific parts = ToScientific(std::fabs(value), 4, buffer);
    std::string_view digits = parts.ExponentDigits;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    std::string text;
    if (value < 0) text += '-';
    text += parts.Mantissa;
    text += 'E';
    text += parts.ExponentSign;
    text += digits;
    return text;
}

}  // namespace tkx
