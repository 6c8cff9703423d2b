/*
 * Tests the document header page: printing a titled document and showing the device's running
 * document number, the hidden repeated-title button, and the cliché, trailer and finish-document
 * buttons. Each test gets a reset device, a cleared error list and a new page, and exception
 * messages are collected so refusals can be shown to stay off the error display.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintHeader.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintHeader : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmPrintHeader *m_page = nullptr;
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
        m_page = new TfmPrintHeader;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintHeader"));
        QCOMPARE(m_page->edtDocumentName->text(), QStringLiteral("Заголовок документа"));
        QCOMPARE(m_page->edtDocumentName->maxLength(), 4096);
        QCOMPARE(m_page->seDocumentNumber->value(), 0);
        // The number box is bounded only by the int range, so negative numbers are allowed.
        QCOMPARE(m_page->seDocumentNumber->minimum(), std::numeric_limits<int>::min());
        QVERIFY(m_page->edtOpenDocumentNumber->isReadOnly());
        QVERIFY(m_page->chkFinishDocumentMode->isChecked());
        // The repeated-title button is hidden, but click() still runs its handler in
        // hiddenTitleLoop.
        QVERIFY(m_page->btnPrintDocumentTitle2->isHidden());
    }

    void titleShowsTheThroughNumber()
    {
        m_page->seDocumentNumber->setValue(-7);
        m_page->edtDocumentName->setText("Счёт");
        // The device's current document number, read before printing, so each title can be
        // expected to raise it by one.
        const int printed = device([](EmulatedDevice &d) { return d.printing.documentNumber; });
        m_page->btnPrintDocumentTitle->click();
        const VelmoCall c = world().lastCall(VelmoId::PrintDocumentTitle);
        QCOMPARE(c.writtenNames(), (QStringList{"DocumentNumber", "DocumentName"}));
        QCOMPARE(c.input(VelmoId::DocumentNumber).toInt(), -7);
        QCOMPARE(c.input(VelmoId::DocumentName).toString(), QStringLiteral("Счёт"));
        // The field shows the document number the device returns, not the number typed in the box.
        QCOMPARE(m_page->edtOpenDocumentNumber->text(), QString::number(printed + 1));
        m_page->btnPrintDocumentTitle->click();
        QCOMPARE(m_page->edtOpenDocumentNumber->text(), QString::number(printed + 2));
        // The emulator prints the title as the name followed by " N" and the number, here "Счёт
        // N-7".
        QCOMPARE(world().printLog().constLast().text, QStringLiteral("Счёт N-7"));
    }

    void failedTitleClearsTheNumber()
    {
        m_page->btnPrintDocumentTitle->click();
        QVERIFY(!m_page->edtOpenDocumentNumber->text().isEmpty());
        // The next title returns 58 along with document number 5; the page still clears the field
        // and shows no error.
        script(VelmoId::PrintDocumentTitle, {{VelmoId::OpenDocumentNumber, 5}}, 58);
        m_page->btnPrintDocumentTitle->click();
        QCOMPARE(m_page->edtOpenDocumentNumber->text(), QString());
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_page->btnPrintDocumentTitle->isEnabled());
    }

    void hiddenTitleLoop_data()
    {
        QTest::addColumn<QList<int>>("titleResults");
        QTest::addColumn<QList<int>>("waitResults");
        QTest::addColumn<int>("titles");
        QTest::addColumn<int>("waits");
        // Each pass prints a title and waits for printing, ten passes in all; an empty list keeps
        // the default result.
        QTest::newRow("ten passes") << QList<int>() << QList<int>() << 10 << 10;
        // A failed title at pass 3 skips that pass's wait, and a failed wait at pass 2 ends the
        // loop after its own title.
        QTest::newRow("title fails at pass 3") << QList<int>{0, 0, 80} << QList<int>() << 3 << 2;
        QTest::newRow("wait fails at pass 2") << QList<int>() << QList<int>{0, 1} << 2 << 2;
    }

    void hiddenTitleLoop()
    {
        QFETCH(QList<int>, titleResults);
        QFETCH(QList<int>, waitResults);
        QFETCH(int, titles);
        QFETCH(int, waits);
        world().scriptResults(VelmoId::PrintDocumentTitle, titleResults);
        world().scriptResults(VelmoId::WaitForPrinting, waitResults);
        m_page->btnPrintDocumentTitle2->click();
        QCOMPARE(world().calls(VelmoId::PrintDocumentTitle).size(), titles);
        QCOMPARE(world().calls(VelmoId::WaitForPrinting).size(), waits);
        const VelmoCall c = world().calls(VelmoId::PrintDocumentTitle).constFirst();
        // The hidden button sends 123 and "Doc", whatever the boxes hold.
        QCOMPARE(c.input(VelmoId::DocumentNumber).toInt(), 123);
        QCOMPARE(c.input(VelmoId::DocumentName).toString(), QStringLiteral("Doc"));
        QCOMPARE(world().callNames().constFirst(), QStringLiteral("PrintDocumentTitle"));
    }

    void otherButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("клише") << "btnPrintCliche" << "PrintCliche" << QStringList();
        QTest::newRow("рекламный текст") << "btnPrintTrailer" << "PrintTrailer" << QStringList();
        // Only the finish button writes a value, the mode from the box; the cliché and trailer
        // buttons write nothing before their call.
        QTest::newRow("конец документа") << "btnFinishDocument" << "FinishDocument" << QStringList{"FinishDocumentMode"};
    }

    void otherButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, method);
        QFETCH(QStringList, written);
        // The mode box is cleared so the finish button has to send false.
        m_page->chkFinishDocumentMode->setChecked(false);
        m_page->findChild<QPushButton *>(button)->click();
        QCOMPARE(world().callNames(), QStringList{method});
        QCOMPARE(world().lastCall().writtenNames(), written);
        if (!written.isEmpty())
            QCOMPARE(world().lastCall().input(VelmoId::FinishDocumentMode).toBool(), false);
    }
};

QTEST_MAIN(TestFmPrintHeader)
#include "tst_fmuprintheader.moc"
