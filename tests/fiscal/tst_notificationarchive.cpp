/*
 * Tests an archive builder that packs notifications from the fiscal storage into one byte file.
 * The file starts with a 375-byte header: a CP866 title, the program name, the registration
 * number, the serial, one version byte, the first and last numbers, a count and a CRC-32. One
 * record per notification follows, each a 4-byte prefix (tag 201 and a 2-byte length) before the
 * raw data. Add checks each notification's stored CRC-16 and throws on a mismatch, yet keeps the
 * notification. Build assembles the bytes, and SaveToFile throws on an empty list or an oversized
 * record without touching the target file. Further cases cover the little-endian integer encoder,
 * moving notifications between lists and the CP866 converter.
 */
#include "Checksums.h"
#include "Cp866.h"
#include "Exceptions.h"
#include "untFNNotificationArchive.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Ten bytes whose bytes 2 and 3 hold the right CRC-16 of the other eight, as the "valid" row of
// invalidCrc shows; used as the record in most cases.
const QByteArray kNotification = QByteArray::fromHex("01029247030405060708");

// Reads size bytes at offset as an unsigned little-endian integer by shifting in from the highest
// byte down; for example C9 00 0A 00 with size 4 gives 0x000A00C9. offset + size must lie within b
// and size must be at most 4.
uint32_t readLE(const QByteArray &b, int offset, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b[offset + i]);
    return v;
}

// Data whose stored CRC (bytes 2 and 3) is right.
QByteArray withValidCrc(QByteArray data)
{
    // The CRC-16 covers bytes 0-1 and 4 onward, skipping the two bytes it is stored in; data must
    // be at least 4 bytes long for the writes below.
    const uint16_t crc = Checksums::crc16CcittFalse(data.left(2) + data.mid(4));
    // Stored little-endian: the low byte goes at index 2 and the high byte at index 3.
    data[2] = char(crc & 0xFF);
    data[3] = char(crc >> 8);
    return data;
}

