#include <QApplication>

#include "frontend/Dialogs.h"
#include "frontend/MainForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MarineTKXproj"));
    QApplication::setApplicationVersion(tkx::OwnVersionText());
    tkx::QtDialogs dialogs;
    tkx::TMainForm window(dialogs, {QApplication::applicationDirPath()}, QApplication::arguments());
    window.show();
    return app.exec();
}
