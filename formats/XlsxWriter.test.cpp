/*
 * Exercises the workbook writer against real files in a temporary folder: a complete workbook from
 * open to close, and failures with the reasons they leave behind. The folder is declared before
 * the books, so it is destroyed after them and its removal comes last.
 */
#include "formats/XlsxWriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tkx {
namespace {

// A file name in a fresh folder of the test.
struct Folder {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and the path is
    // taken only afterwards.
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tkx_xlsx_XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error out of a
        // destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

TEST(XlsxWriter, AWorkbookIsAZipFileWrittenAtTheClose) {
    Folder folder;
    const std::string name = (folder.path / "a.xlsx").string();
    XlsxBook book;
    ASSERT_TRUE(XlsxOpen(book, name));
    const int sheet = XlsxAddSheet(book, "sim");
    ASSERT_EQ(sheet, 0);
    EXPECT_TRUE(XlsxText(book, sheet, 0, 0, "pH", true));
    EXPECT_TRUE(XlsxFreezeRows(book, sheet, 1));
    EXPECT_TRUE(XlsxNumber(book, sheet, 1, 0, 8.1, "0.00"));
    EXPECT_TRUE(XlsxBlank(book, sheet, 1, 1, "0.000E+00"));
    EXPECT_FALSE(std::filesystem::exists(name));
    ASSERT_TRUE(XlsxClose(book)) << XlsxError(book);
    std::ifstream in(name, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK");
    EXPECT_TRUE(XlsxClose(book));  // closing again changes nothing
}

TEST(XlsxWriter, FailuresAreReportedWithTheirReason) {
    Folder folder;
    {
        XlsxBook book;
        // The missing folder goes unnoticed here; the failure appears only at the close, when the
        // file is written.
        ASSERT_TRUE(XlsxOpen(book, (folder.path / "missing" / "a.xlsx").string()));
        ASSERT_GE(XlsxAddSheet(book, "sim"), 0);
        EXPECT_FALSE(XlsxClose(book));
        EXPECT_FALSE(XlsxError(book).empty());
    }
    {
        XlsxBook book;
        ASSERT_TRUE(XlsxOpen(book, (folder.path / "b.xlsx").string()));
        EXPECT_EQ(XlsxAddSheet(book, "a/b"), -1);
        EXPECT_NE(XlsxError(book).find("a/b"), std::string::npos);
        // No sheet was added, so index 3 does not exist.
        EXPECT_FALSE(XlsxNumber(book, 3, 0, 0, 1.0));
    }
    {
        XlsxBook book;
        ASSERT_TRUE(XlsxOpen(book, (folder.path / "c.xlsx").string()));
        const int sheet = XlsxAddSheet(book, "det");
        std::string cells;
        XlsxCell cell;
        cell.Type = XlsxCell::Kind::Text;
        cell.Text = "Site";
        AppendXlsxCell(cells, cell);
        EXPECT_TRUE(XlsxWriteCells(book, sheet, cells));
        // The stored length still says 4 but only "Sit" remains, so reading the text fails before
        // anything is written for this cell.
        cells.pop_back();  // a cut-off cell
        EXPECT_FALSE(XlsxWriteCells(book, sheet, cells));
        EXPECT_EQ(XlsxError(book), "malformed cells");
    }
}

}  // namespace
}  // namespace tkx
