#pragma once

#include "ParamPage.h"

class QLabel;
class QListWidget;

// The jobs the wizard offers for the device found; the network setup for the OFD only where
// the device has the OFD table.
class TfmSelectWorkType : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmSelectWorkType(QWidget *AOwner = nullptr);

    QLabel *lblDevice = nullptr;
    QListWidget *listBox = nullptr;

    void FormShow() override;
    void Next() override;
};
