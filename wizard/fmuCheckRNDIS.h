#pragma once

#include "fmuCheckConnection.h"

// The network check after the device's RNDIS settings have been written.
class TfmCheckRNDIS : public TCheckConnectionPage
{
    Q_OBJECT
public:
    explicit TfmCheckRNDIS(QWidget *AOwner = nullptr);
};
