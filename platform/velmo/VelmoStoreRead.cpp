// The store's devices read from the database: whole at a start, what changed at an operation.
#include "VelmoStateStore.h"

#include "VelmoStateCheck.h"
#include "VelmoStateFields.h"
#include "VelmoStoreCompanions.h"
#include "VelmoStoreSql.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>

using namespace VelmoStore;

namespace {

constexpr int MaxDevices = 64;

// The device a row names by its slot, among `count`; a slot past them is a damaged database.
std::size_t slotAmong(qint64 slot, std::size_t count)
{
    if (slot < 0 || slot >= qint64(count))
        throw Damage{damagedFile()};
    return std::size_t(slot);
}

// Of a row of log entries beginning at `seq`, how many are past what the log keeps, its last
// being `last`.
qsizetype keptFrom(qint64 last, qint64 seq)
{
    return qsizetype(std::clamp<qint64>(last - VelmoState::LogLimit + 1 - seq, 0, std::numeric_limits<int>::max()));
}

} // namespace

std::vector<EmulatedDevice> VelmoStateStore::loadAll(std::vector<Slot> &bookkeeping, bool archives)
{
    using namespace VelmoState::Db;
    std::vector<EmulatedDevice> devices;
    const EmulatedDevice standard = EmulatedDevice::standard({}, {});
    startReading();
    if (info("layout") > m_readGeneration)
        throw Damage{damagedFile()};
    {
        Query q(*this, "SELECT slot, archive FROM devices ORDER BY slot");
        while (q.next()) {
            // A world has a few devices; thousands are a damaged state, not one to build them for.
            if (q.integer(0) != qint64(devices.size()) || devices.size() >= MaxDevices)
                throw Damage{damagedFile()};
            versionOf(q, 1);
            devices.push_back(standard);
            EmulatedDevice &d = devices.back();
            d.fn.documents.clear();
            for (int log = 0; log < logCount(); ++log)
                clearLog(d, log);
        }
    }
    // Info rows and no device: no program would find one in it, and every call would answer that
    // there is no device, for good.
    if (devices.empty())
        throw Damage{damagedFile()};
    bookkeeping.assign(devices.size(), Slot{std::vector<LogHead>(std::size_t(logCount()))});
    std::vector<std::pair<std::size_t, int>> areas;
    readParts(devices, bookkeeping, -1, areas);
    for (EmulatedDevice &d : devices)
        boundLogs(d);
    if (archives) {
        Query q(*this, m_selectAll.constData());
        while (q.next())
            readDocumentRow(q, devices);
    }
    return devices;
}

VelmoStateStore::Begun VelmoStateStore::loadArchives(std::vector<EmulatedDevice> &devices)
{
    Begun begun;
    try {
        startReading();
        std::vector<EmulatedDevice> next = devices;
        for (EmulatedDevice &d : next)
            d.fn.documents.clear();
        {
            Query q(*this, m_selectAll.constData());
            while (q.next())
                readDocumentRow(q, next);
        }
        for (const EmulatedDevice &d : next)
            if (const QString reason = check(d); !reason.isEmpty())
                throw Damage{reason};
        devices = std::move(next);
        m_archivesPending = false;
        return begun;
    } catch (const SqlFailure &f) {
        begun = {isDamage(f.code) ? Began::Damaged : Began::Failed, isDamage(f.code) ? damagedFile() : sqlReason(f.code), {}};
    } catch (const Damage &d) {
        begun = {Began::Damaged, d.reason, {}};
    }
    abandon();
    return begun;
}

void VelmoStateStore::readDocumentRow(Query &q, std::vector<EmulatedDevice> &devices, std::vector<std::pair<std::size_t, quint32>> *read)
{
    const std::size_t slot = slotAmong(q.integer(0), devices.size());
    const qint64 number = q.integer(1);
    if (number < 0 || number > 0xFFFFFFFFll)
        throw Damage{damagedFile()};
    versionOf(q, 2);
    EmuDocument doc;
    if (!VelmoState::Db::readDocument(q.statement(), 3, doc))
        throw Damage{damagedFile()};
    chargeDocument(slot, quint32(number), doc);
    devices[slot].fn.documents.insert(quint32(number), std::move(doc));
    if (read)
        read->emplace_back(slot, quint32(number));
}

