/*
 * Declarations for a ware page: input widgets for a ware's code, price, department, four tax
 * choices and print text, an output memo, and four buttons, each with a public click handler. The
 * private Taxes accessor takes an index and returns a combo box.
 */
#pragma once

#include "untPages.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// "Товары": reads, updates and removes an entry of the device's ware base and reads its cash
// registers.
class TfmWares : public TPage
{
    Q_OBJECT
public:
    explicit TfmWares(QWidget *AOwner = nullptr);

    QSpinBox *edtWareCode = nullptr;
    QLineEdit *edtPrice = nullptr;
    QSpinBox *edtDepartment = nullptr;
    QComboBox *cbTax1 = nullptr;
    QComboBox *cbTax2 = nullptr;
    QComboBox *cbTax3 = nullptr;
    QComboBox *cbTax4 = nullptr;
    QLineEdit *edtStringForPrinting = nullptr;
    QPlainTextEdit *memOut = nullptr;
    QPushButton *btnReadWare = nullptr;
    QPushButton *btnUpdateWare = nullptr;
    QPushButton *btnRemoveWare = nullptr;
    QPushButton *btnGetWareBaseCashRegs = nullptr;

    void btnReadWareClick();
    void btnUpdateWareClick();
    void btnRemoveWareClick();
    void btnGetWareBaseCashRegsClick();

private:
    QComboBox *Taxes(int Index) const;
};
