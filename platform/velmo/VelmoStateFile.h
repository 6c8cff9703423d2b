#pragma once

#include "SharedFile.h"
#include "VelmoState.h"

#include <QString>

// The state file of the emulated devices and its lock file beside it ("<file>.lock"), which every
// process of the user that keeps its devices there shares. A caller holds the lock (flock) for the
// whole of one operation: it reads the file when another process wrote it since, works, and
// writes it when the devices changed. The lock file holds the generation, counted up by every
// write, so that a change costs one read of eight bytes to see. A file is written whole beside
// the old one and renamed over it: a process killed at any moment leaves the file of the last
// whole write. Not synchronised to the disk at every write: a power failure may lose the last
// operations or leave a file that reads as damaged, never one that reads as another state.
class VelmoStateFile
{
public:
    explicit VelmoStateFile(const QString &path);
    ~VelmoStateFile();
    VelmoStateFile(const VelmoStateFile &) = delete;
    VelmoStateFile &operator=(const VelmoStateFile &) = delete;

    QString path() const { return m_path; }
    QString folder() const;

    // Makes the folder and the lock file; the reason when the folder cannot be used.
    QString open();
    // Takes the lock (waiting for another process that holds it) and gives it back.
    void lock();
    void unlock();
    // Files a killed writer left behind, removed; under the lock.
    void removeLeftovers();

    // Whether another process (or a hand) changed the file since this one last read or wrote it.
    bool changed() const;

    enum class Read { Missing, Loaded, Failed };
    struct Result
    {
        Read read = Read::Missing;
        std::vector<EmulatedDevice> devices;
        QString reason; // why it failed, for the user
    };
    Result read();
    // Writes the devices; the reason when it could not.
    QString write(const std::vector<EmulatedDevice> &devices);
    // Renames the file beside itself ("<file>.damaged-<date and time>"); the new name, or empty
    // with the reason.
    QString setAside(QString *reason);

private:
    quint64 storedGeneration() const;
    void remember(quint64 generation);
    QString openLock();

    QString m_path;
    QString m_lockPath;
    int m_lock = -1;
    quint64 m_generation = 0; // the lock file's, as last read or written here
    FileStamp m_known; // of the file as last read or written here
    VelmoState::Encoder m_encoder;
};
