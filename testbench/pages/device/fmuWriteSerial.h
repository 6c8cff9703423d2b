#pragma once

#include "untPages.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// "Программирование": writes the serial number, the decimal point of amounts and the
// service-centre password.
class TfmWriteSerial : public TPage
{
    Q_OBJECT
public:
    explicit TfmWriteSerial(QWidget *AOwner = nullptr);

    QLineEdit *edtSerialNumber = nullptr;
    QComboBox *cbPointPosition = nullptr;
    QLineEdit *edtSCPassword = nullptr;
    QLineEdit *edtNewSCPassword = nullptr;
    QPushButton *btnSetSerialNumber = nullptr;
    QPushButton *btnSetPointPosition = nullptr;
    QPushButton *btnSetSCPassword = nullptr;

    void btnSetSerialNumberClick();
    void btnSetPointPositionClick();
    void btnSetSCPasswordClick();

    // The service-centre password of a new device, prefilled in both password edits.
    static constexpr int DefaultSCPassword = 0;
};
