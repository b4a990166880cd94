/*
 * Builds .xlsx workbooks through libxlsxwriter functions looked up at run time. Opening a book
 * loads the library on first use and creates the state that later calls share: the library's
 * workbook, its sheets by index, a cache of formats and the first error. Cell writes resolve the
 * sheet index, fetch a format and pass the library's status through one check, so a failure
 * returns false and leaves its reason in the state. Closing hands the workbook back to the
 * library, which ends the use of its sheets and formats. Cells may also be packed into a byte
 * string and replayed later through the same write functions.
 */
#include "formats/XlsxWriter.h"

#include <dlfcn.h>
#include <xlsxwriter.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace tkx {

namespace {

// libxlsxwriter is loaded when the first workbook is opened, not with the program: it brings
// libcrypto, minizip and zlib, whose loading and symbol binding would cost every run, also the
// runs that write no workbook, more than the rest of a short run's start-up. The functions'
// types are those of the library's header.
struct XlsxFunctions {
    // decltype does not evaluate its operand, so these members take the header's signatures
    // without referring to the library's symbols at link time.
    decltype(&workbook_new_opt) WorkbookNewOpt = nullptr;
    decltype(&workbook_close) WorkbookClose = nullptr;
    decltype(&lxw_workbook_free) WorkbookFree = nullptr;
    decltype(&workbook_add_format) AddFormat = nullptr;
    decltype(&format_set_num_format) SetNumFormat = nullptr;
    decltype(&format_set_bold) SetBold = nullptr;
    decltype(&workbook_validate_sheet_name) ValidateSheetName = nullptr;
    decltype(&workbook_add_worksheet) AddWorksheet = nullptr;
    decltype(&worksheet_write_number) WriteNumber = nullptr;
    decltype(&worksheet_write_string) WriteString = nullptr;
    decltype(&worksheet_write_blank) WriteBlank = nullptr;
    decltype(&worksheet_freeze_panes) FreezePanes = nullptr;
    decltype(&lxw_strerror) StrError = nullptr;
    /// Why the library could not be loaded; empty when every function was found.
    std::string Error;
};

// F is deduced from the member passed in, so the looked-up address gets that member's signature;
// the name string must therefore belong to the same function. Only the first missing name is
// recorded, and later lookups still run.
template <typename F>
bool Bind(void* library, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr && error.empty()) {
        error = std::string("the function ") + name + " is missing from " + TKX_XLSXWRITER_SONAME;
    }
    return function != nullptr;
}

XlsxFunctions LoadXlsxFunctions() {
    XlsxFunctions f;
    // Kept loaded for the rest of the process: workbooks may be written again.
    void* library = dlopen(TKX_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror may return null, and a std::string must not be built from a null pointer, hence
        // the test below.
        const char* why = dlerror();
        f.Error = std::string("the workbook library ") + TKX_XLSXWRITER_SONAME + " cannot be loaded" +
                  (why != nullptr ? std::string(" (") + why + ")" : std::string());
        return f;
    }
    std::string& e = f.Error;
    Bind(library, "workbook_new_opt", f.WorkbookNewOpt, e);
    Bind(library, "workbook_close", f.WorkbookClose, e);
    Bind(library, "lxw_workbook_free", f.WorkbookFree, e);
    Bind(library, "workbook_add_format", f.AddFormat, e);
    Bind(library, "format_set_num_format", f.SetNumFormat, e);
    Bind(library, "format_set_bold", f.SetBold, e);
    Bind(library, "workbook_validate_sheet_name", f.ValidateSheetName, e);
    Bind(library, "workbook_add_worksheet", f.AddWorksheet, e);
    Bind(library, "worksheet_write_number", f.WriteNumber, e);
    Bind(library, "worksheet_write_string", f.WriteString, e);
    Bind(library, "worksheet_write_blank", f.WriteBlank, e);
    Bind(library, "worksheet_freeze_panes", f.FreezePanes, e);
    Bind(library, "lxw_strerror", f.StrError, e);
    return f;
}

