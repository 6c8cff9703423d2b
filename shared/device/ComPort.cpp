#include "ComPort.h"

#include "DriverError.h"
#include "MoCatalog.h"
#include "PortNames.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::function<void(TComPortOpenStage)> openHook;

struct Rate
{
    int rate;
    speed_t speed;
};

const Rate Rates[] = {
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

speed_t speedOf(int rate)
{
    for (const Rate &r : Rates) {
        if (r.rate == rate)
            return r.speed;
    }
    return B4800;
}

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

int boundOf(int ms)
{
    return ms > 0 ? ms : TComPort::FallbackTimeoutMs;
}

// A vanished device: pty slaves give EIO once their master is closed, USB adapters ENODEV/ENXIO.
bool isRemoval(int err)
{
    return err == EIO || err == ENODEV || err == ENXIO;
}

// Whether a character device is the terminal of a serial line, told from its numbers before
// anything opens it: opening some devices acts by itself (a watchdog starts counting).
bool isSerialTerminal(dev_t device)
{
    const unsigned maj = major(device);
    const unsigned min = minor(device);
    // Pseudo-terminals (the device simulator's), which the kernel does not list under /sys.
    if (maj >= 136 && maj <= 143)
        return true;
    // Virtual consoles, /dev/tty, /dev/console, /dev/ptmx: terminals, but no serial lines.
    if ((maj == 4 && min < 64) || maj == 5)
        return false;
    // Built-in ports, ttyACM*, ttyUSB*; other serial drivers through their class.
    if (maj == 4 || maj == 166 || maj == 188)
        return true;
    char target[256];
    const QByteArray entry = QStringLiteral("/sys/dev/char/%1:%2/subsystem").arg(maj).arg(min).toLatin1();
    const ssize_t n = ::readlink(entry.constData(), target, sizeof target);
    return n > 0 && QByteArray(target, n).endsWith("/tty");
}

QString kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return MoCatalog::tr_("обычный файл");
    if (S_ISDIR(mode))
        return MoCatalog::tr_("папка");
    if (S_ISFIFO(mode))
        return MoCatalog::tr_("канал (FIFO)");
    if (S_ISSOCK(mode))
        return MoCatalog::tr_("сокет");
    if (S_ISBLK(mode))
        return MoCatalog::tr_("блочное устройство");
    return MoCatalog::tr_("устройство другого рода");
}

// What path led to when it was opened as fd (a link in the ports folder may have been changed
// since): the file the kernel holds open; empty where path named that file itself, or where the
// folder of processes cannot tell.
QString targetSeen(const QString &path, int fd)
{
    char buffer[4096];
    const QByteArray entry = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    const ssize_t n = ::readlink(entry.constData(), buffer, sizeof buffer);
    const QString target = n > 0 ? QFile::decodeName(QByteArray(buffer, n)) : QString();
    return target == QFileInfo(path).absoluteFilePath() ? QString() : target;
}

QString notATerminal(const QString &path, const QString &target, mode_t mode)
{
    if (target.isEmpty())
        return MoCatalog::tr_("%1 - не терминал, а %2").arg(path, kindOf(mode));
    return MoCatalog::tr_("%1 ведет к %2: это не терминал, а %3").arg(path, target, kindOf(mode));
}

// Who holds a terminal as the controlling terminal of a session (a login, a shell, a terminal
// window, a getty on a serial console), as the system's folder of processes tells.
struct SessionOfTerminal
{
    pid_t pid = 0;   // 0: no process holds it
    QString process; // ProcessText
    QString unknown; // why it cannot be told, else empty
};

// A device number as the kernel writes it into the field tty_nr of /proc/<pid>/stat.
quint64 ttyNumber(dev_t device)
{
    const quint64 maj = major(device);
    const quint64 min = minor(device);
    return (min & 0xff) | (maj << 8) | ((min & ~quint64(0xff)) << 12);
}

