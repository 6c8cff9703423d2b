/*
 * Checks two pages against the emulated device: the receipt-database page, which finds and prints
 * one archived document, and the shift page, which prints a shift's documents or lists its
 * receipts. Expected values are read from the storage's own archive through archived(), which uses
 * a separate TVelmo, and new receipts are made with receipts(). The pages are thus compared with
 * what the driver reports rather than with fixed texts. Messages that would be displayed are
 * collected in m_errors, and init resets the device and clears them before each test.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuDB.h"
#include "fmuDBSession.h"
#include "untDriver.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {

// Receipts of these types (as an item codes them: 1 sale .. 4 purchase return), of 10, 20, 30 ...
// paid by card, in the shift they open; their numbers in the storage's archive.
QList<int> receipts(const QList<int> &types)
{
    // A separate driver object works on the same emulated device that the pages use.
    TVelmo v;
    QList<int> numbers;
    int n = 0;
    for (const int type : types) {
        // Prices grow by 10 per receipt, so three types give 10, 20 and 30.
        const Currency price = Currency::fromUnits(10 * ++n);
        // Any failed item or close returns an empty list, which callers detect through its size or
        // a zero number.
        if (addItem(v, price, type) != 0 || closeReceipt(v, Currency(), price) != 0)
            return {};
        // DocumentNumber after the close is the number the receipt took in the archive.
        numbers << v.DocumentNumber();
    }
    return numbers;
}

QStringList printed()
{
    QStringList texts;
    // The text of each printed line in order, for comparison with an archive text split on
    // newlines.
    for (const VelmoPrinted &p : world().printLog())
        texts << p.text;
    return texts;
}

// A document of the storage's archive as the driver gives it by number.
struct Archived
{
    QString fiscalSign;
    QDateTime moment;
    QString text;
};

Archived archived(int number)
{
    TVelmo v;
    v.setDocumentNumber(number);
    // A document that is not found leaves every field empty, which findDocument catches through
    // the empty text.
    if (v.FNFindDocument() != 0)
        return {};
    // Date and time come from separate properties: the date part of one is joined with the time
    // part of the other.
    Archived a{v.FiscalSignAsString(), QDateTime(v.Date().date(), v.Time().time()), {}};
    // The text is requested with type 0 and without tag numbers; the tests expect the pages'
    // output to equal this text.
    v.setRequestDocumentType(0);
    v.setShowTagNumber(false);
    // A failed text request leaves the text empty while the fiscal sign and moment are kept.
    if (v.FNGetDocumentAsString() == 0)
        a.text = v.StringForPrinting();
    return a;
}

} // namespace

class TestFmDB : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Messages passed to the exception display, so tests can check whether a failure showed one.
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Messages go into m_errors for the whole run instead of being displayed.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
    }

    // The database holds the storage's own documents: what the archive says of a number is what
    // the page shows, the document just made included.
    void findDocument_data()
    {
        QTest::addColumn<int>("document"); // 0: a receipt made now
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("summ");
        // Document 1 is the registration report in shift 0 with no total, 3 is the first receipt
        // of shift 1 at 123,45, and a receipt made now opens shift 2 at 10,00.
        QTest::newRow("registration report") << 1 << "0" << "0,00";
        QTest::newRow("the first receipt") << 3 << "1" << "123,45";
        QTest::newRow("a receipt just made") << 0 << "2" << "10,00";
    }

    void findDocument()
    {
        QFETCH(int, document);
        QFETCH(QString, session);
        QFETCH(QString, summ);
        // Row 0 makes one sale receipt of 10 and uses its number.
        const int number = document != 0 ? document : receipts({1}).value(0);
        QVERIFY(number > 0);
        const Archived a = archived(number);
        // An empty archive text would make the memo comparison meaningless, so the text must exist
        // first.
        QVERIFY(!a.text.isEmpty());
        TfmDB page;
        // The spaces around the number check that the page trims the text before parsing it.
        page.edtDocumentNumber->setText(QStringLiteral(" %1 ").arg(number));
        page.edtDBFilePath->setText("/var/db");
        // The log is cleared so that lastCall sees only the page's own search.
        world().clearLog();
        page.btnFindDocument->click();
        const VelmoCall c = world().lastCall(VelmoId::DBFindDocument);
        QCOMPARE(c.resultCode, 0);
        QCOMPARE(c.input(VelmoId::DocumentNumber), QVariant(number));
        QCOMPARE(c.input(VelmoId::DBFilePath), QVariant("/var/db"));
        QCOMPARE(page.edtFiscalSign->text(), a.fiscalSign);
        // Date and time are shown in the locale's short format.
        QCOMPARE(page.edtDateTime->text(), QLocale().toString(a.moment, QLocale::ShortFormat));
        QCOMPARE(page.edtSessionNumber->text(), session);
        QCOMPARE(page.edtSumm->text(), summ);
        QCOMPARE(page.Memo->toPlainText(), a.text);
        QVERIFY(allButtonsEnabled(&page));
    }

    // The serial number names the storage whose documents are asked for: this device's, or none.
    void serialNamesTheStorage()
    {
        TfmDB page;
        page.edtDocumentNumber->setText("3");
        // The emulated device's own serial finds document 3 (result 0); any other serial gives 8
        // and clears the fiscal sign.
        page.edtSerialNumber->setText("9999078900001234");
        page.btnFindDocument->click();
        QCOMPARE(Driver().ResultCode(), 0);
        page.edtSerialNumber->setText("9999078900009999");
        page.btnFindDocument->click();
        QCOMPARE(Driver().ResultCode(), 8);
        QVERIFY(page.edtFiscalSign->text().isEmpty());
    }

    // A failed search clears what the last one showed and ends silently.
    void notFoundClearsTheOutputs()
    {
        TfmDB page;
        page.edtDocumentNumber->setText("1");
        // A successful search fills the outputs first, so the failed one has something to clear.
        page.btnFindDocument->click();
        page.edtDocumentNumber->setText("99");
        page.btnFindDocument->click();
        QCOMPARE(Driver().ResultCode(), 8);
        QVERIFY(page.edtFiscalSign->text().isEmpty());
        QVERIFY(page.edtSumm->text().isEmpty());
        QVERIFY(page.Memo->toPlainText().isEmpty());
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(&page));
    }

    void printDocument()
    {
        const Archived a = archived(3);
        world().clearLog();
        TfmDB page;
        page.edtDocumentNumber->setText("3");
        // Printing only prints: the log holds just DBPrintDocument, yet the fiscal sign and date
        // are filled while the shift field stays empty.
        page.btnPrintDocument->click();
        QCOMPARE(world().callNames(), QStringList{"DBPrintDocument"});
        QCOMPARE(page.edtFiscalSign->text(), a.fiscalSign);
        QVERIFY(!page.edtDateTime->text().isEmpty());
        QVERIFY(page.edtSessionNumber->text().isEmpty());
        // The printed lines must equal the archive text line for line.
        QCOMPARE(printed(), a.text.split('\n'));
    }

    void letterNumberStopsBeforeTheDriver()
    {
        TfmDB page;
        page.edtDocumentNumber->setText("12a");
        // "12a" fails the integer check before any driver call, and the message names the text
        // that failed.
        page.btnFindDocument->click();
        QVERIFY(world().callLog().isEmpty());
        QCOMPARE(m_errors, QStringList{"\"12a\" не является целым числом"});
        QVERIFY(allButtonsEnabled(&page));
    }

    void lineBuilders()
    {
        // ReceiptLines joins the date part of the first value with the time part of the second, so
        // the 1899 date never shows.
        const QDateTime date(QDate(2026, 3, 2), QTime(0, 0));
        const QDateTime time(QDate(1899, 12, 30), QTime(10, 15));
        // The arguments are shift 5, document 12, the two moments, 3 for the kind ВОЗВРАТ ПРИХОДА
        // and a total of 123.45; they give a header, the moment with the kind, a total line and an
        // empty separator.
        const QStringList lines =
            TfmDBSession::ReceiptLines(5, 12, date, time, 3, Currency::parse(u"123.45").value());
        QCOMPARE(lines, (QStringList{
                            "СМЕНА 5/ФД 12",
                            QLocale().toString(QDateTime(date.date(), time.time()), QLocale::ShortFormat)
                                + "  КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА",
                            "ИТОГ =123,45",
                            "",
                        }));
        QCOMPARE(TfmDBSession::DBDocTypeToStr(1), QStringLiteral("ПРИХОД"));
        QCOMPARE(TfmDBSession::DBDocTypeToStr(4), QStringLiteral("ВОЗВРАТ РАСХОДА"));
        // A type of 5 gives an empty string.
        QCOMPARE(TfmDBSession::DBDocTypeToStr(5), QString());
    }

    // N documents, then -41: N printed, each followed by a feed, then the document finished. The
    // tape of a shift is its documents from its opening report to its closing one.
    void printSession()
    {
        TfmDBSession page;
        page.edtSessionNumber->setText("1");
        // Shift 1 holds documents 2, 3 and 4; each print is followed by a two-line feed, and the
        // -41 from the fourth request ends the walk with ClearResult and FinishDocument.
        page.btnPrintSession->click();
        QCOMPARE(world().lastCall(VelmoId::DBQueryDocumentsInSession).input(VelmoId::SessionNumber), QVariant(1));
        QCOMPARE(world().callNames(),
                 (QStringList{"DBQueryDocumentsInSession", "DBPrintNextDocument", "FeedDocument",
                              "DBPrintNextDocument", "FeedDocument", "DBPrintNextDocument", "FeedDocument",
                              "DBPrintNextDocument", "ClearResult", "FinishDocument"}));
        QCOMPARE(world().lastCall(VelmoId::FeedDocument).input(VelmoId::StringQuantity), QVariant(2));
        // The printed output is the archive texts of the three documents, in order.
        QCOMPARE(printed(), archived(2).text.split('\n') + archived(3).text.split('\n') + archived(4).text.split('\n'));
        QCOMPARE(Driver().ResultCode(), 0);
        QVERIFY(!page.btnStop->isEnabled());
        QVERIFY(page.btnPrintSession->isEnabled());
    }

    void noDocumentsSaysSo()
    {
        TfmDBSession page;
        page.edtSessionNumber->setText("2"); // no such shift yet
        Shown shown;
        // answerMessageBox answers the box with Ok and records in shown whether the box appeared
        // and what its text was.
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.btnPrintSession->click();
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, QStringLiteral("Нет найденных документов"));
        // With nothing printed, no document is finished.
        QVERIFY(!world().callNames().contains("FinishDocument"));
        QVERIFY(page.btnPrintSession->isEnabled());
    }

    // "Прервать" after the first printed document still finishes the document.
    void stopAfterOneFinishes()
    {
        TfmDBSession page;
        page.show();
        // The zero-delay timer fires at the first event processing inside the printing loop; the
        // test expects that to come after the first document, so Stop is seen before the second.
        QTimer::singleShot(0, &page, [&page] { page.btnStop->click(); });
        page.btnPrintSession->click();
        QCOMPARE(world().calls(VelmoId::DBPrintNextDocument).size(), 1);
        QCOMPARE(world().callNames().last(), QStringLiteral("FinishDocument"));
        QVERIFY(!page.btnStop->isEnabled());
    }

    void failedQueryEndsTheWalk()
    {
        // The query fails with -3, so nothing else may be called, and the buttons return to idle.
        world().scriptResults(VelmoId::DBQueryDocumentsInSession, {-3});
        TfmDBSession page;
        page.btnSessionSumms->click();
        QCOMPARE(world().callNames(), QStringList{"DBQueryDocumentsInSession"});
        QVERIFY(page.btnSessionSumms->isEnabled());
        QVERIFY(!page.btnStop->isEnabled());
    }

    // The receipts of the shift with their archive's types, numbers, moments and totals; the
    // shift's reports count without a line.
    void sessionSumms()
    {
        // In the item coding these are sale, purchase and sale return, which list as ПРИХОД,
        // РАСХОД and ВОЗВРАТ ПРИХОДА.
        const QList<int> numbers = receipts({1, 3, 2});
        QCOMPARE(numbers.size(), 3);
        const QDateTime first = archived(numbers[0]).moment;
        world().clearLog();
        TfmDBSession page;
        Shown shown;
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        // The first receipt opened shift 2, so the shift holds the opening report and these three
        // receipts.
        page.edtSessionNumber->setText("2");
        page.btnSessionSumms->click();
        const QStringList lines = memoLines(page.Memo);
        // Each receipt takes four lines (header, moment with kind, total and a blank), so three
        // receipts give 12; entries 8 to 10 are the third receipt at 30,00.
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines[0], QStringLiteral("СМЕНА 2/ФД %1").arg(numbers[0]));
        QCOMPARE(lines[1], QLocale().toString(first, QLocale::ShortFormat) + "  КАССОВЫЙ ЧЕК/ПРИХОД");
        QCOMPARE(lines[2], QStringLiteral("ИТОГ =10,00"));
        QVERIFY(lines[5].endsWith(QStringLiteral("  КАССОВЫЙ ЧЕК/РАСХОД")));
        QCOMPARE(lines[8], QStringLiteral("СМЕНА 2/ФД %1").arg(numbers[2]));
        QVERIFY(lines[9].endsWith(QStringLiteral("  КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА")));
        QCOMPARE(lines[10], QStringLiteral("ИТОГ =30,00"));
        QCOMPARE(world().calls(VelmoId::DBGetNextDocument).size(), 5); // the opening report too, and -41
        // The walk ends by clearing the -41 result.
        QCOMPARE(world().callNames().last(), QStringLiteral("ClearResult"));
        QVERIFY(!shown.seen);
    }

    // A shift of reports only (opened and closed) lists nothing but counts them: no message.
    void nonReceiptsCount()
    {
        TVelmo v;
        // Shift 2 is opened and closed with no receipts in between.
        QCOMPARE(v.OpenSession(), 0);
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        TfmDBSession page;
        page.edtSessionNumber->setText("2");
        Shown shown;
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.btnSessionSumms->click();
        QVERIFY(memoLines(page.Memo).isEmpty());
        // The opening report, the closing report and the -41 end make three requests; no lines are
        // listed, and because documents were found there is no message.
        QCOMPARE(world().calls(VelmoId::DBGetNextDocument).size(), 3);
        QVERIFY(!shown.seen);
    }

    void emptyShiftSaysSo()
    {
        TfmDBSession page;
        page.edtSessionNumber->setText("7");
        // The old memo text must go even when nothing is found.
        page.Memo->setPlainText("old");
        Shown shown;
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.btnSessionSumms->click();
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, QStringLiteral("Нет найденных документов"));
        QVERIFY(memoLines(page.Memo).isEmpty());
    }
};

QTEST_MAIN(TestFmDB)
#include "tst_fmudb.moc"
