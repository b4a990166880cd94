#include "reports/TextFormat.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Math.h"
#include "formats/CodePage.h"

namespace tkx {

std::string PlainLabel(std::string_view label) { return std::string(PlainLabelView(label)); }

std::string_view PlainLabelView(std::string_view label) {
    auto trimmed = [](std::string_view text) {
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos) return std::string_view();
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    std::string_view text = trimmed(label);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = trimmed(text.substr(1, text.size() - 2));
    return text;
}

namespace {

constexpr int kScientificWidth = 10;
constexpr int kBlankRun = 16;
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
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, decimals);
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
    return Log10(x);
}

namespace {

// Mantissa digits d.ddd and the decimal exponent of a finite non-zero magnitude, rounded to
// four significant digits. Scaling by powers of ten in double arithmetic can misplace a value
// that lies within about 1e-15 of a rounding boundary; the field's tie rule is free.
// detail::PutScientific (TextFormat.h) takes the same steps inline for most values: the two
// must stay in step.
void FourDigits(double magnitude, int& digits, int& exponent) {
    // The decimal exponent from the binary one (log10 2 = 0.30103); off by one at most, which
    // the range check below corrects.
    int binaryExponent = 0;
    uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased != 0) {
        binaryExponent = biased - 1022;  // what frexp gives for a normal value, without its call
    } else {
        std::frexp(magnitude, &binaryExponent);
    }
    // floor((binaryExponent - 1) * log10 2) in integer arithmetic (78913 / 2^18 gives the same
    // floor for every exponent a double has, subnormals included).
    exponent = ((binaryExponent - 1) * 78913) >> 18;
    auto scaled = [&](int e) {
        // magnitude * 10^(3 - e), by exact powers of ten as far as they go
        int shift = 3 - e;
        double value = magnitude;
        while (shift > 22) {
            value *= 1e22;
            shift -= 22;
        }
        while (shift < -22) {
            value /= 1e22;
            shift += 22;
        }
        return shift >= 0 ? value * kExactPowersOfTen[shift] : value / kExactPowersOfTen[-shift];
    };
    double m = scaled(exponent);
    while (m >= 10000.0) {
        ++exponent;
        m = scaled(exponent);
    }
    while (m < 1000.0) {
        --exponent;
        m = scaled(exponent);
    }
    // m lies in [1000, 10000): adding and taking away 2^52 rounds it to a whole number in the
    // current rounding mode, as nearbyint does, without its call.
    constexpr double kWhole = 4503599627370496.0;
    digits = static_cast<int>((m + kWhole) - kWhole);
    if (digits >= 10000) {
        digits /= 10;
        ++exponent;
    }
}

// The number of characters of UTF-8 text (bytes that do not continue a character), and the
// length in bytes of its first `count` characters.
std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}
std::size_t BytesOfCharacters(std::string_view text, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t chars = 0; bytes < text.size(); ++bytes) {
        if ((static_cast<unsigned char>(text[bytes]) & 0xC0) != 0x80 && chars++ == count) break;
    }
    return bytes;
}

