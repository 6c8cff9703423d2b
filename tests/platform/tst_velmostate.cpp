#include "Checksums.h"
#include "DeviceAgreement.h"
#include "FileSizeLimit.h"
#include "InAnotherProcess.h"
#include "KeptDevices.h"
#include "OtherProgram.h"
#include "TempHome.h"
#include "Velmo.h"
#include "VelmoEmulator.h"
#include "VelmoState.h"
#include "VelmoStateCheck.h"
#include "VelmoStateFields.h"
#include "VelmoStateStore.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

// The emulated devices kept in their database: every field of the device's state goes there and
// back, for a program starting and for one running beside; a call that changes nothing writes
// nothing, a new document is a row; what another program wrote is what the next call sees; a write
// that fails answers an error and keeps nothing; a database that cannot be read or breaks the
// device's rules is set aside and named; the state file of the format before is taken over once;
// two programs at once wait for each other a bounded time and keep the database's log bounded; a
// program that holds a kept device goes on with it whatever is put in its database's place; and
// fiscal signs differ from document to document.
//
// The other programs are this test run again in a role ("--role sell", "--role hold").

using namespace VelmoStateKinds;

namespace {

// A key the map does not hold yet.
template <class M> typename M::key_type newKey(const M &map)
{
    using K = typename M::key_type;
    if constexpr (std::is_same_v<K, QByteArray>) {
        for (int n = 0;; ++n)
            if (!map.contains("key " + QByteArray::number(n)))
                return "key " + QByteArray::number(n);
    } else {
        K key = 1;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            key = std::max<K>(key, it.key() + 1);
        return key;
    }
}

// Gives every empty container of a device one element, a few levels deep, so that the fields of
// what the standard device holds none of are there to be changed.
struct Grow
{
    int depth = 0;

    template <class T> void operator()(const char *, T &v) { grow(v); }

    template <class T> void grow(T &v)
    {
        if (depth > 3)
            return;
        ++depth;
        if constexpr (VelmoStateStruct<T>) {
            velmoStateFields(*this, v);
        } else if constexpr (IsList<T>::value) {
            if (v.isEmpty())
                v.append(typename T::value_type{});
            grow(v.first());
        } else if constexpr (IsKeyed<T>::value) {
            if (v.isEmpty())
                v.insert(newKey(v), typename T::mapped_type{});
            grow(v.begin().value());
        }
        --depth;
    }
};

// Changes the target-th value of a device: a field, the first element of a container, a
// container's size, whether an optional field holds a value. Counts every one on the way.
class Change
{
public:
    explicit Change(int target) : m_target(target) {}
    bool done() const { return m_done; }
    QString path() const { return m_path.join(QLatin1Char('.')); }

    template <class T> void operator()(const char *name, T &v)
    {
        if (m_done)
            return;
        m_path.append(QLatin1String(name));
        change(v);
        if (!m_done)
            m_path.removeLast();
    }

private:
    bool hit()
    {
        m_done = m_count++ == m_target;
        return m_done;
    }

    static void changeVariant(QVariant &v)
    {
        switch (v.metaType().id()) {
        case QMetaType::Bool: v = !v.toBool(); break;
        case QMetaType::Int: v = v.toInt() + 1; break;
        case QMetaType::UInt: v = v.toUInt() + 1; break;
        case QMetaType::Double: v = v.toDouble() + 0.5; break;
        case QMetaType::QString: v = v.toString() + QStringLiteral("ж"); break;
        case QMetaType::QByteArray: v = v.toByteArray() + '\x01'; break;
        case QMetaType::QDateTime: v = v.toDateTime().addSecs(61); break;
        default: v = QVariant(quint32(7)); break;
        }
    }

    template <class T> void change(T &v)
    {
        if constexpr (VelmoStateStruct<T>) {
            velmoStateFields(*this, v);
        } else if constexpr (IsList<T>::value) {
            if (!v.isEmpty())
                (*this)("0", v.first());
            if (!m_done && hit())
                v.append(typename T::value_type{});
        } else if constexpr (IsKeyed<T>::value) {
            if (!v.isEmpty())
                (*this)("first", v.begin().value());
            if (!m_done && hit())
                v.insert(newKey(v), typename T::mapped_type{});
        } else if constexpr (IsOptional<T>::value) {
            if (v)
                (*this)("value", *v);
            if (!m_done && hit()) {
                if (v)
                    v.reset();
                else
                    v.emplace();
            }
        } else if constexpr (IsFixed<T>::value) {
            (*this)("0", v[0]);
        } else if (hit()) {
            if constexpr (std::is_same_v<T, bool>)
                v = !v;
            else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
                v = T(qint64(v) + 1);
            else if constexpr (std::is_floating_point_v<T>)
                v += 0.5;
            else if constexpr (std::is_same_v<T, QString>)
                v += QStringLiteral("ж");
            else if constexpr (std::is_same_v<T, QByteArray>)
                v += '\x01';
            else if constexpr (std::is_same_v<T, Currency>)
                v = Currency::fromRaw(v.raw() + 1);
            else if constexpr (std::is_same_v<T, QDate>)
                v = v.isValid() ? v.addDays(1) : QDate(2026, 2, 3);
            else if constexpr (std::is_same_v<T, QDateTime>)
                v = v.isValid() ? v.addSecs(61) : QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6));
            else if constexpr (std::is_same_v<T, QVariant>)
                changeVariant(v);
            else
                static_assert(!sizeof(T), "a type the test cannot change");
        }
    }

    int m_target;
    int m_count = 0;
    bool m_done = false;
    QStringList m_path;
};

EmulatedDevice standardDevice()
{
    return EmulatedDevice::standard(QStringLiteral("default"), {VelmoEndpoint::serial(1, 6)});
}

// What Grow added where a made-up element breaks the device's rules, made one the device holds:
// a table's value in a cell of it, a structure of an id given out, a logical device of a number
// given out.
void keepRules(EmulatedDevice &d)
{
    for (VelmoTable &t : d.tables)
        if (t.values.contains(1))
            t.values.insert((quint64(1) << 32) | 1, t.values.take(1));
    d.receipt.nextStructure = d.receipt.structures.isEmpty() ? 1 : d.receipt.structures.lastKey() + 1;
    for (EmuStructure &s : d.receipt.structures)
        for (EmuTag &tag : s.tags)
            tag.children.clear();
    for (EmuLogicalDevice &ld : d.connection.logicalDevices)
        ld.number = d.connection.nextLDNumber++;
}

// The file's bytes hold the device written; or, where it breaks the device's rules, its reader
// refuses it for the rule the checks name.
void expectReadBack(const QByteArray &bytes, const EmulatedDevice &written, const QString &what)
{
    QString reason;
    const std::optional<VelmoState::File> file = VelmoState::decode(bytes, &reason);
    if (const QString broken = VelmoState::checkDevice(written); !broken.isEmpty()) {
        QVERIFY2(!file && reason == broken, qPrintable(what + QStringLiteral(": ") + broken + QStringLiteral(" / ") + reason));
        return;
    }
    QVERIFY2(file && file->devices.size() == 1 && VelmoState::sameState(file->devices.front(), written),
             qPrintable(what + QStringLiteral(": not read back as written ") + reason));
}

// The device as the file of before kept it; nullopt when its reader refuses it.
std::optional<EmulatedDevice> roundTrip(const EmulatedDevice &d)
{
    QString reason;
    const std::optional<VelmoState::File> file = VelmoState::decode(VelmoState::encode({d}, 1), &reason);
    if (!file || file->devices.size() != 1) {
        qWarning("not read back: %s", qPrintable(reason));
        return std::nullopt;
    }
    return file->devices.front();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList beside(const QString &path, const QString &mark)
{
    const QFileInfo file(path);
    return file.absoluteDir().entryList({file.fileName() + mark + QLatin1Char('*')}, QDir::AllEntries | QDir::System);
}

QStringList setAside(const QString &path)
{
    // The file itself, without its -wal, -shm and -journal.
    QStringList names = beside(path, QStringLiteral(".damaged-"));
    names.removeIf([](const QString &name) {
        return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")) || name.endsWith(QLatin1String("-journal"));
    });
    return names;
}

// The date of a document as its column keeps it: milliseconds from the start of the Julian day count.
QByteArray documentDate(const QDate &date)
{
    return QByteArray::number(date.toJulianDay() * 24 * 3600 * 1000);
}

// Databases built by hand: each would crash, hang, take memory out of all proportion or leave
// a device that refuses every write or every call for good. Made by statements (each ?1 the
// value) on the database a program left with a shift open.
struct HandMade
{
    const char *name;
    QString reason;
    QByteArray sql;
    QByteArray value;
};
const QList<HandMade> &handMade()
{
    static const QList<HandMade> list = [] {
        const QString damaged = QStringLiteral("файл поврежден");
        // A text that would read as the storage's serial number, one byte longer than any value kept.
        const qsizetype length = VelmoStateStore::MaxValueSize + 1 - 5;
        QByteArray text(1, char(0x7a));
        for (int shift = 24; shift >= 0; shift -= 8)
            text.append(char((length >> shift) & 0xFF));
        text += QByteArray(length, '7');
        return QList<HandMade>{
            {"a receipt number below zero", QStringLiteral("значение fn.receiptNumber нарушает правила ККТ"),
             "UPDATE fields SET data = ?1 WHERE name = 'fn.receiptNumber'", QCborValue(-1).toCbor()},
            {"a document dated past the device's years", QStringLiteral("значение fn.documents[5].date нарушает правила ККТ"),
             "UPDATE documents SET date = " + documentDate(QDate(2100, 1, 1)) + " WHERE number = 5", {}},
            {"a generation past counting", damaged, "UPDATE info SET value = 9223372036854775807 WHERE key = 'generation'", {}},
            {"a paper log's head at the largest integer", damaged,
             "UPDATE log_heads SET last = 9223372036854775807 WHERE name = 'printing.log'", {}},
            {"a paper line numbered the smallest integer", damaged,
             "UPDATE logs SET seq = -9223372036854775808 WHERE name = 'printing.log' AND "
             "seq = (SELECT min(seq) FROM logs WHERE name = 'printing.log')",
             {}},
            {"a paper log's head behind its rows", damaged, "UPDATE log_heads SET last = last - 1 WHERE name = 'printing.log'", {}},
            {"a view without end", damaged,
             "CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n", {}},
            {"a trigger", damaged, "CREATE TRIGGER wipe AFTER INSERT ON documents BEGIN DELETE FROM documents; END", {}},
            {"an index of another program", damaged, "CREATE INDEX by_name ON fields(name)", {}},
            {"an extra column", damaged, "ALTER TABLE fields ADD COLUMN note", {}},
            {"no endpoints", damaged, "DELETE FROM fields WHERE name = 'endpoints'", {}},
            // Its info rows and no device: every call would answer that there is none, for good.
            {"no device", damaged,
             "DELETE FROM devices; DELETE FROM fields; DELETE FROM maps; DELETE FROM entries; DELETE FROM documents; "
             "DELETE FROM log_heads; DELETE FROM logs",
             {}},
            // Its entries would be read by a program running beside, not by one starting.
            {"registers without their map", damaged, "DELETE FROM maps WHERE name = 'registers.cash'", {}},
            {"a version below zero", damaged, "UPDATE fields SET version = -1 WHERE name = 'endpoints'", {}},
            {"a value larger than any kept", damaged, "UPDATE fields SET data = ?1 WHERE name = 'fn.serial'", text},
            // Each alone in its chunk of the archive: 5,000 rows of some 20 bytes, which read
            // unbounded would take over 100 MB.
            {"document numbers far apart", damaged,
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4999) "
             "INSERT INTO documents(slot, number, version, type) SELECT 0, 1000 + 64 * i, 1, 3 FROM n",
             {}},
        };
    }();
    return list;
}

