/*
 * Offers either a serial port or TCP, along with the system administrator's password. FormShow
 * loads the driver's stored password into the edit. Next writes it back as both the
 * administrator's password and the driver's current password, then names either the device search
 * page or the TCP settings page.
 */
#include "fmuSelectPortType.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "StringUtils.h"
#include "fmuSearchDevice.h"
#include "fmuTCPParams.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

TfmSelectPortType::TfmSelectPortType(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmSelectPortType"));
    SetDesign(GetRes("Выберите тип подключения к ККТ"), 516, 215);
    listBox = new QListWidget(this);
    listBox->setObjectName(QStringLiteral("listBox"));
    listBox->addItems({GetRes("COM-порт"), GetRes("TCP (Ethernet, WiFi, RNDIS)")});
    listBox->setFixedSize(300, 80);
    lbl1 = new QLabel(GetRes("Пароль системного администратора:"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    edtSysAdminPassword = new QLineEdit(QStringLiteral("57"), this);
    edtSysAdminPassword->setObjectName(QStringLiteral("edtSysAdminPassword"));
    edtSysAdminPassword->setFixedWidth(80);
    lbl1->setBuddy(edtSysAdminPassword);

    // The list in the middle; the password's label starts at the list's left edge, the edit
    // 10 pixels right of the label.
    auto *column = new QVBoxLayout;
    column->setSpacing(16);
    column->addWidget(listBox);
    auto *password = new QHBoxLayout;
    password->setSpacing(10);
    password->addWidget(lbl1);
    password->addWidget(edtSysAdminPassword);
    password->addStretch(1);
    column->addLayout(password);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->addLayout(column, 0, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);

    connect(listBox, &QListWidget::itemDoubleClicked, this, guarded([] { Controller().Next(); }));
}

// A double click on the page itself, outside the list, also goes forward. It runs through
// runGuarded, just as the list's double click runs through guarded.
void TfmSelectPortType::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    runGuarded([] { Controller().Next(); });
}

void TfmSelectPortType::FormShow()
{
    listBox->setCurrentRow(0);
    listBox->setFocus();
    // The driver's stored password replaces the form's default.
    edtSysAdminPassword->setText(QString::number(Driver().SysAdminPassword()));
}

void TfmSelectPortType::Next()
{
    TDriver &d = Driver();
    // The typed text goes through StrToInt. setPassword then copies the value just stored, so
    // later commands use the administrator's password.
    d.setSysAdminPassword(StrToInt(edtSysAdminPassword->text()));
    d.setPassword(d.SysAdminPassword());
    // Row 0 means a serial port; any other row, including none selected (-1), leads to the TCP
    // settings.
    if (listBox->currentRow() == 0) {
        Controller().IsComConnection = true;
        Controller().NextPageClass = &TfmSearchDevice::staticMetaObject;
    } else {
        Controller().IsComConnection = false;
        Controller().NextPageClass = &TfmTCPParams::staticMetaObject;
    }
}
