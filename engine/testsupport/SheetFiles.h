#pragma once
#ifndef TKX_TEST_SUPPORT
#error "test helpers are linked by tests only"
#endif
// The cells and records of a spreadsheet file the engine wrote, for the tests of whole runs.

#include <gtest/gtest.h>

#include <string>

#include "formats/Biff2Reader.h"

namespace tkx::test {

/// Reads a BIFF2 file; a file that cannot be read fails the test and gives empty contents.
inline SheetContents ReadSheet(const std::string& path) {
    SheetContents contents;
    std::string error;
    EXPECT_TRUE(ReadSheetFile(path, contents, error)) << error;
    return contents;
}

}  // namespace tkx::test
