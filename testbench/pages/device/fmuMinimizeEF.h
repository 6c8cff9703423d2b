#pragma once

#include "untBitFieldPage.h"

// "Минимизация ЭФ": which attributes the device leaves out of the electronic form of its fiscal
// documents (table 17, field 28).
class TfmMinimizeEF : public TBitFieldPage
{
    Q_OBJECT
public:
    static constexpr int ValueField = 28;

    explicit TfmMinimizeEF(QWidget *AOwner = nullptr);

    static const QList<TBitFieldBit> &Bits();
};
