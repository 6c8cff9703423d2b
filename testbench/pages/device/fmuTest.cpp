/*
 * Runs a load test of the cash register on a worker thread and reports its progress on the page.
 * btnStartClick claims the driver with BeginWork, resets the counters and starts a TNotifyThread
 * running ThreadProc. Meanwhile a 300 ms timer copies the atomic cycle and error counts into the
 * labels. When ThreadProc returns, ThreadFinished stops the timer, disconnects the driver, shows
 * the stopping error and releases the driver with EndWork.
 */
#include "fmuTest.h"

#include "LangUtils.h"
#include "NotifyThread.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int PrintsPerCycle = 10;
// Sixteen register reads per cycle, 193 through 208.
constexpr int FirstRegister = 193;
constexpr int LastRegister = 208;

} // namespace

TfmTest::TfmTest(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmTest"));
    setWindowTitle(GetRes("Тест"));

    auto *layout = new QVBoxLayout(this);
    QGridLayout *grid = nullptr;
    QGroupBox *group = CreateGroup(this, GetRes("Открытие/отмена чека"), grid);
    edtCount = CreateCaptionedEdit(this, grid, "edtCount", GetRes("Количество повторов:"), QStringLiteral("10"));
    chbStopOnError = new QCheckBox(GetRes("Останавливать при ошибке"), this);
    chbStopOnError->setObjectName(QStringLiteral("chbStopOnError"));
    grid->addWidget(chbStopOnError, grid->rowCount(), 1);

    lblRepCount = new QLabel(QStringLiteral("0"), this);
    lblRepCount->setObjectName(QStringLiteral("lblRepCount"));
    AddCaptioned(grid, GetRes("Выполнено:"), lblRepCount);
    lblErrorCount = new QLabel(QStringLiteral("0"), this);
    lblErrorCount->setObjectName(QStringLiteral("lblErrorCount"));
    AddCaptioned(grid, GetRes("Кол-во ошибок:"), lblErrorCount);
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    grid->addWidget(lblError, grid->rowCount(), 0, 1, 3);

    auto *buttons = new QHBoxLayout;
    btnStart = CreateButton(this, "btnStart", GetRes("Начать"), QString(), &TfmTest::btnStartClick);
    btnStop = CreateButton(this, "btnStop", GetRes("Прервать"), QString(), &TfmTest::btnStopClick);
    AddStopButton(btnStop);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addStretch(1);
    grid->addLayout(buttons, grid->rowCount(), 0, 1, 3);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    Timer = new QTimer(this);
    Timer->setInterval(300);
    connect(Timer, &QTimer::timeout, this, [this] { UpdateInfo(); });
}

TfmTest::~TfmTest()
{
    FStopFlag = true;
    if (FThread) {
        // Detaches the finish handler first, so ThreadFinished cannot run for a page being
        // destroyed. If the worker had not finished, EndWork below still releases the driver.
        FThread->setOnTerminate(nullptr);
        FThread->WaitFor();
        FThread.reset();
    }
    if (FRunning)
        EndWork();
}

QString TfmTest::GetRandomStr()
{
    // The length can be 0, so some printed lines are empty. Each character is one of twenty
    // letters from U+0410 on.
    const int length = std::uniform_int_distribution<int>(0, 39)(FRandom);
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(0x0410 + std::uniform_int_distribution<int>(0, 19)(FRandom)); // codes 192..211
    return text;
}

void TfmTest::btnStartClick()
{
    const int total = StrToInt(edtCount->text());
    // The main window keeps every other page off the driver until the worker has ended; while
    // another page's loop or call runs, the test does not start at all.
    BeginWork();
    FRepCount = 0;
    // With a count of 0 or less, the check at the end of a cycle never matches, because FRepCount
    // is at least 1 there. The test then runs until it is stopped.
    FTotalCount = total;
    lblError->clear();
    FStopFlag = false;
    ClearStopFlag();
    FStopOnError = chbStopOnError->isChecked();
    FErrCount = 0;
    FResultCode = 0;
    btnStop->setEnabled(true);
    btnStart->setEnabled(false);
    // Drops the previous, already finished worker before making a new one.
    FThread.reset();
    FRunning = true;
    FThread = TNotifyThread::CreateThread([this](TNotifyThread *) { ThreadProc(); });
    FThread->setOnTerminate([this](TNotifyThread *) { ThreadFinished(); });
    FThread->start();
    Timer->start();
}

