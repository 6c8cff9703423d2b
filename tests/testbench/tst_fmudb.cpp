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

// A shift of the receipt database with these document types, numbered from 1.
void shift(int session, const QList<int> &types)
{
    device([&](EmulatedDevice &d) {
        d.receiptDB.documents.clear();
        int number = 0;
        for (const int type : types) {
            EmuDBDocument doc;
            doc.number = ++number;
            doc.session = session;
            doc.type = type;
            doc.date = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
            doc.time = QDateTime(QDate(1899, 12, 30), QTime(10, 15));
            doc.summ = Currency::fromDouble(number * 10);
            doc.text = QStringLiteral("ФД %1").arg(number);
            d.receiptDB.documents.append(doc);
        }
    });
}

QStringList printed()
{
    QStringList texts;
    for (const VelmoPrinted &p : world().printLog())
        texts << p.text;
    return texts;
}

} // namespace

class TestFmDB : public QObject
{
    Q_OBJECT

    TempHome m_home;
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
    }

    void findDocument()
    {
        TfmDB page;
        page.edtDocumentNumber->setText(" 1 ");
        page.edtSerialNumber->setText("9999078900001234");
        page.edtDBFilePath->setText("/var/db");
        page.btnFindDocument->click();
        const VelmoCall c = world().lastCall(VelmoId::DBFindDocument);
        QCOMPARE(c.input(VelmoId::DocumentNumber), QVariant(1));
        QCOMPARE(c.input(VelmoId::SerialNumber), QVariant("9999078900001234"));
        QCOMPARE(c.input(VelmoId::DBFilePath), QVariant("/var/db"));
        QCOMPARE(page.edtFiscalSign->text(), QStringLiteral("3052117845"));
        QCOMPARE(page.edtDateTime->text(),
                 QLocale().toString(QDateTime(QDate(2026, 3, 2), QTime(10, 15)), QLocale::ShortFormat));
        QCOMPARE(page.edtSessionNumber->text(), QStringLiteral("1"));
        QCOMPARE(page.edtSumm->text(), QStringLiteral("123,45"));
        QVERIFY(page.Memo->toPlainText().contains(QStringLiteral("ИТОГ =123.45")));
        QVERIFY(allButtonsEnabled(&page));
    }

    // A failed search clears what the last one showed and ends silently.
    void notFoundClearsTheOutputs()
    {
        TfmDB page;
        page.edtDocumentNumber->setText("1");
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
        TfmDB page;
        page.edtDocumentNumber->setText("2");
        page.btnPrintDocument->click();
        QCOMPARE(world().callNames(), QStringList{"DBPrintDocument"});
        QCOMPARE(page.edtFiscalSign->text(), QStringLiteral("1187305966"));
        QVERIFY(!page.edtDateTime->text().isEmpty());
        QVERIFY(page.edtSessionNumber->text().isEmpty());
        QVERIFY(printed().contains(QStringLiteral("ФД 2")));
    }

    void letterNumberStopsBeforeTheDriver()
    {
        TfmDB page;
        page.edtDocumentNumber->setText("12a");
        page.btnFindDocument->click();
        QVERIFY(world().callLog().isEmpty());
        QCOMPARE(m_errors, QStringList{"\"12a\" не является целым числом"});
        QVERIFY(allButtonsEnabled(&page));
    }

    void lineBuilders()
    {
        const QDateTime date(QDate(2026, 3, 2), QTime(0, 0));
        const QDateTime time(QDate(1899, 12, 30), QTime(10, 15));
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
        QCOMPARE(TfmDBSession::DBDocTypeToStr(5), QString());
    }

    // N documents, then -41: N printed, each followed by a feed, then the document finished.
    void printSession()
    {
        shift(3, {1, 2, 1});
        TfmDBSession page;
        page.edtSessionNumber->setText("3");
        page.btnPrintSession->click();
        QCOMPARE(world().lastCall(VelmoId::DBQueryDocumentsInSession).input(VelmoId::SessionNumber), QVariant(3));
        QCOMPARE(world().callNames(),
                 (QStringList{"DBQueryDocumentsInSession", "DBPrintNextDocument", "FeedDocument",
                              "DBPrintNextDocument", "FeedDocument", "DBPrintNextDocument", "FeedDocument",
                              "DBPrintNextDocument", "ClearResult", "FinishDocument"}));
        QCOMPARE(world().lastCall(VelmoId::FeedDocument).input(VelmoId::StringQuantity), QVariant(2));
        QCOMPARE(printed(), (QStringList{"ФД 1", "ФД 2", "ФД 3"}));
        QCOMPARE(Driver().ResultCode(), 0);
        QVERIFY(!page.btnStop->isEnabled());
        QVERIFY(page.btnPrintSession->isEnabled());
    }

    void noDocumentsSaysSo()
    {
        shift(3, {1});
        TfmDBSession page;
        page.edtSessionNumber->setText("4");
        Shown shown;
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.btnPrintSession->click();
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, QStringLiteral("Нет найденных документов"));
        QVERIFY(!world().callNames().contains("FinishDocument"));
        QVERIFY(page.btnPrintSession->isEnabled());
    }

    // "Прервать" after the first printed document still finishes the document.
    void stopAfterOneFinishes()
    {
        shift(1, {1, 1, 1});
        TfmDBSession page;
        page.show();
        QTimer::singleShot(0, &page, [&page] { page.btnStop->click(); });
        page.btnPrintSession->click();
        QCOMPARE(world().calls(VelmoId::DBPrintNextDocument).size(), 1);
        QCOMPARE(world().callNames().last(), QStringLiteral("FinishDocument"));
        QVERIFY(!page.btnStop->isEnabled());
    }

    void failedQueryEndsTheWalk()
    {
        world().scriptResults(VelmoId::DBQueryDocumentsInSession, {-3});
        TfmDBSession page;
        page.btnSessionSumms->click();
        QCOMPARE(world().callNames(), QStringList{"DBQueryDocumentsInSession"});
        QVERIFY(page.btnSessionSumms->isEnabled());
        QVERIFY(!page.btnStop->isEnabled());
    }

    void sessionSumms()
    {
        shift(2, {1, 7, 4});
        TfmDBSession page;
        page.edtSessionNumber->setText("2");
        page.btnSessionSumms->click();
        const QStringList lines = memoLines(page.Memo);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], QStringLiteral("СМЕНА 2/ФД 1"));
        QVERIFY(lines[1].endsWith(QStringLiteral("  КАССОВЫЙ ЧЕК/ПРИХОД")));
        QCOMPARE(lines[2], QStringLiteral("ИТОГ =10,00"));
        QCOMPARE(lines[4], QStringLiteral("СМЕНА 2/ФД 3"));
        QCOMPARE(lines[6], QStringLiteral("ИТОГ =30,00"));
        QCOMPARE(world().callNames().last(), QStringLiteral("ClearResult"));
    }

    // Documents that are no receipts list nothing but count: no message.
    void nonReceiptsCount()
    {
        shift(1, {5, 6});
        TfmDBSession page;
        Shown shown;
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.btnSessionSumms->click();
        QVERIFY(memoLines(page.Memo).isEmpty());
        QVERIFY(!shown.seen);
    }

    void emptyShiftSaysSo()
    {
        shift(1, {});
        TfmDBSession page;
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
