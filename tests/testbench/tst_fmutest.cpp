// The receipt stress test page: its worker's cycle, stop and stop on error.
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "VelmoEmulator.h"
#include "fmuTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

namespace {

// The call names of one worker cycle in order: ten strings each followed by a wait for printing, a
// cut and its wait, sixteen register reads, then a receipt opened and cancelled.
QStringList oneCycle()
{
    QStringList calls;
    for (int i = 0; i < 10; ++i)
        calls << "PrintString" << "WaitForPrinting";
    calls << "CutCheck" << "WaitForPrinting";
    for (int i = 0; i < 16; ++i)
        calls << "GetCashReg";
    calls << "OpenCheck" << "CancelCheck";
    return calls;
}

} // namespace

class TestFmTest : public QObject
{
    Q_OBJECT

    QStringList m_errors;

    // The page counts as done only when Start is enabled again and the worker reports it is no
    // longer running; either alone can be true mid-run.
    static bool finished(const TfmTest &page) { return page.btnStart->isEnabled() && !page.WorkRunning(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Exceptions go to m_errors instead of a message box, so a test can compare the shown text
        // without a dialog blocking it.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
    }

    void randomTextUsesTheCodeRange()
    {
        TfmTest page;
        // A fixed seed makes the 200 strings repeatable, so the longest length of 39 is exact;
        // every character must lie in the stated code range.
        page.SetRandomSeed(7);
        int longest = 0;
        for (int i = 0; i < 200; ++i) {
            const QString text = page.GetRandomStr();
            longest = qMax(longest, int(text.size()));
            for (const QChar c : text)
                QVERIFY(c >= QChar(0x0410) && c <= QChar(0x0423)); // codes 192..211
        }
        QCOMPARE(longest, 39);
    }

    void oneCycleThenDisconnect()
    {
        TfmTest page;
        page.SetRandomSeed(1);
        page.show();
        page.edtCount->setText(QStringLiteral("1"));
        page.btnStart->click();
        QVERIFY(!page.btnStart->isEnabled());
        QVERIFY(page.btnStop->isEnabled());
        // The worker runs on its own, so the test polls until it is done instead of checking
        // straight after the click.
        QTRY_VERIFY(finished(page));
        QCOMPARE(world().callNames(), oneCycle() << "Disconnect");
        const QList<VelmoCall> regs = world().calls(VelmoId::GetCashReg);
        // The sixteen register reads go from 193 up to 208, one number each.
        QCOMPARE(regs.first().input(VelmoId::RegisterNumber), QVariant(193));
        QCOMPARE(regs.last().input(VelmoId::RegisterNumber), QVariant(208));
        QCOMPARE(world().lastCall(VelmoId::CutCheck).input(VelmoId::CutType), QVariant(true));
        QCOMPARE(world().lastCall(VelmoId::OpenCheck).input(VelmoId::CheckType), QVariant(0));
        for (const VelmoCall &c : world().calls(VelmoId::PrintString))
            QVERIFY(c.input(VelmoId::StringForPrinting).toString().size() < 40);
        QCOMPARE(page.lblRepCount->text(), QStringLiteral("1"));
        QCOMPARE(page.lblErrorCount->text(), QStringLiteral("0"));
        QVERIFY(!page.btnStop->isEnabled());
        QVERIFY(!device([](EmulatedDevice &d) { return d.receipt.open; }));
    }

    void stopEndsWithoutAnOpenReceipt()
    {
        TfmTest page;
        page.show();
        // A count of 0 is never reached, so the worker runs until Stop is clicked.
        page.edtCount->setText(QStringLiteral("0")); // never reached: runs until stopped
        page.btnStart->click();
        // Waits for at least two cancelled receipts so Stop lands after whole cycles have run.
        QTRY_VERIFY(world().calls(VelmoId::CancelCheck).size() >= 2);
        page.btnStop->click();
        QTRY_VERIFY(finished(page));
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        // Equal numbers of opened and cancelled receipts, together with the emulator's receipt
        // state, show Stop left no receipt open.
        QCOMPARE(world().calls(VelmoId::OpenCheck).size(), world().calls(VelmoId::CancelCheck).size());
        QVERIFY(!device([](EmulatedDevice &d) { return d.receipt.open; }));
        QVERIFY(page.lblError->text().isEmpty());
    }

    void stopOnError_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("callsBefore");
        QTest::newRow("receipt") << int(VelmoId::OpenCheck) << 0;
        QTest::newRow("print") << int(VelmoId::PrintString) << 3;
        QTest::newRow("register") << int(VelmoId::GetCashReg) << 5;
    }

    void stopOnError()
    {
        QFETCH(int, method);
        QFETCH(int, callsBefore);
        // The scripted codes are callsBefore zeros and then 115, so the call numbered callsBefore
        // + 1 of that method fails; for print with 3 that is the fourth PrintString.
        QList<int> codes(callsBefore, 0);
        codes << 115;
        world().scriptResults(method, codes);
        TfmTest page;
        page.show();
        page.chbStopOnError->setChecked(true);
        page.btnStart->click();
        QTRY_VERIFY(finished(page));
        const QStringList calls = world().callNames();
        QCOMPARE(calls.last(), QStringLiteral("Disconnect"));
        // The failing call comes just before Disconnect, so with stop on error checked nothing
        // else runs after the error.
        QCOMPARE(calls.at(calls.size() - 2), QString(velmoMember(method).name));
        QCOMPARE(world().calls(method).size(), callsBefore + 1);
        QCOMPARE(page.lblError->text(), QStringLiteral("Ошибка: 115, Ошибка 115")); // a scripted code's text
        QCOMPARE(page.lblErrorCount->text(), QStringLiteral("1"));
        // The cycle that hit the error still counts as one repetition.
        QCOMPARE(page.lblRepCount->text(), QStringLiteral("1"));
    }

    void errorsAreCountedWithoutStopping()
    {
        // Without stop on error, the first OpenCheck fails but the second cycle still runs: one
        // error and two repetitions are counted, and no error text is left shown.
        world().scriptResults(VelmoId::OpenCheck, {115});
        TfmTest page;
        page.show();
        page.edtCount->setText(QStringLiteral("2"));
        page.btnStart->click();
        QTRY_VERIFY(finished(page));
        QCOMPARE(world().calls(VelmoId::OpenCheck).size(), 2);
        QCOMPARE(page.lblErrorCount->text(), QStringLiteral("1"));
        QCOMPARE(page.lblRepCount->text(), QStringLiteral("2"));
        QVERIFY(page.lblError->text().isEmpty());
    }

    void nonIntegerCountStartsNothing()
    {
        TfmTest page;
        page.show();
        page.edtCount->setText(QStringLiteral("x"));
        page.btnStart->click();
        // A count that is not an integer reports its message through the exception display, makes
        // no device calls, and leaves Start enabled and Stop disabled.
        QCOMPARE(m_errors, QStringList{"\"x\" не является целым числом"});
        QVERIFY(world().callNames().isEmpty());
        QVERIFY(page.btnStart->isEnabled());
        QVERIFY(!page.btnStop->isEnabled());
    }
};

QTEST_MAIN(TestFmTest)
#include "tst_fmutest.moc"
