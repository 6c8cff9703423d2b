/*
 * Keeps the archive as a list of chunks sorted by base (number >> ChunkBits), each holding its
 * entries sorted by number, so that a lookup is two binary searches. Every change goes through a
 * detach of the one chunk it touches, so that copies sharing that chunk keep their data, and
 * clears the chunk's indexed flag. The report queries then rebuild each chunk's lists lazily on
 * their first read. m_size counts entries across all chunks and changes only where an entry is
 * added or removed.
 */
#include "EmuArchive.h"

// The index fields are mutable so that const queries can rebuild them. They are cleared first
// because they describe the entries as they were before a change.
void EmuArchive::Chunk::index() const
{
    if (indexed)
        return;
    registrations.clear();
    unconfirmed.clear();
    shiftReports.clear();
    lastConfirmed.reset();
    // Entries are walked in number order, so every list comes out ascending and lastConfirmed ends
    // as the highest confirmed number of the chunk.
    for (const Entry &e : entries) {
        if (e.doc.isRegistration())
            registrations.push_back(e.number);
        if (e.doc.isShiftReport())
            shiftReports.push_back(e.number);
        if (e.doc.ofdTicketReceived)
            lastConfirmed = e.number;
        else
            unconfirmed.push_back(e.number);
    }
    indexed = true;
}

// Gives the chunk with that base or the index where it would be inserted: with bases 0, 2 and 5,
// base 3 gives 2, and base 9 gives m_chunks.size().
qsizetype EmuArchive::chunkAt(quint32 base) const
{
    const auto it = std::lower_bound(m_chunks.cbegin(), m_chunks.cend(), base,
                                     [](const ChunkPtr &c, quint32 b) { return c->base < b; });
    return it - m_chunks.cbegin();
}

EmuArchive::Entry &EmuArchive::mutableEntry(qsizetype chunk, qsizetype pos)
{
    ChunkPtr &c = m_chunks[chunk];
    // Detached before the reference is handed out, so a copy that shares this chunk does not see
    // the change; indexed is cleared because the caller may change the document's kind or
    // confirmation.
    c.detach();
    c->indexed = false;
    return c->entries[std::size_t(pos)];
}

EmuArchive::const_iterator EmuArchive::constFind(quint32 number) const
{
    // Number 130 with ChunkBits 6 has base 2. The index found is only a hit when that chunk's base
    // is exactly 2.
    const qsizetype c = chunkAt(number >> ChunkBits);
    if (c == m_chunks.size() || m_chunks.at(c)->base != number >> ChunkBits)
        return constEnd();
    const std::vector<Entry> &entries = m_chunks.at(c)->entries;
    const auto it = std::lower_bound(entries.cbegin(), entries.cend(), number,
                                     [](const Entry &e, quint32 n) { return e.number < n; });
    if (it == entries.cend() || it->number != number)
        return constEnd();
    return {this, c, it - entries.cbegin()};
}

EmuArchive::iterator EmuArchive::find(quint32 number)
{
    const const_iterator it = constFind(number);
    return {this, it.m_chunk, it.m_pos};
}

EmuArchive::const_iterator EmuArchive::upperBound(quint32 number) const
{
    // When the number's own chunk has no entry above it, or there is no such chunk, the answer is
    // the first entry of the next chunk by base. Since no chunk is empty, {c, 0} is a document or,
    // for c == size, end.
    qsizetype c = chunkAt(number >> ChunkBits);
    if (c < m_chunks.size() && m_chunks.at(c)->base == number >> ChunkBits) {
        const std::vector<Entry> &entries = m_chunks.at(c)->entries;
        const auto it = std::upper_bound(entries.cbegin(), entries.cend(), number,
                                         [](quint32 n, const Entry &e) { return n < e.number; });
        if (it != entries.cend())
            return {this, c, it - entries.cbegin()};
        ++c;
    }
    return {this, c, 0};
}

EmuDocument EmuArchive::value(quint32 number, const EmuDocument &otherwise) const
{
    const const_iterator it = constFind(number);
    return it == constEnd() ? otherwise : *it;
}

