#include "formats/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace tkx {
namespace {

struct ConversionCase {
    const char* utf8;
    const char* windows1252;
};

TEST(CodePage, Utf8BecomesOneWindows1252BytePerCharacter) {
    const ConversionCase cases[] = {
        {"Site 7, pH", "Site 7, pH"},
        {"\xC3\x98resund", "\xD8resund"},  // Øresund
        {"\xC2\xA0", "\xA0"},  // no-break space, first of the Latin-1 half
        {"\xC3\xBF", "\xFF"},  // ÿ, last of it
        {"\xE2\x82\xAC", "\x80"},  // €
        {"\xC5\xA0", "\x8A"},  // Š
        {"\xC5\x92", "\x8C"},  // Œ
        {"\xE2\x84\xA2", "\x99"},  // ™
        {"\xC5\xB8", "\x9F"},  // Ÿ
        {"Cu\xC2\xB2\xE2\x81\xBA", "Cu\xB2?"},  // Cu²⁺: superscript plus is not in the page
        {"\xC4\x80", "?"},  // U+0100, just past the Latin-1 half
        {"\xC2\x81", "?"},  // U+0081, a control code the page lacks
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // two CJK characters
        {"\xF0\x9F\x98\x80", "?"},  // a character beyond the BMP
        // Invalid UTF-8: every bad byte is one "?".
        {"a\377b", "a?b"},  // (octal: a hex escape would take the b)
        {"\xC3", "?"},  // sequence cut by the end of the text
        {"a\342\202b", "a??b"},  // sequence cut by an ASCII byte
        {"\xC0\xAF", "??"},  // overlong "/"
        {"\xED\xA0\x80", "???"},  // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
        {"\x80", "?"},  // stray continuation byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.windows1252);
    }
}

TEST(CodePage, EveryDefinedByteSurvivesTheRoundTrip) {
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string one(1, static_cast<char>(byte));
        const bool undefined = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        const std::string utf8 = Windows1252ToUtf8(one);
        if (undefined) {
            EXPECT_EQ(utf8, "?");
        } else {
            EXPECT_EQ(Utf8ToWindows1252(utf8), one);
        }
    }
}

TEST(CodePage, Windows1252TextReadsBackAsUtf8) {
    EXPECT_EQ(Windows1252ToUtf8("\xD8resund \x80 5"), "\xC3\x98resund \xE2\x82\xAC 5");
    EXPECT_EQ(Windows1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// Input files are read as UTF-8 when their bytes are UTF-8 and as Windows-1252 otherwise, so a
// label written on Windows ("Øresund" as byte D8) reaches the outputs as its characters.
TEST(CodePage, InputTextIsUtf8OrElseWindows1252) {
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
        std::string text;
    } cases[] = {
        {"ASCII", "Site 7, pH 8.1", true, "Site 7, pH 8.1"},
        {"UTF-8 stays", "\xC3\x98resund \xE2\x82\xAC", true, "\xC3\x98resund \xE2\x82\xAC"},
        {"Windows-1252 letter", "\xD8resund", false, "\xC3\x98resund"},
        {"Windows-1252 specials", "\x80 \x93x\x94", false, "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"a cut sequence", "ab\xC3", false, "ab\xC3\x83"},
        {"an overlong form", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
        {"a surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"empty", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8);
        EXPECT_EQ(Utf8OrWindows1252(c.bytes), c.text);
        // Whatever was read as Windows-1252 can be written back in it.
        EXPECT_TRUE(FitsWindows1252(Utf8OrWindows1252(c.bytes)));
    }
    EXPECT_TRUE(FitsWindows1252("Is it? \xC3\x98resund \xE2\x82\xAC"));
    EXPECT_FALSE(FitsWindows1252("\xE5\x8C\x97\xE6\xB5\xB7"));  // 北海
    EXPECT_FALSE(
        FitsWindows1252("\xC5\x81\xC3\xB3"
                        "d\xC5\xBA"));  // Łódź: Ł and ź are not in it
}

}  // namespace
}  // namespace tkx
