/*
 * Tests the reading and writing of the Q8 text files used for registration data. The key-value
 * rows are encoded to Windows-1251 first, then split into lines and looked up with GetValue,
 * GetNumber, GetFlag and GetTaxSystem. LoadRegParamsQ8 is run on one fixture file in three
 * encodings. The writers (SaveKKTParamsQ8, CloseFNQ8, RegParamsQ8, SaveRegParamsQ8) are compared
 * byte for byte with files under data/. Together these helpers and rows pin down the file format
 * the wizard reads and writes.
 */
#include "Cp1251.h"
#include "Exceptions.h"
#include "FileUtils.h"
#include "untQ8Files.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fixture(const char *name)
{
    // QFINDTESTDATA finds data/ whether the test runs from the build or the source tree; a file
    // that cannot be opened gives an empty array, so the comparison that uses it fails instead of
    // throwing.
    QFile file(QFINDTESTDATA(QStringLiteral("data/") + QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList lines(const QString &text)
{
    // Encoding to Windows-1251 first gives Q8Lines the same bytes a customer's file would hold, so
    // a row's text goes through the real decoding.
    return Q8Lines(Cp1251::fromUnicode(text));
}

// The message of the Exception f raises; "" when it raises none.
template<typename F>
QString raised(F f)
{
    // Only Exception is caught, so any other exception escapes and fails the test on its own.
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

TRegParams firstRegistration()
{
    // These values are what RegParamsQ8 must turn into exactly the bytes of
    // q8-regparams-first.txt; regParamsFile then varies only FirstTime and NewFN.
    TRegParams p;
    p.FirstTime = true;
    p.User = "ООО «Ёлка»";
    p.Address = "г. Москва, ул. Садовая, д. 1";
    p.INN = "7707083893";
    p.RNM = "0000000001010564";
    p.KKTSerial = "0012345678";
    p.TaxSystem = 0x06; // the lowest bit counts
    p.LotterySign = true;
    p.Agent = 0x0A;
    p.DeliveryTradeSign = true;
    p.ExciseSign = true;
    p.DocType = 1;
    p.WorkMode = 0x1D; // encryption, automatic, services, БСО
    p.AutomatNumber = "A-12";
    p.OFDINN = "1234567894";
    p.ReasonCode = 3;
    p.PrinterInAutomat = true;
    p.PayPlace = "Магазин №5";
    p.TaxOfficeURL = "not written";
    p.SenderEmail = "not written";
    p.OFDName = "ОФД-Я";
    p.VersionKKT = "3";
    p.FFD = 2;
    p.FNSerial = "9999078900001234";
    p.DateTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    p.DocNumber = 1;
    p.FiscalSign = "3522123456";
    p.Cashier = "Старший кассир Иванов";
    return p;
}

} // namespace

class TestQ8Files : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void getValue_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The key is matched ignoring letter case and must be followed directly by a colon; only
        // one blank after the colon is dropped, so "ИНН ОФД:  1234567894" yields " 1234567894".
        QTest::newRow("any letter case") << "инн офд: 1234567894" << "ИНН ОФД" << "1234567894";
        QTest::newRow("no blank after the colon") << "ИНН ОФД:1234567894" << "ИНН ОФД" << "1234567894";
        QTest::newRow("two blanks keep one") << "ИНН ОФД:  1234567894" << "ИНН ОФД" << " 1234567894";
        QTest::newRow("trailing blanks kept") << "ИНН ОФД: 1 " << "ИНН ОФД" << "1 ";
        QTest::newRow("first line wins") << "Порт: 1\nПорт: 2" << "Порт" << "1";
        // "Адрес" does not match the "адрес сайта ФНС" line, because its next character is a blank
        // rather than a colon, so the search goes on to the second line.
        QTest::newRow("a longer key is another key") << "адрес сайта ФНС: x\nадрес: Москва" << "Адрес" << "Москва";
        QTest::newRow("colons in the value") << "Сервер ОФД: http://a:8080" << "Сервер ОФД" << "http://a:8080";
        // A bare CR ends a line just as LF does, so key "B" finds "b: 2".
        QTest::newRow("CR line ends") << "a: 1\rb: 2\r" << "B" << "2";
        QTest::newRow("empty value") << "место расчетов:" << "место расчетов" << "";
    }

    void getValue()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(GetValue(lines(file), key), value);
    }

    void getValueFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "ИНН: 1" << "Не найден атрибут файла: Порт";
        // A blank before the key hides it, because the key must start the line.
        QTest::newRow("blanks before the key") << " Порт: 1" << "Не найден атрибут файла: Порт";
        QTest::newRow("no colon") << "Порт 1" << "Не найден атрибут файла: Порт";
        QTest::newRow("letter in a number") << "Порт: 77a7" << "Некорректное значение атрибута файла\"Порт\": 77a7";
        // 4294967296 is 2^32, one past the largest 32-bit unsigned value, so the number is
        // rejected with the rest of the text quoted in the message.
        QTest::newRow("beyond 32 bits") << "Порт: 4294967296" << "Некорректное значение атрибута файла\"Порт\": 4294967296";
        QTest::newRow("empty number") << "Порт:  " << "Некорректное значение атрибута файла\"Порт\": ";
    }

    void getValueFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QCOMPARE(raised([&] { GetNumber(lines(file), QStringLiteral("Порт")); }), message);
    }

    void flagsAndNumbers()
    {
        // Only a value of "1", blanks aside, is a set flag; "2", "0", "one" and "1x" all read as
        // false. Numbers may carry blanks and a sign, so "  -12 " gives -12.
        const QStringList file = lines("a:  1 \nb: 2\nc: 0\nd: one\ne: 1x\nn:  -12 ");
        QVERIFY(GetFlag(file, "a"));
        QVERIFY(!GetFlag(file, "b"));
        QVERIFY(!GetFlag(file, "c"));
        QVERIFY(!GetFlag(file, "d"));
        QVERIFY(!GetFlag(file, "e"));
        QCOMPARE(GetNumber(file, "n"), -12);
    }

    void taxSystem_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("mask");
        // The value n becomes the mask 1 << n, so 0 gives 0x01 and 5 gives 0x20; a mask of -1
        // marks a row where the value is out of range and must raise.
        QTest::newRow("0") << "0" << 0x01;
        QTest::newRow("5") << "5" << 0x20;
        QTest::newRow("6") << "6" << -1;
        QTest::newRow("-1") << "-1" << -1;
    }

    void taxSystem()
    {
        QFETCH(QString, value);
        QFETCH(int, mask);
        const QStringList file = lines("системы налогообложения: " + value);
        if (mask >= 0) {
            QCOMPARE(GetTaxSystem(file, "системы налогообложения"), quint8(mask));
            return;
        }
        QCOMPARE(raised([&] { GetTaxSystem(file, "системы налогообложения"); }),
                 "Некорректная система налогообложения: " + value);
    }

    // Every key of a customer's file, in its Windows-1251 form and with a UTF-8 or UTF-16
    // byte-order mark.
    void loadRegParams_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray ansi = fixture("q8-params.txt");
        const QString text = Cp1251::toUnicode(ansi);
        QTest::newRow("Windows-1251") << ansi;
        QTest::newRow("UTF-8") << "\xEF\xBB\xBF" + text.toUtf8();
        QByteArray utf16("\xFF\xFE", 2);
        // Each UTF-16 unit is two bytes, hence size() * 2 after the FF FE mark.
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16") << utf16;
    }

    void loadRegParams()
    {
        QFETCH(QByteArray, data);
        QTemporaryDir dir;
        const QString name = dir.filePath("params.txt");
        WriteFileData(name, data);
        TRegParams p;
        // Cashier is preset to check that the load leaves alone a field that no key in the file
        // names.
        p.Cashier = "kept";
        LoadRegParamsQ8(p, name);
        QCOMPARE(p.User, QStringLiteral("ООО «Ёлка»"));
        QCOMPARE(p.Address, QStringLiteral(" г. Москва"));
        QCOMPARE(p.INN, QStringLiteral("7707083893"));
        QCOMPARE(p.RNM, QStringLiteral("0000000001010564"));
        QCOMPARE(p.TaxSystem, quint8(0x04));
        QCOMPARE(p.Agent, quint8(0x05));
        QCOMPARE(p.WorkMode, quint8(0x19)); // encryption, services, БСО
        QVERIFY(p.LotterySign && !p.DeliveryTradeSign && p.ExciseSign && !p.GameSign && p.PayTerminalSign
                && p.PrinterInAutomat);
        // The extended modes from the file's signs: excise, lottery, printer in a machine.
        QCOMPARE(p.WorkModeEx, quint8(0x0D));
        QCOMPARE(p.PayPlace, QStringLiteral("Магазин №5"));
        QCOMPARE(p.OFDName, QStringLiteral("ОФД-Я"));
        QCOMPARE(p.OFDINN, QStringLiteral("1234567894"));
        QCOMPARE(p.OFDServer, QStringLiteral("ofd.example"));
        QCOMPARE(p.OFDPort, 7779);
        QCOMPARE(p.Cashier, QStringLiteral("kept"));
    }

    // A missing key ends the load; what was read before it stays.
    void loadStopsAtAMissingKey()
    {
        QStringList file = Q8Lines(fixture("q8-params.txt"));
        // Keys are read in order, so the server is already filled in when the load reaches the
        // missing port; the port stays 0 and WorkModeEx stays 255.
        file.removeLast(); // "Порт"
        TRegParams p;
        QCOMPARE(raised([&] { LoadRegParamsQ8(p, file); }), QStringLiteral("Не найден атрибут файла: Порт"));
        QCOMPARE(p.OFDServer, QStringLiteral("ofd.example"));
        QCOMPARE(p.OFDPort, 0);
        QCOMPARE(p.WorkModeEx, quint8(255));

        TRegParams missing;
        QVERIFY_THROWS_EXCEPTION(EFOpenError, LoadRegParamsQ8(missing, QStringLiteral("/nonexistent/params.txt")));
    }

    void kktParamsFile()
    {
        TQ8KKTParamsRec r;
        r.FactoryCode = "77";
        r.KKTSerial = "0012345678";
        r.KKTModel = "ККТ-Ф №1";
        r.FNSerial = "9999078900001234";
        r.FNModel = "ФН-1.1";
        r.KKTModelNumber = "3";
        r.AutomatNumber = "A-12";
        QTemporaryDir dir;
        const QString name = dir.filePath("kkt.txt");
        // The longer old content proves that saving replaces the whole file rather than writing
        // over its start.
        WriteFileData(name, "an older, longer file that is replaced");
        SaveKKTParamsQ8(r, name);
        QCOMPARE(ReadFileData(name), fixture("q8-kktparams.txt"));
    }

    void closeFNFile()
    {
        TQ8CloseFNRec r;
        r.UserName = "ООО «Ёлка»";
        r.Address = "г. Москва, ул. Садовая, д. 1";
        r.PayPlace = "Магазин";
        r.INN = "7707083893";
        r.RNM = "0000000001010564";
        r.KKTSerial = "0012345678";
        r.FFD = 2;
        r.SessionNumber = 15;
        r.Cashier = "Старший кассир Иванов";
        r.CashierINN = "123456789047";
        r.FNSerial = "9999078900001234";
        r.DateTime = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 5));
        r.DocNumber = 42;
        r.FiscalSign = "3522123456";
        QCOMPARE(CloseFNQ8(r), fixture("q8-closefn.txt"));
    }

    // A first registration has no reason line; a re-registration has it right after the
    // OFD's taxpayer number.
    void regParamsFile()
    {
        TRegParams p = firstRegistration();
        const QByteArray first = fixture("q8-regparams-first.txt");
        QCOMPARE(RegParamsQ8(p), first);

        // Lines end with CR LF in Windows-1251, and the reason line goes right after the OFD's
        // taxpayer-number line.
        const QByteArray after = Cp1251::fromUnicode("ИНН ОФД: 1234567894\r\n");
        QByteArray reRegistration = first;
        reRegistration.insert(first.indexOf(after) + after.size(),
                              Cp1251::fromUnicode("Код причины перерегистрации: 3\r\n"));
        p.FirstTime = false;
        QCOMPARE(RegParamsQ8(p), reRegistration);
        // NewFN leaves the written file unchanged; only FirstTime decides whether the reason line
        // appears.
        p.NewFN = true;
        QCOMPARE(RegParamsQ8(p), reRegistration);

        QTemporaryDir dir;
        SaveRegParamsQ8(p, dir.filePath("reg.txt"));
        QCOMPARE(ReadFileData(dir.filePath("reg.txt")), reRegistration);
        // A folder that does not exist makes the save raise EFCreateError.
        QVERIFY_THROWS_EXCEPTION(EFCreateError, SaveRegParamsQ8(p, dir.filePath("no/such/folder/reg.txt")));
    }

    void fileName()
    {
        const QDateTime march5(QDate(2024, 3, 5), QTime(23, 59, 59));
        // The name is the date as yyyyMMdd, the number padded to two digits, the factory code and
        // the serial, joined by underscores; the time of day plays no part.
        QCOMPARE(Q8FileName(4, "0012345678", march5, "77"), QStringLiteral("20240305_04_77_0012345678.txt"));
        // An empty factory code leaves two underscores side by side.
        QCOMPARE(Q8FileName(12, "1", march5, ""), QStringLiteral("20240305_12__1.txt"));
    }

    void codes()
    {
        QCOMPARE(FlagText(true), QStringLiteral("1"));
        QCOMPARE(FlagText(false), QStringLiteral("0"));
        // The code is the index of the lowest set bit, so 0x30 gives "4" and 0xFF gives "0"; no
        // bit set, or only bits 6 and 7 set as in 0xC0, gives an empty string, in line with 6
        // being rejected in taxSystem.
        QCOMPARE(TaxSystemCode(0x00), QString());
        QCOMPARE(TaxSystemCode(0xC0), QString());
        QCOMPARE(TaxSystemCode(0x01), QStringLiteral("0"));
        QCOMPARE(TaxSystemCode(0x30), QStringLiteral("4"));
        QCOMPARE(TaxSystemCode(0xFF), QStringLiteral("0"));
    }
};

// No application object is created, since nothing here needs widgets or an event loop.
QTEST_APPLESS_MAIN(TestQ8Files)
#include "tst_q8files.moc"
