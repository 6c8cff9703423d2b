// One caller at a time on the driver: while a page's long loop, worker or plain button call
// runs, another page's start (forced past its disabled button) and the firmware page's poll are
// refused without a driver call, and no key or click shows another page (whose UpdatePage would
// call the driver beside the run). A long run also locks the window on its page. Each run is held
// at its first driver call by a gate in the emulated device.

#include "ExceptionGuard.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFirmwareUpdate.h"
#include "fmuMain.h"
#include "fmuSDCard.h"
#include "fmuTabbedPage.h"
#include "fmuTestEncoding.h"
#include "PageTest.h"
#include "untPageTable.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace {

QStringList messages;

// Calls of the driver in order, with their threads, and the gate: the first call that the run
// under test makes (on a worker thread where the run is a worker) is held there while the test
// looks at the window. A loop on the user-interface thread is held by running the look inside
// the call; a worker waits until the test lets it go.
class TDriverGate
{
public:
    explicit TDriverGate(bool OnWorker) : FOnWorker(OnWorker), FMain(QThread::currentThread()) {}

    std::function<void()> OnHeld; // the look, on the user-interface thread

    void Install()
    {
        VelmoWorld::instance().setCallHook([this](int method) { Called(method); });
    }
    static void Remove() { VelmoWorld::instance().setCallHook(nullptr); }

    // Worker runs: waits until the worker is held, looks, lets it go.
    bool HoldWorker()
    {
        if (!FReached.tryAcquire(1, 60000))
            return false;
        OnHeld();
        FRelease.release();
        return true;
    }

    bool Held() const { return FHeld; }
    // Calls made while the run was held (the refused start's, a shown page's), and the threads
    // that called at all.
    QStringList CallsWhileHeld() const
    {
        const QMutexLocker lock(&FMutex);
        return FCallsWhileHeld;
    }
    QList<QThread *> Threads() const
    {
        const QMutexLocker lock(&FMutex);
        return FThreads;
    }

private:
    void Called(int method)
    {
        QThread *thread = QThread::currentThread();
        {
            const QMutexLocker lock(&FMutex);
            if (!FThreads.contains(thread))
                FThreads << thread;
            if (FHolding) {
                FCallsWhileHeld << QString(velmoMember(method).name) + (thread == FMain ? QString() : QStringLiteral(" (worker)"));
                return;
            }
        }
        if (FHeld || (FOnWorker && thread == FMain))
            return;
        FHeld = true;
        FHolding = true;
        if (FOnWorker) {
            FReached.release();
            // Bounded, so that a broken run fails rather than hangs.
            FRelease.tryAcquire(1, 60000);
        } else {
            OnHeld();
        }
        FHolding = false;
    }

    const bool FOnWorker;
    QThread *const FMain;
    std::atomic<bool> FHeld{false};
    std::atomic<bool> FHolding{false};
    QSemaphore FReached;
    QSemaphore FRelease;
    mutable QMutex FMutex;
    QList<QThread *> FThreads;
    QStringList FCallsWhileHeld;
};

// A page that notes when it is told it was shown or left.
class TRecordingPage : public TPage
{
public:
    TRecordingPage(const QString &Name, QStringList &Log) : FName(Name), FLog(Log) { setWindowTitle(Name); }
    void UpdatePage() override { FLog << FName + QStringLiteral(" shown"); }
    void UpdateObject() override { FLog << FName + QStringLiteral(" left"); }

private:
    QString FName;
    QStringList &FLog;
};

// How a run under test uses the driver: a loop on the user-interface thread (LongWork), a
// worker thread, or one plain framed button call.
enum TRunKind { Loop, Worker, Call };

} // namespace

class TestPageLock : public QObject
{
    Q_OBJECT
    TempHome m_home;
    TfmMain *m_window = nullptr;
    QTemporaryDir m_files;

    TPage *page(const QString &name) const
    {
        auto *p = m_window->findChild<TPage *>(name);
        if (!p)
            qFatal("no page %s", qPrintable(name));
        return p;
    }
    static QPushButton *button(TPage *page, const QString &name)
    {
        auto *b = page->findChild<QPushButton *>(name);
        if (!b)
            qFatal("no button %s", qPrintable(name));
        return b;
    }

