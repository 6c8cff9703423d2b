#pragma once

#include "untBitFieldPage.h"

// "Печать реквизитов": which document attributes the device prints on receipts (table 17,
// field 12).
class TfmPrintCheckAttributeParams : public TBitFieldPage
{
    Q_OBJECT
public:
    static constexpr int ValueField = 12;

    explicit TfmPrintCheckAttributeParams(QWidget *AOwner = nullptr);

    static const QList<TBitFieldBit> &Bits();
};
