#pragma once

#include <QTableView>

namespace tkx {

/// A table view that moves like a spreadsheet: Enter (after typing into a cell or on its own)
/// goes to the cell below, Tab to the one on the right.
class SheetView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MoveDown();
};

}  // namespace tkx
