/*
 * Builds the print server page: a computer-name editor and a COM port list on the left, and a
 * column of eight buttons on the right. Every button except the create and free pair runs one
 * driver call inside Framed. Connecting and locking first copy the edited name or the chosen port
 * into the driver. The other calls use whatever the driver already holds. Showing the page reads
 * the name and port back from an existing driver, so the fields follow changes made on other
 * pages.
 */
#include "fmuPrintServer.h"

#include "CompName.h"
#include "LangUtils.h"
#include "untConnectionPages.h"
#include "untDriver.h"
#include "untPrintPages.h"
#include "untServicePages.h"

#include <QComboBox>
#include <QLabel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TfmPrintServer::TfmPrintServer(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintServer"));
    setWindowTitle(GetRes("Сервер печати"));

    auto *layout = new QHBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid, 1);
    // The helper sets edtComputerName and btnBrowse through its arguments. The caption's buddy is
    // the editor itself, not the composite widget that also holds the browse button.
    QWidget *computer = CreateComputerNameEdit(this, QStringLiteral("ComputerName"), edtComputerName, btnBrowse);
    AddCaptioned(grid, GetRes("Имя компьютера:"), computer)->setBuddy(edtComputerName);
    cbCOMNumber = CreateComNumberList(this, "cbCOMNumber");
    cbCOMNumber->setToolTip(QStringLiteral("ComNumber"));
    AddCaptioned(grid, GetRes("COM порт:"), cbCOMNumber);
    grid->setColumnStretch(1, 1);
    // An empty row past the last one takes all spare height, so the two fields stay at the top of
    // the grid.
    grid->setRowStretch(grid->rowCount(), 1);

    auto *buttons = new QVBoxLayout;
    layout->addLayout(buttons);
    btnServerConnect = CreateButton(this, "btnServerConnect", GetRes("Подключиться к серверу"),
                                    QStringLiteral("ServerConnect"), &TfmPrintServer::btnServerConnectClick);
    btnServerDisconnect = CreateButton(this, "btnServerDisconnect", GetRes("Отключиться от сервера"),
                                       QStringLiteral("ServerDisconnect"), &TfmPrintServer::btnServerDisconnectClick);
    btnLockPort = CreateButton(this, "btnLockPort", GetRes("Занять порт"), QStringLiteral("LockPort"),
                               &TfmPrintServer::btnLockPortClick);
    btnUnlockPort = CreateButton(this, "btnUnlockPort", GetRes("Освободить порт"), QStringLiteral("UnlockPort"),
                                 &TfmPrintServer::btnUnlockPortClick);
    btnAdminUnlockPort = CreateButton(this, "btnAdminUnlockPort", GetRes("Освободить порт (администратор)"),
                                      QStringLiteral("AdminUnlockPort"), &TfmPrintServer::btnAdminUnlockPortClick);
    btnAdminUnlockPorts = CreateButton(this, "btnAdminUnlockPorts", GetRes("Освободить порты (администратор)"),
                                       QStringLiteral("AdminUnlockPorts"), &TfmPrintServer::btnAdminUnlockPortsClick);
    btnCreateDriver = CreateButton(this, "btnCreateDriver", GetRes("Создать драйвер"), QString(),
                                   &TfmPrintServer::btnCreateDriverClick);
    btnFreeDriver = CreateButton(this, "btnFreeDriver", GetRes("Удалить драйвер"), QString(),
                                 &TfmPrintServer::btnFreeDriverClick);
    // The order of this list is the top-to-bottom order of the buttons in the column.
    for (QPushButton *button : {btnServerConnect, btnServerDisconnect, btnLockPort, btnUnlockPort, btnAdminUnlockPort,
                                btnAdminUnlockPorts, btnCreateDriver, btnFreeDriver})
        buttons->addWidget(button);
    buttons->addStretch(1);
}

void TfmPrintServer::showEvent(QShowEvent *Event)
{
    TPage::showEvent(Event);
    // Checking first means that merely showing the page never calls Driver(); without a driver the
    // fields keep their last values.
    if (!DriverExists())
        return;
    TDriver &d = Driver();
    // The list index is the port number less one, so port 1 is index 0; btnLockPortClick maps it
    // back with +1. A port number of 0 gives index -1, which leaves the list with no selection.
    cbCOMNumber->setCurrentIndex(d.ComNumber() - 1);
    edtComputerName->setText(d.ComputerName());
}

void TfmPrintServer::Call(int (TVelmo::*Method)())
{
    // The member pointer is captured by value, and the int the driver method returns is dropped
    // here.
    Framed([this, Method] { (Driver().*Method)(); });
}

void TfmPrintServer::btnServerConnectClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The name is written before ServerConnect so that the connection goes to the computer
        // currently typed in, not to one the driver held before.
        d.setComputerName(edtComputerName->text());
        d.ServerConnect();
    });
}

void TfmPrintServer::btnServerDisconnectClick()
{
    Call(&TVelmo::ServerDisconnect);
}

void TfmPrintServer::btnLockPortClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // For example, list index 2 becomes port number 3, the inverse of the mapping in
        // showEvent.
        d.setComNumber(cbCOMNumber->currentIndex() + 1);
        d.LockPort();
    });
}

void TfmPrintServer::btnUnlockPortClick()
{
    Call(&TVelmo::UnlockPort);
}

void TfmPrintServer::btnAdminUnlockPortClick()
{
    Call(&TVelmo::AdminUnlockPort);
}

void TfmPrintServer::btnAdminUnlockPortsClick()
{
    Call(&TVelmo::AdminUnlockPorts);
}

void TfmPrintServer::btnCreateDriverClick()
{
    // Asking the object for its interface makes the control itself come into being.
    Driver().dispatch();
}

void TfmPrintServer::btnFreeDriverClick()
{
    FreeDriver();
}
