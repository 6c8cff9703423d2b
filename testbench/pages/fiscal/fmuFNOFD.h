#pragma once

#include "untPageHelpers.h"

#include "untMemoLines.h"
#include "untPages.h"

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "ОФД": the fiscal storage's data exchange with the fiscal data operator: the exchange status,
// the unconfirmed documents, the operator's ticket for a document, the transfer of the marking
// notifications, and an extended report with the device's exchange log, its exchange settings
// and the state of the document-exchange service. The memo can be printed and saved.
class TfmFNOFD : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNOFD(QWidget *AOwner = nullptr);

    QLineEdit *edtDocumentNumber = nullptr;
    QPlainTextEdit *Memo = nullptr;
    TLazyDialog<QFileDialog> dlgSave;

    QPushButton *btnFNGetInfoExchangeStatus = nullptr;
    QPushButton *btnFNGetUnconfirmedDocCount = nullptr;
    QPushButton *btnFNGetOFDTicketByDocNumber = nullptr;
    QPushButton *btnFNPrintOperatorConfirm = nullptr;
    QPushButton *btnFNGetKMServerExchangeStatus = nullptr;
    QPushButton *btnFNGetInfoExchangeStatusEx = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnSaveAs = nullptr;

    void btnFNGetInfoExchangeStatusClick();
    void btnFNGetUnconfirmedDocCountClick();
    void btnFNGetOFDTicketByDocNumberClick();
    void btnFNPrintOperatorConfirmClick();
    void btnFNGetKMServerExchangeStatusClick();
    void btnFNGetInfoExchangeStatusExClick();
    void btnPrintClick();
    void btnSaveAsClick();

    // The name of the document-exchange service whose state the extended report shows.
    static const QString ExchangeServiceName;

    static QString OFDErrorToStr(int Flag, int Code);
    static QString MessageStateToStr(int Value);
    // The service line's state text: not installed, running or stopped.
    static QString ServiceStateText(const QString &Name);

private:
    TMemoLines Lines;
    void AddWholeLine(const QString &S);
    void AddInfoExchangeStatus();
};
