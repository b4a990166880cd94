/*
 * Checks the reader against bytes made by the writer. The round-trip test writes a file through
 * the Sheet functions and compares each setting and cell after reading it back. Other tests join
 * Encode results in memory to place unknown, missing or damaged records exactly, and compare whole
 * error messages, so a change of wording or offset in the reader shows up here.
 */
#include "formats/Biff2Reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/Biff2Writer.h"
#include "testsupport/ScratchDir.h"

namespace tkx {
namespace {

// One cell to write and expect back.
struct CellCase {
    SheetCell::Kind kind;
    int row, col;
    CellStyle style;
    std::string text;  // label text, UTF-8
    // The field a kind does not use must hold the SheetCell default, \"\" or 0, because the
    // round-trip test compares both text and number whatever the kind.
    double number;  // number or integer value
};

using Kind = SheetCell::Kind;
constexpr CellStyle kTitle{64, 1, 0, 0};
constexpr CellStyle kData{0, 1, 0, 0};
constexpr CellStyle kCriteria{0, 1, 0, 2};

// Built once, on the first call. Each entry needs its own row and column, since FindCell returns
// just the last cell at a position. The entries cover limits: a 255-character label, the most a
// length byte can announce; 65535, the largest 16-bit integer; row 16384, stored as 16383; and an
// empty label. The euro and trade mark signs are there because Windows-1252 places them where
// Latin-1 has control codes.
const std::vector<CellCase>& SampleCells() {
    static const std::vector<CellCase> cells = {
        {Kind::Label, 1, 1, kData, "TKX version 2.39, build 2016-06-15", 0},
        {Kind::Label, 5, 1, kTitle, "Site Label", 0},
        {Kind::Label, 5, 2, kTitle, "\xC3\x98resund \xE2\x82\xAC \xE2\x84\xA2", 0},
        {Kind::Label, 6, 3, kTitle, "", 0},
        {Kind::Label, 7, 5, kData, "NA", 0},
        {Kind::Label, 8, 1, CellStyle{192, 3, 1, 23}, std::string(255, 'z'), 0},
        {Kind::Number, 7, 4, kData, "", 8.1},
        {Kind::Number, 7, 6, kCriteria, "", -1.2345678901234567e-300},
        {Kind::Number, 7, 7, kData, "", 5e-324},
        {Kind::Number, 7, 8, kData, "", -0.0},
        {Kind::Number, 7, 9, kData, "", std::numeric_limits<double>::infinity()},
        {Kind::Number, 7, 10, kData, "", std::numeric_limits<double>::quiet_NaN()},
        {Kind::Number, 16384, 256, kData, "", 1.7976931348623157e308},
        {Kind::Integer, 9, 1, kData, "", 0},
        {Kind::Integer, 9, 2, kTitle, "", 65535},
        {Kind::Integer, 9, 3, kCriteria, "", 7},
    };
    return cells;
}

// Returns the writer's own result, which callers compare with 0.
int WriteCell(const CellCase& c, SheetFile& sheet) {
    switch (c.kind) {
        case Kind::Label:
            return SheetLabel(c.text, c.row, c.col, c.style, sheet);
        case Kind::Number:
            return SheetNumber(c.number, c.row, c.col, c.style, sheet);
        case Kind::Integer:
            // The cast loses nothing, as the integer samples are whole numbers from 0 to 65535.
            return SheetInteger(static_cast<int>(c.number), c.row, c.col, c.style, sheet);
    }
    // Reached only by a kind outside the enum; the nonzero result fails the caller's assertion.
    return -1;
}

TEST(Biff2Reader, ASheetWrittenAndReadBackGivesTheSameSettingsAndCells) {
    test::ScratchDir dir;
    const std::string path = dir.Path("run.det.xls");
    SheetFile sheet;
    ASSERT_EQ(SheetOpen(path, sheet), 0);
    ASSERT_EQ(SheetGridlines(true, sheet), 0);
    // Four different values, so that margins stored under each other's ids would be noticed.
    ASSERT_EQ(SheetMargin(kTopMargin, 1.5, sheet), 0);
    ASSERT_EQ(SheetMargin(kLeftMargin, 1.25, sheet), 0);
    ASSERT_EQ(SheetMargin(kRightMargin, 0.5, sheet), 0);
    ASSERT_EQ(SheetMargin(kBottomMargin, 2.0, sheet), 0);
    ASSERT_EQ(SheetFont("Arial", 10, 0, sheet), 0);
    ASSERT_EQ(SheetFont("Arial", 10, 1, sheet), 0);
    // 5 sets bits 0 and 2, bold and underline. The three Arial fonts differ only in this byte, so
    // the comparison below also checks their order.
    ASSERT_EQ(SheetFont("Arial", 10, 5, sheet), 0);
    ASSERT_EQ(SheetFont("Courier", 18, 2, sheet), 0);
    ASSERT_EQ(SheetColWidth(1, 2, 25, sheet), 0);
    ASSERT_EQ(SheetColWidth(3, 3, 12, sheet), 0);
    ASSERT_EQ(SheetRowHeight(16, sheet), 0);
    ASSERT_EQ(SheetHeader("TKX version 2.39", sheet), 0);
    ASSERT_EQ(SheetFooter("TKX Output File, run.det.xls, created 06-15-2016", sheet), 0);
    for (const auto& c : SampleCells()) ASSERT_EQ(WriteCell(c, sheet), 0);
    // Closing comes before reading so that the file is complete; the EOF record is expected below.
    ASSERT_EQ(SheetClose(sheet), 0);

    SheetContents read;
    std::string error;
    ASSERT_TRUE(ReadSheetFile(path, read, error)) << error;
    EXPECT_EQ(read.BofVersion, 2);
    EXPECT_EQ(read.BofType, 0x000A);
    // The test makes no call for the formats or BOF, so these values come from the writer itself.
    EXPECT_EQ(read.FormatCount, 23);
    EXPECT_EQ(read.Formats, std::vector<std::string>(kFormatTexts.begin(), kFormatTexts.end()));
    // An empty optional never equals a plain value, so this fails for an absent record too, as do
    // the margin, row height, header and footer checks.
    EXPECT_EQ(read.Gridlines, true);
    EXPECT_EQ(read.TopMargin, 1.5);
    EXPECT_EQ(read.LeftMargin, 1.25);
    EXPECT_EQ(read.RightMargin, 0.5);
    EXPECT_EQ(read.BottomMargin, 2.0);
    // ASSERT stops the test here, before the loop could index past a shorter vector.
    ASSERT_EQ(read.Fonts.size(), 4u);
    const SheetFontInfo fonts[] = {{"Arial", 10, 0}, {"Arial", 10, 1}, {"Arial", 10, 5}, {"Courier", 18, 2}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.Fonts[i].Name, fonts[i].Name);
        EXPECT_EQ(read.Fonts[i].Points, fonts[i].Points);
        EXPECT_EQ(read.Fonts[i].Attributes, fonts[i].Attributes);
    }
    ASSERT_EQ(read.ColWidths.size(), 2u);
    EXPECT_EQ(read.ColWidths[0].FirstCol, 1);
    EXPECT_EQ(read.ColWidths[0].LastCol, 2);
    EXPECT_EQ(read.ColWidths[0].Width, 25);
    EXPECT_EQ(read.ColWidths[1].FirstCol, 3);
    EXPECT_EQ(read.ColWidths[1].LastCol, 3);
    EXPECT_EQ(read.ColWidths[1].Width, 12);
    EXPECT_EQ(read.RowHeight, 16);
    EXPECT_EQ(read.Header, "TKX version 2.39");
    EXPECT_EQ(read.Footer, "TKX Output File, run.det.xls, created 06-15-2016");
    EXPECT_TRUE(read.HasEof);

