#pragma once

#include "untPages.h"

#include <QDateTime>

class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The fields and texts both receipt-database pages share.
namespace DBPages {
// The storage's serial number and the database path, with the footnote under them.
void AddCommonFields(QWidget *Page, QGridLayout *Grid, QLineEdit *&SerialNumber, QLineEdit *&DBFilePath);
// The footnote: both fields may stay empty.
QString FootnoteText();
}

// "БД чеков": finds one document of the driver's receipt database by its number and shows or
// prints it.
class TfmDB : public TPage
{
    Q_OBJECT
public:
    explicit TfmDB(QWidget *AOwner = nullptr);

    QLineEdit *edtSerialNumber = nullptr;
    QLineEdit *edtDBFilePath = nullptr;
    QLineEdit *edtDocumentNumber = nullptr;
    QLineEdit *edtFiscalSign = nullptr;
    QLineEdit *edtDateTime = nullptr;
    QLineEdit *edtSessionNumber = nullptr;
    QLineEdit *edtSumm = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnFindDocument = nullptr;
    QPushButton *btnPrintDocument = nullptr;

    void btnFindDocumentClick();
    void btnPrintDocumentClick();

private:
    // Clears the outputs and sets the search's inputs.
    void Prepare();
};
