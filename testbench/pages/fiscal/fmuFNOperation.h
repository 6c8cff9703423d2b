#pragma once

#include "Currency.h"
#include "untPages.h"

#include <QList>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Операции ФН": a whole fiscal receipt through the driver: open (or open a correction receipt),
// items with their attributes, subtotal, the extended closes with up to sixteen payment sums and
// twelve tax sums, cash in and out, the non-clearable sums, the administrative cancel, continued
// printing and a copy of the last document. Sums 3 to 13 come from the "Доп. типы оплаты" dialog.
class TfmFNOperation : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNOperation(QWidget *AOwner = nullptr);

    // The dialog's sums taken at the last close.
    std::array<Currency, 14> FSumm{};

    QLineEdit *edtName = nullptr;
    QLineEdit *edtPrice = nullptr;
    QCheckBox *chkSumm1EnabledPosition = nullptr;
    QLineEdit *edtSumm1Position = nullptr;
    QCheckBox *chbTaxValue = nullptr;
    QLineEdit *edtTaxValue = nullptr;
    QLineEdit *edtQuantity = nullptr;
    QComboBox *cbPaymentTypeSign = nullptr;
    QComboBox *cbPaymentItemSign = nullptr;
    QComboBox *cbMeasureUnit = nullptr;
    QCheckBox *chkDivisionalQuantity = nullptr;
    QLineEdit *edtNumerator = nullptr;
    QLineEdit *edtDenominator = nullptr;
    QComboBox *cbTax1 = nullptr;
    QComboBox *cbCheckType = nullptr;
    QComboBox *cbDepartment = nullptr;
    QLineEdit *edtStringForPrint = nullptr;
    QLineEdit *edtSumm1 = nullptr;
    QLineEdit *edtSumm2 = nullptr;
    QLineEdit *edtSumm14 = nullptr;
    QLineEdit *edtSumm15 = nullptr;
    QLineEdit *edtSumm16 = nullptr;
    QComboBox *cbTaxSystem = nullptr;
    QList<QLineEdit *> edtTaxValues; // edtTaxValue1 .. edtTaxValue12
    QLineEdit *edtRoundingSumm = nullptr;
    QPlainTextEdit *memResult = nullptr;

    QPushButton *btnOpenCheck = nullptr;
    QPushButton *btnOpenCheckCorrection = nullptr;
    QPushButton *btnFNOperation = nullptr;
    QPushButton *btnFNOperationAgent = nullptr;
    QPushButton *btnFNCloseCheckEx = nullptr;
    QPushButton *btnFNCloseCheckEx3 = nullptr;
    QPushButton *btnFNCloseCheckEx4 = nullptr;
    QPushButton *btnFNGetNonClearableSumm = nullptr;
    QPushButton *btnSysAdminCancelCheck = nullptr;
    QPushButton *btnCashIncome = nullptr;
    QPushButton *btnCashOutcome = nullptr;
    QPushButton *btnContinuePrint = nullptr;
    QPushButton *btnCheckSubTotal = nullptr;
    QPushButton *btnRepeatDocument = nullptr;
    QPushButton *btnExPayments = nullptr;

    void UpdatePage() override;

    void btnOpenCheckClick();
    void btnOpenCheckCorrectionClick();
    void btnFNOperationClick();
    void btnFNOperationAgentClick();
    void btnFNCloseCheckExClick();
    void btnFNCloseCheckEx3Click();
    void btnFNCloseCheckEx4Click();
    void btnFNGetNonClearableSummClick();
    void btnSysAdminCancelCheckClick();
    void btnCashIncomeClick();
    void btnCashOutcomeClick();
    void btnContinuePrintClick();
    void btnCheckSubTotalClick();
    void btnRepeatDocumentClick();
    void btnExPaymentsClick();

    // The receipt type as opening a receipt codes it ("Расход" 1, "Возврат прихода" 2).
    int GetCheckType() const;
    // Copies the payment dialog's sums 3 to 13 into FSumm.
    void UpdateExPayments();
    // The quantity edits follow the fractional-quantity box.
    void UpdateQuantityControls();

    // A currency value in its shortest decimal form (up to four decimals).
    static QString CurrencyText(const Currency &Value);

private:
    enum class TClose { V2, V3, V4 };
    // Sets the item properties; gives FNOperation's result.
    int AddItem();
    void CloseCheck(TClose Version);
    void CashOperation(bool Income);
    void AddLine(const QString &S);
};
