/*
 * Works with the code-mark scanner that the driver reaches over a COM port. The page finds the
 * scanner, checks the link and reads its key. It prints a QR code for the key agreement between
 * scanner and cash register, and fetches or sends the status of the last mark check. Port-bound
 * calls first copy the combo's port into the driver; the search instead writes the found port back
 * into the combo. Status texts are built from one catalogue format filled with the scanner's name,
 * type and versions in hex.
 */
#include "fmuServiceVeskaID.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The QR code that carries the key agreement, centred, and the paper fed past the cutter.
constexpr int QRCodeType = 3;
constexpr int AlignCenter = 1;
constexpr int FeedLines = 14;

} // namespace

TfmServiceVeskaID::TfmServiceVeskaID(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmServiceVeskaID"));
    setWindowTitle(GetRes("Веска ID"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    layout->addStretch(1);

    cbPorts = new QComboBox(this);
    cbPorts->setObjectName(QStringLiteral("cbPorts"));
    // Lists COM1 up to COM<PortCount>; combo index i stands for port i+1.
    for (int number = 1; number <= PortCount; ++number)
        cbPorts->addItem(QStringLiteral("COM%1").arg(number));
    cbPorts->setCurrentIndex(0);
    AddCaptioned(grid, GetRes("COM порт сканера:"), cbPorts);

    auto readOnly = [&](const char *name, const QString &caption, const QString &text = QString()) {
        QLineEdit *edit = CreateCaptionedEdit(this, grid, name, caption, text);
        edit->setReadOnly(true);
        return edit;
    };
    edtScannerStatus = readOnly("edtScannerStatus", GetRes("Состояние сканера:"));
    edtAuthKey = readOnly("edtAuthKey", GetRes("Ключ сканера (HEX, 16 байт):"));
    edtBarcodeDataLength = readOnly("edtBarcodeDataLength", GetRes("Размер блока данных QR кода:"), QStringLiteral("0"));
    edtBarcodeParameter3 = CreateCaptionedEdit(this, grid, "edtBarcodeParameter3", GetRes("Размер точки QR кода (3-8):"),
                                               QStringLiteral("8"), 1);
    edtBarcodeParameter5 = CreateCaptionedEdit(this, grid, "edtBarcodeParameter5",
                                               GetRes("Ур. коррекц. ошибок QR кода (0-3):"), QStringLiteral("1"), 1);
    edtMCScannerStatusHex = readOnly("edtMCScannerStatusHex", GetRes("Статус проверки последн. КМ:"));
    grid->setColumnStretch(1, 1);

    btnSearchDevice = CreateButton(this, "btnSearchDevice", GetRes("Найти сканер"),
                                   QStringLiteral("MCScannerSearchDevice"), &TfmServiceVeskaID::btnSearchDeviceClick);
    btnReadDeviceStatus = CreateButton(this, "btnReadDeviceStatus", GetRes("Проверить связь со сканером"),
                                       QStringLiteral("MCScannerReadDeviceStatus"),
                                       &TfmServiceVeskaID::btnReadDeviceStatusClick);
    btnReadKey = CreateButton(this, "btnReadKey", GetRes("Прочитать ключ из сканера"), QStringLiteral("MCScannerReadKey"),
                              &TfmServiceVeskaID::btnReadKeyClick);
    btnKeyAgreement = CreateButton(this, "btnKeyAgreement", GetRes("Распечатать QR для согласования ключа"),
                                   QStringLiteral("MCScannerKeyAgreement, Print2DBarcode, FeedDocument"),
                                   &TfmServiceVeskaID::btnKeyAgreementClick);
    btnGetLastMCStatus = CreateButton(this, "btnGetLastMCStatus", GetRes("Запрос статуса проверки последн. КМ"),
                                      QStringLiteral("MCScannerGetLastMCStatus"),
                                      &TfmServiceVeskaID::btnGetLastMCStatusClick);
    btnSendMCStatus = CreateButton(this, "btnSendMCStatus", GetRes("Отправить результат в сканер"),
                                   QStringLiteral("MCScannerSendMCStatus"), &TfmServiceVeskaID::btnSendMCStatusClick);
    // The buttons below the fields: the scanner's own on the left, the key and the check status
    // (which come from the cash register) on the right.
    auto *buttons = new QGridLayout;
    buttons->addWidget(btnSearchDevice, 0, 0);
    buttons->addWidget(btnReadDeviceStatus, 1, 0);
    buttons->addWidget(btnSendMCStatus, 2, 0);
    buttons->addWidget(btnReadKey, 0, 1);
    buttons->addWidget(btnKeyAgreement, 1, 1);
    buttons->addWidget(btnGetLastMCStatus, 2, 1);
    layout->insertLayout(1, buttons);
}

void TfmServiceVeskaID::Initialize()
{
    const int number = Driver().MCScannerComNumber();
    // A port outside 1..PortCount leaves the combo with no selection (index -1).
    cbPorts->setCurrentIndex(number >= 1 && number <= PortCount ? number - 1 : -1);
}

int TfmServiceVeskaID::SelectedPort() const
{
    // With no selection this gives 0.
    return cbPorts->currentIndex() + 1;
}

void TfmServiceVeskaID::ShowStatus(const QString &Text)
{
    edtScannerStatus->setText(Text);
    // Shown at once, before a slow search; painting runs no other handler.
    edtScannerStatus->repaint();
}

QString TfmServiceVeskaID::ScannerText(const QString &Format, TDriver &Driver)
{
    // Upper-case hexadecimal digits, whatever case the catalogue's format asks for.
    QString format = Format;
    // Turns "%x" and "%.2x" into "%X" and "%.2X": a device type of 10 under "0x%.2x" shows as
    // "0x0A".
    format.replace(QRegularExpression(QStringLiteral("%(\\.\\d+)?x")), QStringLiteral("%\\1X"));
    // The format must take its conversions in this order: name, type, firmware version, hardware
    // version.
    return QString::asprintf(format.toUtf8().constData(), Driver.MCScannerDeviceName().toUtf8().constData(),
                             unsigned(Driver.MCScannerDeviceType()), unsigned(Driver.MCScannerFirmwareVersion()),
                             unsigned(Driver.MCScannerHardwareVersion()));
}

void TfmServiceVeskaID::btnSearchDeviceClick()
{
    Framed([this] {
        ShowStatus(GetRes("Поиск..."));
        TDriver &d = Driver();
        // The search does not set the port first; the driver reports the port where it found the
        // scanner, and the combo follows it.
        if (d.MCScannerSearchDevice() != 0) {
            ShowStatus(GetRes("Сканер не найден"));
            return;
        }
        const int number = d.MCScannerComNumber();
        cbPorts->setCurrentIndex(number >= 1 && number <= PortCount ? number - 1 : -1);
        ShowStatus(ScannerText(GetRes("Найден: %s (0x%.2x); Fw ver: 0x%.4x; Hw ver: 0x%.4x"), d));
    });
}

void TfmServiceVeskaID::btnReadDeviceStatusClick()
{
    Framed([this] {
        ShowStatus(GetRes("Проверка связи..."));
        TDriver &d = Driver();
        d.setMCScannerComNumber(SelectedPort());
        const int result = d.MCScannerReadDeviceStatus();
        // The status shows the lost link before Check handles the result code.
        if (result != 0) {
            ShowStatus(GetRes("Нет связи со сканером"));
            Check(result);
        }
        ShowStatus(ScannerText(GetRes("Связь есть: %s (0x%.2x); Fw ver: 0x%.4x; Hw ver: 0x%.4x"), d));
    });
}

void TfmServiceVeskaID::btnReadKeyClick()
{
    Framed([this] {
        edtAuthKey->clear();
        TDriver &d = Driver();
        d.setMCScannerComNumber(SelectedPort());
        Check(d.MCScannerReadKey());
        edtAuthKey->setText(d.MCScannerKeyHex());
    });
}

void TfmServiceVeskaID::btnKeyAgreementClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The agreement goes through the scanner's port the driver already has.
        edtBarcodeDataLength->setText(QStringLiteral("0"));
        // The key is taken from the read-only key field, so a key must have been read first in
        // this session.
        d.setMCScannerKeyHex(edtAuthKey->text());
        Check(d.MCScannerKeyAgreement());
        edtBarcodeDataLength->setText(QString::number(d.BarcodeDataLength()));

        d.setBarcodeType(QRCodeType);
        d.setBarcodeStartBlockNumber(0);
        d.setBarcodeParameter1(0);
        d.setBarcodeParameter2(0);
        // The dot size and correction level are parsed as typed; the 3-8 and 0-3 ranges in the
        // captions are not checked here.
        d.setBarcodeParameter3(StrToInt(edtBarcodeParameter3->text()));
        d.setBarcodeParameter4(0);
        d.setBarcodeParameter5(StrToInt(edtBarcodeParameter5->text()));
        d.setBarcodeAlignment(AlignCenter);
        Check(d.Print2DBarcode());

        d.setStringQuantity(FeedLines);
        // The message appears only after both the print and the feed have been checked.
        Check(d.FeedDocument());

        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(),
                        GetRes("QR код распечатан на ККТ.\nОтсканируйте его сканером\nдля согласования сканера и ККТ"),
                        QMessageBox::Ok, this);
        box.exec();
    });
}

void TfmServiceVeskaID::btnGetLastMCStatusClick()
{
    Framed([this] {
        edtMCScannerStatusHex->clear();
        TDriver &d = Driver();
        // No port is set before this call, so it uses whatever port the driver already holds.
        Check(d.MCScannerGetLastMCStatus());
        edtMCScannerStatusHex->setText(d.MCScannerStatusHex());
    });
}

void TfmServiceVeskaID::btnSendMCStatusClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // Unlike the status query, sending uses the port selected in the combo.
        d.setMCScannerComNumber(SelectedPort());
        Check(d.MCScannerSendMCStatus());
    });
}
