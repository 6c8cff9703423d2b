#pragma once

#include "ParamPage.h"
#include "slip.h"

class QLabel;
class QPlainTextEdit;

// The registration parameters collected, shown once more; Next registers the cash register.
class TfmFiscalizationBefore : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmFiscalizationBefore(QWidget *AOwner = nullptr);

    QLabel *lbl1 = nullptr;
    QPlainTextEdit *Memo = nullptr;

    void FormShow() override;
    void Next() override;

private:
    TSlip FSlip;
};
