#pragma once

#include "Currency.h"

#include <QDateTime>
#include <QList>
#include <QSharedData>
#include <QString>

#include <algorithm>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

// One document of the fiscal storage's archive. The optional fields are those its kind carries;
// FNFindDocument hands back exactly these.
struct EmuDocument
{
    int type = 0;
    QDateTime date; // the day, at midnight
    QDateTime time; // the time of day, on the driver's day zero
    quint32 fiscalSign = 0;
    bool ofdTicketReceived = true;
    std::optional<int> documentNumber;
    std::optional<QString> inn, innOFD, rnm;
    std::optional<QString> user, address, place; // of a registration
    std::optional<int> taxType, workMode, workModeEx, ffd;
    std::optional<int> reasonCode, reasonCodeEx;
    std::optional<int> sessionNumber, receiptNumber, operationType, documentCount;
    std::optional<Currency> summ1;
    std::optional<QDateTime> date2, time2;

    bool isRegistration() const { return type == 1 || type == 11; }
    // A shift's opening or closing report.
    bool isShiftReport() const { return type == 2 || type == 5; }
};

// The storage's archive: documents by number, in number order, with the API of a QMap that the
// emulations use. An archive grows to tens of thousands of documents while an operation touches
// one or two, so it is kept in chunks of neighbouring numbers, each shared between the copies of
// the archive until one of them changes it: a copy costs a pointer per chunk, a change copies one
// chunk, and comparing two copies passes over the chunks they share. Each chunk knows its
// registration and shift reports and the documents the OFD has not confirmed, so that none of
// those questions reads the whole archive.
//
// A document changed through a reference (operator[], last(), a non-const iterator) marks its
// chunk for a new index; change it before asking the archive about reports again.
class EmuArchive
{
public:
    using key_type = quint32;
    using mapped_type = EmuDocument;
    // Numbers sharing all bits but these few share a chunk.
    static constexpr int ChunkBits = 6;

private:
    struct Entry
    {
        quint32 number;
        EmuDocument doc;
    };
    struct Chunk : QSharedData
    {
        quint32 base = 0;            // number >> ChunkBits of every entry
        std::vector<Entry> entries;  // by number
        mutable bool indexed = false;
        mutable std::vector<quint32> registrations, unconfirmed, shiftReports;
        mutable std::optional<quint32> lastConfirmed;
        void index() const;
    };
    using ChunkPtr = QExplicitlySharedDataPointer<Chunk>;

