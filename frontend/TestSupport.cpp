#include "frontend/TestSupport.h"

#include <QFile>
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
