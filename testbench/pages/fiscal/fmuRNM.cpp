/*
 * Builds the registration number page: three input edits, a read-only result edit and two buttons.
 * The constructor lays the edits out as label and edit pairs in a grid, with the buttons in a row
 * beneath. The generate button combines the order, taxpayer and serial numbers as they stand at
 * the click. The serial button fills the serial edit from the device, so a generate click after it
 * uses the device's serial number. Both handlers run their work inside Framed.
 */
#include "fmuRNM.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "RNMUtil.h"
#include "untDriver.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TfmRNM::TfmRNM(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmRNM"));
    setWindowTitle(GetRes("РНМ"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    // The limit applies to typing only (a validator, not a maximum length), so that a longer
    // serial number read from the device is shown whole; the number cuts it.
    auto makeEdit = [&](const char *name, const QString &caption, int maxTyped) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        // A limit of 0, as given for the result edit, leaves the edit without a validator.
        if (maxTyped > 0) {
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9.]{0,%1}").arg(maxTyped)), edit));
        }
        auto *label = new QLabel(caption, this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
        return edit;
    };
    // The validator admits only digits and dots, up to the limit: a thirteenth character typed
    // into the taxpayer number is refused, and so is a letter.
    edtINN = makeEdit("edtINN", GetRes("ИНН (макс. 12 симв.):"), 12);
    edtSerial = makeEdit("edtSerial", GetRes("Зав. Номер ККТ (макс 20 симв.):"), 20);
    edtNumber = makeEdit("edtNumber", GetRes("Номер ККТ (макс. 10 симв.):"), 10);
    edtRNM = makeEdit("edtRNM", GetRes("РНМ:"), 0);
    edtRNM->setReadOnly(true);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    btnOpenDrawer = new QPushButton(GetRes("Сгенерировать РНМ"), this);
    btnOpenDrawer->setObjectName(QStringLiteral("btnOpenDrawer"));
    connect(btnOpenDrawer, &QPushButton::clicked, this, guarded(this, &TfmRNM::btnOpenDrawerClick));
    btnGetSerial = new QPushButton(GetRes("Запросить зав. номер"), this);
    btnGetSerial->setObjectName(QStringLiteral("btnGetSerial"));
    btnGetSerial->setToolTip(QStringLiteral("ReadSerialNumber"));
    connect(btnGetSerial, &QPushButton::clicked, this, guarded(this, &TfmRNM::btnGetSerialClick));
    buttons->addWidget(btnOpenDrawer);
    buttons->addWidget(btnGetSerial);
    buttons->addStretch(1);
    layout->addStretch(1);
}

QString TfmRNM::GenerateRNM(const QString &Number, const QString &INN, const QString &Serial)
{
    // TRNMFieldFit::Cut has the shared builder shorten a field longer than its width rather than
    // refuse it. A serial number read from the device, which the edit shows whole, can still give
    // a registration number.
    return ::GenerateRNM(Number, INN, Serial, TRNMFieldFit::Cut);
}

void TfmRNM::btnOpenDrawerClick()
{
    Framed([&] {
        // The edits are read at the click and passed in the order GenerateRNM takes them: order
        // number, taxpayer number, serial number.
        edtRNM->setText(GenerateRNM(edtNumber->text(), edtINN->text(), edtSerial->text()));
    });
}

void TfmRNM::btnGetSerialClick()
{
    Framed([&] {
        TDriver &d = Driver();
        // SerialNumber is read only after the result of ReadSerialNumber has passed Check.
        Check(d.ReadSerialNumber());
        edtSerial->setText(d.SerialNumber());
    });
}