// The process's command and tty_nr from the text of its /proc/<pid>/stat; false for a text of
// another layout. The command stands in parentheses and may itself hold any character.
bool parseStat(QByteArrayView stat, QByteArrayView &command, quint64 &tty)
{
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    command = stat.sliced(open + 1, close - open - 1);
    // After the command: state, parent, process group, session, tty_nr.
    const char *p = stat.data() + close + 1;
    const char *const end = stat.data() + stat.size();
    for (int field = 0;; ++field) {
        while (p < end && *p == ' ')
            ++p;
        const char *const start = p;
        while (p < end && *p != ' ' && *p != '\n')
            ++p;
        if (p == start)
            return false;
        if (field == 4) {
            qint64 value = 0;
            const auto [last, error] = std::from_chars(start, p, value);
            tty = quint64(value) & 0xffffffffu;
            return error == std::errc() && last == p;
        }
    }
}

SessionOfTerminal sessionOf(dev_t device)
{
    SessionOfTerminal result;
    const QString folder = ProcFolder();
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        const int err = errno;
        result.unknown = err == ENOENT ? MoCatalog::tr_("нет папки процессов %1").arg(folder)
                                       : MoCatalog::tr_("папку процессов %1 не прочесть: %2").arg(folder, SystemErrorText(err));
        return result;
    }
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    const int dirFd = ::dirfd(dir);
    char stat[1024];
    qsizetype size = 0;
    // 0, or the errno that kept the entry of the process from being read into stat.
    const auto readStat = [dirFd, &stat, &size](const char *pid) {
        char entry[NAME_MAX + 8];
        std::snprintf(entry, sizeof entry, "%s/stat", pid);
        const int fd = ::openat(dirFd, entry, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        ssize_t n;
        do
            n = ::read(fd, stat, sizeof stat);
        while (n < 0 && errno == EINTR);
        const int err = n < 0 ? errno : 0;
        ::close(fd);
        size = n > 0 ? n : 0;
        return err;
    };
    // The first process is in every view of the processes: where it cannot be read, the folder
    // hides the processes of other users, and one of theirs could hold the terminal.
    if (readStat("1") != 0)
        return {0, {}, MoCatalog::tr_("папка процессов %1 скрывает процессы других пользователей").arg(folder)};
    const quint64 wanted = ttyNumber(device);
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                result.unknown = MoCatalog::tr_("папку процессов %1 не прочесть: %2").arg(folder, SystemErrorText(errno));
            return result;
        }
        const char *pid = entry->d_name;
        if (*pid < '1' || *pid > '9')
            continue;
        const int err = readStat(pid);
        // A process that ended meanwhile holds nothing.
        if (err == ENOENT || err == ESRCH || (err == 0 && size == 0))
            continue;
        if (err != 0) {
            result.unknown = MoCatalog::tr_("%1 не прочесть: %2")
                                 .arg(folder + QLatin1Char('/') + QLatin1String(pid) + QStringLiteral("/stat"),
                                      SystemErrorText(err));
            return result;
        }
        QByteArrayView command;
        quint64 tty = 0;
        if (parseStat(QByteArrayView(stat, size), command, tty) && tty == wanted && tty != 0) {
            result.pid = pid_t(std::atoi(pid));
            result.process = ProcessText(result.pid, command);
            return result;
        }
    }
}

// The refusal of a terminal that a session holds, or of which that cannot be told; empty for
// a terminal that no session holds. target: what path led to (targetSeen).
QString sessionRefusal(const QString &path, const QString &target, dev_t device)
{
    const SessionOfTerminal session = sessionOf(device);
    if (!session.unknown.isEmpty()) {
        if (target.isEmpty())
            return MoCatalog::tr_("%1: не узнать, не терминал ли это сеанса (%2)").arg(path, session.unknown);
        return MoCatalog::tr_("%1 ведет к %2: не узнать, не терминал ли это сеанса (%3)")
            .arg(path, target, session.unknown);
    }
    if (session.pid == 0)
        return {};
    if (target.isEmpty())
        return MoCatalog::tr_("%1 - терминал сеанса (%2)").arg(path, session.process);
    return MoCatalog::tr_("%1 ведет к %2: это терминал сеанса (%3)").arg(path, target, session.process);
}

