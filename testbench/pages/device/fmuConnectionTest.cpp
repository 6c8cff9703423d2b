/*
 * Runs a connection test that repeats one status command on a TNotifyThread worker until stopped,
 * and a print timing test on the user-interface thread. btnStartClick locks the page with
 * BeginWork, resets the atomic counters, passes the options to the driver and starts the worker
 * and a timer that calls TimerTimer every TimerInterval ms. Execute counts cycles, errors and
 * elapsed time; Finish, set as the worker's terminate callback, shows the final counters,
 * disconnects, calls EndWork and turns the controls back on. btnStop and StopWork set FStopFlag,
 * which Execute checks before each command, and the destructor stops and waits for the worker
 * without running Finish.
 */
#include "fmuConnectionTest.h"

#include "LangUtils.h"
#include "NotifyThread.h"
#include "fmuPrintTest.h"
#include "untDriver.h"
#include "untPrintPages.h"
#include "untServicePages.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Milliseconds since the first call, as the timer starts on first use; only the difference between
// two calls means anything.
qint64 MonotonicTicks()
{
    // A function-local static, initialised once on the first call by the language's rules,
    // whichever thread makes that call, as the worker reads the clock too.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// Values for setStatusCommand: the short request when chkUseShortStatus is on, the full one
// otherwise.
constexpr int FullStatusCommand = 2;
constexpr int ShortStatusCommand = 1;

} // namespace

QStringList TfmConnectionTest::StatTexts(int RepCount, int ErrCount, quint32 TimeLeft)
{
    // Example of the other branch: 5 repeats with TimeLeft 0, or 0 repeats with TimeLeft 2500; the
    // latter shows "2" seconds, since TimeLeft / 1000 is integer division.
    if (RepCount > 0 && TimeLeft > 0)
        return TfmPrintTest::LockTestTexts(RepCount, ErrCount, TimeLeft);
    // No time measured yet (or no cycle counted): nothing to divide by.
    return {QString::number(RepCount), QString::number(ErrCount), QStringLiteral("0"),
            QLocale().toString(0.0, 'f', 2), QString::number(TimeLeft / 1000), QStringLiteral("0")};
}

TfmConnectionTest::TfmConnectionTest(QWidget *AOwner) : TPage(AOwner), TickCount(MonotonicTicks)
{
    setObjectName(QStringLiteral("fmConnectionTest"));
    setWindowTitle(GetRes("Проверка связи"));

    auto *layout = new QVBoxLayout(this);

    QGridLayout *grid = nullptr;
    QGroupBox *grpTest = CreateGroup(this, GetRes("Проверка связи"), grid);
    layout->addWidget(grpTest);
    // The six value labels come back in the order StatTexts produces its texts, and TimerTimer
    // relies on that order.
    const QList<QLabel *> stats = AddTestStatistics(this, grid);
    lblRepCount = stats[0];
    lblErrCount = stats[1];
    lblTxSpeed = stats[2];
    lblErrRate = stats[3];
    lblTimeLeft = stats[4];
    lblCommandTime = stats[5];
    chkCheckFM = CreateCheckBox(this, "chkCheckFM", GetRes("Связь с ФН"), false);
    chkCheckFM->setToolTip(QStringLiteral("CheckFMConnection"));
    chkUseShortStatus = CreateCheckBox(this, "chkUseShortStatus", GetRes("Использовать короткий запрос"), false);
    chkUseShortStatus->setToolTip(QStringLiteral("StatusCommand"));
    chbStopOnError = CreateCheckBox(this, "chbStopOnError", GetRes("Остановка при ошибке"), false);
    auto *options = new QHBoxLayout;
    options->addWidget(new QLabel(GetRes("Проверять:"), this));
    options->addWidget(chkCheckFM);
    options->addWidget(chkUseShortStatus);
    options->addStretch(1);
    grid->addLayout(options, 3, 0, 1, 4);
    btnStart = CreateButton(this, "btnStart", GetRes("Начать"), QString(), &TfmConnectionTest::btnStartClick);
    btnStop = CreateButton(this, "btnStop", GetRes("Прервать"), QString(), &TfmConnectionTest::btnStopClick);
    AddStopButton(btnStop);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chbStopOnError);
    buttons->addStretch(1);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    grid->addLayout(buttons, 4, 0, 1, 4);

    QGridLayout *printGrid = nullptr;
    QGroupBox *grpPrint = CreateGroup(this, GetRes("Тест соединения"), printGrid);
    layout->addWidget(grpPrint);
    printGrid->addWidget(new QLabel(GetRes("Тест печатает 100 строк и выдает общее время печати."), this), 0, 0, 1, 3);
    edtTestTime = new QLineEdit(this);
    edtTestTime->setObjectName(QStringLiteral("edtTestTime"));
    edtTestTime->setReadOnly(true);
    printGrid->addWidget(new QLabel(GetRes("Время теста, мс:"), this), 1, 0);
    printGrid->addWidget(edtTestTime, 1, 1);
    btnConnectionTest = CreateButton(this, "btnConnectionTest", GetRes("Тест соединения"), QString(),
                                     &TfmConnectionTest::btnConnectionTestClick);
    printGrid->addWidget(btnConnectionTest, 1, 2);
    printGrid->setColumnStretch(1, 1);
    layout->addStretch(1);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(TimerInterval);
    // Each tick only copies the atomic counters into the labels; the timer runs from a start until
    // Finish.
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

    // The worker never touches a widget: it reads the options as the boxes last set them.
    connect(chkCheckFM, &QCheckBox::toggled, this, [this](bool on) { FCheckFM = on; });
    connect(chkUseShortStatus, &QCheckBox::toggled, this, [this](bool on) { FUseShortStatus = on; });
}

