// Long work on a page: the loop helper with its stop and error endings, and the main window's lock
// on the working page (page tree and other pages off, only "Прервать" live, closing waits).

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "TempHome.h"
#include "StopSignals.h"
#include "VelmoEmulator.h"
#include "fmuMain.h"
#include "fmuTabbedPage.h"
#include "untLongWork.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

namespace {

QStringList messages;

// A page with a loop on the user-interface thread and a worker thread; the test decides what each
// step of the loop does.
class TfmLoop : public TPage
{
    Q_OBJECT
public:
    explicit TfmLoop(QWidget *owner = nullptr) : TPage(owner)
    {
        setObjectName(QStringLiteral("fmLoop"));
        setWindowTitle(QStringLiteral("Loop"));
        auto *layout = new QVBoxLayout(this);
        Memo = new QPlainTextEdit(this);
        btnRun = new QPushButton(QStringLiteral("Run"), this);
        btnStart = new QPushButton(QStringLiteral("Start worker"), this);
        btnStop = new QPushButton(QStringLiteral("Прервать"), this);
        AddStopButton(btnStop);
        for (QWidget *w : {static_cast<QWidget *>(Memo), static_cast<QWidget *>(btnRun),
                           static_cast<QWidget *>(btnStart), static_cast<QWidget *>(btnStop)})
            layout->addWidget(w);
        connect(btnRun, &QPushButton::clicked, this, guarded([this] {
            Memo->clear();
            LongWork(this, Memo, btnStop, [this](TLongWork &work) {
                for (int i = 1;; ++i) {
                    Memo->appendPlainText(QString::number(i));
                    if (OnStep && !OnStep(work, i))
                        return;
                    work.Step();
                }
            });
        }));
        connect(btnStart, &QPushButton::clicked, this, guarded([this] { StartWorker(); }));
    }
    ~TfmLoop() override
    {
        Release = true;
        FWorker.reset();
    }

    // A worker that runs until released; the page keeps only "Прервать" live meanwhile.
    void StartWorker()
    {
        FWorker.reset(); // an earlier worker has ended: it was released
        Release = false;
        FWorker.reset(QThread::create([this] {
            while (!Release)
                QThread::msleep(1);
        }));
        connect(FWorker.get(), &QThread::finished, this, [this] {
            EndWork();
            EnableButtons(true);
            btnStop->setEnabled(false);
        });
        EnableButtons(false);
        BeginWork();
        btnStop->setEnabled(true);
        FWorker->start();
    }
    void StopWork() override
    {
        TPage::StopWork();
        Stopped = true;
    }
    bool WorkRunning() const override { return TPage::WorkRunning() || (FWorker && FWorker->isRunning()); }

