#pragma once

#include "ParamPage.h"

class QLabel;
class QLineEdit;

// Makes sure the cash register has a factory serial number: shows the one it has, or takes one
// (typed or scanned) and writes it when the device has none.
class TfmEnterSerial : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmEnterSerial(QWidget *AOwner = nullptr);

    QLabel *lblSerial = nullptr;
    QLineEdit *edtSerial = nullptr;
    QLabel *lblSerialEntered = nullptr;

    void FormShow() override;
    void Next() override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Whether the device already has a serial number (returned in Serial); the driver is let go.
    bool ReadDeviceSerial(QString &Serial);
    void WriteSerial();
};
