#pragma once

#include "untPages.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TDriver;

// "Веска ID": the marking-code scanner on a serial port of the computer: finding it, checking
// the link, reading its key, printing the QR code with which the scanner and the cash register
// agree on that key, and handing the last marking-code check status from the register to it.
class TfmServiceVeskaID : public TPage
{
    Q_OBJECT
public:
    explicit TfmServiceVeskaID(QWidget *AOwner = nullptr);

    // Selects the port the driver names for the scanner.
    void Initialize() override;

    QComboBox *cbPorts = nullptr;
    QLineEdit *edtScannerStatus = nullptr;
    QLineEdit *edtAuthKey = nullptr;
    QLineEdit *edtBarcodeDataLength = nullptr;
    QLineEdit *edtBarcodeParameter3 = nullptr;
    QLineEdit *edtBarcodeParameter5 = nullptr;
    QLineEdit *edtMCScannerStatusHex = nullptr;
    QPushButton *btnSearchDevice = nullptr;
    QPushButton *btnReadDeviceStatus = nullptr;
    QPushButton *btnReadKey = nullptr;
    QPushButton *btnKeyAgreement = nullptr;
    QPushButton *btnGetLastMCStatus = nullptr;
    QPushButton *btnSendMCStatus = nullptr;

    void btnSearchDeviceClick();
    void btnReadDeviceStatusClick();
    void btnReadKeyClick();
    void btnKeyAgreementClick();
    void btnGetLastMCStatusClick();
    void btnSendMCStatusClick();

    // The scanner's name, type and versions in Format ("%s", "%.2x", "%.4x", "%.4x"), the
    // hexadecimal digits in upper case.
    static QString ScannerText(const QString &Format, TDriver &Driver);

    static constexpr int PortCount = 255;

private:
    // The scanner's port as the list selects it (COM1 is 1); 0 without a selection.
    int SelectedPort() const;
    void ShowStatus(const QString &Text);
};
