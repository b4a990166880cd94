#pragma once
// Reads the one-worksheet BIFF2 spreadsheet files that Biff2Writer produces. A file is a
// sequence of records, each a 2-byte id, a 2-byte data length and the data, little-endian:
//   09 00 04 00 02 00 0A 00                      BOF, version 2, document type 0x000A
//   04 00 0A 00 00 00 00 00 00 40 01 02 4E 41    LABEL at row 1, column 1: "NA"
//   0A 00 00 00                                  EOF
// The first record must be BOF; reading stops at EOF; records of other ids are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tkx {

/// One cell record.
struct SheetCell {
    enum class Kind { Label, Number, Integer };
    int Row = 0;  ///< 1-based
    int Col = 0;  ///< 1-based
    Kind Type = Kind::Label;
    std::string Text;  ///< the label text, UTF-8; empty for number cells
    double Number = 0;  ///< the value of a number or integer cell
    uint8_t Attr[3] = {};  ///< the attribute bytes: P, (X + F), A
};

/// One FONT record.
struct SheetFontInfo {
    std::string Name;  ///< UTF-8
    int Points = 0;  ///< height in points (twips / 20)
    uint8_t Attributes = 0;  ///< bit 0 bold, 1 italic, 2 underline, 3 strike-out
};

/// One COLWIDTH record.
struct SheetColumnWidth {
    int FirstCol = 0;  ///< 1-based
    int LastCol = 0;  ///< 1-based
    int Width = 0;  ///< characters (the stored 1/256 units / 256)
};

/// Everything the records of one file say, in file order.
struct SheetContents {
    uint16_t BofVersion = 0;
    uint16_t BofType = 0;
    int FormatCount = -1;  ///< FORMATCOUNT value; -1 when absent
    std::vector<std::string> Formats;  ///< FORMAT texts, UTF-8, index order
    std::vector<SheetFontInfo> Fonts;  ///< FONT records, font index order
    std::vector<SheetColumnWidth> ColWidths;
    std::optional<int> RowHeight;  ///< DEFAULTROWHEIGHT in points
    std::optional<double> LeftMargin;  ///< inches
    std::optional<double> RightMargin;  ///< inches
    std::optional<double> TopMargin;  ///< inches
    std::optional<double> BottomMargin;  ///< inches
    std::optional<bool> Gridlines;  ///< PRINTGRIDLINES
    std::optional<std::string> Header;  ///< HEADER text, UTF-8
    std::optional<std::string> Footer;  ///< FOOTER text, UTF-8
    std::vector<SheetCell> Cells;  ///< cell records in file order
    bool HasEof = false;  ///< the EOF record was found
};

/// The last cell written at row, col (1-based), or null when there is none.
const SheetCell* FindCell(const SheetContents& sheet, int row, int col);

/// Decodes the bytes of a file; false with an error naming the byte offset when the first
/// record is not BOF or a record is truncated or shorter than its type needs.
bool ReadSheetBytes(std::string_view bytes, SheetContents& out, std::string& error);

/// ReadSheetBytes of a file's contents; the error starts with the path.
bool ReadSheetFile(const std::string& path, SheetContents& out, std::string& error);

}  // namespace tkx