    // Shows Page as a user opens it: its group in the list, then its tab.
    void showPage(TPage *Page)
    {
        for (int row = 0; row < m_window->GroupCount(); ++row) {
            TfmTabbedPage *group = m_window->GroupPage(row);
            for (int tab = 0; tab < group->PageControl->count(); ++tab) {
                if (group->PageAt(tab) == Page) {
                    m_window->ListBox->setCurrentRow(row);
                    group->PageControl->setCurrentIndex(tab);
                    return;
                }
            }
        }
        qFatal("page %s not in the tree", qPrintable(Page->objectName()));
    }

    // What a run needs to make a driver call at all: lines to print, a file for the card.
    void prepare(TPage *Page)
    {
        if (auto *encoding = qobject_cast<TfmTestEncoding *>(Page))
            encoding->Memo->setPlainText(QStringLiteral("A\nB"));
        if (auto *card = qobject_cast<TfmSDCard *>(Page)) {
            const QString name = m_files.filePath(QStringLiteral("loader.bin"));
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(TfmSDCard::MinLoaderSize, 'L')) != TfmSDCard::MinLoaderSize)
                qFatal("cannot write %s", qPrintable(name));
            file.close();
            PageTest::answerFileDialog(card, card->OpenDialog, name);
        }
    }

    // Where the user's keys go on the working page: the focused control when it lies there,
    // otherwise one the user would click into (a button or a line edit of its own, which leave
    // the tab-switching keys to the tab widget).
    static QWidget *focusOn(TPage *Working)
    {
        QWidget *focus = QApplication::focusWidget();
        if (focus && Working->isAncestorOf(focus))
            return focus;
        const auto controls = Working->findChildren<QWidget *>();
        for (QWidget *control : controls) {
            const bool own = qobject_cast<QAbstractButton *>(control)
                || (qobject_cast<QLineEdit *>(control) && !qobject_cast<QAbstractSpinBox *>(control->parentWidget())
                    && !qobject_cast<QComboBox *>(control->parentWidget()));
            if (own && control->isEnabled() && control->isVisible() && (control->focusPolicy() & Qt::TabFocus)) {
                control->setFocus(Qt::OtherFocusReason);
                if (QApplication::focusWidget() == control)
                    return control;
            }
        }
        return Working;
    }

    // Every way a user switches pages, tried while Working runs: the tab-switching keys on the
    // page, the arrow keys on the group list, and clicks on another tab and another group. Gives
    // the inputs after which another page showed, and the keys after which the focus had left
    // the control they were typed in (the page's "Прервать" would no longer be where the
    // keyboard is).
    QStringList tryToLeave(TPage *Working)
    {
        QStringList left;
        // Back from a file dialog, the window is the active one again, as the desktop makes it.
        if (QApplication::activeWindow() != m_window)
            QApplication::setActiveWindow(m_window);
        TfmTabbedPage *group = m_window->ShownPage();
        QTabWidget *tabs = group->PageControl;
        const int tab = tabs->currentIndex();
        const int row = m_window->ListBox->currentRow();
        const auto stayed = [&](const QString &input) {
            if (m_window->ShownPage() != group || tabs->currentIndex() != tab || group->ActivePage() != Working
                || m_window->ListBox->currentRow() != row)
                left << input;
        };
        const struct
        {
            Qt::Key Key;
            Qt::KeyboardModifiers Modifiers;
            const char *Name;
        } keys[] = {
            {Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab"},
            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Tab"},
            {Qt::Key_PageDown, Qt::ControlModifier, "Ctrl+PgDown"},
            {Qt::Key_PageUp, Qt::ControlModifier, "Ctrl+PgUp"},
        };
        for (const auto &key : keys) {
            QWidget *target = focusOn(Working);
            if (target == Working)
                left << QStringLiteral("no control of the page takes the keys");
            QTest::keyClick(target, key.Key, key.Modifiers);
            stayed(QString::fromLatin1(key.Name));
            if (QApplication::focusWidget() != target)
                left << QStringLiteral("the focus after %1").arg(QString::fromLatin1(key.Name));
        }
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            QTest::keyClick(m_window->ListBox, key);
            stayed(QStringLiteral("%1 on the group list").arg(QKeySequence(key).toString()));
        }
        QTabBar *bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab == 0 ? 1 : 0).center());
        stayed(QStringLiteral("a click on another tab"));
        QListWidgetItem *item = m_window->ListBox->item(row == 0 ? 1 : 0);
        QTest::mouseClick(m_window->ListBox->viewport(), Qt::LeftButton, {}, m_window->ListBox->visualItemRect(item).center());
        stayed(QStringLiteral("a click on another group"));
        return left;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_files.isValid());
        setExceptionDisplay([](const QString &message) { messages << message; });
    }

    void init()
    {
        messages.clear();
        VelmoWorld::instance().reset();
        VelmoWorld::instance().setRecording(true);
        m_window = new TfmMain(PageTree());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        TDriverGate::Remove();
        delete m_window;
        m_window = nullptr;
        QCOMPARE(PageNotifier().RunningCalls(), 0);
        QVERIFY(!PageNotifier().WorkingPage());
    }

    void anotherStartIsRefused_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("startName");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("otherName");
        QTest::addColumn<QString>("otherStartName");
        // What the stopped run says: a card write stopped is an error the user is told of.
        QTest::addColumn<QStringList>("stopMessages");

        const QString test = QStringLiteral("fmTest");
        const QString start = QStringLiteral("btnStart");
        const QStringList none;
        QTest::newRow("command scan") << "fmCommand" << "btnUnsupported" << int(Loop) << test << start << none;
        QTest::newRow("full status") << "fmFullStatus" << "btnFullEcrStatus" << int(Loop) << test << start << none;
        QTest::newRow("cash registers") << "fmCashTotalizer" << "btnReadCashRegs" << int(Loop) << test << start << none;
        QTest::newRow("operation registers") << "fmWorkTotalizer" << "btnReadAll" << int(Loop) << test << start << none;
        QTest::newRow("print buffer") << "fmPrintBuffer" << "btnReadBuffer" << int(Loop) << test << start << none;
        QTest::newRow("print test with lock") << "fmPrintTest" << "btnStartPrintWithLock" << int(Loop) << test << start << none;
        QTest::newRow("print speed test") << "fmPrintTest" << "btnStartSpeedPrintTest" << int(Loop) << test << start << none;
        QTest::newRow("code page printing") << "fmTestEncoding" << "btnPrint" << int(Loop) << test << start << none;
        QTest::newRow("SD card loader") << "fmSDCard" << "btnLoadLoader" << int(Loop) << test << start
                                        << QStringList{QStringLiteral("Операция отменена")};
        QTest::newRow("session printing") << "fmDBSession" << "btnPrintSession" << int(Loop) << test << start << none;
        QTest::newRow("session summs") << "fmDBSession" << "btnSessionSumms" << int(Loop) << test << start << none;
        QTest::newRow("stress test") << test << start << int(Worker) << "fmCommand" << "btnUnsupported" << none;
        QTest::newRow("stress test, other worker") << test << start << int(Worker) << "fmReadDump" << "btnLoad" << none;
        QTest::newRow("connection test") << "fmConnectionTest" << start << int(Worker) << test << start << none;
        QTest::newRow("dump reading") << "fmReadDump" << "btnLoad" << int(Worker) << "fmCommand" << "btnUnsupported" << none;
        QTest::newRow("plain button call") << "fmFN" << "btnFNGetStatus" << int(Call) << test << start << none;
        QTest::newRow("plain button call, other worker") << "fmFN" << "btnFNGetStatus" << int(Call) << "fmReadDump" << "btnLoad" << none;
    }

    void anotherStartIsRefused()
    {
        QFETCH(QString, pageName);
        QFETCH(QString, startName);
        QFETCH(int, kind);
        QFETCH(QString, otherName);
        QFETCH(QString, otherStartName);
        QFETCH(QStringList, stopMessages);
        TPage *working = page(pageName);
        TPage *other = page(otherName);
        QPushButton *otherStart = button(other, otherStartName);
        auto *firmware = m_window->findChild<TfmFirmwareUpdate *>();
        QVERIFY(firmware);
        showPage(working);
        prepare(working);

        TDriverGate gate(kind == Worker);
        bool locked = false;
        bool otherStartEnabled = true;
        bool otherWorks = true;
        QStringList left;
        QString pollWhileHeld = QStringLiteral("not polled");
        gate.OnHeld = [&] {
            if (kind == Call) {
                // One call locks nothing, but the driver is taken.
                locked = !m_window->LockedPage() && PageNotifier().RunningCalls() == 1 && !working->WorkRunning();
            } else {
                locked = m_window->LockedPage() == working && !m_window->ListBox->isEnabled()
                    && !m_window->btnProperties->isEnabled() && !m_window->miShowProperties->isEnabled()
                    && !m_window->miRussian->isEnabled() && !m_window->miEnglish->isEnabled()
                    && !m_window->miAbout->isEnabled() && working->WorkRunning();
            }
            left = tryToLeave(working);
            otherStartEnabled = otherStart->isEnabled();
            // Past the disabled button: the page itself refuses.
            Q_EMIT otherStart->clicked(false);
            otherWorks = other->WorkRunning();
            firmware->TimerTimer();
            pollWhileHeld = firmware->edtFWUpdateStatus->text();
            working->StopWork();
        };
        gate.Install();
        QPushButton *start = button(working, startName);
        start->setFocus(Qt::MouseFocusReason);
        start->click();
        if (kind == Worker)
            QVERIFY(gate.HoldWorker());
        QVERIFY(gate.Held());
        QTRY_VERIFY_WITH_TIMEOUT(!working->WorkRunning(), 60000);

        QVERIFY(locked);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
        QVERIFY(!otherStartEnabled || kind == Call);
        QVERIFY(!otherWorks);
        QCOMPARE(pollWhileHeld, QString());
        QVERIFY2(gate.CallsWhileHeld().isEmpty(), qPrintable(gate.CallsWhileHeld().join(QStringLiteral(", "))));
        // A loop or a call on this thread: no other thread ever called the driver.
        if (kind != Worker)
            QCOMPARE(gate.Threads(), QList<QThread *>{QThread::currentThread()});
        QCOMPARE(messages, stopMessages);
        QTRY_VERIFY(m_window->ListBox->isEnabled());
        QVERIFY(otherStart->isEnabled());
        QVERIFY(m_window->miAbout->isEnabled() && m_window->miEnglish->isEnabled());
        QVERIFY(!m_window->LockedPage());
        // The lock gone, the window's pages switch again.
        QVERIFY(m_window->ShownPage()->ActivePage() == working);
        m_window->ListBox->setCurrentRow(m_window->ListBox->currentRow() == 0 ? 1 : 0);
        QVERIFY(m_window->ShownPage()->ActivePage() != working);
    }

    // While a page's call holds the driver, a change of tab is undone without a word to any page:
    // told that it was shown again, the working page would act (and may call the driver) beside
    // its own call.
    void undoneTabChangeTellsNoPage()
    {
        QStringList log;
        TfmTabbedPage group;
        auto *working = new TRecordingPage(QStringLiteral("working"), log);
        group.AddPage(working);
        group.AddPage(new TRecordingPage(QStringLiteral("other"), log));
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        QTabBar *bar = group.PageControl->tabBar();
        log.clear();
        working->Framed([&] {
            QVERIFY(PageNotifier().DriverInUse());
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        });
        QCOMPARE(group.PageControl->currentIndex(), 0);
        QCOMPARE(log, QStringList());
        // The driver free again, the click shows the other page.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(group.PageControl->currentIndex(), 1);
        QCOMPARE(log, (QStringList{QStringLiteral("working left"), QStringLiteral("other shown")}));
    }

    // The firmware update's poll is no start button, but its timer fires between two calls of
    // another page's work: it waits for its turn rather than read the driver beside a worker.
    void firmwarePollSkipsWhileAWorkerRuns()
    {
        auto *firmware = m_window->findChild<TfmFirmwareUpdate *>();
        QVERIFY(firmware);
        TPage *test = page(QStringLiteral("fmTest"));
        TDriverGate gate(true);
        QString statusWhileHeld = QStringLiteral("not polled");
        gate.OnHeld = [&] {
            firmware->TimerTimer();
            statusWhileHeld = firmware->edtFWUpdateStatus->text();
            test->StopWork();
        };
        gate.Install();
        button(test, QStringLiteral("btnStart"))->click();
        QVERIFY(gate.HoldWorker());
        QTRY_VERIFY_WITH_TIMEOUT(!test->WorkRunning(), 60000);
        QCOMPARE(statusWhileHeld, QString());

        // Alone again, it polls.
        firmware->TimerTimer();
        QVERIFY(!firmware->edtFWUpdateStatus->text().isEmpty());
    }
};

QTEST_MAIN(TestPageLock)
#include "tst_pagelock.moc"