// Loaded once, on first use, by whichever thread opens the first workbook; read-only after.
const XlsxFunctions& Xlsx() {
    // Initialisation of a local static runs once even when threads race to it. A failed load is
    // kept as well, so later opens report the same error without trying again.
    static const XlsxFunctions functions = LoadXlsxFunctions();
    return functions;
}

}  // namespace

struct XlsxBookState {
    // Null before a successful start and after the close, while the state itself stays so that
    // Error can still be read.
    lxw_workbook* Workbook = nullptr;
    // The position in this vector is the sheet number callers hold. The workbook owns the sheets,
    // so the pointers are valid only until it is closed or freed.
    std::vector<lxw_worksheet*> Sheets;
    // Formats by number format and boldness; the workbook owns them.
    std::map<std::pair<std::string, bool>, lxw_format*> Formats;
    std::string FileName;
    // The first failure only; Fail leaves a message that is already here.
    std::string Error;
};

// The special members are defined here because the header only declares XlsxBookState, and
// unique_ptr needs the complete type to delete it.
XlsxBook::XlsxBook() = default;
XlsxBook::XlsxBook(XlsxBook&&) noexcept = default;
XlsxBook& XlsxBook::operator=(XlsxBook&&) noexcept = default;
// A moved-from book has a null State and frees nothing. A non-null Workbook implies that the
// library loaded fully, since XlsxOpen returns earlier otherwise.
XlsxBook::~XlsxBook() {
    // A workbook never closed is dropped without writing its file.
    if (State != nullptr && State->Workbook != nullptr) {
        Xlsx().WorkbookFree(State->Workbook);
        State->Workbook = nullptr;
    }
}

namespace {

// Returns false in every case so that callers can record and return in one statement. A book that
// was never opened has no state to hold the message, so there only the false result remains.
bool Fail(XlsxBook& book, const std::string& message) {
    if (book.State != nullptr && book.State->Error.empty()) book.State->Error = message;
    return false;
}

bool Check(XlsxBook& book, lxw_error error) {
    if (error == LXW_NO_ERROR) return true;
    return Fail(book, Xlsx().StrError(error));
}

// The open test comes first because it proves State non-null before the sheet count is read. The
// -1 from a failed XlsxAddSheet ends here as "no such worksheet".
lxw_worksheet* SheetOf(XlsxBook& book, int sheet) {
    if (!XlsxIsOpen(book) || sheet < 0 || static_cast<std::size_t>(sheet) >= book.State->Sheets.size()) {
        Fail(book, "no such worksheet");
        return nullptr;
    }
    return book.State->Sheets[static_cast<std::size_t>(sheet)];
}

// Cells of the same style share one format: two calls with "0.00" and not bold return the same
// pointer, while bold "0.00" gets its own. A format that could not be created is not cached, so
// the next call tries again. The book must be open.
lxw_format* FormatOf(XlsxBook& book, std::string_view numberFormat, bool bold) {
    auto& formats = book.State->Formats;
    auto key = std::make_pair(std::string(numberFormat), bold);
    if (auto found = formats.find(key); found != formats.end()) return found->second;
    lxw_format* format = Xlsx().AddFormat(book.State->Workbook);
    if (format == nullptr) return nullptr;
    // Reads key before the emplace below moves from it. "General" is the library's default and
    // needs no call.
    if (numberFormat != "General") Xlsx().SetNumFormat(format, key.first.c_str());
    if (bold) Xlsx().SetBold(format);
    formats.emplace(std::move(key), format);
    return format;
}

// Copies the value's bytes in the machine's own order, without padding between values, so the
// result is meant to be read by Take on the same kind of machine.
template <typename T>
void Put(std::string& bytes, const T& value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
}

template <typename T>
bool Take(std::string_view& bytes, T& value) {
    if (bytes.size() < sizeof(T)) return false;
    // memcpy, not a pointer cast, because a value can start at an unaligned offset, as the row
    // does after the two leading single bytes.
    std::memcpy(&value, bytes.data(), sizeof(T));
    bytes.remove_prefix(sizeof(T));
    return true;
}

// The text is a view into the gathered bytes, not a copy, so it lives only as long as they do. The
// length is compared with what is left before anything is cut off.
bool TakeText(std::string_view& bytes, std::string_view& text) {
    uint32_t size = 0;
    if (!Take(bytes, size) || bytes.size() < size) return false;
    text = bytes.substr(0, size);
    bytes.remove_prefix(size);
    return true;
}

}  // namespace