// Returns an empty array when the file can't be opened, so a missing file and an empty file read
// the same.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Runs f and returns the message of an Exception it throws, or an empty string when it returns
// normally; any other exception type reaches the test framework.
QString messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestNotificationArchive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Checks the whole byte layout for a single record: 375 header bytes, a 4-byte prefix and 10
    // data bytes make 389.
    void oneNotificationFile()
    {
        TFNNotificationArchive archive("Morvantel: Velmo 1.0.0.0", "0000000001010564", "9999078900001234", 4);
        archive.Add(7, kNotification);
        const QByteArray file = archive.Build();

        QCOMPARE(file.size(), 389);
        // The CRC-32 is pinned to a fixed value, so any change in layout or padding shows up here.
        QCOMPARE(readLE(file, 371, 4), 0x0E7A69F3u);

        QByteArray title = Cp866::fromUnicode(QStringLiteral("Отчет о реализации маркированного товара"));
        // The title is padded with spaces to its 66-byte field.
        title += QByteArray(66 - title.size(), ' ');
        QCOMPARE(file.left(66), title);
        QCOMPARE(file.mid(66, 256), QByteArray("Morvantel: Velmo 1.0.0.0").leftJustified(256, ' '));
        // The registration field is 20 bytes wide, so the 16-character number gets four trailing
        // spaces.
        QCOMPARE(file.mid(322, 20), QByteArray("0000000001010564    "));
        QCOMPARE(file.mid(342, 16), QByteArray("9999078900001234"));
        QCOMPARE(uint8_t(file[358]), uint8_t(4));
        // With a single record the first and last numbers are both 7 and the count is 1.
        QCOMPARE(readLE(file, 359, 4), 7u);
        QCOMPARE(readLE(file, 363, 4), 7u);
        QCOMPARE(readLE(file, 367, 4), 1u);
        // The prefix is tag 201 (C9 00) followed by the data length 10 (0A 00), both 2-byte
        // little-endian.
        QCOMPARE(file.mid(375), QByteArray::fromHex("C9000A00") + kNotification);

        // A reader may verify over every byte but the CRC field itself.
        QCOMPARE(Checksums::crc32(file.left(371) + file.mid(375)), readLE(file, 371, 4));
    }

    void recordsInListOrder()
    {
        // Records are added out of numeric order to show that the header and body follow the order
        // of Add calls.
        TFNNotificationArchive archive("p", "r", "s", 0x102);
        // Lengths of 4, 6 and 7 bytes show up as 04 00, 06 00 and 07 00 in the record prefixes
        // below.
        const QByteArray a = withValidCrc(QByteArray::fromHex("AA000000"));
        const QByteArray b = withValidCrc(QByteArray::fromHex("BB0000001122"));
        const QByteArray c = withValidCrc(QByteArray::fromHex("CC000000334455"));
        archive.Add(9, a);
        archive.Add(3, b);
        archive.Add(5, c);
        const QByteArray file = archive.Build();

        QCOMPARE(uint8_t(file[358]), uint8_t(0x02)); // low byte of the version only
        QCOMPARE(readLE(file, 359, 4), 9u);          // first in list order, not the smallest
        QCOMPARE(readLE(file, 363, 4), 5u);
        QCOMPARE(readLE(file, 367, 4), 3u);
        QCOMPARE(file.mid(375), QByteArray::fromHex("C9000400") + a + QByteArray::fromHex("C9000600") + b
                                    + QByteArray::fromHex("C9000700") + c);
        QCOMPARE(Checksums::crc32(file.left(371) + file.mid(375)), readLE(file, 371, 4));
    }

    // A number of -1 is written as its 32-bit two's complement, 0xFFFFFFFF.
    void negativeNumbersAreSigned()
    {
        TFNNotificationArchive archive("", "", "", 0);
        archive.Add(-1, kNotification);
        const QByteArray file = archive.Build();
        QCOMPARE(readLE(file, 359, 4), 0xFFFFFFFFu);
    }

    // Overlong text is cut to the field width (300 x's become 256, and 20 A's become 16 for the
    // serial). An empty registration number becomes all spaces, and the file size stays 389.
    void headerTextFields()
    {
        const QString longName = QString(300, QLatin1Char('x'));
        TFNNotificationArchive archive(longName, QByteArray(), QByteArray(20, 'A'), 0);
        archive.Add(1, kNotification);
        const QByteArray file = archive.Build();
        QCOMPARE(file.size(), 389);
        QCOMPARE(file.mid(66, 256), QByteArray(256, 'x'));
        QCOMPARE(file.mid(322, 20), QByteArray(20, ' '));
        QCOMPARE(file.mid(342, 16), QByteArray(16, 'A'));
    }

    // The program name is converted to CP866 before padding. The seventh character is written as
    // '?', and the rest of the 256-byte field is spaces (66 + 7 = 73, 256 - 7 = 249).
    void programNameInCp866()
    {
        TFNNotificationArchive archive(QStringLiteral("Тест ё€"), "", "", 0);
        archive.Add(1, kNotification);
        const QByteArray file = archive.Build();
        QCOMPARE(file.mid(66, 7), QByteArray("\x92\xA5\xE1\xE2 \xF1?"));
        QCOMPARE(file.mid(73, 249), QByteArray(249, ' '));
    }

    void registrationBytesStayBytes()
    {
        // Whatever the storage reported goes into the file unchanged: no code-page round trip.
        const QByteArray rnm = QByteArray::fromHex("FF80C0009F41");
        const QByteArray serial = QByteArray::fromHex("E0F0FE01");
        // Bytes above 0x7F pass through as given and only the remaining width is padded: 6 bytes
        // plus 14 spaces, and 4 bytes plus 12 spaces.
        TFNNotificationArchive archive("", rnm, serial, 0);
        archive.Add(1, kNotification);
        const QByteArray file = archive.Build();
        QCOMPARE(file.mid(322, 20), rnm + QByteArray(14, ' '));
        QCOMPARE(file.mid(342, 16), serial + QByteArray(12, ' '));
    }

    // SaveToFile throws before any file is created when no notification was added.
    void emptyArchiveWritesNoFile()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("a.crpt2");
        TFNNotificationArchive archive("p", "r", "s", 2);
        QCOMPARE(messageOf([&] { archive.SaveToFile(name); }), QStringLiteral("Нет ни одного уведомления"));
        QVERIFY(!QFile::exists(name));
    }

    // Each row gives a notification's bytes and whether Add accepts it without throwing; a single
    // changed data byte and a single changed stored CRC byte must both be caught.
    void invalidCrc_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid") << kNotification << true;
        QTest::newRow("payload changed") << QByteArray::fromHex("01029247030405060709") << false;
        QTest::newRow("stored crc changed") << QByteArray::fromHex("01029347030405060708") << false;
        // Shorter than 4 bytes: the stored CRC reads as 0.
        QTest::newRow("3 bytes, crc of first two is 0") << QByteArray::fromHex("FFFF12") << true;
        QTest::newRow("3 bytes, crc of first two not 0") << QByteArray::fromHex("010203") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    // Add throws an Exception naming the record number when the stored CRC-16 disagrees; the
    // message stays empty for accepted rows.
    void invalidCrc()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        TFNNotificationArchive archive("p", "r", "s", 2);
        const QString message = messageOf([&] { archive.Add(42, data); });
        QCOMPARE(message, accepted ? QString() : QStringLiteral("Notification 42: Invalid CRC"));
        // The notification stays in the list either way.
        QCOMPARE(archive.Notifications().GetCount(), 1);
        QCOMPARE(archive.Notifications().GetItem(0)->Data(), data);
    }

    // A longer existing file ends up holding exactly Build's output, with none of the 1000 old
    // bytes left over.
    void saveWritesAndReplaces()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("a.crpt2");
        {
            QFile old(name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(1000, 'z'));
        }
        TFNNotificationArchive archive("p", "r", "s", 2);
        archive.Add(7, kNotification);
        archive.SaveToFile(name);
        QCOMPARE(readFile(name), archive.Build());
    }

    // A record of 0x10000 bytes cannot fit the 2-byte length field. SaveToFile throws with the
    // record number and size, and the old file keeps its contents.
    void oversizedRecordIsRefused()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("a.crpt2");
        {
            QFile old(name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("previous");
        }
        TFNNotificationArchive archive("p", "r", "s", 2);
        archive.Add(1, kNotification);
        archive.Add(2, withValidCrc(QByteArray(0x10000, '\x5A')));
        QCOMPARE(messageOf([&] { archive.SaveToFile(name); }),
                 QStringLiteral("Уведомление 2: слишком длинные данные (65536 байт)"));
        QCOMPARE(readFile(name), QByteArray("previous"));

        // The largest length that fits is written whole.
        TFNNotificationArchive fits("p", "r", "s", 2);
        fits.Add(1, withValidCrc(QByteArray(0xFFFF, '\x5A')));
        const QByteArray file = fits.Build();
        // 375 header bytes, a 4-byte prefix and 0xFFFF data bytes; the length field at offset 377
        // reads FF FF.
        QCOMPARE(file.size(), 375 + 4 + 0xFFFF);
        QCOMPARE(readLE(file, 377, 2), 0xFFFFu);
    }

    // Saving into a directory that does not exist throws, and no file appears.
    void unwritableTargetRaises()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("missing/a.crpt2");
        TFNNotificationArchive archive("p", "r", "s", 2);
        archive.Add(7, kNotification);
        QVERIFY(messageOf([&] { archive.SaveToFile(name); }).startsWith(QStringLiteral("Не удается создать файл")));
        QVERIFY(!QFile::exists(name));
    }

    // Int2ValueTLV writes the low size bytes of a value, least significant first. For example,
    // 0x01020304 with size 2 keeps only 04 03, and -2 in 4 bytes becomes FE FF FF FF.
    void int2ValueTLV_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("tag") << qint64(201) << 2 << QByteArray::fromHex("C900");
        QTest::newRow("low bytes only") << qint64(0x01020304) << 2 << QByteArray::fromHex("0403");
        QTest::newRow("negative") << qint64(-2) << 4 << QByteArray::fromHex("FEFFFFFF");
        QTest::newRow("eight bytes") << qint64(0x0102030405060708) << 8 << QByteArray::fromHex("0807060504030201");
    }
    void int2ValueTLV()
    {
        QFETCH(qint64, value);
        QFETCH(int, size);
        QFETCH(QByteArray, expected);
        QCOMPARE(Int2ValueTLV(value, size), expected);
    }
    // Sizes of 0 and 9 both throw, so the accepted widths lie between them.
    void int2ValueTLVSizeLimits()
    {
        QCOMPARE(messageOf([] { Int2ValueTLV(1, 0); }), QStringLiteral("to large data"));
        QCOMPARE(messageOf([] { Int2ValueTLV(1, 9); }), QStringLiteral("to large data"));
    }

    // A TNotification created with a list as owner joins that list, and one created with a null
    // owner joins none. SetOwner moves it to another list and appends it at the end. Deleting a
    // notification takes it out of its list, and Clear empties a list.
    void ownershipMoves()
    {
        TNotifications first;
        TNotifications second;
        auto *a = new TNotification(&first);
        auto *b = new TNotification(&first);
        auto *c = new TNotification(nullptr);
        QCOMPARE(first.GetCount(), 2);

        b->SetOwner(&second);
        QCOMPARE(first.GetCount(), 1);
        QCOMPARE(second.GetItem(0), b);
        c->SetOwner(&second);
        QCOMPARE(second.GetItem(1), c);
        c->SetOwner(&second); // joining the same list again changes nothing
        QCOMPARE(second.GetCount(), 2);

        // Deleting b takes it out of second, so c moves to index 0.
        delete b;
        QCOMPARE(second.GetCount(), 1);
        QCOMPARE(second.GetItem(0), c);
        first.Clear();
        QCOMPARE(first.GetCount(), 0);
        Q_UNUSED(a);
    }

    // Compares every byte from 0x80 up against the system IBM866 decoder in both directions; the
    // test is skipped where no such converter exists.
    void cp866MatchesSystemConverter()
    {
        QStringDecoder decoder("IBM866");
        if (!decoder.isValid())
            QSKIP("no system converter for code page 866");
        for (int b = 0x80; b < 0x100; ++b) { // ICU reorders some control bytes
            const QByteArray byte(1, char(b));
            const QString expected = decoder.decode(byte);
            QCOMPARE(Cp866::toUnicode(byte), expected);
            QCOMPARE(Cp866::fromUnicode(expected), byte);
        }
    }
};

// Creates no application object, since none of these tests needs an event loop.
QTEST_APPLESS_MAIN(TestNotificationArchive)
#include "tst_notificationarchive.moc"
