#pragma once

#include "SharedFile.h"
#include "VelmoStoreSql.h"

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

// Waiting for another program that holds the database, its log or its folder, and naming it.
namespace VelmoStore {

// How long a program waits for another (VelmoStateStore::waitAtMost).
int waitMs();
// Told once an operation begins to wait for another program (VelmoStateStore::onWait).
void waited();
// A pause of a wait for another program, in microseconds, short at first: its operation takes a
// fraction of a millisecond.
qint64 pauseUs(int count);

// The folder held for a program that makes, takes over or sets aside a database, so that no other
// opens it half made; waited for until the deadline at most (a program stopped while it held it
// holds it for good).
class FolderLock
{
public:
    FolderLock(const QString &folder, WaitedTime &wait)
        : m_fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        bool told = false;
        // Another error: no lock to be had here; as before, the folder is used without.
        m_held = lockWithin(m_fd, wait, [&told] {
                     if (!std::exchange(told, true))
                         waited();
                 }) != EWOULDBLOCK;
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // False when another program held it past the deadline.
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = true;
};

} // namespace VelmoStore
