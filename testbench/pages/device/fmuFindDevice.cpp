/*
 * A page that asks the driver to search for the device and appends the outcome to an editable
 * memo. On success it also appends the port number and baud rate, which the driver holds after the
 * search.
 */
#include "fmuFindDevice.h"

#include "ComPort.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TfmFindDevice::TfmFindDevice(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFindDevice"));
    setWindowTitle(GetRes("Поиск устройства"));

    auto *layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // Editable, so that the main window keeps its text with the other controls.
    layout->addWidget(Memo, 1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    btnFindDevice = CreateButton(this, "btnFindDevice", GetRes("Поиск"), QStringLiteral("FindDevice"),
                                 &TfmFindDevice::btnFindDeviceClick);
    buttons->addWidget(btnFindDevice);
}

QString TfmFindDevice::FoundText(int ComNumber, int BaudRate)
{
    // The translated text serves as the printf format. IntToBaudRate turns the driver's rate code
    // into the rate that %d prints.
    return QString::asprintf(GetRes("Порт: COM%d, Скорость: %d").toUtf8().constData(), ComNumber,
                             IntToBaudRate(BaudRate));
}

void TfmFindDevice::btnFindDeviceClick()
{
    Framed(Memo, [this] {
        Memo->setUpdatesEnabled(false);
        // Updates resume when the lambda leaves, even if the search throws.
        auto resume = finally([this] { Memo->setUpdatesEnabled(true); });
        TDriver &d = Driver();
        // Any nonzero result counts as not found, and no port line is written.
        if (d.FindDevice() != 0) {
            Memo->appendPlainText(GetRes("Устройство не найдено."));
            return;
        }
        Memo->appendPlainText(GetRes("Устройство найдено."));
        // ComNumber and BaudRate are read only after a successful search, when the driver has set
        // them.
        Memo->appendPlainText(FoundText(d.ComNumber(), d.BaudRate()));
    });
}
