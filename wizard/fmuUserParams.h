#pragma once

#include "ParamPage.h"

class QLabel;
class QLineEdit;

// Where the cash register works: the organisation, the operator, the settlement address and
// place, the sender e-mail and the cashier's taxpayer number.
class TfmUserParams : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmUserParams(QWidget *AOwner = nullptr);

    QLineEdit *edtUser = nullptr;
    QLineEdit *edtOperator = nullptr;
    QLineEdit *edtAddress = nullptr;
    QLineEdit *edtPaymentPlace = nullptr;
    QLineEdit *edtSenderEmail = nullptr;
    QLineEdit *edtCashierINN = nullptr;
    QLabel *lblPrompt = nullptr;
    QLabel *lblCashierINNNote = nullptr;

    void FormShow() override;
    void Next() override;

private:
    void CheckUserFields();
};
