/*
 * Stores registry-like hives of keys, subkeys and typed values as UTF-8 text files, one per root
 * key, and implements TRegistry, TRegistryUpdate and the day-count conversions on top of them.
 * HiveStore keeps each parsed hive in memory under one recursive mutex. read reparses the file
 * when its stamp or revision has changed, and write takes the hive's lock file, rereads the file,
 * lets the caller change the tree and, if anything changed, serialises it with a fresh random
 * revision. An update group holds the mutex and the lock from beginGroup to endGroup and writes
 * once at the end. A file that cannot be parsed is renamed aside and reported, and its hive starts
 * empty.
 */
#include "Registry.h"

#include "MoCatalog.h"
#include "SharedFile.h"
#include "SystemError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The hive file, for example:
//
//   Morvantel registry 1
//   ; revision 5f2a9c0d81e3b4a7
//   ; HKEY_CURRENT_USER. ...
//
//   [SOFTWARE\Morvantel\Velmo\A4\Params]
//   @="the default value"
//   "TCPPort"=dword:000000d3
//   "Path"=expand:"$HOME/x"
//   "Blob"=hex:01,02,ff
//
// Every key has its section, its values in the order first written; strings escape \ " and
// control characters. The revision changes with every write, so that a process notices another's
// write even when the file's size and time stamps happen to repeat.

namespace {

// The first line must equal this exactly, a trailing CR aside, or parse rejects the whole file.
const QByteArray magicLine = "Morvantel registry 1";
// revisionOf looks for this prefix only at the start of a line; serialize puts it on the second
// line, so it falls within the 256-byte head that stamp checks read.
const QByteArray revisionPrefix = "; revision ";

// Keys and values are matched through the case-folded form, so "Path" and "PATH" name the same
// entry, while the spelling stored first is kept.
QString fold(const QString &s) { return s.toCaseFolded(); }

struct Value
{
    // The spelling under which the value was first stored; later writes under another case keep
    // it.
    QString name;
    // Set by setValue; every lookup compares this field.
    QString folded;
    TRegDataType type = rdUnknown;
    QString text;
    quint32 dword = 0;
    QByteArray bytes;

    // Only the data is compared, not the name, so rewriting the same data under a differently
    // cased name is not a change.
    bool sameData(const Value &o) const
    {
        return type == o.type && text == o.text && dword == o.dword && bytes == o.bytes;
    }
};

struct Key
{
    QString name;
    QList<Value> values;
    // Because std::map orders children by folded name, GetKeyNames and the file list subkeys in
    // that order, while values stay in insertion order.
    std::map<QString, std::unique_ptr<Key>> children; // by folded name

