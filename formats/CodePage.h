#pragma once
// Conversion between UTF-8 and the single-byte Windows-1252 code page that spreadsheet files
// of the BIFF2 family store their texts in, and that input files written on Windows use.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tkx {

/// One Windows-1252 byte per character of the UTF-8 text: ASCII as is, U+00A0..U+00FF as the
/// same byte, the 27 specials of 0x80-0x9F (such as U+20AC euro) as their byte; every other
/// character and every byte that is not valid UTF-8 becomes "?".
std::string Utf8ToWindows1252(std::string_view utf8);

/// The UTF-8 text of Windows-1252 bytes; the five bytes the code page leaves undefined (0x81,
/// 0x8D, 0x8F, 0x90, 0x9D) become "?".
std::string Windows1252ToUtf8(std::string_view bytes);

/// True when no byte has its high bit set: ASCII, one character a byte. Eight bytes at a time;
/// inline, since the row writers ask it of every label.
inline bool IsAscii(std::string_view bytes) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        high |= word;
    }
    for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

/// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
/// beyond U+10FFFF); ASCII is.
bool IsUtf8(std::string_view bytes);

/// Text read from a file as UTF-8: the bytes as they are when they are UTF-8, else read as
/// Windows-1252 (files written on Windows) and converted.
std::string Utf8OrWindows1252(std::string bytes);

/// True when every character of the UTF-8 text has a Windows-1252 byte (Utf8ToWindows1252 then
/// writes no "?" of its own).
bool FitsWindows1252(std::string_view utf8);

}  // namespace tkx
