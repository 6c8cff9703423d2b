/*
 * Reads and writes the device's network settings for a USB network link, using the shared network
 * page without a DHCP box. FormShow fills the edits from the network table and the port from table
 * 21. Next checks the port and the address, mask and gateway before any write, then writes them.
 * It records the address and port in the controller for the check page, then asks for a reboot.
 */
#include "fmuRNDISParams.h"

#include "ExceptionGuard.h"
#include "IPAddressEdit.h"
#include "LangUtils.h"
#include "fmuCheckRNDIS.h"
#include "untController.h"
#include "untWizardDriver.h"

#include <QLineEdit>

TfmRNDISParams::TfmRNDISParams(QWidget *AOwner)
    : TNetParamsPage(false,
                     GetRes("Введите настройки сети, подключите ККТ к ПК при помощи USB кабеля и нажмите \"Далее\""),
                     AOwner)
{
    setObjectName(QStringLiteral("fmRNDISParams"));
    SetDesign(GetRes("Настройки подключения RNDIS"), 612, 304);
    AddNetworkRows();
}

void TfmRNDISParams::FormShow()
{
    {
        auto disconnect = finally([] { Driver().Disconnect(); });
        // Each address takes four fields, starting at address 3, gateway 7, mask 11 and DNS 15;
        // Next writes to the same starts, except DNS.
        ipStatic->setText(ReadAddressFields(3));
        ipGateway->setText(ReadAddressFields(7));
        ipMask->setText(ReadAddressFields(11));
        ipDNS->setText(ReadAddressFields(15));
        edtTCPPort->setText(QString::number(ReadTableInt(21, 1, 4)));
    }
    ipStatic->setFocus();
}

void TfmRNDISParams::Next()
{
    const int port = CheckedPort();
    CheckAddresses({ipStatic, ipMask, ipGateway});
    TController &c = Controller();
    {
        // The block ends before the message box, so the driver is already disconnected while the
        // user reboots.
        auto disconnect = finally([] { Driver().Disconnect(); });
        WriteTableValue(21, 1, 3, 1);
        WriteTableValue(21, 1, 6, 0);
        WriteTableValue(16, 1, 1, 1);
        WriteAddressFields(ipStatic, 3);
        WriteAddressFields(ipGateway, 7);
        WriteAddressFields(ipMask, 11);
        WriteTableValue(21, 1, 4, port);
        WriteTableValue(21, 1, 9, 1);
        c.IP = ipStatic->text();
        c.TCPPort = port;
    }
    c.NextPageClass = &TfmCheckRNDIS::staticMetaObject;
    ShowInformation(this, GetRes("Настройки RNDIS успешно записаны.\nПерезагрузите устройство и нажмите \"ОК\""));
}
