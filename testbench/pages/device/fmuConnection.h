#pragma once

#include "untPages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TVelmo;

// "Связь": the driver's connection parameters, connecting and disconnecting, the device's
// exchange parameters of each of its interfaces, and waiting for the device.
class TfmConnection : public TPage
{
    Q_OBJECT
public:
    explicit TfmConnection(QWidget *AOwner = nullptr);

    QComboBox *cbCOMNumber = nullptr;
    QComboBox *cbBaudRate = nullptr;
    QSpinBox *seTimeout = nullptr;
    QComboBox *cbPortNumber = nullptr;
    QLabel *lblTCPPortCode = nullptr;
    QSpinBox *seTCPPortCode = nullptr;
    QLabel *lblTCPPortReal = nullptr;
    QLineEdit *edtTCPPortReal = nullptr;
    QCheckBox *chkConnected = nullptr;
    QSpinBox *seConnectionTimeout = nullptr;
    QPushButton *btnConnect = nullptr;
    QPushButton *btnDisconnect = nullptr;
    QPushButton *btnGetExchangeParam = nullptr;
    QPushButton *btnSetExchangeParam = nullptr;
    QPushButton *btnWaitConnection = nullptr;
    QPushButton *btnWaitForPrinting = nullptr;
    QPushButton *btnWaitForCheckClose = nullptr;

    void UpdatePage() override;

    void btnConnectClick();
    void btnDisconnectClick();
    void btnGetExchangeParamClick();
    void btnSetExchangeParamClick();
    void btnWaitConnectionClick();
    void btnWaitForPrintingClick();
    void btnWaitForCheckCloseClick();
    void chkConnectedClick();

    // The interface number of the selected item: 0 RS-232, 1 Bluetooth, 2 USB, 3 WiFi, 128 TCP socket.
    int PortNumber() const;
    static constexpr int TcpSocket = 128;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void UpdateInterface();
    // A wait for the device: ConnectionTimeout from its field, then Method.
    void Wait(int (TVelmo::*Method)());
};
