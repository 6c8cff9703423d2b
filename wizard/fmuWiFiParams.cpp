/*
 * Reads the device's Wi-Fi network name, password, DHCP flag, static addresses and TCP port from
 * its tables into the page, and writes them back when the user goes on. The shared network page
 * supplies the DHCP box, the address editors, the port editor and the check helpers; this page
 * adds the name and password rows above them. Next validates everything before the first table
 * write, does all writes inside a scope that disconnects on every exit, sends the wizard to the
 * OFD exchange state page and asks the user to restart the device.
 */
#include "fmuWiFiParams.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "IPAddressEdit.h"
#include "LangUtils.h"
#include "fmuOFDExchangeState.h"
#include "untController.h"
#include "untPageControls.h"
#include "untWizardDriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <tuple>

TfmWiFiParams::TfmWiFiParams(QWidget *AOwner)
    : TNetParamsPage(true, GetRes("Введите настройки сети и нажмите \"Далее\""), AOwner)
{
    setObjectName(QStringLiteral("fmWiFiParams"));
    SetDesign(GetRes("Настройки подключения WiFi"), 612, 330);
    edtWiFiSSID = NewEdit(this, "edtWiFiSSID");
    edtWiFiSSID->setFixedWidth(250);
    lblWiFiSSID = AddRow(GetRes("Точка доступа WiFI:"), edtWiFiSSID);
    lblWiFiSSID->setObjectName(QStringLiteral("lblWiFiSSID"));
    edtWiFiPass = NewEdit(this, "edtWiFiPass");
    edtWiFiPass->setFixedWidth(250);
    lblWiFiPass = AddRow(GetRes("Пароль WiFi:"), edtWiFiPass);
    lblWiFiPass->setObjectName(QStringLiteral("lblWiFiPass"));
    AddNetworkRows();
}

void TfmWiFiParams::FormShow()
{
    auto disconnect = finally([] { Driver().Disconnect(); });
    edtWiFiSSID->setText(ReadTableStr(21, 1, 7));
    edtWiFiPass->setText(ReadTableStr(21, 1, 8));
    // The table holds 0 for DHCP, matching Next, which writes 0 when the box is checked and 1 for
    // a static address.
    chkDHCP->setChecked(ReadTableInt(22, 1, 1) == 0);
    UpdateDHCP();
    // The address fields are filled whichever way the box stands, so turning DHCP off later shows
    // the static values the device already holds.
    ipStatic->setText(ReadTableStr(22, 1, 2));
    ipMask->setText(ReadTableStr(22, 1, 3));
    ipGateway->setText(ReadTableStr(22, 1, 4));
    ipDNS->setText(ReadTableStr(22, 1, 5));
    edtTCPPort->setText(QString::number(ReadTableInt(21, 1, 4)));
}

void TfmWiFiParams::Next()
{
    const bool dhcp = chkDHCP->isChecked();
    // The port and, for a static address, the four addresses are checked before the connection
    // scope opens, so a bad entry writes nothing.
    const int port = CheckedPort();
    if (!dhcp)
        CheckAddresses({ipStatic, ipMask, ipGateway, ipDNS});
    {
        auto disconnect = finally([] { Driver().Disconnect(); });
        // A name or password the device's field cannot hold would fail after the link kind
        // is already switched to Wi-Fi: refused before the first write.
        const std::tuple<QLineEdit *, const QLabel *, int> texts[] = {{edtWiFiSSID, lblWiFiSSID, 7},
                                                                      {edtWiFiPass, lblWiFiPass, 8}};
        for (const auto &[edit, label, field] : texts) {
            // An empty result means the text fits the field; otherwise the message is raised after
            // focus moves to the edit that needs changing.
            const QString problem = FieldWriteProblem(TFieldWrite::str(21, field, edit->text(), FieldCaption(label)));
            if (!problem.isEmpty()) {
                edit->setFocus();
                throw Exception(problem);
            }
        }
        // From here on the writes run in order with no rollback: a failure part-way leaves the
        // earlier fields written.
        WriteTableValue(21, 1, 3, 1);
        WriteTableValue(21, 1, 6, 1);
        WriteTableStr(21, 1, 7, edtWiFiSSID->text());
        WriteTableStr(21, 1, 8, edtWiFiPass->text());
        // With DHCP only the flag is written, so the static addresses stored in the device stay as
        // they were.
        if (dhcp) {
            WriteTableValue(22, 1, 1, 0);
        } else {
            WriteTableValue(22, 1, 1, 1);
            WriteTableStr(22, 1, 2, ipStatic->text());
            WriteTableStr(22, 1, 3, ipMask->text());
            WriteTableStr(22, 1, 4, ipGateway->text());
            WriteTableStr(22, 1, 5, ipDNS->text());
        }
        WriteTableValue(21, 1, 9, 0);
        // The port written is the value CheckedPort returned at the start, not the edit's text
        // read again.
        WriteTableValue(21, 1, 4, port);
    }
    // The check pages read the Ethernet address of the device, which a Wi-Fi link does not
    // use: the road goes on to whether the documents reach the OFD.
    Controller().NextPageClass = &TfmOFDExchangeState::staticMetaObject;
    ShowInformation(this, GetRes("Настройки WiFi успешно записаны.\nПерезагрузите устройство и нажмите \"ОК\""));
}