    // A linear scan; a key's values are looked up by folded name.
    const Value *value(const QString &folded) const
    {
        for (const Value &v : values)
            if (v.folded == folded)
                return &v;
        return nullptr;
    }
    Value *value(const QString &folded)
    {
        return const_cast<Value *>(std::as_const(*this).value(folded));
    }
    Key *child(const QString &name) const
    {
        const auto it = children.find(fold(name));
        return it == children.end() ? nullptr : it->second.get();
    }
    // A new child takes the spelling given here; an existing child keeps the spelling it already
    // has.
    Key *ensureChild(const QString &name)
    {
        auto &slot = children[fold(name)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = name;
        }
        return slot.get();
    }
};

// The deepest key path, in keys below the root (as on Windows). Keys are nested as deep as their
// paths go, and whatever walks the tree (reading a hive file, freeing it) recurses that deep.
constexpr int MaxKeyDepth = 512;

// Leading, trailing and doubled backslashes drop out, so an empty or all-backslash path gives no
// segments, which findKey takes to mean the root.
QStringList segments(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

const Key *findKey(const Key &root, const QString &path)
{
    const Key *key = &root;
    for (const QString &segment : segments(path)) {
        key = key->child(segment);
        if (!key)
            return nullptr;
    }
    return key;
}

Key *findKey(Key &root, const QString &path)
{
    return const_cast<Key *>(findKey(std::as_const(root), path));
}

// Code points below 0x20 and DEL are refused, because section headers are written without
// escaping.
bool validKeyName(const QString &name)
{
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Creates what is missing of path; true when anything was created.
bool ensureKey(Key &root, const QString &path, Key **result)
{
    const QStringList parts = segments(path);
    // Refused before anything changes, so that the hive in memory stays as on disk.
    if (parts.size() > MaxKeyDepth)
        throw ERegistryException(MoCatalog::tr_("Путь раздела реестра глубже %1 уровней").arg(MaxKeyDepth));
    // Every segment is checked before the first child is created, so a bad later segment leaves no
    // partial path behind.
    for (const QString &segment : parts)
        if (!validKeyName(segment))
            throw ERegistryException(
                MoCatalog::tr_("Имя раздела реестра '%1' содержит управляющие символы").arg(segment));
    Key *key = &root;
    bool created = false;
    for (const QString &segment : parts) {
        Key *next = key->child(segment);
        // Only newly created segments set the flag, so opening an existing path does not cause a
        // write.
        if (!next) {
            next = key->ensureChild(segment);
            created = true;
        }
        key = next;
    }
    *result = key;
    return created;
}

// These names appear in type-mismatch messages; rdUnknown gives REG_NONE.
QString typeName(TRegDataType type)
{
    switch (type) {
    case rdString:
        return QStringLiteral("REG_SZ");
    case rdExpandString:
        return QStringLiteral("REG_EXPAND_SZ");
    case rdInteger:
        return QStringLiteral("REG_DWORD");
    case rdBinary:
        return QStringLiteral("REG_BINARY");
    case rdUnknown:
        break;
    }
    return QStringLiteral("REG_NONE");
}

// --- The text form ---------------------------------------------------------------------------

void appendQuoted(QString &out, const QString &s)
{
    // Writes s as a quoted string that quoted() reads back unit for unit.
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (u == '\\' || u == '"') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == '\n') {
            out += QLatin1String("\\n");
        } else if (u == '\r') {
            out += QLatin1String("\\r");
        } else if (u == '\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || u == 0x7f || (c.isLowSurrogate())
                   || (c.isHighSurrogate() && (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()))) {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else if (c.isHighSurrogate()) {
            out += c;
            out += s.at(++i);
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

void appendKey(QString &out, const Key &key, const QString &path)
{
    // A key that only holds subkeys needs no section: reading its subkeys' sections makes it.
    // Writing one for every level would make the file grow with the square of the depth.
    if (!path.isEmpty() && (!key.values.isEmpty() || key.children.empty()))
        out += QLatin1String("\n[") + path + QLatin1String("]\n");
    // Root values are written before any section, right after the header lines, where parse
    // assigns them to the root.
    for (const Value &v : key.values) {
        if (v.name.isEmpty())
            out += QLatin1Char('@');
        else
            appendQuoted(out, v.name);
        out += QLatin1Char('=');
        switch (v.type) {
        case rdString:
            appendQuoted(out, v.text);
            break;
        case rdExpandString:
            out += QLatin1String("expand:");
            appendQuoted(out, v.text);
            break;
        case rdInteger:
            // Always eight hex digits; for example, 211 is written as dword:000000d3.
            out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
            break;
        case rdBinary:
        // rdUnknown is written as hex as well, so it reads back as rdBinary.
        case rdUnknown:
            out += QLatin1String("hex:") + QString::fromLatin1(v.bytes.toHex(','));
            break;
        }
        out += QLatin1Char('\n');
    }
    // Paths are built from the stored spellings, so each section header shows names as they were
    // first written.
    for (const auto &[folded, child] : key.children)
        appendKey(out, *child, path.isEmpty() ? child->name : path + QLatin1Char('\\') + child->name);
}

QByteArray serialize(const Key &root, const QString &hiveName, const QByteArray &revision)
{
    QString text;
    appendKey(text, root, QString());
    // Only the magic line is checked on reading; parse skips the two ';' lines, and revisionOf
    // reads the revision line.
    return magicLine + '\n' + revisionPrefix + revision + '\n' + "; " + hiveName.toUtf8()
        + ". Written by the Morvantel programs: edit only while none of them runs.\n"
        + text.toUtf8();
}

// Thrown by parse and LineParser; refresh and NormalizeHiveText catch it and convert it.
class ParseError
{
public:
    QString reason;
};

class LineParser
{
public:
    // Keeps a reference to line, which must outlive the parser; in parse it is the loop's local
    // string.
    LineParser(const QString &line, int number) : m_s(line), m_number(number) {}

    [[noreturn]] void fail(const QString &what) const
    {
        // The number is the 1-based line number that parse passes in.
        throw ParseError{QStringLiteral("line %1: %2").arg(m_number).arg(what)};
    }
    bool atEnd() const { return m_pos >= m_s.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_s.at(m_pos); }
    void skipBlanks()
    {
        while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t')))
            ++m_pos;
    }
    // The position moves only on a match, so callers can try several alternatives in turn.
    bool take(QLatin1String word)
    {
        if (!QStringView(m_s).mid(m_pos).startsWith(word))
            return false;
        m_pos += word.size();
        return true;
    }
    void expect(QLatin1String word, const char *what)
    {
        if (!take(word))
            fail(QStringLiteral("%1 expected").arg(QLatin1String(what)));
    }

    QString quoted()
    {
        // A raw tab is accepted inside a string; any other control character must be escaped, the
        // inverse of appendQuoted.
        expect(QLatin1String("\""), "a quoted string");
        QString out;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("unterminated string"));
            const QChar c = m_s.at(m_pos++);
            if (c == QLatin1Char('"'))
                return out;
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                fail(QStringLiteral("control character in a string"));
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (atEnd())
                fail(QStringLiteral("unterminated string"));
            const QChar e = m_s.at(m_pos++);
            switch (e.unicode()) {
            case '\\':
            case '"':
                out += e;
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u': {
                bool ok = false;
                // Exactly four hex digits must follow; a leading '+' is refused explicitly, since
                // the size check alone would let it through.
                const uint code = m_s.mid(m_pos, 4).toUInt(&ok, 16);
                if (!ok || m_s.mid(m_pos, 4).size() != 4 || m_s.mid(m_pos, 4).startsWith(QLatin1Char('+')))
                    fail(QStringLiteral("bad \\u escape"));
                m_pos += 4;
                out += QChar(char16_t(code));
                break;
            }
            default:
                fail(QStringLiteral("unknown escape \\%1").arg(e));
            }
        }
    }

    quint32 dword()
    {
        qsizetype end = m_pos;
        // Scanning stops at nine digits, so more than eight are detected without walking the rest
        // of the line. "000000d3" gives 211, while nine digits fail.
        while (end < m_s.size() && end - m_pos < 9 && isHex(m_s.at(end)))
            ++end;
        if (end == m_pos || end - m_pos > 8)
            fail(QStringLiteral("a DWORD needs 1 to 8 hexadecimal digits"));
        const quint32 value = m_s.mid(m_pos, end - m_pos).toUInt(nullptr, 16);
        m_pos = end;
        return value;
    }

    QByteArray hexBytes()
    {
        QByteArray out;
        // Bytes are digit pairs separated by commas with no blanks. "01,02,ff" gives three bytes,
        // an empty "hex:" gives none, and a trailing comma or a single digit fails.
        while (!atEnd() && isHex(peek())) {
            if (m_pos + 1 >= m_s.size() || !isHex(m_s.at(m_pos + 1)))
                fail(QStringLiteral("bytes are two hexadecimal digits each"));
            out.append(char(m_s.mid(m_pos, 2).toUInt(nullptr, 16)));
            m_pos += 2;
            if (!take(QLatin1String(",")))
                break;
            if (!isHex(peek()))
                fail(QStringLiteral("a byte expected after ','"));
        }
        return out;
    }

    void expectEnd()
    {
        skipBlanks();
        if (!atEnd())
            fail(QStringLiteral("unexpected text after the value"));
    }

private:
    static bool isHex(QChar c)
    {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    }

    // The line being parsed, held by reference; see the constructor.
    const QString &m_s;
    qsizetype m_pos = 0;
    int m_number;
};

// An existing value is replaced in place, keeping its position and first spelling; otherwise the
// value is appended.
void setValue(Key &key, Value v)
{
    v.folded = fold(v.name);
    if (Value *old = key.value(v.folded)) {
        v.name = old->name;
        *old = std::move(v);
    } else {
        key.values.append(std::move(v));
    }
}

// Throws ParseError.
std::unique_ptr<Key> parse(const QByteArray &bytes)
{
    auto root = std::make_unique<Key>();
    // Empty content gives an empty hive; this is also what readFile yields for a missing file.
    if (bytes.isEmpty())
        return root;
    // The decoder is stateless, so hasError reports any invalid sequence in the whole text,
    // including one cut off at the end.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw ParseError{QStringLiteral("not valid UTF-8 text")};
    const QStringList lines = text.split(QLatin1Char('\n'));
    // split always returns at least one element, so constFirst cannot fail on text without a
    // newline.
    QString first = lines.constFirst();
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    if (first != QLatin1String(magicLine))
        throw ParseError{QStringLiteral("line 1: not a registry file")};

    Key *key = root.get();
    // Lines are counted from 1 in error messages, hence i + 1 below.
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        qsizetype indent = 0;
        while (indent < line.size() && (line.at(indent) == QLatin1Char(' ') || line.at(indent) == QLatin1Char('\t')))
            ++indent;
        line.remove(0, indent);
        // Blank lines and ';' comments are skipped, including the header's revision and name
        // lines.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        LineParser p(line, i + 1);
        if (line.startsWith(QLatin1Char('['))) {
            QString header = line;
            while (header.endsWith(QLatin1Char(' ')) || header.endsWith(QLatin1Char('\t')))
                header.chop(1);
            if (!header.endsWith(QLatin1Char(']')) || header.size() < 3)
                p.fail(QStringLiteral("a key section is [path]"));
            const QString path = header.mid(1, header.size() - 2);
            // The depth is counted before empty parts are refused, so a long run of backslashes
            // also fails the limit that bounds recursion over the tree.
            const QStringList parts = path.split(QLatin1Char('\\'));
            if (parts.size() > MaxKeyDepth)
                p.fail(QStringLiteral("a key path deeper than %1 levels").arg(MaxKeyDepth));
            // Each section starts again from the root and creates its path, so an empty section
            // still yields its key. Values that follow belong to it.
            key = root.get();
            for (const QString &part : parts) {
                // Unlike segments, an empty part here is an error; for example, [a\\b] fails.
                if (part.isEmpty() || !validKeyName(part))
                    p.fail(QStringLiteral("bad key path '%1'").arg(path));
                key = key->ensureChild(part);
            }
            continue;
        }
        Value v;
        // '@' names the default value, whose name is empty.
        if (!p.take(QLatin1String("@")))
            v.name = p.quoted();
        p.skipBlanks();
        p.expect(QLatin1String("="), "'='");
        p.skipBlanks();
        // The kind of value is decided by what follows '=': a quote, or one of the three prefixes.
        if (p.peek() == QLatin1Char('"')) {
            v.type = rdString;
            v.text = p.quoted();
        } else if (p.take(QLatin1String("expand:"))) {
            v.type = rdExpandString;
            v.text = p.quoted();
        } else if (p.take(QLatin1String("dword:"))) {
            v.type = rdInteger;
            v.dword = p.dword();
        } else if (p.take(QLatin1String("hex:"))) {
            v.type = rdBinary;
            v.bytes = p.hexBytes();
        } else {
            p.fail(QStringLiteral("unknown kind of value"));
        }
        // Only blanks may follow the value.
        p.expectEnd();
        // If a file repeats a value name, the later line's data wins, while the first line's
        // spelling is kept.
        setValue(*key, std::move(v));
    }
    return root;
}

// --- Files -----------------------------------------------------------------------------------

// What identifies one written state of a hive file.
struct Stamp
{
    // The file's own stamp; the revision tells two writes apart when the stamps happen to repeat.
    FileStamp file;
    QByteArray revision;

