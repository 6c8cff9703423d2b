/*
 * Checks the exception guard: slot wrappers, runGuarded, the application's event backstop, reports
 * from worker threads, the finally scope guard and the default message box. Before each test, init
 * swaps the display for a recorder that keeps each message and the thread it was shown on. cleanup
 * puts the default back, so only defaultDisplayIsACriticalMessageBoxWithTheTitle opens a real box.
 * Thrower is both sender and receiver: it counts calls, keeps the last argument and throws
 * whatever kind the current row picks. EAbort, with or without text, shows nothing; other
 * exceptions show their text, and a thrown value of no exception class shows a fixed unknown-error
 * text.
 */
#include "ExceptionGuard.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace {

enum class Throw { Nothing, Abort, AbortWithText, Exception, ConvertError, StdException, Int };

// Nothing returns normally, so the guard sees no failure; Int throws a value of no exception
// class, to reach the guard's catch-all branch.
[[maybe_unused]] void throwIt(Throw kind)
{
    switch (kind) {
    case Throw::Nothing:
        return;
    case Throw::Abort:
        throw EAbort();
    case Throw::AbortWithText:
        throw EAbort("silent");
    case Throw::Exception:
        throw Exception("Ошибка устройства");
    case Throw::ConvertError:
        throw EConvertError("Неверное число");
    case Throw::StdException:
        throw std::runtime_error("runtime failure");
    case Throw::Int:
        throw 42;
    }
}

class Thrower : public QObject
{
    Q_OBJECT
public:
    // kind is set before the signal or event arrives; calls and lastArgument let the tests see
    // that a handler ran even though it then threw.
    Throw kind = Throw::Nothing;
    int calls = 0;
    int lastArgument = -1;
    void onValue(int value)
    {
        ++calls;
        lastArgument = value;
        throwIt(kind);
    }

Q_SIGNALS:
    void valueChanged(int value);

protected:
    // The User event is handled with no guard of its own, so whatever it throws leaves through the
    // application's event delivery.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User) {
            ++calls;
            throwIt(kind);
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

// Lets QTest data columns hold Throw values.
Q_DECLARE_METATYPE(Throw)

class TestExceptionGuard : public QObject
{
    Q_OBJECT

    QStringList m_shown;
    QList<Qt::HANDLE> m_shownOn;

private Q_SLOTS:
    void init()
    {
        m_shown.clear();
        m_shownOn.clear();
        // The recorder replaces the default display, so no modal box blocks the run.
        setExceptionDisplay([this](const QString &message) {
            m_shown << message;
            m_shownOn << QThread::currentThreadId();
        });
    }

    void cleanup() { setExceptionDisplay({}); }

    void guardedSlot_data()
    {
        QTest::addColumn<Throw>("kind");
        QTest::addColumn<QStringList>("shown");
        // shown lists the messages one throwing handler is expected to produce; the EAbort rows
        // expect none.
        QTest::newRow("nothing") << Throw::Nothing << QStringList();
        QTest::newRow("abort") << Throw::Abort << QStringList();
        QTest::newRow("abort with text") << Throw::AbortWithText << QStringList();
        QTest::newRow("exception") << Throw::Exception << QStringList{"Ошибка устройства"};
        QTest::newRow("convert error") << Throw::ConvertError << QStringList{"Неверное число"};
        QTest::newRow("std::exception") << Throw::StdException << QStringList{"runtime failure"};
        QTest::newRow("anything else") << Throw::Int << QStringList{"Неизвестная ошибка"};
    }

    // Through a lambda, a member function and connectGuarded, with the signal's argument passed
    // on or dropped as the slot takes it; nothing escapes the emit.
    void guardedSlot()
    {
        QFETCH(Throw, kind);
        QFETCH(QStringList, shown);
        Thrower thrower;
        thrower.kind = kind;
        // The member function takes the signal's int, 21 here.
        QObject::connect(&thrower, &Thrower::valueChanged, &thrower, guarded(&thrower, &Thrower::onValue));
        // This lambda takes no argument, so the signal's int is dropped, and it does not touch
        // calls.
        QObject::connect(&thrower, &Thrower::valueChanged, &thrower, guarded([&] { throwIt(kind); }));
        // The doubled argument makes lastArgument 42 only if this third slot ran after the first
        // one had thrown.
        connectGuarded(&thrower, &Thrower::valueChanged, &thrower, [&](int v) { thrower.onValue(v * 2); });
        Q_EMIT thrower.valueChanged(21);
        QCOMPARE(thrower.calls, 2);
        QCOMPARE(thrower.lastArgument, 42);
        // All three slots throw the same kind once each, so the messages are the row's list three
        // times over.
        QStringList expected;
        for (int i = 0; i < 3; ++i)
            expected += shown;
        QCOMPARE(m_shown, expected);
    }

