#pragma once

#include "ParamPage.h"

class QLabel;
class QLineEdit;

// The cashier who closes the archive: written into the device's cashier table first.
class TfmBeforeCloseFN : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmBeforeCloseFN(QWidget *AOwner = nullptr);

    QLabel *lblPrompt = nullptr;
    QLabel *lblCashier = nullptr;
    QLineEdit *edtCashier = nullptr;

    void Next() override;
};
