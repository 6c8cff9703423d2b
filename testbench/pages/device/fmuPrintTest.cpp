/*
 * Implements the tests page with three tests: repeated locked print passes with live statistics, a
 * print of every device font, and a print-speed measurement. The lock and speed tests run inside
 * LongWork, each with its own stop button, and call Step after every pass or line. The fonts test
 * runs once inside Framed. All timing goes through the replaceable TickCount, so only differences
 * between two readings matter. The static text builders are kept apart from the driver calls so
 * that they can be checked on their own.
 */
#include "fmuPrintTest.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"
#include "untLongWork.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The timer starts on the first call and is shared by every later call, so the first reading is 0
// and only differences between readings mean anything.
qint64 MonotonicTicks()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

// Example: 50 repeats, 2 errors and 25000 ms give "50", "2", "2", "4.00", "25" and "500". Integer
// division truncates the speed, the seconds and the per-pass time.
QStringList TfmPrintTest::LockTestTexts(int Repeats, int Errors, qint64 Elapsed)
{
    return {
        QString::number(Repeats),
        QString::number(Errors),
        QString::number(qint64(Repeats) * 1000 / Elapsed),
        QLocale().toString(Errors * 100.0 / Repeats, 'f', 2),
        QString::number(Elapsed / 1000),
        QString::number(Elapsed / Repeats),
    };
}

QString TfmPrintTest::FontSample()
{
    // The sample is 110 characters long; btnFontsClick prints only as many of them as fit on the
    // tape.
    return QStringLiteral("0123456789").repeated(11);
}

QString TfmPrintTest::LockTestLine(int Number, qint64 ProcessId)
{
    // Each line carries the process id, so lines from different programs printing on the same
    // device can be told apart on the tape.
    return QStringLiteral("%1: Строка для печати(ID:%2)").arg(Number).arg(ProcessId);
}

QString TfmPrintTest::SpeedTestLine(int Number)
{
    return QStringLiteral("%1 %2").arg(QStringLiteral("Строка "), QString::number(Number));
}

