#include "frontend/AboutForm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "frontend/MainForm.h"

namespace tkx {

TAboutSplashForm::TAboutSplashForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("About This Program"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    ProgNameLbl = new QLabel(QStringLiteral("Marine TKX for Copper"), this);
    QFont bold = ProgNameLbl->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    ProgNameLbl->setFont(bold);
    VersionLbl = new QLabel(QStringLiteral("Version ") + OwnVersionText(), this);
    ContactLbl = new QLabel(QStringLiteral("Contact Information:"), this);
    AddressLbl = new QLabel(QStringLiteral("MarineTKXproj and tkx_239\n"
                                           "Copper speciation, toxicity and water-quality criteria\n"
                                           "for sea-water samples\n"
                                           "Questions: see the README of this program"),
                            this);
    AddressLbl->setWordWrap(true);
    PhoneLbl = new QLabel(QStringLiteral("Telephone: none"), this);
    EmailLbl = new QLabel(QStringLiteral("E-mail: through the project's issue tracker"), this);
    AddInfoLbl = new QLabel(this);  // "Additional Information: " in the design, emptied when shown
    ModelsLbl = new QLabel(QStringLiteral("The bundled parameter files are calibrated examples, not an official "
                                          "parameter set; their sources are listed in model/README.md."),
                           this);
    ModelsLbl->setWordWrap(true);
    ModelsLbl->setMaximumWidth(420);
    QPushButton* AboutOKBtn = new QPushButton(QStringLiteral("OK"), this);
    connect(AboutOKBtn, &QPushButton::clicked, this, &QDialog::accept);
    AboutOKBtn->setDefault(true);

    for (QWidget* widget : std::initializer_list<QWidget*>{ProgNameLbl, VersionLbl, ContactLbl, AddressLbl, PhoneLbl,
                                                           EmailLbl, AddInfoLbl, ModelsLbl}) {
        layout->addWidget(widget);
    }
    layout->addWidget(AboutOKBtn, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TAboutSplashForm::VersionLine() const { return VersionLbl->text(); }

}  // namespace tkx