    bool operator==(const Stamp &) const = default;
};

QByteArray revisionOf(const QByteArray &head)
{
    // Matching the preceding newline finds the prefix only at the start of a line. A head
    // containing "\n; revision 5f2a\n" gives "5f2a"; with no newline after it within the head, the
    // result is empty.
    const qsizetype at = head.indexOf('\n' + revisionPrefix);
    if (at < 0)
        return {};
    const qsizetype from = at + 1 + revisionPrefix.size();
    const qsizetype end = head.indexOf('\n', from);
    return end < 0 ? QByteArray() : head.mid(from, end - from);
}

// Owns a descriptor and closes it on every path out, including exceptions.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads the file (whole, or only its head) with the stamp of what was read.
Stamp readFile(const QString &path, QByteArray *content, bool headOnly)
{
    Stamp stamp;
    // O_CLOEXEC keeps the descriptor out of child processes.
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing file gives a default Stamp and no content, which parse turns into an empty
        // hive.
        if (errno == ENOENT)
            return stamp;
        throw ERegistryException(
            MoCatalog::tr_("Не удается прочитать файл реестра %1: %2").arg(path, SystemErrorText(errno)));
    }
    stamp.file = FileStamp::of(fd.get());
    if (!stamp.file.exists)
        throw ERegistryException(
            MoCatalog::tr_("Не удается прочитать файл реестра %1: %2").arg(path, SystemErrorText(errno)));