TfmConnectionTest::~TfmConnectionTest()
{
    // Finish does not reset FThread, so this also runs for a worker that has already ended.
    if (FThread) {
        // The page is going: the worker ends after its cycle and nothing of its end runs.
        FStopFlag = true;
        FThread->setOnTerminate(nullptr);
        // Blocks until Execute has returned, so the worker never runs on after the page is gone.
        FThread->WaitFor();
        FThread.reset();
    }
    // The terminate callback was removed above, so the page's work lock is released here when a
    // run was still on.
    if (FRunning) {
        FRunning = false;
        EndWork();
    }
}

void TfmConnectionTest::btnStartClick()
{
    // The window keeps every other page off the driver until the worker has ended, and the
    // worker does not start while another page's loop or call runs; the print test of this page
    // waits too, as the driver object serves one caller at a time.
    BeginWork();
    // Reset before the worker starts, so the first tick shows this run and not the last one.
    FRepCount = 0;
    FErrCount = 0;
    FTimeLeft = 0;
    FStopFlag = false;
    ClearStopFlag();
    FStopOnError = chbStopOnError->isChecked();
    // chkUseShortStatus is not disabled during a run and its toggle still reaches FUseShortStatus,
    // so Execute can switch between GetShortECRStatus and GetDeviceMetrics mid-run.
    FCheckFM = chkCheckFM->isChecked();
    FUseShortStatus = chkUseShortStatus->isChecked();

    TDriver &d = Driver();
    // These two driver settings are set once per start, before the worker exists.
    d.setCheckFMConnection(FCheckFM);
    d.setStatusCommand(FUseShortStatus ? ShortStatusCommand : FullStatusCommand);

    // Drops the thread of an earlier run before a new one is created.
    FThread.reset();
    // Set before the worker exists, so WorkRunning already reports the run.
    FRunning = true;
    btnStop->setEnabled(true);
    for (QWidget *w : std::initializer_list<QWidget *>{btnStart, chkCheckFM, chbStopOnError, btnConnectionTest})
        w->setEnabled(false);
    // The start tick that Execute subtracts from every reading.
    FTickCount = TickCount();
    FThread = TNotifyThread::CreateThread([this](TNotifyThread *) { Execute(); });
    // The terminate callback is set before start, so a worker that ends at once still reaches
    // Finish.
    FThread->setOnTerminate([this](TNotifyThread *) { Finish(); });
    FThread->start();
    // The timer starts after the thread; its first refresh comes TimerInterval ms later.
    Timer->start();
}

void TfmConnectionTest::btnStopClick()
{
    StopWork();
}

void TfmConnectionTest::StopWork()
{
    // The base class's stop comes first, then the worker's flag, which Execute sees only between
    // commands, so a command under way completes.
    TPage::StopWork();
    FStopFlag = true;
}

bool TfmConnectionTest::WorkRunning() const
{
    // True while the worker runs even when the base class has no work of its own.
    return TPage::WorkRunning() || FRunning;
}

// On the worker.
void TfmConnectionTest::Execute()
{
    TDriver &d = Driver();
    // The flag is checked before each command, so after a stop at most the command under way
    // finishes.
    while (!FStopFlag) {
        ++FRepCount;
        int result;
        // FCheckFM takes precedence: with both options on, only FNGetStatus runs.
        if (FCheckFM)
            result = d.FNGetStatus();
        else if (FUseShortStatus)
            result = d.GetShortECRStatus();
        else
            result = d.GetDeviceMetrics();
        FResultCode = result;
        // Any nonzero result counts as an error.
        if (result != 0)
            ++FErrCount;
        // Milliseconds since the start, cut to 32 bits; the time keeps counting through errors.
        FTimeLeft = quint32(TickCount() - FTickCount);
        // A failure ends the test when asked, however quickly it came.
        if (result != 0 && FStopOnError)
            break;
    }
}

// On the user-interface thread, once the worker has ended.
void TfmConnectionTest::Finish()
{
    // Stopped first, so no tick runs after the controls come back.
    Timer->stop();
    // The counters as they ended, not as the last tick saw them.
    TimerTimer();
    // The test always ends with a disconnect, whatever the last command returned.
    runGuarded([] { Driver().Disconnect(); });
    // FRunning clears before EndWork, so WorkRunning is false once the lock is released.
    FRunning = false;
    EndWork();
    btnStop->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{btnStart, chkCheckFM, chbStopOnError, btnConnectionTest})
        w->setEnabled(true);
}

void TfmConnectionTest::TimerTimer()
{
    const QStringList texts = StatTexts(FRepCount, FErrCount, FTimeLeft);
    const QList<QLabel *> labels{lblRepCount, lblErrCount, lblTxSpeed, lblErrRate, lblTimeLeft, lblCommandTime};
    for (int i = 0; i < labels.size(); ++i)
        labels[i]->setText(texts[i]);
}

void TfmConnectionTest::btnConnectionTestClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The same text is printed on every line, set once before the loop.
        d.setStringForPrinting(GetRes("Строка для печати"));
        const qint64 start = TickCount();
        // Up to PrintLineCount lines; the first nonzero PrintString result ends the loop early,
        // and the cut still follows.
        for (int i = 0; i < PrintLineCount; ++i)
            if (d.PrintString() != 0)
                break;
        // The cut type is set before CutCheck, which takes no argument.
        d.setCutType(true);
        d.CutCheck();
        // The time covers the printing and the cut, in TickCount's milliseconds.
        edtTestTime->setText(QString::number(TickCount() - start));
    });
}