    QPlainTextEdit *Memo;
    QPushButton *btnRun;
    QPushButton *btnStart;
    QPushButton *btnStop;
    std::function<bool(TLongWork &, int)> OnStep;
    std::atomic<bool> Release{false};
    bool Stopped = false;

private:
    // Waits for the worker before it frees it.
    struct TWorkerDeleter
    {
        void operator()(QThread *Thread) const
        {
            Thread->wait();
            delete Thread;
        }
    };
    std::unique_ptr<QThread, TWorkerDeleter> FWorker;
};

class TfmOther : public TPage
{
    Q_OBJECT
public:
    explicit TfmOther(QWidget *owner = nullptr) : TPage(owner)
    {
        setObjectName(QStringLiteral("fmOther"));
        setWindowTitle(QStringLiteral("Other"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QPushButton(QStringLiteral("Other"), this));
    }
};

const QList<TPageGroupInfo> &tree()
{
    static const QList<TPageGroupInfo> t{
        {"First", {{"Loop", "TfmLoop", createPage<TfmLoop>}, {"Other", "TfmOther", createPage<TfmOther>}}},
        {"Second", {{"Second", "TfmSecond", Placeholder}}},
    };
    return t;
}

QStringList lines(const QPlainTextEdit *memo)
{
    return memo->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

class TestLongWork : public QObject
{
    Q_OBJECT
    TempHome m_home;
    TfmMain *m_window = nullptr;
    TfmLoop *m_page = nullptr;

    // Whether the window is locked on the loop page right now.
    bool locked() const
    {
        TfmMain &w = *m_window;
        TPage *other = w.Pages()->PageByClass(&TfmOther::staticMetaObject);
        return !w.ListBox->isEnabled() && !w.GroupPage(0)->PageControl->tabBar()->isEnabled()
            && !w.GroupPage(1)->isEnabled() && !other->isEnabled() && !w.btnProperties->isEnabled()
            && !w.edtPassword->isEnabled() && !w.miShowProperties->isEnabled() && m_page->isEnabled()
            && m_page->btnStop->isEnabled() && !m_page->btnRun->isEnabled() && !m_page->btnStart->isEnabled()
            && m_page->isVisibleTo(&w) && m_page->btnStop->isVisibleTo(&w);
    }
    bool unlocked() const
    {
        TfmMain &w = *m_window;
        TPage *other = w.Pages()->PageByClass(&TfmOther::staticMetaObject);
        return w.ListBox->isEnabled() && w.GroupPage(0)->PageControl->tabBar()->isEnabled()
            && w.GroupPage(1)->isEnabled() && other->isEnabled() && w.btnProperties->isEnabled()
            && w.edtPassword->isEnabled() && w.miShowProperties->isEnabled() && !m_page->btnStop->isEnabled()
            && m_page->btnRun->isEnabled() && w.LockedPage() == nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([](const QString &message) { messages << message; });
    }

    void init()
    {
        messages.clear();
        VelmoWorld::instance().reset();
        m_window = new TfmMain(tree());
        m_page = m_window->Pages()->PageByClass<TfmLoop>();
        QVERIFY(m_page);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        m_page->Release = true; // a worker left by a failed test ends
        delete m_window;
        m_window = nullptr;
    }

    void userStopsTheLoop()
    {
        bool wasLocked = false;
        m_page->OnStep = [&](TLongWork &, int i) {
            if (i == 3) {
                wasLocked = locked();
                m_page->btnStop->click();
            }
            return i < 1000;
        };
        m_page->btnRun->click();
        QVERIFY(wasLocked);
        QCOMPARE(lines(m_page->Memo), (QStringList{"1", "2", "3", TLongWork::StoppedText()}));
        QCOMPARE(TLongWork::StoppedText(), QStringLiteral("<Прервано пользователем>"));
        QVERIFY(unlocked());
        QVERIFY(messages.isEmpty()); // the abort is silent
        QCOMPARE(PageNotifier().RunningCalls(), 0);
    }

    // A framed call turns the page's buttons back on, but not its "Прервать".
    void stopButtonStaysOffAfterAFramedCall()
    {
        QVERIFY(!m_page->btnStop->isEnabled());
        bool stopOnInside = true;
        m_page->Framed([&] { stopOnInside = m_page->btnStop->isEnabled(); });
        QVERIFY(!stopOnInside);
        QVERIFY(m_page->btnRun->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());

        bool stopOnInLoop = false;
        m_page->OnStep = [&](TLongWork &, int) {
            stopOnInLoop = m_page->btnStop->isEnabled();
            return false;
        };
        m_page->btnRun->click();
        QVERIFY(stopOnInLoop);
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    // Pending events run at the first step and on while the loop lasts, though at most every
    // EventsIntervalMs: not after every one of many quick steps. The loop goes on until the
    // events have run at three steps, however slow the machine; the test's own clock restarts
    // inside each run of the events, before the loop's does, so a gap it measures between two
    // runs is never shorter than the loop's.
    void eventsRunDuringTheLoop()
    {
        int ticks = 0;
        int runs = 0;                // steps at which the events ran
        bool stepSinceTick = true;   // the loop has stepped since the last tick
        QElapsedTimer sinceTick;
        QList<qint64> gaps;          // from one run of the events to the next
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            if (stepSinceTick) {
                ++runs;
                if (sinceTick.isValid())
                    gaps << sinceTick.elapsed();
                stepSinceTick = false;
            }
            sinceTick.start();
        });
        timer.start(0);
        int ticksAtFirstStep = -1;
        QDeadlineTimer guard(120000); // against a loop whose events never run again
        m_page->OnStep = [&](TLongWork &, int i) {
            if (i == 2)
                ticksAtFirstStep = ticks;
            stepSinceTick = true;
            return runs < 3 && !guard.hasExpired();
        };
        m_page->btnRun->click();
        QVERIFY(ticksAtFirstStep >= 1);
        QCOMPARE(runs, 3);
        QCOMPARE(gaps.size(), 2);
        for (const qint64 gap : std::as_const(gaps))
            QVERIFY2(gap >= TLongWork::EventsIntervalMs, qPrintable(QString::number(gap)));
    }

    void driverErrorEndsTheLoop()
    {
        m_page->OnStep = [](TLongWork &work, int i) {
            work.Check(i == 2 ? 5 : 0, QStringLiteral("Нет связи"));
            return true;
        };
        m_page->btnRun->click();
        QCOMPARE(lines(m_page->Memo), (QStringList{"1", "2", "<Прервано в результате ошибки: 5 Нет связи>"}));
        QVERIFY(unlocked());
        QVERIFY(messages.isEmpty());
    }

    void loopEndingByItselfWritesNoLine()
    {
        m_page->OnStep = [](TLongWork &, int i) { return i < 2; };
        m_page->btnRun->click();
        QCOMPARE(lines(m_page->Memo), (QStringList{"1", "2"}));
        QVERIFY(unlocked());
    }

    // Another exception leaves the loop too, shown by the application, and unlocks.
    void failingStepUnlocks()
    {
        m_page->OnStep = [](TLongWork &, int) -> bool { throw Exception(QStringLiteral("broken")); };
        m_page->btnRun->click();
        QCOMPARE(messages, QStringList{"broken"});
        QVERIFY(unlocked());
    }

    void closingStopsTheLoopAndWaits()
    {
        bool closeRefused = false;
        m_page->OnStep = [&](TLongWork &, int i) {
            if (i == 2)
                closeRefused = !m_window->close() && m_window->isVisible() && m_window->ClosePending();
            return i < 1000;
        };
        m_page->btnRun->click();
        QVERIFY(closeRefused);
        QCOMPARE(lines(m_page->Memo).constLast(), TLongWork::StoppedText());
        QTRY_VERIFY(!m_window->isVisible());
    }

    // A user's kill closes the program as the user's close does: the loop stops first, then the
    // window closes.
    void killStopsTheLoopAndCloses()
    {
        CloseOnSignals(m_window);
        const auto restore = qScopeGuard([] { StopOnSignals({}); });
        const QDeadlineTimer guard(120000); // against a loop that the kill does not stop
        m_page->OnStep = [&](TLongWork &, int i) {
            if (i == 2)
                ::raise(SIGTERM);
            return !guard.hasExpired();
        };
        m_page->btnRun->click();
        QCOMPARE(lines(m_page->Memo).constLast(), TLongWork::StoppedText());
        QTRY_VERIFY(!m_window->isVisible());
    }

    void workerLocksAndClosingWaitsForIt()
    {
        m_page->btnStart->click();
        QVERIFY(locked());
        QVERIFY(!m_window->close());
        QVERIFY(m_page->Stopped);
        QVERIFY(m_window->isVisible());
        m_page->Release = true;
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(unlocked());
    }
};

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
