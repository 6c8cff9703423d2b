/*
 * Tests the shared utilities: parsing money into a fixed-point value, truncating to hundredths,
 * checking integer length, converting CP866 to CP1251, coding TCP ports into one byte, hex dumps,
 * default texts, and reading and writing whole files. Each data-driven slot takes one row from its
 * _data table per run. The code page test checks the result against the C library's iconv. The
 * file tests work in temporary folders, and one row puts a file size limit in place to act as a
 * full disk.
 */
#include "Exceptions.h"
#include "FileSizeLimit.h"
#include "FileUtils.h"
#include "TempHome.h"
#include "untUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>
#include <iconv.h>

namespace {

// Shared start of the error text. The field name follows it in one of two layouts, shown in
// getSummRefused and checkIntStr.
const QString Message = QStringLiteral("Некорректное значение в поле");

// The code page conversion as the C library knows it, byte by byte.
char iconv866To1251(unsigned char b)
{
    // A converter is opened and closed for each byte, so no state carries from one byte to the
    // next; if opening fails, the byte comes back as 0.
    iconv_t cd = iconv_open("CP1251", "CP866");
    if (cd == iconv_t(-1))
        return 0;
    char in = char(b);
    char out = 0;
    char *inPtr = &in;
    char *outPtr = &out;
    size_t inLeft = 1;
    size_t outLeft = 1;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A byte that iconv can't map comes back as '?', the same mark the test counts.
    return rc == size_t(-1) ? '?' : out;
}

} // namespace

class TestUntUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No language file: texts stay Russian.
        QVERIFY(m_dir.isValid());
    }

    void getSummAccepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("raw");
        // Blanks are dropped and the comma serves as the decimal point: 12.345 rounds to 12.35,
        // and raw holds ten-thousandths, so it is 123500.
        QTest::newRow("blanks and comma") << "1 2,345" << qint64(123500);
        QTest::newRow("largest") << "10995116277" << qint64(109951162770000);
        QTest::newRow("largest with zero decimals") << "10995116277,000" << qint64(109951162770000);
        // Half a cent rounds up: 0.125 gives 0.13, so raw is 1300; the negative row below rounds
        // the same way, away from zero.
        QTest::newRow("half a cent") << "0,125" << qint64(1300);
        QTest::newRow("just below the threshold") << "0.1249999" << qint64(1200);
        // The rounding boundary lies just under half a cent: 0.1249999 still gives 0.12, but
        // 0.12499991 gives 0.13.
        QTest::newRow("just above the threshold") << "0.12499991" << qint64(1300);
        QTest::newRow("just below a cent") << "0.029995" << qint64(300);
        QTest::newRow("negative") << "-2.5" << qint64(-25000);
        QTest::newRow("negative rounds away") << "-0,125" << qint64(-1300);
        // Negative values reach much further than positive ones: this fourteen-digit value is
        // accepted, while the positive limit is 10995116277.
        QTest::newRow("large negative") << "-99999999999999" << qint64(-999999999999990000);
        QTest::newRow("leading point") << ".5" << qint64(5000);
        QTest::newRow("trailing point") << "5." << qint64(50000);
        QTest::newRow("plus sign") << "+7" << qint64(70000);
        QTest::newRow("leading zeros") << "00012.3" << qint64(123000);
        QTest::newRow("exponent") << "1e2" << qint64(1000000);
        QTest::newRow("negative exponent") << "1,5E-1" << qint64(1500);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("negative zero") << "-0" << qint64(0);
    }

    void getSummAccepted()
    {
        QFETCH(QString, text);
        QFETCH(qint64, raw);
        // The process locale must not matter.
        const QLocale old;
        // The Russian locale uses a comma as its decimal separator, so a parse that followed the
        // process locale would misread the rows written with a point. The old default is restored
        // before the comparison.
        QLocale::setDefault(QLocale(QLocale::Russian));
        const Currency value = GetSumm(text, QStringLiteral("Summ1"));
        QLocale::setDefault(old);
        QCOMPARE(value.raw(), raw);
    }

    // Where the binary rounding is unambiguous (at most four decimals), the exact parse agrees
    // with ExRound(value, 0.01).
    void getSummMatchesExRound()
    {
        // Covers -20.0000 up to about 20 in steps of 0.0007, so the fourth decimal takes every
        // digit.
        for (int n = -200000; n <= 200000; n += 7) {
            const QString text = QString::number(n / 10000.0, 'f', 4);
            // Multiplying the ExRound result by 10000 and rounding gives a whole count of
            // ten-thousandths, which removes binary error before the comparison with the integer
            // raw.
            const double expected = std::round(ExRound(n / 10000.0, 0.01) * 10000);
            const QString field = QStringLiteral("Summ");
            QCOMPARE(double(GetSumm(text, field).raw()), expected);
        }
    }

    void getSummRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("letters") << "12a";
        QTest::newRow("word") << "abc";
        QTest::newRow("nan") << "nan";
        QTest::newRow("NaN") << "NaN";
        QTest::newRow("inf") << "inf";
        QTest::newRow("negative infinity") << "-Infinity";
        QTest::newRow("hexadecimal") << "0x10";
        QTest::newRow("hexadecimal float") << "0x1p3";
        QTest::newRow("two separators") << "1,2.3";
        // One cent above the largest accepted value is refused, and so is the next whole number
        // below.
        QTest::newRow("above the largest") << "10995116277.01";
        QTest::newRow("next whole above") << "10995116278";
        QTest::newRow("exponent above") << "1.1e10";
        QTest::newRow("long exponent") << "1e1000";
        QTest::newRow("negative out of range") << "-1e20";
        QTest::newRow("negative too many digits") << "-9999999999999999";
        QTest::newRow("double sign") << "--1";
        QTest::newRow("trailing sign") << "1-";
        QTest::newRow("exponent only") << "e5";
        QTest::newRow("separator only") << ",";
        QTest::newRow("sign only") << "-";
        QTest::newRow("bare exponent") << "1e";
        QTest::newRow("tab") << "1\t2";
        // Digits from another script are refused, so only ASCII digits count.
        QTest::newRow("other digits") << QStringLiteral("١٢");
    }

    void getSummRefused()
    {
        QFETCH(QString, text);
        try {
            GetSumm(text, QStringLiteral("Summ1"));
            QFAIL("accepted");
        } catch (const EConvertError &e) {
            // The field name follows on a new line, in quotes; checkIntStr below puts it after a
            // space instead.
            QCOMPARE(e.message(), Message + QStringLiteral("\r\n\"Summ1\""));
        }
    }

    void truncToHundredths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("hundredths");
        QTest::addColumn<bool>("negative");
        // Digits after the second decimal are cut off, not rounded: 12.345 gives 1234 hundredths.
        QTest::newRow("third decimal cut off") << "12.345" << true << qint64(1234) << false;
        QTest::newRow("just below one") << "0.999" << true << qint64(99) << false;
        QTest::newRow("binary fraction stays exact") << "0.29" << true << qint64(29) << false;
        QTest::newRow("comma and blanks") << "1 2,349" << true << qint64(1234) << false;
        QTest::newRow("whole") << "7" << true << qint64(700) << false;
        QTest::newRow("exponent") << "1.2345e2" << true << qint64(12345) << false;
        QTest::newRow("below a hundredth") << "0.00999" << true << qint64(0) << false;
        QTest::newRow("negative toward zero") << "-12.345" << true << qint64(-1234) << true;
        QTest::newRow("negative below one") << "-0.999" << true << qint64(-99) << true;
        QTest::newRow("negative below a hundredth") << "-0.001" << true << qint64(0) << true;
        // Minus zero reports a non-negative sign, while -0.001 above still reports negative even
        // though its value is also 0.
        QTest::newRow("negative zero") << "-0.00" << true << qint64(0) << false;
        QTest::newRow("sixteen digits") << "9999999999999999.999" << true << qint64(999999999999999999) << false;
        // The integer part may have at most sixteen digits; the row above, with sixteen, is
        // accepted.
        QTest::newRow("seventeen digits") << "10000000000000000" << false << qint64(0) << false;
        QTest::newRow("two points") << "1.2.3" << false << qint64(0) << false;
        QTest::newRow("empty") << "" << false << qint64(0) << false;
        QTest::newRow("letters") << "1a" << false << qint64(0) << false;
    }

    void truncToHundredths()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, hundredths);
        QFETCH(bool, negative);
        // The flag starts as the opposite of the expected sign, so a match proves that
        // TruncToHundredths wrote it.
        bool isNegative = !negative;
        const std::optional<qint64> value = TruncToHundredths(text, &isNegative);
        QCOMPARE(value.has_value(), valid);
        if (valid) {
            QCOMPARE(*value, hundredths);
            QCOMPARE(isNegative, negative);
        }
    }

    void checkIntStr()
    {
        // 1024 characters pass, and so does non-digit text; only the 1025-character string throws.
        CheckIntStr(QString(1024, QLatin1Char('1')), QStringLiteral("Количество"));
        CheckIntStr(QStringLiteral("abc"), QStringLiteral("Количество"));
        try {
            CheckIntStr(QString(1025, QLatin1Char('1')), QStringLiteral("Количество"));
            QFAIL("accepted");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), Message + QStringLiteral(" \"Количество\""));
        }
    }

    void str866To1251AllBytes()
    {
        QByteArray all;
        QByteArray expected;
        // Builds all 256 byte values in order, so expected[b] is the iconv result for byte b.
        for (int b = 0; b < 256; ++b) {
            all.append(char(b));
            expected.append(iconv866To1251(quint8(b)));
        }
        // Bytes below 0x80 stay, and 51 characters have no counterpart.
        QCOMPARE(expected.left(128), all.left(128));
        QCOMPARE(expected.mid(128).count('?'), 51);
        // The whole string and each single byte must convert exactly as iconv does, including the
        // '?' bytes.
        QCOMPARE(Str866To1251(all), expected);
        for (int b = 0; b < 256; ++b)
            QCOMPARE(Char866To1251(char(b)), expected[b]);
    }

    void tcpPort_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("port");
        // The byte's high nibble becomes the port's top nibble and its low nibble the bottom one,
        // with 0x030 between them: 0x12 gives 0x1032.
        QTest::newRow("0x12") << 0x12 << 0x1032;
        QTest::newRow("0x00") << 0x00 << 0x0030;
        QTest::newRow("0xFF") << 0xFF << 0xF03F;
        QTest::newRow("0xA5") << 0xA5 << 0xA035;
    }

    void tcpPort()
    {
        QFETCH(int, byte);
        QFETCH(int, port);
        QCOMPARE(int(DecodeTCPPort(quint8(byte))), port);
        // Encoding takes back the port's top and bottom nibbles, so each row also checks the
        // reverse direction.
        QCOMPARE(int(EncodeTCPPort(quint16(port))), byte);
    }

    void tcpPortRoundTrip()
    {
        // Every byte must come back unchanged after decoding and then encoding.
        for (int b = 0; b < 256; ++b)
            QCOMPARE(int(EncodeTCPPort(DecodeTCPPort(quint8(b)))), b);
        // Only the outer nibbles of a port survive.
        QCOMPARE(int(EncodeTCPPort(0x1FF2)), 0x12);
    }

    void strToHexWithFlag()
    {
        const QByteArray data("\x0A\x1B", 2);
        // With the flag, each byte is followed by a blank, the last one too; without it the pairs
        // run together. Empty input with the flag gives an empty string, with no blank.
        QCOMPARE(StrToHex(data, true), QStringLiteral("0A 1B "));
        QCOMPARE(StrToHex(data, false), QStringLiteral("0A1B"));
        QCOMPARE(StrToHex(QByteArray(), true), QString());
    }

    void defaultsAndYesNo()
    {
        // An empty INN or serial number gives a fixed placeholder text, and a set value comes back
        // unchanged.
        QCOMPARE(GetINN(QString()), QStringLiteral("не задан"));
        QCOMPARE(GetINN(QStringLiteral("7701")), QStringLiteral("7701"));
        QCOMPARE(GetSerialNumber(QString()), QStringLiteral("не введен"));
        QCOMPARE(GetSerialNumber(QStringLiteral("0001")), QStringLiteral("0001"));
        // 0x04 has only bit 2 set, so bit 2 gives the yes text and bit 1 gives the no text.
        QCOMPARE(GetBitStr(0x04, 2), QStringLiteral("[да]"));
        QCOMPARE(GetBitStr(0x04, 1), QStringLiteral("[нет]"));
    }

    void readFileData()
    {
        const QString name = m_dir.filePath(QStringLiteral("data.bin"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // NUL, CR LF and 0x1A are included so that any text-mode translation, or any stop at a
        // terminator, would change the data read back.
        const QByteArray bytes("\x00\xFF\x0D\x0A\x1A", 5);
        file.write(bytes);
        file.close();
        QCOMPARE(ReadFileData(name), bytes);

        const QString empty = m_dir.filePath(QStringLiteral("empty.bin"));
        QFile e(empty);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();
        QCOMPARE(ReadFileData(empty), QByteArray());

        const QString missing = m_dir.filePath(QStringLiteral("missing.bin"));
        try {
            ReadFileData(missing);
            QFAIL("read a missing file");
        } catch (const EFOpenError &err) {
            QVERIFY(err.message().contains(missing));
        }
        // A directory path also throws EFOpenError instead of returning empty data.
        QVERIFY_THROWS_EXCEPTION(EFOpenError, ReadFileData(m_dir.path()));
    }

    // A file that cannot be read or written is named with the system's reason in the program's
    // words; a failed write leaves the old file whole, also where the disk fills up only when the
    // buffered bytes reach it.
    void fileErrorsInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("what"); // read, write or write on a full disk; then the file's name
        QTest::addColumn<QString>("message");
        QTest::newRow("a missing file") << "read missing.bin" << "Не удается открыть файл \"%1\". нет такого файла или папки";
        QTest::newRow("a folder read") << "read folder" << "Ошибка чтения файла \"%1\". это папка";
        QTest::newRow("a missing folder")
            << "write missing/new.bin" << "Не удается создать файл \"%1\". нет такого файла или папки";
        QTest::newRow("a folder in the file's place") << "write folder" << "Ошибка записи файла \"%1\". это папка";
        QTest::newRow("a full disk") << "fill old.bin" << "Ошибка записи файла \"%1\". файл слишком велик";
    }

    void fileErrorsInTheProgramsWords()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Each row starts from a fresh folder that holds a subfolder and old.bin with known
        // contents.
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const QByteArray old = "the old file, kept whole";
        QFile oldFile(dir.filePath("old.bin"));
        QVERIFY(oldFile.open(QIODevice::WriteOnly) && oldFile.write(old) == old.size());
        oldFile.close();
        // The file's name is the second word of the row, such as missing/new.bin inside the
        // temporary folder.
        const QString name = dir.filePath(what.section(' ', 1));
        QString error = "no error";
        try {
            if (what.startsWith("read")) {
                ReadFileData(name);
            } else {
                std::optional<FileSizeLimit> full;
                if (what.startsWith("fill"))
                    QVERIFY(full.emplace(rlim_t(old.size())).isValid());
                WriteFileData(name, QByteArray(100, 'n'));
            }
        } catch (const Exception &e) {
            error = e.message();
        }
        // The row's message holds %1 for the full path, which is filled in before the comparison.
        QCOMPARE(error, message.arg(name));
        QCOMPARE(ReadFileData(dir.filePath("old.bin")), old);
        // Only the folder and old.bin may remain, so a failed write must leave no partial or
        // temporary file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"folder", "old.bin"}));
    }

private:
    // Gives the readFileData test its file paths; initTestCase checks that it is valid first.
    TempHome m_dir;
};

QTEST_GUILESS_MAIN(TestUntUtil)
#include "tst_untutil.moc"