// Widths count characters, so that a label with letters beyond ASCII (UTF-8, two or more bytes
// each) takes as many columns as one without, and a cut never splits a character.
char* PutRightJustified(char* out, std::string_view text, int width) {
    if (width <= 0) return out;
    const auto w = static_cast<std::size_t>(width);
    const bool ascii = IsAscii(text);
    const std::size_t length = ascii ? text.size() : CharacterCount(text);
    if (length >= w) {
        const std::size_t bytes = ascii ? w : BytesOfCharacters(text, w);
        std::memcpy(out, text.data(), bytes);
        return out + bytes;
    }
    std::memset(out, ' ', w - length);
    out += w - length;
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

void AppendRightJustified(std::string& out, std::string_view text, int width) {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(std::max(width, 0)) + text.size());
    char* end = PutRightJustified(out.data() + start, text, width);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Blanks for the padding of a cell, written as 16 or 32 at once: the cell's room has 16 to spare.
char* PutBlanks(char* out, int count) {
    if (count <= 0) return out;
    if (count <= kBlankRun) {
        std::memcpy(out, "                ", kBlankRun);
    } else if (count <= 2 * kBlankRun) {
        std::memcpy(out, "                                ", 2 * kBlankRun);
    } else {
        std::memset(out, ' ', static_cast<std::size_t>(count));
    }
    return out + count;
}

// The pH field of a value from 0 to below 100 whose four decimals are not a tie, written as
// PHField writes it: the float times 10^4 is exact in a double (24 + 14 bits), so rounding it to
// a whole number rounds the value itself. False for any other value.
bool PutPlainPH(char*& out, float pH) {
    if (!(pH >= 0.0f && pH < 100.0f)) return false;
    const double scaled = static_cast<double>(pH) * 10000.0;
    constexpr double kWhole = 4503599627370496.0;
    const double whole = (scaled + kWhole) - kWhole;
    if (whole - scaled == 0.5 || scaled - whole == 0.5 || whole >= 1000000.0) return false;
    const auto n = static_cast<int>(whole);
    const int integer = n / 10000;
    const int decimals = n % 10000;
    char* p = out;
    *p++ = integer >= 10 ? static_cast<char>('0' + integer / 10) : ' ';
    *p++ = static_cast<char>('0' + integer % 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + decimals / 1000);
    *p++ = static_cast<char>('0' + decimals / 100 % 10);
    *p++ = static_cast<char>('0' + decimals / 10 % 10);
    *p++ = static_cast<char>('0' + decimals % 10);
    out = p;
    return true;
}

}  // namespace

namespace detail {

char* PutScientificRest(char* out, double value) {
    if (value == 0.0) return PutFourDigits(out, ' ', 0, 0);  // -0 too
    if (!std::isfinite(value)) return PutRightJustified(out, NonFiniteText(value), kScientificWidth);
    const double magnitude = std::fabs(value);
    int digits = 0;
    int exponent = 0;
    FourDigits(magnitude, digits, exponent);
    if (exponent > -100 && exponent < 100) {
        return PutFourDigits(out, value < 0 ? '-' : ' ', static_cast<unsigned>(digits), exponent);
    }
    // Three exponent digits: one mantissa digit fewer keeps the column width.
    char* p = out;
    *p++ = value < 0 ? '-' : ' ';
    char buffer[40];
    const Scientific parts = ToScientific(magnitude, 2, buffer);
    for (const char ch : parts.Mantissa) *p++ = ch;
    *p++ = 'E';
    *p++ = parts.ExponentSign;
    for (const char ch : parts.ExponentDigits) *p++ = ch;
    return p;
}

}  // namespace detail

std::string ScientificField(double value) {
    char field[kCellSlack];
    return std::string(field, detail::PutScientific(field, value));
}

void AppendLabelCell(std::string& row, std::string_view text, int width) { AppendRightJustified(row, text, width); }

// An ASCII label shorter than the cell: its padding at once, then its bytes.
char* PutLabelCell(char* out, std::string_view text, int width) {
    if (width <= 0 || text.size() >= static_cast<std::size_t>(width) || !IsAscii(text)) {
        return PutRightJustified(out, text, width);
    }
    out = PutBlanks(out, width - static_cast<int>(text.size()));
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* PutNACell(char* out, int width) {
    out = PutBlanks(out, width - 2);
    out[0] = 'N';
    out[1] = 'A';
    return out + 2;
}

char* PutPHCell(char* out, float pH, int width) {
    out = PutBlanks(out, width - kPHWidth);
    if (PutPlainPH(out, pH)) return out;
    const std::string field = PHField(pH);
    std::memcpy(out, field.data(), field.size());
    return out + field.size();
}

void AppendNumberCell(std::string& row, double value, int width) {
    const std::size_t start = row.size();
    row.resize(start + static_cast<std::size_t>(std::max(width, kScientificWidth)) + kCellSlack);
    char* end = PutNumberCell(row.data() + start, value, width);
    row.resize(static_cast<std::size_t>(end - row.data()));
}

void AppendNACell(std::string& row, int width) { AppendRightJustified(row, "NA", width < 2 ? 2 : width); }

std::string PHField(float pH) {
    if (!std::isfinite(pH)) return RightJustify(NonFiniteText(pH), kPHWidth);
    if (pH == 0.0f) pH = 0.0f;  // -0 (from -Log10OrZero(1)) prints without a sign
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, pH, std::chars_format::fixed, 4);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    if (text.size() >= static_cast<std::size_t>(kPHWidth)) return std::string(text);
    return RightJustify(text, kPHWidth);
}

