#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// The cells and records of a spreadsheet file the engine wrote, for the tests of whole runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/Biff2Reader.h"
#include "formats/Csv.h"

namespace tkx::test {

/// Reads a BIFF2 file; a file that cannot be read fails the test and gives empty contents.
inline SheetContents ReadSheet(const std::string& path) {
    SheetContents contents;
    std::string error;
    EXPECT_TRUE(ReadSheetFile(path, contents, error)) << error;
    return contents;
}

/// The highest row that holds a cell.
inline int LastRow(const SheetContents& sheet) {
    int last = 0;
    for (const SheetCell& cell : sheet.Cells) last = std::max(last, cell.Row);
    return last;
}

/// Checks that a CSV text (another program's reading of the sheet) holds every cell of the
/// sheet: labels as they are, numbers to 15 significant digits (what LibreOffice shows).
inline void ExpectSheetReadAs(const SheetContents& sheet, const std::string& csv, const std::string& log) {
    const std::vector<std::vector<std::string>> rows = ParseCsv(csv);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(LastRow(sheet))) << log;
    for (const SheetCell& cell : sheet.Cells) {
        SCOPED_TRACE("row " + std::to_string(cell.Row) + ", column " + std::to_string(cell.Col));
        ASSERT_LT(static_cast<std::size_t>(cell.Col - 1), rows[cell.Row - 1].size());
        const std::string& field = rows[cell.Row - 1][cell.Col - 1];
        if (cell.Type == SheetCell::Kind::Label) {
            EXPECT_EQ(field, cell.Text);
        } else {
            EXPECT_NEAR(std::strtod(field.c_str(), nullptr), cell.Number, std::fabs(cell.Number) * 1e-14) << field;
        }
    }
}

}  // namespace tkx::test
