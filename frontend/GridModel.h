#pragma once

#include <QAbstractTableModel>
#include <set>
#include <string>
#include <vector>

#include "frontend/Grid.h"

namespace tkx {

/// A table model over a Grid. The first `titleRows` rows of the grid become the column headers
/// (joined by line breaks) and column `numberCol` (if not -1) the row headers; the other cells are
/// the table. Edits and pastes change the grid and emit cellsChanged.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// A model over `grid` with the given header rows and header column (-1 for none).
    GridModel(Grid grid, int titleRows, int numberCol, QObject* parent = nullptr);

    /// The table part: the grid without its header rows and header column.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The whole grid, header cells included.
    const Grid& Data() const { return grid_; }
    /// Sets one grid cell (a header cell too) without counting it as a user change.
    void SetCell(int gridRow, int gridCol, std::string text);
    /// Replaces the whole grid (same layout); emits no cellsChanged.
    void SetGrid(Grid grid);
    /// Puts a block of cells with its top-left at the model cell (row, col); cells beyond the
    /// last editable column or row are dropped. Returns false when some were dropped.
    bool PutBlock(int row, int col, const std::vector<std::vector<std::string>>& block);
    /// Empties the model cells of the rectangle.
    void ClearRect(int top, int left, int bottom, int right);
    /// The grid row and column of a model cell.
    int GridRow(int modelRow) const { return modelRow + titleRows_; }
    int GridCol(int modelCol) const { return numberCol_ >= 0 && modelCol >= numberCol_ ? modelCol + 1 : modelCol; }
    /// The model columns from `editableCols` on cannot be edited; -1 for all editable.
    void SetEditableCols(int editableCols) { editableCols_ = editableCols; }
    /// Turns editing on or off (off while a run goes on).
    void SetEditable(bool editable) { editable_ = editable; }
    /// The grid grows by rows (numbered in the number column) when a cell of its last rows is
    /// edited or pasted into, so that there is always room for more.
    void SetGrowing(bool growing) { growing_ = growing; }
    /// Numbers show 4 significant digits; the full value is in the tool tip, on edit and copy.
    void SetShortNumbers(bool shortNumbers) { shortNumbers_ = shortNumbers; }
    /// Grid rows shown in bold.
    void SetBoldRows(std::set<int> rows) { boldRows_ = std::move(rows); }

signals:
    /// The user changed cells by editing, pasting or deleting.
    void cellsChanged();

private:
    Grid grid_;
    int titleRows_;
    int numberCol_;
    int editableCols_ = -1;
    bool editable_ = true;
    bool growing_ = false;
    bool shortNumbers_ = false;
    void GrowTo(int modelRows);
    std::set<int> boldRows_;
};

/// A number cell's text with 4 significant digits ("0.0001235", "12.35"); other text as it is.
std::string ShortNumberText(const std::string& text);

/// Cells as tab-separated text for the clipboard: rows end with a line end, a cell that holds a
/// tab, a line break or starts with a double quote is quoted.
std::string TabText(const std::vector<std::vector<std::string>>& block);
/// Tab-separated clipboard text (as spreadsheet programs copy it) as a block of cells.
std::vector<std::vector<std::string>> ParseTabText(std::string_view text);

}  // namespace tkx
