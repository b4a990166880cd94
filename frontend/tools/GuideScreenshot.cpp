// Takes the user guide's screenshots: the window on a project, then after a run of it.
//   GuideScreenshot <program folder> <project.mtkx> <output prefix> [simulation index]
// writes <prefix>_inputs.png, <prefix>_output.png and, after a criteria run, <prefix>_chart.png.
// The project is copied to a scratch folder first, so the run's files stay out of the source tree.
// Run it on a display (xvfb-run -a) so that the pictures look like the desktop program.

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "frontend/Dialogs.h"
#include "frontend/MainForm.h"

namespace {

// Prints every message and answers every question with its first button.
class PrintingDialogs : public tkx::Dialogs {
public:
    tkx::Answer Question(QWidget*, const QString& text, tkx::QuestionButtons buttons) override {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return buttons == tkx::QuestionButtons::OkCancel ? tkx::Answer::Ok : tkx::Answer::Yes;
    }
    void Information(QWidget*, const QString& text) override {
        std::fprintf(stderr, "information: %s\n", qPrintable(text));
    }
    void Error(QWidget*, const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
        failed = true;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
    bool OpenDocument(const QString&) override { return true; }
    bool failed = false;
};

void Settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Save(QWidget& window, const QString& path) {
    Settle(300);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr,
                     "Usage: GuideScreenshot <program folder> <project.mtkx> <output prefix> [simulation index]\n");
        return 2;
    }
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    QTemporaryDir scratch;
    const QString project = scratch.filePath(QFileInfo(QString::fromLocal8Bit(argv[2])).fileName());
    if (!QFile::copy(QString::fromLocal8Bit(argv[2]), project)) {
        std::fprintf(stderr, "cannot copy %s\n", argv[2]);
        return 1;
    }
    PrintingDialogs dialogs;
    tkx::TMainForm window(dialogs, {program}, {QStringLiteral("MarineTKXproj"), project});
    if (argc > 4) window.SimulationList()->setCurrentIndex(QString::fromLocal8Bit(argv[4]).toInt());
    window.resize(1100, 640);
    window.show();
    if (!Save(window, prefix + QStringLiteral("_inputs.png"))) return 1;

    QEventLoop loop;
    QObject::connect(&window, &tkx::TMainForm::runFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &window, &tkx::TMainForm::Run1Click);
    QTimer::singleShot(280000, &loop, &QEventLoop::quit);
    loop.exec();
    if (dialogs.failed || window.Running()) return 1;
    if (!Save(window, prefix + QStringLiteral("_output.png"))) return 1;
    for (int i = 0; i < window.Pages()->count(); ++i) {
        if (window.Pages()->tabText(i) == QStringLiteral("Chart") && window.Pages()->isTabVisible(i)) {
            window.Pages()->setCurrentIndex(i);
            if (!Save(window, prefix + QStringLiteral("_chart.png"))) return 1;
        }
    }
    return 0;
}
