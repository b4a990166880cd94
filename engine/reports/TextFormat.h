#pragma once
// The fixed-width pieces of the engine's text outputs: right-justified fields, the 10-character
// scientific field of the result tables, the pH field, "NA" cells, and the number masks of the
// LA50 listing and the statistics listing. Every module that prints a number in a fixed layout
// uses these.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/Math.h"

namespace tkx {

/// The text right-justified in a field as wide as the mask: padded on the left with spaces, or
/// cut to the field width keeping its first characters.
///   PadField("12", "#####") -> "   12", PadField("abcdef", "###") -> "abc"
std::string PadField(std::string_view text, std::string_view mask);

/// A label as the data forms of the tables (CSV, sheets, workbooks) hold it: without the
/// padding blanks and the double quotes of the fixed-width observation files.
///   PlainLabel("\"Bothnian Sea        \"") -> "Bothnian Sea", PlainLabel(" S-1 ") -> "S-1"
std::string PlainLabel(std::string_view label);

/// The same as a view into the label.
std::string_view PlainLabelView(std::string_view label);

/// The base-10 logarithm of x, with x = 0 treated as 1 (result 0); NaN for a negative x.
float Log10OrZero(float x);

/// The 10-character scientific field, rounded to 4 significant digits: a sign position (blank,
/// or "-" for negatives), one digit, ".", three digits, "E", the exponent's sign and two digits.
///   ScientificField(1.23456e-7) -> " 1.235E-07", ScientificField(-42) -> "-4.200E+01",
///   ScientificField(0) -> " 0.000E+00" (also for -0).
/// A value whose exponent needs three digits (only 64-bit values below 1E-99 or from 1E+100)
/// keeps the field at 10 characters by giving up one mantissa digit: " 1.00E-300".
/// NaN and infinities are right-justified in the field: "       NAN", "       INF", "      -INF".
std::string ScientificField(double value);

/// The 7-character pH field: two integer positions (a blank for a single-digit pH), ".", four
/// decimals: PHField(8.1f) -> " 8.1000", PHField(10.25f) -> "10.2500". -0 prints as " 0.0000".
/// A value that needs more than two integer positions (or a sign and two digits) widens the
/// field rather than lose digits; NaN and infinities are right-justified: "    NAN".
std::string PHField(float pH);

/// A label or title cell: the UTF-8 text right-justified in `width` characters (not bytes), cut
/// to its first `width` characters when longer. A width of 0 or less gives an empty text.
std::string LabelCell(std::string_view text, int width);

/// A number cell: width - 10 spaces (none when width < 10), then ScientificField(value).
std::string NumberCell(double value, int width);

/// A missing-value cell: "NA" right-justified in `width` characters (just "NA" when width < 2).
std::string NACell(int width);

/// The text left-justified in `width` characters, cut to its first `width` characters.
std::string LeftJustify(std::string_view text, int width);

/// The console mask "0.000E+##": one digit, three decimals, "E", sign and two exponent digits.
std::string ErrorMask(float value);

/// The console mask "####.###": right-justified in 8 characters with three decimals, wider when
/// the value needs it; a value that is not finite is its word right-justified.
std::string FixedMask3(double value);

/// The criteria heading's mask "###.0#" without its padding: at least one decimal, a second
/// one when it is not 0, rounded to two: 1 -> "1.0", 2.5 -> "2.5", 0.0822 -> "0.08",
/// 1.2345 -> "1.23", 1096 -> "1096.0"; NaN and infinities give "NAN", "INF", "-INF".
std::string YearsMask(double value);

/// The same cells appended to a row, without building a text of their own (rows of the result
/// tables are built this way, thousands of cells per second).
void AppendLabelCell(std::string& row, std::string_view text, int width);
void AppendNumberCell(std::string& row, double value, int width);
void AppendNACell(std::string& row, int width);

/// The same cells written at `out`, into room the caller has made, returning the end of what was
/// written; the row writers put whole rows into their buffer this way. A label cell takes at
/// most max(width, 0) + text.size() bytes, a number cell max(width, 10), an NA cell max(width, 2)
/// and a pH cell max(width, 7) + kPHCellExtra; any of these cells may write kCellSlack bytes
/// beyond its end (blanks that the next cell or the caller's cut covers).
char* PutLabelCell(char* out, std::string_view text, int width);
inline char* PutNumberCell(char* out, double value, int width);
char* PutNACell(char* out, int width);
/// The pH field right-justified in `width` characters (PHField after width - 7 blanks).
char* PutPHCell(char* out, float pH, int width);
inline constexpr std::size_t kPHCellExtra = 48;
inline constexpr std::size_t kCellSlack = 16;

namespace detail {

// The row writers' number cells, inline: a table of result rows is mostly these, thousands per
// second. Zero, subnormal and non-finite values, and exponents beyond what one exact power of ten
// scales to four digits, take PutScientificRest.

// The last three mantissa digits "000" .. "999" and the exponent parts "E-99" .. "E+99", four
// bytes each so that each goes in with one copy.
struct FieldPieces {
    char Decimals[1000][4];
    char Exponents[199][4];
};

constexpr FieldPieces MakeFieldPieces() {
    FieldPieces pieces{};
    for (int i = 0; i < 1000; ++i) {
        pieces.Decimals[i][0] = static_cast<char>('0' + i / 100);
        pieces.Decimals[i][1] = static_cast<char>('0' + i / 10 % 10);
        pieces.Decimals[i][2] = static_cast<char>('0' + i % 10);
        pieces.Decimals[i][3] = 'E';
    }
    for (int e = -99; e <= 99; ++e) {
        const int a = e < 0 ? -e : e;
        char* piece = pieces.Exponents[e + 99];
        piece[0] = 'E';
        piece[1] = e < 0 ? '-' : '+';
        piece[2] = static_cast<char>('0' + a / 10);
        piece[3] = static_cast<char>('0' + a % 10);
    }
    return pieces;
}

inline constexpr FieldPieces kFieldPieces = MakeFieldPieces();

/// The 10-character scientific field of any other value (ScientificField's text) at `out`;
/// returns its end. It may write up to 16 bytes.
char* PutScientificRest(char* out, double value);

/// The field of digits 1000..10000 (a whole number of the mantissa times 1000, 10000 carrying
/// into the exponent) and a decimal exponent from -99 to 99 once carried; sign is ' ' or '-'.
inline char* PutFourDigits(char* out, char sign, unsigned digits, int exponent) {
    if (digits >= 10000) {
        digits /= 10;
        ++exponent;
    }
    const unsigned lead = digits / 1000;
    out[0] = sign;
    out[1] = static_cast<char>('0' + lead);
    out[2] = '.';
    std::memcpy(out + 3, kFieldPieces.Decimals[digits - lead * 1000], 4);
    std::memcpy(out + 6, kFieldPieces.Exponents[exponent + 99], 4);
    return out + 10;
}

/// ScientificField(value) at `out`, returning its end; up to 16 bytes may be written.
///
/// The steps are the first ones of the general rounding (TextFormat.cpp, FourDigits) for the
/// values it scales with one exact power of ten: the decimal exponent estimated from the binary
/// one, |value| times (or divided by) 10^(3 - exponent), once more with the exponent one up when
/// that gave 10000 or more. When the result lies in [1000, 10000) the general rounding would stop
/// at the same double with the same exponent, so the digits are the same; anything else goes to
/// the general rounding.
inline char* PutScientific(char* out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // floor((binary exponent - 1) * log10 2), as FourDigits estimates it
    const int estimate = ((biased - 1023) * 78913) >> 18;
    // Estimates from -19 to 24: 3 - estimate and 2 - estimate both lie in -22..22. Zero and
    // subnormal values (biased 0) and those that are not finite (2047) lie far outside.
    if (static_cast<unsigned>(estimate + 19) > 43u) return PutScientificRest(out, value);
    const double magnitude = std::fabs(value);
    int shift = 3 - estimate;
    double m = shift >= 0 ? magnitude * kExactPowersOfTen[shift] : magnitude / kExactPowersOfTen[-shift];
    if (m >= 10000.0) {
        --shift;
        m = shift >= 0 ? magnitude * kExactPowersOfTen[shift] : magnitude / kExactPowersOfTen[-shift];
        if (!(m >= 1000.0)) return PutScientificRest(out, value);
    } else if (!(m >= 1000.0)) {
        return PutScientificRest(out, value);
    }
    // m rounded to a whole number in the current rounding mode, as FourDigits rounds it by adding
    // and taking away 2^52 (numbers from 2^52 to 2^53 are the whole numbers: the addition rounds
    // m so, the subtraction is exact), in one instruction.
    const auto digits = static_cast<unsigned>(std::lrint(m));
    // A value here is not 0, so its sign bit is its sign: ' ' or '-' (13 further).
    return PutFourDigits(out, static_cast<char>(' ' + 13 * static_cast<int>(bits >> 63)), digits, 3 - shift);
}

}  // namespace detail

inline char* PutNumberCell(char* out, double value, int width) {
    if (width <= 26) {
        // The padding as 16 blanks at once (the cell's room and slack take them), then the field
        // at its place.
        std::memcpy(out, "                ", 16);
        if (width > 10) out += width - 10;
    } else {
        std::memset(out, ' ', static_cast<std::size_t>(width - 10));
        out += width - 10;
    }
    return detail::PutScientific(out, value);
}

/// The LA50 listing's observation-number mask "* ####  ": the whole number right-justified and
/// blank-filled in the four "#" positions, then two blanks. A number of more than four
/// characters widens the field instead of being cut: ObsNumberMask(7) -> "   7  ",
/// ObsNumberMask(12345) -> "12345  ".
std::string ObsNumberMask(int number);

/// The LA50 listing's value mask "#.0000E+##": one leading digit, ".", four decimals, "E", the
/// exponent's sign and its digits without leading zeros; rounded to 5 significant digits and
/// preceded by "-" for negatives: 1.2345E-8 -> "1.2345E-8", 0 -> "0.0000E+0",
/// -999 -> "-9.9900E+2", 2.5E+123 -> "2.5000E+123". NaN and infinities give "NAN", "INF", "-INF".
std::string ExponentMask(double value);

/// An exponential number mask of the statistics listings, written as "PRINT USING" masks are:
/// any text before the first "#" is copied, the first "#" is the sign position (blank or "-"),
/// the other "#" before the point are integer digits (at least one), the "#" after the point
/// decimals, and the "^" the exponent: "E", its sign and (carets - 2) digits, more when the
/// exponent needs them. The mantissa is rounded to the digits the mask has.
///   ScientificMask(12.345, "##.###^^^^") -> " 1.235E+01",
///   ScientificMask(-0.5, " ##.######^^^^") -> " -5.000000E-01".
/// NaN and infinities are right-justified in the mask's width: "NAN", "INF", "-INF".
std::string ScientificMask(long double value, std::string_view mask);

/// Pads the console line with blanks so that the next text starts at the 1-based column; a line
/// that already runs past the column gets one blank, so two texts never run together.
void PadToColumn(std::string& line, int column);

}  // namespace tkx
