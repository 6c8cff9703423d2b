// A user's kill, Ctrl+C and the session's end as a program on Qt's event loop takes them: each
// case runs in the application's own loop, as a program does, and the signal comes once its
// dialog is shown and its loop runs; the loop's code says how the program ended.

#include "StopSignals.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

// The program's window: it refuses to close while a caller of its runs, and closes then by itself
// once that caller has returned, as the test program's window does.
class Window : public QWidget
{
public:
    // Runs caller as a button's handler would.
    void call(const std::function<void()> &caller)
    {
        ++m_running;
        caller();
        if (--m_running == 0 && m_closePending)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    bool refused = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        m_closePending = m_running > 0;
        refused = refused || m_closePending;
        event->setAccepted(!m_closePending);
    }

private:
    int m_running = 0;
    bool m_closePending = false;
};

// Sends the signals once the event loop runs again: in the loop of the dialog shown next.
void raiseInTheNextLoop(const QList<int> &sent)
{
    QTimer::singleShot(0, [sent] {
        for (int signal : sent)
            ::raise(signal);
    });
}

// The application's loop until the program ends; 99 when it did not end within the guard.
int runProgram(const std::function<void()> &start)
{
    QTimer::singleShot(0, start);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    return QApplication::exec();
}

QString answer(int code)
{
    return code == QDialog::Rejected ? QStringLiteral("rejected") : QString::number(code, 16);
}

} // namespace

class TestStopSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { StopOnSignals({}); }

    void signalsAsTheWindowsClose_data()
    {
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("kill") << QList<int>{SIGTERM};
        QTest::newRow("Ctrl+C") << QList<int>{SIGINT};
        QTest::newRow("hang-up") << QList<int>{SIGHUP};
        QTest::newRow("the session's end") << QList<int>{SIGTERM, SIGHUP};
    }

    // A dialog open in a caller that the window waits for, and the question the caller asks once
    // the dialog is gone: both closed as by their cancel, then the window, and the program ends,
    // whatever other window is open beside it.
    void signalsAsTheWindowsClose()
    {
        QFETCH(QList<int>, sent);
        Window window;
        window.show();
        QWidget beside;
        beside.show();
        CloseOnSignals(&window);
        QStringList answers;
        const int code = runProgram([&] {
            window.call([&] {
                QDialog dialog(&window);
                raiseInTheNextLoop(sent);
                answers << answer(dialog.exec());
                answers << answer(QMessageBox::question(&window, QStringLiteral("t"), QStringLiteral("Save?"),
                                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes));
            });
        });
        QCOMPARE(code, 0);
        QCOMPARE(answers, (QStringList{"rejected", answer(QMessageBox::No)}));
        QVERIFY(window.refused);
        QVERIFY(!window.isVisible());
    }

    void everyKindOfModalWindowCloses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a box without a cancel button") << "box" << "rejected";
        QTest::newRow("a modal window that is no dialog") << "widget" << "closed";
        QTest::newRow("a menu over a dialog") << "menu" << "no action, rejected";
    }

    void everyKindOfModalWindowCloses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        Window window;
        window.show();
        CloseOnSignals(&window);
        QString shown;
        const int code = runProgram([&] {
            window.call([&] {
                raiseInTheNextLoop({SIGTERM});
                if (kind == QLatin1String("box")) {
                    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                                    QMessageBox::Save | QMessageBox::Discard, &window);
                    const int result = box.exec();
                    shown = box.clickedButton() ? QStringLiteral("clicked") : answer(result);
                } else if (kind == QLatin1String("widget")) {
                    QPointer<QWidget> modal = new QWidget(&window, Qt::Window);
                    modal->setAttribute(Qt::WA_DeleteOnClose);
                    modal->setWindowModality(Qt::ApplicationModal);
                    QEventLoop loop;
                    QObject::connect(modal, &QObject::destroyed, &loop, &QEventLoop::quit);
                    modal->show();
                    loop.exec();
                    shown = modal ? QStringLiteral("open") : QStringLiteral("closed");
                } else {
                    QDialog dialog(&window);
                    QMenu menu(&dialog);
                    menu.addAction(QStringLiteral("x"));
                    QTimer::singleShot(0, &dialog, [&] {
                        // The signal comes while the menu is open over the dialog.
                        raiseInTheNextLoop({SIGTERM});
                        shown = menu.exec(dialog.mapToGlobal(QPoint(0, 0))) ? QStringLiteral("an action")
                                                                               : QStringLiteral("no action");
                    });
                    shown += QStringLiteral(", ") + answer(dialog.exec());
                }
            });
        });
        QCOMPARE(code, 0);
        QCOMPARE(shown, expected);
        QVERIFY(!window.isVisible());
    }

    // The server's way: the dialogs as by their cancel, then the loop quits.
    void quitAfterTheDialogs()
    {
        QuitOnSignals();
        QString answered;
        const int code = runProgram([&] {
            raiseInTheNextLoop({SIGHUP});
            answered = answer(QMessageBox::warning(nullptr, QStringLiteral("t"), QStringLiteral("!"),
                                                   QMessageBox::Retry | QMessageBox::Cancel));
        });
        QCOMPARE(code, 0);
        QCOMPARE(answered, answer(QMessageBox::Cancel));
    }

    // A signal the program was started with ignored (nohup, a job in the background) stays
    // ignored; SIGTERM is taken all the same.
    void ignoredFromTheStartStaysIgnored_data()
    {
        QTest::addColumn<int>("ignored");
        QTest::newRow("hang-up") << SIGHUP;
        QTest::newRow("Ctrl+C") << SIGINT;
    }

    void ignoredFromTheStartStaysIgnored()
    {
        QFETCH(int, ignored);
        struct sigaction ignore = {}, before = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        QCOMPARE(sigaction(ignored, &ignore, &before), 0);
        const auto restore = qScopeGuard([&] { sigaction(ignored, &before, nullptr); });
        int stops = 0;
        StopOnSignals([&] { ++stops; });
        ::raise(ignored);
        ::raise(SIGTERM);
        QTRY_COMPARE(stops, 1);
        // A second one would be there to be read at once.
        QCoreApplication::processEvents();
        QCOMPARE(stops, 1);
    }
};

QTEST_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
