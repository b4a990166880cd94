/*
 * Turns BIFF2 bytes into a SheetContents. ReadSheetFile loads a file into memory and passes it to
 * ReadSheetBytes, which walks the record headers, checks that the announced data is present and
 * hands each record to RecordDecoder::Apply. The decoder fills the caller's SheetContents and
 * writes to the caller's error string when a record is too short. A bad record ends the read, and
 * what was decoded before it stays in the output.
 */
#include "formats/Biff2Reader.h"

#include <bit>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "formats/Biff2Writer.h"
#include "formats/CodePage.h"

namespace tkx {
namespace {

// The cast keeps bytes from 0x80 up positive where char is signed. There is no bounds check here
// or in the two functions below, so callers check the size first.
unsigned Get8(std::string_view data, size_t at) { return static_cast<unsigned char>(data[at]); }

unsigned Get16(std::string_view data, size_t at) { return Get8(data, at) | Get8(data, at + 1) << 8; }

double GetDouble(std::string_view data, size_t at) {
    // Starts at the highest address because the lowest byte is stored first; the bits are copied
    // unchanged, so NaN payloads and -0 survive.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | Get8(data, at + i);
    return std::bit_cast<double>(bits);
}

std::string Hex(unsigned id) {
    // Ids come from Get16, so the text is at most 6 characters plus the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", id);
    return text;
}

// Decodes the records of one file. Each Read* step sees one record's data and reports a
// record that is too short for its type.
class RecordDecoder {
public:
    // Keeps references only, so both objects must outlive the decoder.
    RecordDecoder(SheetContents& out, std::string& error) : out_(out), error_(error) {}

    // Applies one record; false when its data is malformed.
    bool Apply(unsigned id, std::string_view data, size_t offset) {
        // Need, Text, Margin and Cell work from these members, so they are set before any case
        // runs.
        id_ = id;
        data_ = data;
        offset_ = offset;
        switch (id) {
            case kBofRecord:
                if (!Need(4)) return false;
                out_.BofVersion = static_cast<uint16_t>(Get16(data, 0));
                out_.BofType = static_cast<uint16_t>(Get16(data, 2));
                return true;
            case kFormatCountRecord:
                if (!Need(2)) return false;
                out_.FormatCount = static_cast<int>(Get16(data, 0));
                return true;
            case kFormatRecord:
                return Text(0, out_.Formats.emplace_back());
            case kGridlinesRecord:
                if (!Need(2)) return false;
                out_.Gridlines = Get16(data, 0) != 0;
                return true;
            case kLeftMargin:
                return Margin(out_.LeftMargin);
            case kRightMargin:
                return Margin(out_.RightMargin);
            case kTopMargin:
                return Margin(out_.TopMargin);
            case kBottomMargin:
                return Margin(out_.BottomMargin);
            case kFontRecord: {
                // Two height bytes, two attribute bytes and the name's length byte. Only the first
                // attribute byte is kept. A stored height of 200 gives 10 points.
                if (!Need(5)) return false;
                SheetFontInfo font;
                font.Points = static_cast<int>(Get16(data, 0) / 20);
                font.Attributes = static_cast<uint8_t>(Get8(data, 2));
                if (!Text(4, font.Name)) return false;
                out_.Fonts.push_back(std::move(font));
                return true;
            }
            case kColWidthRecord:
                if (!Need(4)) return false;
                // Stored columns count from 0: bytes 0 and 1 with a width of 6400 become columns 1
                // to 2, 25 characters wide.
                out_.ColWidths.push_back({static_cast<int>(Get8(data, 0)) + 1, static_cast<int>(Get8(data, 1)) + 1,
                                          static_cast<int>(Get16(data, 2) / 256)});
                return true;
            case kRowHeightRecord:
                if (!Need(2)) return false;
                out_.RowHeight = static_cast<int>(Get16(data, 0) / 20);
                return true;
            case kHeaderRecord:
                // emplace makes the header present even when its text is empty, which keeps it
                // distinct from a file with no HEADER; a repeated record replaces the earlier
                // text.
                return Text(0, out_.Header.emplace());
            case kFooterRecord:
                return Text(0, out_.Footer.emplace());
            case kLabelRecord: {
                if (!Need(8)) return false;
                SheetCell cell = Cell(SheetCell::Kind::Label);
                if (!Text(7, cell.Text)) return false;
                out_.Cells.push_back(std::move(cell));
                return true;
            }
            case kNumberRecord: {
                // The 7 bytes that Cell reads, then the 8-byte double.
                if (!Need(15)) return false;
                SheetCell cell = Cell(SheetCell::Kind::Number);
                cell.Number = GetDouble(data, 7);
                out_.Cells.push_back(std::move(cell));
                return true;
            }
            case kIntegerRecord: {
                if (!Need(9)) return false;
                SheetCell cell = Cell(SheetCell::Kind::Integer);
                // The value is unsigned, 0 to 65535, and a double holds it exactly.
                cell.Number = Get16(data, 7);
                out_.Cells.push_back(std::move(cell));
                return true;
            }
            default:
                return true;  // a record this reader has no use for
        }
    }

private:
    bool Need(size_t size) {
        if (data_.size() >= size) return true;
        error_ = "record " + Hex(id_) + " at offset " + std::to_string(offset_) + " has " +
                 std::to_string(data_.size()) + " data bytes, needs " + std::to_string(size);
        return false;
    }