    QByteArray data;
    // A head read takes 256 bytes; a full read starts from the fstat size.
    const qsizetype want = headOnly ? 256 : qsizetype(stamp.file.size);
    data.resize(want);
    qsizetype got = 0;
    for (;;) {
        // A full buffer ends a head read; a full read grows the buffer by 4096 bytes and keeps
        // reading until end of file.
        if (got == data.size()) {
            if (headOnly)
                break;
            data.resize(data.size() + 4096); // it grew since fstat
        }
        const ssize_t n = ::read(fd.get(), data.data() + got, size_t(data.size() - got));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ERegistryException(
                MoCatalog::tr_("Не удается прочитать файл реестра %1: %2").arg(path, SystemErrorText(errno)));
        if (n == 0)
            break;
        got += n;
    }
    // The buffer is cut to what was actually read, which covers a file that shrank after fstat.
    data.truncate(got);
    // The revision is taken from the bytes read, so a head read and a full read of the same file
    // can differ if the line lies beyond 256 bytes.
    stamp.revision = revisionOf(data);
    if (content)
        *content = data;
    return stamp;
}

// Starts at the class default; setLockWait changes it for every later lock.
std::atomic<int> lockWaitMs{TRegistry::LockWaitMs};

// The advisory lock that serialises writers of one hive across processes. flock locks are
// per open file, so the process mutex keeps a process from taking it twice. A program that holds
// it does so for one write; one stopped meanwhile is waited for a bounded time, never for ever.
class HiveLock
{
public:
    explicit HiveLock(const QString &lockPath)
        : m_fd(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd.get() < 0)
            throw ERegistryException(
                MoCatalog::tr_("Не удается открыть файл блокировки реестра %1: %2")
                    .arg(lockPath, SystemErrorText(errno)));
        // The wait is read once, when the lock is taken.
        const int waitMs = lockWaitMs.load(std::memory_order_relaxed);
        const int err = lockWithin(m_fd.get(), QDeadlineTimer(waitMs));
        // EWOULDBLOCK means the wait ran out. The message names the holder, or says it is unknown,
        // and gives the wait in seconds, so 5000 ms shows as 5.
        if (err == EWOULDBLOCK) {
            const pid_t holder = fileLockHolder(lockPath, "FLOCK", 0, std::numeric_limits<qint64>::max());
            // Dropping the suffix from the lock path gives the hive file's name.
            const QString file = lockPath.chopped(int(qstrlen(".lock")));
            throw ERegistryException(
                MoCatalog::tr_("Файл реестра %1 занят другой программой (%2) дольше %3 с; изменения не записаны")
                    .arg(file, holder > 0 ? processNamed(holder) : MoCatalog::tr_("процесс не известен"),
                         QString::number(waitMs / 1000.0)));
        }
        if (err != 0)
            throw ERegistryException(
                MoCatalog::tr_("Не удается установить блокировку реестра %1: %2").arg(lockPath, SystemErrorText(err)));
    }

private:
    Fd m_fd; // closing it releases the lock
};

struct Hive
{
    // Replaced wholesale by each successful parse, so no pointer into the tree may be kept across
    // calls.
    std::unique_ptr<Key> root = std::make_unique<Key>();
    bool loaded = false;
    Stamp stamp;
    // An open update group.
    int groupDepth = 0;
    // Non-null only between the outermost beginGroup and its endGroup.
    std::unique_ptr<HiveLock> groupLock;
    // Set by writes inside a group; endGroup saves only when it is set.
    bool dirty = false;
};

// Guards both the damage list and the handler.
QMutex damageMutex;
QList<RegistryDamage> damages;
std::function<void(const RegistryDamage &)> damageHandler;

void reportDamage(const RegistryDamage &damage)
{
    qWarning("The registry file %s cannot be read (%s); it was kept as %s and the hive starts empty",
             qPrintable(damage.hiveFile), qPrintable(damage.reason), qPrintable(damage.movedTo));
    // The handler is copied under the lock and called after it is released, so a handler can call
    // damageReports or setDamageHandler without deadlocking on this non-recursive mutex.
    std::function<void(const RegistryDamage &)> handler;
    {
        QMutexLocker lock(&damageMutex);
        damages.append(damage);
        handler = damageHandler;
    }
    if (handler)
        handler(damage);
}

