// The pure pieces of the wizard's pages: scanned serial numbers, clock differences, serial
// port names, network announcements and OFD templates.

#include "ComportUtils.h"
#include "Exceptions.h"
#include "FileUtils.h"
#include "TCPDeviceSearch.h"
#include "untOFDTemplate.h"
#include "untUtils.h"

#include <QTemporaryDir>
#include <QtTest>

// Makes std::optional<TTCPAnnouncement> a Qt meta type, so it can be held in a QVariant.
Q_DECLARE_METATYPE(std::optional<TTCPAnnouncement>)

class TestWizardPieces : public QObject
{
    Q_OBJECT

    static TOFDTemplate sample()
    {
        // The empty seventh field and the ampersand in the last one (the sender e-mail) let
        // templateFile check that saving writes an empty element and escapes markup, and that
        // loading gives both back.
        return {"ofd.example", "7779", "ОФД «Я»", "www.ofd.example", "1234567894", "www.nalog.gov.ru", "", "7790",
                "a&b@example.com"};
    }

private Q_SLOTS:
    // Each row gives the text and the fields SplitDelimited must return. Both ';' and blanks
    // separate fields, and blanks around a field are dropped. Empty fields between or after
    // delimiters are kept. A doubled quote inside quotes is one quote, an unclosed quote runs to
    // the end, and empty text gives no fields.
    void splitDelimited_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("fields") << "a;b;c" << QStringList{"a", "b", "c"};
        QTest::newRow("blanks separate too") << "a b;c" << QStringList{"a", "b", "c"};
        QTest::newRow("blanks around") << "  a ; b  " << QStringList{"a", "b"};
        QTest::newRow("empty fields") << "a;;c" << QStringList{"a", "", "c"};
        QTest::newRow("trailing delimiter") << "a;b;" << QStringList{"a", "b", ""};
        QTest::newRow("quoted") << "\"x; y\";\"a\"\"b\";c" << QStringList{"x; y", "a\"b", "c"};
        QTest::newRow("unclosed quote") << "a;\"b;c" << QStringList{"a", "b;c"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void splitDelimited()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        QCOMPARE(SplitDelimited(text), fields);
    }

    // ExtractSerial takes the third field when there are at least three and returns the whole text
    // otherwise, so "a;b" comes back unchanged. IsEmptySerial accepts only empty text or all
    // zeros, and a leading blank counts against it.
    void serials()
    {
        QCOMPARE(ExtractSerial("0101;KKT;0012345678;x"), QStringLiteral("0012345678"));
        QCOMPARE(ExtractSerial("a;b"), QStringLiteral("a;b"));
        QCOMPARE(ExtractSerial("0012345678"), QStringLiteral("0012345678"));
        QCOMPARE(ExtractSerial("a;b;\"00 12\""), QStringLiteral("00 12"));
        QVERIFY(IsEmptySerial(""));
        QVERIFY(IsEmptySerial("0000000000"));
        QVERIFY(!IsEmptySerial("0000000001"));
        QVERIFY(!IsEmptySerial(" 000"));
    }

    // Each row gives the device clock's offset from the PC clock in milliseconds. The text drops
    // the sign and truncates to whole seconds, so 999 ms is the same second and -59900 ms is 59
    // seconds. From one minute up it gives minutes and seconds with no hours: 125000 ms is 2 min 5
    // s, and a day is 1440 minutes.
    void clockDifference_data()
    {
        QTest::addColumn<int>("msecs");
        QTest::addColumn<QString>("text");
        QTest::newRow("same second") << 999 << "время совпадает";
        QTest::newRow("59 s") << 59000 << " 59 сек.";
        QTest::newRow("59.9 s, truncated") << -59900 << " 59 сек.";
        QTest::newRow("one minute") << 60000 << "1 мин. 0 сек.";
        QTest::newRow("125 s") << 125000 << "2 мин. 5 сек.";
        QTest::newRow("device behind") << -125000 << "2 мин. 5 сек.";
        QTest::newRow("a day") << 86400000 << "1440 мин. 0 сек.";
    }

    void clockDifference()
    {
        QFETCH(int, msecs);
        QFETCH(QString, text);
        // The 500 ms in the PC time makes a 999 ms shift land in the next clock second. The
        // expected "same second" shows that only the length of the difference counts.
        const QDateTime pc(QDate(2024, 3, 5), QTime(12, 0, 0, 500));
        QCOMPARE(ClockDifferenceText(pc, pc.addMSecs(msecs)), text);
    }