// A missing chunk is inserted at its sorted place with room for all 64 numbers of its base; it is
// empty only until the entry below is added to it.
template <class D> EmuArchive::iterator EmuArchive::put(quint32 number, D &&doc)
{
    const quint32 base = number >> ChunkBits;
    qsizetype c = chunkAt(base);
    if (c == m_chunks.size() || m_chunks.at(c)->base != base) {
        ChunkPtr chunk(new Chunk);
        chunk->base = base;
        chunk->entries.reserve(std::size_t(1) << ChunkBits);
        m_chunks.insert(c, chunk);
    }
    ChunkPtr &chunk = m_chunks[c];
    chunk.detach();
    chunk->indexed = false;
    std::vector<Entry> &entries = chunk->entries;
    const auto it = std::lower_bound(entries.begin(), entries.end(), number,
                                     [](const Entry &e, quint32 n) { return e.number < n; });
    if (it != entries.end() && it->number == number) {
        // A number already present has its document replaced, and m_size stays as it was.
        it->doc = std::forward<D>(doc);
        return {this, c, it - entries.begin()};
    }
    const auto at = entries.insert(it, Entry{number, std::forward<D>(doc)});
    ++m_size;
    return {this, c, at - entries.begin()};
}

EmuArchive::iterator EmuArchive::insert(quint32 number, const EmuDocument &doc)
{
    return put(number, doc);
}

EmuArchive::iterator EmuArchive::insert(quint32 number, EmuDocument &&doc)
{
    return put(number, std::move(doc));
}

EmuDocument &EmuArchive::operator[](quint32 number)
{
    const const_iterator it = constFind(number);
    if (it == constEnd())
        return *put(number, EmuDocument());
    // Reaching an existing document goes through mutableEntry, so its chunk is detached and marked
    // for a new index.
    return mutableEntry(it.m_chunk, it.m_pos).doc;
}

bool EmuArchive::remove(quint32 number)
{
    const const_iterator it = constFind(number);
    if (it == constEnd())
        return false;
    ChunkPtr &chunk = m_chunks[it.m_chunk];
    // The chunk of the last entry is dropped rather than left empty: the iterators' ++ and
    // firstKey/lastKey rely on no chunk being empty.
    if (chunk->entries.size() == 1) {
        m_chunks.removeAt(it.m_chunk);
    } else {
        chunk.detach();
        chunk->indexed = false;
        chunk->entries.erase(chunk->entries.begin() + it.m_pos);
    }
    --m_size;
    return true;
}

QList<int> EmuArchive::collect(std::vector<quint32> Chunk::*index) const
{
    QList<int> numbers;
    for (const ChunkPtr &c : m_chunks) {
        c->index();
        // The member pointer picks one of the chunk's three lists. Chunks are in base order, so
        // the numbers come out ascending.
        for (quint32 n : (*c).*index)
            numbers.append(int(n));
    }
    return numbers;
}

QList<int> EmuArchive::registrations() const
{
    return collect(&Chunk::registrations);
}

QList<int> EmuArchive::unconfirmed() const
{
    return collect(&Chunk::unconfirmed);
}

std::optional<quint32> EmuArchive::lastConfirmed() const
{
    // Walks from the highest base down; the first chunk with a confirmed document holds the
    // answer, as its lastConfirmed is the highest in it.
    for (auto c = m_chunks.crbegin(); c != m_chunks.crend(); ++c) {
        (*c)->index();
        if ((*c)->lastConfirmed)
            return (*c)->lastConfirmed;
    }
    return std::nullopt;
}

std::optional<quint32> EmuArchive::lastShiftReport(quint32 number) const
{
    // chunkAt gives size() for a base above every chunk, as with the default 0xFFFFFFFF, so it is
    // clamped to the last chunk. An empty archive gives -1 and the loop does not run. A chunk
    // above the number's base holds only reports above it, which the test below skips.
    const qsizetype from = std::min(chunkAt(number >> ChunkBits), m_chunks.size() - 1);
    for (qsizetype c = from; c >= 0; --c) {
        const Chunk &chunk = *m_chunks.at(c);
        chunk.index();
        for (auto it = chunk.shiftReports.crbegin(); it != chunk.shiftReports.crend(); ++it)
            if (*it <= number)
                return *it;
    }
    return std::nullopt;
}

std::optional<quint32> EmuArchive::openingReport(int session) const
{
    for (const ChunkPtr &c : m_chunks) {
        c->index();
        // Ascending order makes the first match the lowest-numbered one; constFind always finds n,
        // as n comes from this chunk's own index.
        for (quint32 n : c->shiftReports) {
            const EmuDocument &doc = *constFind(n);
            if (doc.type == 2 && doc.sessionNumber == session)
                return n;
        }
    }
    return std::nullopt;
}
