/*
 * Checks TRegistry, which keeps registry-style keys and typed values in one text file per root key
 * under XDG_CONFIG_HOME. The tests cover reading and writing each value type, the file's text
 * format, case-insensitive names, and errors raised as ERegistryException and translated through
 * the current catalogue. They also cover locking between threads and processes, update groups that
 * delay writes, damaged files moved aside, the key depth limit, and the day-count date conversion.
 * For the cross-process cases the binary runs itself with --child, so that a second process reads
 * or writes. initTestCase points XDG_CONFIG_HOME at a temporary directory, and init empties the
 * hive directory before each test.
 */
#include "FileSizeLimit.h"
#include "HeldChild.h"
#include "MoCatalog.h"
#include "OtherProgram.h"
#include "Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The test binary doubles as the second process of the cross-process tests:
//   --child write <prefix> <count> <go-file>   waits for go-file, then writes <prefix>_<i> = i
//   --child dump <key>                         prints every value of key as type:name=value
namespace {

// Shared by the cross-process and thread tests; init removes the hive directory, so values from
// earlier tests never add to their counts.
const QString raceKey = QStringLiteral("\\Software\\Morvantel\\Race");

// Gives one line per value in the form the expected lists use. Integers print in signed decimal,
// binary data prints as lowercase hex, and an unknown type gives "?:name".
QString describe(TRegistry &reg, const QString &name)
{
    switch (reg.GetDataType(name)) {
    case rdInteger:
        return QStringLiteral("dword:%1=%2").arg(name).arg(reg.ReadInteger(name));
    case rdString:
        return QStringLiteral("sz:%1=%2").arg(name, reg.ReadString(name));
    case rdExpandString:
        return QStringLiteral("expand:%1=%2").arg(name, reg.ReadString(name));
    case rdBinary:
        return QStringLiteral("hex:%1=%2").arg(name, QString::fromLatin1(reg.ReadBinaryData(name).toHex()));
    case rdUnknown:
        break;
    }
    return QStringLiteral("?:%1").arg(name);
}

// args.at(0) is the program and args.at(1) is "--child". Exit codes: 0 done, 1 arguments not
// recognised, 2 key not opened, 3 go-file not seen within 30 seconds.
int runChild(const QStringList &args)
{
    if (args.size() == 6 && args.at(2) == QLatin1String("write")) {
        const QString prefix = args.at(3);
        const int count = args.at(4).toInt();
        QElapsedTimer waited;
        waited.start();
        // Polling every millisecond for the go-file lets every writer start at about the same
        // moment.
        while (!QFile::exists(args.at(5))) {
            if (waited.elapsed() > 30000)
                return 3;
            QThread::msleep(1);
        }
        for (int i = 0; i < count; ++i) {
            // A fresh object now and then, as separate callers would.
            TRegistry reg;
            reg.setRootKey(HKEY_CURRENT_USER);
            if (!reg.OpenKey(raceKey, true))
                return 2;
            reg.WriteInteger(QStringLiteral("%1_%2").arg(prefix).arg(i), i);
        }
        return 0;
    }
    if (args.size() == 4 && args.at(2) == QLatin1String("dump")) {
        TRegistry reg(KEY_READ);
        if (!reg.OpenKeyReadOnly(args.at(3)))
            return 2;
        QTextStream out(stdout);
        out.setEncoding(QStringConverter::Utf8);
        for (const QString &name : reg.GetValueNames())
            out << describe(reg, name).toUtf8().toHex() << '\n';
        return 0;
    }
    return 1;
}

// Runs this binary in dump mode and returns its decoded lines. A child that did not end normally
// gives a single line with its ending and its error output, so the comparison fails and shows why.
QStringList dumpInChild(const QString &key)
{
    OtherProgram child(OtherProgram::Command{QCoreApplication::applicationFilePath(),
                                             {QStringLiteral("--child"), QStringLiteral("dump"), key}});
    child.waitForEnd();
    if (!child.ended())
        return {QStringLiteral("child failed: %1, %2").arg(child.ending(), QString::fromUtf8(child.errors()))};
    QStringList lines;
    for (const QByteArray &line : child.output().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(QByteArray::fromHex(line));
    return lines;
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;
    // Without setRootKey a TRegistry works on HKEY_CURRENT_USER, as the tests that read this file
    // assume.
    QString hiveFile() const { return TRegistry::hiveFileName(HKEY_CURRENT_USER); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Set before any TRegistry touches a file, so every hive lands in the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void init()
    {
        QDir(m_config.path() + QStringLiteral("/morvantel")).removeRecursively();
        // Damage reports and the damage handler are static, so they would otherwise carry over
        // from one test to the next.
        TRegistry::clearDamageReports();
        TRegistry::setDamageHandler({});
    }

    void hivesLiveUnderXdgConfigHome()
    {
        QCOMPARE(TRegistry::hiveFileName(HKEY_CURRENT_USER), m_config.path() + "/morvantel/HKEY_CURRENT_USER.reg");
        QCOMPARE(TRegistry::hiveFileName(HKEY_LOCAL_MACHINE), m_config.path() + "/morvantel/HKEY_LOCAL_MACHINE.reg");
        QCOMPARE(TRegistry::hiveFileName(HKEY_CLASSES_ROOT), m_config.path() + "/morvantel/HKEY_CLASSES_ROOT.reg");
    }

    void typedRoundTrip()
    {
        const QString key = QStringLiteral("\\SOFTWARE\\Morvantel\\Velmo\\A4\\Params");
        // Milliseconds are included, so the stored day count must keep them.
        const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
        // Covers quote, backslash and control-character escapes, plus a character outside the
        // Basic Multilingual Plane.
        const QString tricky = QStringLiteral("quote \" backslash \\ tab\t newline\n cr\r bell\x07 "
                                              "Юникод 😀 end");
        const QByteArray bytes = QByteArray::fromHex("00ff10200a0d22");
        {
            TRegistry reg;
            reg.setRootKey(HKEY_CURRENT_USER);
            QVERIFY(reg.OpenKey(key, true));
            reg.WriteInteger("TCPPort", 211);
            reg.WriteInteger("Negative", -5);
            reg.WriteBool("TCPEnabled", true);
            reg.WriteBool("AutoPortClose", false);
            reg.WriteString("Text", tricky);
            // The empty name is the key's default value.
            reg.WriteString("", "default value");
            reg.WriteExpandString("Expand", "$HOME/x");
            reg.WriteBinaryData("Bytes", bytes);
            // An empty binary value is kept and reads back as an empty array.
            reg.WriteBinaryData("Empty", {});
            reg.WriteDateTime("When", when);
            reg.WriteFloat("Float", 1.5);
            reg.WriteString(tricky, "a value with a tricky name");
        }
        TRegistry reg;
        reg.setRootKey(HKEY_CURRENT_USER);
        QVERIFY(reg.OpenKeyReadOnly(key));
        QCOMPARE(reg.ReadInteger("TCPPort"), 211);
        QCOMPARE(reg.ReadInteger("Negative"), -5);
        QCOMPARE(reg.ReadBool("TCPEnabled"), true);
        QCOMPARE(reg.ReadBool("AutoPortClose"), false);
        QCOMPARE(reg.ReadString("Text"), tricky);
        QCOMPARE(reg.ReadString(""), QStringLiteral("default value"));
        QCOMPARE(reg.ReadString("Expand"), QStringLiteral("$HOME/x"));
        QCOMPARE(reg.GetDataType("Expand"), rdExpandString);
        QCOMPARE(reg.ReadBinaryData("Bytes"), bytes);
        QCOMPARE(reg.ReadBinaryData("Empty"), QByteArray());
        QCOMPARE(reg.ReadDateTime("When"), when);
        QCOMPARE(reg.ReadFloat("Float"), 1.5);
        QCOMPARE(reg.ReadString(tricky), QStringLiteral("a value with a tricky name"));
        QCOMPARE(reg.GetDataSize("TCPPort"), 4);
        // A date-time is stored as 8 bytes of binary data.
        QCOMPARE(reg.GetDataSize("When"), 8);
        // A missing value reports a size of -1.
        QCOMPARE(reg.GetDataSize("Missing"), -1);

        // And as a new process reads the file.
        const QStringList expected{
            "dword:TCPPort=211", "dword:Negative=-5", "dword:TCPEnabled=1", "dword:AutoPortClose=0",
            "sz:Text=" + tricky, "sz:=default value", "expand:Expand=$HOME/x", "hex:Bytes=00ff10200a0d22",
            "hex:Empty=", "hex:When=" + QString::fromLatin1(reg.ReadBinaryData("When").toHex()),
            "hex:Float=000000000000f83f", "sz:" + tricky + "=a value with a tricky name"};
        // Booleans are stored as dwords 1 and 0, and date-times and floats as binary. 1.5 as an
        // IEEE double is 0x3FF8000000000000, written least significant byte first. The When line
        // is built from this process's own bytes.
        QCOMPARE(dumpInChild(key), expected);
    }

    void fileIsReadableText()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey("\\SOFTWARE\\Morvantel\\Velmo\\A4\\Params", true));
        reg.WriteInteger("TCPPort", 211);
        reg.WriteString("Name", "Say \"hi\"");
        reg.WriteBinaryData("Blob", QByteArray::fromHex("01ff"));
        QFile file(hiveFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("Morvantel registry 1\n"));
        // The section header gives the path without its leading backslash. 211 is 0xd3, written as
        // eight hex digits. Quotes inside strings are escaped, and bytes are hex pairs separated
        // by commas.
        QVERIFY(text.contains("\n[SOFTWARE\\Morvantel\\Velmo\\A4\\Params]\n"
                              "\"TCPPort\"=dword:000000d3\n"
                              "\"Name\"=\"Say \\\"hi\\\"\"\n"
                              "\"Blob\"=hex:01,ff\n"));
    }

    void handWrittenFileIsRead()
    {
        QDir().mkpath(TRegistry::hiveDirectory());
        QFile file(hiveFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Morvantel registry 1\r\n"
                   "; written by hand\r\n"
                   "\r\n"
                   "[Software\\Test]\r\n"
                   "  \"Int\" = dword:FF \r\n"
                   "@=\"def\\u0041\"\n"
                   "\"Hex\"=hex:\n"
                   "\"Ex\"=expand:\"\"\n");
        file.close();
        TRegistry reg;
        QVERIFY(reg.OpenKeyReadOnly("Software\\Test"));
        // Values are listed in file order, and the default value's name is empty.
        QCOMPARE(reg.GetValueNames(), QStringList({"Int", "", "Hex", "Ex"}));
        QCOMPARE(reg.ReadInteger("Int"), 255);
        QCOMPARE(reg.ReadString(""), QStringLiteral("defA"));
        QCOMPARE(reg.ReadBinaryData("Hex"), QByteArray());
        QCOMPARE(reg.ReadString("Ex"), QString());
        QVERIFY(TRegistry::damageReports().isEmpty());
    }

    void wrongTypeOrMissingRaises_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("readAs");
        QTest::addColumn<QString>("messagePart");
        // Messages are in Russian while no catalogue is set; each row gives a part that the
        // message must hold.
        QTest::newRow("string as integer") << "S" << "integer" << "данные REG_SZ, а не REG_DWORD";
        QTest::newRow("string as bool") << "S" << "bool" << "данные REG_SZ, а не REG_DWORD";
        QTest::newRow("integer as string") << "I" << "string" << "данные REG_DWORD, а не REG_SZ";
        QTest::newRow("binary as string") << "B" << "string" << "данные REG_BINARY, а не REG_SZ";
        QTest::newRow("integer as binary") << "I" << "binary" << "данные REG_DWORD, а не REG_BINARY";
        QTest::newRow("string as date-time") << "S" << "datetime" << "данные REG_SZ, а не REG_BINARY";
        // "abc" is 3 bytes, and a date-time needs 8.
        QTest::newRow("short binary as date-time") << "B" << "datetime" << "содержит 3 байт, а не 8";
        QTest::newRow("missing integer") << "Nope" << "integer" << "'Nope' в HKEY_CURRENT_USER\\Types не существует";
        QTest::newRow("missing string") << "Nope" << "string" << "не существует";
        QTest::newRow("missing binary") << "Nope" << "binary" << "не существует";
    }

