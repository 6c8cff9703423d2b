/*
 * Checks the print test page: a locked test that repeats passes until it is stopped, a font sample
 * print and a print speed test, all against the emulated device. init() replaces the page's clock
 * with one that moves one second forward on each reading, so the timed waits end at once and the
 * shown figures are predictable. A repeating test runs inside the button click, so stopAfterPasses
 * arms a zero-interval timer that fires from within that loop. Once enough passes have begun, it
 * notes the enabled buttons and clicks stop. cleanup() restores the registered control classes
 * that one test replaces.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "Velmo.h"
#include "VelmoEmulator.h"
#include "fmuPrintTest.h"
#include "untDriver.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {

// The emulated control, except that its LockPort raises, as a broken link to a server may.
class ThrowingLockObject : public VelmoObject
{
public:
    // Counts LockPort attempts, because a raising LockPort does not show up in the call log. Reset
    // before use.
    static inline int Attempts = 0;

    int invoke(const QString &method) override
    {
        if (method == QLatin1String("LockPort")) {
            ++Attempts;
            throw Exception(QStringLiteral("Сервер недоступен"));
        }
        // Every method other than LockPort goes to the normal emulated object.
        return VelmoObject::invoke(method);
    }
};

QStringList printedTexts()
{
    return device([](EmulatedDevice &d) { return d.printedTexts(); });
}

QStringList repeated(const QStringList &names, int times)
{
    QStringList all;
    for (int i = 0; i < times; ++i)
        all += names;
    return all;
}

// The calls of one pass that got the lock and printed every line.
QStringList lockedPass()
{
    // A header line, then LinesPerPass numbered lines, each followed by WaitForPrinting, then
    // feed, cut and unlock.
    return QStringList{"LockPort", "PrintString", "WaitForPrinting"}
           + repeated({"PrintString", "WaitForPrinting"}, TfmPrintTest::LinesPerPass)
           + QStringList{"FeedDocument", "CutCheck", "UnlockPort"};
}

} // namespace

class TestFmPrintTest : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmPrintTest *m_page = nullptr;
    QStringList m_errors;
    // The fake clock's time in milliseconds. It rises by 1000 on each reading.
    qint64 m_ticks = 0;
    // The buttons that were enabled while a test ran, as noted just before stop was clicked.
    QStringList m_seenDuringTest;

    // Clicks the button once the lock test has begun Passes passes (at the pause after the last
    // one), noting which buttons were on while the test ran.
    void stopAfterPasses(QPushButton *stop, int passes, std::function<int()> passesBegun = {})
    {
        // By default a pass is counted at each logged LockPort call.
        if (!passesBegun)
            passesBegun = [] { return int(world().calls(VelmoId::LockPort).size()); };
        // Parented to the page, so the timer is deleted with the page in cleanup().
        auto *timer = new QTimer(m_page);
        // The timer polls from inside the event loop that the started test keeps running, since
        // the start click does not return until the test ends.
        connect(timer, &QTimer::timeout, this, [=, this] {
            if (passesBegun() < passes)
                return;
            m_seenDuringTest.clear();
            for (QPushButton *b : m_page->findChildren<QPushButton *>())
                if (b->isEnabled())
                    m_seenDuringTest << b->objectName();
            stop->click();
            timer->stop();
        });
        timer->start(0);
    }

    QStringList labels() const
    {
        return {m_page->lblRepCount->text(), m_page->lblErrCount->text(), m_page->lblTxSpeed->text(),
                m_page->lblErrRate->text(),  m_page->lblTimeLeft->text(), m_page->lblCommandTime->text()};
    }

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
        m_seenDuringTest.clear();
        m_page = new TfmPrintTest;
        // Every reading of the clock is one second later: the waits end at once.
        m_ticks = 0;
        // TickCount returns the time before advancing, so the readings go 0, 1000, 2000 and so on.
        m_page->TickCount = [this] {
            const qint64 now = m_ticks;
            m_ticks += 1000;
            return now;
        };
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
        // Undoes the class registered in lockThatRaisesPrintsNothing, so later tests get the
        // normal emulated object.
        VelmoClassRegistry::restoreDefaults();
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintTest"));
        QVERIFY(!m_page->btnStopPrintWithLock->isEnabled());
        QVERIFY(!m_page->btnStopSpeedPrintTest->isEnabled());
        QVERIFY(!m_page->chbStopOnError->isChecked());
        QCOMPARE(m_page->sePrintCount->value(), 1);
        QCOMPARE(labels(), QStringList(6, "0"));
        QCOMPARE(m_page->lblSpeedPrinting->text(), QStringLiteral("0"));
    }

    void lockTestTexts_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("errors");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QStringList>("texts");
        // 10 passes in 4000 ms give 2 per second (10 / 4 = 2.5, cut to 2), a 0.00 error rate, 4
        // seconds and 400 ms per pass.
        QTest::newRow("no errors") << 10 << 0 << qint64(4000)
                                   << QStringList{"10", "0", "2", QLocale().toString(0.0, 'f', 2), "4", "400"};
        // 3 passes in 1999 ms give 1 per second, 1 of 3 errors gives 33.33, 1999 ms gives 1 whole
        // second, and 1999 / 3 gives 666 ms.
        QTest::newRow("whole parts") << 3 << 1 << qint64(1999)
                                     << QStringList{"3", "1", "1", QLocale().toString(33.33, 'f', 2), "1", "666"};
        // 7 passes in 1 ms give 7000 per second, 7 of 7 errors give 100.00, and the time and time
        // per pass round down to 0.
        QTest::newRow("fast") << 7 << 7 << qint64(1)
                              << QStringList{"7", "7", "7000", QLocale().toString(100.0, 'f', 2), "0", "0"};
    }

    void lockTestTexts()
    {
        QFETCH(int, repeats);
        QFETCH(int, errors);
        QFETCH(qint64, elapsed);
        QFETCH(QStringList, texts);
        QCOMPARE(TfmPrintTest::LockTestTexts(repeats, errors, elapsed), texts);
    }

    void lockTestPrintsWholePasses()
    {
        stopAfterPasses(m_page->btnStopPrintWithLock, 2);
        m_page->btnStartPrintWithLock->click();
        // Two whole passes, then Disconnect when the test ends.
        QCOMPARE(world().callNames(), repeated(lockedPass(), 2) + QStringList{"Disconnect"});
        const QList<VelmoCall> prints = world().calls(VelmoId::PrintString);
        // The header line of each pass is 31 dashes. The numbered lines carry the process id.
        QCOMPARE(prints[0].input(VelmoId::StringForPrinting).toString(), QString(31, '-'));
        const QString pid = QString::number(QCoreApplication::applicationPid());
        QCOMPARE(prints[1].input(VelmoId::StringForPrinting).toString(), "1: Строка для печати(ID:" + pid + ")");
        QCOMPARE(prints[10].input(VelmoId::StringForPrinting).toString(), "10: Строка для печати(ID:" + pid + ")");
        QCOMPARE(world().lastCall(VelmoId::FeedDocument).input(VelmoId::CutType).toBool(), true);
        // Two passes of three clock readings each.
        QCOMPARE(labels(), (QStringList{"2", "0", "0", QLocale().toString(0.0, 'f', 2), "6", "3000"}));
        // While it ran, only its own "Прервать" was on.
        QCOMPARE(m_seenDuringTest, QStringList{"btnStopPrintWithLock"});
        QVERIFY(!m_page->btnStopPrintWithLock->isEnabled());
        QVERIFY(m_page->btnStartPrintWithLock->isEnabled());
        QVERIFY(m_page->btnFonts->isEnabled());
        QVERIFY(m_errors.isEmpty());
        // The device is free again.
        QCOMPARE(device([](EmulatedDevice &d) { return d.printing.lockOwner; }), quint64(0));
    }

    void refusedLockIsNotAnError()
    {
        // The first LockPort returns -18. Only the second attempt gets the lock and prints.
        world().scriptResults(VelmoId::LockPort, {-18});
        stopAfterPasses(m_page->btnStopPrintWithLock, 2);
        m_page->btnStartPrintWithLock->click();
        QCOMPARE(world().callNames(), QStringList{"LockPort"} + lockedPass() + QStringList{"Disconnect"});
        // The refused attempt still counts as one of the 2 passes, but not as an error.
        QCOMPARE(m_page->lblRepCount->text(), QStringLiteral("2"));
        QCOMPARE(m_page->lblErrCount->text(), QStringLiteral("0"));
    }

    void lockHeldByAnotherProgram()
    {
        TVelmo other;
        // A second control takes the lock first, so every LockPort from the page is refused with
        // -18.
        QCOMPARE(other.LockPort(), 0);
        stopAfterPasses(m_page->btnStopPrintWithLock, 1);
        m_page->btnStartPrintWithLock->click();
        QCOMPARE(world().callNames(), (QStringList{"LockPort", "LockPort", "Disconnect"}));
        QCOMPARE(world().lastCall(VelmoId::LockPort).resultCode, -18);
        QVERIFY(world().printLog().isEmpty());
        // The other control releases the lock, so the device is left free.
        QCOMPARE(other.UnlockPort(), 0);
    }

    void lockThatRaisesPrintsNothing()
    {
        VelmoClassRegistry::registerClass(VelmoClassId, [] { return std::make_unique<ThrowingLockObject>(); });
        // Frees the driver so that the next connection creates its object through the class just
        // registered.
        FreeDriver();
        ThrowingLockObject::Attempts = 0;
        // Passes are counted by Attempts, since the raising LockPort does not reach the call log.
        stopAfterPasses(m_page->btnStopPrintWithLock, 2, [] { return ThrowingLockObject::Attempts; });
        m_page->btnStartPrintWithLock->click();
        // Nothing printed without the lock, nothing unlocked; the test still ends with Disconnect.
        QCOMPARE(world().callNames(), QStringList{"Disconnect"});
        QCOMPARE(m_page->lblRepCount->text(), QStringLiteral("2"));
        // The raised exception counts neither as an error nor as a message.
        QCOMPARE(m_page->lblErrCount->text(), QStringLiteral("0"));
        QVERIFY(m_errors.isEmpty());
    }

    void errorsComeFromTheLastPrint()
    {
        // Pass 1: the third numbered line fails and ends the pass's lines; feed and cut results
        // do not count; pass 2 prints all.
        world().scriptResults(VelmoId::PrintString, {0, 0, 0, 45});
        // Both CutCheck calls fail, yet the error count stays at 1, so only the print result
        // counts.
        world().scriptResults(VelmoId::CutCheck, {1, 1});
        stopAfterPasses(m_page->btnStopPrintWithLock, 2);
        m_page->btnStartPrintWithLock->click();
        const QStringList failedPass = QStringList{"LockPort", "PrintString", "WaitForPrinting"}
                                       + repeated({"PrintString", "WaitForPrinting"}, 3)
                                       + QStringList{"FeedDocument", "CutCheck", "UnlockPort"};
        QCOMPARE(world().callNames(), failedPass + lockedPass() + QStringList{"Disconnect"});
        // 1 error in 2 passes gives a 50.00 rate.
        QCOMPARE(labels(), (QStringList{"2", "1", "0", QLocale().toString(50.0, 'f', 2), "6", "3000"}));
    }

    void stopOnError()
    {
        m_page->chbStopOnError->setChecked(true);
        // The first numbered line fails. With stop on error checked, the test ends after that pass
        // without a stop click.
        world().scriptResults(VelmoId::PrintString, {0, 45});
        m_page->btnStartPrintWithLock->click();
        const QStringList failedPass = QStringList{"LockPort", "PrintString", "WaitForPrinting", "PrintString",
                                                   "WaitForPrinting", "FeedDocument", "CutCheck", "UnlockPort"};
        QCOMPARE(world().callNames(), failedPass + QStringList{"Disconnect"});
        QCOMPARE(m_page->lblErrCount->text(), QStringLiteral("1"));
        QVERIFY(m_page->btnStartPrintWithLock->isEnabled());
        QVERIFY(!m_page->btnStopPrintWithLock->isEnabled());
    }

    void fontsTest()
    {
        device([](EmulatedDevice &d) {
            // The expected sample lengths match the first value over the second (576 / 12 = 48 and
            // 100 / 1 = 100). The zero in font 2 expects 40.
            d.printing.fonts = {{1, {576, 12, 24}}, {2, {576, 0, 24}}, {3, {100, 1, 8}}};
        });
        m_page->btnFonts->click();
        const QString sample = TfmPrintTest::FontSample();
        QCOMPARE(sample.size(), 110);
        QCOMPARE(printedTexts(), (QStringList{"Шрифт 1", sample.left(48), "Шрифт 2", sample.left(40),
                                                      "Шрифт 3", sample.left(100)}));
        const QList<VelmoCall> prints = world().calls(VelmoId::PrintStringWithFont);
        // Each font prints a header and a sample, so entry 3 is the sample in font 2.
        QCOMPARE(prints[3].input(VelmoId::FontType).toInt(), 2);
        const VelmoPrinted line = world().printLog().constFirst();
        // The font lines go to the receipt only.
        QVERIFY(line.receipt && !line.journal);
        QVERIFY(m_page->btnFonts->isEnabled());
        QVERIFY(!m_page->btnStopSpeedPrintTest->isEnabled());
    }

    void fontsTestStopsAtAFailure()
    {
        // The second font's metrics fail: font 1 is printed, nothing after.
        world().scriptStep(VelmoId::GetFontMetrics, {0, {}, true, true, {}});
        // Two successful metric replies, then a failing one. Font 1's header and sample are the
        // only lines printed.
        world().scriptStep(VelmoId::GetFontMetrics, {0, {}, true, true, {}});
        world().scriptResults(VelmoId::GetFontMetrics, {51});
        m_page->btnFonts->click();
        QCOMPARE(printedTexts().size(), 2);
        QCOMPARE(world().calls(VelmoId::GetFontMetrics).size(), 3);
    }

    void speedTest()
    {
        m_page->sePrintCount->setValue(3);
        m_page->btnStartSpeedPrintTest->click();
        // Each line number is padded to two places after the word.
        QCOMPARE(printedTexts(), (QStringList{"Строка  1", "Строка  2", "Строка  3"}));
        const VelmoCall first = world().calls(VelmoId::PrintString).constFirst();
        QCOMPARE(first.writtenNames(), (QStringList{"FontType", "UseReceiptRibbon", "UseJournalRibbon",
                                                    "StringForPrinting"}));
        // Start at 0, one reading per line: three lines in three seconds.
        QCOMPARE(m_page->lblSpeedPrinting->text(), QLocale().toString(1.0, 'f', 3));
        QVERIFY(!m_page->btnStopSpeedPrintTest->isEnabled());
        QVERIFY(m_page->btnStartSpeedPrintTest->isEnabled());
    }

    void speedTestEndsAtAFailureAndAtStop()
    {
        m_page->sePrintCount->setValue(5);
        // The third line fails: the test ends there without raising an error.
        world().scriptResults(VelmoId::PrintString, {0, 0, 45});
        m_page->btnStartSpeedPrintTest->click();
        QCOMPARE(world().calls(VelmoId::PrintString).size(), 3);
        QVERIFY(m_errors.isEmpty());

        world().clearLog();
        QStringList onDuringTest;
        // Fires from inside the running test's event loop after its first line, then clicks stop.
        QTimer::singleShot(0, this, [&] {
            for (QPushButton *b : m_page->findChildren<QPushButton *>())
                if (b->isEnabled())
                    onDuringTest << b->objectName();
            m_page->btnStopSpeedPrintTest->click();
        });
        m_page->btnStartSpeedPrintTest->click();
        QCOMPARE(world().calls(VelmoId::PrintString).size(), 1);
        // While the speed test ran, only its own stop button was enabled.
        QCOMPARE(onDuringTest, QStringList{"btnStopSpeedPrintTest"});
        QVERIFY(!m_page->btnStopSpeedPrintTest->isEnabled());
    }
};

// Builds the Qt application object and runs every private slot as a test.
QTEST_MAIN(TestFmPrintTest)
#include "tst_fmuprinttest.moc"