bool XlsxOpen(XlsxBook& book, const std::string& fileName) {
    // A book that is still open has its earlier workbook written out first; the fresh state below
    // then starts without sheets, formats or error.
    XlsxClose(book);
    book.State = std::make_unique<XlsxBookState>();
    book.State->FileName = fileName;
    // The state exists before this point so that the reason can be stored; with Workbook still
    // null, XlsxIsOpen stays false.
    if (!Xlsx().Error.empty()) return Fail(book, Xlsx().Error);
    lxw_workbook_options options{};
    // One row of each sheet in memory at a time: a run of a million observations fits.
    options.constant_memory = LXW_TRUE;
    book.State->Workbook = Xlsx().WorkbookNewOpt(fileName.c_str(), &options);
    if (book.State->Workbook == nullptr) return Fail(book, "the workbook cannot be started");
    return true;
}

bool XlsxIsOpen(const XlsxBook& book) { return book.State != nullptr && book.State->Workbook != nullptr; }

int XlsxAddSheet(XlsxBook& book, const std::string& name) {
    if (!XlsxIsOpen(book)) return -1;
    // Checked separately from adding so that the message can quote the rejected name; the workbook
    // is passed along as well as the name.
    if (Xlsx().ValidateSheetName(book.State->Workbook, name.c_str()) != LXW_NO_ERROR) {
        Fail(book, "the worksheet name \"" + name + "\" is not allowed");
        return -1;
    }
    lxw_worksheet* sheet = Xlsx().AddWorksheet(book.State->Workbook, name.c_str());
    if (sheet == nullptr) {
        Fail(book, "the worksheet \"" + name + "\" cannot be added");
        return -1;
    }
    book.State->Sheets.push_back(sheet);
    return static_cast<int>(book.State->Sheets.size() - 1);
}

bool XlsxNumber(XlsxBook& book, int sheet, uint32_t row, uint16_t col, double value, std::string_view numberFormat,
                bool bold) {
    lxw_worksheet* target = SheetOf(book, sheet);
    if (target == nullptr) return false;
    return Check(book, Xlsx().WriteNumber(target, row, col, value, FormatOf(book, numberFormat, bold)));
}

bool XlsxText(XlsxBook& book, int sheet, uint32_t row, uint16_t col, std::string_view text, bool bold) {
    lxw_worksheet* target = SheetOf(book, sheet);
    if (target == nullptr) return false;
    // A string_view need not end in a null character, which the C function relies on to find the
    // end.
    const std::string copy(text);
    return Check(book, Xlsx().WriteString(target, row, col, copy.c_str(), FormatOf(book, "General", bold)));
}

bool XlsxBlank(XlsxBook& book, int sheet, uint32_t row, uint16_t col, std::string_view numberFormat, bool bold) {
    lxw_worksheet* target = SheetOf(book, sheet);
    if (target == nullptr) return false;
    return Check(book, Xlsx().WriteBlank(target, row, col, FormatOf(book, numberFormat, bold)));
}

bool XlsxFreezeRows(XlsxBook& book, int sheet, uint32_t rows) {
    lxw_worksheet* target = SheetOf(book, sheet);
    if (target == nullptr) return false;
    // The library function returns no status, so finding the sheet is the only thing that can
    // fail. The 0 leaves the columns unfrozen.
    Xlsx().FreezePanes(target, rows, 0);
    return true;
}

