#include "frontend/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>

namespace tkx::test {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

namespace {

// The sheet's cells from a flat OpenDocument spreadsheet (.fods). A row or a cell may stand for
// several alike (number-rows-repeated, number-columns-repeated); an empty cell has no value type.
void ReadFlatSheet(const QByteArray& xml, ReadSheet& sheet) {
    const auto repeats = [](const QXmlStreamAttributes& attributes, const QString& name) {
        const QStringView count = attributes.value(name);
        return count.isEmpty() ? 1 : std::max(count.toInt(), 1);
    };
    QXmlStreamReader reader(xml);
    int row = 0;
    int rows = 1;
    int col = 0;
    bool inTable = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const QStringView name = reader.qualifiedName();
        if (reader.isEndElement()) {
            if (name == QStringLiteral("table:table")) return;
            if (name == QStringLiteral("table:table-row")) row += rows;
            continue;
        }
        if (!reader.isStartElement()) continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == QStringLiteral("table:table")) {
            inTable = true;
            sheet.Name = attributes.value(QStringLiteral("table:name")).toString();
        } else if (inTable && name == QStringLiteral("table:table-row")) {
            rows = repeats(attributes, QStringLiteral("table:number-rows-repeated"));
            col = 0;
        } else if (inTable &&
                   (name == QStringLiteral("table:table-cell") || name == QStringLiteral("table:covered-table-cell"))) {
            const int cols = repeats(attributes, QStringLiteral("table:number-columns-repeated"));
            const QStringView type = attributes.value(QStringLiteral("office:value-type"));
            if (!type.isEmpty()) {
                const QString cellElement = name.toString();  // the reader reuses its buffer
                ReadCell cell;
                cell.Number = type == QStringLiteral("float");
                cell.Value = attributes.value(QStringLiteral("office:value")).toDouble();
                // The shown text: the cell's paragraphs, joined by line ends.
                QStringList paragraphs;
                while (!reader.atEnd() && !(reader.isEndElement() && reader.qualifiedName() == cellElement)) {
                    reader.readNext();
                    if (reader.isStartElement() && reader.qualifiedName() == QStringLiteral("text:p")) {
                        paragraphs << reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    }
                }
                cell.Text = paragraphs.join('\n');
                for (int r = row; r < row + rows; ++r) {
                    for (int c = col; c < col + cols; ++c) sheet.Cells[{r, c}] = cell;
                }
            }
            col += cols;
        }
    }
}

}  // namespace

ReadSheet ReadWithLibreOffice(const QString& file, const QString& work) {
    ReadSheet sheet;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        sheet.Log = QStringLiteral("soffice (LibreOffice) is not on PATH");
        return sheet;
    }
    // A text file converted in the same call tells a LibreOffice that cannot start apart from
    // one that cannot read the file.
    const QString control = work + QStringLiteral("/lo_control.csv");
    const QString out = work + QStringLiteral("/lo_out");
    if (!WriteAll(control, "ok\r\n") || !QDir().mkpath(out)) {
        sheet.Log = QStringLiteral("cannot write in ") + work;
        return sheet;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                                QUrl::fromLocalFile(work + QStringLiteral("/lo_profile")).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                            QStringLiteral("fods"), QStringLiteral("--outdir"), out, control, file});
    const bool ended = process.waitForFinished(300000);
    sheet.Log = QString::fromLocal8Bit(process.readAll());
    if (!ended || !QFile::exists(out + QStringLiteral("/lo_control.fods"))) {
        sheet.Log = QStringLiteral("soffice cannot start: ") + sheet.Log;
        return sheet;
    }
    sheet.Started = true;
    ReadFlatSheet(ReadAll(out + QStringLiteral("/") + QFileInfo(file).completeBaseName() + QStringLiteral(".fods")),
                  sheet);
    return sheet;
}

Grid GridWithRows(const std::vector<std::array<std::string, 7>>& rows) {
    Grid grid = GrownInputGrid(NewInputGrid(), static_cast<int>(rows.size()) + kTitleRows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int col = kColSite; col <= kColSalinity; ++col) {
            grid.Set(static_cast<int>(i) + kTitleRows, col, rows[i][col - kColSite]);
        }
    }
    return grid;
}

}  // namespace tkx::test
