/*
 * Runs a randomised comparison of EmuArchive against a QMap given the same documents. Each of 3000
 * steps applies one random operation to both and then calls disagreement to compare them. The last
 * copy is checked against its own snapshot, and the archive's diff against that copy is checked
 * against a result rebuilt from the two maps. Seeds are fixed, and disagreement draws its probe
 * keys from the same generator. A failing step number therefore repeats from run to run.
 */
#include "EmuArchive.h"
#include "VelmoState.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>

// The storage's archive is a map of documents by number: every step of a long run of insertions,
// changes through references and iterators, removals and copies leaves it holding what a QMap given
// the same steps holds, in the same order; its reports (registrations, documents waiting for the
// OFD, shift reports) are what a walk through the whole map finds; and a copy taken before the
// steps still holds the documents of then, with the difference told document by document.

namespace {

using Reference = QMap<quint32, EmuDocument>;

// Uses the storage state's own document equality, so the test and the archive agree on what counts
// as a change.
bool sameDocument(const EmuDocument &a, const EmuDocument &b)
{
    return VelmoState::Db::sameDocument(a, b);
}

// Draws a random document. Type 3 comes up four times in ten, three in four documents have their
// OFD ticket, and only shift reports get a session number from 1 to 5.
EmuDocument document(QRandomGenerator &random)
{
    static const int types[] = {1, 2, 3, 3, 3, 3, 5, 11, 21, 31};
    EmuDocument doc;
    doc.type = types[random.bounded(int(std::size(types)))];
    doc.ofdTicketReceived = random.bounded(4) != 0;
    doc.fiscalSign = random.generate();
    if (doc.isShiftReport())
        doc.sessionNumber = random.bounded(1, 6);
    return doc;
}

// What the archive says, beside what a walk through the reference finds.
QString disagreement(const EmuArchive &archive, const Reference &reference, QRandomGenerator &random)
{
    // Size and emptiness are compared first, so the walks below can step both iterators together
    // without running past the reference's end.
    if (archive.size() != reference.size() || archive.isEmpty() != reference.isEmpty())
        return QStringLiteral("size %1, %2 expected").arg(archive.size()).arg(reference.size());
    auto r = reference.cbegin();
    for (auto a = archive.cbegin(); a != archive.cend(); ++a, ++r) {
        if (a.key() != r.key() || !sameDocument(*a, r.value()))
            return QStringLiteral("document %1 where %2 was expected").arg(a.key()).arg(r.key());
    }
    // Backwards too, as the emulations walk it.
    r = reference.cend();
    // Starts at cend and decrements before each read, checking that reverse iteration visits keys
    // in descending order.
    for (auto a = archive.cend(); a != archive.cbegin();) {
        --a, --r;
        if (a.key() != r.key())
            return QStringLiteral("walking back, %1 where %2 was expected").arg(a.key()).arg(r.key());
    }
    // firstKey and lastKey are only asked of a non-empty map.
    if (!reference.isEmpty() && (archive.lastKey() != reference.lastKey() || archive.firstKey() != reference.firstKey()))
        return QStringLiteral("first or last key");
    // Registrations and unconfirmed documents are collected in ascending key order. The last
    // confirmed key is overwritten on each ticket, so it ends as the highest such key, or stays
    // empty when there is none.
    QList<int> registrations, unconfirmed;
    std::optional<quint32> confirmed;
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (it->isRegistration())
            registrations << int(it.key());
        if (it->ofdTicketReceived)
            confirmed = it.key();
        else
            unconfirmed << int(it.key());
    }
    if (archive.registrations() != registrations)
        return QStringLiteral("registrations");
    if (archive.unconfirmed() != unconfirmed)
        return QStringLiteral("documents waiting for the OFD");
    if (archive.lastConfirmed() != confirmed)
        return QStringLiteral("the last confirmed");
    // Eight probes per call: the first always asks for 0xFFFFFFFF, the top key, and the rest are
    // drawn below 1200, so lookups both hit and miss.
    for (int probe = 0; probe < 8; ++probe) {
        const quint32 key = probe == 0 ? 0xFFFFFFFFu : random.bounded(1200u);
        const auto found = archive.constFind(key);
        if ((found != archive.cend()) != reference.contains(key) || archive.contains(key) != reference.contains(key))
            return QStringLiteral("finding %1").arg(key);
        // upperBound must give the first key strictly above the probe in both containers, or the
        // end in both.
        const auto above = archive.upperBound(key);
        const auto expected = reference.upperBound(key);
        if ((above == archive.cend()) != (expected == reference.cend()) || (above != archive.cend() && above.key() != expected.key()))
            return QStringLiteral("the first above %1").arg(key);
        // The expected last shift report at or below the probe is found by a forward walk that
        // keeps the latest match.
        std::optional<quint32> shift;
        for (auto it = reference.cbegin(); it != reference.cend() && it.key() <= key; ++it)
            if (it->isShiftReport())
                shift = it.key();
        if (archive.lastShiftReport(key) != shift)
            return QStringLiteral("the last shift report up to %1").arg(key);
        // Sessions 0 to 5 are probed; the expected opening report is the lowest key of type 2 with
        // that session number, since the walk stops at the first match.
        const int session = probe % 6;
        std::optional<quint32> opening;
        for (auto it = reference.cbegin(); !opening && it != reference.cend(); ++it)
            if (it->type == 2 && it->sessionNumber == session)
                opening = it.key();
        if (archive.openingReport(session) != opening)
            return QStringLiteral("the opening report of shift %1").arg(session);
    }
    return {};
}

} // namespace

