/*
 * Converts text between UTF-8 and Windows-1252 and tells which of the two some bytes can be.
 * DecodeUtf8 is the common core of the UTF-8 side: callers loop over a position it moves forward
 * by at least one byte, so they end on any input. What has no counterpart becomes a question mark
 * instead of an error, so callers that must not lose characters ask FitsWindows1252 first.
 */
#include "formats/CodePage.h"

#include <array>
#include <cstdint>

namespace tkx {
namespace {

// Code points of the bytes 0x80-0x9F; 0 where Windows-1252 defines no character.
constexpr std::array<char32_t, 32> kSpecials = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,  // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

// Lies above U+10FFFF, so it cannot be mistaken for a decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at text[pos], advancing pos past it. An invalid sequence
// (bad lead byte, missing continuation, overlong form, surrogate, beyond U+10FFFF) consumes
// one byte and gives kInvalid, so each bad byte turns into one replacement character.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    for (int i = 1; i <= extra; ++i) {
        // Past the end a 0 is used, which fails the continuation test, so a cut-off sequence is
        // handled like a broken one.
        const auto next = pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0;
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        // For C3 98 the lead leaves 3 and the next byte adds 0x18: 3 x 64 + 24 = 0xD8.
        value = (value << 6) | (next & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 80 gives 0, below 0x800; ED A0 80
    // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += 1 + extra;
    return value;
}

char ToWindows1252(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    for (size_t i = 0; i < kSpecials.size(); ++i) {
        if (kSpecials[i] != 0 && kSpecials[i] == code) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Three bytes are enough, since the largest code passed in is 0x2122 from kSpecials.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t code = DecodeUtf8(utf8, pos);
        out += code == kInvalid ? '?' : ToWindows1252(code);
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte <= 0x9F) {
            const char32_t code = kSpecials[byte - 0x80];
            AppendUtf8(out, code == 0 ? U'?' : code);
        } else {
            AppendUtf8(out, byte);
        }
    }
    return out;
}

bool IsUtf8(std::string_view bytes) {
    // ASCII, as most text is, in one pass of words.
    if (IsAscii(bytes)) return true;
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
        } else if (DecodeUtf8(bytes, pos) == kInvalid) {
            return false;
        }
    }
    return true;
}

std::string Utf8OrWindows1252(std::string bytes) {
    // UTF-8 is tried first, as nearly any bytes could be Windows-1252: C3 98 stays as it is, while
    // D8 followed by "r" is converted.
    if (IsUtf8(bytes)) return bytes;
    return Windows1252ToUtf8(bytes);
}

bool FitsWindows1252(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t code = DecodeUtf8(utf8, pos);
        // A real question mark in the text must be let through, because ToWindows1252 also returns
        // one for characters it cannot map.
        if (code == kInvalid || (code != U'?' && ToWindows1252(code) == '?')) return false;
    }
    return true;
}

}  // namespace tkx
