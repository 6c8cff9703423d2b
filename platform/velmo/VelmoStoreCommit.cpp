// The store's commit: what an operation changed written, nothing a start would refuse.
#include "VelmoStateStore.h"

#include "VelmoStateCheck.h"
#include "VelmoStoreSql.h"

#include <algorithm>

using namespace VelmoStore;

namespace {

using Change = VelmoState::Db::Change;

// A write that would leave what a start refuses: a counter past its bound, a state that breaks the
// device's rules.
struct Unwritable
{
    VelmoStateStore::Unkept why;
    QString reason;
};

Unwritable exhausted()
{
    return {VelmoStateStore::Unkept::Exhausted, tr_("счетчик изменений файла исчерпан")};
}

} // namespace

QString VelmoStateStore::commit(std::vector<EmulatedDevice> &devices, const std::vector<EmulatedDevice> &before, bool whole,
                                bool *written, Unkept *unkept)
{
    QString reason;
    bool full = false;
    Unkept why = Unkept::Failed;
    try {
        bool layoutChanged = devices.size() != before.size();
        for (std::size_t i = 0; !layoutChanged && i < devices.size(); ++i)
            layoutChanged = devices[i].name != before[i].name;
        // A database of no device is damaged: no program would find one in it.
        if (devices.empty())
            throw Unwritable{Unkept::Refused, tr_("в нем не осталось бы ни одной ККТ")};
        const qint64 version = m_generation + 1;
        std::vector<Slot> bookkeeping = m_slots;
        bool wrote = true;
        if (whole || layoutChanged)
            writeWhole(devices, version, bookkeeping);
        else
            wrote = writeChanges(devices, before, version, bookkeeping);
        if (wrote) {
            if (version >= MaxCounter)
                throw exhausted();
            Query q(*this, "UPDATE info SET value = ?1 WHERE key = 'generation'");
            q.bind(1, version).run();
        }
        if (m_follows) {
            // What another program that held the same devices finds here in place of its database.
            Query q(*this, "INSERT OR REPLACE INTO info(key, value) VALUES('follows', ?1), ('followed', ?2)");
            q.bind(1, qint64(m_follows->first)).bind(2, m_follows->second).run();
        }
        Query(*this, "COMMIT").run();
        m_inTransaction = false;
        m_follows.reset();
        m_fresh = false;
        if (wrote) {
            m_generation = version;
            m_slots = std::move(bookkeeping);
            if (whole || layoutChanged)
                m_layout = version;
        }
        for (EmulatedDevice &d : devices)
            VelmoState::Db::boundLogs(d);
        if (written)
            *written = wrote;
        return {};
    } catch (const SqlFailure &f) {
        full = isFull(f.code);
        // A damaged page that only a write reaches (an index, the free list) is damage all the
        // same, not a write that may go through next time.
        why = isDamage(f.code) && (f.code & 0xFF) != SQLITE_TOOBIG ? Unkept::Damaged : Unkept::Failed;
        reason = why == Unkept::Damaged ? damagedFile() : sqlReason(f.code);
    } catch (const Damage &d) {
        why = Unkept::Damaged;
        reason = d.reason;
    } catch (const Unwritable &u) {
        why = u.why;
        reason = u.reason;
    }
    abandon();
    // No room: the log started over gives the room it took back, and the operation is written
    // again, unless another program wrote meanwhile.
    if (full && !m_fresh && !m_retrying && beginAgainWithRoom()) {
        m_retrying = true;
        reason = commit(devices, before, whole, written, unkept);
        m_retrying = false;
        return reason;
    }
    if (unkept)
        *unkept = why;
    // A database made in this operation holds nothing yet, not even its tables: made again by the
    // next one.
    if (m_fresh)
        close(true);
    return reason;
}

void VelmoStateStore::checkWritten(const EmulatedDevice &device, const std::vector<Change> &parts)
{
    // What a start reads, checked as it reads it: a device that breaks a rule is never written.
    std::vector<int> areas;
    for (const Change &c : parts)
        areas.push_back(VelmoState::Db::partArea(c.part));
    std::sort(areas.begin(), areas.end());
    areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
    for (const int area : areas)
        if (QString reason = VelmoState::checkArea(device, VelmoState::Db::areaName(area)); !reason.isEmpty())
            throw Unwritable{Unkept::Refused, reason};
}

void VelmoStateStore::writeWhole(const std::vector<EmulatedDevice> &devices, qint64 version, std::vector<Slot> &bookkeeping)
{
    using namespace VelmoState::Db;
    for (const char *table : {"DELETE FROM devices", "DELETE FROM fields", "DELETE FROM maps", "DELETE FROM entries",
                              "DELETE FROM documents", "DELETE FROM log_heads", "DELETE FROM logs"})
        Query(*this, table).run();
    bookkeeping.assign(devices.size(), Slot{std::vector<LogHead>(std::size_t(logCount()))});
    for (const EmulatedDevice &d : devices)
        if (QString reason = check(d); !reason.isEmpty())
            throw Unwritable{Unkept::Refused, reason};
    for (std::size_t slot = 0; slot < devices.size(); ++slot) {
        const EmulatedDevice &d = devices[slot];
        Query device(*this, "INSERT INTO devices(slot, name, archive) VALUES(?1, ?2, ?3)");
        const QByteArray name = d.name.toUtf8();
        device.bind(1, qint64(slot)).bind(2, name.constData()).bind(3, version).run();
        std::vector<Change> parts;
        VelmoState::Db::changes(d, nullptr, parts);
        writeParts(int(slot), parts, version);
        for (auto it = d.fn.documents.cbegin(); it != d.fn.documents.cend(); ++it)
            writeDocument(int(slot), it.key(), *it, version);
        for (int log = 0; log < logCount(); ++log)
            writeLogEntries(int(slot), d, log, 0, bookkeeping[slot].logs[std::size_t(log)], version);
    }
    Query q(*this, "UPDATE info SET value = ?1 WHERE key = 'layout'");
    q.bind(1, version).run();
}