std::string LabelCell(std::string_view text, int width) {
    std::string cell;
    AppendRightJustified(cell, text, width);
    return cell;
}

std::string NumberCell(double value, int width) {
    std::string cell;
    AppendNumberCell(cell, value, width);
    return cell;
}

std::string NACell(int width) {
    std::string cell;
    AppendNACell(cell, width);
    return cell;
}

std::string LeftJustify(std::string_view text, int width) {
    if (width <= 0) return {};
    const auto w = static_cast<std::size_t>(width);
    std::string field(text.substr(0, w));
    field.resize(w, ' ');
    return field;
}

std::string ErrorMask(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3E", static_cast<double>(value));
    return text;
}

std::string FixedMask3(double value) {
    if (!std::isfinite(value)) return RightJustify(NonFiniteText(value), 8);
    char text[64];
    std::snprintf(text, sizeof text, "%8.3f", value);
    return text;
}

std::string YearsMask(double value) {
    if (!std::isfinite(value)) return std::string(NonFiniteText(value));
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string field = text;
    // "###.0#": the second decimal only when it is not 0.
    if (field.size() >= 2 && field.back() == '0' && field[field.size() - 2] != '.') field.pop_back();
    return field;
}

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

std::string ScientificMask(long double value, std::string_view mask) {
    const std::size_t firstHash = mask.find('#');
    assert(firstHash != std::string_view::npos);
    std::size_t i = firstHash;
    int hashes = 0;
    while (i < mask.size() && mask[i] == '#') {
        ++hashes;
        ++i;
    }
    int decimals = 0;
    const bool point = i < mask.size() && mask[i] == '.';
    if (point) {
        ++i;
        while (i < mask.size() && mask[i] == '#') {
            ++decimals;
            ++i;
        }
    }
    int carets = 0;
    while (i < mask.size() && mask[i] == '^') {
        ++carets;
        ++i;
    }
    assert(hashes >= 2 && carets >= 3);
    const std::string_view prefix = mask.substr(0, firstHash);
    const std::string_view suffix = mask.substr(i);

    if (!std::isfinite(value)) {
        std::string field(prefix);
        field += RightJustify(NonFiniteText(static_cast<double>(value)), static_cast<int>(i - firstHash));
        field += suffix;
        return field;
    }

    // All the mask's digits in one "d.ddde+x" text; the point then moves right by the extra
    // integer digits, and the exponent down by as many.
    const int integerDigits = hashes - 1;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.*Le", integerDigits + decimals - 1, fabsl(value));
    const std::string_view text(buffer);
    const std::size_t e = text.find('e');
    std::string digits;
    for (char ch : text.substr(0, e)) {
        if (ch != '.') digits += ch;
    }
    int exponent = std::atoi(buffer + e + 1);
    if (value != 0.0L) exponent -= integerDigits - 1;

    std::string field(prefix);
    field += value < 0 ? '-' : ' ';
    field.append(digits, 0, static_cast<std::size_t>(integerDigits));
    if (point) field += '.';
    field.append(digits, static_cast<std::size_t>(integerDigits), std::string::npos);
    field += 'E';
    field += exponent < 0 ? '-' : '+';
    std::string exponentDigits = std::to_string(exponent < 0 ? -exponent : exponent);
    const std::size_t width = static_cast<std::size_t>(carets - 2);
    if (exponentDigits.size() < width) exponentDigits.insert(0, width - exponentDigits.size(), '0');
    field += exponentDigits;
    field += suffix;
    return field;
}

void PadToColumn(std::string& line, int column) {
    const auto target = static_cast<std::size_t>(column > 1 ? column - 1 : 0);
    if (line.size() <= target) {
        line.append(target - line.size(), ' ');
    } else {
        line += ' ';
    }
}

}  // namespace tkx