class HiveStore
{
public:
    // A function-local static, constructed on first use.
    static HiveStore &instance()
    {
        static HiveStore store;
        return store;
    }

    template<typename F>
    auto read(HKEY root, F f)
    {
        // The mutex is recursive because a thread that opened a group already holds it.
        QMutexLocker lock(&m_mutex);
        const QString path = TRegistry::hiveFileName(root);
        // operator[] creates an unloaded Hive the first time a path is used, so the first refresh
        // always reads the file.
        Hive &hive = m_hives[path];
        // In an update group the lock keeps other writers out, and memory is ahead of the file.
        if (!hive.groupLock)
            refresh(hive, path, false);
        // f runs under the mutex on a const tree; anything it returns must be a copy, as readValue
        // makes.
        return f(std::as_const(*hive.root));
    }

    // f(root, changed) sets changed when it changed the hive; only then is the file written
    // (at the end of the update group when one is open).
    template<typename F>
    auto write(HKEY root, F f)
    {
        QMutexLocker lock(&m_mutex);
        const QString path = TRegistry::hiveFileName(root);
        Hive &hive = m_hives[path];
        // The lock lives until this function returns, so the reread, the change and the save all
        // happen under it.
        std::unique_ptr<HiveLock> fileLock;
        if (!hive.groupLock) {
            fileLock = lockHive(path);
            // Another process may have written since we last looked: start from what is on disk.
            refresh(hive, path, true);
        }
        bool changed = false;
        auto result = f(*hive.root, changed);
        // When nothing changed, nothing is written and the revision stays the same.
        if (changed) {
            if (hive.groupLock)
                hive.dirty = true;
            else
                save(hive, path, root);
        }
        return result;
    }

    // An update group holds the hive's lock and this process's registry until it ends, and
    // writes the file once then. Called on one thread, properly nested.
    QString beginGroup(HKEY root)
    {
        // The mutex stays locked after a successful return and is released by the matching
        // endGroup, so other threads wait for the whole group.
        m_mutex.lock();
        const QString path = TRegistry::hiveFileName(root);
        Hive &hive = m_hives[path];
        try {
            // Only the outermost begin takes the file lock and rereads; nested begins only deepen
            // the count.
            if (hive.groupDepth == 0) {
                hive.groupLock = lockHive(path);
                refresh(hive, path, true);
                hive.dirty = false;
            }
        } catch (...) {
            // If locking or rereading fails, the lock and mutex are released and the depth stays
            // unchanged, so no endGroup is due.
            hive.groupLock.reset();
            m_mutex.unlock();
            throw;
        }
        ++hive.groupDepth;
        return path;
    }

    void endGroup(HKEY root, const QString &path)
    {
        Hive &hive = m_hives[path];
        // Declared first so it runs last, after the file lock has been released.
        const auto unlock = qScopeGuard([&] { m_mutex.unlock(); });
        if (--hive.groupDepth > 0)
            return;
        // Runs even when save throws, so the lock never outlives the group.
        const auto release = qScopeGuard([&] { hive.groupLock.reset(); });
        // exchange clears the flag before saving, so a failed save is not retried by a later
        // group.
        if (std::exchange(hive.dirty, false))
            save(hive, path, root);
    }

private:
    static std::unique_ptr<HiveLock> lockHive(const QString &path)
    {
        const QString dir = QFileInfo(path).absolutePath();
        // The hive's folder is created because the lock file lives next to the hive.
        if (!QDir().mkpath(dir))
            throw ERegistryException(MoCatalog::tr_("Не удается создать папку реестра %1").arg(dir));
        return std::make_unique<HiveLock>(path + QStringLiteral(".lock"));
    }

    static void save(Hive &hive, const QString &path, HKEY root)
    {
        // A random 64-bit revision written in hex; see the file comment for why it changes on
        // every write.
        const QByteArray revision = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        if (const int err = replaceFile(path, serialize(*hive.root, TRegistry::rootKeyName(root), revision))) {
            hive.loaded = false; // the change is not on disk: forget it
            throw ERegistryException(
                MoCatalog::tr_("Не удается записать файл реестра %1: %2").arg(path, SystemErrorText(err)));
        }
        // The stamp is read back from the written file, so the next refresh sees the process's own
        // write as current and does not reparse.
        hive.stamp = readFile(path, nullptr, true);
    }

    void refresh(Hive &hive, const QString &path, bool haveFileLock)
    {
        for (;;) {
            // The cheap head read decides whether a full reparse is needed.
            if (hive.loaded && readFile(path, nullptr, true) == hive.stamp)
                return;
            QByteArray content;
            const Stamp stamp = readFile(path, &content, false);
            try {
                hive.root = parse(content);
                hive.stamp = stamp;
                hive.loaded = true;
                return;
            } catch (const ParseError &error) {
                // False means another process replaced the file meanwhile, so the loop reads the
                // new one.
                if (moveAside(path, stamp, error.reason, haveFileLock)) {
                    hive.root = std::make_unique<Key>();
                    // An empty stamp matches what readFile returns for the now missing file, so
                    // the next check sees no change.
                    hive.stamp = Stamp();
                    hive.loaded = true;
                    return;
                }
                // Replaced in the meantime: read the new one.
            }
        }
    }

