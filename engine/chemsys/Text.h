#pragma once
// Small text helpers shared by the file readers: trimming, upper case, field splitting and the
// leading-number rule (the number at the start of a text, 0 when there is none).

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "base/Math.h"

namespace tkx {

/// The text without leading and trailing blanks (spaces only, as the file formats define them).
std::string Trim(std::string_view text);

/// Trim without a string of its own: the part of `text` between its leading and trailing blanks.
std::string_view TrimView(std::string_view text);

/// The text with ASCII letters upper-cased.
std::string ToUpper(std::string_view text);

/// Splits text at any character of `delimiters`; a run of delimiters is one split point and
/// delimiters at either end give no empty item. A double quote opens a part that runs to the next
/// double quote; such a field keeps its quotes. Items are not trimmed.
///   FieldSplit("a, \"b c\",,d", " ,") -> {"a", "\"b c\"", "d"}
std::vector<std::string> FieldSplit(std::string_view text, std::string_view delimiters);

/// The decimal number (optional sign, digits, point, exponent) at the start of the text after
/// leading blanks; 0 when the text does not start with one. Trailing text is ignored.
double LeadingNumber(std::string_view text);

/// A plain decimal as the number readers meet it: sign, digits, point, digits.
struct PlainDecimal {
    bool negative = false;
    /// The digits as one whole number; it wraps beyond 19 digits, and is then not used.
    std::uint64_t digits = 0;
    /// The digits, and those after the point.
    int count = 0;
    int fraction = 0;
    /// The value for 1 to 15 digits: the whole number and the power of ten are exact doubles, so
    /// one division rounds correctly, as from_chars rounds.
    double Value() const {
        const double whole = static_cast<double>(digits);
        const double value = fraction > 0 ? whole / kExactPowersOfTen[fraction] : whole;
        return negative ? -value : value;
    }
};

/// Reads a plain decimal from p, before end, and leaves p after it (after the sign alone when no
/// digit follows).
inline PlainDecimal ReadPlainDecimal(const char*& p, const char* end) {
    PlainDecimal d;
    d.negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const auto isDigit = [](char ch) { return static_cast<unsigned char>(ch - '0') < 10; };
    for (; p != end && isDigit(*p); ++p, ++d.count) d.digits = d.digits * 10 + static_cast<std::uint64_t>(*p - '0');
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p, ++d.count, ++d.fraction) {
            d.digits = d.digits * 10 + static_cast<std::uint64_t>(*p - '0');
        }
    }
    return d;
}

/// LeadingNumber and StartsWithNumber of the text in one pass: found tells whether it starts with
/// a number.
double LeadingNumber(std::string_view text, bool& found);

/// True when the text, after leading blanks, starts with a decimal number.
bool StartsWithNumber(std::string_view text);

/// What follows the leading number of the text (all of it after leading blanks when it has none).
std::string_view AfterLeadingNumber(std::string_view text);

/// A file name as the operating system takes it: "\\" and "/" both separate folders, so on
/// systems whose separator is "/" every "\\" becomes "/" ("sub\\p.dat" -> "sub/p.dat").
std::string NativePath(std::string_view name);

/// Reads the next line without its line end, which may be CR LF, LF or CR alone; false at the end
/// of the stream when no character was left.
bool ReadTextLine(std::istream& in, std::string& line);

/// RoundToInt16 of a value that is not a whole number of the 16-bit range.
int16_t RoundedToInt16(double value);

/// Rounds to the nearest integer, ties to even, limited to the 16-bit range. Inline for the
/// common whole numbers, which need no rounding.
inline int16_t RoundToInt16(double value) {
    if (value >= -32768.0 && value <= 32767.0) {
        const auto whole = static_cast<int16_t>(value);
        if (static_cast<double>(whole) == value) return whole;
    }
    return RoundedToInt16(value);
}

/// Rounds to the nearest integer, ties to even, limited to the 32-bit range.
int32_t RoundToInt32(double value);

}  // namespace tkx
