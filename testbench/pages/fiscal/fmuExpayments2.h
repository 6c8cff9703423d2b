#pragma once

#include "fmuExpayments.h"

// Sums 5 to 16, kept with the other dialogs; no page reads them.
class TfmExPayments2 : public TfmExPaymentsBase
{
    Q_OBJECT
public:
    explicit TfmExPayments2(QWidget *AOwner = nullptr);
    ~TfmExPayments2() override;
};

extern TfmExPayments2 *fmExPayments2;