    // Renames the damaged file aside, unless another process replaced it meanwhile.
    bool moveAside(const QString &path, const Stamp &damaged, const QString &reason, bool haveFileLock)
    {
        std::unique_ptr<HiveLock> fileLock;
        // Called from read without the lock, so it is taken here before the file is judged and
        // renamed.
        if (!haveFileLock)
            fileLock = std::make_unique<HiveLock>(path + QStringLiteral(".lock"));
        Stamp now = readFile(path, nullptr, true);
        // Only the file stamps are compared; the head read may miss a revision line that the whole
        // damaged content contained.
        now.revision = damaged.revision;
        if (!(now == damaged))
            return false;
        QString error;
        // An empty target means the rename failed, and the error string says why.
        const QString target = setFileAside(path, &error);
        if (target.isEmpty())
            throw ERegistryException(
                MoCatalog::tr_("Файл реестра %1 поврежден (%2), и его не удается переименовать: %3")
                    .arg(path, reason, error));
        // Reported only after the rename has succeeded.
        reportDamage({path, target, reason});
        return true;
    }

    // Recursive, so a group's thread can call read and write while it holds the lock.
    QRecursiveMutex m_mutex;
    std::map<QString, Hive> m_hives;
};

// Write access depends only on the KEY_SET_VALUE bit of the access mask.
bool writable(quint32 access) { return (access & KEY_SET_VALUE) != 0; }

QString joinPath(const QString &a, const QString &b)
{
    // ("", "B") gives "B", ("A", "") gives "A", and ("A", "B") gives "A\B".
    return a.isEmpty() ? b : b.isEmpty() ? a : a + QLatin1Char('\\') + b;
}

QByteArray doubleBytes(double value)
{
    quint64 bits;
    // The bytes of the IEEE double are stored little-endian on every host; ReadFloat reverses
    // this.
    std::memcpy(&bits, &value, sizeof bits);
    bits = qToLittleEndian(bits);
    return QByteArray(reinterpret_cast<const char *>(&bits), sizeof bits);
}

} // namespace

QByteArray NormalizeHiveText(const QByteArray &bytes)
{
    try {
        // An empty revision and a fixed hive name make the output depend only on the content:
        // sections sorted, duplicates merged, escapes rewritten.
        return serialize(*parse(bytes), TRegistry::rootKeyName(HKEY_CURRENT_USER), QByteArray());
    } catch (const ParseError &error) {
        throw ERegistryException(error.reason);
    }
}

// --- TRegistry -------------------------------------------------------------------------------

struct TRegistry::ValueCopy
{
    TRegDataType type = rdUnknown;
    QString text;
    quint32 dword = 0;
    QByteArray bytes;
};

TRegistry::TRegistry(quint32 access) : m_access(access) {}

TRegistry::~TRegistry() = default;

QString TRegistry::hiveDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME falls back to ~/.config, as the XDG base directory rules
    // require.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/morvantel");
}

QString TRegistry::rootKeyName(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    // Only the three roots above are known; any other handle raises an error.
    throw ERegistryException(MoCatalog::tr_("Неизвестный корневой раздел реестра 0x%1").arg(quint32(root), 0, 16));
}

QString TRegistry::hiveFileName(HKEY root)
{
    return hiveDirectory() + QLatin1Char('/') + rootKeyName(root) + QStringLiteral(".reg");
}

QList<RegistryDamage> TRegistry::damageReports()
{
    QMutexLocker lock(&damageMutex);
    return damages;
}

void TRegistry::clearDamageReports()
{
    QMutexLocker lock(&damageMutex);
    damages.clear();
}

void TRegistry::setDamageHandler(std::function<void(const RegistryDamage &)> handler)
{
    QMutexLocker lock(&damageMutex);
    damageHandler = std::move(handler);
}

void TRegistry::setLockWait(int ms)
{
    // Zero or a negative value restores the default.
    lockWaitMs.store(ms > 0 ? ms : LockWaitMs, std::memory_order_relaxed);
}

void TRegistry::setRootKey(HKEY root)
{
    // The root is checked before the open key is closed, so an unknown root leaves the object
    // unchanged.
    rootKeyName(root); // raises for an unknown one
    CloseKey();
    m_root = root;
}

QString TRegistry::resolve(const QString &key) const
{
    // With "Software\A" open, "B" resolves to "Software\A\B", while "\B" or any path with no key
    // open resolves from the root to "B".
    const QString relative = segments(key).join(QLatin1Char('\\'));
    if (key.startsWith(QLatin1Char('\\')) || !m_open)
        return relative;
    return joinPath(m_currentPath, relative);
}

QString TRegistry::valuePathForError(const QString &name) const
{
    return MoCatalog::tr_("'%1' в %2").arg(name, joinPath(rootKeyName(m_root), m_currentPath));
}

void TRegistry::requireWrite(const QString &what) const
{
    // Fails either when the key was opened read-only or when the access mask lacks write access.
    if (m_readOnly || !writable(m_access))
        throw ERegistryException(MoCatalog::tr_("Не удается изменить %1: раздел открыт только для чтения").arg(what));
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = resolve(key);
    bool exists;
    // Without write access, canCreate is ignored and the key is only looked up.
    if (canCreate && writable(m_access)) {
        HiveStore::instance().write(m_root, [&](Key &root, bool &changed) {
            Key *k = nullptr;
            changed = ensureKey(root, path, &k);
            return 0;
        });
        exists = true;
    } else {
        exists = HiveStore::instance().read(m_root, [&](const Key &root) {
            return findKey(root, path) != nullptr;
        });
    }
    if (!exists)
        return false;
    m_open = true;
    // The key is writable only when the access mask allows it.
    m_readOnly = !writable(m_access);
    m_currentPath = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    const QString path = resolve(key);
    const bool exists = HiveStore::instance().read(m_root, [&](const Key &root) {
        return findKey(root, path) != nullptr;
    });
    if (!exists)
        return false;
    m_open = true;
    m_readOnly = true;
    m_currentPath = path;
    return true;
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_readOnly = false;
    m_currentPath.clear();
}