    // Looking cells up by position would not reveal surplus records, so the count is compared
    // first.
    ASSERT_EQ(read.Cells.size(), SampleCells().size());
    for (const auto& c : SampleCells()) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " col " + std::to_string(c.col));
        const SheetCell* cell = FindCell(read, c.row, c.col);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Type, c.kind);
        EXPECT_EQ(cell->Text, c.text);
        // Bit for bit, so that -0, NaN and the smallest subnormal count too.
        EXPECT_EQ(std::bit_cast<uint64_t>(cell->Number), std::bit_cast<uint64_t>(c.number));
        EXPECT_EQ(cell->Attr[0], c.style.P);
        // X + F is an int, while the file holds the sum in one byte; the cast brings both sides to
        // the same range.
        EXPECT_EQ(cell->Attr[1], static_cast<uint8_t>(c.style.X + c.style.F));
        EXPECT_EQ(cell->Attr[2], c.style.A);
    }
}

TEST(Biff2Reader, FindCellGivesTheLastCellWrittenThereOrNone) {
    std::ostringstream out;
    SheetFile sheet;
    SheetAttach(out, sheet);
    SheetLabel("first", 3, 2, kData, sheet);
    // Written to the same cell as the label. Both records are in the stream, and the search from
    // the back must meet the number first.
    SheetNumber(2.5, 3, 2, kData, sheet);
    SheetClose(sheet);
    SheetContents read;
    std::string error;
    ASSERT_TRUE(ReadSheetBytes(out.str(), read, error)) << error;
    const SheetCell* cell = FindCell(read, 3, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Type, Kind::Number);
    EXPECT_EQ(cell->Number, 2.5);
    // Row and column swapped: this would find the cell if FindCell mixed up its arguments.
    EXPECT_EQ(FindCell(read, 2, 3), nullptr);
}