bool VelmoStateStore::writeChanges(const std::vector<EmulatedDevice> &devices, const std::vector<EmulatedDevice> &before,
                                   qint64 version, std::vector<Slot> &bookkeeping)
{
    using namespace VelmoState::Db;
    bool wrote = false;
    for (std::size_t slot = 0; slot < devices.size(); ++slot) {
        const EmulatedDevice &now = devices[slot];
        const EmulatedDevice &old = before[slot];
        std::vector<Change> parts;
        VelmoState::Db::changes(now, &old, parts);
        if (!parts.empty()) {
            checkWritten(now, parts);
            writeParts(int(slot), parts, version);
            wrote = true;
        }
        bool removed = false;
        now.fn.documents.diff(
            old.fn.documents, sameDocument,
            [&](quint32 number, const EmuDocument &doc) {
                if (QString reason = VelmoState::checkDocument(number, doc); !reason.isEmpty())
                    throw Unwritable{Unkept::Refused, reason};
                writeDocument(int(slot), number, doc, version);
                wrote = true;
            },
            [&](quint32 number) {
                Query q(*this, "DELETE FROM documents WHERE slot = ?1 AND number = ?2");
                q.bind(1, qint64(slot)).bind(2, qint64(number)).run();
                removed = true;
            });
        if (removed) {
            // Another program reads the archive again whole: a row gone leaves no version behind.
            Query q(*this, "UPDATE devices SET archive = ?1 WHERE slot = ?2");
            q.bind(1, version).bind(2, qint64(slot)).run();
            wrote = true;
        }
        for (int log = 0; log < logCount(); ++log) {
            qsizetype from = logGrewFrom(now, old, log);
            if (from == logSize(now, log))
                continue;
            LogHead &head = bookkeeping[slot].logs[std::size_t(log)];
            if (from < 0) {
                if (head.resets + 1 >= MaxCounter)
                    throw exhausted();
                Query q(*this, "DELETE FROM logs WHERE slot = ?1 AND name = ?2");
                q.bind(1, qint64(slot)).bind(2, logName(log)).run();
                ++head.resets;
                from = 0;
            }
            writeLogEntries(int(slot), now, log, from, head, version);
            wrote = true;
        }
    }
    return wrote;
}

void VelmoStateStore::writeParts(int slot, const std::vector<Change> &parts, qint64 version)
{
    for (const Change &c : parts) {
        const char *name = VelmoState::Db::partName(c.part);
        switch (c.kind) {
        case Change::Value: {
            Query q(*this, "INSERT OR REPLACE INTO fields(slot, name, version, data) VALUES(?1, ?2, ?3, ?4)");
            q.bind(1, slot).bind(2, name).bind(3, version).bind(4, c.data).run();
            break;
        }
        case Change::MapAnew: {
            Query gone(*this, "DELETE FROM entries WHERE slot = ?1 AND name = ?2");
            gone.bind(1, slot).bind(2, name).run();
            Query q(*this, "INSERT OR REPLACE INTO maps(slot, name, reset) VALUES(?1, ?2, ?3)");
            q.bind(1, slot).bind(2, name).bind(3, version).run();
            break;
        }
        case Change::Entry: {
            Query q(*this, "INSERT OR REPLACE INTO entries(slot, name, key, version, data) VALUES(?1, ?2, ?3, ?4, ?5)");
            q.bind(1, slot).bind(2, name).bind(3, c.key).bind(4, version).bind(5, c.data).run();
            break;
        }
        }
    }
}

void VelmoStateStore::writeDocument(int slot, quint32 number, const EmuDocument &doc, qint64 version)
{
    Query q(*this, m_insertDocument.constData());
    q.bind(1, slot).bind(2, qint64(number)).bind(3, version);
    VelmoState::Db::bindDocument(q.statement(), 4, doc);
    q.run();
}

void VelmoStateStore::writeLogEntries(int slot, const EmulatedDevice &device, int log, qsizetype from, LogHead &head, qint64 version)
{
    using namespace VelmoState::Db;
    const qsizetype size = logSize(device, log);
    // Of what was added, only what the log keeps, in one row.
    const qsizetype first = std::max(from, size - VelmoState::LogLimit);
    // Its head as a start reads it: the last entry's number below the counters' bound.
    if (head.last + (size - from) >= MaxCounter)
        throw exhausted();
    head.last += first - from;
    if (first < size) {
        Query q(*this, "INSERT INTO logs(slot, name, seq, count, data) VALUES(?1, ?2, ?3, ?4, ?5)");
        q.bind(1, slot).bind(2, logName(log)).bind(3, head.last + 1).bind(4, size - first).bind(5, encodeLogEntries(device, log, first));
        q.run();
        head.last += size - first;
    }
    // The rows whose entries are all past the last kept.
    Query trim(*this, "DELETE FROM logs WHERE slot = ?1 AND name = ?2 AND seq + count <= ?3");
    trim.bind(1, slot).bind(2, logName(log)).bind(3, head.last - VelmoState::LogLimit + 1).run();
    Query q(*this, "INSERT OR REPLACE INTO log_heads(slot, name, version, resets, last) VALUES(?1, ?2, ?3, ?4, ?5)");
    q.bind(1, slot).bind(2, logName(log)).bind(3, version).bind(4, head.resets).bind(5, head.last).run();
}
