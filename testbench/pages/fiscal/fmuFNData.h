#pragma once

#include "untPageHelpers.h"

#include "Currency.h"
#include "untPages.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TNotifyThread;

// One document of the list read from the fiscal storage.
struct TDocumentRec
{
    quint32 DocNumber = 0;
    QDateTime DocDate;
    int DocType = 0;
    int CheckType = 0;
    Currency DocSum;
    int SessionNumber = 0;
    QString DocFS;
    bool HasOFDTicket = false;
};

// "Данные": whole fiscal documents of the fiscal storage. Sends TLV data typed as hexadecimal
// text, reads a document as TLV or as text, prints documents, and lists the documents of a
// chosen number range. The list is read by a worker thread, which reports each document number
// on the event-bus channel "ReadEvent"; the main window stays locked on the page meanwhile.
class TfmFNData : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNData(QWidget *AOwner = nullptr);
    ~TfmFNData() override;

    QLineEdit *edtDocumentNumber = nullptr;
    QCheckBox *chbShowTag = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QTreeWidget *lvDocuments = nullptr;
    QLabel *lblDocs = nullptr;
    QPushButton *btnUpdateDocuments = nullptr;
    QPushButton *btnSave = nullptr;
    TLazyDialog<QFileDialog> dlgSave;

    QPushButton *btnFNSendTLV = nullptr;
    QPushButton *btnFNSendTLVOperation = nullptr;
    QPushButton *btnFNRequestFiscalDocumentTLV = nullptr;
    QPushButton *btnReadFiscalDocumentTLV = nullptr;
    QPushButton *btnReadTLVDoc = nullptr;
    QPushButton *btnReadLastDocument = nullptr;
    QPushButton *btnPrintText = nullptr;
    QPushButton *btnReadAndPrintLastDocument = nullptr;

    void btnFNSendTLVClick();
    void btnFNSendTLVOperationClick();
    void btnFNRequestFiscalDocumentTLVClick();
    void btnReadFiscalDocumentTLVClick();
    void btnReadTLVDocClick();
    void btnReadLastDocumentClick();
    void btnPrintTextClick();
    void btnReadAndPrintLastDocumentClick();
    void btnUpdateDocumentsClick();
    void btnSaveClick();
    void lvDocumentsSelectItem();

    void StopWork() override;
    bool WorkRunning() const override;

    bool InReadingState() const { return FInReadingState; }
    // The worker is asked to end before its next document (safe from any thread).
    bool Stopping() const { return FStopFlag; }
    const QList<TDocumentRec> &Documents() const { return FDocuments; }

    // The list's type text of a document: its kind, with the receipt kind or the shift number.
    static QString FNDocumentTypeToStr(int DocType);
    static QString DocumentTypeText(const TDocumentRec &Rec);
    static bool HasSum(int DocType);

private:
    void ReadTLVDoc();
    void ReadDocument(quint32 Number);
    void ThreadReadingDocumentsProc();
    void FinishReadingDocumentsProc();
    void OnReadEvent(const QString &Message);
    void UpdateReadingState(const QString &Number);
    void UpdateDocumentsView();

    QList<TDocumentRec> FDocuments;
    std::unique_ptr<TNotifyThread> FThread;
    bool FInReadingState = false;
    std::atomic<bool> FStopFlag{false};
    int FFirstDocumentNumber = 1;
    int FLastDocumentNumber = 0;
    int FReadEventSubscription = 0;
};
