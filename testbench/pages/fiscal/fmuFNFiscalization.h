#pragma once

#include "untMemoLines.h"
#include "untPages.h"

#include <QList>
#include <QtGlobal>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Фискализация ФН": registration and re-registration of the cash register with its fiscal
// storage, the results of the last or of a numbered registration, and the registration
// document as text or one of its tags.
class TfmFNFiscalization : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNFiscalization(QWidget *AOwner = nullptr);

    QLineEdit *edtINN = nullptr;
    QComboBox *cbINNType = nullptr;
    QLineEdit *edtKKTRegistrationNumber = nullptr;
    QLineEdit *edtTaxType = nullptr;
    QCheckBox *chbTax0 = nullptr;
    QCheckBox *chbTax1 = nullptr;
    QCheckBox *chbTax2 = nullptr;
    QCheckBox *chbTax4 = nullptr;
    QCheckBox *chbTax5 = nullptr;
    QLineEdit *edtWorkMode = nullptr;
    QList<QCheckBox *> chbWorkMode;   // bits 0 to 7
    QLineEdit *edtWorkModeEx = nullptr;
    QList<QCheckBox *> chkWorkModeEx; // bits 0 to 7
    QLabel *lblInfosupport = nullptr;
    QLineEdit *edtAutomatNumber = nullptr;
    QComboBox *cbReportTypeInt = nullptr;
    QComboBox *cbReasonCode = nullptr;
    QLineEdit *edtReasonCodeEx = nullptr;
    QPushButton *btn1 = nullptr;
    QLineEdit *edtRegistrationNumber = nullptr;
    QLineEdit *edtTagNumber = nullptr;
    QPlainTextEdit *Memo = nullptr;

    QPushButton *btnFNBeginFiscalization = nullptr;
    QPushButton *btnFNFiscalization = nullptr;
    QPushButton *btnFNBuildReregistrationReport = nullptr;
    QPushButton *btnFNGetFiscalizationResult = nullptr;
    QPushButton *btnFNGetFiscalizationResultByNumber = nullptr;
    QPushButton *btnReadRegistrationDoc = nullptr;
    QPushButton *btnReadRegistrationTag = nullptr;

    void btnFNBeginFiscalizationClick();
    void btnFNFiscalizationClick();
    void btnFNBuildReregistrationReportClick();
    void btnFNGetFiscalizationResultClick();
    void btnFNGetFiscalizationResultByNumberClick();
    void btnReadRegistrationDocClick();
    void btnReadRegistrationTagClick();
    void btn1Click();

    void TaxSystemClick();
    void WorkModeClick();
    void UpdateForm();

    // Asks before a report whose marking-related work modes the device may not support;
    // false when the user cancels.
    bool CheckAndQueryforOSU();

    // The masks of the boxes.
    int GetTaxType() const;
    int GetWorkMode() const;
    int GetWorkModeEx() const;

    static QString ReasonCodeToStr(int Value);

    // The driver's Timeout during a report, at least.
    static constexpr int ReportTimeout = 10000;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TMemoLines Lines;
    enum class TReport { Registration, Reregistration };
    void BuildReport(TReport Report);
    void ShowFiscalizationResult(bool ByNumber);

    void AddTaxSystem(int Value);
    void AddWorkMode(int Value);
    void AddWorkModeEx(int Value);

    QList<QCheckBox *> TaxBoxes() const;
};