// Opens path for reading and writing when it leads to the terminal of a serial line that no
// session holds as its controlling terminal, whatever a link in the ports folder was made to
// lead to: the keystrokes typed into someone's shell would reach the port's user, and the
// port's writes that shell. What it leads to is looked at through a descriptor that can neither
// read nor write (it opens no device and waits for no FIFO), and opened through that
// descriptor, so that a link changed meanwhile cannot slip in another file; the open descriptor
// is looked at once more before anything is read, written, locked or set. Returns the
// descriptor; else -1 with err set, or with refusal set for a file that is no such terminal.
int openTerminal(const QString &path, int &err, QString &refusal)
{
    const QByteArray native = QFile::encodeName(path);
    const int probe = ::open(native.constData(), O_PATH | O_CLOEXEC);
    if (probe < 0) {
        err = errno;
        return -1;
    }
    struct stat seen;
    if (::fstat(probe, &seen) != 0) {
        err = errno;
        ::close(probe);
        return -1;
    }
    // What was looked at is what a refusal names.
    const QString target = targetSeen(path, probe);
    if (openHook)
        openHook(TComPortOpenStage::Looked);
    if (!S_ISCHR(seen.st_mode) || !isSerialTerminal(seen.st_rdev)) {
        ::close(probe);
        refusal = notATerminal(path, target, seen.st_mode);
        return -1;
    }
    refusal = sessionRefusal(path, target, seen.st_rdev);
    if (!refusal.isEmpty()) {
        ::close(probe);
        return -1;
    }
    if (openHook)
        openHook(TComPortOpenStage::Opening);
    const int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // Without /proc no terminal gets this far (see sessionRefusal).
    const int fd = ::open((QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(probe)).constData(), flags);
    err = errno;
    ::close(probe);
    if (fd < 0)
        return -1;
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != seen.st_rdev || !::isatty(fd)) {
        refusal = notATerminal(path, targetSeen(path, fd), opened.st_mode);
        ::close(fd);
        return -1;
    }
    // A session may have taken it meanwhile.
    refusal = sessionRefusal(path, target, opened.st_rdev);
    if (!refusal.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void SetComPortOpenHook(std::function<void(TComPortOpenStage)> hook)
{
    openHook = std::move(hook);
}

int IntToBaudRate(int code)
{
    if (code < 0 || code >= int(std::size(Rates)))
        return 4800;
    return Rates[code].rate;
}

int BaudRateToInt(int rate)
{
    for (size_t i = 0; i < std::size(Rates); ++i) {
        if (Rates[i].rate == rate)
            return int(i);
    }
    return -1;
}

TComPort::TComPort(TConnectionParamsPtr params)
    : m_params(params ? std::move(params) : std::make_shared<TConnectionParams>()),
      m_notification(std::make_unique<TDeviceNotification>())
{
    m_notification->OnDeviceChange = [this](int code) { DeviceChanged(code); };
}

TComPort::~TComPort()
{
    Close();
}

bool TComPort::GetOpened() const
{
    return m_handle >= 0;
}

void TComPort::Open()
{
    if (m_handle >= 0 && !DeviceGone())
        return;

    m_logger.Debug(QStringLiteral("Open COM") + QString::number(m_params->ComNumber));
    QString path;
    try {
        path = ResolveComPort(m_params->ComNumber);
    } catch (const EDriverError &e) {
        // The ports folder cannot say which device the number means: nothing is opened.
        m_handleStr = "InvalidHandle";
        m_logger.Error(e.message());
        throw;
    }
    m_logger.Debug(QStringLiteral("CreateHandle ") + path);
    const int attempts = m_params->ReconnectPort ? MaxOpenAttempts : 1;
    for (int attempt = 1;; ++attempt) {
        int err = ENOENT;
        QString refusal;
        int fd = path.isEmpty() ? -1 : openTerminal(path, err, refusal);
        if (!refusal.isEmpty()) {
            m_handleStr = "InvalidHandle";
            m_logger.Error(refusal);
            RaiseError(E_PORTUNAVAILABLE, refusal);
        }
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            err = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            m_handle = fd;
            break;
        }
        m_handleStr = "InvalidHandle";
        m_logger.Error(QString::asprintf("open ERROR: 0x%.8x, %s", unsigned(err), qPrintable(errorText(err))));
        if (err == EBUSY)
            RaiseError(E_PORTBUSY, SPortBusy());
        if (attempt >= attempts)
            RaiseError(E_PORTUNAVAILABLE, SPortUnavailable());
    }
    m_handleStr = QByteArray::number(m_handle);
    m_devicePath = path;
    // Keeps out programs that do not take the lock (ignored for root and where unsupported).
    ::ioctl(m_handle, TIOCEXCL);
    std::fill(std::begin(m_lineCounters), std::end(m_lineCounters), 0);
    try {
        SetLineParams();
    } catch (...) {
        Close(); // no half-configured port stays open
        throw;
    }
    if (!m_notification->Install(path)) {
        const int err = errno;
        m_logger.Error(QString::asprintf("Device Notification not assigned: %d, %s", err, qPrintable(errorText(err))));
    }
    LogLineErrors(); // takes the counters' starting point
}

