#pragma once

#include "ParamPage.h"

class QLabel;

// The start page: asks the user to connect and switch on the device, and makes sure the
// driver control is installed and recent enough.
class TfmConnectDevice : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmConnectDevice(QWidget *AOwner = nullptr);

    QLabel *lbl1 = nullptr;
    QLabel *lblInfo = nullptr;

    void FormShow() override;
    void Next() override;

    // The oldest driver the wizard works with.
    static constexpr unsigned MinMajor = 4, MinMinor = 13, MinRelease = 0, MinBuild = 594;
    static QString MinVersionText();
};
