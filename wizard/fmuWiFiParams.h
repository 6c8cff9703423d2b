#pragma once

#include "fmuNetParams.h"

class QLabel;
class QLineEdit;

// The device's Wi-Fi settings: the network and its password, an address by DHCP or a static
// one, and its TCP port.
class TfmWiFiParams : public TNetParamsPage
{
    Q_OBJECT
public:
    explicit TfmWiFiParams(QWidget *AOwner = nullptr);

    QLabel *lblWiFiSSID = nullptr;
    QLineEdit *edtWiFiSSID = nullptr;
    QLabel *lblWiFiPass = nullptr;
    QLineEdit *edtWiFiPass = nullptr;

    void FormShow() override;
    void Next() override;
};