void TComPort::SetLineParams()
{
    struct termios tio;
    if (::tcgetattr(m_handle, &tio) != 0)
        RaiseLastError("tcgetattr", errno);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = speedOf(IntToBaudRate(m_params->BaudRate));
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(m_handle, TCSANOW, &tio) != 0)
        RaiseLastError("tcsetattr", errno);
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(m_handle, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        RaiseLastError("TIOCMBIC", errno);
}

void TComPort::Close()
{
    m_logger.Debug(QStringLiteral("Close"));
    m_logger.Debug(QStringLiteral("Close.1"));
    if (m_handle < 0)
        return;
    m_notification->Uninstall();
    m_logger.Debug(QStringLiteral("Close.2"));
    ::ioctl(m_handle, TIOCNXCL);
    ::close(m_handle);
    m_logger.Debug(QStringLiteral("Close.3"));
    m_handle = -1;
    m_handleStr = "Invalid Handle";
    m_devicePath.clear();
}

void TComPort::SetCmdTimeout(int value)
{
    m_logger.Debug(QStringLiteral("SetCmdTimeout ") + QString::number(value));
    m_cmdTimeout = value;
    m_readInterval = m_params->AdjustRITimeout ? value : m_params->Timeout;
    m_writePerByte = m_params->Timeout;
}

int TComPort::ReadTotalMs() const
{
    return boundOf(m_cmdTimeout);
}

void TComPort::DrainOutput()
{
    // Bytes already written (the last command's ACK, typically) still have to reach the line:
    // discarding them makes the device repeat its answer or miss the next handshake. A line
    // without flow control sends them within their character time; the bound keeps a stuck
    // line (an adapter that never sends) from holding the port; what it could not send is
    // discarded then.
    int queued = 0;
    if (::ioctl(m_handle, TIOCOUTQ, &queued) != 0 || queued <= 0)
        return;
    const qint64 usPerChar = 10'000'000LL / IntToBaudRate(m_params->BaudRate);
    const qint64 boundUs = 2 * usPerChar * queued + qint64(DrainMarginMs) * 1000;
    QElapsedTimer timer;
    timer.start();
    while (queued > 0 && timer.nsecsElapsed() / 1000 < boundUs) {
        ::usleep(useconds_t(std::clamp<qint64>(usPerChar * queued, 100, 5000)));
        if (::ioctl(m_handle, TIOCOUTQ, &queued) != 0)
            return;
    }
    if (queued > 0) {
        m_logger.Error(QStringLiteral("Purge: %1 bytes not sent, discarded").arg(queued));
        ::tcflush(m_handle, TCOFLUSH);
    }
}

