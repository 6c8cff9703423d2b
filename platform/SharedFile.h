#pragma once

#include <QString>

#include <sys/types.h>

// Files that several processes share and replace whole (written beside, renamed over): what
// identifies one written state of such a file, and a damaged one set aside for the user.

// Changes with every file renamed over the name and with every write to the file.
struct FileStamp
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtime = 0; // nanoseconds
    qint64 ctime = 0;

    static FileStamp of(const QString &path); // not existing when it cannot be found
    static FileStamp of(int fd);
    bool operator==(const FileStamp &) const = default;
};

// Renames the file beside itself, to "<file>.damaged-<yyyyMMdd-HHmmss>" (with "-2", "-3", ...
// after a name in use), so that its bytes stay for the user; the new name, or empty with the
// system's reason in error.
QString setFileAside(const QString &path, QString *error);
