/*
 * Turns cells, settings and texts into little-endian records and sends them to a stream in call
 * order. The Encode functions build the bytes with the small Put helpers and let EncodeRecord add
 * id and length; the Sheet functions pass the result to WriteBytes. They share the SheetFile: its
 * stream pointer tells whether a sheet is open, and its failure flag, once set, turns later writes
 * away until the sheet is opened or attached anew. SheetOpen or SheetAttach must come first, since
 * both write the preamble, and SheetClose last.
 */
#include "formats/Biff2Writer.h"

#include <bit>
#include <cstring>
#include <filesystem>

#include "formats/CodePage.h"

namespace tkx {
namespace {

void Put8(std::string& out, unsigned value) { out += static_cast<char>(value & 0xFF); }

// Low byte first; bits above the sixteenth are dropped because Put8 masks each byte. 360 (0x0168)
// becomes 68 01.
void Put16(std::string& out, unsigned value) {
    Put8(out, value);
    Put8(out, value >> 8);
}

// Shifts the bit pattern out from the lowest byte up, so the host's byte order does not matter.
// 1.5 is 0x3FF8000000000000 and gives six zero bytes, then F8 3F.
void PutDouble(std::string& out, double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) Put8(out, static_cast<unsigned>(bits >> shift));
}

// A 1-based coordinate as the 0-based 16-bit field of a cell record.
unsigned CellCoordinate(int value) { return static_cast<unsigned>(value - 1) & 0xFFFF; }

// Length byte and bytes of a text.
void PutText(std::string& out, std::string_view utf8) {
    const std::string text = SheetText(utf8);
    Put8(out, static_cast<unsigned>(text.size()));
    out += text;
}

// Row, column and the three attribute bytes that open every cell record.
std::string CellPrefix(int row, int col, CellStyle style) {
    std::string data;
    Put16(data, CellCoordinate(row));
    Put16(data, CellCoordinate(col));
    Put8(data, style.P);
    // Both codes share one byte, so X must stay below 64 and F be a multiple of 64: font 3 with
    // format 23 gives 192 + 23 = 215, or 0xD7.
    Put8(data, static_cast<unsigned>(style.X + style.F));
    Put8(data, style.A);
    return data;
}

std::string TextRecord(uint16_t id, std::string_view utf8) {
    std::string data;
    PutText(data, utf8);
    return EncodeRecord(id, data);
}

// Appends the bytes to the sheet's stream and checks the stream at once, so a full disk shows
// on the record that hit it. After a failure nothing more is written.
int WriteBytes(SheetFile& sheet, const std::string& bytes) {
    if (sheet.out == nullptr || sheet.failed) {
        // Marks a sheet that was never opened or is already closed, too, so the flag agrees with
        // the returned -1.
        sheet.failed = true;
        return -1;
    }
    sheet.out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*sheet.out) sheet.failed = true;
    return sheet.failed ? -1 : 0;
}

}  // namespace

std::string EncodeRecord(uint16_t id, std::string_view data) {
    data = data.substr(0, 0xFFFF);
    std::string out;
    out.reserve(4 + data.size());
    Put16(out, id);
    Put16(out, static_cast<unsigned>(data.size()));
    out += data;
    return out;
}

std::string SheetText(std::string_view utf8) {
    std::string text = Utf8ToWindows1252(utf8);
    // Cutting after the conversion, when each character is a single byte, cannot split a
    // character.
    if (text.size() > kMaxTextBytes) text.resize(kMaxTextBytes);
    return text;
}

std::string EncodeBof() {
    std::string data;
    Put16(data, kBofVersion);
    Put16(data, kBofDocumentType);
    return EncodeRecord(kBofRecord, data);
}

std::string EncodeFormatCount() {
    std::string data;
    Put16(data, static_cast<unsigned>(kFormatTexts.size() - 1));
    return EncodeRecord(kFormatCountRecord, data);
}

std::string EncodeFormat(std::string_view text) { return TextRecord(kFormatRecord, text); }

std::string EncodePreamble() {
    std::string out = EncodeBof() + EncodeFormatCount();
    // A format's position in the file is its index, so the table order must match the X values
    // cells use.
    for (const std::string_view text : kFormatTexts) out += EncodeFormat(text);
    return out;
}

std::string EncodeGridlines(bool on) {
    std::string data;
    Put16(data, on ? 1 : 0);
    return EncodeRecord(kGridlinesRecord, data);
}

std::string EncodeMargin(uint16_t recordId, double inches) {
    std::string data;
    PutDouble(data, inches);
    return EncodeRecord(recordId, data);
}

std::string EncodeFont(std::string_view name, int points, uint8_t attributes) {
    std::string data;
    // The field has 16 bits, so heights up to 3276 points (65520) fit.
    Put16(data, static_cast<unsigned>(points * 20));
    Put8(data, attributes);
    Put8(data, 0);
    PutText(data, name);
    return EncodeRecord(kFontRecord, data);
}

