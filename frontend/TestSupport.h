#pragma once

// Shared by the front end's test suites: a dialog layer the tests script, scratch folders and
// small file helpers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frontend/Dialogs.h"
#include "frontend/Grid.h"

namespace tkx::test {

QObject* MakeInputFileTest();
QObject* MakeProjectFileTest();
QObject* MakeResultImportTest();
QObject* MakeCsvImportTest();
QObject* MakeRunFilesTest();
QObject* MakeMainFormTest();
QObject* MakeRunTest();

/// One message box or dialog the window showed.
struct Shown {
    QString Kind;  ///< "question", "information", "error", "open", "save"
    QString Text;  ///< the message, or the dialog's caption
};

/// Dialogs that answer from scripted lists and record what was shown. An unscripted question
/// is answered Cancel and an unscripted file dialog is cancelled.
class ScriptedDialogs : public Dialogs {
public:
    QList<Answer> Answers;
    QStringList OpenNames;
    QStringList SaveNames;
    QList<Shown> Log;
    QStringList OpenedDocuments;

    Answer Question(QWidget*, const QString& text, QuestionButtons) override {
        Log.append({QStringLiteral("question"), text});
        return Answers.isEmpty() ? Answer::Cancel : Answers.takeFirst();
    }
    void Information(QWidget*, const QString& text) override { Log.append({QStringLiteral("information"), text}); }
    void Error(QWidget*, const QString& text) override { Log.append({QStringLiteral("error"), text}); }
    QString OpenFileName(QWidget*, const QString& caption, const QString&, const QString&) override {
        Log.append({QStringLiteral("open"), caption});
        return OpenNames.isEmpty() ? QString() : OpenNames.takeFirst();
    }
    QString SaveFileName(QWidget*, const QString& caption, const QString&, const QString&, const QString&) override {
        Log.append({QStringLiteral("save"), caption});
        return SaveNames.isEmpty() ? QString() : SaveNames.takeFirst();
    }
    bool OpensDocuments = true;
    bool OpenDocument(const QString& path) override {
        OpenedDocuments << path;
        return OpensDocuments;
    }

    /// The kinds of everything shown, in order ("question,save,error").
    QString Kinds() const {
        QStringList kinds;
        for (const Shown& shown : Log) kinds << shown.Kind;
        return kinds.join(',');
    }
    /// The texts of the messages of one kind.
    QStringList Texts(const QString& kind) const {
        QStringList texts;
        for (const Shown& shown : Log) {
            if (shown.Kind == kind) texts << shown.Text;
        }
        return texts;
    }
};

/// The whole file, or an empty array when it cannot be read.
QByteArray ReadAll(const QString& path);
/// Writes the bytes to the file; false when that fails.
bool WriteAll(const QString& path, const QByteArray& bytes);
/// One cell of a sheet as LibreOffice Calc read it.
struct ReadCell {
    bool Number = false;  ///< a number cell, not a text
    double Value = 0;  ///< a number cell's value
    QString Text;  ///< the cell's text as shown
};

/// The first sheet of a spreadsheet file as LibreOffice Calc read it.
struct ReadSheet {
    /// soffice ran and read a control file; false means the check cannot run here (Log says why).
    bool Started = false;
    QString Log;
    QString Name;  ///< the sheet's name
    std::map<std::pair<int, int>, ReadCell> Cells;  ///< the non-empty cells by (row, col) from 0
};

/// Opens the file in LibreOffice (headless, with a profile of its own in `work`) and reads its
/// first sheet back from LibreOffice's flat OpenDocument form.
ReadSheet ReadWithLibreOffice(const QString& file, const QString& work);

/// An input grid with observation rows: each row site, sample, temperature, pH, Cu, DOC, salinity.
Grid GridWithRows(const std::vector<std::array<std::string, 7>>& rows);

}  // namespace tkx::test
