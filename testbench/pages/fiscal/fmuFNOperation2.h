#pragma once

#include "untMemoLines.h"
#include "untPages.h"

#include <QList>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Чек коррекции (ФФД 1.05)": a correction receipt in one step (begin, the basis of the
// correction as two tags, build with up to sixteen sums), or step by step, and the older
// single-sum build.
class TfmFNOperation2 : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNOperation2(QWidget *AOwner = nullptr);

    QComboBox *cbCorrectionType = nullptr;
    QComboBox *cbCalculationSign = nullptr;
    QComboBox *cbTaxSystem = nullptr;
    QList<QLineEdit *> edtSumms; // edtSumm1 .. edtSumm16
    QLineEdit *edtDocNumber = nullptr;
    QDateTimeEdit *dtpDate = nullptr;
    QPlainTextEdit *Memo = nullptr;

    QPushButton *btnBuildCorrectionWithBasis = nullptr;
    QPushButton *btnBuildCorrection = nullptr;
    QPushButton *btnBeginCorrection = nullptr;
    QPushButton *btnBuildCorrection2 = nullptr;
    QPushButton *btnBuildCorrection3 = nullptr;

    void btnBuildCorrectionWithBasisClick();
    void btnBuildCorrectionClick();
    void btnBeginCorrectionClick();
    void btnBuildCorrection2Click();
    void btnBuildCorrection3Click();

    void BeginCorrection();
    void SendTags();
    void BuildCorrection2();
    void BuildCorrection3();

private:
    // Sums 1 to Count, the correction type, calculation sign and tax system.
    void SetCorrectionProperties(int Count);
    void AddResultLines();
    int CalculationSign() const;

    TMemoLines Lines;
};