void VelmoStateStore::startReading()
{
    m_readGeneration = info("generation");
    qint64 bytes = 0;
    struct stat st;
    for (const QString &file : {m_path, m_path + QLatin1String(Companions[0])})
        if (::stat(native(file).constData(), &st) == 0)
            bytes += st.st_size;
    m_archiveLeft = ArchivePerByte * bytes + ArchiveBesides;
    m_lastChunk = {~std::size_t(0), 0};
}

qint64 VelmoStateStore::versionOf(const Query &q, int column) const
{
    // Every row was written by one of the generations so far.
    const qint64 version = q.integer(column);
    if (version < 0 || version > m_readGeneration)
        throw Damage{damagedFile()};
    return version;
}

void VelmoStateStore::chargeDocument(std::size_t slot, quint32 number, const EmuDocument &doc)
{
    // A document costs its texts, and the first of a chunk of the archive the room the chunk keeps
    // for all of its numbers: documents few to a chunk take far more than their rows, and are held
    // to the file's size.
    qint64 cost = 0;
    velmoStateFields(
        [&](const char *, const auto &field) {
            using T = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<T, std::optional<QString>>) {
                if (field)
                    cost += 32 + 2 * qint64(field->size());
            }
        },
        doc);
    const std::pair<std::size_t, quint32> chunk{slot, number >> EmuArchive::ChunkBits};
    if (chunk != m_lastChunk) {
        cost += (qint64(sizeof(EmuDocument) + sizeof(quint64)) << EmuArchive::ChunkBits) + 256;
        m_lastChunk = chunk;
    }
    m_archiveLeft -= cost;
    if (m_archiveLeft < 0)
        throw Damage{damagedFile()};
}

QString VelmoStateStore::check(const EmulatedDevice &device, bool archive)
{
    for (int area = 0; area < VelmoState::Db::areaCount(); ++area)
        if (QString reason = VelmoState::checkArea(device, VelmoState::Db::areaName(area)); !reason.isEmpty())
            return reason;
    if (!archive)
        return {};
    for (auto it = device.fn.documents.cbegin(); it != device.fn.documents.cend(); ++it)
        if (QString reason = VelmoState::checkDocument(it.key(), *it); !reason.isEmpty())
            return reason;
    return {};
}

VelmoStateStore::Begun VelmoStateStore::readChanges(std::vector<EmulatedDevice> &devices)
{
    {
        Query version(*this, "PRAGMA data_version");
        version.next();
        const qint64 dataVersion = version.integer(0);
        if (dataVersion == m_dataVersion)
            return {};
        m_dataVersion = dataVersion;
    }
    const qint64 generation = info("generation");
    if (generation == m_generation)
        return {};
    if (info("layout") != m_layout) {
        std::vector<Slot> bookkeeping;
        std::vector<EmulatedDevice> loaded = loadAll(bookkeeping);
        for (const EmulatedDevice &d : loaded)
            if (const QString reason = check(d); !reason.isEmpty())
                throw Damage{reason};
        m_slots = std::move(bookkeeping);
        m_archivesPending = false;
        m_layout = info("layout");
        m_generation = generation;
        return {Began::Reloaded, {}, std::move(loaded)};
    }
    refresh(devices);
    m_generation = generation;
    return {Began::Changed, {}, {}};
}