std::string EncodeColWidth(int firstCol, int lastCol, int width) {
    std::string data;
    Put8(data, static_cast<unsigned>(firstCol - 1));
    Put8(data, static_cast<unsigned>(lastCol - 1));
    // The width lands in the high byte: 25 characters are 6400 = 0x1900, stored as 00 19. Widths
    // up to 255 fit.
    Put16(data, static_cast<unsigned>(width * 256));
    return EncodeRecord(kColWidthRecord, data);
}

std::string EncodeRowHeight(int points) {
    std::string data;
    Put16(data, static_cast<unsigned>(points * 20));
    return EncodeRecord(kRowHeightRecord, data);
}

std::string EncodeHeader(std::string_view text) { return TextRecord(kHeaderRecord, text); }

std::string EncodeFooter(std::string_view text) { return TextRecord(kFooterRecord, text); }

std::string EncodeLabel(std::string_view text, int row, int col, CellStyle style) {
    std::string data = CellPrefix(row, col, style);
    PutText(data, text);
    return EncodeRecord(kLabelRecord, data);
}

std::string EncodeNumber(double value, int row, int col, CellStyle style) {
    std::string data = CellPrefix(row, col, style);
    PutDouble(data, value);
    return EncodeRecord(kNumberRecord, data);
}

std::string EncodeInteger(int value, int row, int col, CellStyle style) {
    std::string data = CellPrefix(row, col, style);
    // Only 0 to 65535 survive unchanged; 70000 would be stored as 4464. Other values belong in
    // EncodeNumber.
    Put16(data, static_cast<unsigned>(value));
    return EncodeRecord(kIntegerRecord, data);
}

std::string EncodeEof() { return EncodeRecord(kEofRecord, {}); }

int SheetOpen(const std::string& fileName, SheetFile& sheet) {
    sheet = SheetFile{};
    sheet.name = fileName;
    sheet.failed = true;  // until the preamble is written
    std::error_code ec;
    // Looks at the name itself without following a symbolic link, so a link is removed and its
    // target left alone.
    const auto status = std::filesystem::symlink_status(fileName, ec);
    // Needed before the removal below, which would delete an empty directory.
    if (std::filesystem::is_directory(status)) return -1;
    if (std::filesystem::exists(status) && !std::filesystem::remove(fileName, ec)) return -1;
    auto file = std::make_unique<std::ofstream>(fileName, std::ios::binary | std::ios::trunc);
    if (!file->is_open()) return -1;
    sheet.owned = std::move(file);
    sheet.out = sheet.owned.get();
    sheet.failed = false;
    return WriteBytes(sheet, EncodePreamble());
}

int SheetAttach(std::ostream& out, SheetFile& sheet) {
    sheet = SheetFile{};
    sheet.out = &out;
    return WriteBytes(sheet, EncodePreamble());
}

int SheetGridlines(bool on, SheetFile& sheet) { return WriteBytes(sheet, EncodeGridlines(on)); }

int SheetMargin(uint16_t recordId, double inches, SheetFile& sheet) {
    return WriteBytes(sheet, EncodeMargin(recordId, inches));
}

int SheetFont(std::string_view name, int points, uint8_t attributes, SheetFile& sheet) {
    return WriteBytes(sheet, EncodeFont(name, points, attributes));
}

int SheetColWidth(int firstCol, int lastCol, int width, SheetFile& sheet) {
    return WriteBytes(sheet, EncodeColWidth(firstCol, lastCol, width));
}

int SheetRowHeight(int points, SheetFile& sheet) { return WriteBytes(sheet, EncodeRowHeight(points)); }

int SheetHeader(std::string_view text, SheetFile& sheet) { return WriteBytes(sheet, EncodeHeader(text)); }

int SheetFooter(std::string_view text, SheetFile& sheet) { return WriteBytes(sheet, EncodeFooter(text)); }

int SheetLabel(std::string_view text, int row, int col, CellStyle style, SheetFile& sheet) {
    return WriteBytes(sheet, EncodeLabel(text, row, col, style));
}

int SheetNumber(double value, int row, int col, CellStyle style, SheetFile& sheet) {
    return WriteBytes(sheet, EncodeNumber(value, row, col, style));
}

int SheetInteger(int value, int row, int col, CellStyle style, SheetFile& sheet) {
    return WriteBytes(sheet, EncodeInteger(value, row, col, style));
}

int SheetClose(SheetFile& sheet) {
    if (sheet.out == nullptr) return -1;
    // The status can be ignored here because a failure stays in the sheet's flag, which decides
    // the result at the end.
    WriteBytes(sheet, EncodeEof());
    if (!sheet.out->flush()) sheet.failed = true;
    if (sheet.owned) {
        sheet.owned->close();
        // Closing can fail on its own after a good flush, so it is checked separately.
        if (sheet.owned->fail()) sheet.failed = true;
        sheet.owned.reset();
    }
    // Makes a second close, or a write after closing, return -1.
    sheet.out = nullptr;
    return sheet.failed ? -1 : 0;
}

}  // namespace tkx