void TfmTest::btnStopClick()
{
    // The worker sees the flag only between driver calls, so the call in progress finishes first.
    FStopFlag = true;
}

void TfmTest::StopWork()
{
    TPage::StopWork();
    FStopFlag = true;
}

bool TfmTest::WorkRunning() const
{
    return TPage::WorkRunning() || FRunning;
}

void TfmTest::closeEvent(QCloseEvent *Event)
{
    // Only asks the worker to stop; nothing here waits for it.
    FStopFlag = true;
    TPage::closeEvent(Event);
}

bool TfmTest::Succeeded(int ResultCode)
{
    // Every call's code is kept, so a later success resets it to 0. The description is taken right
    // away, under the lock, before another call can replace it.
    FResultCode = ResultCode;
    if (ResultCode == 0)
        return true;
    {
        const QMutexLocker lock(&FResultLock);
        FResultDescription = Driver().ResultCodeDescription();
    }
    ++FErrCount;
    return false;
}

// On the worker. With "Останавливать при ошибке" any failed call ends the test, so that the
// error line always names the failure that stopped it.
void TfmTest::ThreadProc()
{
    TDriver &d = Driver();
    // Every failure is counted through Succeeded, but it ends the loop only when "Останавливать
    // при ошибке" is set.
    const auto failed = [this](int ResultCode) { return !Succeeded(ResultCode) && FStopOnError; };
    while (!FStopFlag) {
        // Counted at the start, so a cycle cut short by a stop still counts.
        ++FRepCount;
        for (int i = 0; i < PrintsPerCycle && !FStopFlag; ++i) {
            d.setStringForPrinting(GetRandomStr());
            if (failed(d.PrintString()) || failed(d.WaitForPrinting()))
                return;
        }
        d.setCutType(true);
        if (failed(d.CutCheck()) || failed(d.WaitForPrinting()))
            return;
        for (int n = FirstRegister; n <= LastRegister && !FStopFlag; ++n) {
            d.setRegisterNumber(n);
            if (failed(d.GetCashReg()))
                return;
        }
        if (FStopFlag)
            return; // stopped: no receipt is opened
        d.setCheckType(0);
        if (failed(d.OpenCheck()))
            return;
        // Cancelled even when stopped meanwhile: the test leaves no receipt open.
        if (failed(d.CancelCheck()))
            return;
        // Checked only after a whole cycle. With a count of 3, the test ends right after the third
        // receipt is cancelled.
        if (FRepCount == FTotalCount)
            return;
    }
}

void TfmTest::ThreadFinished()
{
    Timer->stop();
    Driver().Disconnect();
    btnStop->setEnabled(false);
    btnStart->setEnabled(true);
    // A final update, because the stopped timer may have missed the last counts.
    UpdateInfo();
    // Without "Останавливать при ошибке" a nonzero last code is not shown; errors then only add to
    // the count.
    if (FResultCode != 0 && FStopOnError) {
        const QMutexLocker lock(&FResultLock);
        lblError->setText(GetRes("Ошибка: ") + QString::number(FResultCode) + QStringLiteral(", ")
                          + FResultDescription);
    }
    // Cleared before EndWork, so WorkRunning is already false when the driver is released.
    FRunning = false;
    EndWork();
}

void TfmTest::UpdateInfo()
{
    lblRepCount->setText(QString::number(FRepCount));
    lblErrorCount->setText(QString::number(FErrCount));
}
