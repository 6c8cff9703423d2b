#pragma once

#include "untPages.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

// "Регистры": one operation register, cash register or extended cash register by number, its
// name and content.
class TfmTotalizers : public TPage
{
    Q_OBJECT
public:
    explicit TfmTotalizers(QWidget *AOwner = nullptr);

    QSpinBox *seRegisterNumber = nullptr;
    QLineEdit *edtRegName = nullptr;
    QLineEdit *edtRegContent = nullptr;
    QPushButton *btnGetOperationReg = nullptr;
    QPushButton *btnGetCashReg = nullptr;
    QPushButton *btnGetCashRegEx = nullptr;

    void btnGetOperationRegClick();
    void btnGetCashRegClick();
    void btnGetCashRegExClick();

private:
    // RegisterNumber from the spin edit, then Read; a failure clears both edits, success shows
    // what Show gives.
    template<class R, class S> void ReadRegister(R &&Read, S &&Show);
};