void TComPort::Purge()
{
    m_logger.Debug(QStringLiteral("Purge"));
    for (int attempt = 1;; ++attempt) {
        if (m_handle >= 0) {
            DrainOutput();
            if (::tcflush(m_handle, TCIFLUSH) == 0)
                return;
        }
        const int err = m_handle >= 0 ? errno : EBADF;
        if (attempt >= 3)
            RaiseLastError("tcflush", err);
        LogLineErrors();
        Close();
        Open();
    }
}

bool TComPort::WriteOnce(const QByteArray &data, int &err)
{
    if (m_handle < 0) {
        err = EBADF;
        return false;
    }
    const qint64 perByte = m_writePerByte;
    const qint64 bound = perByte > 0 ? perByte * data.size() : FallbackTimeoutMs;
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_handle, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            err = errno;
            if (isRemoval(err))
                DeviceVanished("write");
            return false;
        }
        const qint64 left = bound - timer.elapsed();
        if (left <= 0) {
            err = ETIMEDOUT;
            return false;
        }
        struct pollfd pfd = {m_handle, POLLOUT, 0};
        const int r = ::poll(&pfd, 1, int(left));
        if (r < 0 && errno != EINTR) {
            err = errno;
            return false;
        }
        if (r > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLOUT)) {
            err = EIO;
            DeviceVanished("write");
            return false;
        }
    }
    return true;
}

void TComPort::Write(const QByteArray &data)
{
    m_logger.Debug(QStringLiteral("Write"));
    if (data.isEmpty())
        return;
    int err = 0;
    if (WriteOnce(data, err))
        return;
    Close();
    Open();
    if (!WriteOnce(data, err))
        RaiseLastError("write", err);
}