bool TRegistry::CreateKey(const QString &key)
{
    const QString path = resolve(key);
    // Only the access mask is checked here, not the read-only state of the open key.
    if (!writable(m_access))
        throw ERegistryException(MoCatalog::tr_("Не удается создать раздел %1: нет доступа на запись").arg(path));
    HiveStore::instance().write(m_root, [&](Key &root, bool &changed) {
        Key *k = nullptr;
        changed = ensureKey(root, path, &k);
        return 0;
    });
    // Always true; every failure raises instead.
    return true;
}

bool TRegistry::KeyExists(const QString &key)
{
    const QString path = resolve(key);
    return HiveStore::instance().read(m_root, [&](const Key &root) {
        return findKey(root, path) != nullptr;
    });
}

bool TRegistry::DeleteKey(const QString &key)
{
    const QString path = resolve(key);
    const QStringList parts = segments(path);
    // The root itself has no name to erase, so asking to delete it returns false.
    if (parts.isEmpty())
        return false;
    requireWrite(MoCatalog::tr_("раздел %1").arg(path));
    return HiveStore::instance().write(m_root, [&](Key &root, bool &changed) {
        // The parent is looked up by all segments but the last, so "A\B" erases B under A.
        Key *parent = findKey(root, QStringList(parts.mid(0, parts.size() - 1)).join(QLatin1Char('\\')));
        // Erasing the child removes its whole subtree; a missing parent or child returns false and
        // writes nothing.
        changed = parent && parent->children.erase(fold(parts.constLast())) > 0;
        return changed;
    });
}

bool TRegistry::HasSubKeys()
{
    return HiveStore::instance().read(m_root, [&](const Key &root) {
        const Key *k = findKey(root, m_currentPath);
        return k && !k->children.empty();
    });
}

QStringList TRegistry::GetKeyNames()
{
    return HiveStore::instance().read(m_root, [&](const Key &root) {
        QStringList names;
        if (const Key *k = findKey(root, m_currentPath))
            for (const auto &[folded, child] : k->children)
                names << child->name;
        return names;
    });
}

QStringList TRegistry::GetValueNames()
{
    return HiveStore::instance().read(m_root, [&](const Key &root) {
        QStringList names;
        if (const Key *k = findKey(root, m_currentPath))
            for (const Value &v : k->values)
                names << v.name;
        return names;
    });
}

bool TRegistry::ValueExists(const QString &name)
{
    // A value of any kind counts; only a missing one gives rdUnknown.
    return GetDataType(name) != rdUnknown;
}

TRegDataType TRegistry::GetDataType(const QString &name)
{
    return HiveStore::instance().read(m_root, [&](const Key &root) {
        const Key *k = findKey(root, m_currentPath);
        const Value *v = k ? k->value(fold(name)) : nullptr;
        return v ? v->type : rdUnknown;
    });
}

int TRegistry::GetDataSize(const QString &name)
{
    return HiveStore::instance().read(m_root, [&](const Key &root) {
        const Key *k = findKey(root, m_currentPath);
        const Value *v = k ? k->value(fold(name)) : nullptr;
        if (!v)
            return -1;
        switch (v->type) {
        case rdString:
        case rdExpandString:
            // UTF-16 units plus a terminator, two bytes each; "abc" gives 8.
            return int(v->text.size() + 1) * 2;
        case rdInteger:
            return 4;
        case rdBinary:
        case rdUnknown:
            break;
        }
        return int(v->bytes.size());
    });
}

bool TRegistry::DeleteValue(const QString &name)
{
    requireWrite(MoCatalog::tr_("значение %1").arg(valuePathForError(name)));
    return HiveStore::instance().write(m_root, [&](Key &root, bool &changed) {
        Key *k = findKey(root, m_currentPath);
        // Matches by folded name, so the value is removed whatever case name is given in.
        changed = k && k->values.removeIf([f = fold(name)](const Value &v) { return v.folded == f; }) > 0;
        return changed;
    });
}

TRegistry::ValueCopy TRegistry::readValue(const QString &name, TRegDataType wanted)
{
    // The data is copied while the lock is held, because the tree may be replaced once read
    // returns.
    std::optional<ValueCopy> found = HiveStore::instance().read(m_root, [&](const Key &root) {
        std::optional<ValueCopy> copy;
        const Key *k = findKey(root, m_currentPath);
        if (const Value *v = k ? k->value(fold(name)) : nullptr)
            copy = ValueCopy{v->type, v->text, v->dword, v->bytes};
        return copy;
    });
    if (!found)
        throw ERegistryException(MoCatalog::tr_("Значение реестра %1 не существует").arg(valuePathForError(name)));
    // An expandable string also reads as a plain string, but not the other way round.
    const bool fits = found->type == wanted || (wanted == rdString && found->type == rdExpandString);
    if (!fits)
        throw ERegistryException(MoCatalog::tr_("Значение реестра %1 содержит данные %2, а не %3")
                                     .arg(valuePathForError(name), typeName(found->type), typeName(wanted)));
    return *found;
}

