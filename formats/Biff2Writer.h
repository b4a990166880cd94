#pragma once
// Writes one-worksheet spreadsheet files in the BIFF2 format (Excel 2.x), record by record and
// strictly in call order: BOF and the number formats first, then the sheet settings, then the
// cells, EOF last. Every record is a 2-byte id, a 2-byte data length and the data, little-endian.
// Cells carry their attributes inline; there are no XF records.

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tkx {

/// Record ids of the BIFF2 records this writer produces.
inline constexpr uint16_t kIntegerRecord = 0x0002;
inline constexpr uint16_t kNumberRecord = 0x0003;
inline constexpr uint16_t kLabelRecord = 0x0004;
inline constexpr uint16_t kBofRecord = 0x0009;
inline constexpr uint16_t kEofRecord = 0x000A;
inline constexpr uint16_t kHeaderRecord = 0x0014;
inline constexpr uint16_t kFooterRecord = 0x0015;
inline constexpr uint16_t kColWidthRecord = 0x0024;
inline constexpr uint16_t kRowHeightRecord = 0x0025;
inline constexpr uint16_t kLeftMargin = 0x0026;
inline constexpr uint16_t kRightMargin = 0x0027;
inline constexpr uint16_t kTopMargin = 0x0028;
inline constexpr uint16_t kBottomMargin = 0x0029;
inline constexpr uint16_t kGridlinesRecord = 0x002B;
inline constexpr uint16_t kFormatRecord = 0x001E;
inline constexpr uint16_t kFormatCountRecord = 0x001F;
inline constexpr uint16_t kFontRecord = 0x0031;

/// BIFF version and document type the BOF record carries.
inline constexpr uint16_t kBofVersion = 2;
inline constexpr uint16_t kBofDocumentType = 0x000A;

/// Longest text a length byte can count; longer texts are cut to this many bytes.
inline constexpr size_t kMaxTextBytes = 255;

/// The number formats, index 0 to 23; a cell's format index X refers to this table.
inline constexpr std::array<std::string_view, 24> kFormatTexts = {
    "General",
    "0",
    "0.000",
    "#,##0",
    "#,##0.00",
    R"(#,##0\ "$";\-#,##0\ "$")",
    R"(#,##0\ "$";[Red]\-#,##0\ "$")",
    R"(#,##0.00\ "$";\-#,##0.00\ "$")",
    R"(#,##0.00\ "$";[Red]\-#,##0.00\ "$")",
    "0%",
    "0.00%",
    "0.00E+00",
    "yyyy-mm-dd",
    R"(dd/\ mmm\ yy)",
    R"(dd/\ mmm)",
    R"(mmm\ yy)",
    R"(h:mm\ AM/PM)",
    R"(h:mm:ss\ AM/PM)",
    "hh:mm",
    "hh:mm:ss",
    R"(dd/mm/yy\ hh:mm)",
    "##0.0E+0",
    "mm:ss",
    "@",
};

/// A cell's attributes: font code F (font index x 64), alignment A (1 = left), protection P and
/// number format index X. The record holds the bytes P, (X + F) & 0xFF, A.
struct CellStyle {
    uint8_t F = 0, A = 1, P = 0, X = 0;
};

/// An open spreadsheet file: the stream the records go to and, when opened by name, the file
/// stream it owns. `failed` is set by the first failed write and stays set.
struct SheetFile {
    std::ostream* out = nullptr;  ///< where records go; null when no sheet is open
    std::string name;  ///< file name given to SheetOpen; empty when attached
    std::unique_ptr<std::ofstream> owned;  ///< the file stream SheetOpen created
    bool failed = false;  ///< a write, flush or close has failed
};

/// The record bytes: id, data length (both 16-bit little-endian), data. Data beyond 65535
/// bytes is cut, so the length field never wraps.
std::string EncodeRecord(uint16_t id, std::string_view data);
/// A UTF-8 text as the file stores it: Windows-1252 bytes, cut to kMaxTextBytes.
std::string SheetText(std::string_view utf8);
/// BOF: version 2, document type 0x000A.
std::string EncodeBof();
/// FORMATCOUNT: the highest format index, 23.
std::string EncodeFormatCount();
/// FORMAT: length byte and the format text (UTF-8 in, converted and cut like any text).
std::string EncodeFormat(std::string_view text);
/// BOF, FORMATCOUNT and the 24 FORMAT records every file starts with.
std::string EncodePreamble();
/// PRINTGRIDLINES: 1 when on, 0 when off.
std::string EncodeGridlines(bool on);
/// One margin record (kLeftMargin, kRightMargin, kTopMargin or kBottomMargin); inches.
std::string EncodeMargin(uint16_t recordId, double inches);
/// FONT: height in twips (points x 20), attribute byte (bit 0 bold, 1 italic, 2 underline,
/// 3 strike-out), a 0 byte, then the name with its length byte.
std::string EncodeFont(std::string_view name, int points, uint8_t attributes);
/// COLWIDTH: columns firstCol..lastCol (1-based) get width characters (stored x 256).
std::string EncodeColWidth(int firstCol, int lastCol, int width);
/// DEFAULTROWHEIGHT: points, stored in twips.
std::string EncodeRowHeight(int points);
/// HEADER: the page-header text.
std::string EncodeHeader(std::string_view text);
/// FOOTER: the page-footer text.
std::string EncodeFooter(std::string_view text);
/// LABEL: a text cell at row, col (1-based, stored 0-based).
std::string EncodeLabel(std::string_view text, int row, int col, CellStyle style);
/// NUMBER: a 64-bit IEEE value cell at row, col (1-based).
std::string EncodeNumber(double value, int row, int col, CellStyle style);
/// INTEGER: a 16-bit unsigned value cell at row, col (1-based); the value's low 16 bits.
std::string EncodeInteger(int value, int row, int col, CellStyle style);
/// EOF: the last record, no data.
std::string EncodeEof();

/// Replaces fileName by a new binary file and writes the preamble; 0, or -1 when an existing
/// file cannot be removed, the file cannot be created or the preamble cannot be written.
/// Whatever the sheet held before is dropped.
int SheetOpen(const std::string& fileName, SheetFile& sheet);
/// Writes the preamble to a stream the caller owns and keeps open; 0 or -1.
int SheetAttach(std::ostream& out, SheetFile& sheet);
/// PRINTGRIDLINES; 0 or -1.
int SheetGridlines(bool on, SheetFile& sheet);
/// One page margin in inches; recordId is kLeftMargin, kRightMargin, kTopMargin or
/// kBottomMargin; 0 or -1.
int SheetMargin(uint16_t recordId, double inches, SheetFile& sheet);
/// A FONT record; fonts are numbered 0, 1, ... in the order written; 0 or -1.
int SheetFont(std::string_view name, int points, uint8_t attributes, SheetFile& sheet);
/// Width in characters of the columns firstCol..lastCol (1-based); 0 or -1.
int SheetColWidth(int firstCol, int lastCol, int width, SheetFile& sheet);
/// Default row height in points; 0 or -1.
int SheetRowHeight(int points, SheetFile& sheet);
/// Page-header text (UTF-8); 0 or -1.
int SheetHeader(std::string_view text, SheetFile& sheet);
/// Page-footer text (UTF-8); 0 or -1.
int SheetFooter(std::string_view text, SheetFile& sheet);
/// A text cell (UTF-8) at row, col (1-based); 0 or -1.
int SheetLabel(std::string_view text, int row, int col, CellStyle style, SheetFile& sheet);
/// A number cell at row, col (1-based), the value stored exactly; 0 or -1.
int SheetNumber(double value, int row, int col, CellStyle style, SheetFile& sheet);
/// A 16-bit unsigned integer cell at row, col (1-based); 0 or -1.
int SheetInteger(int value, int row, int col, CellStyle style, SheetFile& sheet);
/// Writes EOF, flushes and closes (an attached stream is only flushed); -1 when no sheet is
/// open or any write, flush or close of the sheet has failed, else 0.
int SheetClose(SheetFile& sheet);

}  // namespace tkx
