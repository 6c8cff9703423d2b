#pragma once

#include "fmuCheckConnection.h"

// The network check after the device's Ethernet settings have been written.
class TfmCheckEthernet : public TCheckConnectionPage
{
    Q_OBJECT
public:
    explicit TfmCheckEthernet(QWidget *AOwner = nullptr);
};
