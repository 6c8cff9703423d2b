#include "DeviceNotification.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

TDeviceNotification::TDeviceNotification() : m_logger(QStringLiteral("TDeviceNotification")) {}

TDeviceNotification::~TDeviceNotification()
{
    Uninstall();
}

bool TDeviceNotification::Install(const QString &devicePath)
{
    Uninstall();
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    if (target.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    m_target = QFile::encodeName(target);
    struct stat st;
    if (::stat(m_target.constData(), &st) != 0)
        return false;
    m_rdev = st.st_rdev;
    m_ino = st.st_ino;

    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    // The node's own events come only once every handle on it is closed; its folder reports
    // the removal at once. IN_ATTRIB comes with the unlink of a node that is still open.
    if (::inotify_add_watch(fd, m_target.constData(), IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT) < 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    const QFileInfo node(target);
    m_nodeName = QFile::encodeName(node.fileName());
    m_dirWatch = ::inotify_add_watch(fd, QFile::encodeName(node.absolutePath()).constData(),
                                     IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
    m_fd = fd;
    // Reports come from the event loop of the thread the object belongs to; a port opened on
    // another thread, or on one without a loop, relies on Check() alone.
    if (QCoreApplication::instance() && QThread::currentThread() == thread()
        && thread()->eventDispatcher()) {
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { Check(); });
    }
    return true;
}

void TDeviceNotification::Uninstall()
{
    if (m_notifier) {
        // May run inside the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        m_dirWatch = -1;
    }
}

bool TDeviceNotification::Check()
{
    if (m_fd < 0 || !HandleEvents())
        return false;
    m_logger.Debug(QString::asprintf("DEVICECHANGE: %.4X", unsigned(DeviceRemoveComplete)));
    if (OnDeviceChange)
        OnDeviceChange(DeviceRemoveComplete);
    return true;
}

bool TDeviceNotification::HandleEvents()
{
    alignas(struct inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t pos = 0; pos < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + pos);
            if (event->wd == m_dirWatch && m_dirWatch >= 0)
                changed = changed || (event->len > 0 && m_nodeName == event->name);
            else
                changed = changed || (event->mask & (IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED));
            pos += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    }
    if (!changed)
        return false;
    // Attribute changes of a node that is still there are no removal.
    struct stat st;
    return ::stat(m_target.constData(), &st) != 0 || st.st_rdev != m_rdev || st.st_ino != m_ino;
}
