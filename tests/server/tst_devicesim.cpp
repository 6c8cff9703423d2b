// The simulated device that the README offers for manual runs, started as its users start it: a
// server running as another member of the serial ports' group opens its terminal, as it opens a
// serial device. It ends as its users end it (Ctrl+C or a kill), cleanly.

#include "ComPort.h"
#include "InAnotherProcess.h"
#include "OtherProgram.h"
#include "PortNames.h"
#include "PtyPair.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The group's id; -1 when the system has no such group.
gid_t groupId(const char *name)
{
    const struct group *group = ::getgrnam(name);
    return group ? group->gr_gid : gid_t(-1);
}

bool memberOf(gid_t group)
{
    QList<gid_t> groups(::getgroups(0, nullptr));
    groups.resize(::getgroups(int(groups.size()), groups.data()));
    return ::getegid() == group || groups.contains(group);
}

} // namespace

class DeviceSimTest : public QObject
{
    Q_OBJECT

private slots:
    void terminalIsOpenToTheGroup()
    {
        const gid_t dialout = groupId(ComPortsGroup);
        if (dialout == gid_t(-1))
            QSKIP("the system has no group dialout");
        TempPortsFolder ports;
        QVERIFY(ports.isValid());
        QCOMPARE(::chmod(QFile::encodeName(ports.configHome()).constData(), 0755), 0);
        OtherProgram sim(OtherProgram::Command{QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/devicesim"),
                          {QStringLiteral("--ports-folder"), ports.portsFolder(), QStringLiteral("-c"), QStringLiteral("3"),
                           QStringLiteral("-q")}});
        QVERIFY2(sim.started(), qPrintable(sim.errorString()));
        // "devicesim: protocol 0 on /dev/pts/<n>, linked as <folder>/COM3"
        const QByteArray line = sim.line();
        const qsizetype on = line.indexOf(" on "), linked = line.indexOf(", linked as ");
        QVERIFY2(on > 0 && linked > on, line.constData());
        const QByteArray terminal = line.mid(on + 4, linked - on - 4);

        if (::geteuid() != 0 && !memberOf(dialout)) {
            // Not allowed to give it to the group: it says how.
            QVERIFY2(sim.stop(), qPrintable(sim.ending()));
            QVERIFY(sim.errors().contains("sudo chgrp dialout " + terminal));
            return;
        }
        struct stat st;
        QCOMPARE(::stat(terminal.constData(), &st), 0);
        QCOMPARE(st.st_gid, dialout);
        QCOMPARE(st.st_mode & 0777, mode_t(0660));
        if (::geteuid() != 0) {
            QVERIFY2(sim.stop(), qPrintable(sim.ending()));
            return;
        }

        // A server running as another member of the group.
        const pid_t pid = forkChild();
        if (pid == 0) {
            int code = 3;
            if (::setgroups(1, &dialout) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
                try {
                    auto params = std::make_shared<TConnectionParams>();
                    params->ComNumber = 3;
                    TComPort port(params);
                    port.Open();
                    code = port.GetOpened() ? 0 : 1;
                } catch (...) {
                    code = 2;
                }
            }
            endForkedChild(code);
        }
        checkForkedChildEnds(pid, __FILE__, __LINE__);
        QVERIFY2(sim.stop(), qPrintable(sim.ending()));
    }
};

QTEST_GUILESS_MAIN(DeviceSimTest)
#include "tst_devicesim.moc"
