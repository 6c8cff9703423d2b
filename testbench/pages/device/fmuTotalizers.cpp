/*
 * Builds the register page: a register number, two read-only edits for the register's name and
 * content, and three buttons that each read one kind of register. Every button pairs a driver read
 * with a display step and passes both to ReadRegister. ReadRegister sets RegisterNumber from the
 * spin edit, runs the read and shows the result only when the read returned 0. The edits are
 * therefore either both filled from the latest successful read or both empty.
 */
#include "fmuTotalizers.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmTotalizers::TfmTotalizers(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmTotalizers"));
    setWindowTitle(GetRes("Регистры"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    // The register number starts at 0.
    seRegisterNumber = NewSpinEdit(this, 0);
    AddLabelledRow(grid, seRegisterNumber, "seRegisterNumber", GetRes("Номер регистра:"));
    edtRegName = new QLineEdit(this);
    // The name and content edits are read-only because they only show what the driver last
    // returned.
    edtRegName->setReadOnly(true);
    AddLabelledRow(grid, edtRegName, "edtRegName", GetRes("Название регистра:"));
    edtRegContent = new QLineEdit(this);
    edtRegContent->setReadOnly(true);
    AddLabelledRow(grid, edtRegContent, "edtRegContent", GetRes("Содержимое регистра:"));
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    // The local helper captures the buttons layout by reference, which is safe only because it is
    // called before the constructor returns; buttons appear left to right in the order of the
    // calls below.
    auto makeButton = [&](const char *objectName, const QString &caption, const char *hint,
                          void (TfmTotalizers::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(objectName));
        button->setToolTip(QLatin1String(hint));
        // The tooltip holds the driver method the button calls, and the click goes through guarded
        // rather than straight to the handler.
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        buttons->addWidget(button);
        return button;
    };
    btnGetOperationReg = makeButton("btnGetOperationReg", GetRes("Операционный регистр"), "GetOperationReg",
                                    &TfmTotalizers::btnGetOperationRegClick);
    btnGetCashReg = makeButton("btnGetCashReg", GetRes("Денежный регистр"), "GetCashReg",
                               &TfmTotalizers::btnGetCashRegClick);
    btnGetCashRegEx = makeButton("btnGetCashRegEx", GetRes("Денежный регистр (K)"), "GetCashRegEx",
                                 &TfmTotalizers::btnGetCashRegExClick);
    buttons->addStretch(1);
    layout->addStretch(1);
}

template<class R, class S> void TfmTotalizers::ReadRegister(R &&Read, S &&Show)
{
    Framed([&] {
        TDriver &d = Driver();
        d.setRegisterNumber(seRegisterNumber->value());
        // A nonzero result counts as failure. Clearing both edits keeps the previous register's
        // name and value from standing next to the newly chosen number.
        if (Read(d) != 0) {
            edtRegName->clear();
            edtRegContent->clear();
            return;
        }
        Show(d);
    });
}

void TfmTotalizers::btnGetOperationRegClick()
{
    ReadRegister([](TDriver &d) { return d.GetOperationReg(); },
                 [this](TDriver &d) {
                     edtRegName->setText(d.NameOperationReg());
                     // A count, shown in the amount form as that many whole units.
                     edtRegContent->setText(d.AmountToStr(Currency::fromUnits(d.ContentsOfOperationRegister())));
                 });
}

void TfmTotalizers::btnGetCashRegClick()
{
    ReadRegister([](TDriver &d) { return d.GetCashReg(); },
                 [this](TDriver &d) {
                     edtRegName->setText(d.NameCashReg());
                     // Both cash-register buttons show ContentsOfCashRegister; they differ only in
                     // which read they make and which name property they show.
                     edtRegContent->setText(d.AmountToStr(d.ContentsOfCashRegister()));
                 });
}

void TfmTotalizers::btnGetCashRegExClick()
{
    ReadRegister([](TDriver &d) { return d.GetCashRegEx(); },
                 [this](TDriver &d) {
                     edtRegName->setText(d.NameCashRegEx());
                     // The extended read fills the same ContentsOfCashRegister property, shown
                     // here as an amount.
                     edtRegContent->setText(d.AmountToStr(d.ContentsOfCashRegister()));
                 });
}