    void wrongTypeOrMissingRaises()
    {
        QFETCH(QString, name);
        QFETCH(QString, readAs);
        QFETCH(QString, messagePart);
        TRegistry reg;
        QVERIFY(reg.OpenKey("\\Types", true));
        reg.WriteString("S", "text");
        reg.WriteInteger("I", 1);
        // The literal becomes a 3-byte array with no terminating zero.
        reg.WriteBinaryData("B", "abc");
        try {
            if (readAs == "integer")
                reg.ReadInteger(name);
            else if (readAs == "bool")
                reg.ReadBool(name);
            else if (readAs == "string")
                reg.ReadString(name);
            else if (readAs == "binary")
                reg.ReadBinaryData(name);
            else
                reg.ReadDateTime(name);
            QFAIL("no exception");
        } catch (const ERegistryException &e) {
            QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
        }
    }

    // With the English catalogue the registry's errors read in English.
    void errorsFollowTheCatalogue()
    {
        // The guard resets the current catalogue even when a check fails or the test is skipped.
        const auto restore = qScopeGuard([] { MoCatalog::setCurrent(MoCatalog()); });
        if (!MoCatalog::setCurrent(QStringLiteral("en")))
            QSKIP("no built en.mo (MORVANTEL_LOCALE_DIR is set by CTest)");
        TRegistry reg;
        QVERIFY(reg.OpenKey("\\Types", true));
        reg.WriteString("S", "text");
        try {
            reg.ReadInteger("S");
            QFAIL("no exception");
        } catch (const ERegistryException &e) {
            QCOMPARE(e.message(), QStringLiteral("The registry value 'S' in HKEY_CURRENT_USER\\Types holds REG_SZ "
                                                 "data, not REG_DWORD"));
        }
    }

