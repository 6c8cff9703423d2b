#pragma once

#include "Currency.h"
#include "untPages.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

// "Необнуляемые суммы": the fiscal storage's non-clearable sums per receipt type, in total and
// split into the sixteen sums of each type.
class TfmNonClearableSumm : public TPage
{
    Q_OBJECT
public:
    explicit TfmNonClearableSumm(QWidget *AOwner = nullptr);

    QComboBox *cbCheckType = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnGetNonClearableSumm = nullptr;
    QPushButton *btnGetNonClearableSummEx = nullptr;
    QPushButton *btnGetAllNonClearableSummEx = nullptr;

    void btnGetNonClearableSummClick();
    void btnGetNonClearableSummExClick();
    void btnGetAllNonClearableSummExClick();

    // The receipt type's name in the extended header; empty for a type without one.
    static QString CheckTypeToStr(int CheckType);

private:
    // The extended sums of one receipt type (1..5).
    void ReadSummEx(int CheckType);
    void AddSumm(const QString &Name, const Currency &Value);
};
