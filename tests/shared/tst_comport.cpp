/*
 * Drives the serial port class against pseudo-terminals linked into a temporary ports folder, and
 * rebuilds the default connection parameters before each test. The tests cover line settings and
 * baud codes, name resolution, reads and writes with their time-outs, and busy, missing and
 * vanished ports. They also cover the refusal to open anything behind a link that is not a serial
 * line, or that a session holds as its controlling terminal. Who owns a terminal is read from a
 * process folder, which tests can swap for a fake one written in the kernel's stat format. Hooks
 * called at the stages of an open let tests change the link or start a session partway through.
 * Failures come back through driverErrorOf as a code and a text.
 */
#include "ComPort.h"
#include "DriverErrorOf.h"
#include "HeldChild.h"
#include "LogFile.h"
#include "MoCatalog.h"
#include "PortNames.h"
#include "PtyPair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The port number every test uses; the links tests make by hand are named COM followed by it.
const int Com = 7;

// The field tty_nr of the kernel's process entries.
quint32 ttyNr(dev_t d)
{
    // Packs a device number as tty_nr does: the low eight bits of the minor in bits 0-7, the major
    // from bit 8, and the rest of the minor from bit 20. For major 136 and minor 250 this gives
    // 250 | 136 << 8 = 0x88FA.
    return (minor(d) & 0xff) | (major(d) << 8) | ((minor(d) & ~0xffu) << 12);
}

// A process entry of a folder of processes: its stat file as the kernel writes it.
bool writeProcess(const QString &proc, int pid, const QString &command, quint32 tty)
{
    // The fields written are the pid, the command in parentheses, state S, parent 1, and then the
    // pid again as group and session, so each process written leads its own session, with tty as
    // its controlling terminal. The first arg call fills every %1 and %2, the second fills %3.
    const QString entry = proc + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat");
    QFile file(entry);
    // Returns true only when the folder exists, the file opens and at least one byte is written.
    return QDir().mkpath(QFileInfo(entry).path()) && file.open(QIODevice::WriteOnly)
           && file.write(QStringLiteral("%1 (%2) S 1 %1 %1 %3 %1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 100 0 0\n")
                             .arg(QString::number(pid), command)
                             .arg(tty)
                             .toUtf8())
                  > 0;
}

// Opens the port and reads what the far side of a terminal writes: the port reaches that terminal.
bool opensAndReads(TComPort &port, PtyPair &far)
{
    port.Open();
    if (!port.GetOpened())
        return false;
    port.SetCmdTimeout(2000);
    char c = 0;
    // The far side writes one byte, and only a port really joined to that terminal reads it back
    // within the 2000 ms time-out.
    return far.write("x") && port.ReadChar(c) && c == 'x';
}

int countInFile(const QString &name, const QByteArray &needle)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A log that cannot be opened counts as holding no match.
    return int(file.readAll().count(needle));
}

} // namespace

