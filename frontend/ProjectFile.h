#pragma once

// The project file (".mtkx"): the whole input grid, 502 lines of 9 comma-separated cells
// including the title rows, the number column and the hidden description cell (line 1, cell 9),
// UTF-8, empty cells unquoted, cells with commas, quotes or line breaks in double quotes.
//   Obs,Site Label,Sample Label,Temperature,pH,Cu,DOC,Salinity,Harbour survey 2016
//   ,,,°C,NBS scale,µg/L,mg/L,ppt,
//   1,Harbour entrance,HE-1,15,8.1,2.5,1.2,31,

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Grid.h"

namespace tkx {

/// The project file's text for the input grid.
std::string ProjectText(const Grid& input);

/// Reads a project file's bytes into a fresh input grid: every cell the file holds within the
/// grid, the layout's titles and numbers kept. Returns one message per problem (not UTF-8,
/// binary data, not a project file, more lines or cells than the grid, an unclosed quote);
/// empty for a clean file.
std::vector<std::string> ReadProjectText(std::string_view bytes, Grid& input);

/// Writes the project through a temporary file that replaces `path` only when complete.
/// False with `error` set when the file could not be written.
bool SaveProjectFile(const QString& path, const Grid& input, QString& error);

/// The most bytes a project file (or a CSV to import) may hold: far more than the largest
/// project, far less than what would exhaust the memory.
inline constexpr qint64 kMaxProjectFileBytes = 64LL << 20;

/// True when the bytes start with the column titles of a project file ("Obs,Site Label,...").
bool IsProjectText(std::string_view bytes);

/// False with `error` set when `path` is not an existing regular file of at most `limit` bytes
/// (a folder, a device such as /dev/zero, a pipe, a huge file); checked before reading it.
bool CheckReadableFile(const QString& path, qint64 limit, QString& error);

/// Loads a project file into `input`; refused (false with `error` set, `input` unchanged) when
/// it is no regular file, is far too large or is not a project file. false with `error` set when the file cannot be read
/// (then `input` is unchanged). `problems` lists what was wrong with a file that was read.
bool LoadProjectFile(const QString& path, Grid& input, QStringList& problems, QString& error);

}  // namespace tkx
