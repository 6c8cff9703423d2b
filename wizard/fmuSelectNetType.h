#pragma once

#include "ParamPage.h"

class QListWidget;

// How the device itself reaches the OFD: Ethernet, Wi-Fi or RNDIS (networked through the
// computer's USB cable); the choice names the settings page that follows.
class TfmSelectNetType : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmSelectNetType(QWidget *AOwner = nullptr);

    QListWidget *listBox = nullptr;

    void FormShow() override;
    void Next() override;
};