class TestComPort : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets a fresh ports folder and fresh parameters, so the links and settings of
        // one test do not reach the next.
        m_ports.reset(new TempPortsFolder);
        QVERIFY(m_ports->isValid());
        m_params = std::make_shared<TConnectionParams>();
        m_params->ComNumber = Com;
        // BaudRate holds a code, not a rate: code 2 is 9600 baud in the table of baudRates_data.
        m_params->BaudRate = 2;
    }

    void cleanup()
    {
        // Tests that switch the trace log on leave it on, so it is switched off here and later
        // tests write no log.
        Logger().setEnabled(false);
        Logger().setFileName(QString());
        m_ports.reset();
    }

    void baudRates_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rate");
        const int rates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
        for (int code = 0; code < 10; ++code)
            QTest::addRow("code %d", code) << code << rates[code];
        // Codes outside 0 to 9 fall back to 4800 baud, the same rate as code 1.
        QTest::newRow("12") << 12 << 4800;
        QTest::newRow("10") << 10 << 4800;
        QTest::newRow("-1") << -1 << 4800;
    }

    void baudRates()
    {
        QFETCH(int, code);
        QFETCH(int, rate);
        QCOMPARE(IntToBaudRate(code), rate);
    }

    void lineSettings_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<uint>("speed");
        QTest::newRow("1") << 1 << uint(B4800);
        QTest::newRow("12") << 12 << uint(B4800);
        QTest::newRow("6") << 6 << uint(B115200);
    }

    void lineSettings()
    {
        QFETCH(int, code);
        QFETCH(uint, speed);
        PtyPair pty(m_ports->portsFolder(), Com);
        QVERIFY(pty.isOpen());
        m_params->BaudRate = code;
        TComPort port(m_params);
        port.Open();
        QVERIFY(port.GetOpened());
        struct termios tio;
        // The settings are read through the master side of the pseudo-terminal, which reports what
        // the port set on its slave end.
        QCOMPARE(::tcgetattr(pty.masterFd(), &tio), 0);
        QCOMPARE(uint(::cfgetospeed(&tio)), speed);
        // The line must be raw: eight data bits, no parity, one stop bit, no hardware or software
        // flow control, modem lines ignored, and no echo, signals, line editing, CR translation or
        // output processing.
        QCOMPARE(uint(tio.c_cflag & CSIZE), uint(CS8));
        QCOMPARE(uint(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS)), 0u);
        QVERIFY(tio.c_cflag & CLOCAL);
        QCOMPARE(uint(tio.c_lflag & (ICANON | ECHO | ISIG)), 0u);
        QCOMPARE(uint(tio.c_iflag & (IXON | IXOFF | ICRNL)), 0u);
        QCOMPARE(uint(tio.c_oflag & OPOST), 0u);
    }

    void resolver()
    {
        const QString link = m_ports->portsFolder() + QStringLiteral("/COM3");
        // With no link in the ports folder, COMn falls back to the built-in /dev/ttyS(n-1), and
        // number 0 names no port.
        QCOMPARE(ResolveComPort(3), QStringLiteral("/dev/ttyS2"));
        QCOMPARE(ResolveComPort(0), QString());
        // A dangling link still names the port, so that a missing adapter is not replaced.
        QVERIFY(QFile::link(m_ports->configHome() + QStringLiteral("/nothing"), link));
        QCOMPARE(ResolveComPort(3), link);
        QCOMPARE(ResolveComPort(4), QStringLiteral("/dev/ttyS3"));

        // Only COM followed by a number above 0 with no leading zero counts, so COM0, COM02, COMx
        // and notes are left out. The dangling COM3 still counts, and the numbers come back
        // sorted.
        for (const char *name : {"COM12", "COM2", "COM0", "COM02", "COMx", "notes"})
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), m_ports->portsFolder() + QLatin1Char('/') + QLatin1String(name)));
        QCOMPARE(MappedComPorts(), (QList<int>{2, 3, 12}));
    }

    void exchange()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        port.Open(); // no-op when open
        port.SetCmdTimeout(2000);
        const QByteArray frame = QByteArray::fromHex("02050A1E00000013");
        port.Write(frame);
        QCOMPARE(pty.read(frame.size(), 2000), frame);

        QVERIFY(pty.write(QByteArray::fromHex("0602031100")));
        char c = 0;
        QVERIFY(port.ReadChar(c));
        QCOMPARE(c, char(0x06));
        QCOMPARE(port.Read(2), QByteArray::fromHex("0203"));
        QCOMPARE(port.ReadEx(2, 2000), QByteArray::fromHex("1100"));
        // Zero-byte reads return at once with nothing, even with a zero time-out.
        QCOMPARE(port.Read(0), QByteArray());
        QCOMPARE(port.ReadEx(0, 0), QByteArray());
    }

    void readExSlowPiecesWithinTimeout()
    {
        // Bytes that come in pieces over several command time-outs are all collected.
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        // The 30 ms command time-out is shorter than the 80 ms gaps between pieces, so only
        // ReadEx's own 5000 ms limit may end the wait.
        port.SetCmdTimeout(30);
        QThread *writer = QThread::create([&pty] {
            for (const char *piece : {"ab", "cd", "ef"}) {
                QThread::msleep(80); // paces the far side, not the test
                pty.write(piece);
            }
        });
        writer->start();
        QCOMPARE(port.ReadEx(6, 5000), QByteArray("abcdef"));
        // The writer thread is joined before the pty it uses goes out of scope.
        QVERIFY(writer->wait(5000));
        delete writer;
    }

    void readExIncompleteFailsNearTimeout()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        port.SetCmdTimeout(100);
        QVERIFY(pty.write("123456"));
        QElapsedTimer timer;
        timer.start();
        QString text;
        // Six of ten bytes arrive: the read must fail with -1 once its 400 ms have run out, with
        // at most 300 ms of slack, and must leave the port open.
        QCOMPARE(driverErrorOf([&] { port.ReadEx(10, 400); }, &text), -1);
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(text, QStringLiteral("Нет связи"));
        QVERIFY2(elapsed >= 400 && elapsed < 400 + 300, qPrintable(QString::number(elapsed)));
        QVERIFY(port.GetOpened());
    }

    void readExTimeoutZeroIsBounded()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        port.SetCmdTimeout(0);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(driverErrorOf([&] { port.ReadEx(3, 0); }), -1);
        // With both time-outs at 0, the read neither returns at once nor waits forever: it waits
        // about FallbackTimeoutMs.
        QVERIFY(timer.elapsed() >= TComPort::FallbackTimeoutMs - 50);
        QVERIFY(timer.elapsed() < TComPort::FallbackTimeoutMs + 1000);
    }

    void readExKeepsCompleteAnswer()
    {
        // The answer is complete before the deadline is looked at.
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        QVERIFY(pty.write("12345"));
        // Waits until all five bytes are queued, so the read finds the whole answer at hand
        // despite its 1 ms limit.
        QTRY_COMPARE(pty.pendingInput(), 5);
        QCOMPARE(port.ReadEx(5, 1), QByteArray("12345"));
    }

    void readBounds_data()
    {
        QTest::addColumn<int>("linkTimeout");
        QTest::addColumn<bool>("adjust");
        QTest::addColumn<int>("cmdTimeout");
        QTest::addColumn<int>("atLeast");
        QTest::addColumn<int>("below");
        // The gap after the last byte ends the read long before the command time-out.
        QTest::newRow("interval") << 50 << false << 3000 << 40 << 1500;
        // With no inter-byte interval, the read lasts the whole 400 ms command time-out. With
        // AdjustRITimeout set, the 50 ms interval no longer ends the read early, and it too runs
        // about 400 ms.
        QTest::newRow("no interval") << 0 << false << 400 << 390 << 1200;
        QTest::newRow("interval follows command") << 50 << true << 400 << 390 << 1200;
    }

    void readBounds()
    {
        QFETCH(int, linkTimeout);
        QFETCH(bool, adjust);
        QFETCH(int, cmdTimeout);
        QFETCH(int, atLeast);
        QFETCH(int, below);
        PtyPair pty(m_ports->portsFolder(), Com);
        m_params->Timeout = linkTimeout;
        m_params->AdjustRITimeout = adjust;
        TComPort port(m_params);
        port.Open();
        port.SetCmdTimeout(cmdTimeout);
        QVERIFY(pty.write("abc"));
        QTRY_COMPARE(pty.pendingInput(), 3);
        QElapsedTimer timer;
        timer.start();
        // Three of the ten bytes are queued before the clock starts, so only the wait after them
        // is measured.
        QCOMPARE(driverErrorOf([&] { port.Read(10); }), -1);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= atLeast && elapsed < below, qPrintable(QString::number(elapsed)));
    }

    void readTooFewRaises()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        port.SetCmdTimeout(100);
        QVERIFY(pty.write("12"));
        // Two bytes where three are asked for raise -1 instead of returning a short array.
        QCOMPARE(driverErrorOf([&] { port.Read(3); }), -1);
    }

    void readCharOnSilence_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("bound");
        QTest::newRow("100 ms") << 100 << 100;
        QTest::newRow("0 falls back") << 0 << int(TComPort::FallbackTimeoutMs);
    }

    void readCharOnSilence()
    {
        QFETCH(int, timeout);
        QFETCH(int, bound);
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        port.SetCmdTimeout(timeout);
        char c = 'x';
        QElapsedTimer timer;
        timer.start();
        bool got = true;
        // Silence is not an error for ReadChar: it gives code 0 and returns false after about the
        // time-out, or after FallbackTimeoutMs when the time-out is 0.
        QCOMPARE(driverErrorOf([&] { got = port.ReadChar(c); }), 0);
        QVERIFY(!got);
        QVERIFY(timer.elapsed() >= bound - 20);
        QVERIFY(timer.elapsed() < bound + 1000);
        // ReadChar2 also reports silence as false, and the port stays open after both reads.
        QVERIFY(!port.ReadChar2(c));
        QVERIFY(port.GetOpened());
    }

    void emptyWriteWritesNothing()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Write(QByteArray()); // touches nothing, not even a closed port
        QVERIFY(!port.GetOpened());
        port.Open();
        port.Write(QByteArray());
        port.Write("z");
        // Asking for two bytes yet getting only "z" shows that the empty writes sent nothing.
        QCOMPARE(pty.read(2, 500), QByteArray("z"));
    }

    void purgeDiscardsInput()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        port.SetCmdTimeout(50);
        QVERIFY(pty.write("stale"));
        char c;
        QVERIFY(port.ReadChar2(c)); // the bytes have arrived
        // ReadChar2 took the "s", so Purge must drop the remaining "tale" and the next read sees
        // only new input.
        port.Purge();
        QVERIFY(!port.ReadChar2(c));
        QVERIFY(pty.write("n"));
        QVERIFY(port.ReadChar(c));
        QCOMPARE(c, 'n');
    }

    void busyPortFailsAtOnce()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort holder(m_params);
        holder.Open();
        const QString log = m_ports->configHome() + QStringLiteral("/trace.log");
        Logger().setFileName(log);
        Logger().setEnabled(true);
        auto params = std::make_shared<TConnectionParams>(*m_params);
        params->ReconnectPort = true;
        // ReconnectPort is on, yet a busy port fails after one attempt: the log shows one open
        // error, against three for a missing port.
        TComPort second(params);
        QString text;
        // Code -3 marks a busy port, unlike the -2 of a missing or refused one.
        QCOMPARE(driverErrorOf([&] { second.Open(); }, &text), -3);
        QCOMPARE(text, QStringLiteral("СOM порт занят другим приложением"));
        QCOMPARE(countInFile(log, "open ERROR"), 1);
        QVERIFY(!second.GetOpened());
        // A failed open leaves no handle behind.
        QCOMPARE(second.HandleStr(), QByteArray("InvalidHandle"));

        // A lock held by another program counts the same.
        holder.Close();
        const int fd = ::open(QFile::encodeName(pty.linkPath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        // An exclusive flock held through another descriptor is expected to count as busy too, and
        // the open succeeds once that descriptor is closed.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        QCOMPARE(driverErrorOf([&] { second.Open(); }), -3);
        ::close(fd);
        second.Open();
        QVERIFY(second.GetOpened());
    }

    void missingPort_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::addColumn<int>("attempts");
        QTest::newRow("one attempt") << false << 1;
        QTest::newRow("three attempts") << true << 3;
    }

    void missingPort()
    {
        QFETCH(bool, reconnect);
        QFETCH(int, attempts);
        // A link to nothing: an unplugged adapter.
        QVERIFY(QFile::link(m_ports->configHome() + QStringLiteral("/gone"),
                            m_ports->portsFolder() + QStringLiteral("/COM") + QString::number(Com)));
        const QString log = m_ports->configHome() + QStringLiteral("/trace.log");
        Logger().setFileName(log);
        Logger().setEnabled(true);
        m_params->ReconnectPort = reconnect;
        TComPort port(m_params);
        QString text;
        QCOMPARE(driverErrorOf([&] { port.Open(); }, &text), -2);
        QCOMPARE(text, QStringLiteral("СOM порт недоступен"));
        // Without ReconnectPort the open is tried once, and with it three times; each try is
        // logged as an open error.
        QCOMPARE(countInFile(log, "open ERROR"), attempts);
        QVERIFY(!port.GetOpened());
    }

    // Whatever a link in the ports folder leads to, only the terminal of a serial line is
    // opened: anything else is the port's error naming the link and what it leads to, and is
    // left untouched (nothing written or locked, no wait on a FIFO).
    void onlyATerminalIsOpened_data()
    {
        QTest::addColumn<QString>("target"); // below the test's folder, else absolute
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("english");
        QTest::newRow("a regular file") << "secret" << "обычный файл" << "a regular file";
        QTest::newRow("a FIFO") << "fifo" << "канал (FIFO)" << "a pipe (FIFO)";
        QTest::newRow("a folder") << "folder" << "папка" << "a folder";
        QTest::newRow("a device that is no terminal") << "/dev/null" << "устройство другого рода" << "a device of another kind";
        QTest::newRow("a terminal that is no serial line") << "/dev/ptmx" << "устройство другого рода"
                                                           << "a device of another kind";
    }

    void onlyATerminalIsOpened()
    {
        QFETCH(QString, target);
        QFETCH(QString, kind);
        QFETCH(QString, english);
        // The file's content is compared after the refusal, to show that nothing was written to
        // it.
        const QByteArray secret = "root:$y$j9T$secret:19000:0:99999:7:::\n";
        const QString folder = m_ports->configHome();
        QFile file(folder + QStringLiteral("/secret"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(secret) == secret.size());
        file.close();
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo")).constData(), 0600), 0);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("folder")));
        const QString path = target.startsWith(QLatin1Char('/')) ? target : folder + QLatin1Char('/') + target;
        const QString link = m_ports->portsFolder() + QStringLiteral("/COM") + QString::number(Com);
        QVERIFY(QFile::link(path, link));
        m_params->ReconnectPort = true;
        TComPort port(m_params);

        QString text;
        QCOMPARE(driverErrorOf([&] { port.Open(); }, &text), -2);
        // The message names the canonical target, so a target reached through further links is
        // named as it resolves.
        const QString leadsTo = QFileInfo(path).canonicalFilePath();
        QCOMPARE(text, QStringLiteral("%1 ведет к %2: это не терминал, а %3").arg(link, leadsTo, kind));
        QVERIFY(!port.GetOpened());
        QCOMPARE(port.HandleStr(), QByteArray("InvalidHandle"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), secret);
        // The lock succeeds only if the refused open left no lock on the file.
        QCOMPARE(::flock(file.handle(), LOCK_EX | LOCK_NB), 0);

        // The guard puts back the default catalog even if a later check fails, so later tests get
        // messages in the default language.
        const auto restore = qScopeGuard([] { MoCatalog::setCurrent(MoCatalog()); });
        QVERIFY(MoCatalog::setCurrent(QStringLiteral("en")));
        QCOMPARE(driverErrorOf([&] { port.Open(); }, &text), -2);
        QCOMPARE(text, QStringLiteral("%1 leads to %2, which is not a terminal but %3").arg(link, leadsTo, english));
    }

    // A terminal that a session holds as its controlling terminal (a login, a shell, a terminal
    // window, a getty) is no port, whoever links it into the ports folder: the server, which may
    // run as root, would read what is typed there (a password) and write into it. Nothing is
    // read, written or locked; once the session has ended, the same terminal opens.
    void sessionTerminalIsRefused_data()
    {
        QTest::addColumn<bool>("byIoctl");
        QTest::addColumn<bool>("meanwhile"); // taken between the port's look at it and its opening
        QTest::newRow("the first terminal a new session opens") << false << false;
        QTest::newRow("taken by a new session with TIOCSCTTY") << true << false;
        QTest::newRow("taken while the port opens") << false << true;
    }

    void sessionTerminalIsRefused()
    {
        QFETCH(bool, byIoctl);
        QFETCH(bool, meanwhile);
        PtyPair pty(m_ports->portsFolder(), Com);
        QVERIFY(pty.isOpen());
        const QByteArray terminal = QFile::encodeName(pty.slaveName());
        // Stays -1 until the session's lambda opens the terminal.
        int held = -1; // in the session's process
        std::optional<HeldChild> shell;
        const auto startShell = [&] {
            if (shell)
                return;
            shell.emplace(
                [&] {
                    // setsid makes the child a session leader with no controlling terminal, so
                    // opening the terminal without O_NOCTTY makes it that session's controlling
                    // terminal. The ioctl row opens with O_NOCTTY and takes the terminal with
                    // TIOCSCTTY instead.
                    if (::setsid() < 0)
                        return "setsid: " + QByteArray::number(errno);
                    held = ::open(terminal.constData(), O_RDWR | O_CLOEXEC | (byIoctl ? O_NOCTTY : 0));
                    if (held < 0 || (byIoctl && ::ioctl(held, TIOCSCTTY, 0) != 0))
                        return QByteArray::number(errno);
                    pid_t session = 0;
                    // TIOCGSID confirms that the terminal now belongs to this session before the
                    // child reports it as held.
                    if (::ioctl(held, TIOCGSID, &session) != 0 || session != ::getpid())
                        return QByteArray("not its controlling terminal");
                    ::prctl(PR_SET_NAME, "login-shell");
                    return QByteArray("held");
                },
                [&] { // what was typed into the terminal and waits there to be read
                    // Reads what was typed and still waits in the queue, without blocking, so the
                    // test can show the port took none of the keystrokes.
                    QByteArray typed(64, '\0');
                    ::fcntl(held, F_SETFL, O_NONBLOCK);
                    const ssize_t n = ::read(held, typed.data(), size_t(typed.size()));
                    return typed.left(std::max<ssize_t>(n, 0));
                });
        };
        const auto noHook = qScopeGuard([] { SetComPortOpenHook({}); });
        // In the meanwhile row, the hook starts the session at the Opening stage, after the port
        // has looked at the terminal and found it free, so the open itself must catch it.
        if (meanwhile) {
            SetComPortOpenHook([&](TComPortOpenStage stage) {
                if (stage == TComPortOpenStage::Opening)
                    startShell();
            });
        } else {
            startShell();
        }
        // Seven bytes, "secret" and a carriage return, wait at the terminal as typed input.
        QVERIFY(pty.write("secret\r"));
        QTRY_COMPARE(pty.pendingInput(), 7);

        m_params->ReconnectPort = true;
        TComPort port(m_params);
        QString text;
        // The refusal text names the link, the terminal, the session's pid and the name that prctl
        // gave it.
        QCOMPARE(driverErrorOf([&] { port.Open(); }, &text), -2);
        QVERIFY(shell);
        QCOMPARE(shell->state(), QByteArray("held"));
        QCOMPARE(text, QStringLiteral("%1 ведет к %2: это терминал сеанса (процесс %3, login-shell)")
                           .arg(pty.linkPath(), pty.slaveName(), QString::number(shell->pid())));
        QVERIFY(!port.GetOpened());
        QCOMPARE(port.HandleStr(), QByteArray("InvalidHandle"));
        // Asks for one byte with no wait, so any output from the port would show up here.
        QCOMPARE(pty.read(1, 0), QByteArray()); // nothing written
        const int other = ::open(terminal.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0); // nothing locked
        ::close(other);
        QCOMPARE(shell->release(), QByteArray("secret\r")); // the keystrokes stayed the session's

        QVERIFY(opensAndReads(port, pty));
    }

    // Whose terminal it is comes from the system's folder of processes; where that folder cannot
    // tell (it is missing, cannot be read, or hides other users' processes), no terminal opens.
    void sessionsAsTheProcessFolderTellsThem_data()
    {
        QTest::addColumn<QString>("folder"); // "missing", "a file", or processes: pid:command:terminal;...
        QTest::addColumn<bool>("builtIn"); // the port is COM1, the first built-in port, else a linked terminal
        QTest::addColumn<QString>("russian"); // %1 the port, %2 the terminal, %3 the folder; empty: it opens
        QTest::addColumn<QString>("english");
        // For the built-in COM1 no link leads to the device, so the message names only the device.
        QTest::newRow("a getty on a serial console")
            << "1:init:none;4242:agetty:this" << true << "%1 - терминал сеанса (процесс 4242, agetty)"
            << "%1 is the terminal of a session (process 4242, agetty)";
        QTest::newRow("a getty on the line")
            << "1:init:none;250:sh:other;4242:agetty:this" << false
            << "%1 ведет к %2: это терминал сеанса (процесс 4242, agetty)"
            << "%1 leads to %2, the terminal of a session (process 4242, agetty)";
        // The command holds ") S 1 (", which looks like the stat fields that follow it; the row
        // expects the whole name back.
        QTest::newRow("a command with parentheses and spaces")
            << "1:init:none;77:a) S 1 (b:this" << false
            << "%1 ведет к %2: это терминал сеанса (процесс 77, a) S 1 (b)"
            << "%1 leads to %2, the terminal of a session (process 77, a) S 1 (b)";
        // Sessions on other terminals do not block this one, so the port opens.
        QTest::newRow("sessions of other terminals only") << "1:init:none;250:sh:other;251:bash:other" << false << "" << "";
        // A stat entry that cannot be read leaves the owner unknown, and an unknown owner means
        // the port is refused.
        QTest::newRow("a process whose entry cannot be read")
            << "1:init:none;250:sh:unreadable" << false
            << "%1 ведет к %2: не узнать, не терминал ли это сеанса (%3/250/stat не прочесть: это папка)"
            << "%1 leads to %2; whether it is the terminal of a session cannot be told (%3/250/stat cannot be "
               "read: a folder)";
        // This folder has no process 1, and the row expects that to read as a folder hiding other
        // users' processes.
        QTest::newRow("processes of other users hidden")
            << "250:sh:other" << false
            << "%1 ведет к %2: не узнать, не терминал ли это сеанса (папка процессов %3 скрывает процессы других "
               "пользователей)"
            << "%1 leads to %2; whether it is the terminal of a session cannot be told (the process folder %3 hides "
               "the processes of other users)";
        QTest::newRow("no folder of processes")
            << "missing" << false << "%1 ведет к %2: не узнать, не терминал ли это сеанса (нет папки процессов %3)"
            << "%1 leads to %2; whether it is the terminal of a session cannot be told (there is no process folder %3)";
        // "a file" makes the path of the process folder itself a regular file.
        QTest::newRow("a folder of processes that cannot be read")
            << "a file" << false
            << "%1 ведет к %2: не узнать, не терминал ли это сеанса (папку процессов %3 не прочесть: часть пути - "
               "файл, а не папка)"
            << "%1 leads to %2; whether it is the terminal of a session cannot be told (the process folder %3 "
               "cannot be read: a part of the path is a file, not a folder)";
    }

    void sessionsAsTheProcessFolderTellsThem()
    {
        QFETCH(QString, folder);
        QFETCH(bool, builtIn);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        PtyPair pty(m_ports->portsFolder(), Com);
        QVERIFY(pty.isOpen());
        // COM1 resolves to /dev/ttyS0 when no link exists, and the test skips where that device is
        // missing.
        const QString terminal = builtIn ? QStringLiteral("/dev/ttyS0") : pty.slaveName();
        struct stat st;
        if (::stat(QFile::encodeName(terminal).constData(), &st) != 0)
            QSKIP("no built-in serial port here");
        if (builtIn)
            m_params->ComNumber = 1;
        const QString port = builtIn ? terminal : pty.linkPath();
        const QString proc = m_ports->configHome() + QStringLiteral("/proc");
        if (folder == QLatin1String("a file")) {
            QFile file(proc);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (folder != QLatin1String("missing")) {
            for (const QString &process : folder.split(';')) {
                const QStringList parts = process.split(':');
                // An "unreadable" process gets a folder where its stat file would be, so reading
                // it fails.
                if (parts.at(2) == QLatin1String("unreadable")) {
                    QVERIFY(QDir().mkpath(proc + QLatin1Char('/') + parts.at(0) + QStringLiteral("/stat")));
                    continue;
                }
                // "this" is the device number of the port's terminal, "other" that of an unrelated
                // pty at 136:250, and "none" is 0, meaning no terminal.
                const quint32 tty = parts.at(2) == QLatin1String("this")    ? ttyNr(st.st_rdev)
                                    : parts.at(2) == QLatin1String("other") ? ttyNr(makedev(136, 250))
                                                                            : 0;
                QVERIFY(writeProcess(proc, parts.at(0).toInt(), parts.at(1), tty));
            }
        }
        const QString oldProc = ProcFolder();
        // The port reads sessions from the swapped folder, and the guard restores the real one
        // however the test ends.
        SetProcFolder(proc);
        const auto restoreProc = qScopeGuard([&] { SetProcFolder(oldProc); });
        TComPort com(m_params);
        if (russian.isEmpty()) {
            com.Open();
            QVERIFY(com.GetOpened());
            return;
        }
        const auto expected = [&](QString text) {
            return text.replace(QLatin1String("%1"), port)
                .replace(QLatin1String("%2"), terminal)
                .replace(QLatin1String("%3"), proc);
        };
        QString text;
        QCOMPARE(driverErrorOf([&] { com.Open(); }, &text), -2);
        QCOMPARE(text, expected(russian));
        QVERIFY(!com.GetOpened());
        const auto restore = qScopeGuard([] { MoCatalog::setCurrent(MoCatalog()); });
        QVERIFY(MoCatalog::setCurrent(QStringLiteral("en")));
        QCOMPARE(driverErrorOf([&] { com.Open(); }, &text), -2);
        QCOMPARE(text, expected(english));
    }

    // A link changed while the port looks at what it leads to: the refusal names what was looked
    // at and refused, not what the link leads to by the time the message is written.
    void refusalNamesWhatWasLookedAt_data()
    {
        QTest::addColumn<QString>("first"); // what the link leads to when the port looks: "file" or "session"
        QTest::addColumn<QString>("refusal"); // %1 the link, %2 what it led to
        QTest::newRow("a file") << "file" << "%1 ведет к %2: это не терминал, а обычный файл";
        QTest::newRow("a session's terminal") << "session" << "%1 ведет к %2: это терминал сеанса (процесс 4242, agetty)";
    }

    void refusalNamesWhatWasLookedAt()
    {
        QFETCH(QString, first);
        QFETCH(QString, refusal);
        PtyPair session(m_ports->portsFolder(), Com);
        QVERIFY(session.isOpen());
        QTemporaryDir otherFolder;
        // A second, free pty, linked in another folder, so the hook can point the link at a
        // terminal that no session holds.
        PtyPair free(otherFolder.path(), 1);
        QVERIFY(free.isOpen());
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(session.slaveName()).constData(), &st), 0);
        const QString proc = m_ports->configHome() + QStringLiteral("/proc");
        QVERIFY(writeProcess(proc, 1, QStringLiteral("init"), 0));
        // In the fake process folder, process 4242 leads a session on the first pty's terminal, so
        // that terminal is refused.
        QVERIFY(writeProcess(proc, 4242, QStringLiteral("agetty"), ttyNr(st.st_rdev)));
        const QString oldProc = ProcFolder();
        SetProcFolder(proc);
        const auto restoreProc = qScopeGuard([&] { SetProcFolder(oldProc); });

        const QString link = session.linkPath();
        QString target = session.slaveName();
        if (first == QLatin1String("file")) {
            QFile file(m_ports->configHome() + QStringLiteral("/secret"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // In the file row, an empty regular file replaces the link's target, named by its
            // canonical path just as the message names it.
            target = QFileInfo(file).canonicalFilePath();
            QVERIFY(QFile::remove(link) && QFile::link(target, link));
        }
        const auto noHook = qScopeGuard([] { SetComPortOpenHook({}); });
        SetComPortOpenHook([&](TComPortOpenStage stage) {
            // At the Looked stage the port has already judged the target, so swapping the link now
            // checks that the refusal reports what was judged.
            if (stage == TComPortOpenStage::Looked) {
                QFile::remove(link);
                QFile::link(free.slaveName(), link);
            }
        });
        TComPort port(m_params);
        QString text;
        QCOMPARE(driverErrorOf([&] { port.Open(); }, &text), -2);
        QCOMPARE(text, refusal.arg(link, target));
        // The link did change: it now opens the free terminal.
        SetComPortOpenHook({});
        QVERIFY(opensAndReads(port, free));
    }

    void ioOnClosedPortRaises()
    {
        TComPort port(m_params);
        char c;
        // Reads on a port that was never opened raise -1, while ReadChar2 is called bare and must
        // just return false.
        QCOMPARE(driverErrorOf([&] { port.ReadChar(c); }), -1);
        QCOMPARE(driverErrorOf([&] { port.Read(1); }), -1);
        QVERIFY(!port.ReadChar2(c));
    }

    void farSideCloseDuringRead()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        port.SetCmdTimeout(5000);
        QThread *closer = QThread::create([&pty] {
            QThread::msleep(100); // lets the read start waiting
            // vanish closes the far side while ReadEx waits, so the read must fail well before its
            // 5000 ms and leave the port closed.
            pty.vanish();
        });
        closer->start();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(driverErrorOf([&] { port.ReadEx(4, 5000); }), -1);
        QVERIFY(timer.elapsed() < 4000);
        QVERIFY(closer->wait(5000));
        delete closer;
        QVERIFY(!port.GetOpened());

        // The same object opens again once the terminal is back behind the link.
        QVERIFY(pty.reappear());
        port.Open();
        QVERIFY(port.GetOpened());
        QVERIFY(pty.write("ok"));
        QCOMPARE(port.ReadEx(2, 2000), QByteArray("ok"));
    }

    void farSideCloseBetweenCommands()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        pty.vanish();
        // The watch or the hang-up closes the port from the event loop, between commands.
        QTRY_VERIFY(!port.GetOpened());

        // While nothing is back behind the link, opening fails as for a missing port.
        QCOMPARE(driverErrorOf([&] { port.Open(); }), -2);

        QVERIFY(pty.reappear());
        port.Open();
        QVERIFY(port.GetOpened());
        port.SetCmdTimeout(1000);
        port.Write("ping");
        QCOMPARE(pty.read(4, 2000), QByteArray("ping"));
    }

    void openNoticesHangUpWithoutEventLoop()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        pty.vanish();
        QVERIFY(pty.reappear());
        // No event has been processed: Open itself sees the old device gone and opens the new one.
        port.Open();
        QVERIFY(port.GetOpened());
        // DevicePath reports the link, not the terminal behind it.
        QCOMPARE(port.DevicePath(), pty.linkPath());
        port.SetCmdTimeout(1000);
        port.Write("x");
        QCOMPARE(pty.read(1, 2000), QByteArray("x"));
    }

    void writeReopensAfterFailure()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        port.Open();
        pty.vanish();
        QVERIFY(pty.reappear());
        port.SetCmdTimeout(1000);
        // The first attempt meets the hang-up; the port is reopened behind the link and the data
        // written once more.
        port.Write("again");
        QCOMPARE(pty.read(5, 2000), QByteArray("again"));
    }

    void sharedParamsSeenAtOnce()
    {
        PtyPair pty(m_ports->portsFolder(), Com);
        TComPort port(m_params);
        // The parameters are shared, so a change made after construction is seen by the next Open:
        // COM8 has nothing behind it and fails with -2.
        m_params->ComNumber = Com + 1; // nothing there
        QCOMPARE(driverErrorOf([&] { port.Open(); }), -2);
        m_params->ComNumber = Com;
        port.Open();
        QVERIFY(port.GetOpened());
    }

private:
    // Owns the temporary folder that holds the COM links and the test's config home; it is
    // replaced in init and dropped in cleanup.
    std::unique_ptr<TempPortsFolder> m_ports;
    // Shared with each TComPort a test builds, so changes made after construction reach the port.
    TConnectionParamsPtr m_params;
};

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