    // ParseComNumber reads the number inside a closing "(COMn)". Other ports, a missing bracket or
    // letters instead of digits give -1.
    void comNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("serial port") << "Communications Port (COM1)" << 1;
        QTest::newRow("USB adapter") << "USB-SERIAL CH340 (COM12)" << 12;
        QTest::newRow("printer port") << "ECP Printer Port (LPT1)" << -1;
        QTest::newRow("no number") << "Modem" << -1;
        QTest::newRow("no closing bracket") << "Port (COM3" << -1;
        QTest::newRow("not a number") << "Port (COMx)" << -1;
    }

    void comNumber()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(ParseComNumber(name), number);
    }

    // ParseVidPid reads the hex digits after VID_ and PID_ in either letter case. Without a vendor
    // the product is not read, while a bad vendor gives 0 but the product is still read. A short
    // tail is read as far as it goes, so "VID_0E" gives 0x0E.
    void vidPid_data()
    {
        QTest::addColumn<QString>("hw");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::newRow("both") << "USB\\VID_0E8D&PID_2000&REV_0100" << 0x0E8D << 0x2000;
        QTest::newRow("lower case") << "usb\\vid_1a86&pid_7523" << 0x1A86 << 0x7523;
        QTest::newRow("no vendor: product not read") << "USB\\PID_2000" << 0 << 0;
        QTest::newRow("bad vendor digits") << "USB\\VID_XYZW&PID_2000" << 0 << 0x2000;
        QTest::newRow("short tail") << "VID_0E" << 0x0E << 0;
        QTest::newRow("nothing") << "ACPI\\PNP0501" << 0 << 0;
    }

    void vidPid()
    {
        QFETCH(QString, hw);
        QFETCH(int, vid);
        QFETCH(int, pid);
        // Both outputs start at 1, so the rows expecting 0 show that ParseVidPid writes 0 when it
        // finds nothing instead of leaving the value unchanged.
        quint16 v = 1;
        quint16 p = 1;
        ParseVidPid(hw, v, p);
        QCOMPARE(int(v), vid);
        QCOMPARE(int(p), pid);
    }

    // A datagram is accepted only with upper-case SN and IP keys, the address after the serial,
    // and a port key with a number from 1 to 65535. ':' works like '=', and blanks, line endings,
    // empty parts and other parts are allowed. "Yport" still matches as the port key. Rows made by
    // ignored expect no announcement.
    void announcement_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("port");
        QTest::newRow("announcement") << QByteArray("SN=0012345678;IP=192.168.0.10; port=7778") << "0012345678"
                                      << "192.168.0.10" << 7778;
        QTest::newRow("blanks around the port") << QByteArray("SN:1;IP:10.0.0.2;;port= 5555 \r\n") << "1"
                                                << "10.0.0.2" << 5555;
        QTest::newRow("other parts between") << QByteArray("MODEL=5;SN=77;X=1;IP=10.0.0.3;Yport=7") << "77"
                                             << "10.0.0.3" << 7;
        const auto ignored = [](const char *name, const QByteArray &datagram) {
            QTest::newRow(name) << datagram << QString() << QString() << 0;
        };
        ignored("no port key", "SN=1;IP=10.0.0.2; prt=7778");
        ignored("no serial key", "sn=1;IP=10.0.0.2; port=7778");
        ignored("no address key", "SN=1;ip=10.0.0.2; port=7778");
        ignored("address only before the serial's end", "IP=10.0.0.2;SN=1; port=7778");
        ignored("port not a number", "SN=1;IP=10.0.0.2; port=77x8");
        ignored("port 0", "SN=1;IP=10.0.0.2; port=0");
        ignored("port beyond 65535", "SN=1;IP=10.0.0.2; port=65536");
        ignored("empty port", "SN=1;IP=10.0.0.2; port=");
        ignored("empty", "");
    }

    void announcement()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, serial);
        QFETCH(QString, ip);
        QFETCH(int, port);
        const std::optional<TTCPAnnouncement> a = ParseAnnouncement(datagram);
        // Port 0 marks a row whose datagram must be ignored, so it decides whether a result is
        // expected.
        QCOMPARE(a.has_value(), port != 0);
        if (!a)
            return;
        QCOMPARE(a->Serial, serial);
        QCOMPARE(a->IP, ip);
        QCOMPARE(a->Port, port);
    }

    // Saving writes UTF-8 XML under OFDParams with a two-space indent, self-closed empty elements
    // and escaped ampersands, and keeps INNOFD before TaxOfficeURL. Loading the file gives an
    // equal template.
    void templateFile()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("ofd.xml");
        SaveOFDTemplate(sample(), name);
        const QByteArray xml = ReadFileData(name);
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OFDParams>\n  <OFDServer>ofd.example</OFDServer>\n"));
        QVERIFY(xml.contains("\n  <ServerKM/>\n"));
        QVERIFY(xml.contains("<SenderEmail>a&amp;b@example.com</SenderEmail>"));
        QVERIFY(xml.indexOf("<INNOFD>") < xml.indexOf("<TaxOfficeURL>"));
        QCOMPARE(LoadOFDTemplate(name), std::optional<TOFDTemplate>(sample()));
    }

    void templateReading()
    {
        // Order does not matter; a missing element is empty.
        const QByteArray xml = "<?xml version=\"1.0\"?><OFDParams><SenderEmail>m@x</SenderEmail>"
                               "<OFDPort> 7 </OFDPort><Other>1</Other></OFDParams>";
        TOFDTemplate expected;
        expected.SenderEmail = "m@x";
        expected.OFDPort = " 7 ";
        // Blanks inside an element are kept, and unknown elements are skipped.
        QCOMPARE(ParseOFDTemplate(xml), std::optional<TOFDTemplate>(expected));
        // A document whose root is not OFDParams gives no template rather than an exception.
        QCOMPARE(ParseOFDTemplate("<Settings><OFDServer>x</OFDServer></Settings>"), std::nullopt);
    }

    void malformedTemplate()
    {
        // Broken XML throws an Exception whose message gives the line and the position. A missing
        // file makes LoadOFDTemplate throw EFOpenError.
        try {
            ParseOFDTemplate("<OFDParams><OFDServer>x</OFDParams>");
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Ошибка в файле шаблона (строка 1, позиция")),
                     qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(EFOpenError, LoadOFDTemplate("/nonexistent/ofd.xml"));
    }
};

// Runs the tests without an application object, since these pieces use no widgets or event loop.
QTEST_APPLESS_MAIN(TestWizardPieces)
#include "tst_wizardpieces.moc"