void VelmoStateStore::refresh(std::vector<EmulatedDevice> &devices)
{
    using namespace VelmoState::Db;
    // Into a copy (it shares all but what changes), so that a state that breaks the rules leaves the
    // devices as they were.
    std::vector<EmulatedDevice> next = devices;
    std::vector<Slot> bookkeeping = m_slots;
    std::vector<std::pair<std::size_t, int>> areas; // read again, to be checked
    std::vector<std::pair<std::size_t, quint32>> documents;
    std::vector<bool> archiveRead(next.size(), false);
    readParts(next, bookkeeping, m_generation, areas);
    auto slotOf = [&](qint64 slot) { return slotAmong(slot, next.size()); };
    if (!m_archivesPending) {
        // Documents removed: the slot's archive read again whole.
        Query q(*this, "SELECT slot FROM devices WHERE archive > ?1");
        q.bind(1, m_generation);
        while (q.next())
            archiveRead[slotOf(q.integer(0))] = true;
    }
    for (std::size_t slot = 0; slot < next.size(); ++slot) {
        if (!archiveRead[slot])
            continue;
        next[slot].fn.documents.clear();
        Query q(*this, m_selectSlot.constData());
        q.bind(1, qint64(slot));
        while (q.next())
            readDocumentRow(q, next, &documents);
    }
    if (!m_archivesPending) {
        Query q(*this, m_selectChanged.constData());
        q.bind(1, m_generation);
        while (q.next()) {
            if (!archiveRead[slotOf(q.integer(0))])
                readDocumentRow(q, next, &documents);
        }
    }
    std::sort(areas.begin(), areas.end());
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    for (const auto &[slot, area] : areas)
        if (QString reason = VelmoState::checkArea(next[slot], areaName(area)); !reason.isEmpty())
            throw Damage{reason};
    for (const auto &[slot, number] : documents)
        if (QString reason = VelmoState::checkDocument(number, *next[slot].fn.documents.constFind(number)); !reason.isEmpty())
            throw Damage{reason};
    devices = std::move(next);
    m_slots = std::move(bookkeeping);
}

