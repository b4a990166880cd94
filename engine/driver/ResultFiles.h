#pragma once
// The result files of a run (text tables, CSV tables, sheets, the criteria files) as the driver
// keeps them: each is flushed after every observation's rows, so that a failed write (a full
// disk) shows at the observation that caused it, and the bytes known to be complete are
// remembered, so that a file whose write failed can be cut back to its last complete row and,
// for a sheet, ended with its EOF record: what was written before stays readable.

#include <cstdint>
#include <fstream>
#include <string>

#include "formats/Biff2Writer.h"

namespace tkx {

struct ResultFile {
    std::string Name;
    /// A text or CSV file; unused for a sheet.
    std::ofstream Text;
    /// A sheet; unused for a text file.
    SheetFile Sheet;
    bool IsSheet = false;
    /// Bytes of the file that are complete rows (or the preamble) and have been flushed.
    std::uintmax_t Kept = 0;
    /// A write, flush or close of the file has failed.
    bool Failed = false;
};

/// True while the file is open.
bool IsOpen(const ResultFile& file);

/// Creates (replaces) a text file; false when it cannot be created.
bool CreateText(ResultFile& file, const std::string& name);

/// The stream rows go to: the text stream, or the sheet's.
std::ostream* StreamOf(ResultFile& file);

/// Flushes what has been written and, when all of it reached the file, marks it kept; false
/// (and Failed set) when a write or the flush failed. True for a file that is not open.
bool Commit(ResultFile& file);

/// Closes the file, a sheet with its EOF record. A file whose write failed is cut back to its
/// kept bytes and a sheet then ended with EOF, where the disk allows. False when the file had
/// failed or fails now. A file that is not open is left alone (true).
bool Finish(ResultFile& file);

}  // namespace tkx