class tst_EmuArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A nonzero keys value bounds the random keys; 0 selects keys in the top 200 values instead.
    void sameAsAMapStepByStep_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<quint32>("keys"); // the numbers used, below this
        QTest::newRow("numbers of a few chunks") << 1u << 300u;
        QTest::newRow("numbers of many chunks") << 2u << 1200u;
        QTest::newRow("at the top of the numbers") << 3u << 0u;
    }

    void sameAsAMapStepByStep()
    {
        QFETCH(quint32, seed);
        QFETCH(quint32, keys);
        QRandomGenerator random(seed);
        // With keys equal to 0, random keys fall between 0xFFFFFF38 and 0xFFFFFFFF.
        auto key = [&] { return keys ? random.bounded(keys) : 0xFFFFFFFFu - random.bounded(200u); };
        EmuArchive archive;
        Reference reference;
        EmuArchive copy;
        Reference copied;
        // Sequential numbers start at 1, or at 0xFFFFFF00 in the top-of-range row. There, enough
        // increments pass 0xFFFFFFFF and wrap to 0 under unsigned arithmetic.
        quint32 next = keys ? 1 : 0xFFFFFF00u;
        for (int step = 0; step < 3000; ++step) {
            // The cases split as follows. Cases 0-2 (three in ten) append in sequence, 3 inserts
            // anywhere, 4 writes through operator[], and 5 edits the last few documents through
            // iterators. Case 6 removes, 7 edits the last document, 8 copies, and 9 clears one
            // time in 40.
            switch (random.bounded(10)) {
            case 0:
            case 1:
            case 2: { // the next document, as the storage adds them
                const EmuDocument doc = document(random);
                archive.insert(next, doc);
                reference.insert(next, doc);
                ++next;
                break;
            }
            case 3: { // anywhere
                const quint32 k = key();
                const EmuDocument doc = document(random);
                archive.insert(k, doc);
                reference.insert(k, doc);
                break;
            }
            case 4: { // through a reference, added when missing
                const quint32 k = key();
                // operator[] adds a default document when the key is missing, in both containers.
                archive[k].ofdTicketReceived = false;
                reference[k].ofdTicketReceived = false;
                break;
            }
            case 5: { // through an iterator, from the end back
                auto a = archive.end();
                auto r = reference.end();
                // random.bounded(5) gives 0 to 4, so 1 to 5 documents from the end are edited,
                // stopping early at the first document.
                for (int n = random.bounded(5); n >= 0 && a != archive.begin(); --n) {
                    --a, --r;
                    a->type = 11;
                    r->type = 11;
                }
                break;
            }
            case 6: {
                const quint32 k = key();
                // EmuArchive::remove returns a bool and QMap::remove a count; they must agree on
                // whether the key was present.
                QCOMPARE(archive.remove(k), reference.remove(k) > 0);
                break;
            }
            case 7:
                if (!archive.isEmpty()) {
                    archive.last().fiscalSign = 7;
                    reference.last().fiscalSign = 7;
                }
                break;
            case 8: { // a copy, as the world keeps one of the device last kept
                // Right after assignment the copy shares its data with the archive. Later writes
                // to the archive must not show in the copy, which the per-step check of copy
                // against copied confirms.
                copy = archive;
                copied = reference;
                QVERIFY(copy.isSharedWith(archive));
                QVERIFY(copy.equals(archive, sameDocument));
                break;
            }
            default:
                if (random.bounded(40) == 0) {
                    archive.clear();
                    reference.clear();
                }
                break;
            }
            const QString wrong = disagreement(archive, reference, random);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(wrong)));
            // The copy holds what it held, and what changed since is told exactly.
            QVERIFY2(disagreement(copy, copied, random).isEmpty(), qPrintable(QStringLiteral("the copy, step %1").arg(step)));
            // diff reports keys added or changed since the copy through the first callback and
            // keys gone through the second; the expectation is rebuilt from the two reference
            // maps.
            QSet<quint32> changed, removed, expectedChanged, expectedRemoved;
            archive.diff(
                copy, sameDocument, [&](quint32 n, const EmuDocument &) { changed << n; }, [&](quint32 n) { removed << n; });
            for (auto it = reference.cbegin(); it != reference.cend(); ++it)
                if (!copied.contains(it.key()) || !sameDocument(copied.value(it.key()), it.value()))
                    expectedChanged << it.key();
            for (auto it = copied.cbegin(); it != copied.cend(); ++it)
                if (!reference.contains(it.key()))
                    expectedRemoved << it.key();
            QCOMPARE(changed, expectedChanged);
            QCOMPARE(removed, expectedRemoved);
            // equals holds exactly when diff would report nothing.
            QCOMPARE(archive.equals(copy, sameDocument), expectedChanged.isEmpty() && expectedRemoved.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(tst_EmuArchive)
#include "tst_emuarchive.moc"
