#include "frontend/SheetView.h"

#include <QKeyEvent>

namespace tkx {

void SheetView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // The item delegate ends an edit confirmed with Enter with SubmitModelCache (Tab and
    // Backtab have their own hints, Escape reverts).
    if (hint == QAbstractItemDelegate::SubmitModelCache) MoveDown();
}

void SheetView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && state() != EditingState && event->modifiers() == Qt::NoModifier) {
        MoveDown();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void SheetView::MoveDown() {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || model() == nullptr) return;
    const QModelIndex below = model()->index(current.row() + 1, current.column(), current.parent());
    if (below.isValid()) setCurrentIndex(below);
}

}  // namespace tkx
