#pragma once

#include "ParamPage.h"
#include "TCPDeviceSearch.h"

class IPAddressEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// The device's address and port, typed or picked among the devices announcing themselves on
// the local network, and the check of the connection, which alone lets the wizard go on.
class TfmTCPParams : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmTCPParams(QWidget *AOwner = nullptr);
    ~TfmTCPParams() override;

    QLabel *lbl1 = nullptr;
    IPAddressEdit *edtIP = nullptr;
    QLabel *lblPort = nullptr;
    QLineEdit *edtTCPPort = nullptr;
    QPushButton *btnCheckConnection = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lbl2 = nullptr;
    QTreeWidget *ListView = nullptr;
    QProgressBar *gifProgress = nullptr; // runs while listening

    // Each row's data: the announcing device's serial, address and port, kept by value.
    static constexpr int SerialRole = Qt::UserRole;
    static constexpr int IPRole = Qt::UserRole + 1;
    static constexpr int PortRole = Qt::UserRole + 2;

    TTCPDeviceSearch &Search() { return FSearch; }

    void FormShow() override;
    void Next() override;
    void Prev() override;
    void Home() override;
    void CloseEvent() override;

    void DeviceFound(const TTCPSearchItem &Item);
    void ListViewClick();
    void btnCheckConnectionClick();

private:
    void StopSearch();

    TTCPDeviceSearch FSearch;
};
