#pragma once
// A small writer of .xlsx workbooks over libxlsxwriter: open a workbook, add named worksheets,
// write number, text and blank cells (a number format and bold per cell), freeze the top rows,
// close. Rows go in ascending order (each row's cells before the next row's), so that the
// library keeps one row in memory at a time; the whole file is written at the close, whose
// failure (a folder missing, a full disk) is reported there:
//   XlsxBook book;
//   if (!XlsxOpen(book, "run.sim.xlsx")) ... XlsxError(book)
//   const int sheet = XlsxAddSheet(book, "sim");
//   XlsxText(book, sheet, 0, 0, "Site Label", true);
//   XlsxNumber(book, sheet, 2, 3, 8.1, "0.00");
//   if (!XlsxClose(book)) ... XlsxError(book)
// Cells can also be gathered as bytes first (AppendXlsxCell) and written later (XlsxWriteCells),
// as when rows are made on other threads than the one that writes the workbook.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tkx {

struct XlsxBookState;

/// An open (or closed) workbook; a failure of any call is kept and reported by XlsxError.
struct XlsxBook {
    XlsxBook();
    ~XlsxBook();
    XlsxBook(XlsxBook&&) noexcept;
    XlsxBook& operator=(XlsxBook&&) noexcept;
    std::unique_ptr<XlsxBookState> State;
};

/// Starts a workbook that XlsxClose writes to fileName. False when it cannot be started.
bool XlsxOpen(XlsxBook& book, const std::string& fileName);

/// True between XlsxOpen and XlsxClose.
bool XlsxIsOpen(const XlsxBook& book);

/// Adds a worksheet (a name of up to 31 characters without []:*?/\); its index, -1 on failure.
int XlsxAddSheet(XlsxBook& book, const std::string& name);

/// A number cell (0-based row and column) with an Excel number format ("0.000E+00", "General").
bool XlsxNumber(XlsxBook& book, int sheet, uint32_t row, uint16_t col, double value,
                std::string_view numberFormat = "General", bool bold = false);

/// A text cell (UTF-8), always a string: never read as a number or a formula.
bool XlsxText(XlsxBook& book, int sheet, uint32_t row, uint16_t col, std::string_view text, bool bold = false);

/// An empty cell that carries a format (an empty cell without one needs no call).
bool XlsxBlank(XlsxBook& book, int sheet, uint32_t row, uint16_t col, std::string_view numberFormat = "General",
               bool bold = false);

/// Keeps the top rows in view when the sheet scrolls.
bool XlsxFreezeRows(XlsxBook& book, int sheet, uint32_t rows);

/// Writes the file and ends the workbook; false when it could not be written (XlsxError says
/// why). A workbook that is not open closes without failure.
bool XlsxClose(XlsxBook& book);

/// The first failure of the workbook, empty while all went well.
const std::string& XlsxError(const XlsxBook& book);

/// The rows a worksheet holds.
inline constexpr uint32_t kXlsxMaxRows = 1048576;

/// A cell gathered as bytes before it is written.
struct XlsxCell {
    enum class Kind : uint8_t { Number, Text, Blank };
    uint32_t Row = 0;
    uint16_t Col = 0;
    Kind Type = Kind::Blank;
    bool Bold = false;
    double Number = 0;
    std::string_view Text;
    std::string_view NumberFormat = "General";
};

/// Appends the cell to bytes in the writer's own compact form.
void AppendXlsxCell(std::string& bytes, const XlsxCell& cell);

/// Writes the cells AppendXlsxCell gathered, in their order, to the sheet; false when a write
/// failed or the bytes are not such cells.
bool XlsxWriteCells(XlsxBook& book, int sheet, std::string_view bytes);

}  // namespace tkx