bool XlsxClose(XlsxBook& book) {
    // Closing again repeats the earlier verdict: true if nothing was recorded, false after a
    // failed open, write or close.
    if (!XlsxIsOpen(book)) return book.State == nullptr || book.State->Error.empty();
    lxw_workbook* workbook = book.State->Workbook;
    // Cleared before the library call, so neither the destructor nor a second close can free the
    // workbook again.
    book.State->Workbook = nullptr;
    // workbook_close writes the file and frees the workbook in every case.
    const lxw_error error = Xlsx().WorkbookClose(workbook);
    Check(book, error);
    // An earlier failed write also makes this false, even when the file itself was written.
    return book.State->Error.empty();
}

// The reference points into the book's state, so reopening or destroying the book ends its
// validity.
const std::string& XlsxError(const XlsxBook& book) {
    static const std::string kNone;
    return book.State != nullptr ? book.State->Error : kNone;
}

// The layout is kind, bold, row, column, the number for number cells, the format with its length,
// then the text with its length for text cells. A text cell "Site" with "General" takes
// 1+1+4+2+4+7+4+4 = 27 bytes. Nothing separates cells, so XlsxWriteCells must read the same fields
// in the same order.
void AppendXlsxCell(std::string& bytes, const XlsxCell& cell) {
    Put(bytes, static_cast<uint8_t>(cell.Type));
    Put(bytes, static_cast<uint8_t>(cell.Bold ? 1 : 0));
    Put(bytes, cell.Row);
    Put(bytes, cell.Col);
    if (cell.Type == XlsxCell::Kind::Number) Put(bytes, cell.Number);
    Put(bytes, static_cast<uint32_t>(cell.NumberFormat.size()));
    bytes.append(cell.NumberFormat);
    if (cell.Type == XlsxCell::Kind::Text) {
        Put(bytes, static_cast<uint32_t>(cell.Text.size()));
        bytes.append(cell.Text);
    }
}

// Cells are decoded and written one at a time, so those before a malformed or failed one have
// already gone to the sheet when this returns false. Empty input succeeds without looking at the
// sheet number.
bool XlsxWriteCells(XlsxBook& book, int sheet, std::string_view bytes) {
    while (!bytes.empty()) {
        uint8_t type = 0;
        uint8_t bold = 0;
        XlsxCell cell;
        // The kind is range-checked as a plain number before the cast, so the switch below covers
        // what is left: 2 is Blank, 3 is rejected.
        if (!Take(bytes, type) || !Take(bytes, bold) || !Take(bytes, cell.Row) || !Take(bytes, cell.Col) ||
            type > static_cast<uint8_t>(XlsxCell::Kind::Blank)) {
            return Fail(book, "malformed cells");
        }
        cell.Type = static_cast<XlsxCell::Kind>(type);
        if (cell.Type == XlsxCell::Kind::Number && !Take(bytes, cell.Number)) return Fail(book, "malformed cells");
        // Present for text cells too and read to move past it, though XlsxText writes them with
        // "General".
        if (!TakeText(bytes, cell.NumberFormat)) return Fail(book, "malformed cells");
        if (cell.Type == XlsxCell::Kind::Text && !TakeText(bytes, cell.Text)) return Fail(book, "malformed cells");
        bool written = false;
        switch (cell.Type) {
            case XlsxCell::Kind::Number:
                written = XlsxNumber(book, sheet, cell.Row, cell.Col, cell.Number, cell.NumberFormat, bold != 0);
                break;
            case XlsxCell::Kind::Text:
                written = XlsxText(book, sheet, cell.Row, cell.Col, cell.Text, bold != 0);
                break;
            case XlsxCell::Kind::Blank:
                written = XlsxBlank(book, sheet, cell.Row, cell.Col, cell.NumberFormat, bold != 0);
                break;
        }
        if (!written) return false;
    }
    return true;
}

}  // namespace tkx
