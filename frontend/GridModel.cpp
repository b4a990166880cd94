#include "frontend/GridModel.h"

#include <QFont>
#include <algorithm>
#include <cstdio>

#include "frontend/NumberCell.h"

#include "formats/Csv.h"

namespace tkx {

namespace {
constexpr int kGrowRows = 100;  // rows added at a time
}  // namespace

GridModel::GridModel(Grid grid, int titleRows, int numberCol, QObject* parent)
    : QAbstractTableModel(parent), grid_(std::move(grid)), titleRows_(titleRows), numberCol_(numberCol) {}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.Rows - titleRows_; }

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.Cols - (numberCol_ >= 0 ? 1 : 0);
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
        const std::string& text = grid_.At(GridRow(index.row()), GridCol(index.column()));
        if (!shortNumbers_ || role == Qt::EditRole)
            return role == Qt::ToolTipRole ? QVariant() : QString::fromStdString(text);
        const std::string shown = ShortNumberText(text);
        if (role == Qt::ToolTipRole) {
            return shown == text && text.size() < 20 ? QVariant() : QVariant(QString::fromStdString(text));
        }
        return QString::fromStdString(shown);
    }
    if (role == Qt::FontRole && boldRows_.count(GridRow(index.row())) != 0) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    std::string text = value.toString().toStdString();
    if (text == grid_.At(GridRow(index.row()), GridCol(index.column()))) return true;
    grid_.Set(GridRow(index.row()), GridCol(index.column()), std::move(text));
    emit dataChanged(index, index);
    if (growing_) GrowTo(index.row() + 1 + kGrowRows / 2);
    emit cellsChanged();
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal && titleRows_ > 0) {
        QStringList lines;
        for (int row = 0; row < titleRows_; ++row) {
            lines << QString::fromStdString(grid_.At(row, GridCol(section)));
        }
        return lines.join('\n');
    }
    if (orientation == Qt::Vertical && numberCol_ >= 0) {
        return QString::fromStdString(grid_.At(GridRow(section), numberCol_));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (editable_ && (editableCols_ < 0 || index.column() < editableCols_)) flags |= Qt::ItemIsEditable;
    return flags;
}

void GridModel::SetCell(int gridRow, int gridCol, std::string text) {
    grid_.Set(gridRow, gridCol, std::move(text));
    if (gridRow < titleRows_) {
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    } else if (gridCol != numberCol_) {
        const QModelIndex cell =
            index(gridRow - titleRows_, numberCol_ >= 0 && gridCol > numberCol_ ? gridCol - 1 : gridCol);
        emit dataChanged(cell, cell);
    }
}

void GridModel::SetGrid(Grid grid) {
    beginResetModel();
    grid_ = std::move(grid);
    endResetModel();
}

bool GridModel::PutBlock(int row, int col, const std::vector<std::vector<std::string>>& block) {
    const int lastCol = (editableCols_ < 0 ? columnCount() : editableCols_) - 1;
    if (growing_) GrowTo(row + static_cast<int>(block.size()) + kGrowRows / 2);
    const int lastRow = rowCount() - 1;
    bool complete = true;
    int bottom = row;
    int right = col;
    for (std::size_t r = 0; r < block.size(); ++r) {
        const int modelRow = row + static_cast<int>(r);
        for (std::size_t c = 0; c < block[r].size(); ++c) {
            const int modelCol = col + static_cast<int>(c);
            if (modelRow > lastRow || modelCol > lastCol) {
                complete = false;
                continue;
            }
            grid_.Set(GridRow(modelRow), GridCol(modelCol), block[r][c]);
            bottom = std::max(bottom, modelRow);
            right = std::max(right, modelCol);
        }
    }
    emit dataChanged(index(row, col), index(bottom, right));
    emit cellsChanged();
    return complete;
}

void GridModel::ClearRect(int top, int left, int bottom, int right) {
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) grid_.Set(GridRow(row), GridCol(col), "");
    }
    emit dataChanged(index(top, left), index(bottom, right));
    emit cellsChanged();
}

void GridModel::GrowTo(int modelRows) {
    if (modelRows <= rowCount()) return;
    const int rows = std::max(modelRows, rowCount() + kGrowRows);
    beginInsertRows({}, rowCount(), rows - 1);
    Grid grown(rows + titleRows_, grid_.Cols);
    std::copy(grid_.Cells.begin(), grid_.Cells.end(), grown.Cells.begin());
    if (numberCol_ >= 0) {
        for (int row = grid_.Rows; row < grown.Rows; ++row)
            grown.Set(row, numberCol_, std::to_string(row - titleRows_ + 1));
    }
    grid_ = std::move(grown);
    endInsertRows();
}

std::string ShortNumberText(const std::string& text) {
    const std::optional<double> number = ParseNumber(text);
    if (!number) return text;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", *number);
    return buffer;
}

std::string TabText(const std::vector<std::vector<std::string>>& block) {
    std::string text;
    for (const std::vector<std::string>& row : block) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text += '\t';
            const std::string& cell = row[c];
            if (cell.find_first_of("\t\r\n") != std::string::npos || (!cell.empty() && cell.front() == '"')) {
                text += '"';
                for (const char ch : cell) {
                    if (ch == '"') text += '"';
                    text += ch;
                }
                text += '"';
            } else {
                text += cell;
            }
        }
        text += '\n';
    }
    return text;
}

std::vector<std::vector<std::string>> ParseTabText(std::string_view text) { return ParseCsv(text, '\t'); }

}  // namespace tkx
