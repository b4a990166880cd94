#pragma once

#include <QString>

class QWidget;

namespace tkx {

/// The answer to a question box.
enum class Answer { Yes, No, Cancel, Ok };

/// Which buttons a question box offers.
enum class QuestionButtons { YesNoCancel, OkCancel, YesNo };

/// Message boxes, file dialogs and the desktop's document opener as the main window uses them;
/// tests put a scripted implementation in place of the real one.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// Asks a question; the answer is one of the offered buttons.
    virtual Answer Question(QWidget* parent, const QString& text, QuestionButtons buttons) = 0;
    /// Shows an information message.
    virtual void Information(QWidget* parent, const QString& text) = 0;
    /// Shows an error message.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    /// Lets the user choose a file to open; an empty text when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    /// Lets the user choose a file to save to (no overwrite question of its own); an empty
    /// text when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    /// Asks the desktop to open a document with its associated program; false when no program
    /// took it.
    virtual bool OpenDocument(const QString& path) = 0;
};

/// Dialogs shown with QMessageBox and QFileDialog; documents opened with QDesktopServices.
class QtDialogs : public Dialogs {
public:
    Answer Question(QWidget* parent, const QString& text, QuestionButtons buttons) override;
    void Information(QWidget* parent, const QString& text) override;
    void Error(QWidget* parent, const QString& text) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                         const QString& defaultSuffix) override;
    bool OpenDocument(const QString& path) override;
};

}  // namespace tkx
