#pragma once

#include "untPages.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TVelmo;

// "Сервер печати": the driver's remote mode, in which it reaches a cash register of another
// computer through the cash-register server; also creates and frees the shared driver object.
class TfmPrintServer : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintServer(QWidget *AOwner = nullptr);

    QLineEdit *edtComputerName = nullptr;
    QToolButton *btnBrowse = nullptr;
    QComboBox *cbCOMNumber = nullptr;
    QPushButton *btnServerConnect = nullptr;
    QPushButton *btnServerDisconnect = nullptr;
    QPushButton *btnLockPort = nullptr;
    QPushButton *btnUnlockPort = nullptr;
    QPushButton *btnAdminUnlockPort = nullptr;
    QPushButton *btnAdminUnlockPorts = nullptr;
    QPushButton *btnCreateDriver = nullptr;
    QPushButton *btnFreeDriver = nullptr;

    void btnServerConnectClick();
    void btnServerDisconnectClick();
    void btnLockPortClick();
    void btnUnlockPortClick();
    void btnAdminUnlockPortClick();
    void btnAdminUnlockPortsClick();
    void btnCreateDriverClick();
    void btnFreeDriverClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void Call(int (TVelmo::*Method)());
};
