#pragma once

#include "ParamPage.h"

class QComboBox;
class QLabel;
class QLineEdit;

// The customer edition's last registration page: what the customer's file does not hold (the
// cashier, the tax authority's site, the sender address, the format version and, for a
// re-registration, its reason).
class TfmRegParamsQ8 : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmRegParamsQ8(QWidget *AOwner = nullptr);

    QLineEdit *edtCashierName = nullptr;
    QLineEdit *edtCashierPosition = nullptr;
    QLineEdit *edtCashierINN = nullptr;
    QLineEdit *edtFNSSite = nullptr;
    QLineEdit *edtSenderEmail = nullptr;
    QComboBox *cbbFFD = nullptr;
    QLabel *lblReasonCode = nullptr;
    QComboBox *cbbReasonCode = nullptr;
    QLabel *lblPrompt = nullptr;

    // The reason is asked for only in a re-registration without a new fiscal storage.
    void FormShow() override;
    void Next() override;
};
