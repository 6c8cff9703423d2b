/*
 * Tests the Cp1251 converter in both directions with Qt Test. The cases are fixed pairs of text
 * and bytes, the replacement of characters the code page lacks, a round trip of all 256 byte
 * values, and agreement with the system's windows-1251 decoder where one exists. Each _data
 * function adds named columns and rows, and its test function fetches them by those names with
 * QFETCH.
 */
#include "Cp1251.h"

#include <QStringDecoder>
#include <QtTest>

class TestCp1251 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << QStringLiteral("Q8 = 1;\r\n") << QByteArray("Q8 = 1;\r\n");
        // Ё and ё lie outside the contiguous block from А at 0xC0 to я at 0xFF, so each has its
        // own row.
        QTest::newRow("Ё") << QStringLiteral("Ё") << QByteArray("\xA8");
        QTest::newRow("ё") << QStringLiteral("ё") << QByteArray("\xB8");
        QTest::newRow("№") << QStringLiteral("№") << QByteArray("\xB9");
        QTest::newRow("А") << QStringLiteral("А") << QByteArray("\xC0");
        QTest::newRow("Я") << QStringLiteral("Я") << QByteArray("\xDF");
        QTest::newRow("а") << QStringLiteral("а") << QByteArray("\xE0");
        QTest::newRow("я") << QStringLiteral("я") << QByteArray("\xFF");
        QTest::newRow("euro, dash, quotes") << QStringLiteral("€–«»") << QByteArray("\x88\x96\xAB\xBB");
        QTest::newRow("no-break space") << QStringLiteral("\u00A0") << QByteArray("\xA0");
        QTest::newRow("word") << QStringLiteral("ИНН Ёлкин") << QByteArray("\xC8\xCD\xCD \xA8\xEB\xEA\xE8\xED");
    }

    void knownBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp1251::fromUnicode(text), bytes);
        QCOMPARE(Cp1251::toUnicode(bytes), text);
    }

    // One "?" per UTF-16 character, so a text keeps its length in bytes.
    void unmappableCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Greek") << QStringLiteral("Ωa") << QByteArray("?a");
        QTest::newRow("DOS box drawing") << QStringLiteral("╬") << QByteArray("?");
        // U+1F600 lies outside the Basic Multilingual Plane and takes two UTF-16 units, so it
        // becomes two "?" and the text keeps four bytes.
        QTest::newRow("beyond the BMP") << QStringLiteral("x\U0001F600y") << QByteArray("x??y");
    }

    void unmappableCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp1251::fromUnicode(text), bytes);
    }

    // Every byte reads as a character that writes back as the same byte.
    void everyByteRoundTrips()
    {
        QByteArray all;
        for (int b = 0; b < 0x100; ++b)
            all.append(char(b));
        const QString text = Cp1251::toUnicode(all);
        // 256 characters for 256 bytes: no byte is dropped or merged with its neighbour.
        QCOMPARE(text.size(), 256);
        QCOMPARE(Cp1251::fromUnicode(text), all);
    }

    void matchesSystemConverter()
    {
        QStringDecoder decoder("windows-1251");
        // A Qt build without this codec skips the test instead of failing it.
        if (!decoder.isValid())
            QSKIP("no system converter for code page 1251");
        for (int b = 0x80; b < 0x100; ++b) {
            if (b == 0x98)
                continue; // unassigned; converters differ
            const QByteArray byte(1, char(b));
            QCOMPARE(Cp1251::toUnicode(byte), decoder.decode(byte));
        }
    }
};

// Runs the tests without creating an application object; none of them needs one.
QTEST_APPLESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
