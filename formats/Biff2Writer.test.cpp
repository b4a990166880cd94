/*
 * Checks the spreadsheet writer at three levels: single records against hand-written bytes, whole
 * streams and files against the concatenated records, and a finished file as LibreOffice reads it.
 * Bytes and Repeat build expected data, SmallSheet supplies one fixed series of operations, and
 * LimitedBuffer plays a disk that fills up after a chosen number of bytes. The failure tests rest
 * on the rule that an error stays with the sheet, so the operation that hits it and those after it
 * return -1. Tests that need /dev/full or soffice skip themselves where these are absent.
 */
#include "formats/Biff2Writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "formats/Csv.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

// Builds the string byte by byte, so zero bytes are kept; a string made from a character literal
// would end at the first one. Values from 128 to 255 can be written as plain ints.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out += static_cast<char>(v);
    return out;
}

struct RecordCase {
    const char* name;
    std::string actual;
    std::string expected;
};

// Each expected string reads as id, data length, data, with both 16-bit fields low byte first. The
// length counts only the data: EOF, which has none, is four bytes long.
TEST(Biff2Writer, RecordsHaveTheirByteLayout) {
    // Font code 64 selects font index 1 and shows up as 0x40 in the second attribute byte.
    const CellStyle title{64, 1, 0, 0};
    const CellStyle criteria{0, 1, 0, 2};
    // Coordinates are given 1-based and expected 0-based: row 7, column 3 appear as 6 and 2, and
    // row 16384 as 16383 = 0x3FFF, stored FF 3F. The integer 1234 is 0x04D2, stored D2 04.
    const RecordCase cases[] = {
        {"BOF", EncodeBof(), Bytes({0x09, 0, 4, 0, 2, 0, 0x0A, 0})},
        {"FORMATCOUNT", EncodeFormatCount(), Bytes({0x1F, 0, 2, 0, 23, 0})},
        {"FORMAT", EncodeFormat("0.000"), Bytes({0x1E, 0, 6, 0, 5}) + "0.000"},
        {"PRINTGRIDLINES on", EncodeGridlines(true), Bytes({0x2B, 0, 2, 0, 1, 0})},
        {"PRINTGRIDLINES off", EncodeGridlines(false), Bytes({0x2B, 0, 2, 0, 0, 0})},
        // 1.5 is 0x3FF8000000000000, 0.75 is 0x3FE8000000000000.
        {"LEFTMARGIN", EncodeMargin(kLeftMargin, 1.5), Bytes({0x26, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {"RIGHTMARGIN", EncodeMargin(kRightMargin, 1.5), Bytes({0x27, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {"TOPMARGIN", EncodeMargin(kTopMargin, 0.75), Bytes({0x28, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x3F})},
        {"BOTTOMMARGIN", EncodeMargin(kBottomMargin, 1.5), Bytes({0x29, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        // 10 points are 200 twips; 18 points 360.
        {"FONT bold underlined", EncodeFont("Arial", 10, 5), Bytes({0x31, 0, 10, 0, 0xC8, 0, 5, 0, 5}) + "Arial"},
        {"FONT italic", EncodeFont("Courier", 18, 2), Bytes({0x31, 0, 12, 0, 0x68, 0x01, 2, 0, 7}) + "Courier"},
        {"COLWIDTH", EncodeColWidth(1, 2, 25), Bytes({0x24, 0, 4, 0, 0, 1, 0x00, 0x19})},
        {"COLWIDTH one column", EncodeColWidth(8, 8, 12), Bytes({0x24, 0, 4, 0, 7, 7, 0x00, 0x0C})},
        {"DEFAULTROWHEIGHT", EncodeRowHeight(16), Bytes({0x25, 0, 2, 0, 0x40, 0x01})},
        {"HEADER", EncodeHeader("TKX 2.39"), Bytes({0x14, 0, 9, 0, 8}) + "TKX 2.39"},
        {"FOOTER", EncodeFooter("\xC3\x98resund"), Bytes({0x15, 0, 8, 0, 7, 0xD8}) + "resund"},
        {"LABEL", EncodeLabel("NA", 7, 3, title), Bytes({0x04, 0, 10, 0, 6, 0, 2, 0, 0, 0x40, 1, 2}) + "NA"},
        {"LABEL empty at row 1, column 1", EncodeLabel("", 1, 1, CellStyle{}),
         Bytes({0x04, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0})},
        {"LABEL font 3, format 23, protection", EncodeLabel("x", 2, 2, CellStyle{192, 2, 3, 23}),
         Bytes({0x04, 0, 9, 0, 1, 0, 1, 0, 3, 0xD7, 2, 1}) + "x"},
        // -2 is 0xC000000000000000; row 300 is stored as 299 = 0x012B.
        {"NUMBER", EncodeNumber(-2.0, 300, 2, criteria),
         Bytes({0x03, 0, 15, 0, 0x2B, 0x01, 1, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0xC0})},
        {"INTEGER", EncodeInteger(1234, 1, 256, CellStyle{}),
         Bytes({0x02, 0, 9, 0, 0, 0, 0xFF, 0, 0, 0, 1, 0xD2, 0x04})},
        {"INTEGER largest", EncodeInteger(65535, 16384, 1, title),
         Bytes({0x02, 0, 9, 0, 0xFF, 0x3F, 0, 0, 0, 0x40, 1, 0xFF, 0xFF})},
        {"EOF", EncodeEof(), Bytes({0x0A, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(Biff2Writer, FileStartsWithBofAndTheTwentyFourFormats) {
    // Spelled out again instead of taken from kFormatTexts, so that a changed, moved or missing
    // entry in that table makes the test fail.
    const char* const formats[] = {
        "General",
        "0",
        "0.000",
        "#,##0",
        "#,##0.00",
        "#,##0\\ \"$\";\\-#,##0\\ \"$\"",
        "#,##0\\ \"$\";[Red]\\-#,##0\\ \"$\"",
        "#,##0.00\\ \"$\";\\-#,##0.00\\ \"$\"",
        "#,##0.00\\ \"$\";[Red]\\-#,##0.00\\ \"$\"",
        "0%",
        "0.00%",
        "0.00E+00",
        "yyyy-mm-dd",
        "dd/\\ mmm\\ yy",
        "dd/\\ mmm",
        "mmm\\ yy",
        "h:mm\\ AM/PM",
        "h:mm:ss\\ AM/PM",
        "hh:mm",
        "hh:mm:ss",
        "dd/mm/yy\\ hh:mm",
        "##0.0E+0",
        "mm:ss",
        "@",
    };
    std::string expected = Bytes({0x09, 0, 4, 0, 2, 0, 0x0A, 0, 0x1F, 0, 2, 0, 23, 0});
    for (const std::string text : formats) {
        // The data length is the text plus its own length byte: "General" gives 8 here and 7 in
        // the next byte. The high byte can be a fixed 0 because the longest of these texts has 34
        // characters.
        expected += Bytes({0x1E, 0, static_cast<int>(text.size() + 1), 0});
        expected += static_cast<char>(text.size());
        expected += text;
    }
    std::ostringstream out;
    SheetFile sheet;
    ASSERT_EQ(SheetAttach(out, sheet), 0);
    EXPECT_EQ(out.str(), expected);
}

// Needed for characters of several UTF-8 bytes, which the count-and-char constructor of
// std::string cannot repeat.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct TextCase {
    const char* name;
    std::string utf8;
    std::string stored;
};

TEST(Biff2Writer, TextsAreStoredInWindows1252AndCutTo255Bytes) {
    const TextCase cases[] = {
        {"code page", "\xC3\x98resund \xE2\x82\xAC", "\xD8resund \x80"},
        {"outside the code page", "Cu\xE2\x81\xBA", "Cu?"},
        {"300 bytes", std::string(300, 'x'), std::string(255, 'x')},
        // 300 two-byte UTF-8 characters are 300 single bytes after conversion, then cut.
        {"300 characters of 600 bytes", Repeat("\xC3\xA9", 300), std::string(255, '\xE9')},
        {"exactly 255", std::string(255, 'y'), std::string(255, 'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length byte every stored text starts with; for 255 bytes it is 0xFF, the largest
        // value it can hold.
        const std::string n(1, static_cast<char>(c.stored.size()));
        // The record's 16-bit length, low byte first. A label with 255 text bytes has 8 + 255 =
        // 263 = 0x0107 data bytes, giving 07 01, so the high byte is exercised as well.
        const auto length = [](size_t data) {
            return Bytes({static_cast<int>(data & 0xFF), static_cast<int>(data >> 8)});
        };
        // The 8 is made up of four coordinate bytes, three attribute bytes and the length byte.
        EXPECT_EQ(EncodeLabel(c.utf8, 1, 1, CellStyle{}),
                  Bytes({0x04, 0}) + length(8 + c.stored.size()) + Bytes({0, 0, 0, 0, 0, 0, 1}) + n + c.stored);
        EXPECT_EQ(EncodeHeader(c.utf8), Bytes({0x14, 0}) + length(1 + c.stored.size()) + n + c.stored);
        // The 5 is made up of two height bytes, the attribute byte, the zero byte and the length
        // byte.
        EXPECT_EQ(EncodeFont(c.utf8, 10, 0),
                  Bytes({0x31, 0}) + length(5 + c.stored.size()) + Bytes({0xC8, 0, 0, 0}) + n + c.stored);
    }
}

TEST(Biff2Writer, OpeningAnExistingFileReplacesIt) {
    test::ScratchDir dir;
    // The old content is far longer than the new file: the preamble takes 393 bytes, the label 14
    // and EOF 4, together 411. Any old bytes left at the end would show in the comparison below.
    const std::string path = dir.Write("run.sim.xls", std::string(5000, 'o'));
    SheetFile sheet;
    ASSERT_EQ(SheetOpen(path, sheet), 0);
    EXPECT_EQ(sheet.name, path);
    ASSERT_EQ(SheetLabel("NA", 1, 1, CellStyle{}, sheet), 0);
    ASSERT_EQ(SheetClose(sheet), 0);
    EXPECT_FALSE(sheet.failed);
    EXPECT_EQ(sheet.out, nullptr);
    EXPECT_EQ(test::ReadFile(path), EncodePreamble() + EncodeLabel("NA", 1, 1, CellStyle{}) + EncodeEof());
}

TEST(Biff2Writer, OpenFailsWhenTheFileCannotBeReplacedOrCreated) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir.Path("busy.xls/inside"));
    // The two names fail at different steps of SheetOpen: the first is a directory and is turned
    // away before any removal, the second has no parent directory, so the file cannot be created.
    const std::string names[] = {dir.Path("busy.xls"), dir.Path("missing/run.xls")};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        SheetFile sheet;
        EXPECT_EQ(SheetOpen(name, sheet), -1);
        EXPECT_TRUE(sheet.failed);
        // A failed open leaves the sheet without a stream, so callers that ignore its status still
        // get -1 from the later calls.
        EXPECT_EQ(SheetLabel("x", 1, 1, CellStyle{}, sheet), -1);
        EXPECT_EQ(SheetClose(sheet), -1);
    }
    // The refused open must leave the directory and its content in place.
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("busy.xls/inside")));
}

TEST(Biff2Writer, OperationsOnASheetThatIsNotOpenFail) {
    SheetFile sheet;
    EXPECT_EQ(SheetClose(sheet), -1);
    EXPECT_EQ(SheetNumber(1.0, 1, 1, CellStyle{}, sheet), -1);
    // Set by the number write: closing a sheet that has no stream returns -1 without touching the
    // flag.
    EXPECT_TRUE(sheet.failed);

    std::ostringstream out;
    // Attaching starts from a fresh SheetFile, which clears the failure left by the calls above.
    ASSERT_EQ(SheetAttach(out, sheet), 0);
    ASSERT_EQ(SheetClose(sheet), 0);
    EXPECT_EQ(SheetClose(sheet), -1);  // a second close
    EXPECT_EQ(SheetGridlines(true, sheet), -1);
    // Neither the second close nor the late gridlines call may add bytes, so there is exactly one
    // EOF.
    EXPECT_EQ(out.str(), EncodePreamble() + EncodeEof());
}

// Accepts `limit` bytes, then reports every further byte as not written, as a full disk does.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(size_t limit) : limit_(limit) {}
    const std::string& Data() const { return data_; }

protected:
    // No put area is set up, so every character arrives here one at a time, and a write can stop
    // at any byte inside a record. The stream then sees a short count and turns bad, which is what
    // WriteBytes checks.
    int_type overflow(int_type c) override {
        // An eof argument carries no character to store; anything but eof must be returned to
        // signal success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (data_.size() >= limit_) return traits_type::eof();
        data_ += traits_type::to_char_type(c);
        return c;
    }

private:
    size_t limit_;
    std::string data_;
};

// The operations of a small sheet, in order; each returns the operation's status.
std::vector<std::function<int(SheetFile&)>> SmallSheet(std::ostream& out) {
    // The first function holds a reference to out, so the stream must outlive the returned list.
    // The failure test uses positions in this list: 0 is the preamble, 8 the label and 9 the
    // number, so inserting an operation shifts its limits.
    return {
        [&out](SheetFile& s) { return SheetAttach(out, s); },
        [](SheetFile& s) { return SheetGridlines(true, s); },
        [](SheetFile& s) { return SheetMargin(kTopMargin, 1.5, s); },
        [](SheetFile& s) { return SheetFont("Arial", 10, 0, s); },
        [](SheetFile& s) { return SheetColWidth(1, 2, 25, s); },
        [](SheetFile& s) { return SheetRowHeight(16, s); },
        [](SheetFile& s) { return SheetHeader("TKX", s); },
        [](SheetFile& s) { return SheetFooter("TKX Output File", s); },
        [](SheetFile& s) {
            return SheetLabel("Site Label", 5, 1, CellStyle{64, 1, 0, 0}, s);
        },
        [](SheetFile& s) { return SheetNumber(8.1, 7, 4, CellStyle{}, s); },
        [](SheetFile& s) { return SheetInteger(12, 7, 5, CellStyle{}, s); },
        [](SheetFile& s) { return SheetClose(s); },
    };
}

TEST(Biff2Writer, AFailedWriteIsReportedByThatOperationAndEveryLaterOne) {
    // A first run on an unlimited stream gives the complete file and the offset at which each
    // operation ends; the limits and expected results below are derived from these.
    std::ostringstream reference;
    std::vector<size_t> ends;  // the stream size after each operation
    {
        SheetFile sheet;
        for (const auto& operation : SmallSheet(reference)) {
            ASSERT_EQ(operation(sheet), 0);
            ends.push_back(reference.str().size());
        }
    }
    const std::string full = reference.str();
    // Nothing, inside BOF, inside a FORMAT, exactly the preamble, inside PRINTGRIDLINES, inside
    // NUMBER, one byte short of the complete file (inside EOF), the complete file.
    const size_t limits[] = {0, 1, 13, ends[0], ends[0] + 1, ends[8] + 3, full.size() - 1, full.size()};
    for (const size_t limit : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        LimitedBuffer buffer(limit);
        std::ostream out(&buffer);
        SheetFile sheet;
        const auto operations = SmallSheet(out);
        for (size_t i = 0; i < operations.size(); ++i) {
            SCOPED_TRACE("operation " + std::to_string(i));
            // Every operation adds bytes, so the ends keep growing and one comparison covers both
            // cases: the operation that crosses the limit fails, and so do all after it. With a
            // limit of ends[0] the preamble succeeds and the gridlines call is the first to fail.
            const bool fits = ends[i] <= limit;
            EXPECT_EQ(operations[i](sheet), fits ? 0 : -1);
            EXPECT_EQ(sheet.failed, !fits);
        }
        // What was written is the start of the complete file.
        EXPECT_EQ(buffer.Data(), full.substr(0, limit));
    }
}

TEST(Biff2Writer, CloseReportsAFullDisk) {
    // This device can be opened like a file but refuses written data with a "no space" error.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    std::ofstream full("/dev/full", std::ios::binary);
    ASSERT_TRUE(full.is_open());
    SheetFile sheet;
    // The preamble still fits in the stream's buffer; the disk refuses it at the flush.
    SheetAttach(full, sheet);
    // The statuses of these calls are left unchecked because the moment of the first refusal
    // depends on the stream's buffer size. Only the close has to report it.
    SheetLabel("NA", 1, 1, CellStyle{}, sheet);
    EXPECT_EQ(SheetClose(sheet), -1);
    EXPECT_TRUE(sheet.failed);
}

// Makes one shell word of a text with blanks or parentheses. The text must not contain a single
// quote itself.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// LibreOffice, when installed, must read the cells back: the texts, and the numbers as their
// format indexes show them.
TEST(Biff2Writer, LibreOfficeReadsTheCells) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "soffice (LibreOffice) is not on PATH";
    }
    test::ScratchDir dir;
    const std::string path = dir.Path("run.sim.xls");
    SheetFile sheet;
    ASSERT_EQ(SheetOpen(path, sheet), 0);
    // The statuses from here on can be ignored, since any failure stays with the sheet and the
    // asserted close reports it.
    SheetGridlines(true, sheet);
    SheetFont("Arial", 10, 0, sheet);
    // The second font written has index 1, which the labels select with F = 64; attribute 1 makes
    // it bold.
    SheetFont("Arial", 10, 1, sheet);
    SheetColWidth(1, 2, 25, sheet);
    SheetLabel("Site Label", 1, 1, CellStyle{64, 1, 0, 0}, sheet);
    SheetLabel("\xC3\x98resund \xE2\x82\xAC", 1, 2, CellStyle{64, 1, 0, 0}, sheet);
    SheetNumber(8.125, 2, 1, CellStyle{}, sheet);
    SheetNumber(0.5, 2, 2, CellStyle{0, 1, 0, 2}, sheet);  // "0.000"
    SheetInteger(42, 2, 3, CellStyle{}, sheet);
    SheetLabel("NA", 3, 3, CellStyle{}, sheet);
    ASSERT_EQ(SheetClose(sheet), 0);

    // A text file converted in the same call tells a LibreOffice that cannot start apart from
    // one that rejects the sheet. Its own profile keeps parallel tests from sharing one.
    dir.Write("control.csv", "ok\r\n");
    const std::string out = dir.Path("out");
    const std::string command = "timeout 300 soffice -env:UserInstallation=file://" + dir.Path("profile") +
                                " --headless --norestore --convert-to " +
                                Quoted("csv:Text - txt - csv (StarCalc):44,34,76") + " --outdir " + Quoted(out) + " " +
                                Quoted(dir.Path("control.csv")) + " " + Quoted(path) + " >" + Quoted(dir.Path("log")) +
                                " 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = std::filesystem::exists(dir.Path("log")) ? test::ReadFile(dir.Path("log")) : "";
    // A missing control result means the program did not work at all, so the test is skipped. Once
    // the control file is there, a missing sheet result is a real failure.
    if (!std::filesystem::exists(out + "/control.csv")) {
        GTEST_SKIP() << "soffice cannot start (status " << status << "): " << log;
    }
    ASSERT_TRUE(std::filesystem::exists(out + "/run.sim.csv")) << log;
    const auto rows = ParseCsv(test::ReadFile(out + "/run.sim.csv"));
    ASSERT_EQ(rows.size(), 3u);
    // Column 3 is used in rows 2 and 3, so the shorter first row is expected with an empty third
    // field.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Site Label", "\xC3\x98resund \xE2\x82\xAC", ""}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"", "", "NA"}));
    // Number cells are compared by value: how a format index is displayed is the reading
    // program's business (LibreOffice 7.4 shows the "0.000" cell as 0.5).
    const double numbers[] = {8.125, 0.5, 42};
    // Must be an assertion that stops the test, because the loop indexes three fields.
    ASSERT_EQ(rows[1].size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
        const std::string& field = rows[1][c];
        // Stays -1 when nothing can be parsed, which equals none of the expected numbers. An empty
        // field would pass the end-pointer check below, and this value makes it fail.
        double value = -1;
        const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
        // Parsing has to reach the end of the field, so trailing characters such as a unit or a
        // percent sign are caught.
        EXPECT_EQ(result.ptr, field.data() + field.size()) << field;
        EXPECT_EQ(value, numbers[c]) << field;
    }
}

}  // namespace
}  // namespace tkx
