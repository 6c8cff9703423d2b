// The store's commit: the codec's plan of what an operation changed, written.
#include "VelmoStateStore.h"

#include "VelmoStoreSql.h"

using namespace VelmoStore;

namespace {

using Change = VelmoState::Db::Change;
using Plan = VelmoState::Db::Plan;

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
    const Plan plan = VelmoState::Db::plan(devices, before, whole);
    const QString reason = write(plan, written, unkept);
    if (reason.isEmpty())
        for (EmulatedDevice &d : devices)
            VelmoState::Db::boundLogs(d);
    return reason;
}

QString VelmoStateStore::write(const Plan &plan, bool *written, Unkept *unkept)
{
    QString reason;
    bool full = false;
    Unkept why = Unkept::Failed;
    try {
        if (!plan.refused.isEmpty())
            throw Unwritable{Unkept::Refused, plan.refused};
        const qint64 version = m_generation + 1;
        std::vector<Slot> bookkeeping = m_slots;
        if (plan.whole) {
            for (const char *table : {"DELETE FROM devices", "DELETE FROM fields", "DELETE FROM maps", "DELETE FROM entries",
                                      "DELETE FROM documents", "DELETE FROM log_heads", "DELETE FROM logs"})
                Query(*this, table).run();
            bookkeeping.assign(plan.devices.size(), Slot{std::vector<LogHead>(std::size_t(VelmoState::Db::logCount()))});
        }
        for (std::size_t slot = 0; slot < plan.devices.size(); ++slot)
            writeDevice(int(slot), plan.devices[slot], plan.whole, version, bookkeeping[slot]);
        const bool wrote = !plan.empty();
        if (plan.whole) {
            Query q(*this, "UPDATE info SET value = ?1 WHERE key = 'layout'");
            q.bind(1, version).run();
        }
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
            if (plan.whole)
                m_layout = version;
        }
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
        reason = write(plan, written, unkept);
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

void VelmoStateStore::writeDevice(int slot, const Plan::Device &device, bool whole, qint64 version, Slot &bookkeeping)
{
    if (whole) {
        Query q(*this, "INSERT INTO devices(slot, name, archive) VALUES(?1, ?2, ?3)");
        q.bind(1, slot).bind(2, device.name.constData()).bind(3, version).run();
    }
    writeParts(slot, device.parts, version);
    for (const auto &[number, doc] : device.documents) {
        Query q(*this, m_insertDocument.constData());
        q.bind(1, slot).bind(2, qint64(number)).bind(3, version);
        VelmoState::Db::bindDocument(q.statement(), 4, *doc);
        q.run();
    }
    for (const quint32 number : device.removed) {
        Query q(*this, "DELETE FROM documents WHERE slot = ?1 AND number = ?2");
        q.bind(1, slot).bind(2, qint64(number)).run();
    }
    if (!device.removed.empty()) {
        // Another program reads the archive again whole: a row gone leaves no version behind.
        Query q(*this, "UPDATE devices SET archive = ?1 WHERE slot = ?2");
        q.bind(1, version).bind(2, slot).run();
    }
    for (const Plan::LogRow &row : device.logs)
        writeLog(slot, row, bookkeeping.logs[std::size_t(row.log)], version);
}

void VelmoStateStore::writeParts(int slot, const std::vector<Change> &parts, qint64 version)
{
    for (const Change &c : parts) {
        const char *name = c.name;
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

void VelmoStateStore::writeLog(int slot, const Plan::LogRow &row, LogHead &head, qint64 version)
{
    if (row.anew) {
        if (head.resets + 1 >= MaxCounter)
            throw exhausted();
        Query q(*this, "DELETE FROM logs WHERE slot = ?1 AND name = ?2");
        q.bind(1, slot).bind(2, row.name).run();
        ++head.resets;
    }
    // Its head as a start reads it: the last entry's number below the counters' bound.
    if (head.last + row.added >= MaxCounter)
        throw exhausted();
    head.last += row.added - row.kept;
    if (row.kept > 0) {
        Query q(*this, "INSERT INTO logs(slot, name, seq, count, data) VALUES(?1, ?2, ?3, ?4, ?5)");
        q.bind(1, slot).bind(2, row.name).bind(3, head.last + 1).bind(4, row.kept).bind(5, row.entries).run();
        head.last += row.kept;
    }
    // The rows whose entries are all past the last kept.
    Query trim(*this, "DELETE FROM logs WHERE slot = ?1 AND name = ?2 AND seq + count <= ?3");
    trim.bind(1, slot).bind(2, row.name).bind(3, head.last - VelmoState::LogLimit + 1).run();
    Query q(*this, "INSERT OR REPLACE INTO log_heads(slot, name, version, resets, last) VALUES(?1, ?2, ?3, ?4, ?5)");
    q.bind(1, slot).bind(2, row.name).bind(3, version).bind(4, head.resets).bind(5, head.last).run();
}
