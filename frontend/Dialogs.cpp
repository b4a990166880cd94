#include "frontend/Dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tkx {

namespace {
const QString kCaption = QStringLiteral("MarineTKXproj");
}

Answer QtDialogs::Question(QWidget* parent, const QString& text, QuestionButtons buttons) {
    QMessageBox::StandardButtons offered;
    switch (buttons) {
        case QuestionButtons::YesNoCancel:
            offered = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case QuestionButtons::OkCancel:
            offered = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case QuestionButtons::YesNo:
            offered = QMessageBox::Yes | QMessageBox::No;
            break;
    }
    switch (QMessageBox::question(parent, kCaption, text, offered)) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Ok:
            return Answer::Ok;
        default:
            return Answer::Cancel;
    }
}

void QtDialogs::Information(QWidget* parent, const QString& text) { QMessageBox::information(parent, kCaption, text); }

void QtDialogs::Error(QWidget* parent, const QString& text) { QMessageBox::critical(parent, kCaption, text); }

QString QtDialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString QtDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                                const QString& defaultSuffix) {
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the window asks its own question
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

bool QtDialogs::OpenDocument(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace tkx
