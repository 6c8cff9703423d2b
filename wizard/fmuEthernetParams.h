#pragma once

#include "fmuNetParams.h"

// The device's Ethernet settings: an address by DHCP or a static one, and its TCP port.
class TfmEthernetParams : public TNetParamsPage
{
    Q_OBJECT
public:
    explicit TfmEthernetParams(QWidget *AOwner = nullptr);

    void FormShow() override;
    void Next() override;
};
