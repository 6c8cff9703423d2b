/*
 * Reads GNU message catalogues into an immutable table from msgid to translation and keeps one
 * process-wide current catalogue. fromData checks the header and the bounds of both string tables
 * through MoImage, whose every read is range-checked, then copies each pair. load and
 * setCurrent(lang) wrap fromData, and each copies the shared Data before adding the file name or
 * the language, because a built Data is never modified. A mutex guards the process-wide copy in
 * current and setCurrent, and tr_ translates through a fresh copy on each call. findCatalogue
 * picks the file that setCurrent(lang) loads.
 */
#include "MoCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

// Shared by every copy of a catalogue; load and setCurrent copy it before setting fileName or
// language, so other holders never see a change.
struct MoCatalog::Data
{
    // Keyed by the first msgid part; an entry with a context is keyed by context, the separator
    // and msgid, exactly as the file stores it.
    QHash<QString, QString> messages;
    QString fileName;
    QString language;
};

namespace {

constexpr quint32 moMagic = 0x950412de;
// The byte that joins msgctxt and msgid in an original string; translate(context, msgid) builds
// its lookup key with the same byte.
constexpr char contextSeparator = '\x04';

// Reads 32-bit words of a .mo image in its own byte order, refusing anything past the end.
class MoImage
{
public:
    explicit MoImage(const QByteArray &bytes) : m_bytes(bytes) {}

    bool word(quint64 offset, quint32 *value) const
    {
        // The first test keeps the subtraction from wrapping. For example, a 10-byte image accepts
        // offsets 0 to 6, and offset 12 fails before 10 - 12 is computed.
        if (offset > quint64(m_bytes.size()) || quint64(m_bytes.size()) - offset < 4)
            return false;
        // The four bytes are assembled by hand in the byte order that fromData chose from the
        // magic word.
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData()) + offset;
        *value = m_bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                             : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
        return true;
    }

    // The string described by the table entry at entryOffset (length, then offset).
    bool string(quint64 entryOffset, QByteArray *out) const
    {
        // A table entry is 8 bytes: the string's length, then its offset from the start of the
        // image.
        quint32 length = 0, offset = 0;
        if (!word(entryOffset, &length) || !word(entryOffset + 4, &offset))
            return false;
        // The sum is done in 64 bits, so an offset of 0xffffff00 with a length of 0x200 cannot
        // wrap around and pass the check.
        if (quint64(offset) + length > quint64(m_bytes.size()))
            return false;
        *out = QByteArray(m_bytes.constData() + offset, qsizetype(length));
        return true;
    }

    void setBigEndian(bool big) { m_bigEndian = big; }

private:
    const QByteArray &m_bytes;
    bool m_bigEndian = false;
};

// The first of the NUL-separated parts (the singular msgid, or the first plural form).
QString firstPart(const QByteArray &bytes)
{
    // A plural entry holds its forms separated by NUL. For example, "file\0files" gives "file", so
    // only the singular msgid and the first translation form are kept.
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// The current catalogue and its mutex are process-wide; each access copies the catalogue, which
// shares its Data, under the lock.
QMutex currentMutex;
MoCatalog currentCatalog;

} // namespace

// Every catalogue, even an empty one, has a Data, so no accessor needs to check d for null.
MoCatalog::MoCatalog() : d(std::make_shared<const Data>()) {}

MoCatalog MoCatalog::fromData(const QByteArray &bytes, QString *error)
{
    // Each failure returns a fresh empty catalogue, so nothing read before the failure is ever
    // returned.
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return MoCatalog();
    };
    MoImage image(bytes);
    quint32 magic = 0;
    if (!image.word(0, &magic))
        return fail(QStringLiteral("too short for a message catalogue"));
    // The magic word is read little-endian first. If it does not match, the same bytes are read
    // again big-endian, and that order then holds for every later word.
    if (magic != moMagic) {
        image.setBigEndian(true);
        // This read cannot fail, because offset 0 already passed the length check above.
        image.word(0, &magic);
        if (magic != moMagic)
            return fail(QStringLiteral("not a message catalogue (bad magic number)"));
    }
    quint32 revision = 0, count = 0, originals = 0, translations = 0;
    if (!image.word(4, &revision) || !image.word(8, &count) || !image.word(12, &originals)
        || !image.word(16, &translations))
        return fail(QStringLiteral("truncated header"));
    // The upper 16 bits are the major revision; 0 and 1 are accepted.
    if ((revision >> 16) > 1)
        return fail(QStringLiteral("unsupported revision %1").arg(revision >> 16));
    // Both tables must lie within the file before any entry is read; 8 bytes an entry.
    const quint64 tableBytes = quint64(count) * 8;
    // This is checked before reserve uses count. For example, a count of 0x20000000 means tables
    // of 4 GiB, past the end of any small file, so the file is rejected without allocating.
    if (quint64(originals) + tableBytes > quint64(bytes.size())
        || quint64(translations) + tableBytes > quint64(bytes.size()))
        return fail(QStringLiteral("string tables reach past the end of the file"));

    auto data = std::make_shared<Data>();
    data->messages.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QByteArray original, translation;
        // A single entry that reaches past the end rejects the whole catalogue; no partial table
        // is returned.
        if (!image.string(quint64(originals) + quint64(i) * 8, &original)
            || !image.string(quint64(translations) + quint64(i) * 8, &translation))
            return fail(QStringLiteral("message %1 reaches past the end of the file").arg(i));
        // The header's msgid is empty, which is why count() leaves it out.
        if (original.isEmpty())
            continue; // the header
        // If an original appears twice, the later entry replaces the earlier one.
        data->messages.insert(firstPart(original), firstPart(translation));
    }
    MoCatalog catalog;
    catalog.d = std::move(data);
    if (error)
        error->clear();
    return catalog;
}

