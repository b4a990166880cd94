#include "frontend/ProjectFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

#include "formats/CodePage.h"
#include "formats/Csv.h"

namespace tkx {

namespace {

// True when a double quote opened at the start of a cell is never closed.
bool EndsInsideQuotes(std::string_view text) {
    bool inQuotes = false;
    bool cellStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c != '"') continue;
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;  // a doubled quote stands for one quote
            } else {
                inQuotes = false;
            }
            continue;
        }
        if (c == '"' && cellStart) {
            inQuotes = true;
            cellStart = false;
            continue;
        }
        cellStart = c == ',' || c == '\n' || c == '\r';
    }
    return inQuotes;
}

// The text as UTF-8; bytes that are not UTF-8 are read as Windows-1252 (the Windows program's
// files), which keeps its typographic characters (curly quotes, dashes, the euro sign).
std::string AsUtf8(std::string_view bytes, bool& wasUtf8) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    wasUtf8 = !decoder.hasError();
    if (wasUtf8) return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

}  // namespace

std::string ProjectText(const Grid& input) {
    std::string text;
    std::vector<std::string> row(static_cast<std::size_t>(input.Cols));
    // The grid's 502 rows as ever; a grown grid up to its last row that holds something.
    int rows = std::min(input.Rows, kInputRows);
    for (int r = input.Rows - 1; r >= rows; --r) {
        bool used = false;
        for (int c = 0; c < input.Cols && !used; ++c) used = c != kColObs && input.NonBlank(r, c);
        if (used) {
            rows = r + 1;
            break;
        }
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < input.Cols; ++c) row[c] = input.At(r, c);
        AppendCsvRow(text, row);
    }
    return text;
}

std::vector<std::string> ReadProjectText(std::string_view bytes, Grid& input) {
    std::vector<std::string> problems;
    input = NewInputGrid();

    std::string text;
    if (bytes.find('\0') != std::string_view::npos) {
        problems.push_back(
            "The file holds binary data, so it is probably not a project file; "
            "only the text in it was read.");
        for (const char c : bytes) {
            if (c != '\0') text += c;
        }
    } else {
        text = std::string(bytes);
    }
    bool wasUtf8 = true;
    text = AsUtf8(text, wasUtf8);
    if (!wasUtf8) problems.push_back("The file is not UTF-8 text; it was read as Windows-1252 text.");
    if (EndsInsideQuotes(text)) {
        problems.push_back("A quoted cell is not closed; the file ends inside it.");
    }

    std::vector<std::vector<std::string>> rows = ParseCsv(text, ',');
    // A line end after the last line is no further row.
    while (!rows.empty() && (rows.back().empty() || (rows.back().size() == 1 && rows.back()[0].empty()))) {
        rows.pop_back();
    }
    if (rows.empty() || rows[0].empty() || Trimmed(rows[0][0]) != InputTitle(kColObs) ||
        (rows[0].size() > 1 && Trimmed(rows[0][1]) != InputTitle(kColSite))) {
        problems.push_back(
            "The file does not start with the column titles of a project file; "
            "its cells were read where they stand.");
    }
    // A project of more samples than the grid's rows makes the grid grow.
    if (static_cast<int>(rows.size()) > input.Rows) input = GrownInputGrid(input, static_cast<int>(rows.size()));
    int wideLines = 0;
    int firstWide = 0;
    for (int r = 0; r < static_cast<int>(rows.size()) && r < input.Rows; ++r) {
        const std::vector<std::string>& cells = rows[r];
        if (static_cast<int>(cells.size()) > input.Cols) {
            if (wideLines++ == 0) firstWide = r + 1;
        }
        for (int c = 0; c < static_cast<int>(cells.size()) && c < input.Cols; ++c) {
            if (!IsLayoutCell(r, c)) input.Set(r, c, cells[c]);
        }
    }
    if (wideLines > 0) {
        problems.push_back(std::to_string(wideLines) + (wideLines == 1 ? " line has" : " lines have") + " more than " +
                           std::to_string(input.Cols) + " cells (the first is line " + std::to_string(firstWide) +
                           "); the cells after the " + std::to_string(input.Cols) + "th were not read.");
    }
    return problems;
}

bool SaveProjectFile(const QString& path, const Grid& input, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const std::string text = ProjectText(input);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool IsProjectText(std::string_view bytes) {
    std::string firstLine;
    for (const char c : bytes.substr(0, bytes.find_first_of("\r\n"))) {
        if (c != '\0') firstLine += c;
    }
    std::string_view first = firstLine;
    if (first.starts_with("\xEF\xBB\xBF")) first.remove_prefix(3);
    const std::vector<std::vector<std::string>> rows = ParseCsv(first, ',');
    return !rows.empty() && rows[0].size() >= 2 && Trimmed(rows[0][0]) == InputTitle(kColObs) &&
           Trimmed(rows[0][1]) == InputTitle(kColSite);
}

bool CheckReadableFile(const QString& path, qint64 limit, QString& error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("Cannot open %1: no such file.").arg(path);
        return false;
    }
    if (!info.isFile()) {
        error = QStringLiteral("%1 is not a regular file; only files can be opened.").arg(path);
        return false;
    }
    if (info.size() > limit) {
        error = QStringLiteral("%1 holds %2 MB, far more than a project can hold; it was not read.")
                    .arg(path)
                    .arg(info.size() >> 20);
        return false;
    }
    return true;
}

bool LoadProjectFile(const QString& path, Grid& input, QStringList& problems, QString& error) {
    if (!CheckReadableFile(path, kMaxProjectFileBytes, error)) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    // The size was checked; a file that grows meanwhile is still read no further than the limit.
    const QByteArray bytes = file.read(kMaxProjectFileBytes + 1);
    if (bytes.size() > kMaxProjectFileBytes) {
        error = QStringLiteral("%1 is far larger than a project can be; it was not read.").arg(path);
        return false;
    }
    if (!IsProjectText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        error = QStringLiteral(
                    "%1 is not a project file (it does not start with the column titles "
                    "\"Obs,Site Label,...\"); the current project was kept.")
                    .arg(path);
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    Grid grid;
    for (const std::string& problem :
         ReadProjectText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), grid)) {
        problems << QString::fromStdString(problem);
    }
    input = std::move(grid);
    return true;
}

}  // namespace tkx