void VelmoStateStore::readParts(std::vector<EmulatedDevice> &devices, std::vector<Slot> &bookkeeping, qint64 since,
                                std::vector<std::pair<std::size_t, int>> &areas)
{
    using namespace VelmoState::Db;
    // Read whole (since -1): every row, whatever version it names, each checked.
    const bool whole = since < 0;
    startReading();
    std::vector<std::pair<std::size_t, int>> mapsRead;
    auto slotOf = [&](qint64 slot) { return slotAmong(slot, devices.size()); };
    // Without these no program finds the device: it would answer no one for good.
    const int required[] = {partIndex("name"), partIndex("endpoints")};
    std::vector<int> requiredRead(devices.size(), 0);
    {
        Query q(*this, whole ? "SELECT slot, name, version, data FROM fields"
                             : "SELECT slot, name, version, data FROM fields WHERE version > ?1");
        if (!whole)
            q.bind(1, since);
        while (q.next()) {
            const std::size_t slot = slotOf(q.integer(0));
            versionOf(q, 2);
            const int part = partIndex(q.text(1));
            if (part < 0)
                continue;
            if (isMap(part) || !readValue(devices[slot], part, q.blob(3)))
                throw Damage{damagedFile()};
            requiredRead[slot] += int(std::count(std::cbegin(required), std::cend(required), part));
            areas.emplace_back(slot, partArea(part));
        }
    }
    if (whole && std::any_of(requiredRead.cbegin(), requiredRead.cend(), [&](int n) { return n != int(std::size(required)); }))
        throw Damage{damagedFile()};
    {
        // Maps written anew: read whole.
        Query q(*this, whole ? "SELECT slot, name, reset FROM maps" : "SELECT slot, name, reset FROM maps WHERE reset > ?1");
        if (!whole)
            q.bind(1, since);
        while (q.next()) {
            const std::size_t slot = slotOf(q.integer(0));
            versionOf(q, 2);
            const int part = partIndex(q.text(1));
            if (part < 0 || !isMap(part))
                continue;
            clearMap(devices[slot], part);
            Query entries(*this, "SELECT key, version, data FROM entries WHERE slot = ?1 AND name = ?2");
            entries.bind(1, qint64(slot)).bind(2, partName(part));
            while (entries.next()) {
                versionOf(entries, 1);
                if (!readEntry(devices[slot], part, entries.blob(0), entries.blob(2)))
                    throw Damage{damagedFile()};
            }
            mapsRead.emplace_back(slot, part);
            areas.emplace_back(slot, partArea(part));
        }
    }
    // Every map is written anew once before any entry of it alone: read whole above at the start.
    if (!whole) {
        Query q(*this, "SELECT slot, name, key, version, data FROM entries WHERE version > ?1");
        q.bind(1, since);
        while (q.next()) {
            const std::size_t slot = slotOf(q.integer(0));
            versionOf(q, 3);
            const int part = partIndex(q.text(1));
            if (part < 0 || std::find(mapsRead.cbegin(), mapsRead.cend(), std::make_pair(slot, part)) != mapsRead.cend())
                continue;
            if (!isMap(part) || !readEntry(devices[slot], part, q.blob(2), q.blob(4)))
                throw Damage{damagedFile()};
            areas.emplace_back(slot, partArea(part));
        }
    } else {
        // Every entry belongs to a map written anew once (its row in maps): a program beside this
        // one reads an entry written since whatever its map, and one starting would read the map as
        // the standard device has it, never the entries written after.
        {
            Query q(*this, "SELECT count(*) FROM (SELECT DISTINCT slot, name FROM entries) e WHERE NOT EXISTS "
                           "(SELECT 1 FROM maps m WHERE m.slot = e.slot AND m.name = e.name)");
            if (!q.next() || q.integer(0) != 0)
                throw Damage{damagedFile()};
        }
        // Every row of a log lies within its head: the next write to a log places its row after the
        // head's last entry, and one there already would fail every write.
        Query q(*this, "SELECT count(*) FROM logs WHERE count NOT BETWEEN 1 AND ?1 OR NOT EXISTS (SELECT 1 FROM "
                       "log_heads h WHERE h.slot = logs.slot AND h.name = logs.name AND logs.seq BETWEEN 1 AND "
                       "h.last - logs.count + 1)");
        q.bind(1, qint64(VelmoState::LogLimit));
        if (!q.next() || q.integer(0) != 0)
            throw Damage{damagedFile()};
    }
    {
        Query q(*this, whole ? "SELECT slot, name, version, resets, last FROM log_heads"
                             : "SELECT slot, name, version, resets, last FROM log_heads WHERE version > ?1");
        if (!whole)
            q.bind(1, since);
        while (q.next()) {
            const std::size_t slot = slotOf(q.integer(0));
            versionOf(q, 2);
            const LogHead theirs{q.integer(3), q.integer(4)};
            if (theirs.resets < 0 || theirs.resets >= MaxCounter || theirs.last < 0 || theirs.last >= MaxCounter)
                throw Damage{damagedFile()};
            const int log = logIndex(q.text(1));
            if (log < 0)
                continue;
            LogHead &mine = bookkeeping[slot].logs[std::size_t(log)];
            // Entries added since: only those are read; a log written anew, all of it.
            const bool grew = theirs.resets == mine.resets && theirs.last >= mine.last;
            if (!grew)
                clearLog(devices[slot], log);
            readLog(devices[slot], int(slot), log, grew ? mine.last : std::numeric_limits<qint64>::min(), theirs.last);
            mine = theirs;
            areas.emplace_back(slot, logArea(log));
        }
    }
}

void VelmoStateStore::readLog(EmulatedDevice &device, int slot, int log, qint64 after, qint64 last)
{
    using namespace VelmoState::Db;
    Query q(*this, "SELECT seq, count, data FROM logs WHERE slot = ?1 AND name = ?2 AND seq > ?3 ORDER BY seq");
    q.bind(1, slot).bind(2, logName(log)).bind(3, after);
    // Rows one after another, up to the head; of them only what the log keeps is read, and the log
    // is held to it row by row.
    qint64 next = std::max<qint64>(after, 0) + 1;
    while (q.next()) {
        const qint64 seq = q.integer(0);
        const qint64 count = q.integer(1);
        if (count < 1 || count > VelmoState::LogLimit || seq < next || seq > last - count + 1)
            throw Damage{damagedFile()};
        next = seq + count;
        const qsizetype skip = keptFrom(last, seq);
        if (skip >= count)
            continue;
        const qsizetype before = logSize(device, log);
        if (!appendLogEntries(device, log, q.blob(2), skip) || logSize(device, log) - before != count - skip)
            throw Damage{damagedFile()};
        boundLogs(device);
    }
}
