#pragma once

#include "untPageHelpers.h"

#include "untPages.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// "Текст": one string printed in several ways, the lines of a text memo printed one by one, and
// a non-fiscal document opened and closed.
class TfmPrintText : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintText(QWidget *AOwner = nullptr);

    QLineEdit *edtStringForPrinting = nullptr;
    QSpinBox *seFontType = nullptr;
    QCheckBox *chbUseReceiptRibbon = nullptr;
    QCheckBox *chbUseJournalRibbon = nullptr;
    QCheckBox *chbUseSlipDocument = nullptr;
    QCheckBox *chbCarryStrings = nullptr;
    QCheckBox *chbDelayedPrint = nullptr;
    QCheckBox *chkUseSlipCheck = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QLabel *lblStrCount = nullptr;
    QPushButton *btnPrintString = nullptr;
    QPushButton *btnPrintWideString = nullptr;
    QPushButton *btnPrintStringWithFont = nullptr;
    QPushButton *btnPrintStringWithWrap = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnOpenNonfiscalDocument = nullptr;
    QPushButton *btnCloseNonfiscalDocument = nullptr;
    TLazyDialog<QFileDialog> dlgOpen;
    TLazyDialog<QFileDialog> dlgSave;

    void btnPrintStringClick();
    void btnPrintWideStringClick();
    void btnPrintStringWithFontClick();
    void btnPrintStringWithWrapClick();
    void btnPrintClick();
    void btnOpenClick();
    void btnSaveClick();
    void btnOpenNonfiscalDocumentClick();
    void btnCloseNonfiscalDocumentClick();

    void UpdatePage() override;

    // The sample text of a new memo.

    static QString SampleText();

private:
    // The receipt, journal, slip, carry and delayed flags, in this order.
    void SetFiveFlags();
};
