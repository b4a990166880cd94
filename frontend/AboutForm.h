#pragma once

#include <QDialog>

class QLabel;

namespace tkx {

/// The About window: program name, version and the contact block; modal, fixed size.
class TAboutSplashForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutSplashForm(QWidget* parent = nullptr);
    /// The version label's text ("Version " + the version text).
    QString VersionLine() const;

private:
    QLabel* ProgNameLbl = nullptr;
    QLabel* VersionLbl = nullptr;
    QLabel* ContactLbl = nullptr;
    QLabel* AddressLbl = nullptr;
    QLabel* PhoneLbl = nullptr;
    QLabel* EmailLbl = nullptr;
    QLabel* ModelsLbl = nullptr;
    QLabel* AddInfoLbl = nullptr;
};

}  // namespace tkx