    void guardedButtonClick()
    {
        QPushButton button;
        // A real widget signal: clicked carries a bool that the lambda does not take.
        connectGuarded(&button, &QPushButton::clicked, &button, [] { throw Exception("clicked"); });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(m_shown, QStringList{"clicked"});
    }

    void runGuardedReportsWhetherItEndedNormally()
    {
        QVERIFY(runGuarded([] {}));
        // EAbort counts as an abnormal end but shows nothing, so only "x" is recorded.
        QVERIFY(!runGuarded([] { throw EAbort(); }));
        QVERIFY(!runGuarded([] { throw Exception("x"); }));
        QCOMPARE(m_shown, QStringList{"x"});
    }

    void notifyIsTheBackstop()
    {
        Thrower thrower;
        thrower.kind = Throw::Exception;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // Delivers the posted event at once, through the same path the event loop uses.
        QCoreApplication::sendPostedEvents(&thrower, QEvent::User);
        QCOMPARE(thrower.calls, 1);
        QCOMPARE(m_shown, QStringList{"Ошибка устройства"});

        thrower.kind = Throw::Abort;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::sendPostedEvents(&thrower, QEvent::User);
        QCOMPARE(thrower.calls, 2);
        // The second event ran, since calls is 2, but EAbort added no message.
        QCOMPARE(m_shown.size(), 1);
    }

    void workerThreadExceptionIsShownOnTheMainThread()
    {
        QThread *worker = QThread::create([] {
            try {
                throw Exception("from the worker");
            } catch (...) {
                // Called from the worker's catch block; the message is expected later on the main
                // thread, so QTRY_COMPARE keeps the event loop turning until it arrives, and the
                // thread id shows where it ran.
                handleCurrentException();
            }
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        // QThread::create gives a thread with no parent, so it is deleted here once it has
        // finished.
        delete worker;
        QTRY_COMPARE(m_shown, QStringList{"from the worker"});
        QCOMPARE(m_shownOn.constFirst(), QThread::currentThreadId());
    }

    void scopeGuardRunsOnEveryExit()
    {
        int runs = 0;
        {
            auto guard = finally([&] { ++runs; });
        }
        QCOMPARE(runs, 1);
        try {
            auto guard = finally([&] { ++runs; });
            throw Exception("leaving");
        } catch (const Exception &) {
        }
        QCOMPARE(runs, 2);
        {
            auto guard = finally([&] { ++runs; });
            // dismiss stops the final step from running at scope exit, so runs stays at 2.
            guard.dismiss();
        }
        QCOMPARE(runs, 2);
        // A final step that throws cannot leave the destructor: it is shown instead.
        {
            auto guard = finally([] { throw Exception("final step failed"); });
        }
        QCOMPARE(m_shown, QStringList{"final step failed"});
    }

    void defaultDisplayIsACriticalMessageBoxWithTheTitle()
    {
        // An empty function brings back the default display for this one test.
        setExceptionDisplay({});
        QApplication::setApplicationDisplayName("Тест драйвера");
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer closer;
        // The box runs its own loop inside runGuarded, so a timer polling every 10 ms reads its
        // title, text and icon and then accepts it; without it the test would wait for a click.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                box->accept();
            }
        });
        closer.start(10);
        QVERIFY(!runGuarded([] { throw Exception("Нет связи"); }));
        QCOMPARE(title, QStringLiteral("Тест драйвера"));
        QCOMPARE(text, QStringLiteral("Нет связи"));
        QCOMPARE(icon, QMessageBox::Critical);
    }
};

int main(int argc, char **argv)
{
    // Created by hand instead of with QTEST_MAIN so that the application object is a TApplication,
    // whose event delivery notifyIsTheBackstop exercises.
    TApplication app(argc, argv);
    TestExceptionGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exceptionguard.moc"