    template <bool Const> class Iterator
    {
        using Archive = std::conditional_t<Const, const EmuArchive, EmuArchive>;
        using Doc = std::conditional_t<Const, const EmuDocument, EmuDocument>;
        friend class EmuArchive;
        Archive *m_archive = nullptr;
        qsizetype m_chunk = 0;
        qsizetype m_pos = 0;
        Iterator(Archive *archive, qsizetype chunk, qsizetype pos) : m_archive(archive), m_chunk(chunk), m_pos(pos) {}

    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = EmuDocument;
        using difference_type = qsizetype;
        using pointer = Doc *;
        using reference = Doc &;

        Iterator() = default;
        // A const iterator from a mutable one.
        template <bool C = Const, class = std::enable_if_t<C>>
        Iterator(const Iterator<false> &other) : m_archive(other.m_archive), m_chunk(other.m_chunk), m_pos(other.m_pos) {}

        quint32 key() const { return m_archive->entry(m_chunk, m_pos).number; }
        reference value() const
        {
            if constexpr (Const)
                return m_archive->entry(m_chunk, m_pos).doc;
            else
                return m_archive->mutableEntry(m_chunk, m_pos).doc;
        }
        reference operator*() const { return value(); }
        pointer operator->() const { return &value(); }
        Iterator &operator++()
        {
            if (++m_pos == qsizetype(m_archive->m_chunks.at(m_chunk)->entries.size())) {
                ++m_chunk;
                m_pos = 0;
            }
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator was = *this;
            ++*this;
            return was;
        }
        Iterator &operator--()
        {
            if (m_pos == 0) {
                --m_chunk;
                m_pos = qsizetype(m_archive->m_chunks.at(m_chunk)->entries.size()) - 1;
            } else {
                --m_pos;
            }
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator was = *this;
            --*this;
            return was;
        }
        friend bool operator==(const Iterator &a, const Iterator &b)
        {
            return a.m_chunk == b.m_chunk && a.m_pos == b.m_pos;
        }
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear()
    {
        m_chunks.clear();
        m_size = 0;
    }

    const_iterator constBegin() const { return {this, 0, 0}; }
    const_iterator constEnd() const { return {this, m_chunks.size(), 0}; }
    const_iterator cbegin() const { return constBegin(); }
    const_iterator cend() const { return constEnd(); }
    const_iterator begin() const { return constBegin(); }
    const_iterator end() const { return constEnd(); }
    // Reaching a document through these copies its chunk when shared.
    iterator begin() { return {this, 0, 0}; }
    iterator end() { return {this, m_chunks.size(), 0}; }

    const_iterator constFind(quint32 number) const;
    const_iterator find(quint32 number) const { return constFind(number); }
    iterator find(quint32 number);
    // The first document numbered above `number`.
    const_iterator upperBound(quint32 number) const;
    bool contains(quint32 number) const { return constFind(number) != constEnd(); }
    EmuDocument value(quint32 number, const EmuDocument &otherwise = {}) const;

    iterator insert(quint32 number, const EmuDocument &doc);
    iterator insert(quint32 number, EmuDocument &&doc);
    // The document of that number, added empty when there is none.
    EmuDocument &operator[](quint32 number);
    // Removes the document; whether there was one.
    bool remove(quint32 number);
    // Removes the document and gives it; an empty one when there was none.
    EmuDocument take(quint32 number)
    {
        EmuDocument doc = value(number);
        remove(number);
        return doc;
    }

    // Not for an empty archive.
    quint32 firstKey() const { return m_chunks.constFirst()->entries.front().number; }
    quint32 lastKey() const { return m_chunks.constLast()->entries.back().number; }
    const EmuDocument &first() const { return m_chunks.constFirst()->entries.front().doc; }
    const EmuDocument &last() const { return m_chunks.constLast()->entries.back().doc; }
    EmuDocument &last() { return mutableEntry(m_chunks.size() - 1, qsizetype(m_chunks.constLast()->entries.size()) - 1).doc; }

    // Whether the two share every chunk (a copy nothing changed since).
    bool isSharedWith(const EmuArchive &other) const { return m_chunks.isSharedWith(other.m_chunks); }

    // Numbers of the registration and re-registration reports, in order.
    QList<int> registrations() const;
    // Numbers of the documents the OFD has not confirmed, in order.
    QList<int> unconfirmed() const;
    // The last document the OFD confirmed.
    std::optional<quint32> lastConfirmed() const;
    // The last shift report (opening or closing) numbered `number` or below.
    std::optional<quint32> lastShiftReport(quint32 number = 0xFFFFFFFFu) const;
    // The first opening report of that shift.
    std::optional<quint32> openingReport(int session) const;

    // Whether both hold the same documents, `same` telling two documents apart where a chunk is
    // not shared.
    template <class Same> bool equals(const EmuArchive &other, Same &&same) const
    {
        if (isSharedWith(other))
            return true;
        if (m_size != other.m_size || m_chunks.size() != other.m_chunks.size())
            return false;
        for (qsizetype i = 0; i < m_chunks.size(); ++i) {
            const Chunk &a = *m_chunks.at(i);
            const Chunk &b = *other.m_chunks.at(i);
            if (&a == &b)
                continue;
            if (a.entries.size() != b.entries.size())
                return false;
            for (std::size_t n = 0; n < a.entries.size(); ++n)
                if (a.entries[n].number != b.entries[n].number || !same(a.entries[n].doc, b.entries[n].doc))
                    return false;
        }
        return true;
    }

    // What changed since `before`: changed(number, doc) for a document added or changed,
    // removed(number) for one that is gone. Shared chunks are passed over.
    template <class Same, class Changed, class Removed>
    void diff(const EmuArchive &before, Same &&same, Changed &&changed, Removed &&removed) const
    {
        if (isSharedWith(before))
            return;
        qsizetype i = 0, j = 0;
        while (i < m_chunks.size() || j < before.m_chunks.size()) {
            const Chunk *a = i < m_chunks.size() ? m_chunks.at(i).data() : nullptr;
            const Chunk *b = j < before.m_chunks.size() ? before.m_chunks.at(j).data() : nullptr;
            if (a && b && a == b) {
                ++i, ++j;
            } else if (a && (!b || a->base < b->base)) {
                for (const Entry &e : a->entries)
                    changed(e.number, e.doc);
                ++i;
            } else if (b && (!a || b->base < a->base)) {
                for (const Entry &e : b->entries)
                    removed(e.number);
                ++j;
            } else {
                // One base, two versions of the chunk: side by side.
                auto x = a->entries.cbegin(), y = b->entries.cbegin();
                while (x != a->entries.cend() || y != b->entries.cend()) {
                    if (y == b->entries.cend() || (x != a->entries.cend() && x->number < y->number)) {
                        changed(x->number, x->doc);
                        ++x;
                    } else if (x == a->entries.cend() || y->number < x->number) {
                        removed(y->number);
                        ++y;
                    } else {
                        if (!same(x->doc, y->doc))
                            changed(x->number, x->doc);
                        ++x, ++y;
                    }
                }
                ++i, ++j;
            }
        }
    }

private:
    const Entry &entry(qsizetype chunk, qsizetype pos) const { return m_chunks.at(chunk)->entries[std::size_t(pos)]; }
    Entry &mutableEntry(qsizetype chunk, qsizetype pos);
    // The chunk of that base, or where it would go.
    qsizetype chunkAt(quint32 base) const;
    // The numbers one index of every chunk holds, in order.
    QList<int> collect(std::vector<quint32> Chunk::*index) const;
    template <class D> iterator put(quint32 number, D &&doc);

    QList<ChunkPtr> m_chunks; // by base; none empty
    qsizetype m_size = 0;
};