MoCatalog MoCatalog::load(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return {};
    }
    QString reason;
    MoCatalog catalog = fromData(file.readAll(), &reason);
    // Failure is detected by a non-empty reason rather than by an empty catalogue, because a file
    // with only a header is valid and also empty.
    if (!reason.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, reason);
        return {};
    }
    // Data is const and shared, so the file name is set on a copy.
    auto data = std::make_shared<Data>(*catalog.d);
    data->fileName = fileName;
    catalog.d = std::move(data);
    if (error)
        error->clear();
    return catalog;
}

bool MoCatalog::isEmpty() const { return d->messages.isEmpty(); }
int MoCatalog::count() const { return int(d->messages.size()); }
QString MoCatalog::fileName() const { return d->fileName; }
QString MoCatalog::language() const { return d->language; }

QString MoCatalog::translate(const QString &msgid) const
{
    // An empty msgid is returned unchanged without a lookup.
    if (msgid.isEmpty())
        return msgid;
    const auto it = d->messages.constFind(msgid);
    // An entry with an empty translation falls back to the msgid, just like a missing entry.
    return it == d->messages.cend() || it->isEmpty() ? msgid : *it;
}

QString MoCatalog::translate(const QString &context, const QString &msgid) const
{
    const auto it = d->messages.constFind(context + QLatin1Char(contextSeparator) + msgid);
    return it == d->messages.cend() || it->isEmpty() ? msgid : *it;
}

MoCatalog MoCatalog::current()
{
    // The copy shares the immutable Data, so the caller can use it after the lock is released.
    QMutexLocker lock(&currentMutex);
    return currentCatalog;
}

void MoCatalog::setCurrent(const MoCatalog &catalog)
{
    QMutexLocker lock(&currentMutex);
    currentCatalog = catalog;
}

bool MoCatalog::setCurrent(const QString &lang)
{
    const QString fileName = findCatalogue(lang);
    QString error;
    // When no file is found, the current catalogue becomes empty; a load failure also yields an
    // empty catalogue, after a warning.
    MoCatalog catalog = fileName.isEmpty() ? MoCatalog() : load(fileName, &error);
    if (!error.isEmpty())
        qWarning("Message catalogue not loaded: %s", qPrintable(error));
    // The language is recorded even on an empty catalogue, so language() reports what was asked
    // for.
    auto data = std::make_shared<Data>(*catalog.d);
    data->language = lang;
    catalog.d = std::move(data);
    setCurrent(catalog);
    // True only when a file was found and it loaded without error.
    return !fileName.isEmpty() && error.isEmpty();
}

QString MoCatalog::tr_(const char *msgid)
{
    // The current catalogue is fetched on every call, so a later setCurrent takes effect at the
    // next call. The msgid is decoded as UTF-8.
    return current().translate(QString::fromUtf8(msgid));
}

QString findCatalogue(const QString &lang)
{
    // A code that contains '/' or starts with '.' finds nothing, so the name cannot leave the
    // searched folders.
    if (lang.isEmpty() || lang.contains(QLatin1Char('/')) || lang.startsWith(QLatin1Char('.')))
        return {};
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("MORVANTEL_LOCALE_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    // Without an application object, the folder of the executable is derived from /proc/self/exe
    // by dropping its last path component.
    const QString programFolder = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    if (!programFolder.isEmpty())
        folders << programFolder + QStringLiteral("/locale")
                << programFolder + QStringLiteral("/../share/morvantel/locale");
    QStringList names{lang};
    // For example, "pt_BR" tries pt_BR.mo and then pt_br.mo in each folder.
    if (lang.toLower() != lang)
        names << lang.toLower();
    // Folders are tried in order, and both spellings are tried in each folder before the next one;
    // the first existing file wins.
    for (const QString &folder : std::as_const(folders))
        for (const QString &name : std::as_const(names)) {
            const QFileInfo candidate(folder + QLatin1Char('/') + name + QStringLiteral(".mo"));
            if (candidate.isFile())
                return QDir::cleanPath(candidate.absoluteFilePath());
        }
    return {};
}