    // The length byte at data[at] and the text after it.
    bool Text(size_t at, std::string& text) {
        // The length byte must be known to exist before it is read, hence two checks. In a 10-byte
        // LABEL with length 5 at index 7, the first needs 8 and passes, the second needs 13 and
        // fails.
        if (!Need(at + 1)) return false;
        const size_t length = Get8(data_, at);
        if (!Need(at + 1 + length)) return false;
        text = Windows1252ToUtf8(data_.substr(at + 1, length));
        return true;
    }

    bool Margin(std::optional<double>& margin) {
        if (!Need(8)) return false;
        margin = GetDouble(data_, 0);
        return true;
    }

    // Reads 7 bytes unchecked, so each caller runs Need first.
    SheetCell Cell(SheetCell::Kind kind) const {
        SheetCell cell;
        cell.Type = kind;
        cell.Row = static_cast<int>(Get16(data_, 0)) + 1;
        cell.Col = static_cast<int>(Get16(data_, 2)) + 1;
        for (int i = 0; i < 3; ++i) cell.Attr[i] = static_cast<uint8_t>(Get8(data_, 4 + i));
        return cell;
    }

    SheetContents& out_;
    std::string& error_;
    unsigned id_ = 0;
    std::string_view data_;
    size_t offset_ = 0;
};

}  // namespace

const SheetCell* FindCell(const SheetContents& sheet, int row, int col) {
    // Searches from the back so that a later record for the same cell wins. The pointer refers
    // into sheet.Cells and is valid only while that vector is unchanged.
    for (auto cell = sheet.Cells.rbegin(); cell != sheet.Cells.rend(); ++cell) {
        if (cell->Row == row && cell->Col == col) return &*cell;
    }
    return nullptr;
}

bool ReadSheetBytes(std::string_view bytes, SheetContents& out, std::string& error) {
    // Clears what an earlier read left, since the decoder appends to the vectors.
    out = SheetContents{};
    error.clear();
    RecordDecoder decoder(out, error);
    size_t offset = 0;
    while (offset < bytes.size()) {
        // Comparing the remaining size, not offset + 4, cannot wrap because offset is below the
        // size here.
        if (bytes.size() - offset < 4) {
            error = "truncated record header at offset " + std::to_string(offset) + ": " +
                    std::to_string(bytes.size() - offset) + " of 4 bytes";
            return false;
        }
        const unsigned id = Get16(bytes, offset);
        const size_t length = Get16(bytes, offset + 2);
        // Tested before the length, so a file of another kind is reported as lacking BOF and not
        // as truncated.
        if (offset == 0 && id != kBofRecord) {
            error = "missing BOF record at offset 0: found record " + Hex(id);
            return false;
        }
        if (bytes.size() - offset - 4 < length) {
            error = "truncated record " + Hex(id) + " at offset " + std::to_string(offset) + ": " +
                    std::to_string(length) + " data bytes announced, " + std::to_string(bytes.size() - offset - 4) +
                    " present";
            return false;
        }
        if (!decoder.Apply(id, bytes.substr(offset + 4, length), offset)) return false;
        offset += 4 + length;
        // EOF reaches Apply's default case and is acted on here; bytes after it are not looked at.
        if (id == kEofRecord) {
            out.HasEof = true;
            break;
        }
    }
    if (offset == 0) {
        error = "missing BOF record at offset 0: the file is empty";
        return false;
    }
    return true;
}

bool ReadSheetFile(const std::string& path, SheetContents& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        out = SheetContents{};
        error = path + ": cannot open the file";
        return false;
    }
    std::ostringstream bytes;
    // An empty file inserts nothing, so the string stays empty and ReadSheetBytes reports it.
    bytes << in.rdbuf();
    if (in.bad()) {
        out = SheetContents{};
        error = path + ": cannot read the file";
        return false;
    }
    // The temporary string lives until the call returns, and the contents hold their own strings,
    // so no view into it remains.
    if (!ReadSheetBytes(bytes.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace tkx