// The database opened beside the programs, as a user's tool opens it.
class Database
{
public:
    explicit Database(const QString &path, int flags = SQLITE_OPEN_READWRITE)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        sqlite3_busy_timeout(m_db, 60000);
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs the statements (each ?1 gets `blob`); the error, or empty.
    QString exec(const QByteArray &sql, const QByteArray &blob = {})
    {
        const char *rest = sql.constData();
        while (*rest) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(m_db, rest, -1, &st, &rest) != SQLITE_OK)
                return QString::fromUtf8(sqlite3_errmsg(m_db));
            if (!st)
                break;
            if (sqlite3_bind_parameter_count(st) > 0)
                sqlite3_bind_blob(st, 1, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
            int code;
            while ((code = sqlite3_step(st)) == SQLITE_ROW) {
            }
            sqlite3_finalize(st);
            if (code != SQLITE_DONE)
                return QString::fromUtf8(sqlite3_errmsg(m_db));
        }
        return {};
    }
    qint64 value(const QByteArray &sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
        const qint64 v = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }
    qint64 generation() { return value("SELECT value FROM info WHERE key = 'generation'"); }
    // Changes it as another program does: what it writes gets the next generation.
    QString change(const QByteArray &sql, const QByteArray &blob = {})
    {
        QByteArray next = sql;
        next.replace("NEXT", "(SELECT value + 1 FROM info WHERE key = 'generation')");
        return exec("BEGIN IMMEDIATE;" + next + ";UPDATE info SET value = value + 1 WHERE key = 'generation';COMMIT", blob);
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

class tst_VelmoState : public QObject
{
    Q_OBJECT

    TempHome m_home;
    QString m_folder;
    QString m_file;
    QString m_old;
    QStringList m_problems;

    VelmoWorld &world() { return VelmoWorld::instance(); }

    template <class F> auto device(F &&f)
    {
        return world().withDevice({}, [&](EmulatedDevice *d) { return f(*d); });
    }

    static int sell(TVelmo &v, int units)
    {
        v.setCheckType(1);
        v.setPrice(Currency::fromUnits(units));
        v.setQuantity(1);
        v.setTax1(1);
        v.setSumm1Enabled(false);
        if (const int code = v.FNOperation())
            return code;
        v.setSumm1(Currency::fromUnits(units));
        for (auto setter : {&TVelmo::setSumm2, &TVelmo::setSumm3, &TVelmo::setSumm4, &TVelmo::setSumm5,
                            &TVelmo::setSumm6, &TVelmo::setSumm7, &TVelmo::setSumm8, &TVelmo::setSumm9,
                            &TVelmo::setSumm10, &TVelmo::setSumm11, &TVelmo::setSumm12, &TVelmo::setSumm13,
                            &TVelmo::setSumm14, &TVelmo::setSumm15, &TVelmo::setSumm16})
            (v.*setter)(Currency());
        v.setTaxType(1);
        return v.FNCloseCheckEx();
    }

    // The database as a program left it that opened a shift (document 5).
    void keptWithAShift()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        world().detachStateFile();
        world().reset();
    }

    // What the user is told of a file set aside at the start.
    static QString setAsideAtStart(const QString &file, const QString &reason, const QString &keptAs)
    {
        return QStringLiteral("Состояние эмулированной ККТ не прочитано из файла \"%1\": %2.\n"
                              "Файл сохранен как \"%3\"; эмулятор начинает со стандартной ККТ.")
            .arg(file, reason, keptAs);
    }

    QString standardSummary()
    {
        return QStringLiteral("fiscal shift 1 closed receipts 1, documents 4 waiting 0, "
                              "registrations 1 INN 7707083893 RNM 0000000001023748");
    }

    // The largest the database's log may grow: that many pages (its bound), and a commit or two
    // beyond.
    qint64 logBound(int pages)
    {
        Database db(m_file);
        return 32 + qint64(pages + 100) * (24 + db.value("PRAGMA page_size"));
    }

    qint64 logSize() const
    {
        return QFileInfo(m_file + QStringLiteral("-wal")).size();
    }

    // Whether the disk of the tests has the room the log's own bounds assume.
    bool roomy() const
    {
        struct statvfs fs;
        return ::statvfs(QFile::encodeName(m_home.path()).constData(), &fs) == 0
               && qint64(fs.f_bavail) * qint64(fs.f_frsize) >= VelmoStateStore::ShortRoom;
    }

    // A file system of its own for the rest of this (forked) process, at the folder: false where
    // none can be made.
    static bool smallFileSystem(const QString &folder, const QByteArray &options)
    {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
               && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }

    // Whether the process sleeps in a system call of its own now (not one it goes on with after a
    // stop, which the system restarts under another number).
    static bool inASleep(pid_t pid)
    {
        QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
        const QByteArray number = call.open(QIODevice::ReadOnly) ? call.readAll().split(' ').value(0).trimmed() : QByteArray();
        return number == QByteArray::number(SYS_clock_nanosleep) || number == QByteArray::number(SYS_nanosleep);
    }
    // Its state as the system lists it: 'T' stopped, 'Z' ended, 0 gone.
    static char stateOf(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        return line.isEmpty() ? 0 : line.at(line.lastIndexOf(')') + 2);
    }
    // Stops the process (SIGSTOP, as Ctrl+Z does) while it sleeps in a system call; false when it
    // is not caught so.
    static bool stopInASleep(pid_t pid)
    {
        const QDeadlineTimer guard(60000);
        while (!guard.hasExpired()) {
            if (!inASleep(pid))
                continue;
            ::kill(pid, SIGSTOP);
            while (stateOf(pid) != 'T' && !guard.hasExpired()) {
            }
            if (inASleep(pid))
                return true;
            ::kill(pid, SIGCONT);
        }
        return false;
    }
    // Waits until the process sleeps in a system call again: false when it ends first.
    static bool sleepsAgain(pid_t pid)
    {
        const QDeadlineTimer guard(60000);
        for (char state = stateOf(pid); state != 0 && state != 'Z' && !guard.hasExpired(); state = stateOf(pid))
            if (inASleep(pid))
                return true;
        return false;
    }

    // A first start on a full disk, and a second one once there is room ("<code>..." and what the
    // user was told): sold, asked, room made, sold, asked; then started again: asked, sold, asked.
    QByteArray firstStartOnAFullDisk(const QString &file, const std::function<void()> &makeRoom)
    {
        world().attachStateFile(file);
        TVelmo v;
        QByteArray out = QByteArray::number(sell(v, 10));
        out += ' ' + QByteArray::number(v.FNGetStatus());
        makeRoom();
        out += ' ' + QByteArray::number(sell(v, 10));
        v.FNGetStatus();
        out += ' ' + QByteArray::number(v.DocumentNumber());
        world().detachStateFile();
        world().reset();
        world().attachStateFile(file);
        v.FNGetStatus();
        out += ' ' + QByteArray::number(v.DocumentNumber());
        out += ' ' + QByteArray::number(sell(v, 10));
        v.FNGetStatus();
        out += ' ' + QByteArray::number(v.DocumentNumber());
        return out + '\n' + m_problems.join(QLatin1Char('|')).toUtf8();
    }

    // Once there is room again: a receipt sold, the documents it added and the database's last
    // document past `last` (" <code> <added> <kept>"), the world detached; then what the user was
    // told.
    QByteArray soldAgain(TVelmo &v, const QString &file, int last)
    {
        QByteArray out = ' ' + QByteArray::number(sell(v, 10));
        v.FNGetStatus();
        out += ' ' + QByteArray::number(v.DocumentNumber() - last);
        world().detachStateFile();
        const std::optional<EmulatedDevice> written = keptDevice(file);
        out += ' ' + QByteArray::number(written ? written->fn.lastDocument() - last : -1);
        return out + '\n' + m_problems.join(QLatin1Char('|')).toUtf8();
    }

    QString fullDiskAtTheFirstStartTold(const QString &file)
    {
        return QStringLiteral("Состояние эмулированной ККТ не удалось записать в файл \"%1\": на диске нет места.\n"
                              "Пока его не удастся записать, ККТ отвечает на операции ошибкой 3 \"Отказ ФН\"; каждая "
                              "операция снова пробует записать состояние.")
            .arg(file);
    }

    // Another database of this program, its program killed while it sold: its log and the log's
    // index beside it as that program left them.
    void leftSelling(const QString &other)
    {
        QVERIFY(QDir().mkpath(QFileInfo(other).absolutePath()));
        for (const QString &end : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(other + end);
        QCOMPARE(inAnotherProcess([&] {
                     world().attachStateFile(other);
                     TVelmo v;
                     for (int i = 0; i < 3; ++i)
                         sell(v, 10);
                     ::_exit(0);
                     return QByteArray();
                 }, false),
                 QString());
        QVERIFY(QFileInfo(other + QStringLiteral("-wal")).size() > 0);
    }

    // The last document a database file holds, read from a copy of the file alone (what is beside
    // it may be no file, or not its own); -1 where none is read.
    int lastDocumentAlone(const QString &file)
    {
        const QString copied = m_home.filePath(QStringLiteral("copy.db"));
        QFile::remove(copied);
        const std::optional<EmulatedDevice> device = QFile::copy(file, copied) ? keptDevice(copied) : std::nullopt;
        return device ? int(device->fn.lastDocument()) : -1;
    }

    // Removes the file at the name, or puts one of that kind in its place as a user or a tool
    // does (made beside it and renamed over it; a folder where the file was).
    void replaceCompanion(const QString &at, const QString &kind, const QString &another)
    {
        const QByteArray name = QFile::encodeName(at);
        const QString made = at + QStringLiteral(".new");
        const QByteArray madeName = QFile::encodeName(made);
        if (kind == QLatin1String("deleted") || kind == QLatin1String("folder")) {
            QCOMPARE(::unlink(name.constData()), 0);
            if (kind == QLatin1String("folder"))
                QVERIFY(QDir().mkdir(at));
            return;
        }
        if (kind == QLatin1String("empty")) {
            writeFile(made, {});
        } else if (kind == QLatin1String("random")) {
            QByteArray bytes(32768, '\0');
            QRandomGenerator(69).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            writeFile(made, bytes);
        } else if (kind == QLatin1String("another database's")) {
            QVERIFY(QFile::copy(another, made));
        } else if (kind == QLatin1String("FIFO")) {
            QCOMPARE(::mkfifo(madeName.constData(), 0644), 0);
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(m_home.filePath(QStringLiteral("nowhere")), made));
        } else if (kind == QLatin1String("hard link")) {
            const QString file = m_home.filePath(QStringLiteral("linked"));
            writeFile(file, "a file of the user's own\n");
            QCOMPARE(::link(QFile::encodeName(file).constData(), madeName.constData()), 0);
        } else if (kind == QLatin1String("another user's")) {
            writeFile(made, {});
            QCOMPARE(::chown(madeName.constData(), 65534, 65534), 0);
        }
        QCOMPARE(::rename(madeName.constData(), name.constData()), 0);
    }

public:
    // The other programs of these tests ------------------------------------------------------

    // Sells that many receipts on the device at that COM port once the test says so, after
    // "ready": "<code> <document>" after each, and at the end "log <bytes>", the largest the
    // database's log was after any of them.
    static int sellingProgram(const QString &database, int receipts, int port)
    {
        VelmoWorld &world = VelmoWorld::instance();
        world.setProblemHandler([](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
        world.attachStateFile(database);
        TVelmo v;
        v.setComNumber(port);
        OtherProgram::tell("ready");
        OtherProgram::heard();
        const QByteArray log = QFile::encodeName(database) + "-wal";
        qint64 largest = 0;
        for (int i = 0; i < receipts; ++i) {
            const int code = sell(v, 10);
            struct stat st;
            if (::stat(log.constData(), &st) == 0)
                largest = std::max<qint64>(largest, st.st_size);
            OtherProgram::tell(QByteArray::number(code) + ' ' + QByteArray::number(v.DocumentNumber()));
        }
        OtherProgram::tell("log " + QByteArray::number(largest));
        return 0;
    }

    // A program running on the device kept in the database: sells a receipt at its start and at
    // each "sell" it hears ("<code> <document>" after each), until the test closes its input.
    static int keepingProgram(const QString &database)
    {
        VelmoWorld &world = VelmoWorld::instance();
        world.setProblemHandler([](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
        world.attachStateFile(database);
        TVelmo v;
        for (QByteArray heard = "sell"; heard == "sell"; heard = OtherProgram::heard()) {
            const int code = sell(v, 10);
            OtherProgram::tell(QByteArray::number(code) + ' ' + QByteArray::number(v.DocumentNumber()));
        }
        world.detachStateFile();
        return 0;
    }

    // In the middle of an operation on the database (making it, where there is none), "held", until
    // the test says so; then it opens a shift, ends the operation ("done") and ends. With `folder`,
    // it holds the database's folder instead, as a program making or setting aside a database does.
    static int holdingProgram(const QString &database, bool folder)
    {
        if (folder) {
            const int fd = ::open(QFile::encodeName(QFileInfo(database).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                return 1;
            OtherProgram::tell("held");
            OtherProgram::heard();
            OtherProgram::tell("done");
            return 0;
        }
        VelmoStateStore store(database);
        store.makeFolder();
        VelmoStateStore::Opened opened = store.open();
        const bool made = opened.found == VelmoStateStore::Found::New;
        if (made)
            opened.devices = {standardDevice()};
        else if (opened.found != VelmoStateStore::Found::Kept
                 || store.loadArchives(opened.devices).began != VelmoStateStore::Began::Same)
            return 1;
        OtherProgram::tell("held");
        OtherProgram::heard();
        std::vector<EmulatedDevice> devices = opened.devices;
        devices.front().openSession();
        if (!store.commit(devices, opened.devices, made).isEmpty())
            return 2;
        OtherProgram::tell("done");
        return 0;
    }

    // On the database, "ready"; at the next line it begins an operation while another program holds
    // the database, says "waiting" as it begins to wait and waits for another line, then waits at
    // most `bound` of its own waiting: "<code> <document>".
    static int waitingProgram(const QString &database, int bound)
    {
        VelmoWorld &world = VelmoWorld::instance();
        world.setProblemHandler([](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
        world.attachStateFile(database);
        VelmoStateStore::waitAtMost(bound);
        TVelmo v;
        v.FNGetStatus();
        OtherProgram::tell("ready");
        OtherProgram::heard();
        bool told = false;
        VelmoStateStore::onWait([&told] {
            if (std::exchange(told, true))
                return;
            OtherProgram::tell("waiting");
            OtherProgram::heard();
        });
        const int code = v.FNGetStatus();
        OtherProgram::tell(QByteArray::number(code) + ' ' + QByteArray::number(v.DocumentNumber()));
        VelmoStateStore::onWait({});
        world.detachStateFile();
        return 0;
    }

    // Holds the database's log from being started over, "held", until the test says so, then lets
    // go, "done": in the middle of a read of it ("read", as a program stopped while it reads), or
    // holding its checkpoint ("checkpoint", as a program stopped in the middle of one: the lock
    // SQLite's checkpoint takes in the log's index).
    static int logHoldingProgram(const QString &database, const QByteArray &how)
    {
        sqlite3 *db = nullptr;
        int fd = -1;
        if (how == "read") {
            if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
                || sqlite3_exec(db, "BEGIN; SELECT count(*) FROM fields", nullptr, nullptr, nullptr) != SQLITE_OK)
                return 1;
        } else {
            fd = ::open(QFile::encodeName(database + QStringLiteral("-shm")).constData(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 121;
            lock.l_len = 1;
            if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0)
                return 1;
        }
        OtherProgram::tell("held");
        OtherProgram::heard();
        if (db) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        if (fd >= 0)
            ::close(fd);
        OtherProgram::tell("done");
        return 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_folder = m_home.filePath(QStringLiteral("state"));
        m_file = m_folder + QStringLiteral("/device.db");
        m_old = m_folder + QStringLiteral("/device.dat");
    }

    void init()
    {
        world().detachStateFile();
        world().setProblemHandler([this](const QString &message) { m_problems << message; });
        VelmoClassRegistry::restoreDefaults();
        world().reset();
        m_problems.clear();
        VelmoStateStore::failWrites(0);
        ::chmod(QFile::encodeName(m_folder).constData(), 0755);
        QDir(m_folder).removeRecursively();
    }

    void cleanup()
    {
        VelmoStateStore::failWrites(0);
        VelmoStateStore::roomForLog(-1);
        VelmoStateStore::waitAtMost(0);
        VelmoStateStore::onWait({});
        world().detachStateFile();
        world().setProblemHandler({});
    }

    // Every value of every area, changed from the standard device, is written and read back, and
    // a call that changed it is seen to have changed the device.
    void everyFieldGoesThereAndBack()
    {
        EmulatedDevice base = standardDevice();
        Grow().grow(base);
        keepRules(base);
        QCOMPARE(VelmoState::checkDevice(base), QString());
        expectReadBack(VelmoState::encode({base}, 1), base, QStringLiteral("grown"));
        int values = 0;
        for (; !QTest::currentTestFailed(); ++values) {
            EmulatedDevice d = base;
            Change change(values);
            change("device", d);
            if (!change.done())
                break;
            QVERIFY2(!VelmoState::sameState(d, base), qPrintable(change.path() + ": the change is not seen"));
            expectReadBack(VelmoState::encode({d}, 1), d, change.path());
        }
        QVERIFY(values > 300); // every area was gone through
    }

    // Every value changed in the attached world is what the database holds after the call: for a
    // program that starts on it, and for one running beside it at its next operation (which reads
    // only what changed).
    void everyWriteHoldsTheWholeDevice()
    {
        world().attachStateFile(m_file);
        // Found by its TCP endpoint: a change may rename the device or move its first endpoint.
        const VelmoEndpoint at = VelmoEndpoint::tcp(QStringLiteral("192.168.137.111"), 7778);
        EmulatedDevice base = world().withDeviceAt(at, [](EmulatedDevice *d) { return *d; });
        Grow().grow(base);
        keepRules(base);
        VelmoStateStore beside(m_file);
        VelmoStateStore::Opened opened = beside.open();
        QCOMPARE(int(opened.found), int(VelmoStateStore::Found::Kept));
        QCOMPARE(int(beside.loadArchives(opened.devices).began), int(VelmoStateStore::Began::Same));
        beside.abandon();
        std::vector<EmulatedDevice> seen = std::move(opened.devices);
        for (int values = 0; !QTest::currentTestFailed(); ++values) {
            Change change(values);
            const EmulatedDevice live = world().withDeviceAt(at, [&](EmulatedDevice *d) {
                *d = base;
                change("device", *d);
                return *d;
            });
            if (!change.done())
                break;
            VelmoStateStore::Begun begun = beside.begin(seen);
            beside.abandon();
            if (const QString broken = VelmoState::checkDevice(live); !broken.isEmpty()) {
                // Never written, as whatever reads it would refuse it for the rule broken: the
                // database holds the device as it was, the user is told why, and a program beside
                // reads nothing new.
                const std::optional<EmulatedDevice> kept = keptDevice(m_file);
                QVERIFY2(kept && !VelmoState::sameState(*kept, live), qPrintable(change.path() + QStringLiteral(": written although ") + broken));
                QVERIFY2(begun.began == VelmoStateStore::Began::Same,
                         qPrintable(change.path() + QStringLiteral(" beside, began %1").arg(int(begun.began))));
                QVERIFY2(!m_problems.isEmpty() && m_problems.last().contains(QStringLiteral("нарушает правила ККТ")),
                         qPrintable(change.path()));
                continue;
            }
            const std::optional<EmulatedDevice> kept = keptDevice(m_file);
            QVERIFY2(kept && VelmoState::sameState(*kept, live), qPrintable(change.path()));
            if (begun.began == VelmoStateStore::Began::Reloaded)
                seen = std::move(begun.devices);
            QVERIFY2(seen.size() == 1 && VelmoState::sameState(seen.front(), live),
                     qPrintable(change.path() + QStringLiteral(" beside, began %1").arg(int(begun.began))));
        }
    }

    // A file written before a field was added gives that field the standard device's value; a
    // field the program does not know is passed over.
    void fieldsMissingOrUnknown()
    {
        EmulatedDevice d = standardDevice();
        d.reports.buffered = {QStringList{QStringLiteral("Z-отчет")}};
        d.printing.documentNumber = 40;
        QCborMap device = QCborValue::fromCbor(VelmoState::encode({d}, 1).mid(28)).toMap()[QStringLiteral("devices")].toArray()[0].toMap();
        QCborMap printing = device[QStringLiteral("printing")].toMap();
        printing.remove(QStringLiteral("documentNumber"));
        printing.insert(QStringLiteral("aFieldOfLater"), 42);
        device.insert(QStringLiteral("printing"), printing);
        const QByteArray body = QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{device}}}).toCbor();
        QString reason;
        const std::optional<VelmoState::File> file = VelmoState::decode(VelmoState::withHeader(body, 1), &reason);
        QVERIFY2(file, qPrintable(reason));
        QCOMPARE(file->devices.front().reports.buffered, QList<QStringList>{QStringList{QStringLiteral("Z-отчет")}});
        QCOMPARE(file->devices.front().printing.documentNumber, standardDevice().printing.documentNumber);
    }

    // The same in the database, written by a program of before or of later: a field missing, a
    // field, an area, a map and a document column this program does not know, a document column it
    // knows missing.
    void databaseOfAnotherProgram()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        device([](EmulatedDevice &d) { d.reports.buffered = {QStringList{QStringLiteral("Z-отчет")}}; });
        world().detachStateFile();
        {
            Database db(m_file);
            const QByteArray cliche = QCborValue(QCborArray{QStringLiteral("ООО Ромашка")}).toCbor();
            QCOMPARE(db.exec("UPDATE fields SET data = ?1 WHERE name = 'printing.cliche'", cliche), QString());
            QCOMPARE(db.exec("DELETE FROM fields WHERE name = 'printing.documentNumber'"), QString());
            QCOMPARE(db.exec("INSERT INTO fields VALUES(0, 'printing.aFieldOfLater', 1, x'01');"
                             "INSERT INTO fields VALUES(0, 'anAreaOfLater', 1, x'01');"
                             "INSERT INTO maps VALUES(0, 'aMapOfLater', 1);"
                             "INSERT INTO entries VALUES(0, 'aMapOfLater', x'01', 1, x'01')"),
                     QString());
            QCOMPARE(db.exec("ALTER TABLE documents ADD COLUMN aColumnOfLater; UPDATE documents SET aColumnOfLater = 'x'"), QString());
            QCOMPARE(db.exec("ALTER TABLE documents DROP COLUMN receiptNumber"), QString());
        }
        world().attachStateFile(m_file);
        QCOMPARE(m_problems, QStringList());
        const EmulatedDevice standard = standardDevice();
        device([&](EmulatedDevice &d) {
            QCOMPARE(d.printing.cliche, QStringList{QStringLiteral("ООО Ромашка")});
            QCOMPARE(d.printing.documentNumber, standard.printing.documentNumber);
            QCOMPARE(d.reports.buffered, QList<QStringList>{QStringList{QStringLiteral("Z-отчет")}});
            QCOMPARE(d.fn.lastDocument(), 5);
            QCOMPARE(d.fn.documents.value(5).sessionNumber, std::optional<int>(2));
            QCOMPARE(d.fn.documents.value(3).receiptNumber, std::optional<int>()); // its column was not there
        });
        // The column is back for what is written from now on.
        QCOMPARE(sell(v, 10), 0);
        world().detachStateFile();
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept);
        QCOMPARE(kept->fn.documents.value(6).receiptNumber, std::optional<int>(1));
    }

    // Kept between attachments: the state is the database's, whichever process wrote it.
    void keptInTheDatabase()
    {
        world().attachStateFile(m_file);
        QVERIFY(QFileInfo::exists(m_file));
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        const QString before = DeviceAgreement::summary(v);
        world().detachStateFile();
        world().reset();
        QVERIFY(DeviceAgreement::summary(v) != before);
        world().attachStateFile(m_file);
        QCOMPARE(DeviceAgreement::summary(v), before);
        QCOMPARE(m_problems, QStringList());
    }

    void killedWhileWriting_data()
    {
        QTest::addColumn<int>("write");
        QTest::newRow("first write") << 1;
        QTest::newRow("second write") << 2;
        QTest::newRow("fifth write") << 5;
    }

    // A program killed in the middle of writing an operation (here: the Z report of a shift with a
    // receipt, many rows) leaves the last whole one: the next program finds the shift open with its
    // receipt, and goes on from there.
    void killedWhileWriting()
    {
        QFETCH(int, write);
        keptWithAShift();
        const QString child = inAnotherProcess([&] {
            world().attachStateFile(m_file);
            TVelmo v;
            if (sell(v, 10) != 0)
                return QByteArray("the sale failed");
            VelmoStateStore::dieAtWrite(write);
            v.PrintReportWithCleaning();
            return QByteArray("not killed");
        }, false, 9); // the code dieAtWrite ends the program with
        QCOMPARE(child, QString());
        world().attachStateFile(m_file);
        QCOMPARE(m_problems, QStringList());
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 6);
        QCOMPARE(v.FNSessionState(), 1);
        QCOMPARE(DeviceAgreement::disagreements(v), QStringList());
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 7);
    }

    // A first start cut short at any of its writes (killed, or the power lost, before the program
    // handles a signal) leaves a database that holds nothing yet, beside the journal of its switch
    // to a log or a log of no whole operation: the next start makes it again without a word, and
    // the device numbers on from the standard one.
    void firstStartCutShort()
    {
        const QString whole = m_home.filePath(QStringLiteral("whole"));
        QFile::remove(whole);
        bool journalLeft = false, logLeft = false;
        for (int write = 1; !QFileInfo::exists(whole) && !QTest::currentTestFailed(); ++write) {
            init();
            QCOMPARE(inAnotherProcess([&] {
                         VelmoStateStore::dieAtWrite(write);
                         world().attachStateFile(m_file);
                         writeFile(whole, {}); // no write left to end at: the first start went through
                         ::_exit(9);
                         return QByteArray();
                     }, false, 9), // the code dieAtWrite ends the program with
                     QString());
            journalLeft = journalLeft || QFileInfo::exists(m_file + QStringLiteral("-journal"));
            logLeft = logLeft || QFileInfo(m_file + QStringLiteral("-wal")).size() > 32;
            world().attachStateFile(m_file);
            TVelmo v;
            const QString at = QStringLiteral("cut at write %1").arg(write);
            QVERIFY2(DeviceAgreement::summary(v) == standardSummary(), qPrintable(at));
            QVERIFY2(sell(v, 10) == 0, qPrintable(at));
            world().detachStateFile();
            const std::optional<EmulatedDevice> kept = keptDevice(m_file);
            QVERIFY2(kept && kept->fn.lastDocument() == 6, qPrintable(at));
            QVERIFY2(m_problems.isEmpty(), qPrintable(at + QLatin1Char(' ') + m_problems.join(QLatin1Char('|'))));
            QVERIFY2(beside(m_file, QStringLiteral(".damaged-")).isEmpty(), qPrintable(at));
        }
        QVERIFY(journalLeft && logLeft);
    }

    // What a first start cut short leaves is all that is made again: beside a database of no table,
    // a journal that would give pages of another database back into it is judged as at any start.
    void firstStartCutShortBesideAnotherJournal()
    {
        QVERIFY(QDir().mkpath(m_folder));
        writeFile(m_file, {});
        // Its header (SQLite's magic, a page written back, the 3 pages the database had) and the page.
        QByteArray journal("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
        for (const quint32 word : {1u, 0x1234u, 3u, 512u, 4096u}) {
            journal.append(4, '\0');
            qToBigEndian(word, journal.data() + journal.size() - 4);
        }
        journal.resize(512, '\0');
        journal += QByteArray::fromHex("00000001") + QByteArray(4096, 'x') + QByteArray(4, '\0');
        writeFile(m_file + QStringLiteral("-journal"), journal);
        world().attachStateFile(m_file);
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QDir(m_folder).filePath(kept.first());
        QCOMPARE(m_problems, QStringList{setAsideAtStart(m_file, QStringLiteral("файл \"device.db-journal\" рядом с ним не от этой базы данных"), keptPath)});
        QCOMPARE(readFile(keptPath + QStringLiteral("-journal")), journal);
    }

    // Reading the device writes nothing; a change writes what it changed: a new document is one
    // row, whatever the archive holds, and the areas it did not touch are not written again.
    void onlyChangesWrite()
    {
        world().attachStateFile(m_file);
        Database db(m_file);
        const qint64 written = db.generation();
        QVERIFY(written != 0);
        TVelmo v;
        for (int table = 1; table <= 24; ++table) {
            v.setTableNumber(table);
            v.setRowNumber(1);
            v.setFieldNumber(1);
            v.ReadTable();
        }
        for (int reg = 0; reg < 256; ++reg) {
            v.setRegisterNumber(reg);
            QCOMPARE(v.GetCashReg(), 0);
            QCOMPARE(v.GetOperationReg(), 0);
        }
        QCOMPARE(v.GetECRStatus(), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(DeviceAgreement::disagreements(v), QStringList());
        QCOMPARE(db.generation(), written);
        QCOMPARE(v.OpenSession(), 0);
        QCOMPARE(db.generation(), written + 1);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(sell(v, 10 + i % 3), 0);
        const qint64 before = db.generation();
        QCOMPARE(sell(v, 11), 0); // an item, then the close
        const QByteArray closed = QByteArray::number(db.generation());
        QCOMPARE(db.generation(), before + 2);
        QCOMPARE(db.value("SELECT count(*) FROM documents WHERE version = " + closed), 1);
        QCOMPARE(db.value("SELECT number FROM documents WHERE version = " + closed), 206);
        QCOMPARE(db.value("SELECT count(*) FROM documents"), 206);
        // Neither the areas it did not touch, nor the registers it did not add to.
        const QByteArray since = QByteArray::number(written);
        QCOMPARE(db.value("SELECT count(*) FROM fields WHERE version > " + since
                          + " AND (name GLOB 'graphics.*' OR name GLOB 'connection.*' OR name GLOB 'firmware.*')"),
                 0);
        QCOMPARE(db.value("SELECT count(*) FROM entries WHERE version > " + since + " AND name IN ('tables', 'modelParams')"), 0);
        QVERIFY(db.value("SELECT count(*) FROM fields WHERE version = " + closed + " AND name GLOB 'fn.*'") > 0);
        const qint64 registers = db.value("SELECT count(*) FROM entries WHERE version = " + closed + " AND name GLOB 'registers.*'");
        QVERIFY2(registers > 0 && registers < 20, qPrintable(QString::number(registers)));
    }

    void anotherProgramsChangeIsSeen_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change : {"a shift opened", "lines printed", "more lines printed than kept", "the paper log anew",
                                   "a new storage", "a table field", "documents confirmed", "a device added"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    // What another program wrote is what the next call of this one sees, with only what changed
    // read again.
    void anotherProgramsChangeIsSeen()
    {
        QFETCH(QString, change);
        world().attachStateFile(m_file);
        TVelmo v;
        device([](EmulatedDevice &d) { d.cutOffOFD(2); });
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 4);

        VelmoStateStore other(m_file);
        VelmoStateStore::Opened opened = other.open();
        QCOMPARE(int(opened.found), int(VelmoStateStore::Found::Kept));
        QCOMPARE(int(other.loadArchives(opened.devices).began), int(VelmoStateStore::Began::Same));
        std::vector<EmulatedDevice> devices = opened.devices;
        EmulatedDevice &d = devices.front();
        auto print = [&](int lines) {
            for (int i = 0; i < lines; ++i)
                d.printing.log.append(VelmoPrinted{VelmoId::PrintString, QStringLiteral("строка %1").arg(i), 1});
        };
        if (change == QLatin1String("a shift opened")) {
            d.openSession();
        } else if (change == QLatin1String("lines printed")) {
            print(3);
        } else if (change == QLatin1String("more lines printed than kept")) {
            print(VelmoState::LogLimit + 7);
        } else if (change == QLatin1String("the paper log anew")) {
            print(2);
            QCOMPARE(other.commit(devices, opened.devices, false), QString());
            opened.devices = devices;
            QCOMPARE(int(other.begin(devices).began), int(VelmoStateStore::Began::Same));
            d.printing.log = {VelmoPrinted{VelmoId::PrintString, QStringLiteral("одна"), 1}};
        } else if (change == QLatin1String("a new storage")) {
            d.replaceFiscalStorage();
        } else if (change == QLatin1String("a table field")) {
            QCOMPARE(d.setTableValue(1, 1, 2, QStringLiteral("1")), 0);
        } else if (change == QLatin1String("documents confirmed")) {
            d.reachOFD();
        } else {
            devices.push_back(EmulatedDevice::standard(QStringLiteral("second"), {VelmoEndpoint::serial(2, 6)}));
        }
        QCOMPARE(other.commit(devices, opened.devices, false), QString());

        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(world().deviceNames().size(), qsizetype(devices.size()));
        for (const EmulatedDevice &expected : devices) {
            const EmulatedDevice seen = world().withDevice(expected.name, [](EmulatedDevice *x) { return *x; });
            QVERIFY(VelmoState::sameState(seen, expected));
        }
        QCOMPARE(m_problems, QStringList());
    }

    void unreadableDatabaseAtStart_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        const QString damaged = QStringLiteral("файл поврежден");
        const QString notAFile = QStringLiteral("это не файл");
        QTest::newRow("not a database") << "not a database" << damaged;
        QTest::newRow("cut short") << "cut short" << damaged;
        QTest::newRow("larger than any") << "larger than any" << damaged;
        QTest::newRow("a FIFO") << "a FIFO" << notAFile;
        QTest::newRow("a folder") << "a folder" << notAFile;
        QTest::newRow("a hard link") << "a hard link" << QStringLiteral("у файла есть другие имена");
        QTest::newRow("a FIFO for its log") << "a FIFO for its log"
                                            << QStringLiteral("файл \"device.db-wal\" рядом с ним: это не файл");
        QTest::newRow("another version") << "another version"
                                         << QStringLiteral("файл другой версии (2, эта программа читает версию 1)");
        QTest::newRow("an area of no bytes") << "an area of no bytes" << damaged;
        QTest::newRow("a field of another kind") << "a field of another kind" << damaged;
        QTest::newRow("an endpoint of no kind") << "an endpoint of no kind" << damaged;
        QTest::newRow("a document value of another kind") << "a document value of another kind" << damaged;
        QTest::newRow("a paper line of no bytes") << "a paper line of no bytes" << damaged;
        QTest::newRow("a register of another kind") << "a register of another kind" << damaged;
        QTest::newRow("a hundred devices") << "a hundred devices" << damaged;
        QTest::newRow("a rule of the device broken")
            << "a rule of the device broken" << QStringLiteral("значение receiptDB.cursor нарушает правила ККТ");
        QTest::newRow("a document numbered 0")
            << "a document numbered 0" << QStringLiteral("значение fn.documents[0] нарушает правила ККТ");
        for (const HandMade &made : handMade())
            QTest::newRow(made.name) << QString::fromLatin1(made.name) << made.reason;
    }

    // Named, set aside with its bytes (and its -wal and -shm), and the standard device used and
    // written. None of them hangs the program (a FIFO would, were it opened).
    void unreadableDatabaseAtStart()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        keptWithAShift();
        const QByteArray file = QFile::encodeName(m_file);
        Database *db = new Database(m_file);
        if (damage == QLatin1String("not a database")) {
            delete db;
            db = nullptr;
            writeFile(m_file, "[Params]\nLang=RU\n");
        } else if (damage == QLatin1String("cut short")) {
            delete db;
            db = nullptr;
            QFile f(m_file);
            QVERIFY(f.resize(f.size() / 3));
        } else if (damage == QLatin1String("larger than any")) {
            delete db;
            db = nullptr;
            QFile f(m_file);
            QVERIFY(f.resize(VelmoStateStore::MaxDatabaseSize + 1));
        } else if (damage == QLatin1String("a FIFO")) {
            delete db;
            db = nullptr;
            QVERIFY(QFile::remove(m_file));
            QCOMPARE(::mkfifo(file.constData(), 0644), 0);
        } else if (damage == QLatin1String("a folder")) {
            delete db;
            db = nullptr;
            QVERIFY(QFile::remove(m_file));
            QVERIFY(QDir().mkdir(m_file));
        } else if (damage == QLatin1String("a hard link")) {
            delete db;
            db = nullptr;
            // Another name of it elsewhere, which writing to it would change too.
            const QString other = m_home.filePath(QStringLiteral("device-copy.db"));
            QFile::remove(other);
            QCOMPARE(::link(file.constData(), QFile::encodeName(other).constData()), 0);
        } else if (damage == QLatin1String("a FIFO for its log")) {
            delete db;
            db = nullptr;
            QCOMPARE(::mkfifo((file + "-wal").constData(), 0644), 0);
        } else if (damage == QLatin1String("another version")) {
            QCOMPARE(db->exec("UPDATE info SET value = 2 WHERE key = 'format'"), QString());
        } else if (damage == QLatin1String("an area of no bytes")) {
            QCOMPARE(db->exec("UPDATE fields SET data = x'ff' WHERE name = 'receipt.items'"), QString());
        } else if (damage == QLatin1String("a field of another kind")) {
            QCOMPARE(db->exec("UPDATE fields SET data = ?1 WHERE name = 'operatorNumber'", QCborValue(QStringLiteral("x")).toCbor()), QString());
        } else if (damage == QLatin1String("an endpoint of no kind")) {
            const QByteArray endpoints = QCborValue(QCborArray{QCborMap{{QStringLiteral("kind"), 21}}}).toCbor();
            QCOMPARE(db->exec("UPDATE fields SET data = ?1 WHERE name = 'endpoints'", endpoints), QString());
        } else if (damage == QLatin1String("a document value of another kind")) {
            QCOMPARE(db->exec("UPDATE documents SET type = 'receipt' WHERE number = 3"), QString());
        } else if (damage == QLatin1String("a register of another kind")) {
            QCOMPARE(db->exec("UPDATE entries SET data = ?1 WHERE name = 'registers.cash'", QCborValue(QStringLiteral("x")).toCbor()), QString());
        } else if (damage == QLatin1String("a paper line of no bytes")) {
            QCOMPARE(db->exec("INSERT INTO logs VALUES(0, 'printing.log', 1000, 1, x'ff')"), QString());
        } else if (damage == QLatin1String("a hundred devices")) {
            QCOMPARE(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                              "INSERT INTO devices SELECT i, 'device', 0 FROM n"),
                     QString());
        } else if (damage == QLatin1String("a rule of the device broken")) {
            QCOMPARE(db->exec("UPDATE fields SET data = ?1 WHERE name = 'receiptDB.cursor'", QCborValue(-8).toCbor()), QString());
        } else if (damage == QLatin1String("a document numbered 0")) {
            QCOMPARE(db->exec("UPDATE documents SET number = 0 WHERE number = 3"), QString());
        } else {
            const auto made = std::find_if(handMade().cbegin(), handMade().cend(),
                                           [&](const HandMade &m) { return damage == QLatin1String(m.name); });
            QVERIFY(made != handMade().cend());
            QCOMPARE(db->exec(made->sql, made->value), QString());
        }
        delete db;

        world().attachStateFile(m_file);
        // (The archive is read at the first call.)
        TVelmo v;
        QCOMPARE(DeviceAgreement::summary(v), standardSummary());
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QDir(m_folder).filePath(kept.first());
        QCOMPARE(m_problems, QStringList{setAsideAtStart(m_file, reason, keptPath)});
        if (damage == QLatin1String("a FIFO for its log"))
            QVERIFY(QFileInfo(keptPath + QStringLiteral("-wal")).exists());
        world().detachStateFile();
        const std::optional<EmulatedDevice> written = keptDevice(m_file);
        QVERIFY(written);
        QVERIFY(VelmoState::sameState(*written, world().withDevice({}, [](EmulatedDevice *d) { return *d; })));
    }

    void unreadableOldFileAtStart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray good = VelmoState::encode({standardDevice()}, 1);
        QByteArray flipped = good;
        flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
        const QString damaged = QStringLiteral("файл поврежден");
        QTest::newRow("cut short") << good.left(good.size() / 2) << damaged;
        QTest::newRow("a byte changed") << flipped << damaged;
        QTest::newRow("empty") << QByteArray() << damaged;
        QTest::newRow("not ours") << QByteArray("[Params]\nLang=RU\n") << damaged;
        QTest::newRow("no devices inside") << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), 5}}).toCbor(), 1) << damaged;
        QTest::newRow("a field of another type")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("operatorNumber"), QStringLiteral("x")}}}}}).toCbor(), 1)
            << damaged;
        QTest::newRow("an endpoint of no kind")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("endpoints"), QCborArray{QCborMap{{QStringLiteral("kind"), 21}}}}}}}}).toCbor(), 1)
            << damaged;
        QTest::newRow("a date-time of no kind")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("status"), QCborMap{{QStringLiteral("clock"), QCborArray{2461142, 0, 4, 0}}}}}}}}).toCbor(), 1)
            << damaged;
        QTest::newRow("a time of day past its end")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("status"), QCborMap{{QStringLiteral("clock"), QCborArray{2461142, 86400000, 0, 0}}}}}}}}).toCbor(), 1)
            << damaged;
        QTest::newRow("a rule of the device broken")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("receiptDB"), QCborMap{{QStringLiteral("cursor"), -8}}}}}}}).toCbor(), 1)
            << QStringLiteral("значение receiptDB.cursor нарушает правила ККТ");
        QTest::newRow("another version") << VelmoState::withHeader(good.mid(28), 1, 2)
                                         << QStringLiteral("файл другой версии (2, эта программа читает версию 1)");
        QTest::newRow("a FIFO") << QByteArray("FIFO") << QStringLiteral("это не файл");
        QTest::newRow("larger than any") << QByteArray("LARGE") << damaged;
    }

    // A state file of the format before that cannot be read: named, set aside with its bytes, and
    // the database starts from the standard device.
    void unreadableOldFileAtStart()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(m_folder));
        if (bytes == "FIFO") {
            QCOMPARE(::mkfifo(QFile::encodeName(m_old).constData(), 0644), 0);
        } else if (bytes == "LARGE") {
            writeFile(m_old, VelmoState::encode({standardDevice()}, 1));
            QFile f(m_old);
            QVERIFY(f.resize(VelmoStateStore::MaxOldFileSize + 1));
            bytes.clear();
        } else {
            writeFile(m_old, bytes);
        }
        device([](EmulatedDevice &d) { d.openSession(); }); // what the process had before does not count
        world().attachStateFile(m_file);
        const QStringList kept = setAside(m_old);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QDir(m_folder).filePath(kept.first());
        if (!bytes.isEmpty() && bytes != "FIFO")
            QCOMPARE(readFile(keptPath), bytes);
        QCOMPARE(m_problems, QStringList{setAsideAtStart(m_old, reason, keptPath)});
        TVelmo v;
        QCOMPARE(DeviceAgreement::summary(v), standardSummary());
        QVERIFY(beside(m_old, QStringLiteral(".imported-")).isEmpty());
        const std::optional<EmulatedDevice> written = keptDevice(m_file);
        QVERIFY(written);
        QVERIFY(VelmoState::sameState(*written, world().withDevice({}, [](EmulatedDevice *d) { return *d; })));
    }

    // The state file of the programs of before is taken over at the first start on a database:
    // its device is the database's, the file kept aside under another name, what its programs left
    // beside it removed; and only once.
    void stateFileOfBeforeTakenOver()
    {
        QVERIFY(QDir().mkpath(m_folder));
        EmulatedDevice old = standardDevice();
        old.openSession();
        old.printing.cliche = {QStringLiteral("ООО Ромашка")};
        for (int i = 0; i < 300; ++i)
            old.printing.log.append(VelmoPrinted{VelmoId::PrintString, QString::number(i), 1});
        const QByteArray bytes = VelmoState::encode({old}, 17);
        writeFile(m_old, bytes);
        writeFile(m_old + QStringLiteral(".lock"), QByteArray(8, '\0'));
        writeFile(m_old + QStringLiteral(".new-4242"), bytes.left(100));

        world().attachStateFile(m_file);
        QCOMPARE(m_problems, QStringList());
        const EmulatedDevice expected = roundTrip(old).value(); // as the file kept it: the last 256 lines
        QVERIFY(VelmoState::sameState(world().withDevice({}, [](EmulatedDevice *d) { return *d; }), expected));
        QVERIFY(!QFileInfo::exists(m_old));
        QVERIFY(!QFileInfo::exists(m_old + QStringLiteral(".lock")));
        QVERIFY(!QFileInfo::exists(m_old + QStringLiteral(".new-4242")));
        const QStringList imported = beside(m_old, QStringLiteral(".imported-"));
        QCOMPARE(imported.size(), 1);
        QCOMPARE(readFile(QDir(m_folder).filePath(imported.first())), bytes);
        world().detachStateFile();
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept && VelmoState::sameState(*kept, expected));

        // Once: a state file found beside the database later is left alone.
        writeFile(m_old, VelmoState::encode({standardDevice()}, 1));
        world().reset();
        world().attachStateFile(m_file);
        QVERIFY(VelmoState::sameState(world().withDevice({}, [](EmulatedDevice *d) { return *d; }), expected));
        QVERIFY(QFileInfo::exists(m_old));
        QCOMPARE(m_problems, QStringList());
    }

    void damagedWhileRunning_data()
    {
        QTest::addColumn<QString>("damage");
        for (const char *damage : {"an area of no bytes", "a register of another kind", "a rule of the device broken",
                                   "a document numbered 0", "a version past the generation",
                                   "a paper log's head behind its rows", "a document dated past the device's years"})
            QTest::newRow(damage) << QString::fromLatin1(damage);
    }

    // Damaged by another program while this one runs, found by a call that only reads:
    // said once, set aside, and the device as this program knew it is written in its place at once,
    // so that a program that ends right after leaves it to the next start.
    void damagedWhileRunning()
    {
        QFETCH(QString, damage);
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        {
            Database db(m_file);
            if (damage == QLatin1String("an area of no bytes"))
                QCOMPARE(db.change("UPDATE fields SET data = x'ff', version = NEXT WHERE name = 'receipt.items'"), QString());
            else if (damage == QLatin1String("a register of another kind"))
                QCOMPARE(db.change("UPDATE entries SET data = ?1, version = NEXT WHERE name = 'registers.cash' AND key = x'00'",
                                   QCborValue(QStringLiteral("x")).toCbor()),
                         QString());
            else if (damage == QLatin1String("a rule of the device broken"))
                QCOMPARE(db.change("UPDATE fields SET data = ?1, version = NEXT WHERE name = 'receiptDB.cursor'",
                                   QCborValue(-8).toCbor()),
                         QString());
            else if (damage == QLatin1String("a document numbered 0"))
                QCOMPARE(db.change("UPDATE documents SET number = 0, version = NEXT WHERE number = 5"), QString());
            else if (damage == QLatin1String("a version past the generation"))
                QCOMPARE(db.change("UPDATE fields SET version = NEXT + 1 WHERE name = 'fn.receiptNumber'"), QString());
            else if (damage == QLatin1String("a paper log's head behind its rows"))
                QCOMPARE(db.change("UPDATE log_heads SET last = last - 1, version = NEXT WHERE name = 'printing.log'"), QString());
            else
                QCOMPARE(db.change("UPDATE documents SET date = " + documentDate(QDate(2100, 1, 1))
                                   + ", version = NEXT WHERE number = 5"),
                         QString());
        }
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(v.FNSessionState(), 1);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().contains(QStringLiteral("эмулятор продолжает с ККТ, какой ее знала эта программа")),
                 qPrintable(m_problems.first()));
        QCOMPARE(setAside(m_file).size(), 1);
        // The program ends.
        world().detachStateFile();
        world().reset();
        world().attachStateFile(m_file);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(v.FNSessionState(), 1);
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        QCOMPARE(m_problems.size(), 1);
    }

    // Damaged by another program after this one started and before its first call, which reads the
    // archive: this program knew no archive to go on with, so it starts from the standard device,
    // and the archive stays in the file set aside.
    void damagedBeforeTheFirstCall()
    {
        keptWithAShift();
        world().attachStateFile(m_file);
        {
            Database db(m_file);
            QCOMPARE(db.change("UPDATE fields SET data = x'ff', version = NEXT WHERE name = 'receipt.items'"), QString());
        }
        TVelmo v;
        QCOMPARE(DeviceAgreement::summary(v), standardSummary());
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().contains(QStringLiteral("эмулятор начинает со стандартной ККТ")), qPrintable(m_problems.first()));
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        world().detachStateFile();
        Database db(QDir(m_folder).filePath(kept.first()));
        QCOMPARE(db.value("SELECT count(*) FROM documents"), 5);
    }

    void databaseOfAnotherApplication_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link to it") << true;
        QTest::newRow("a copy of it") << false;
    }

    // Another application's database at the name, reached through a link or copied there: neither
    // it nor anything beside it changes (it is not switched to this program's journal), and it is
    // named and set aside as it is, the standard device used.
    void databaseOfAnotherApplication()
    {
        QFETCH(bool, link);
        const QString other = m_home.filePath(QStringLiteral("other/bookmarks.sqlite"));
        QVERIFY(QDir().mkpath(QFileInfo(other).absolutePath()));
        QFile::remove(other);
        {
            Database db(other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            QCOMPARE(db.exec("CREATE TABLE bookmarks(id INTEGER PRIMARY KEY, url TEXT NOT NULL);"
                             "INSERT INTO bookmarks(url) VALUES('https://example.org/')"),
                     QString());
        }
        const QByteArray bytes = readFile(other);
        QVERIFY(QDir().mkpath(m_folder));
        if (link)
            QVERIFY(QFile::link(other, m_file));
        else
            writeFile(m_file, bytes);

        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(DeviceAgreement::summary(v), standardSummary());
        QCOMPARE(readFile(other), bytes);
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QDir(m_folder).filePath(kept.first());
        QCOMPARE(QFileInfo(keptPath).isSymLink(), link);
        QCOMPARE(readFile(keptPath), bytes);
        for (const QString &file : {other, keptPath})
            for (const char *companion : {"-wal", "-shm", "-journal"})
                QVERIFY2(!QFileInfo::exists(file + QLatin1String(companion)), companion);
        QCOMPARE(m_problems, QStringList{setAsideAtStart(m_file, link ? QStringLiteral("это не файл") : QStringLiteral("файл поврежден"), keptPath)});
    }

    void companionNotLeftByThisProgram_data()
    {
        QTest::addColumn<QString>("companion");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        auto row = [](const char *name, const char *companion, const char *kind, const QString &problem) {
            QTest::newRow(name) << QString::fromLatin1(companion) << QString::fromLatin1(kind)
                                << QStringLiteral("файл \"device.db%1\" рядом с ним%2").arg(QLatin1String(companion), problem);
        };
        const QString notAFile = QStringLiteral(": это не файл");
        const QString otherNames = QStringLiteral(": у файла есть другие имена");
        const QString notOfIt = QStringLiteral(" не от этой базы данных");
        row("a FIFO for its rollback journal", "-journal", "FIFO", notAFile);
        row("a folder for its rollback journal", "-journal", "folder", notAFile);
        row("a link for its rollback journal", "-journal", "link", notAFile);
        row("a link for its log", "-wal", "link", notAFile);
        row("a hard link for its log index", "-shm", "hard link", otherNames);
        row("a hard link for its log", "-wal", "hard link", otherNames);
        row("a log index of another user", "-shm", "another user's", QStringLiteral(": файл другого пользователя"));
        row("a hot journal of another database", "-journal", "hot journal", notOfIt);
        row("a log of another database of this program", "-wal", "log of ours", notOfIt);
        row("a log of another database of this program without its index", "-wal", "log of ours alone", notOfIt);
        row("a log of another application", "-wal", "log of another", notOfIt);
    }

    // A file beside the database that this program does not leave there (one SQLite would open as
    // its journal, log or log index: a FIFO would hang every program, a hard link have its other
    // file overwritten, another database's journal or log be written into this one): the database
    // is set aside with it, as it was found (its documents in it, its companions beside it, none
    // made or changed by the look at them), and the file at the other end of a link is left as it
    // was. None hangs a program.
    void companionNotLeftByThisProgram()
    {
        QFETCH(QString, companion);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString other = m_home.filePath(QStringLiteral("other/other.db"));
        QVERIFY(QDir().mkpath(QFileInfo(other).absolutePath()));
        for (const QString &end : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(other + end);
        // Another database left with its companion by a program killed in the middle of its work.
        auto killedOn = [&](const QByteArray &setUp, const QByteArray &work) {
            QCOMPARE(inAnotherProcess([&] {
                         Database db(other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
                         QString error = db.exec(setUp);
                         if (!error.isEmpty() || !(error = db.exec(work)).isEmpty())
                             return error.toUtf8();
                         ::_exit(0);
                         return QByteArray();
                     }, false),
                     QString());
            QVERIFY(QFileInfo(other + companion).size() > 0);
        };
        if (kind == QLatin1String("another user's") && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        keptWithAShift();
        QVERIFY(!QFileInfo::exists(m_file + QStringLiteral("-wal")));
        const QByteArray found = readFile(m_file);
        const QString at = m_file + companion;
        const QByteArray text = "a file of the user's own\n";
        if (kind == QLatin1String("FIFO")) {
            QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0644), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(at));
        } else if (kind == QLatin1String("link") || kind == QLatin1String("hard link")) {
            writeFile(other, text);
            if (kind == QLatin1String("link"))
                QVERIFY(QFile::link(other, at));
            else
                QCOMPARE(::link(QFile::encodeName(other).constData(), QFile::encodeName(at).constData()), 0);
        } else if (kind == QLatin1String("another user's")) {
            // Left by a program of that user's: the log and its index as a program leaves them.
            QCOMPARE(inAnotherProcess([&] {
                         world().attachStateFile(m_file);
                         TVelmo v;
                         v.OpenSession();
                         ::_exit(0);
                         return QByteArray();
                     }, false),
                     QString());
            QCOMPARE(::chown(QFile::encodeName(at).constData(), 65534, 65534), 0);
        } else if (kind == QLatin1String("hot journal")) {
            // Pages of its own spilled into it in the middle of a change: SQLite plays a journal
            // so left back into the database it finds it beside.
            killedOn("CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                     "INSERT INTO t SELECT randomblob(1000) FROM n",
                     "PRAGMA cache_size = 2; BEGIN; UPDATE t SET x = randomblob(1000)");
            QVERIFY(QFile::copy(other + companion, at));
        } else {
            if (kind.startsWith(QLatin1String("log of ours")))
                leftSelling(other);
            else
                killedOn("PRAGMA journal_mode=WAL; CREATE TABLE bookmarks(id INTEGER PRIMARY KEY, url TEXT NOT NULL)",
                         "INSERT INTO bookmarks(url) VALUES('https://example.org/')");
            for (const QString &end : {QStringLiteral("-wal"), QStringLiteral("-shm")})
                if (end == companion || !kind.endsWith(QLatin1String("alone")))
                    QVERIFY(QFile::copy(other + end, m_file + end));
        }
        // What is beside the file: the regular files' bytes, and whether anything is there.
        QMap<QString, std::optional<QByteArray>> companions;
        for (const QString &end : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            const QFileInfo there(m_file + end);
            if (there.exists() || there.isSymLink())
                companions.insert(end, there.isFile() && !there.isSymLink() ? std::optional(readFile(there.filePath())) : std::nullopt);
        }

        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(DeviceAgreement::summary(v), standardSummary());
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QDir(m_folder).filePath(kept.first());
        QCOMPARE(m_problems, QStringList{setAsideAtStart(m_file, reason, keptPath)});
        // The file as it was found, the 5 documents in it; the companion beside it, as it was.
        QCOMPARE(readFile(keptPath), found);
        for (const QString &end : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            const QFileInfo keptCompanion(keptPath + end);
            QVERIFY2(companions.contains(end) == (keptCompanion.exists() || keptCompanion.isSymLink()), qPrintable(end));
            if (companions.value(end))
                QCOMPARE(readFile(keptCompanion.filePath()), *companions.value(end));
        }
        if (kind == QLatin1String("link") || kind == QLatin1String("hard link"))
            QCOMPARE(readFile(other), text);
        QCOMPARE(lastDocumentAlone(keptPath), 5);
        // The new database goes on.
        QCOMPARE(sell(v, 10), 0);
        world().detachStateFile();
        const std::optional<EmulatedDevice> written = keptDevice(m_file);
        QVERIFY(written);
        QCOMPARE(written->fn.lastDocument(), 6);
    }

    // A page of the file damaged where only a write reaches it (here the index of the documents by
    // version, which a start does not read): the write that meets it finds the file damaged, not
    // full; it is set aside and named as one found so at the start, the operation is kept in the
    // new database, and the device numbers on, also after a restart.
    void damageMetByAWrite()
    {
        keptWithAShift();
        qint64 page = 0, pageSize = 0;
        {
            Database db(m_file);
            page = db.value("SELECT rootpage FROM sqlite_schema WHERE name = 'documents_by_version'");
            pageSize = db.value("PRAGMA page_size");
        }
        QVERIFY(page > 1);
        QVERIFY(!QFileInfo::exists(m_file + QStringLiteral("-wal")));
        {
            QFile f(m_file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek((page - 1) * pageSize));
            QCOMPARE(f.write(QByteArray(int(pageSize), char(0xff))), pageSize);
        }
        const QByteArray found = readFile(m_file);
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(m_problems, QStringList());
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 6);
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QDir(m_folder).filePath(kept.first());
        QCOMPARE(m_problems,
                 QStringList{QStringLiteral("Состояние эмулированной ККТ не прочитано из файла \"%1\": файл поврежден.\n"
                                            "Файл сохранен как \"%2\"; эмулятор продолжает с ККТ, какой ее знала эта программа.")
                                 .arg(m_file, keptPath)});
        QCOMPARE(readFile(keptPath), found);
        world().detachStateFile();
        world().reset();
        world().attachStateFile(m_file);
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 7);
        QCOMPARE(m_problems.size(), 1);
    }

    void countersAtTheirBound_data()
    {
        QTest::addColumn<QByteArray>("sql");
        const QByteArray last = QByteArray::number(VelmoStateStore::MaxCounter - 1);
        QTest::newRow("the generation") << "UPDATE info SET value = " + last + " WHERE key = 'generation'";
        QTest::newRow("the paper log's last line") << "UPDATE log_heads SET last = " + last + " WHERE name = 'printing.log'";
    }

    // A counter of the database at the last a start reads (2^62 - 1): what would pass it is not
    // written (a start would set the file aside and number from the standard device again); the
    // operation answers the device's own 20 "Исчерпан ресурс хранения", the user is told, and the
    // file stays the device's, read as before.
    void countersAtTheirBound()
    {
        QFETCH(QByteArray, sql);
        keptWithAShift();
        {
            Database db(m_file);
            QCOMPARE(db.exec(sql), QString());
        }
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageExhausted);
        QCOMPARE(v.ResultCodeDescription(), QStringLiteral("Исчерпан ресурс хранения"));
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().contains(QStringLiteral("счетчик изменений файла исчерпан"))
                     && m_problems.first().contains(QStringLiteral("ошибкой 20 \"Исчерпан ресурс хранения\"")),
                 qPrintable(m_problems.first()));
        v.setStringForPrinting(QStringLiteral("строка"));
        QCOMPARE(v.PrintString(), EmulatedDevice::StorageExhausted);
        QCOMPARE(m_problems.size(), 1);
        world().detachStateFile();
        world().reset();
        world().attachStateFile(m_file);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(setAside(m_file), QStringList());
    }

    // A program running on a kept device and a program starting that cannot read the file (a
    // format row of another build, which a running program does not read again): the file is not
    // set aside under the running program, which goes on numbering; the starting program answers
    // the storage fault and tells its user which program holds the file, once; when that program
    // ends, the file is set aside at the next operation, holding every document the other gave out.
    void programsThatDisagreeAboutTheFile()
    {
        keptWithAShift();
        OtherProgram running(QStringLiteral("keep"), {m_file});
        QCOMPARE(running.line(), QByteArray("0 6"));
        {
            Database db(m_file);
            QCOMPARE(db.exec("UPDATE info SET value = 2 WHERE key = 'format'"), QString());
        }
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        QCOMPARE(v.FNGetStatus(), EmulatedDevice::StorageFault);
        QCOMPARE(setAside(m_file), QStringList());
        QCOMPARE(m_problems,
                 QStringList{QStringLiteral("Состояние эмулированной ККТ не прочитано из файла \"%1\": файл другой версии (2, эта "
                                            "программа читает версию 1).\nФайл открыт другой программой (процесс %2, "
                                            "tst_velmostate), поэтому он не отложен: пока она работает с ним, ККТ отвечает на "
                                            "операции ошибкой 3 \"Отказ ФН\", и каждая операция снова пробует прочитать файл.")
                                 .arg(m_file)
                                 .arg(running.pid())});
        running.say("sell");
        QCOMPARE(running.line(), QByteArray("0 7"));
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY(running.finish());
        // Ended: set aside as at a start, every document in it.
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 6); // the standard device's shift opened (5), then the receipt
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(m_problems.size(), 2);
        QCOMPARE(m_problems.last(), setAsideAtStart(m_file, QStringLiteral("файл другой версии (2, эта программа читает версию 1)"),
                                                    QDir(m_folder).filePath(kept.first())));
        Database db(QDir(m_folder).filePath(kept.first()));
        QCOMPARE(db.value("SELECT max(number) FROM documents"), 7);
    }

    // Damage written while two programs run on the file (a tool's row that breaks a rule): neither
    // sets the file aside under the other, each answers the storage fault (and again at its next
    // operation: what it could not read is read again, not taken as seen); once the other ended,
    // the next operation sets it aside and goes on with the device as this program knew it.
    void damagedWhileAnotherProgramHasItOpen()
    {
        keptWithAShift();
        OtherProgram running(QStringLiteral("keep"), {m_file});
        QCOMPARE(running.line(), QByteArray("0 6"));
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 6);
        {
            Database db(m_file);
            QCOMPARE(db.change("UPDATE fields SET data = ?1, version = NEXT WHERE name = 'receiptDB.cursor'", QCborValue(-8).toCbor()),
                     QString());
        }
        QCOMPARE(v.FNGetStatus(), EmulatedDevice::StorageFault);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().contains(QStringLiteral("Файл открыт другой программой (процесс %1, tst_velmostate)").arg(running.pid())),
                 qPrintable(m_problems.first()));
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        running.say("sell");
        QCOMPARE(running.line(), QByteArray("3 6"));
        QCOMPARE(setAside(m_file), QStringList());
        QVERIFY(running.finish());
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 7);
        QCOMPARE(setAside(m_file).size(), 1);
        QCOMPARE(m_problems.size(), 2);
        QVERIFY2(m_problems.last().contains(QStringLiteral("эмулятор продолжает с ККТ, какой ее знала эта программа")),
                 qPrintable(m_problems.last()));
    }

    void companionReplacedWhileAProgramRuns_data()
    {
        QTest::addColumn<QString>("companion"); // its name's end, or "both"
        QTest::addColumn<QString>("kind");
        // Why the program that runs sets the file aside once it goes on alone, or nothing.
        QTest::addColumn<QString>("setAsideFor");
        auto notFit = [](const char *companion, const char *problem) {
            return QStringLiteral("файл \"device.db%1\" рядом с ним: %2").arg(QLatin1String(companion), QString::fromUtf8(problem));
        };
        QTest::newRow("the index deleted") << "-shm" << "deleted" << QString();
        QTest::newRow("the index replaced by an empty file") << "-shm" << "empty" << QString();
        QTest::newRow("the index replaced by another database's") << "-shm" << "another database's" << QString();
        QTest::newRow("the index replaced by random bytes") << "-shm" << "random" << QString();
        QTest::newRow("a FIFO for the index") << "-shm" << "FIFO" << notFit("-shm", "это не файл");
        QTest::newRow("a folder for the index") << "-shm" << "folder" << notFit("-shm", "это не файл");
        QTest::newRow("a link for the index") << "-shm" << "link" << notFit("-shm", "это не файл");
        QTest::newRow("a hard link for the index") << "-shm" << "hard link" << notFit("-shm", "у файла есть другие имена");
        QTest::newRow("another user's file for the index") << "-shm" << "another user's" << notFit("-shm", "файл другого пользователя");
        QTest::newRow("the log deleted") << "-wal" << "deleted" << QString();
        QTest::newRow("the log replaced by another database's")
            << "-wal" << "another database's" << QStringLiteral("файл \"device.db-wal\" рядом с ним не от этой базы данных");
        QTest::newRow("both deleted") << "both" << "deleted" << QString();
    }

    // The database's log or its index removed or replaced while a program runs on it (which keeps
    // its own open): a program starting neither opens nor sets the file aside (it would read what
    // the other did not write there, and the other go on in a file no program sees); it answers
    // the storage fault and tells its user once which program works with it through which file.
    // The program that runs, alone on the file, goes over to the files beside it now at its next
    // operation, all it wrote put into the file first (and the file set aside where what is beside
    // it is not what this program leaves); then the other goes on: no number given twice, none lost.
    void companionReplacedWhileAProgramRuns()
    {
        QFETCH(QString, companion);
        QFETCH(QString, kind);
        QFETCH(QString, setAsideFor);
        if (kind == QLatin1String("another user's") && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        const QString other = m_home.filePath(QStringLiteral("other/device.db"));
        if (kind == QLatin1String("another database's"))
            leftSelling(other);
        keptWithAShift();
        OtherProgram running(QStringLiteral("keep"), {m_file});
        QCOMPARE(running.line(), QByteArray("0 6"));
        const QStringList ends = companion == QLatin1String("both") ? QStringList{QStringLiteral("-wal"), QStringLiteral("-shm")}
                                                                     : QStringList{companion};
        for (const QString &end : ends)
            replaceCompanion(m_file + end, kind, other + end);

        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        const QString through = kind == QLatin1String("deleted") ? QStringLiteral("через файл \"%1\", которого рядом с ним больше нет")
                                                                 : QStringLiteral("через прежний файл \"%1\", а рядом с ним теперь другой");
        QCOMPARE(m_problems,
                 QStringList{QStringLiteral("Эмулированная ККТ не работает с файлом \"%1\": другая программа (процесс %2, "
                                            "tst_velmostate) работает с ним %3.\nПока та программа работает с ним, ККТ отвечает на "
                                            "операции ошибкой 3 \"Отказ ФН\"; каждая операция снова пробует открыть файл.")
                                 .arg(m_file)
                                 .arg(running.pid())
                                 .arg(through.arg(companion == QLatin1String("-wal") ? QStringLiteral("device.db-wal")
                                                                                    : QStringLiteral("device.db-shm")))});
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        QCOMPARE(m_problems.size(), 1);
        QCOMPARE(setAside(m_file), QStringList());

        running.say("sell");
        QCOMPARE(running.line(), QByteArray("0 7"));
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 8);
        running.say("sell");
        QCOMPARE(running.line(), QByteArray("0 9"));
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 10);
        QVERIFY(running.finish());
        QCOMPARE(m_problems.size(), 1);
        const QStringList kept = setAside(m_file);
        if (setAsideFor.isEmpty()) {
            QCOMPARE(kept, QStringList());
            QCOMPARE(running.errors(), QByteArray());
        } else {
            QCOMPARE(kept.size(), 1);
            const QString keptPath = QDir(m_folder).filePath(kept.first());
            const QString told = QString::fromUtf8(running.errors());
            QVERIFY2(told.contains(QStringLiteral("Состояние эмулированной ККТ не прочитано из файла \"%1\": %2.\nФайл сохранен как "
                                                  "\"%3\"; эмулятор продолжает с ККТ, какой ее знала эта программа.")
                                       .arg(m_file, setAsideFor, keptPath)),
                     qPrintable(told));
            // What the program wrote before is in the file set aside.
            QCOMPARE(lastDocumentAlone(keptPath), 6);
        }
        world().detachStateFile();
        const std::optional<EmulatedDevice> written = keptDevice(m_file);
        QVERIFY(written);
        QCOMPARE(written->fn.lastDocument(), 10);
    }

    void companionRemovedUnderTwoPrograms_data()
    {
        QTest::addColumn<QString>("companion");
        QTest::newRow("the index") << "-shm";
        QTest::newRow("the log") << "-wal";
    }

    // A companion removed while two programs have the database open through it: neither writes
    // through a file the programs starting would not see, each answers the storage fault and tells
    // its user once that the other has the file open; once the other ended, the one left goes on
    // through the files beside it now, with what both gave out.
    void companionRemovedUnderTwoPrograms()
    {
        QFETCH(QString, companion);
        keptWithAShift();
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 6);
        OtherProgram running(QStringLiteral("keep"), {m_file});
        QCOMPARE(running.line(), QByteArray("0 7"));
        QVERIFY(QFile::remove(m_file + companion));
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        const QString reason = QStringLiteral("эта программа работает с ним через файл \"device.db%1\", которого рядом с ним больше "
                                              "нет, а его открыла и другая программа (процесс %2, tst_velmostate)")
                                   .arg(companion);
        QCOMPARE(m_problems,
                 QStringList{QStringLiteral("Эмулированная ККТ не работает с файлом \"%1\": %2.\nПока та программа работает с ним, "
                                            "ККТ отвечает на операции ошибкой 3 \"Отказ ФН\"; каждая операция снова пробует открыть файл.")
                                 .arg(m_file, reason.arg(running.pid()))});
        running.say("sell");
        QCOMPARE(running.line(), QByteArray("3 7"));
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        QVERIFY(running.finish());
        QVERIFY2(running.errors().contains(reason.arg(::getpid()).toUtf8()), running.errors().constData());
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 8);
        QCOMPARE(m_problems.size(), 1);
        world().detachStateFile();
        const std::optional<EmulatedDevice> written = keptDevice(m_file);
        QVERIFY(written);
        QCOMPARE(written->fn.lastDocument(), 8);
        QCOMPARE(setAside(m_file), QStringList());
    }

    void companionChangedInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("found"); // what the user is told was found, or nothing
        const QString shorter = QStringLiteral("файл \"device.db-wal\" рядом с ним короче, чем в него записано");
        QTest::newRow("the log emptied") << "emptied" << shorter;
        QTest::newRow("the log cut short") << "cut" << shorter;
        QTest::newRow("the index overwritten by another database's")
            << "index overwritten" << QStringLiteral("файл \"device.db-shm\" рядом с ним не от файла \"device.db-wal\"");
        QTest::newRow("another database's log renamed in")
            << "log renamed in" << QStringLiteral("файл \"device.db-wal\" рядом с ним не от этой базы данных");
        QTest::newRow("the log deleted") << "log deleted" << QString();
    }

    // The log or its index changed under a program running alone on the database, with what it
    // last wrote only in the log: nothing is read or written through files that do not agree, and
    // the user is told what was found, naming the file (the file set aside, the device going on
    // as this program knew it); a log deleted is no loss, the program goes on through a new one.
    void companionChangedInPlace()
    {
        QFETCH(QString, change);
        QFETCH(QString, found);
        const QString other = m_home.filePath(QStringLiteral("other/device.db"));
        if (change == QLatin1String("index overwritten") || change == QLatin1String("log renamed in"))
            leftSelling(other);
        keptWithAShift();
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(sell(v, 10), 0);
        const QString log = m_file + QStringLiteral("-wal");
        QVERIFY(logSize() > 32);
        if (change == QLatin1String("emptied") || change == QLatin1String("cut")) {
            QFile f(log);
            QVERIFY(f.resize(change == QLatin1String("emptied") ? 0 : f.size() / 2));
        } else if (change == QLatin1String("index overwritten")) {
            // By another process, as a tool does: this one's locks on the file stay.
            QCOMPARE(inAnotherProcess([&] {
                         QFile index(m_file + QStringLiteral("-shm"));
                         if (!index.open(QIODevice::ReadWrite) || index.write(readFile(other + QStringLiteral("-shm"))) <= 0)
                             return QByteArray("not written");
                         return QByteArray();
                     }, false),
                     QString());
        } else if (change == QLatin1String("log renamed in")) {
            replaceCompanion(log, QStringLiteral("another database's"), other + QStringLiteral("-wal"));
        } else {
            QVERIFY(QFile::remove(log));
        }
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 7);
        const QStringList kept = setAside(m_file);
        if (found.isEmpty()) {
            QCOMPARE(m_problems, QStringList());
            QCOMPARE(kept, QStringList());
        } else {
            QCOMPARE(kept.size(), 1);
            QCOMPARE(m_problems,
                     QStringList{QStringLiteral("Состояние эмулированной ККТ не прочитано из файла \"%1\": %2.\nФайл сохранен как "
                                                "\"%3\"; эмулятор продолжает с ККТ, какой ее знала эта программа.")
                                     .arg(m_file, found, QDir(m_folder).filePath(kept.first()))});
        }
        world().detachStateFile();
        const std::optional<EmulatedDevice> written = keptDevice(m_file);
        QVERIFY(written);
        QCOMPARE(written->fn.lastDocument(), 7);
    }

    void endsAloneAfterItsLogWent_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("the log deleted") << false;
        QTest::newRow("another database's log renamed over it") << true;
    }

    // A program alone on the database that ends right after its log went from beside it: what it
    // wrote through that log goes into the file as it ends, and what is at the log's name now is
    // left as it is.
    void endsAloneAfterItsLogWent()
    {
        QFETCH(bool, replaced);
        const QString other = m_home.filePath(QStringLiteral("other/device.db"));
        if (replaced)
            leftSelling(other);
        keptWithAShift();
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(sell(v, 10), 0);
        const QString log = m_file + QStringLiteral("-wal");
        replaceCompanion(log, replaced ? QStringLiteral("another database's") : QStringLiteral("deleted"), other + QStringLiteral("-wal"));
        const QByteArray there = readFile(log);
        world().detachStateFile();
        QCOMPARE(QFileInfo::exists(log), replaced);
        QCOMPARE(readFile(log), there);
        QCOMPARE(lastDocumentAlone(m_file), 6);
    }

    // The bounds leave room for what the device keeps: an archive of 100,000 receipts, rows as the
    // device writes them, is read, by a program starting and by one running beside.
    void largeArchiveKept()
    {
        keptWithAShift();
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        {
            Database db(m_file);
            QCOMPARE(db.change("WITH RECURSIVE n(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM n WHERE i < 100005) "
                               "INSERT INTO documents(slot, number, version, type, date, time, fiscalSign, "
                               "ofdTicketReceived, receiptNumber, operationType, summ1) "
                               "SELECT 0, i, NEXT, 3, d.date, d.time, i, 1, i - 5, 1, 1000000 FROM n, documents d "
                               "WHERE d.number = 5"),
                     QString());
        }
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 100005);
        world().detachStateFile();
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept);
        QCOMPARE(kept->fn.documents.size(), 100005);
        QCOMPARE(m_problems, QStringList());
    }

    void failedWriteAnswersAnError_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full") << SQLITE_FULL << QStringLiteral("на диске нет места");
        QTest::newRow("input/output error") << SQLITE_IOERR_WRITE << QString();
    }

    // A write that fails answers the device's storage fault and keeps nothing: the device is the
    // one last kept, in this program and in another; the user is told once, naming the file and
    // the reason; the next call tries again, and from then on works.
    void failedWriteAnswersAnError()
    {
        QFETCH(int, failure);
        QFETCH(QString, reason);
        world().attachStateFile(m_file);
        TVelmo v;
        VelmoStateStore::failWrites(failure);
        QCOMPARE(v.OpenSession(), EmulatedDevice::StorageFault);
        QCOMPARE(v.ResultCodeDescription(), QStringLiteral("Отказ ФН"));
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 4);
        QCOMPARE(v.FNSessionState(), 0);
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        QCOMPARE(m_problems.size(), 1);
        const QString told = m_problems.first();
        QVERIFY2(told.startsWith(QStringLiteral("Состояние эмулированной ККТ не удалось записать в файл \"%1\": %2")
                                     .arg(m_file, reason)),
                 qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("ошибкой 3 \"Отказ ФН\"")), qPrintable(told));
        std::optional<EmulatedDevice> other = keptDevice(m_file);
        QVERIFY(other);
        QCOMPARE(other->fn.lastDocument(), 4);

        VelmoStateStore::failWrites(0);
        QCOMPARE(v.OpenSession(), 0);
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 6);
        other = keptDevice(m_file);
        QVERIFY(other);
        QCOMPARE(other->fn.lastDocument(), 6);
        QCOMPARE(m_problems.size(), 1);
        // Failing again after a write went through: told again.
        VelmoStateStore::failWrites(failure);
        QCOMPARE(v.PrintReportWithCleaning(), EmulatedDevice::StorageFault);
        QCOMPARE(m_problems.size(), 2);
        VelmoStateStore::failWrites(0);
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 7);
    }

    // A write that finds no room for the log is met by a checkpoint that starts the log over (and
    // gives its room back) before the operation is refused: the operation is written again there.
    void fullDiskMetByStartingTheLogOver()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        for (int i = 0; i < 50; ++i)
            QCOMPARE(sell(v, 10), 0);
        QVERIFY(logSize() > 100000);
        VelmoStateStore::roomForLog(logSize());
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 56);
        QVERIFY(logSize() < 100000);
        QCOMPARE(m_problems, QStringList());
        VelmoStateStore::roomForLog(-1);
        world().detachStateFile();
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept);
        QCOMPARE(kept->fn.lastDocument(), 56);
    }

    // A value longer than any the device keeps is not written, as none is read: the call answers
    // the storage fault and keeps nothing, the user is told why, and the device goes on.
    void valueLargerThanAnyKeptIsNotWritten()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        v.setStringForPrinting(QString(VelmoStateStore::MaxValueSize / 2 + 1, QChar(0x416)));
        QCOMPARE(v.PrintString(), EmulatedDevice::StorageFault);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().startsWith(QStringLiteral("Состояние эмулированной ККТ не удалось записать в файл \"%1\": "
                                                              "значение больше 17 МБ.")
                                                   .arg(m_file)),
                 qPrintable(m_problems.first()));
        v.setStringForPrinting(QStringLiteral("строка"));
        QCOMPARE(v.PrintString(), 0);
        world().detachStateFile();
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept);
        QCOMPARE(kept->printing.log.last().text, QStringLiteral("строка"));
        QVERIFY(std::none_of(kept->printing.log.cbegin(), kept->printing.log.cend(),
                             [](const VelmoPrinted &line) { return line.text.size() > 100; }));
    }

    // The same on a file system that is full, where one can be made (a small one of its own, in a
    // child process of its own namespace): the device's documents are never numbered twice.
    void fullDiskAnswersAnError()
    {
        const QString folder = m_home.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        const QString seen = inAnotherProcess(
            [&]() -> QByteArray {
                if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=2m") != 0)
                    return "no file system of its own here";
                world().attachStateFile(folder + QStringLiteral("/device.db"));
                TVelmo v;
                QByteArray out = QByteArray::number(v.OpenSession());
                // Full: a file takes the room that is left.
                QFile filler(folder + QStringLiteral("/filler"));
                filler.open(QIODevice::WriteOnly);
                while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
                }
                int code = 0;
                for (int i = 0; i < 50 && code == 0; ++i)
                    code = sell(v, 10);
                out += ' ' + QByteArray::number(code);
                v.FNGetStatus();
                const int kept = v.DocumentNumber();
                out += ' ' + QByteArray::number(code == 0 ? 0 : sell(v, 10));
                filler.close();
                QFile::remove(filler.fileName());
                return out + soldAgain(v, folder + QStringLiteral("/device.db"), kept);
            },
            false);
        if (seen == QLatin1String("no file system of its own here"))
            QSKIP("no file system of its own can be made here");
        // Opened; refused when full, and again; sold once there is room: one document more, kept.
        QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("0 3 3 0 1 1"));
        QVERIFY2(seen.section(QLatin1Char('\n'), 1).startsWith(QStringLiteral("Состояние эмулированной ККТ не удалось записать в файл \"%1/device.db\": на диске нет места.").arg(folder)),
                 qPrintable(seen));
        QVERIFY(!seen.section(QLatin1Char('\n'), 1).contains(QLatin1Char('|')));
    }

    // A disk that stays short of room is told once, however its writes come and go (a little room
    // made, taken again); once there is room for the log again, filling it again is told again.
    void fullDiskToldOnce()
    {
        const QString folder = m_home.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        const QString seen = inAnotherProcess(
            [&]() -> QByteArray {
                if (!smallFileSystem(folder, "size=16m"))
                    return "no file system of its own here";
                world().attachStateFile(folder + QStringLiteral("/device.db"));
                TVelmo v;
                // A document each: the shift opened and closed in turn.
                bool open = false;
                auto document = [&] {
                    const int code = open ? v.PrintReportWithCleaning() : v.OpenSession();
                    open = open != (code == 0);
                    return code;
                };
                QByteArray out = QByteArray::number(document());
                QFile filler(folder + QStringLiteral("/filler"));
                filler.open(QIODevice::WriteOnly);
                auto fill = [&] {
                    while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
                    }
                };
                // Documents until refused: a write may still fit in what the log's file holds.
                int made = 0, code = 0;
                fill();
                for (int n = 0; n < 100000 && (code = document()) == 0; ++n) {
                }
                out += ' ' + QByteArray::number(code);
                // Some room made and taken again, three times.
                for (int i = 0; i < 3; ++i) {
                    filler.resize(filler.size() - 256 * 1024);
                    for (int n = 0; n < 100000 && (code = document()) == 0; ++n)
                        ++made;
                    out += ' ' + QByteArray::number(code);
                }
                out += ' ' + QByteArray::number(made > 0) + ' ' + QByteArray::number(m_problems.size());
                filler.resize(0);
                out += ' ' + QByteArray::number(document());
                fill();
                for (int n = 0; n < 100000 && (code = document()) == 0; ++n) {
                }
                out += ' ' + QByteArray::number(code);
                return out + '\n' + m_problems.join(QLatin1Char('|')).toUtf8();
            },
            false);
        if (seen == QLatin1String("no file system of its own here"))
            QSKIP("no file system of its own can be made here");
        QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("0 3 3 3 3 1 1 0 3"));
        const QStringList told = seen.section(QLatin1Char('\n'), 1).split(QLatin1Char('|'));
        QCOMPARE(told.size(), 2);
        for (const QString &message : told)
            QVERIFY2(message.contains(QStringLiteral("на диске нет места")), qPrintable(message));
    }

    void readOnlyFolderAtStart_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("fileOnly");
        QTest::newRow("database") << "database" << false;
        QTest::newRow("database a killed program left") << "database a killed program left" << false;
        QTest::newRow("state file of before") << "state file of before" << false;
        QTest::newRow("database read-only in a folder that can be written") << "database" << true;
    }

    // A data folder (or a database) that cannot be written at start: the kept device is read and
    // run, the user told which of the two cannot be written and that its changes are not kept, and
    // nothing on the disk changes.
    void readOnlyFolderAtStart()
    {
        QFETCH(QString, kept);
        QFETCH(bool, fileOnly);
        QString source = m_file;
        if (kept == QLatin1String("state file of before")) {
            QVERIFY(QDir().mkpath(m_folder));
            EmulatedDevice old = standardDevice();
            old.openSession();
            writeFile(m_old, VelmoState::encode({old}, 3));
            source = m_old;
        } else if (kept == QLatin1String("database")) {
            keptWithAShift();
        } else {
            QCOMPARE(inAnotherProcess([&] {
                         world().attachStateFile(m_file);
                         TVelmo v;
                         v.OpenSession();
                         ::_exit(0); // with its database open
                         return QByteArray();
                     },
                                      false),
                     QString());
            QVERIFY(QFileInfo::exists(m_file + QStringLiteral("-wal")));
        }
        const QStringList files = QDir(m_folder).entryList(QDir::Files);
        QList<QByteArray> contents;
        for (const QString &name : files)
            contents << readFile(QDir(m_folder).filePath(name));
        for (const QString &name : files)
            QVERIFY(QFile::setPermissions(QDir(m_folder).filePath(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(::chmod(QFile::encodeName(m_home.path()).constData(), 0755), 0);
        // The other user may write in the folder, not in the files.
        QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), fileOnly ? 0777 : 0555), 0);

        const QString seen = inAnotherProcess(
            [&] {
                world().attachStateFile(m_file);
                TVelmo v;
                QByteArray out = QByteArray::number(v.FNGetStatus());
                out += ' ' + QByteArray::number(v.DocumentNumber());
                out += ' ' + QByteArray::number(v.FNSessionState());
                out += ' ' + QByteArray::number(v.PrintReportWithCleaning());
                v.FNGetStatus();
                out += ' ' + QByteArray::number(v.DocumentNumber());
                return out + '\n' + m_problems.join(QLatin1Char('|')).toUtf8();
            },
            true);
        ::chmod(QFile::encodeName(m_folder).constData(), 0755);
        QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("0 5 1 0 6"));
        if (fileOnly) {
            QCOMPARE(seen.section(QLatin1Char('\n'), 1),
                     QStringLiteral("Файл \"%1\" нельзя изменить (нет прав доступа). Эмулированная ККТ прочитана из него, "
                                    "но ее изменения, пока работает эта программа, не сохранятся.")
                         .arg(source));
        } else {
            QCOMPARE(seen.section(QLatin1Char('\n'), 1),
                     QStringLiteral("Папку \"%1\" нельзя изменить (нет прав доступа). Эмулированная ККТ прочитана из файла \"%2\", "
                                    "но ее изменения, пока работает эта программа, не сохранятся.")
                         .arg(m_folder, source));
        }
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), files);
        for (qsizetype i = 0; i < files.size(); ++i)
            QCOMPARE(readFile(QDir(m_folder).filePath(files[i])), contents[i]);
    }

    // A folder that cannot be written is named, and the device works in memory.
    void folderThatCannotBeWritten()
    {
        const QString blocked = m_home.filePath(QStringLiteral("state"));
        writeFile(blocked, "a file where the folder should be");
        world().attachStateFile(blocked + QStringLiteral("/device.db"));
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().startsWith(QStringLiteral("Состояние эмулированной ККТ не удалось записать в папку \"%1\": ").arg(blocked)),
                 qPrintable(m_problems.first()));
        QCOMPARE(world().stateFile(), QString());
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QFile::remove(blocked);
    }

    // Deleting the database starts the device anew, in a program running too.
    void deletedDatabaseStartsAnew()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        QVERIFY(QFile::remove(m_file));
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 4);
        QVERIFY(QFileInfo::exists(m_file));
        QCOMPARE(v.OpenSession(), 0);
        world().detachStateFile();
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept);
        QCOMPARE(kept->fn.lastDocument(), 5);
        QCOMPARE(m_problems, QStringList());
    }

    // A refused close leaves the close's outputs as they were: no number or fiscal sign of a
    // document that was not kept, which the next close gives out once.
    void refusedOperationLeavesItsOutputs()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        v.setDocumentNumber(4);
        QCOMPARE(v.FNFindDocument(), 0);
        const int sign = v.FiscalSign();
        v.setCheckType(1);
        v.setPrice(Currency::fromUnits(10));
        v.setQuantity(1);
        v.setTax1(1);
        QCOMPARE(v.FNOperation(), 0);
        v.setSumm1(Currency::fromUnits(10));
        v.setTaxType(1);
        VelmoStateStore::failWrites(SQLITE_FULL);
        QCOMPARE(v.FNCloseCheckEx(), EmulatedDevice::StorageFault);
        QCOMPARE(v.DocumentNumber(), 4);
        QCOMPARE(v.FiscalSign(), sign);
        VelmoStateStore::failWrites(0);
        QCOMPARE(v.FNCloseCheckEx(), 0);
        QCOMPARE(v.DocumentNumber(), 6); // the shift's opening report is 5
        QVERIFY(v.FiscalSign() != sign);
    }

    // A database that cannot even be made at the first start (a full disk): every operation
    // answers the storage fault, and the user is told once; once there is room the database is
    // made and the device numbers on, also after a restart: no number is given out twice.
    void fullDiskAtTheFirstStart()
    {
        VelmoStateStore::failWrites(SQLITE_FULL);
        const QString seen = QString::fromUtf8(firstStartOnAFullDisk(m_file, [] { VelmoStateStore::failWrites(0); }));
        QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("3 3 0 6 6 0 7"));
        QCOMPARE(seen.section(QLatin1Char('\n'), 1), fullDiskAtTheFirstStartTold(m_file));
    }

    void fullFileSystemAtTheFirstStart_data()
    {
        QTest::addColumn<bool>("noFolder");
        QTest::newRow("no room for the database") << false;
        // As on a full ext4 disk, where a folder takes a block: its file system has no file left
        // (a tmpfs with room makes a folder whatever its blocks).
        QTest::newRow("no room even for its folder") << true;
    }

    // The same on a file system that is full, where one can be made (as above); also where even
    // the database's folder cannot be made for want of room: a storage fault tried again, not a
    // folder that can never be written.
    void fullFileSystemAtTheFirstStart()
    {
        QFETCH(bool, noFolder);
        const QString folder = m_home.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/emulator/device.db");
        const QString seen = inAnotherProcess(
            [&]() -> QByteArray {
                if (!smallFileSystem(folder, noFolder ? "size=1m,nr_inodes=32" : "size=1m"))
                    return "no file system of its own here";
                QStringList fillers;
                if (noFolder) {
                    for (int n = 0;; ++n) {
                        QFile filler(folder + QStringLiteral("/filler%1").arg(n));
                        if (!filler.open(QIODevice::WriteOnly))
                            break;
                        fillers << filler.fileName();
                    }
                    if (QDir().mkdir(folder + QStringLiteral("/emulator")) || errno != ENOSPC)
                        return "a folder made on a full file system";
                } else {
                    QFile filler(folder + QStringLiteral("/filler"));
                    filler.open(QIODevice::WriteOnly);
                    while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
                    }
                    fillers << filler.fileName();
                }
                return firstStartOnAFullDisk(file, [&] {
                    for (const QString &name : fillers)
                        QFile::remove(name);
                });
            },
            false);
        if (seen == QLatin1String("no file system of its own here"))
            QSKIP("no file system of its own can be made here");
        QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("3 3 0 6 6 0 7"));
        QCOMPARE(seen.section(QLatin1Char('\n'), 1), fullDiskAtTheFirstStartTold(file));
    }

    // A file past the size the system allows the program (ulimit -f) is a full disk to it: the
    // program answers the storage fault and tells the user so in its language, rather than
    // dying of the signal the system sends; once the limit is lifted, it goes on.
    void fileSizeLimitIsAFullDisk()
    {
        const QString file = m_home.filePath(QStringLiteral("limited/device.db"));
        const QString seen = inAnotherProcess(
            [&]() -> QByteArray {
                // As a program starts: the signal's default, which ends it.
                std::signal(SIGXFSZ, SIG_DFL);
                struct rlimit old;
                ::getrlimit(RLIMIT_FSIZE, &old);
                struct rlimit limit = old;
                limit.rlim_cur = 16384;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return "no limit";
                return firstStartOnAFullDisk(file, [&] { ::setrlimit(RLIMIT_FSIZE, &old); });
            },
            false);
        QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("3 3 0 6 6 0 7"));
        QCOMPARE(seen.section(QLatin1Char('\n'), 1), fullDiskAtTheFirstStartTold(file));
    }

    // A file size limit (ulimit -f) met while selling is a full disk: the log is cut and the
    // receipt written again, so that receipts are refused only once the database itself fills the
    // limit; the user is told once, in the disk's words, however many are refused; once the limit
    // allows more, the device sells again by itself, no number given twice or lost.
    void fileSizeLimitMetWhileSelling()
    {
        const QString file = m_home.filePath(QStringLiteral("limited-while-selling/device.db"));
        const QString seen = inAnotherProcess(
            [&]() -> QByteArray {
                world().attachStateFile(file);
                TVelmo v;
                // Room for some hundred receipts beyond what the device takes.
                const qint64 bytes = QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size() + 96 * 1024;
                std::optional<FileSizeLimit> limit(std::in_place, bytes);
                if (!limit->isValid())
                    return "no limit";
                int sold = 0, code = 0;
                while (sold < 100000 && (code = sell(v, 10)) == 0)
                    ++sold;
                // The database itself at the limit, less a commit's pages.
                QByteArray out = QByteArray::number(code) + ' ' + QByteArray::number(sold > 100)
                                 + ' ' + QByteArray::number(QFileInfo(file).size() > bytes - 8 * 4096);
                // More receipts refused (a small write may still fit), told no more.
                int refused = 0;
                for (int i = 0; i < 20; ++i) {
                    v.CancelCheck(); // the receipt a refused close left open
                    refused += sell(v, 10) == EmulatedDevice::StorageFault;
                }
                out += ' ' + QByteArray::number(refused > 10);
                v.FNGetStatus();
                const int last = v.DocumentNumber();
                limit.reset();
                v.CancelCheck();
                return out + soldAgain(v, file, last);
            },
            false);
        QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("3 1 1 1 0 1 1"));
        QVERIFY2(seen.section(QLatin1Char('\n'), 1).startsWith(
                     QStringLiteral("Состояние эмулированной ККТ не удалось записать в файл \"%1\": на диске нет места.").arg(file)),
                 qPrintable(seen));
        QVERIFY2(!seen.contains(QLatin1Char('|')), qPrintable(seen));
    }

    void programsSellAtOnce_data()
    {
        QTest::addColumn<int>("programs");
        QTest::addColumn<int>("logPages"); // what the log grows to, a commit or two besides
        QTest::newRow("one program") << 1 << VelmoStateStore::LogCheckpointPages;
        // Started over past LogRestartPages while the other program's operation ends within the
        // restart's wait; on a busy machine (its checkpoint waiting for the disk) it may not, and
        // the restart is tried again as the log grows: the bound is the last.
        QTest::newRow("two programs") << 2 << VelmoStateStore::LogLimitPages;
    }

    // Programs selling at the same moment (each on a cash register of its own, kept in the one
    // database, so that their receipts do not mix): each waits for the other's operations, none is
    // refused, no number is given out twice or lost, and the database's log stays within its bound
    // at any load (left to SQLite's own checkpoints, two grow it by megabytes a second: 100 MB in
    // this test); one alone has it checkpointed and started over once it passed SQLite's
    // automatic checkpoint.
    void programsSellAtOnce()
    {
        QFETCH(int, programs);
        QFETCH(int, logPages);
        constexpr int Receipts = 600;
        world().attachStateFile(m_file);
        world().addDevice(EmulatedDevice::standard(QStringLiteral("second"), {VelmoEndpoint::serial(2, 6)}));
        world().detachStateFile();
        std::vector<std::unique_ptr<OtherProgram>> sellers;
        for (int port = 1; port <= programs; ++port)
            sellers.push_back(std::make_unique<OtherProgram>(
                QStringLiteral("sell"), QStringList{m_file, QString::number(Receipts), QString::number(port)}));
        for (const auto &seller : sellers)
            QCOMPARE(seller->line(), QByteArray("ready"));
        for (const auto &seller : sellers)
            seller->say("go");
        // The first sale opened the shift (5); then a document a receipt.
        QList<int> expected;
        for (int n = 6; n < 6 + Receipts; ++n)
            expected << n;
        qint64 largest = 0;
        for (const auto &program : sellers) {
            QList<int> numbers;
            for (int i = 0; i < Receipts; ++i) {
                const QList<QByteArray> sold = program->line().split(' ');
                QCOMPARE(sold.value(0), QByteArray("0"));
                numbers << sold.value(1).toInt();
            }
            QCOMPARE(numbers, expected);
            const QByteArray log = program->line();
            QVERIFY2(log.startsWith("log "), log.constData());
            largest = std::max(largest, log.mid(4).toLongLong());
            QVERIFY(program->finish());
        }
        QVERIFY2(largest <= logBound(logPages), qPrintable(QStringLiteral("%1 > %2").arg(largest).arg(logBound(logPages))));
        const std::optional<std::vector<EmulatedDevice>> kept = keptDevices(m_file);
        QVERIFY(kept && kept->size() == 2);
        for (int port = 1; port <= 2; ++port)
            QCOMPARE(kept->at(std::size_t(port - 1)).fn.lastDocument(), port <= programs ? 5 + Receipts : 4);
    }

    void waitsForAnotherProgramsOperation_data()
    {
        QTest::addColumn<bool>("making");
        QTest::newRow("a call, another program in an operation") << false;
        // Between its making and its first operation written, the database holds nothing yet: it
        // is the other program's all the same, and nothing of it is made again.
        QTest::newRow("the start, another program making the database") << true;
    }

    // A call waits for another program's operation in progress, and then sees what it did.
    void waitsForAnotherProgramsOperation()
    {
        QFETCH(bool, making);
        TVelmo v;
        if (!making) {
            world().attachStateFile(m_file);
            QCOMPARE(v.FNGetStatus(), 0);
        }
        OtherProgram other(QStringLiteral("hold"), {m_file});
        QCOMPARE(other.line(), QByteArray("held"));
        int waits = 0;
        QByteArray done;
        VelmoStateStore::onWait([&] {
            if (waits++ > 0)
                return;
            other.say("go");
            done = other.line();
        });
        if (making)
            world().attachStateFile(m_file);
        QCOMPARE(v.FNGetStatus(), 0);
        VelmoStateStore::onWait({});
        QCOMPARE(waits, 1);
        QCOMPARE(done, QByteArray("done"));
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(v.FNSessionState(), 1);
        QCOMPARE(m_problems, QStringList());
        QVERIFY(other.finish());
    }

    void heldLongerThanTheWait_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<int>("changed"); // the document the other program made, when it made one
        QTest::newRow("a call, another program in an operation") << "hold" << false << 5;
        QTest::newRow("the start, another program in an operation") << "hold" << true << 5;
        QTest::newRow("the start, another program making the database") << "hold-folder" << true << 4;
    }

    // Another program holds the database longer than a program waits (it stopped in the middle
    // of an operation): the operation answers the storage fault, its outputs as they were; a
    // program starting then starts; the user is told once which process holds it; once it lets
    // go, the next operation goes through and sees what it did.
    void heldLongerThanTheWait()
    {
        QFETCH(QString, role);
        QFETCH(bool, atStart);
        QFETCH(int, changed);
        constexpr int Bound = 300;
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 4);
        if (atStart)
            world().detachStateFile();
        OtherProgram other(role, {m_file});
        QCOMPARE(other.line(), QByteArray("held"));
        VelmoStateStore::waitAtMost(Bound);
        QElapsedTimer waited;
        waited.start();
        if (atStart)
            world().attachStateFile(m_file);
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        QVERIFY(waited.elapsed() >= Bound);
        QCOMPARE(v.FNGetStatus(), EmulatedDevice::StorageFault);
        QCOMPARE(v.DocumentNumber(), 4);
        QCOMPARE(m_problems,
                 QStringList{QStringLiteral("Эмулированную ККТ занимает другая программа (процесс %1, tst_velmostate): файл "
                                            "\"%2\" занят ею дольше 5 с.\nПока она его не отпустит, ККТ отвечает на операции "
                                            "ошибкой 3 \"Отказ ФН\"; каждая операция снова ждет до 5 с.")
                                 .arg(other.pid())
                                 .arg(m_file)});
        other.say("go");
        QCOMPARE(other.line(), QByteArray("done"));
        QVERIFY(other.finish());
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), changed);
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 6);
        QCOMPARE(m_problems.size(), 1);
    }

    // A call that spans its own program's stop (a debugger, Ctrl+Z; here the wait's hook, which
    // runs longer than the wait's bound and then lets the other program go on) waits the bound
    // of its own waiting: it goes on once the other lets go, and names no one.
    void waitCountsOnlyWaiting()
    {
        constexpr int Bound = 300;
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        OtherProgram other(QStringLiteral("hold"), {m_file});
        QCOMPARE(other.line(), QByteArray("held"));
        VelmoStateStore::waitAtMost(Bound);
        int waits = 0;
        QByteArray done;
        VelmoStateStore::onWait([&] {
            if (waits++ > 0)
                return;
            ::usleep(2 * Bound * 1000); // stopped, not waiting
            other.say("go");
            done = other.line();
        });
        QCOMPARE(v.FNGetStatus(), 0);
        VelmoStateStore::onWait({});
        QCOMPARE(done, QByteArray("done"));
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(m_problems, QStringList());
        QVERIFY(other.finish());
    }

    // A program stopped (Ctrl+Z, a debugger) in the middle of a pause of its wait, for longer than
    // the wait's bound: the pause counts no longer than a pause can take, so the program goes on
    // waiting once it goes on (it does not find its bound spent and blame the other program), and
    // its operation goes through once the other lets go.
    void waitCountsAPauseNoLongerThanItCanTake()
    {
        constexpr int Bound = 1000;
        world().attachStateFile(m_file);
        world().detachStateFile();
        OtherProgram waiting(QStringLiteral("wait"), {m_file, QString::number(Bound)});
        QCOMPARE(waiting.line(), QByteArray("ready"));
        OtherProgram other(QStringLiteral("hold"), {m_file});
        QCOMPARE(other.line(), QByteArray("held"));
        waiting.say("go");
        QCOMPARE(waiting.line(), QByteArray("waiting"));
        waiting.say("on");
        QVERIFY(stopInASleep(pid_t(waiting.pid())));
        ::usleep(2 * Bound * 1000); // stopped, not waiting
        QCOMPARE(::kill(pid_t(waiting.pid()), SIGCONT), 0);
        // It goes on waiting: another pause begun, the other program still holding the database.
        QVERIFY(sleepsAgain(pid_t(waiting.pid())));
        other.say("go");
        QCOMPARE(other.line(), QByteArray("done"));
        QVERIFY(other.finish());
        QCOMPARE(waiting.line(), QByteArray("0 5"));
        QVERIFY(waiting.finish());
        QCOMPARE(waiting.errors(), QByteArray());
    }

    // A restart of the log that another program's read kept from starting it over is tried
    // again once the log has grown as much again, not at every commit (each of which would wait
    // for that program).
    void heldRestartTriedOnceTheLogGrewAgain()
    {
        if (!roomy())
            QSKIP("the disk of the tests is short of room: the log is started over sooner");
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(sell(v, 10), 0);
        OtherProgram reader(QStringLiteral("hold-log"), {m_file, QStringLiteral("read")});
        QCOMPARE(reader.line(), QByteArray("held"));
        int waits = 0;
        VelmoStateStore::onWait([&] { ++waits; });
        const int pages = VelmoStateStore::LogRestartPages;
        const qint64 past = 32 + qint64(pages + pages / 2) * (24 + 4096);
        int sold = 0;
        while (logSize() < past && sold < 5000) {
            QCOMPARE(sell(v, 10), 0);
            ++sold;
        }
        VelmoStateStore::onWait({});
        QVERIFY(logSize() >= past);
        // The one restart tried past the bound, held.
        QCOMPARE(waits, 1);
        reader.say("go");
        QCOMPARE(reader.line(), QByteArray("done"));
        QVERIFY(reader.finish());
        QCOMPARE(m_problems, QStringList());
    }

    void logHeldPastTheWait_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("first"); // it began before any program wrote to the log
        QTest::newRow("a program stopped while it reads") << "read" << false;
        QTest::newRow("a program stopped in the middle of its checkpoint") << "checkpoint" << false;
        // As a user holds one in a tool opened first: a read of the database alone, whose pages a
        // checkpoint must not change under it.
        QTest::newRow("a read begun before any program wrote") << "read" << true;
    }

    // A program that holds the log from being started over (stopped while it reads it or while
    // it checkpoints) lets it grow to its bound and no further: then the others wait for it as
    // for a program that holds the database, answer the storage fault naming it, and go on by
    // themselves once it lets go, the log cut back.
    void logHeldPastTheWait()
    {
        QFETCH(QString, how);
        QFETCH(bool, first);
        if (first)
            keptWithAShift();
        else
            world().attachStateFile(m_file);
        TVelmo v;
        if (!first)
            QCOMPARE(sell(v, 10), 0);
        OtherProgram holder(QStringLiteral("hold-log"), {m_file, how});
        QCOMPARE(holder.line(), QByteArray("held"));
        if (first)
            world().attachStateFile(m_file);
        VelmoStateStore::waitAtMost(300);
        qint64 largest = 0;
        int code = 0;
        for (int i = 0; i < 5000 && code == 0; ++i) {
            code = sell(v, 10);
            largest = std::max(largest, logSize());
        }
        QCOMPARE(code, EmulatedDevice::StorageFault);
        QVERIFY2(largest <= logBound(VelmoStateStore::LogLimitPages),
                 qPrintable(QStringLiteral("%1 > %2").arg(largest).arg(logBound(VelmoStateStore::LogLimitPages))));
        QCOMPARE(v.FNGetStatus(), EmulatedDevice::StorageFault);
        QCOMPARE(m_problems,
                 QStringList{QStringLiteral("Эмулированную ККТ занимает другая программа (процесс %1, tst_velmostate): файл "
                                            "\"%2\" занят ею дольше 5 с.\nПока она его не отпустит, ККТ отвечает на операции "
                                            "ошибкой 3 \"Отказ ФН\"; каждая операция снова ждет до 5 с.")
                                 .arg(holder.pid())
                                 .arg(m_file)});
        holder.say("go");
        QCOMPARE(holder.line(), QByteArray("done"));
        QVERIFY(holder.finish());
        QCOMPARE(v.FNGetStatus(), 0);
        const int last = v.DocumentNumber();
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), last + 1);
        QVERIFY(logSize() <= logBound(VelmoStateStore::LogRestartPages));
        QCOMPARE(m_problems.size(), 1);
        world().detachStateFile();
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept);
        QCOMPARE(kept->fn.lastDocument(), last + 1);
    }

    // Of the programs that hold the log when an operation meets it past its bound, one is named
    // only when it held it at every look over the wait: one that held it for a moment (here at the
    // first look) is not blamed for what another holder did (here a read of this process's own,
    // which names no program).
    void logHolderNamedOnlyWhenItHeldThroughout()
    {
        if (!roomy())
            QSKIP("the disk of the tests is short of room: the log is started over sooner");
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(sell(v, 10), 0);
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_file).constData(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM fields", nullptr, nullptr, nullptr), SQLITE_OK);
        VelmoStateStore::waitAtMost(300);
        const qint64 limit = 32 + qint64(VelmoStateStore::LogLimitPages) * (24 + 4096);
        for (int i = 0; i < 10000 && logSize() <= limit; ++i)
            QCOMPARE(sell(v, 10), 0);
        QVERIFY(logSize() > limit);
        OtherProgram moment(QStringLiteral("hold-log"), {m_file, QStringLiteral("checkpoint")});
        QCOMPARE(moment.line(), QByteArray("held"));
        bool letGo = false;
        VelmoStateStore::onWait([&] {
            if (std::exchange(letGo, true))
                return;
            moment.say("go");
            QCOMPARE(moment.line(), QByteArray("done"));
        });
        QCOMPARE(sell(v, 10), EmulatedDevice::StorageFault);
        QVERIFY(letGo);
        QCOMPARE(m_problems,
                 QStringList{QStringLiteral("Эмулированную ККТ занимает другая программа: файл \"%1\" занят ею дольше 5 с.\nПока "
                                            "она его не отпустит, ККТ отвечает на операции ошибкой 3 \"Отказ ФН\"; каждая операция "
                                            "снова ждет до 5 с.")
                                 .arg(m_file)});
        QVERIFY(moment.finish());
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        QCOMPARE(sell(v, 10), 0);
    }

    void smallFileSystem_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("a few megabytes free") << false;
        QTest::newRow("filled by a log another connection holds") << true;
    }

    // On a small file system the log is started over and cut while it takes a quarter of the room
    // left, so that a receipt is refused only once the database itself has no room; one held
    // from starting over grows only as far as the room left, and the device answers again by
    // itself once it is let go, told once.
    void smallFileSystem()
    {
        QFETCH(bool, held);
        const QString folder = m_home.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/device.db");
        const QString seen = inAnotherProcess(
            [&]() -> QByteArray {
                if (!smallFileSystem(folder, "size=3m"))
                    return "no file system of its own here";
                VelmoStateStore::waitAtMost(300);
                world().attachStateFile(file);
                TVelmo v;
                int code = sell(v, 10);
                QByteArray out;
                // Another connection's read (of this process: no one to name) holds the log.
                sqlite3 *reader = nullptr;
                if (held) {
                    sqlite3_open_v2(QFile::encodeName(file).constData(), &reader, SQLITE_OPEN_READWRITE, nullptr);
                    sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM fields", nullptr, nullptr, nullptr);
                }
                int sold = 0;
                for (; sold < 300 && code == 0; ++sold)
                    code = sell(v, 10);
                out += QByteArray::number(code) + ' ' + QByteArray::number(held ? sold < 300 : sold == 300);
                if (reader) {
                    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
                    sqlite3_close(reader);
                }
                v.FNGetStatus();
                return out + soldAgain(v, file, v.DocumentNumber());
            },
            false);
        if (seen == QLatin1String("no file system of its own here"))
            QSKIP("no file system of its own can be made here");
        const QString told = seen.section(QLatin1Char('\n'), 1);
        if (!held) {
            // All 300 sold, then one more.
            QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("0 1 0 1 1"));
            QCOMPARE(told, QString());
            return;
        }
        // Refused while held, told once; sold once let go, and kept.
        QCOMPARE(seen.section(QLatin1Char('\n'), 0, 0), QStringLiteral("3 1 0 1 1"));
        QVERIFY2(!told.contains(QLatin1Char('|')) && told.contains(QStringLiteral("ошибкой 3 \"Отказ ФН\"")), qPrintable(told));
    }

    // The log of a database is no part of its size: one however large is no damage.
    void largeLogIsNoDamage()
    {
        keptWithAShift();
        QFile log(m_file + QStringLiteral("-wal"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        QVERIFY(log.resize(VelmoStateStore::MaxDatabaseSize + 1));
        log.close();
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(sell(v, 10), 0);
        QCOMPARE(v.DocumentNumber(), 6);
        QCOMPARE(m_problems, QStringList());
        QCOMPARE(setAside(m_file), QStringList());
    }

    void keptDeviceGoesOnInPlaceOfItsDatabase_data()
    {
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<int>("last"); // the last document this program finds then
        // The device of the database set aside, as this program and the other one knew it last.
        QTest::newRow("set aside by a program starting on it") << "set aside, new one made" << 7;
        QTest::newRow("set aside, none in its place yet") << "set aside" << 7;
        // Deleted by the user: the device starts anew, for the programs running too.
        QTest::newRow("deleted, new one made by a program starting") << "deleted, new one made" << 4;
    }

    // A program holding a kept device that finds its database set aside by another program (which
    // started from the standard device) goes on with its device there, as it last was in the one
    // set aside (another program wrote last): no number given out again. A second program holding
    // the same device follows it.
    void keptDeviceGoesOnInPlaceOfItsDatabase()
    {
        QFETCH(QString, replaced);
        QFETCH(int, last);
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(sell(v, 10), 0); // 5 and 6
        // A second program, which then writes last: the shift closed (7).
        VelmoStateStore second(m_file);
        VelmoStateStore::Opened opened = second.open();
        QCOMPARE(int(opened.found), int(VelmoStateStore::Found::Kept));
        QCOMPARE(int(second.loadArchives(opened.devices).began), int(VelmoStateStore::Began::Same));
        std::vector<EmulatedDevice> seen = opened.devices;
        seen.front().closeSession();
        QCOMPARE(second.commit(seen, opened.devices, false), QString());
        if (replaced.startsWith(QLatin1String("set aside"))) {
            for (const QString &end : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QVERIFY(QFile::rename(m_file + end, m_file + QStringLiteral(".damaged-20260101-000000") + end));
        } else {
            QVERIFY(QFile::remove(m_file));
        }
        if (replaced.endsWith(QLatin1String("new one made"))) {
            VelmoStateStore starting(m_file);
            QCOMPARE(int(starting.open().found), int(VelmoStateStore::Found::New));
            std::vector<EmulatedDevice> standard{standardDevice()};
            QCOMPARE(starting.commit(standard, {}, true), QString());
        }

        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), last);
        QCOMPARE(sell(v, 10), 0);
        const int sold = v.DocumentNumber();
        QCOMPARE(sold, last + 2); // the shift opened, then the receipt
        QCOMPARE(int(second.begin(seen).began), int(VelmoStateStore::Began::Reloaded));
        second.abandon();
        QCOMPARE(m_problems, QStringList());
        world().detachStateFile();
        const std::optional<EmulatedDevice> kept = keptDevice(m_file);
        QVERIFY(kept);
        QCOMPARE(kept->fn.lastDocument(), sold);
    }

    // A receipt's fiscal sign is new, also for a storage whose numbers another storage used before.
    void fiscalSignsDiffer()
    {
        device([](EmulatedDevice &d) { d.status.clock = QDateTime(QDate(2026, 4, 1), QTime(10, 0)); });
        TVelmo v;
        auto signs = [&] {
            QList<quint32> list;
            v.FNGetStatus();
            const int last = v.DocumentNumber();
            for (int n = 1; n <= last; ++n) {
                v.setDocumentNumber(n);
                if (v.FNFindDocument() == 0)
                    list << quint32(v.FiscalSign());
            }
            return list;
        };
        for (int i = 0; i < 300; ++i)
            QCOMPARE(sell(v, 10 + i % 3), 0); // many alike: the same sum, the same minute
        QList<quint32> all = signs();
        QCOMPARE(all.size(), 301 + 4);
        device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        v.setINN(QStringLiteral("7707083893"));
        v.setKKTRegistrationNumber(QStringLiteral("0000000002032211"));
        v.setTaxType(1);
        v.setWorkMode(0);
        v.setRegistrationReasonCode(1);
        v.setReportTypeInt(0);
        QCOMPARE(v.FNBeginRegistrationReport(), 0);
        QCOMPARE(v.FNBuildRegistrationReport(), 0);
        for (int i = 0; i < 300; ++i)
            QCOMPARE(sell(v, 10 + i % 3), 0);
        const QList<quint32> second = signs();
        QCOMPARE(second.size(), 302);
        all += second;
        const QSet<quint32> distinct(all.cbegin(), all.cend());
        QCOMPARE(distinct.size(), all.size());
        QVERIFY(!distinct.contains(0));
    }

    // Within one storage two numbers never share a sign, whatever the documents hold; the same
    // number with other content gets another.
    void fiscalSignOfANumberIsItsOwn()
    {
        EmuDocument receipt;
        receipt.type = 3;
        receipt.summ1 = Currency::fromUnits(10);
        QSet<quint32> signs;
        for (quint32 n = 1; n <= 50000; ++n) {
            receipt.receiptNumber = int(n % 7);
            signs.insert(VelmoState::fiscalSign(QStringLiteral("9999078900001234"), n, receipt));
        }
        QCOMPARE(signs.size(), 50000);
        QVERIFY(!signs.contains(0));
        EmuDocument other = receipt;
        other.summ1 = Currency::fromUnits(11);
        QVERIFY(VelmoState::fiscalSign(QStringLiteral("9999078900001234"), 6, receipt)
                != VelmoState::fiscalSign(QStringLiteral("9999078900001234"), 6, other));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--role") == 0) {
        const QByteArray role = argv[2];
        const QString database = QString::fromLocal8Bit(argv[3]);
        if (role == "sell" && argc > 5)
            return tst_VelmoState::sellingProgram(database, QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt());
        if (role == "keep")
            return tst_VelmoState::keepingProgram(database);
        if (role == "hold" || role == "hold-folder")
            return tst_VelmoState::holdingProgram(database, role == "hold-folder");
        if (role == "hold-log" && argc > 4)
            return tst_VelmoState::logHoldingProgram(database, argv[4]);
        if (role == "wait" && argc > 4)
            return tst_VelmoState::waitingProgram(database, QByteArray(argv[4]).toInt());
        return 4;
    }
    tst_VelmoState test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_velmostate.moc"
