#pragma once

#include "ParamPage.h"
#include "slip.h"

class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// What the fiscal storage recorded, read back after the registration: shown as the report,
// printed for the user's account with the OFD, saved as text or as the customer edition's file.
class TfmFiscalizationInfo : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmFiscalizationInfo(QWidget *AOwner = nullptr);

    QLabel *lbl1 = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnPrintReceipt = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnSaveQ8 = nullptr;
    QFileDialog *dlgSave = nullptr;
    QFileDialog *dlgSaveQ8 = nullptr;

    void FormShow() override;
    void Next() override;

    void btnPrintReceiptClick();
    void btnSaveClick();
    void btnSaveQ8Click();

    // Tries a line this many times while the printer answers busy.
    static constexpr int PrintTries = 5;

private:
    void ReadFiscalizationResult();
    void ShowResult();

    TSlip FSlip;
};

// Characters of a line in the font: 40 when the device gives no character width.
int GetCharsPerLine(int Font);
