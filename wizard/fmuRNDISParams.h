#pragma once

#include "fmuNetParams.h"

// The device's settings for a network over the computer's USB cable: always a static address.
class TfmRNDISParams : public TNetParamsPage
{
    Q_OBJECT
public:
    explicit TfmRNDISParams(QWidget *AOwner = nullptr);

    void FormShow() override;
    void Next() override;
};