    // A registry file that cannot be read or written is named with the system's reason in the
    // program's words, not the C library's English; one that cannot be written (the disk full) is
    // left as it was, not cut short.
    void fileErrorsInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("writing");
        QTest::addColumn<QString>("message");
        QTest::newRow("cannot be read") << "" << false << "Не удается прочитать файл реестра %1: это папка";
        QTest::newRow("cannot be read, English") << "en" << false << "Cannot read the registry file %1: a folder";
        QTest::newRow("cannot be written") << "" << true << "Не удается записать файл реестра %1: файл слишком велик";
        QTest::newRow("cannot be written, English") << "en" << true << "Cannot write the registry file %1: file too large";
    }

    void fileErrorsInTheProgramsWords()
    {
        QFETCH(QString, language);
        QFETCH(bool, writing);
        QFETCH(QString, message);
        const auto restore = qScopeGuard([] { MoCatalog::setCurrent(MoCatalog()); });
        if (!language.isEmpty() && !MoCatalog::setCurrent(language))
            QSKIP("no built en.mo (MORVANTEL_LOCALE_DIR is set by CTest)");
        TRegistry reg;
        QByteArray before;
        if (writing) {
            QVERIFY(reg.OpenKey("\\K", true));
            reg.WriteInteger("a", 1);
            QFile file(hiveFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            before = file.readAll();
        } else {
            // A directory in place of the hive file makes reading it fail with the folder reason.
            QVERIFY(QDir().mkpath(hiveFile()));
        }
        QString error = "no error";
        try {
            if (writing) {
                // The cap leaves only 16 bytes of room beyond the current file, so the
                // 1000-character string cannot be written, and the expected reason is the file
                // being too large.
                const FileSizeLimit full(rlim_t(before.size()) + 16);
                QVERIFY(full.isValid());
                reg.WriteString("b", QString(1000, QLatin1Char('x')));
            } else {
                // Any lookup has to read the hive file first.
                reg.KeyExists("\\K");
            }
        } catch (const ERegistryException &e) {
            error = e.message();
        }
        QCOMPARE(error, message.arg(hiveFile()));
        if (!writing)
            return;
        QFile file(hiveFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Only the hive and its lock file remain, so the failed write left no other file behind.
        QCOMPARE(QDir(TRegistry::hiveDirectory()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
        // The object's view matches the file: a is still 1 and b does not exist.
        QCOMPARE(reg.ReadInteger("a"), 1);
        QVERIFY(!reg.ValueExists("b"));
    }

    void anyNonZeroReadsTrue()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey("\\Bools", true));
        reg.WriteInteger("Two", 2);
        reg.WriteInteger("Minus", -1);
        reg.WriteInteger("Zero", 0);
        QVERIFY(reg.ReadBool("Two"));
        QVERIFY(reg.ReadBool("Minus"));
        QVERIFY(!reg.ReadBool("Zero"));
    }

    void namesAreCaseInsensitiveAndKeepFirstCase()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey("\\Software\\Morvantel\\MixedCase", true));
        reg.WriteInteger("PageIndex", 1);
        reg.CloseKey();
        QVERIFY(reg.KeyExists("\\SOFTWARE\\MORVANTEL\\mixedcase"));
        QVERIFY(reg.OpenKey("\\SOFTWARE\\morvantel\\MIXEDCASE", false));
        QVERIFY(reg.ValueExists("PAGEINDEX"));
        QCOMPARE(reg.ReadInteger("pageindex"), 1);
        // Writing under another spelling keeps the name as it was first stored.
        reg.WriteInteger("PAGEINDEX", 2);
        QCOMPARE(reg.GetValueNames(), QStringList{"PageIndex"});
        QCOMPARE(reg.ReadInteger("PageIndex"), 2);
        QVERIFY(reg.OpenKey("\\software", false));
        QCOMPARE(reg.GetKeyNames(), QStringList{"Morvantel"});
        QVERIFY(reg.OpenKey("MORVANTEL", false)); // relative to the open key
        // The path shows the spellings that were passed to OpenKey, not the stored ones.
        QCOMPARE(reg.CurrentPath(), QStringLiteral("software\\MORVANTEL"));
        QCOMPARE(reg.GetKeyNames(), QStringList{"MixedCase"});
    }

    void openingAndAccess()
    {
        TRegistry reg;
        QVERIFY(!reg.OpenKey("\\Missing\\Key", false));
        QVERIFY(!reg.OpenKeyReadOnly("\\Missing\\Key"));
        QVERIFY(!reg.KeyExists("\\Missing"));
        // Failed opens and KeyExists never create the hive file.
        QVERIFY(!QFile::exists(hiveFile())); // looking creates nothing

        QVERIFY(reg.CreateKey("\\A\\B"));
        // Creating a key that already exists still succeeds.
        QVERIFY(reg.CreateKey("\\A\\B"));
        QVERIFY(reg.OpenKeyReadOnly("\\A\\B"));
        // After OpenKeyReadOnly the object refuses writes and deletes until the key is opened
        // again for writing.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.WriteInteger("X", 1));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.DeleteValue("X"));
        QVERIFY(reg.OpenKey("\\A\\B", false));
        reg.WriteInteger("X", 1);

        TRegistry readOnly(KEY_READ);
        // A KEY_READ object cannot create keys, but it may open an existing one even when asked to
        // create it; its writes still raise.
        QVERIFY(!readOnly.OpenKey("\\A\\C", true)); // cannot create
        QVERIFY(readOnly.OpenKey("\\A\\B", true));
        QCOMPARE(readOnly.ReadInteger("X"), 1);
        QVERIFY_THROWS_EXCEPTION(ERegistryException, readOnly.WriteInteger("X", 2));

        // Hives are separate files.
        TRegistry machine;
        machine.setRootKey(HKEY_LOCAL_MACHINE);
        // HKEY_LOCAL_MACHINE has its own file, so the key written under HKEY_CURRENT_USER is not
        // seen there.
        QVERIFY(!machine.KeyExists("\\A"));
        QVERIFY(machine.OpenKey("\\A", true));
        QVERIFY(QFile::exists(TRegistry::hiveFileName(HKEY_LOCAL_MACHINE)));

        // A key name that holds a newline raises.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.CreateKey("\\Bad\nName"));
    }

    void listingAndDeletion()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey("\\List", true));
        reg.WriteInteger("zeta", 1);
        reg.WriteInteger("Alpha", 2);
        reg.WriteInteger("mid", 3);
        // A path without a leading backslash is relative to the open key, so this creates
        // \List\Sub\Deep.
        QVERIFY(reg.CreateKey("Sub\\Deep"));
        QVERIFY(reg.CreateKey("\\List\\aSub"));
        QVERIFY(reg.CreateKey("\\List\\Other"));
        // Values are listed in the order they were written, while subkeys are listed sorted
        // regardless of case.
        QCOMPARE(reg.GetValueNames(), QStringList({"zeta", "Alpha", "mid"}));
        QCOMPARE(reg.GetKeyNames(), QStringList({"aSub", "Other", "Sub"}));
        QVERIFY(reg.HasSubKeys());

        QVERIFY(reg.DeleteValue("ALPHA"));
        QVERIFY(!reg.DeleteValue("Alpha"));
        QCOMPARE(reg.GetValueNames(), QStringList({"zeta", "mid"}));

        // Names match regardless of case, and the key's subkeys are deleted with it.
        QVERIFY(reg.DeleteKey("sub")); // with its subkeys
        QVERIFY(!reg.DeleteKey("Sub"));
        QVERIFY(!reg.KeyExists("\\List\\Sub\\Deep"));
        QCOMPARE(reg.GetKeyNames(), QStringList({"aSub", "Other"}));

        QVERIFY(reg.DeleteKey("\\List"));
        QVERIFY(!reg.KeyExists("\\List"));
        // With the open key deleted, listing gives nothing and ValueExists is false, rather than
        // either of them raising.
        QCOMPARE(reg.GetValueNames(), QStringList());
        QVERIFY(!reg.ValueExists("zeta"));
        // Writing through a key deleted meanwhile brings it back.
        reg.WriteInteger("again", 1);
        QVERIFY(reg.KeyExists("\\List"));
    }

    void anotherProcessSeesWritesAtOnce()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(raceKey, true));
        reg.WriteInteger("First", 1);
        // Each write reaches the file before it returns, so a child started right after sees it.
        QCOMPARE(dumpInChild(raceKey), QStringList{"dword:First=1"});
        reg.WriteInteger("First", 2);
        reg.DeleteValue("First");
        reg.WriteString("Second", "x");
        QCOMPARE(dumpInChild(raceKey), QStringList{"sz:Second=x"});
    }

    void updateGroupWritesOnceAtItsEnd()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(raceKey, true));
        reg.WriteInteger("Before", 1);
        {
            // Inside a group, writes stay in this process until the group commits.
            TRegistryUpdate group;
            for (int i = 0; i < 500; ++i)
                reg.WriteInteger(QStringLiteral("v%1").arg(i), i);
            {
                // A nested group joins the outer one: its end writes nothing, so the delete is
                // held back too.
                TRegistryUpdate nested(HKEY_CURRENT_USER);
                reg.DeleteValue("Before");
            }
            QCOMPARE(reg.ReadInteger("v499"), 499); // this process sees its own writes at once
            QCOMPARE(dumpInChild(raceKey), QStringList{"dword:Before=1"}); // others don't yet
            group.commit();
            // The 500 values are now in the file, and Before is gone.
            QCOMPARE(dumpInChild(raceKey).size(), 500);
            reg.WriteInteger("After", 1); // no group any more: written at once
        }
        // After, written on its own, makes 501; the group's end after its commit adds nothing
        // more.
        QCOMPARE(dumpInChild(raceKey).size(), 501);
    }

    void twoProcessesWritingAtOnceLoseNothing()
    {
        constexpr int perProcess = 150;
        const QString go = m_config.path() + QStringLiteral("/go");
        // A go-file left from an earlier run would let the children start early.
        QFile::remove(go);
        std::vector<std::unique_ptr<OtherProgram>> writers;
        for (const char *prefix : {"a", "b"}) {
            // Each child waits for the go-file, so the three writers start together.
            writers.push_back(std::make_unique<OtherProgram>(OtherProgram::Command{
                QCoreApplication::applicationFilePath(), {"--child", "write", prefix, QString::number(perProcess), go}}));
            QVERIFY(writers.back()->started());
        }
        // This process writes too, at the same time.
        QFile goFile(go);
        QVERIFY(goFile.open(QIODevice::WriteOnly));
        goFile.close();
        TRegistry reg;
        QVERIFY(reg.OpenKey(raceKey, true));
        for (int i = 0; i < perProcess; ++i)
            reg.WriteInteger(QStringLiteral("p_%1").arg(i), i);
        for (const auto &writer : writers) {
            writer->waitForEnd();
            QVERIFY2(writer->ended(), qPrintable(writer->ending()));
        }
        const QStringList names = reg.GetValueNames();
        // 450 values: the interleaved writes of three processes, with none lost.
        QCOMPARE(names.size(), 3 * perProcess);
        for (const char *prefix : {"a", "b", "p"})
            for (int i = 0; i < perProcess; ++i)
                QCOMPARE(reg.ReadInteger(QStringLiteral("%1_%2").arg(prefix).arg(i)), i);
        // None of the concurrent writes left a file that another writer could not read.
        QVERIFY(TRegistry::damageReports().isEmpty());
    }

    // A program stopped while it holds the hive's lock holds up no other for ever: a write (or an
    // update group) waits its time, then raises naming that program and keeps nothing; once the
    // lock is let go, writes go on.
    void heldLockIsWaitedForABoundedTime()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(raceKey, true));
        reg.WriteInteger("Before", 1);
        const QByteArray lockFile = QFile::encodeName(hiveFile() + QStringLiteral(".lock"));
        // The child process takes an exclusive flock on the lock file and reports "held", or errno
        // as text if it cannot.
        HeldChild holder([lockFile] {
            const int fd = ::open(lockFile.constData(), O_RDWR | O_CLOEXEC);
            return fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? QByteArray("held") : QByteArray::number(errno);
        });
        QCOMPARE(holder.state(), QByteArray("held"));
        // A 200 ms wait, which the message shows as 0.2 seconds.
        TRegistry::setLockWait(200);
        const auto restore = qScopeGuard([] { TRegistry::setLockWait(0); });
        // The message names the holder's pid and this binary's file name cut to 15 characters.
        const QString expected = QStringLiteral("Файл реестра %1 занят другой программой (процесс %2, %3) дольше 0.2 с; "
                                                "изменения не записаны")
                                     .arg(hiveFile())
                                     .arg(holder.pid())
                                     .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15));
        auto errorOf = [](const std::function<void()> &f) {
            try {
                f();
            } catch (const ERegistryException &e) {
                return e.message();
            }
            return QStringLiteral("no error");
        };
        QCOMPARE(errorOf([&] { reg.WriteInteger("During", 2); }), expected);
        // Starting a group waits for the lock as well.
        QCOMPARE(errorOf([] { TRegistryUpdate group; }), expected);
        // Neither the failed write nor the group left anything in the file.
        QCOMPARE(dumpInChild(raceKey), QStringList{"dword:Before=1"});
        holder.release();
        // Once the lock is released, writes work again.
        reg.WriteInteger("After", 3);
        QCOMPARE(dumpInChild(raceKey), (QStringList{"dword:Before=1", "dword:After=3"}));
    }

    void threadsWritingAtOnceLoseNothing()
    {
        constexpr int perThread = 100;
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t)
            threads << QThread::create([t] {
                // Each thread uses its own object, and all 4 × 100 values must survive.
                TRegistry reg;
                reg.OpenKey(raceKey, true);
                for (int i = 0; i < perThread; ++i)
                    reg.WriteInteger(QStringLiteral("t%1_%2").arg(t).arg(i), i);
            });
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        TRegistry reg;
        QVERIFY(reg.OpenKeyReadOnly(raceKey));
        QCOMPARE(reg.GetValueNames().size(), 4 * perThread);
    }

    void damagedFileIsKeptAsideAndReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        // This content lacks the header line.
        QTest::newRow("not a hive") << QByteArray("[HKEY_CURRENT_USER\\x]\n\"a\"=dword:1\n");
        QTest::newRow("unterminated string") << QByteArray("Morvantel registry 1\n[K]\n\"a\"=\"open\n");
        QTest::newRow("unknown kind") << QByteArray("Morvantel registry 1\n[K]\n\"a\"=qword:1\n");
        // Nine hex digits, one more than a dword holds.
        QTest::newRow("dword too long") << QByteArray("Morvantel registry 1\n[K]\n\"a\"=dword:123456789\n");
        QTest::newRow("odd hex digit") << QByteArray("Morvantel registry 1\n[K]\n\"a\"=hex:01,2\n");
        QTest::newRow("bad escape") << QByteArray("Morvantel registry 1\n[K]\n\"a\"=\"\\q\"\n");
        QTest::newRow("empty key name") << QByteArray("Morvantel registry 1\n[K\\\\L]\n");
        QTest::newRow("stray text") << QByteArray("Morvantel registry 1\n[K]\nhello\n");
        QTest::newRow("invalid UTF-8") << QByteArray("Morvantel registry 1\n[K]\n\"a\"=\"\xff\xfe\"\n");
        QTest::newRow("truncated") << QByteArray("Morvantel registry 1\n[K]\n\"a\"=dwo");
        // 512 "K\\" pieces plus a last K make 513 levels, one past the limit.
        QTest::newRow("513 levels") << "Morvantel registry 1\n[" + QByteArray("K\\").repeated(512) + "K]\n";
        // Freeing a tree this deep overflowed the stack.
        QTest::newRow("200000 levels") << "Morvantel registry 1\n[" + QByteArray("K\\").repeated(199999) + "K]\n";
    }

    void damagedFileIsKeptAsideAndReported()
    {
        QFETCH(QByteArray, content);
        QDir().mkpath(TRegistry::hiveDirectory());
        QFile file(hiveFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QList<RegistryDamage> handled;
        TRegistry::setDamageHandler([&](const RegistryDamage &d) { handled << d; });

        // Reading a damaged hive logs a warning; ignoreMessage keeps that warning from failing the
        // test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
        TRegistry reg;
        // The damaged file is moved aside on the first read, and it is reported once to the list
        // and once to the handler.
        QVERIFY(!reg.KeyExists("\\K"));
        QCOMPARE(TRegistry::damageReports().size(), 1);
        QCOMPARE(handled.size(), 1);
        const RegistryDamage damage = TRegistry::damageReports().constFirst();
        QCOMPARE(damage.hiveFile, hiveFile());
        // The copy goes beside the hive under a ".damaged-" name, and its bytes are kept
        // unchanged.
        QVERIFY(damage.movedTo.startsWith(hiveFile() + ".damaged-"));
        QVERIFY(!damage.reason.isEmpty());
        QFile aside(damage.movedTo);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);

        // The hive goes on empty and is written anew; the damaged copy stays as it was.
        QVERIFY(reg.OpenKey("\\K", true));
        reg.WriteInteger("a", 7);
        QCOMPARE(reg.ReadInteger("a"), 7);
        // Later writes do not report the damage again.
        QCOMPARE(TRegistry::damageReports().size(), 1);
        aside.seek(0);
        QCOMPARE(aside.readAll(), content);
    }

    // Keys nest at most 512 deep; the file holds a section only where a key needs one, so that
    // it grows with the depth, not with its square.
    void keyDepth()
    {
        // "\\K" repeated 512 times is a key 512 levels deep, the deepest allowed.
        const QString deepest = QStringLiteral("\\K").repeated(512);
        TRegistry reg;
        QVERIFY(reg.OpenKey(deepest, true));
        reg.WriteInteger("a", 1);
        // Both creating and opening a 513th level raise.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.CreateKey(deepest + "\\K"));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reg.OpenKey(deepest + "\\K", true));
        QVERIFY(reg.CreateKey("\\K\\Empty"));
        QFile file(hiveFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.size() < 2000, QByteArray::number(text.size()));
        // There are two sections: the deepest key, which holds a value, and \K\Empty, which has
        // neither values nor subkeys. The keys between them exist through their descendants.
        QCOMPARE(text.count("\n["), 2);
        // Written anew, so that it is read from the file again.
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        reg.CloseKey();
        QVERIFY(reg.OpenKeyReadOnly(deepest));
        QCOMPARE(reg.ReadInteger("a"), 1);
        // \K\K\K has no section of its own; it exists because the deepest key lies below it.
        QVERIFY(reg.KeyExists("\\K\\K\\K"));
        QVERIFY(reg.KeyExists("\\K\\Empty"));
        QVERIFY(TRegistry::damageReports().isEmpty());
    }

    void damagedBeforeAWriteIsKeptAsideToo()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey("\\K", true));
        reg.WriteInteger("a", 1);
        // Another program spoils the file while this one has it cached.
        QFile file(hiveFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The new content has no hive header.
        file.write("garbage\n");
        file.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
        // This write reads the file first, finds it damaged and moves it aside. It then goes on
        // from an empty hive, so a is lost.
        reg.WriteInteger("b", 2);
        QCOMPARE(TRegistry::damageReports().size(), 1);
        QCOMPARE(reg.GetValueNames(), QStringList{"b"});
    }

    void dayCounts_data()
    {
        // Days count from the date in the first row, and the fraction is the time of day, so noon
        // adds .5.
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<double>("days");
        QTest::newRow("day zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("noon of day zero") << QDateTime(QDate(1899, 12, 30), QTime(12, 0)) << 0.5;
        QTest::newRow("1900-01-01") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
        QTest::newRow("leap day noon") << QDateTime(QDate(2024, 2, 29), QTime(12, 0)) << 45351.5;
        // Below zero the fraction still gives the time of day: six in the morning of day -1 is
        // -1.25, not -0.75.
        QTest::newRow("before day zero") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
        QTest::newRow("last day") << QDateTime(QDate(9999, 12, 31), QTime(0, 0)) << 2958465.0;
        QTest::newRow("first day") << QDateTime(QDate(1, 1, 1), QTime(0, 0)) << -693593.0;
    }

    void dayCounts()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(double, days);
        QCOMPARE(DateTimeToDays(dateTime), days);
        // Each row is checked in both directions.
        QCOMPARE(DaysToDateTime(days), dateTime);
    }

    void dayCountEdges()
    {
        QVERIFY(!DaysToDateTime(std::nan("")).isValid());
        QVERIFY(!DaysToDateTime(INFINITY).isValid());
        // Counts that are not finite, or that lie far outside the date range, give an invalid
        // date-time.
        QVERIFY(!DaysToDateTime(1e12).isValid());
        QVERIFY(!DaysToDateTime(-1e12).isValid());
        // An invalid date-time converts to 0.
        QCOMPARE(DateTimeToDays(QDateTime()), 0.0);
        // A count a hair below midnight rounds to the next day, not to 24:00.
        QCOMPARE(DaysToDateTime(0.9999999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
        // 0.9999999999 days falls 0.00864 ms short of midnight, under half a millisecond, which
        // explains the rounding above. Here 250 of a day's 86 400 000 ms comes back as exactly 250
        // ms.
        QCOMPARE(DaysToDateTime(45351.0 + 1.0 / 86400000.0 * 250),
                 QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 250)));
    }
};

int main(int argc, char **argv)
{
    // A plain QCoreApplication is enough, since nothing here needs widgets.
    QCoreApplication app(argc, argv);
    // --child is checked before QTest sees the arguments, so a child process never runs the tests.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(app.arguments());
    TestRegistry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