void TRegistry::writeValue(const QString &name, TRegDataType type, const QString &text, quint32 dword,
                           const QByteArray &bytes)
{
    requireWrite(MoCatalog::tr_("значение %1").arg(valuePathForError(name)));
    HiveStore::instance().write(m_root, [&](Key &root, bool &changed) {
        // A key deleted since it was opened comes back with the value.
        Key *k = nullptr;
        // A key deleted since it was opened is recreated, and that alone counts as a change.
        changed = ensureKey(root, m_currentPath, &k);
        Value v;
        v.name = name;
        v.type = type;
        v.text = text;
        v.dword = dword;
        v.bytes = bytes;
        const Value *old = k->value(fold(name));
        // Writing the same data again changes nothing, so the file and its revision stay
        // untouched.
        if (!old || !old->sameData(v)) {
            setValue(*k, std::move(v));
            changed = true;
        }
        return 0;
    });
}

// The stored 32 bits are reinterpreted, so dword:ffffffff reads as -1.
qint32 TRegistry::ReadInteger(const QString &name) { return qint32(readValue(name, rdInteger).dword); }

void TRegistry::WriteInteger(const QString &name, qint32 value)
{
    writeValue(name, rdInteger, {}, quint32(value), {});
}

// Any non-zero DWORD reads as true.
bool TRegistry::ReadBool(const QString &name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const QString &name, bool value) { WriteInteger(name, value ? 1 : 0); }

QString TRegistry::ReadString(const QString &name) { return readValue(name, rdString).text; }

void TRegistry::WriteString(const QString &name, const QString &value)
{
    writeValue(name, rdString, value, 0, {});
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    writeValue(name, rdExpandString, value, 0, {});
}

QByteArray TRegistry::ReadBinaryData(const QString &name) { return readValue(name, rdBinary).bytes; }

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
    writeValue(name, rdBinary, {}, 0, value);
}

double TRegistry::ReadFloat(const QString &name)
{
    const QByteArray bytes = ReadBinaryData(name);
    // Any other length means the value was not written by WriteFloat, and an error is raised.
    if (bytes.size() != 8)
        throw ERegistryException(MoCatalog::tr_("Значение реестра %1 содержит %2 байт, а не 8 байт числа")
                                     .arg(valuePathForError(name))
                                     .arg(bytes.size()));
    quint64 bits;
    std::memcpy(&bits, bytes.constData(), sizeof bits);
    // Little-endian, to match doubleBytes.
    bits = qFromLittleEndian(bits);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void TRegistry::WriteFloat(const QString &name, double value) { WriteBinaryData(name, doubleBytes(value)); }

QDateTime TRegistry::ReadDateTime(const QString &name) { return DaysToDateTime(ReadFloat(name)); }

void TRegistry::WriteDateTime(const QString &name, const QDateTime &value)
{
    WriteFloat(name, DateTimeToDays(value));
}

// --- TRegistryUpdate -------------------------------------------------------------------------

TRegistryUpdate::TRegistryUpdate(HKEY root) : m_root(root)
{
    // The root is checked before beginGroup takes any lock.
    TRegistry::rootKeyName(root); // raises for an unknown one
    // From here until commit, this thread holds the process's registry and the hive's file lock.
    m_path = HiveStore::instance().beginGroup(root);
    m_open = true;
}

TRegistryUpdate::~TRegistryUpdate()
{
    if (!m_open)
        return;
    try {
        // An error from the final write is logged, not thrown, when it derives from
        // std::exception; call commit directly to see it.
        commit();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

void TRegistryUpdate::commit()
{
    // exchange makes a second commit, or the destructor after commit, do nothing.
    if (!std::exchange(m_open, false))
        return;
    HiveStore::instance().endGroup(m_root, m_path);
}

// --- Day counts ------------------------------------------------------------------------------

namespace {
// Day 0 of the count; whole days are counted from this date.
const QDate dayZero(1899, 12, 30);
constexpr qint64 msPerDay = 86400000;
// 0001-01-01 and 9999-12-31, the range of the day count's users.
constexpr double minDays = -693593.0;
constexpr double maxDays = 2958466.0;
} // namespace

double DateTimeToDays(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const qint64 days = dayZero.daysTo(value.date());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(msPerDay);
    // The fraction is subtracted for negative days. For example, 1900-01-01 12:00 gives 2 + 0.5 =
    // 2.5, and 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime DaysToDateTime(double days)
{
    // Non-finite counts and counts outside the range above give an invalid QDateTime.
    if (!std::isfinite(days) || days <= minDays - 1 || days >= maxDays)
        return {};
    const double whole = std::trunc(days);
    // The time of day comes from the absolute fraction, so -1.25 gives the day before day 0 at
    // 06:00, the inverse of DateTimeToDays.
    qint64 ms = std::llround(std::fabs(days - whole) * double(msPerDay));
    QDate date = dayZero.addDays(qint64(whole));
    // Rounding can reach a whole day: 2.9999999999 gives 86400000 ms and therefore midnight of the
    // next date, 1900-01-02.
    if (ms >= msPerDay) {
        date = date.addDays(1);
        ms -= msPerDay;
    }
    // The result is in local time, like the value that DateTimeToDays reads.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}
