#pragma once

#include "Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The typed registry. Each hive is one readable text file under $XDG_CONFIG_HOME/morvantel/
// (HKEY_CURRENT_USER.reg and so on), replaced atomically under an advisory lock, so that
// several programs share it without losing each other's writes.
//
// Key paths: "\A\B" is absolute; "A\B" is relative to the open key (or the root when none is
// open). Key paths and value names are case-insensitive and keep the case first written.
// The empty value name is the key's default value.
//
// Unlike the Windows original, reading a value that does not exist raises as well (also for
// ReadString): check ValueExists first where a missing value is expected.

enum HKEY : quint32 {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
};

// Access rights of a TRegistry; without write rights every change raises.
constexpr quint32 KEY_QUERY_VALUE = 0x0001;
constexpr quint32 KEY_SET_VALUE = 0x0002;
constexpr quint32 KEY_CREATE_SUB_KEY = 0x0004;
constexpr quint32 KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr quint32 KEY_READ = 0x20019;
constexpr quint32 KEY_WRITE = 0x20006;
constexpr quint32 KEY_ALL_ACCESS = 0xF003F;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

// A hive file that could not be parsed: it was renamed to movedTo and the hive starts empty.
struct RegistryDamage
{
    QString hiveFile;
    QString movedTo;
    QString reason;
};

class TRegistry
{
public:
    explicit TRegistry(quint32 access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    HKEY RootKey() const { return m_root; }
    void setRootKey(HKEY root); // closes the open key
    quint32 Access() const { return m_access; }
    void setAccess(quint32 access) { m_access = access; }
    // The open key's path without a leading backslash ("" for the root or when none is open).
    QString CurrentPath() const { return m_currentPath; }
    bool KeyOpen() const { return m_open; }

    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    bool CreateKey(const QString &key); // true when the key exists afterwards; raises when it cannot
    bool KeyExists(const QString &key);
    bool DeleteKey(const QString &key); // with all its subkeys; false when missing
    bool HasSubKeys();
    QStringList GetKeyNames();          // subkeys of the open key, sorted case-insensitively

    bool ValueExists(const QString &name);
    bool DeleteValue(const QString &name); // false when missing
    QStringList GetValueNames();           // values of the open key in the order first written
    TRegDataType GetDataType(const QString &name); // rdUnknown when missing
    int GetDataSize(const QString &name);          // bytes as Windows counts them; -1 when missing

    // Integer and Bool are stored as DWORD; any non-zero DWORD reads as true.
    qint32 ReadInteger(const QString &name);
    void WriteInteger(const QString &name, qint32 value);
    bool ReadBool(const QString &name);
    void WriteBool(const QString &name, bool value);
    // Reads REG_SZ and REG_EXPAND_SZ alike.
    QString ReadString(const QString &name);
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    QByteArray ReadBinaryData(const QString &name);
    void WriteBinaryData(const QString &name, const QByteArray &value);
    // Binary, the 8-byte little-endian day count since 1899-12-30 (see DateTimeToDays).
    QDateTime ReadDateTime(const QString &name);
    void WriteDateTime(const QString &name, const QDateTime &value);
    double ReadFloat(const QString &name);
    void WriteFloat(const QString &name, double value);

    // The folder of the hive files: $XDG_CONFIG_HOME/morvantel (else ~/.config/morvantel).
    static QString hiveDirectory();
    static QString hiveFileName(HKEY root);
    static QString rootKeyName(HKEY root);

    // Damaged hive files found by this process (each is also reported with qWarning), and an
    // optional callback called for each as it is found, on the thread that found it while that
    // thread holds the registry: it may use the registry, but not wait for another thread that does.
    static QList<RegistryDamage> damageReports();
    static void clearDamageReports();
    static void setDamageHandler(std::function<void(const RegistryDamage &)> handler);

    // A write waits at most this long for another program that holds the hive's lock (one
    // stopped in a debugger or by Ctrl+Z while it wrote), then raises naming that program.
    static constexpr int LockWaitMs = 5000;
    // Tests: the wait (LockWaitMs when 0 or less).
    static void setLockWait(int ms);

private:
    QString resolve(const QString &key) const;
    QString valuePathForError(const QString &name) const;
    void requireWrite(const QString &what) const;
    void writeValue(const QString &name, TRegDataType type, const QString &text, quint32 dword,
                    const QByteArray &bytes);
    struct ValueCopy;
    ValueCopy readValue(const QString &name, TRegDataType wanted);

    HKEY m_root = HKEY_CURRENT_USER;
    quint32 m_access;
    bool m_open = false;
    bool m_readOnly = false;
    QString m_currentPath;
};

// Groups the registry writes of a scope into one write of the hive file (a form storing all
// its controls, say). Until the group ends, the hive stays locked against other processes and
// other threads of this one: keep it short. Groups on one thread nest; the file is written
// when the outermost ends. commit() ends the group at once and raises when the write fails;
// the destructor commits and reports a failure with qWarning.
class TRegistryUpdate
{
public:
    explicit TRegistryUpdate(HKEY root = HKEY_CURRENT_USER);
    ~TRegistryUpdate();
    TRegistryUpdate(const TRegistryUpdate &) = delete;
    TRegistryUpdate &operator=(const TRegistryUpdate &) = delete;
    void commit();

private:
    HKEY m_root;
    QString m_path;
    bool m_open = false;
};

// Reads the text of a hive file as the registry does and gives it back as the registry would
// write it (with an empty revision); raises ERegistryException with the reason where the
// registry would set the file aside as damaged. A hive file is outside input: this lets its
// reader be checked without files.
QByteArray NormalizeHiveText(const QByteArray &bytes);

// The date-time as the 8-byte day count since 1899-12-30 (the fraction is the time of day;
// before that date the fraction still counts forward). The wall-clock date and time are used
// as they are; the result is given in local time. An invalid date-time gives 0; a count that
// is not finite or out of range gives an invalid date-time.
double DateTimeToDays(const QDateTime &value);
QDateTime DaysToDateTime(double days);
