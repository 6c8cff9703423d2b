/*
 * Reads and writes the device's Ethernet settings, using the shared network page for its fields.
 * FormShow fills the DHCP box, the four address fields and the TCP port from device tables. Next
 * validates the port and, when DHCP is off, the addresses. It then writes the settings, records
 * them in the controller for the connection check that follows, and asks the user to reboot the
 * device.
 */
#include "fmuEthernetParams.h"

#include "ExceptionGuard.h"
#include "IPAddressEdit.h"
#include "LangUtils.h"
#include "fmuCheckEthernet.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QCheckBox>
#include <QLineEdit>

TfmEthernetParams::TfmEthernetParams(QWidget *AOwner)
    : TNetParamsPage(true, GetRes("Введите настройки сети и нажмите \"Далее\""), AOwner)
{
    setObjectName(QStringLiteral("fmEthernetParams"));
    SetDesign(GetRes("Параметры Ethernet"), 612, 304);
    AddNetworkRows();
}

void TfmEthernetParams::FormShow()
{
    // The driver is disconnected after reading, whatever the outcome.
    auto disconnect = finally([] { Driver().Disconnect(); });
    // In field 1 of table 16, zero means DHCP. Next writes the same values back, 0 for DHCP and 1
    // for a static address.
    chkDHCP->setChecked(ReadTableInt(16, 1, 1) == 0);
    UpdateDHCP();
    ipStatic->setText(ReadAddressFields(3));
    ipGateway->setText(ReadAddressFields(7));
    ipMask->setText(ReadAddressFields(11));
    ipDNS->setText(ReadAddressFields(15));
    edtTCPPort->setText(QString::number(ReadTableInt(21, 1, 4)));
}

void TfmEthernetParams::Next()
{
    const bool dhcp = chkDHCP->isChecked();
    // The port and addresses are checked before the write scope opens, so nothing is written if
    // these checks throw.
    const int port = CheckedPort();
    if (!dhcp)
        CheckAddresses({ipStatic, ipMask, ipGateway});
    TController &c = Controller();
    {
        auto disconnect = finally([] { Driver().Disconnect(); });
        WriteTableValue(21, 1, 3, 1);
        WriteTableValue(21, 1, 6, 0);
        // With DHCP, only the flag goes to the controller. The static branch also records the
        // address and port that the check page will use.
        if (dhcp) {
            WriteTableValue(16, 1, 1, 0);
            c.DHCP = true;
        } else {
            WriteTableValue(16, 1, 1, 1);
            WriteAddressFields(ipStatic, 3);
            WriteAddressFields(ipGateway, 7);
            WriteAddressFields(ipMask, 11);
            c.DHCP = false;
            c.IP = ipStatic->text();
            c.TCPPort = port;
        }
        WriteTableValue(21, 1, 4, port);
        WriteTableValue(21, 1, 9, 0);
    }
    // The next page is named only after every write has returned and the driver has been
    // disconnected.
    c.NextPageClass = &TfmCheckEthernet::staticMetaObject;
    ShowInformation(this, GetRes("Настройки Ethernet успешно записаны.\nПерезагрузите устройство и нажмите \"ОК\""));
}
