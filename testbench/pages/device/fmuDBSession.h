#pragma once

#include "untPages.h"

#include <QDateTime>

#include <functional>

class Currency;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TLongWork;
class TVelmo;

// "Контрольная лента": walks the documents of one shift of the driver's receipt database,
// printing them one after another or listing the receipts with their totals.
class TfmDBSession : public TPage
{
    Q_OBJECT
public:
    explicit TfmDBSession(QWidget *AOwner = nullptr);

    QLineEdit *edtSerialNumber = nullptr;
    QLineEdit *edtDBFilePath = nullptr;
    QLineEdit *edtSessionNumber = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnPrintSession = nullptr;
    QPushButton *btnSessionSumms = nullptr;
    QPushButton *btnStop = nullptr;

    void btnPrintSessionClick();
    void btnSessionSummsClick();

    // The receipt kinds of the list: 1 "ПРИХОД" .. 4 "ВОЗВРАТ РАСХОДА"; empty for another type.
    static QString DBDocTypeToStr(int DocType);
    // The four lines of one receipt in the list (the last one empty).
    static QStringList ReceiptLines(int SessionNumber, int DocumentNumber, const QDateTime &Date,
                                    const QDateTime &Time, int DocType, const Currency &Summ);

private:
    // The common start: the walk's inputs and the shift query; false when the query failed.
    bool QueryDocuments();
    // Calls Next until it fails or "Прервать" is pressed, OnDocument after each document it
    // found; clears the end-of-list result. The number of documents found.
    int Walk(TLongWork &Work, int (TVelmo::*Next)(), const std::function<void()> &OnDocument);
    // "Нет найденных документов".
    void ShowNoDocuments();
};
