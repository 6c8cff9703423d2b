/*
 * Builds the shift page of the receipt database, which walks every document of one shift, either
 * printing them in turn or listing the receipts with their totals in a memo. Both buttons follow
 * the same order. A TLongWork is created with the stop button, and QueryDocuments hands the shift
 * number, path and serial number to the driver and opens the query. Walk then calls a
 * next-document method over and over and hands each found document to a callback. Walk counts the
 * documents, and a count of zero brings up the no-documents message.
 */
#include "fmuDBSession.h"

#include "Currency.h"
#include "LangUtils.h"
#include "fmuDB.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPageHelpers.h"
#include "untPrintPages.h"
#include "untServicePages.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The driver's answer at the end of the list.
constexpr int EndOfList = -41;

} // namespace

QString TfmDBSession::DBDocTypeToStr(int DocType)
{
    // Maps receipt types 1 to 4 to their headings; any other number gives an empty string, and the
    // listing skips such documents before they get here.
    switch (DocType) {
    case 1: return QStringLiteral("ПРИХОД");
    case 2: return QStringLiteral("РАСХОД");
    case 3: return QStringLiteral("ВОЗВРАТ ПРИХОДА");
    case 4: return QStringLiteral("ВОЗВРАТ РАСХОДА");
    default: return QString();
    }
}

QStringList TfmDBSession::ReceiptLines(int SessionNumber, int DocumentNumber, const QDateTime &Date,
                                       const QDateTime &Time, int DocType, const Currency &Summ)
{
    // For session 5 and document 12 the first line reads "СМЕНА 5/ФД 12"; the empty fourth line
    // separates one receipt from the next in the memo.
    return {
        QStringLiteral("СМЕНА %1/ФД %2").arg(SessionNumber).arg(DocumentNumber),
        DriverDateTimeText(Date, Time) + QStringLiteral("  КАССОВЫЙ ЧЕК/") + DBDocTypeToStr(DocType),
        QStringLiteral("ИТОГ =") + Summ.toString(2, QLocale().decimalPoint().at(0)),
        QString(),
    };
}

TfmDBSession::TfmDBSession(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmDBSession"));
    setWindowTitle(GetRes("Контрольная лента"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    DBPages::AddCommonFields(this, grid, edtSerialNumber, edtDBFilePath);
    edtSessionNumber = CreateCaptionedEdit(this, grid, "edtSessionNumber", GetRes("Номер смены:"), QStringLiteral("1"));
    edtSessionNumber->setToolTip(QStringLiteral("SessionNumber"));
    grid->setColumnStretch(1, 1);
    auto *footnote = new QLabel(DBPages::FootnoteText(), this);
    footnote->setWordWrap(true);
    layout->addWidget(footnote);
    Memo = NewResultMemo(this);
    layout->addWidget(Memo, 1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    btnPrintSession = CreateButton(this, "btnPrintSession", GetRes("Распечатать контрольную ленту"),
                                   QStringLiteral("DBPrintNextDocument"), &TfmDBSession::btnPrintSessionClick);
    btnSessionSumms = CreateButton(this, "btnSessionSumms", GetRes("Суммы чеков за смену"),
                                   QStringLiteral("DBGetNextDocument"), &TfmDBSession::btnSessionSummsClick);
    btnStop = CreateButton(this, "btnStop", GetRes("Прервать"), QString());
    AddStopButton(btnStop);
    buttons->addWidget(btnPrintSession);
    buttons->addWidget(btnSessionSumms);
    buttons->addWidget(btnStop);
}

bool TfmDBSession::QueryDocuments()
{
    TDriver &d = Driver();
    d.setSessionNumber(StrToInt(edtSessionNumber->text()));
    d.setDBFilePath(edtDBFilePath->text());
    d.setSerialNumber(edtSerialNumber->text());
    // Only a 0 answer counts as success; any other value leaves the walk unstarted.
    return d.DBQueryDocumentsInSession() == 0;
}

void TfmDBSession::ShowNoDocuments()
{
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), GetRes("Нет найденных документов"),
                    QMessageBox::Ok, this);
    box.exec();
}

int TfmDBSession::Walk(TLongWork &Work, int (TVelmo::*Next)(), const std::function<void()> &OnDocument)
{
    TDriver &d = Driver();
    int count = 0;
    int result = 0;
    for (;;) {
        // Next is a pointer to a TVelmo member called on the driver object, so one loop serves
        // both the print walk and the read walk.
        result = (d.*Next)();
        // Only a successful call counts as a document, so the final failing call is never counted.
        // With three documents followed by the end-of-list answer, OnDocument runs three times and
        // Walk returns 3.
        if (result == 0) {
            OnDocument();
            ++count;
        }
        // "Прервать" is seen here: the walk lets the events through after every document.
        Work.ProcessEvents();
        // Any nonzero answer ends the walk, and so does a stop request noticed after the events
        // were processed.
        if (result != 0 || StopRequested())
            break;
    }
    // The end of the list is no error.
    if (result == EndOfList)
        d.ClearResult();
    // Any other failure keeps its result in the driver; the count still covers the documents found
    // before it.
    return count;
}

void TfmDBSession::btnPrintSessionClick()
{
    // The window stays locked on the page while the walk runs.
    TLongWork work(this, btnStop);
    // A failed query ends the handler before any walk or message.
    if (!QueryDocuments())
        return;
    TDriver &d = Driver();
    // Before each FeedDocument, StringQuantity is set to 2, so two lines are fed after every
    // printed document.
    const int count = Walk(work, &TVelmo::DBPrintNextDocument, [&d] {
        d.setStringQuantity(2);
        d.FeedDocument();
    });
    // FinishDocument runs once after the last printed document, and only when at least one was
    // printed.
    if (count > 0)
        d.FinishDocument();
    else
        ShowNoDocuments();
}

void TfmDBSession::btnSessionSummsClick()
{
    TLongWork work(this, btnStop);
    // Cleared before the query, so a failing query or an empty shift leaves no earlier listing
    // behind.
    Memo->clear();
    if (!QueryDocuments())
        return;
    TDriver &d = Driver();
    const int count = Walk(work, &TVelmo::DBGetNextDocument, [this, &d] {
        const int type = d.DBDocType();
        // Documents of other types still add to the count, so a shift holding only such documents
        // leaves the memo empty without the message.
        if (type >= 1 && type <= 4)
            for (const QString &line :
                 ReceiptLines(d.SessionNumber(), d.DocumentNumber(), d.Date(), d.Time(), type, d.Summ1()))
                Memo->appendPlainText(line);
    });
    if (count == 0)
        ShowNoDocuments();
}
