#pragma once
// The result files of a run (text tables, CSV tables, sheets, the criteria files, the LA50
// listing) as the driver keeps them: each is an OutputFile, opened through the run's opener and
// committed after every observation's rows, so that a failed write (a full disk) shows at the
// next commit or the close after the bytes went out (rows gather in the file's buffer) and the
// file is cut back to its last complete row; a sheet then gets its EOF record, so that what was
// written before stays readable. A workbook (.xlsx) gathers its cells in memory and writes its
// bytes through its OutputFile at the close; a workbook that cannot be written is removed,
// the run's other files are finished as always.

#include <array>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "driver/OutputFile.h"
#include "driver/OutputForms.h"
#include "formats/Biff2Writer.h"
#include "formats/XlsxWriter.h"
#include "reports/SheetTables.h"

namespace tkx {

struct ResultFile {
    /// The file the bytes go to.
    OutputFile File;
    /// A sheet written to File's stream; unused for a text file.
    SheetFile Sheet;
    bool IsSheet = false;
    /// Finish has run: the file is closed (a sheet ended) and stays so.
    bool Finished = false;
    /// A workbook: the writers' cells gather in Pending, each commit puts them into the sheet
    /// of Book (which libxlsxwriter writes to the temporary BookFile at the close), and Finish
    /// copies BookFile's bytes to File.
    bool IsWorkbook = false;
    XlsxBook Book;
    int BookSheet = -1;
    std::ostringstream Pending;
    std::string BookFile;
    /// Why the file could not be written, where its OutputFile does not know.
    std::string Problem;
};

/// True while the file is open.
bool IsOpen(const ResultFile& file);

/// Creates (replaces) a text file; what names its role in messages. False when it cannot be
/// created.
bool CreateText(ResultFile& file, const std::string& name, const char* what, const OutputOpener& opener = {});

/// Creates (replaces) a sheet file and writes its preamble (SheetPreamble); false when it cannot
/// be created or the preamble not written.
bool CreateSheet(ResultFile& file, const std::string& name, SheetLayout layout, const std::string& versionText,
                 const std::string& date, const OutputOpener& opener = {});

/// Opens an existing text table or sheet (cut back to its kept rows) to append rows to it; a
/// sheet gets its EOF record at Finish. False when it cannot be opened.
bool AppendToTable(ResultFile& file, const std::string& name, bool sheet);

/// Creates (replaces) a table file of the given kind: a text file, or a sheet with the result
/// tables' preamble. False when it cannot be created.
bool CreateTable(ResultFile& file, TableFileKind kind, const std::string& name, const std::string& versionText,
                 const std::string& date, const OutputOpener& opener = {});

/// Writes the run's four header texts as the kind says: lines, or cells in rows 1 to 4 of
/// column 1 of a sheet.
void WriteHeader(ResultFile& file, HeaderKind kind, const std::array<std::string, 4>& header);

/// Where the rows of the two table files go: their sheets, or their streams.
TableSinks TableSinksOf(ResultFile& sim, ResultFile& det);

/// Creates (replaces) a workbook file with one worksheet of the given name whose top rows stay
/// in view; false when it cannot be created.
bool CreateWorkbook(ResultFile& file, const std::string& name, const std::string& sheetName, uint32_t frozenRows,
                    const OutputOpener& opener = {});

/// Puts the cells of a finished BIFF2 sheet file into an open workbook: labels as text, numbers
/// with the sheet's number format, bold where the sheet's font is. False when the sheet cannot
/// be read or a cell not written (the workbook's Problem says why).
bool CopySheetCells(ResultFile& workbook, const std::string& sheetFile);

/// The message of a file whose write failed.
std::string FailureMessage(const ResultFile& file);

/// The stream rows go to (a sheet's records go there too; a workbook's cells as bytes).
std::ostream* StreamOf(ResultFile& file);

/// Marks the end of the rows written (OutputFile::Commit); false when a write (a sheet's
/// included) failed, the file then cut back to its last whole row. True for a file that is not
/// open.
bool Commit(ResultFile& file);

/// Closes the file, a sheet with its EOF record. A sheet whose write failed is ended with EOF
/// after its last good commit where the disk allows. False when the file had failed or fails
/// now. A file that is not open is left alone (true unless it had failed).
bool Finish(ResultFile& file);

}  // namespace tkx