TEST(Biff2Reader, UnknownRecordsAreSkippedAndReadingStopsAtEof) {
    // The second unknown record has no data, so the reader must still move on by its 4 header
    // bytes. Read as a header, the trailing text would announce 0x6961 data bytes (\"ai\") and
    // fail as truncated, so success shows that reading stopped at EOF.
    const std::string bytes = EncodeBof() + EncodeRecord(0x0042, "\x01\x02\x03") +  // CODEPAGE-like
                              EncodeRecord(0x0208, "") + EncodeLabel("kept", 1, 1, kData) + EncodeEof() +
                              "trailing bytes after the end";
    SheetContents read;
    std::string error;
    ASSERT_TRUE(ReadSheetBytes(bytes, read, error)) << error;
    EXPECT_TRUE(read.HasEof);
    ASSERT_EQ(read.Cells.size(), 1u);
    EXPECT_EQ(read.Cells[0].Text, "kept");
    // No FORMATCOUNT record was encoded, so the default remains.
    EXPECT_EQ(read.FormatCount, -1);
}

TEST(Biff2Reader, ASheetCutAtARecordBoundaryReadsWithoutEof) {
    // The loop ends when the offset equals the size, which counts as success. HasEof alone tells a
    // caller that the end record is lacking.
    const std::string bytes = EncodePreamble() + EncodeNumber(1.0, 2, 2, kData);
    SheetContents read;
    std::string error;
    ASSERT_TRUE(ReadSheetBytes(bytes, read, error)) << error;
    EXPECT_FALSE(read.HasEof);
    EXPECT_EQ(read.Cells.size(), 1u);
}

struct BadCase {
    const char* name;
    // A std::string and not a C string, because the bytes contain zeros.
    std::string bytes;
    const char* error;
};

TEST(Biff2Reader, MalformedFilesAreRejectedWithTheOffset) {
    // 4 header bytes and 4 data bytes, so a record placed right after it starts at offset 8.
    const std::string bof = EncodeBof();  // 8 bytes
    // Offsets in the messages point at the record's header. The cut label has 7 + 1 + 3 = 11 data
    // bytes, and keeping 9 bytes of the record leaves 4 for the header and 5 of data. The overlong
    // label announces 5 characters at index 7, so it needs 7 + 1 + 5 = 13 bytes and has 10. The
    // empty FORMAT follows BOF and a 6-byte FORMATCOUNT record, hence offset 14.
    const BadCase cases[] = {
        {"empty", "", "missing BOF record at offset 0: the file is empty"},
        {"no BOF", EncodeLabel("x", 1, 1, kData), "missing BOF record at offset 0: found record 0x0004"},
        {"BOF of a later version", EncodeRecord(0x0809, std::string(16, '\0')),
         "missing BOF record at offset 0: found record 0x0809"},
        {"short BOF", EncodeRecord(kBofRecord, "\x02"), "record 0x0009 at offset 0 has 1 data bytes, needs 4"},
        {"cut header", bof + std::string("\x04\x00", 2), "truncated record header at offset 8: 2 of 4 bytes"},
        {"cut data", bof + EncodeLabel("abc", 1, 1, kData).substr(0, 9),
         "truncated record 0x0004 at offset 8: 11 data bytes announced, 5 present"},
        {"short NUMBER", bof + EncodeRecord(kNumberRecord, std::string(7, '\0')),
         "record 0x0003 at offset 8 has 7 data bytes, needs 15"},
        {"short INTEGER", bof + EncodeRecord(kIntegerRecord, std::string(8, '\0')),
         "record 0x0002 at offset 8 has 8 data bytes, needs 9"},
        {"LABEL text beyond its record", bof + EncodeRecord(kLabelRecord, std::string(7, '\0') + '\x05' + "ab"),
         "record 0x0004 at offset 8 has 10 data bytes, needs 13"},
        {"FONT without its name length", bof + EncodeRecord(kFontRecord, std::string(4, '\0')),
         "record 0x0031 at offset 8 has 4 data bytes, needs 5"},
        {"empty FORMAT", bof + EncodeFormatCount() + EncodeRecord(kFormatRecord, ""),
         "record 0x001E at offset 14 has 0 data bytes, needs 1"},
        {"short margin", bof + EncodeRecord(kBottomMargin, "\x01\x02"),
         "record 0x0029 at offset 8 has 2 data bytes, needs 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh objects for each case, so no message can carry over from the one before.
        SheetContents read;
        std::string error;
        EXPECT_FALSE(ReadSheetBytes(c.bytes, read, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(Biff2Reader, FileErrorsNameThePath) {
    test::ScratchDir dir;
    SheetContents read;
    std::string error;
    const std::string missing = dir.Path("none.xls");
    EXPECT_FALSE(ReadSheetFile(missing, read, error));
    EXPECT_EQ(error, missing + ": cannot open the file");

    const std::string text = dir.Write("text.xls", "Site Label\tpH\r\n");
    EXPECT_FALSE(ReadSheetFile(text, read, error));
    // \"Si\" is 0x53 0x69, which reads as 0x6953 with the low byte first. The next two letters
    // would announce more data than the file has, so this also checks that the BOF test comes
    // before the length test.
    EXPECT_EQ(error, text + ": missing BOF record at offset 0: found record 0x6953");
}

}  // namespace
}  // namespace tkx
