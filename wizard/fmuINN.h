#pragma once

#include "ParamPage.h"

class QLabel;
class QLineEdit;

// The owner's taxpayer number and the cash register's registration number, checked against
// each other and the device's serial number.
class TfmINN : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmINN(QWidget *AOwner = nullptr);

    QLineEdit *edtINN = nullptr;
    QLineEdit *edtRNM = nullptr;
    QLabel *lblPrompt = nullptr;
    QLabel *lblInfo = nullptr;

    void FormShow() override;
    void Next() override;

private:
    int FINNLength = 12; // digits an owner of this kind types
};
