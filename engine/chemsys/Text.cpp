/*
 * Implements the text helpers for reading files: trimming, splitting, number parsing, line reading
 * and rounding. The number functions share one grammar, set by NumberLength, which decides how
 * many characters belong to a number. LeadingNumber first tries the quick decimal reader from the
 * header and turns to from_chars only for exponents or long digit strings. The two paths must
 * agree on where a number ends, or the value read and the text left by AfterLeadingNumber would no
 * longer match.
 */
#include "chemsys/Text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/Math.h"

namespace tkx {

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

// The result points into the caller's characters and is valid only while they live. Tabs are kept.
// For a text of spaces only, first reaches the end and the result is empty.
std::string_view TrimView(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    std::size_t last = text.size();
    while (last > first && text[last - 1] == ' ') --last;
    return text.substr(first, last - first);
}

// Changes only the bytes a to z, whatever the locale, so other bytes pass through as they are.
std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return out;
}

std::vector<std::string> FieldSplit(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> items;
    std::string current;
    bool inQuotes = false;
    // Tells an empty field from none: a run such as ",," adds nothing, while a pair of quotes with
    // nothing between them still counts as a field.
    bool haveField = false;
    for (char ch : text) {
        // Tested before the delimiters, so a quote always toggles quoting and stays in the field.
        if (ch == '"') {
            inQuotes = !inQuotes;
            current += ch;
            haveField = true;
        } else if (!inQuotes && delimiters.find(ch) != std::string_view::npos) {
            if (haveField) items.push_back(current);
            current.clear();
            haveField = false;
        } else {
            current += ch;
            haveField = true;
        }
    }
    // The last field has no delimiter after it to push it. After an unclosed quote it holds the
    // rest of the text, delimiters included.
    if (haveField) items.push_back(current);
    return items;
}

namespace {

// Length of the number text at the start of `text` (which starts at the sign or first digit),
// or 0 when none is there.
std::size_t NumberLength(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers but "." and "-" are
    // not.
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // A separate index lets the scan fall back when no exponent digit follows: "12e+x" has
        // length 2, and "e+x" is left as trailing text.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++expDigits;
        if (expDigits > 0) i = j;
    }
    return i;
}

// Skips tabs as well as spaces, unlike TrimView.
std::string_view SkipBlanks(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
    return text.substr(first);
}

// The value of a number text without sign (digits, point, exponent, as NumberLength takes it),
// read by from_chars, the texts LeadingNumber's one pass leaves; false when it refuses the text.
bool UnsignedNumberValue(std::string_view number, double& value) {
    value = 0.0;
    // from_chars leaves value unchanged when the result is out of range, so that case has to set
    // it itself.
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the double range: the magnitude is either huge or tiny.
        const auto e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return true;
    }
    return result.ec == std::errc{};
}

}  // namespace

bool StartsWithNumber(std::string_view text) { return NumberLength(SkipBlanks(text)) > 0; }

std::string_view AfterLeadingNumber(std::string_view text) {
    text = SkipBlanks(text);
    return text.substr(NumberLength(text));
}

double LeadingNumber(std::string_view text) {
    bool found = false;
    return LeadingNumber(text, found);
}

double LeadingNumber(std::string_view text, bool& found) {
    // One pass for the common form, plain decimals of at most 15 digits; the rest below.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    // Kept because the reader below moves p past the digits, while the slower path needs the text
    // from its sign onward.
    const char* const start = p;
    const PlainDecimal plain = ReadPlainDecimal(p, end);
    found = plain.count > 0;
    if (plain.count == 0) return 0.0;
    // Requires a digit after the e, with or without a sign, as NumberLength does; "12e" is thus
    // read as plain 12.
    const bool exponent =
        p != end && (*p == 'e' || *p == 'E') &&
        ((p + 1 != end && static_cast<unsigned char>(p[1] - '0') < 10) ||
         (p + 2 < end && (p[1] == '+' || p[1] == '-') && static_cast<unsigned char>(p[2] - '0') < 10));
    // For "-12.50" the digits are 1250 with two after the point, giving 1250 / 100 = 12.5 and then
    // -12.5. Leading zeros count toward the 15 too.
    if (!exponent && plain.count <= 15) return plain.Value();
    const bool negative = plain.negative;
    std::string_view number = text.substr(static_cast<std::size_t>(start - text.data()));
    number = number.substr(0, NumberLength(number));
    // from_chars accepts no plus sign, so either sign is dropped here and a minus is applied again
    // at the end. At least one digit was found, so the text is not empty.
    if (number.front() == '+' || number.front() == '-') number.remove_prefix(1);
    double value = 0.0;
    // A text from_chars refuses reads as 0, without its sign; a huge or tiny one keeps it.
    if (!UnsignedNumberValue(number, value)) return 0.0;
    return negative ? -value : value;
}

std::string NativePath(std::string_view name) {
    std::string path(name);
#ifndef _WIN32
    for (char& ch : path) {
        if (ch == '\\') ch = '/';
    }
#endif
    return path;
}

bool ReadTextLine(std::istream& in, std::string& line) {
    line.clear();
    // The true argument keeps the sentry from skipping leading white space, which belongs to the
    // line.
    const std::istream::sentry ready(in, true);
    if (!ready) return false;
    std::streambuf* buffer = in.rdbuf();
    using Traits = std::streambuf::traits_type;
    // any is false only before the first character. A last line without a line end is therefore
    // still returned, with only eofbit set, and the call after it returns false.
    for (bool any = false;; any = true) {
        const Traits::int_type ch = buffer->sbumpc();
        if (Traits::eq_int_type(ch, Traits::eof())) {
            in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            return any;
        }
        if (ch == '\n') return true;
        if (ch == '\r') {
            // Looks at the next character without taking it, so after a lone CR the start of the
            // following line stays in the stream.
            if (buffer->sgetc() == '\n') buffer->sbumpc();
            return true;
        }
        line.push_back(Traits::to_char_type(ch));
    }
}

namespace {
template <typename Int>
Int RoundToInt(double value) {
    // NaN would pass both range tests below and reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    const double rounded = std::nearbyint(value);
    // Limits are applied before the cast, since converting an out-of-range double is undefined.
    // For 16 bits, 40000 gives 32767; infinities end at the limits too.
    if (rounded <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(rounded);
}
}  // namespace

int16_t RoundedToInt16(double value) { return RoundToInt<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundToInt<int32_t>(value); }

}  // namespace tkx