// TickCount defaults to the monotonic clock and can be replaced after construction.
TfmPrintTest::TfmPrintTest(QWidget *AOwner) : TPage(AOwner), TickCount(MonotonicTicks)
{
    setObjectName(QStringLiteral("fmPrintTest"));
    setWindowTitle(GetRes("Тесты"));

    auto *layout = new QVBoxLayout(this);

    // Print with lock ----------------------------------------------------------------------------
    auto *grpLock = new QGroupBox(GetRes("Печать с блокировкой"), this);
    layout->addWidget(grpLock);
    auto *lock = new QGridLayout(grpLock);
    btnStartPrintWithLock = CreateButton(this, "btnStartPrintWithLock", GetRes("Начать"), QString(), &TfmPrintTest::btnStartPrintWithLockClick);
    btnStopPrintWithLock = CreateButton(this, "btnStopPrintWithLock", GetRes("Прервать"), QString());
    AddStopButton(btnStopPrintWithLock);
    chbStopOnError = new QCheckBox(GetRes("Остановка при ошибке"), this);
    chbStopOnError->setObjectName(QStringLiteral("chbStopOnError"));
    // The six labels come back in the same order as the texts of LockTestTexts, and
    // btnStartPrintWithLockClick relies on that order when it assigns them.
    const QList<QLabel *> stats = AddTestStatistics(this, lock);
    lblRepCount = stats[0];
    lblErrCount = stats[1];
    lblTxSpeed = stats[2];
    lblErrRate = stats[3];
    lblTimeLeft = stats[4];
    lblCommandTime = stats[5];
    auto *lockButtons = new QHBoxLayout;
    lockButtons->addWidget(chbStopOnError);
    lockButtons->addStretch(1);
    lockButtons->addWidget(btnStartPrintWithLock);
    lockButtons->addWidget(btnStopPrintWithLock);
    lock->addLayout(lockButtons, 3, 0, 1, 4);

    // Print speed --------------------------------------------------------------------------------
    auto *lower = new QHBoxLayout;
    layout->addLayout(lower);
    auto *grpSpeed = new QGroupBox(GetRes("Скорость печати"), this);
    lower->addWidget(grpSpeed, 1);
    auto *speed = new QGridLayout(grpSpeed);
    sePrintCount = CreateUnboundedSpin(this, "sePrintCount", 1);
    auto *lblCount = new QLabel(GetRes("Количество строк:"), this);
    lblCount->setBuddy(sePrintCount);
    lblSpeedPrinting = CreateValueLabel(this, "lblSpeedPrinting");
    btnStartSpeedPrintTest = CreateButton(this, "btnStartSpeedPrintTest", GetRes("Тест скорости печати"), QString(), &TfmPrintTest::btnStartSpeedPrintTestClick);
    btnStopSpeedPrintTest = CreateButton(this, "btnStopSpeedPrintTest", GetRes("Прервать"), QString());
    AddStopButton(btnStopSpeedPrintTest);
    speed->addWidget(lblCount, 0, 0);
    speed->addWidget(sePrintCount, 0, 1);
    speed->addWidget(new QLabel(GetRes("Скорость печати, строк/сек:"), this), 1, 0);
    speed->addWidget(lblSpeedPrinting, 1, 1);
    auto *speedButtons = new QHBoxLayout;
    speedButtons->addStretch(1);
    speedButtons->addWidget(btnStartSpeedPrintTest);
    speedButtons->addWidget(btnStopSpeedPrintTest);
    speed->addLayout(speedButtons, 2, 0, 1, 2);
    speed->setColumnStretch(1, 1);

    // Fonts --------------------------------------------------------------------------------------
    auto *grpFonts = new QGroupBox(GetRes("Тест печати шрифтов"), this);
    lower->addWidget(grpFonts);
    auto *fonts = new QVBoxLayout(grpFonts);
    btnFonts = CreateButton(this, "btnFonts", GetRes("Тест печати шрифтов"), QString(), &TfmPrintTest::btnFontsClick);
    fonts->addStretch(1);
    fonts->addWidget(btnFonts);
    layout->addStretch(1);
}

void TfmPrintTest::Wait(TLongWork &Work, int Ms)
{
    const qint64 start = TickCount();
    for (;;) {
        Work.ProcessEvents();
        // The loop returns only once strictly more than Ms has passed, and events are processed at
        // least once even when Ms is 0.
        const qint64 passed = TickCount() - start;
        if (passed > Ms)
            return;
        // Each sleep lasts between 1 and 10 ms. For example, with Ms 100 and 95 ms passed it
        // sleeps 5 ms, and with 40 ms passed it sleeps 10, so events keep being handled while
        // waiting.
        QThread::msleep(ulong(qBound(qint64(1), Ms - passed, qint64(10))));
    }
}

