#include "Checksums.h"
#include "Cp866.h"
#include "Exceptions.h"
#include "untFNNotificationArchive.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

// Marking notifications as the fiscal storage hands them out, into the archive writer: a
// notification's stored CRC is checked exactly, and whatever the notifications and the header
// texts hold, the archive file has the fixed layout, records that give back each notification
// and a CRC-32 that a reader verifies.
//
// Input: a flags byte (1: give every notification of 4 bytes or more its right CRC; 2: also
// save to a file; 4: blow the last notification up past the record's 16-bit length), the FFD
// version byte, the program name, the registration number and the storage serial (each a
// length byte and its bytes), then notifications (a 4-byte number, a length byte, the data).

namespace {

struct Input
{
    const uint8_t *p;
    size_t left;

    bool has(size_t n) const { return left >= n; }
    uint8_t u8()
    {
        if (!left)
            return 0;
        --left;
        return *p++;
    }
    QByteArray bytes(size_t n)
    {
        n = n < left ? n : left;
        const QByteArray out(reinterpret_cast<const char *>(p), qsizetype(n));
        p += n;
        left -= n;
        return out;
    }
};

uint32_t readLE(const QByteArray &b, qsizetype offset, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b[offset + i]);
    return v;
}

QByteArray fitted(const QByteArray &s, int len)
{
    return s.size() >= len ? s.left(len) : s + QByteArray(len - s.size(), ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in{data, size};
    const uint8_t flags = in.u8();
    const int ffd = in.u8();
    const QString progName = QString::fromUtf8(in.bytes(in.u8()));
    const QByteArray rnm = in.bytes(in.u8());
    const QByteArray serial = in.bytes(in.u8());

    TFNNotificationArchive archive(progName, rnm, serial, ffd);
    QList<QPair<int32_t, QByteArray>> added;
    while (in.has(5)) {
        const int32_t number = int32_t(readLE(in.bytes(4), 0, 4));
        QByteArray note = in.bytes(in.u8());
        if (!in.has(5) && (flags & 4))
            note = note.repeated(0x10000 / (note.size() + 1) + 2);
        if ((flags & 1) && note.size() >= 4) {
            const uint16_t crc = Checksums::crc16CcittFalse(note.left(2) + note.mid(4));
            note[2] = char(crc & 0xFF);
            note[3] = char(crc >> 8);
        }
        const uint16_t stored = note.size() < 4 ? 0 : uint16_t(readLE(note, 2, 2));
        const bool valid = stored == Checksums::crc16CcittFalse(note.left(2) + note.mid(4));
        bool refused = false;
        try {
            archive.Add(number, note);
        } catch (const Exception &e) {
            refused = true;
            if (e.message() != QStringLiteral("Notification %1: Invalid CRC").arg(number))
                __builtin_trap();
        }
        if (refused == valid)
            __builtin_trap();
        added.append({number, note});
    }
    if (archive.Notifications().GetCount() != added.size())
        __builtin_trap();

    QByteArray file;
    try {
        file = archive.Build();
    } catch (const Exception &) {
        bool tooLong = false;
        for (const auto &[number, note] : std::as_const(added))
            tooLong = tooLong || note.size() > 0xFFFF;
        if (!added.isEmpty() && !tooLong)
            __builtin_trap();
        return 0;
    }
    if (added.isEmpty())
        __builtin_trap();

    qsizetype expectedSize = TFNNotificationArchive::HeaderSize;
    for (const auto &[number, note] : std::as_const(added))
        expectedSize += 4 + note.size();
    if (file.size() != expectedSize)
        __builtin_trap();
    QString progFitted = progName.left(256);
    progFitted += QString(256 - progFitted.size(), QLatin1Char(' '));
    if (file.mid(66, 256) != Cp866::fromUnicode(progFitted) || file.mid(322, 20) != fitted(rnm, 20)
        || file.mid(342, 16) != fitted(serial, 16) || uint8_t(file[358]) != uint8_t(ffd)
        || int32_t(readLE(file, 359, 4)) != added.first().first || int32_t(readLE(file, 363, 4)) != added.last().first
        || readLE(file, 367, 4) != uint32_t(added.size()))
        __builtin_trap();
    // A reader's check: CRC-32 of everything but the CRC field.
    if (readLE(file, TFNNotificationArchive::CrcOffset, 4)
        != Checksums::crc32(file.left(TFNNotificationArchive::CrcOffset) + file.mid(TFNNotificationArchive::CrcOffset + 4)))
        __builtin_trap();
    qsizetype at = TFNNotificationArchive::HeaderSize;
    for (const auto &[number, note] : std::as_const(added)) {
        if (readLE(file, at, 2) != 201 || readLE(file, at + 2, 2) != uint32_t(note.size()) || file.mid(at + 4, note.size()) != note)
            __builtin_trap();
        at += 4 + note.size();
    }

    if (flags & 2) {
        static QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("notifications.crpt2"));
        archive.SaveToFile(name);
        QFile saved(name);
        if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != file)
            __builtin_trap();
    }
    return 0;
}