bool TComPort::ReadBytes(char *buffer, int count, int totalMs, int &got, int &err)
{
    got = 0;
    if (m_handle < 0) {
        err = EBADF;
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    qint64 lastByte = 0;
    bool hungUp = false;
    while (got < count) {
        const ssize_t n = ::read(m_handle, buffer + got, size_t(count - got));
        if (n > 0) {
            got += int(n);
            lastByte = timer.elapsed();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            err = errno;
            if (isRemoval(err))
                DeviceVanished("read");
            return false;
        }
        if (hungUp) {
            // What was left before the hang-up has been read.
            err = EIO;
            DeviceVanished("read");
            return false;
        }
        const qint64 now = timer.elapsed();
        qint64 wait = qint64(totalMs) - now;
        if (got > 0 && m_readInterval > 0)
            wait = std::min(wait, lastByte + m_readInterval - now);
        if (wait <= 0)
            return true;
        struct pollfd pfd[2] = {{m_handle, POLLIN, 0}, {m_notification->FileDescriptor(), POLLIN, 0}};
        const int r = ::poll(pfd, m_notification->Installed() ? 2 : 1, int(wait));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (r == 0)
            continue; // the bounds are checked again above
        if (pfd[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hungUp = true;
            continue;
        }
        if (pfd[0].revents & POLLIN)
            continue;
        if (m_notification->Installed() && (pfd[1].revents & POLLIN) && m_notification->Check()) {
            err = ENODEV;
            return false;
        }
    }
    return true;
}

QByteArray TComPort::Read(int count)
{
    m_logger.Debug(QStringLiteral("Read"));
    if (count <= 0)
        return {};
    QByteArray result(count, '\0');
    int got = 0;
    int err = 0;
    if (!ReadBytes(result.data(), count, ReadTotalMs(), got, err))
        RaiseLastError("read", err);
    if (got < count)
        RaiseLastError("read", ETIMEDOUT);
    return result;
}

QByteArray TComPort::ReadEx(int count, int timeout)
{
    m_logger.Debug(QStringLiteral("Read"));
    if (count <= 0)
        return {};
    const qint64 bound = boundOf(timeout);
    QElapsedTimer timer;
    timer.start();
    QByteArray result(count, '\0');
    int total = 0;
    for (;;) {
        // A complete answer counts even when its last byte came at the deadline.
        if (total >= count)
            break;
        const qint64 left = bound - timer.elapsed();
        if (left <= 0) {
            m_logger.Error(QStringLiteral("ReadEx timeout: %1 of %2 bytes").arg(total).arg(count));
            RaiseError(E_NOCONNECTION, SNoConnection());
        }
        int got = 0;
        int err = 0;
        const bool ok = ReadBytes(result.data() + total, count - total,
                                  int(std::min<qint64>(left, ReadTotalMs())), got, err);
        total += got;
        if (!ok && got == 0)
            RaiseLastError("read", err);
    }
    return result;
}

bool TComPort::ReadChar(char &c)
{
    m_logger.Debug(QStringLiteral("ReadChar"));
    int got = 0;
    int err = 0;
    if (!ReadBytes(&c, 1, ReadTotalMs(), got, err))
        RaiseLastError("read", err);
    if (got == 0) {
        LogLineErrors();
        return false;
    }
    return true;
}

bool TComPort::ReadChar2(char &c)
{
    m_logger.Debug(QStringLiteral("ReadChar2"));
    int got = 0;
    int err = 0;
    return ReadBytes(&c, 1, ReadTotalMs(), got, err) && got == 1;
}

void TComPort::RaiseLastError(const char *operation, int err)
{
    m_logger.Error(QString::asprintf("%s ERROR: 0x%.8x, %s", operation, unsigned(err), qPrintable(errorText(err))));
    LogLineErrors();
    RaiseError(E_NOCONNECTION, SNoConnection());
}

void TComPort::LogLineErrors()
{
    if (m_handle < 0)
        return;
    struct serial_icounter_struct icount;
    std::memset(&icount, 0, sizeof icount);
    if (::ioctl(m_handle, TIOCGICOUNT, &icount) != 0) {
        // Pseudo-terminals and some adapters keep no counters.
        if (errno != ENOTTY && errno != EINVAL)
            m_logger.Error(QStringLiteral("TIOCGICOUNT failed"));
        return;
    }
    static const char *const names[] = {"CE_BREAK", "CE_FRAME", "CE_OVERRUN", "CE_RXOVER", "CE_RXPARITY"};
    static const unsigned flags[] = {0x10, 0x08, 0x02, 0x01, 0x04};
    const int now[] = {icount.brk, icount.frame, icount.overrun, icount.buf_overrun, icount.parity};
    unsigned set = 0;
    QString text;
    for (int i = 0; i < 5; ++i) {
        if (now[i] != m_lineCounters[i]) {
            set |= flags[i];
            text += QLatin1Char(' ') + QLatin1String(names[i]);
        }
        m_lineCounters[i] = now[i];
    }
    if (set)
        m_logger.Error(QString::asprintf("Line errors: 0x%.8x,", set) + text);
}

void TComPort::DeviceChanged(int code)
{
    m_logger.Debug(QStringLiteral("DeviceChanged: ") + QString::number(code));
    if (code == TDeviceNotification::DeviceRemoveComplete) {
        m_logger.Debug(QStringLiteral("Device closed by deviceremovecomplete"));
        Close();
    }
}

void TComPort::DeviceVanished(const char *why)
{
    m_logger.Debug(QStringLiteral("Device closed by hang-up in ") + QLatin1String(why));
    Close();
}

bool TComPort::DeviceGone()
{
    if (m_notification->Check())
        return true; // closed by the handler
    struct pollfd pfd = {m_handle, 0, 0};
    if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        DeviceVanished("open");
        return true;
    }
    return false;
}