void TfmPrintTest::btnStartPrintWithLockClick()
{
    // The other tests stay off while this one runs: they would share its stop flag and use the
    // driver between two of its passes.
    LongWork(this, nullptr, btnStopPrintWithLock, [this](TLongWork &work) {
        TDriver &d = Driver();
        // The finally guard disconnects when the test leaves by any path: a stop on error, an
        // exception, or the loop being stopped.
        auto disconnect = finally([&d] { d.Disconnect(); });
        int repeats = 0;
        int errors = 0;
        const qint64 start = TickCount();
        const qint64 processId = QCoreApplication::applicationPid();
        for (;;) {
            ++repeats;
            int result = 0;
            bool locked = false;
            try {
                // A lock counts as taken only when LockPort returns 0; a nonzero result and an
                // exception are handled alike.
                locked = d.LockPort() == 0;
            } catch (const std::exception &) {
                // Without the lock nothing is printed and nothing is unlocked.
                locked = false;
            }
            if (!locked) {
                // A refused lock leaves result at 0, so it counts as a repeat but not as an error.
                Wait(work, LockRefusedWaitMs);
            } else {
                // The guard unlocks the port even if printing throws, and then waits UnlockWaitMs,
                // 500 ms, before the next attempt to lock.
                auto unlock = finally([this, &d, &work] {
                    d.UnlockPort();
                    Wait(work, UnlockWaitMs);
                });
                // The separator line of 31 dashes opens each pass, and its print result is not
                // checked.
                d.setStringForPrinting(QString(31, QLatin1Char('-')));
                d.PrintString();
                d.WaitForPrinting();
                for (int number = 1; number <= LinesPerPass; ++number) {
                    d.setStringForPrinting(LockTestLine(number, processId));
                    result = d.PrintString();
                    d.WaitForPrinting();
                    // The first failing line ends the pass, so a pass counts as at most one error
                    // however many of its lines would fail.
                    if (result != 0)
                        break;
                }
                // Feed and cut are part of the job, not of its result.
                d.setCutType(true);
                d.FeedDocument();
                d.CutCheck();
            }
            if (result != 0)
                ++errors;
            const qint64 elapsed = TickCount() - start;
            // The statistics are skipped while no time has passed, since LockTestTexts divides by
            // Elapsed.
            if (elapsed > 0) {
                const QStringList texts = LockTestTexts(repeats, errors, elapsed);
                lblRepCount->setText(texts[0]);
                lblErrCount->setText(texts[1]);
                lblTxSpeed->setText(texts[2]);
                lblErrRate->setText(texts[3]);
                lblTimeLeft->setText(texts[4]);
                lblCommandTime->setText(texts[5]);
            }
            work.Step();
            // Without the check box the loop has no end of its own and runs until the stop button
            // ends it.
            if (result != 0 && chbStopOnError->isChecked())
                return;
        }
    });
}

void TfmPrintTest::btnFontsClick()
{
    Framed([] {
        TDriver &d = Driver();
        d.setUseReceiptRibbon(true);
        d.setUseJournalRibbon(false);
        const QString sample = FontSample();
        // Font 1 is measured before FontCount is read, and any nonzero metrics or print result
        // ends the whole test.
        d.setFontType(1);
        if (d.GetFontMetrics() != 0)
            return;
        const int count = d.FontCount();
        for (int font = 1; font <= count; ++font) {
            d.setFontType(font);
            if (d.GetFontMetrics() != 0)
                return;
            // Example: a print width of 576 and a character width of 12 give 48 characters of the
            // sample. A character width of 0 falls back to 40 characters instead of dividing by
            // zero.
            const int width = d.CharWidth() > 0 ? d.PrintWidth() / d.CharWidth() : 40;
            d.setStringForPrinting(QStringLiteral("%1 %2").arg(QStringLiteral("Шрифт")).arg(font));
            if (d.PrintStringWithFont() != 0)
                return;
            d.setStringForPrinting(sample.left(width));
            if (d.PrintStringWithFont() != 0)
                return;
        }
    });
}

void TfmPrintTest::btnStartSpeedPrintTestClick()
{
    LongWork(this, nullptr, btnStopSpeedPrintTest, [this](TLongWork &work) {
        lblSpeedPrinting->clear();
        // Processing events here lets the cleared label repaint before the first line is sent.
        work.ProcessEvents();
        TDriver &d = Driver();
        const int count = sePrintCount->value();
        const qint64 start = TickCount();
        d.setFontType(1);
        d.setUseReceiptRibbon(true);
        d.setUseJournalRibbon(false);
        double speed = 0;
        for (int number = 1; number <= count; ++number) {
            d.setStringForPrinting(SpeedTestLine(number));
            // The first nonzero print result ends the test and leaves the last speed shown.
            if (d.PrintString() != 0)
                return;
            const qint64 elapsed = TickCount() - start;
            // While no time has passed the speed keeps its previous value, which is 0 before the
            // first measurement. For example, 30 lines in 12000 ms show 2.500.
            if (elapsed > 0)
                speed = number * 1000.0 / elapsed;
            lblSpeedPrinting->setText(QLocale().toString(speed, 'f', 3));
            work.Step();
        }
    });
}
