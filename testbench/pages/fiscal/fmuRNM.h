#pragma once

#include "untPages.h"

class QLineEdit;
class QPushButton;

// "РНМ": the registration number of a cash register built from its order number, the owner's
// taxpayer number and its serial number; the serial number can be read from the device.
class TfmRNM : public TPage
{
    Q_OBJECT
public:
    explicit TfmRNM(QWidget *AOwner = nullptr);

    QLineEdit *edtINN = nullptr;
    QLineEdit *edtSerial = nullptr;
    QLineEdit *edtNumber = nullptr;
    QLineEdit *edtRNM = nullptr;
    QPushButton *btnOpenDrawer = nullptr;
    QPushButton *btnGetSerial = nullptr;

    void btnOpenDrawerClick();
    void btnGetSerialClick();

    // The registration number as this page builds it (a longer field is cut to its width).
    static QString GenerateRNM(const QString &Number, const QString &INN, const QString &Serial);
};
