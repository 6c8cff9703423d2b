/*
 * Runs the service queries against a fake status backend. Before each test, init fills the fake
 * with three installed services and installs it, and cleanup removes it so no backend outlives a
 * test. The query rows compare the state number and the installed and running flags for each name.
 * A separate test makes the fake fail.
 */
#include "ServiceManager.h"
#include "FakeServiceStatus.h"
#include "ServiceStatus.h"

#include <QtTest>

#include <stdexcept>

namespace {

using FakeBackend = FakeServiceStatus;

// Builds the fake's entry for one service from the three fields it reports.
ServiceStatus status(bool installed, bool running, int state)
{
    ServiceStatus s;
    s.installed = installed;
    s.running = running;
    s.state = state;
    return s;
}

} // namespace

class TestServiceManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_backend = std::make_shared<FakeBackend>();
        m_backend->services.insert(QStringLiteral("Running"), status(true, true, 4));
        m_backend->services.insert(QStringLiteral("Stopped"), status(true, false, 1));
        m_backend->services.insert(QStringLiteral("Starting"), status(true, false, 2));
        setServiceStatusBackend(m_backend);
    }

    void cleanup()
    {
        setServiceStatusBackend(nullptr);
    }

    void query_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("running");
        QTest::newRow("running") << "Running" << 4 << true << true;
        QTest::newRow("stopped") << "Stopped" << 1 << true << false;
        QTest::newRow("start pending") << "Starting" << 2 << true << false;
        // A name the fake doesn't hold reports the same state as the stopped row, with neither
        // flag set.
        QTest::newRow("not installed") << "Pontarel" << 1 << false << false;
    }

    void query()
    {
        QFETCH(QString, name);
        QFETCH(int, state);
        QFETCH(bool, installed);
        QFETCH(bool, running);
        QCOMPARE(ServiceGetStatus(name), state);
        QCOMPARE(ServiceInstalled(name), installed);
        QCOMPARE(ServiceRunning(name), running);
        // The fake records every name it is asked for, which shows the query reached the installed
        // backend.
        QVERIFY(m_backend->asked.contains(name));
    }

    void failureMeansStopped()
    {
        // While the fake fails, even the running service reads as the stopped state, not installed
        // and not running.
        m_backend->fail = true;
        QCOMPARE(ServiceGetStatus(QStringLiteral("Running")), 1);
        QVERIFY(!ServiceInstalled(QStringLiteral("Running")));
        QVERIFY(!ServiceRunning(QStringLiteral("Running")));
    }

private:
    std::shared_ptr<FakeBackend> m_backend;
};

QTEST_GUILESS_MAIN(TestServiceManager)
#include "tst_servicemanager.moc"
