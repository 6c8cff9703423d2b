// Registration of the server: the activation file, the application identifier's key and its
// two permission values as self-relative security descriptors; the access check they drive.

#include "ComServ.h"
#include "FileSizeLimit.h"
#include "Registry.h"
#include "untDcom.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace ComServ;

namespace {

TSecurityDescriptor readValue(const QString &name)
{
    // Opens the application identifier's key read-only and parses the named value. A missing key
    // or an unparsable value aborts the whole run through qFatal.
    TRegistry reg(KEY_READ);
    reg.setRootKey(HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly(AppIDKeyName()))
        qFatal("no application identifier key");
    TSecurityDescriptor sd;
    if (!TSecurityDescriptor::fromSelfRelative(reg.ReadBinaryData(name), sd))
        qFatal("unreadable %s", qPrintable(name));
    return sd;
}

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs before each test. The XDG variables move the config and data folders into the temporary
    // directory, so the service file is written there too.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A fresh registry and data folder for each test.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/data"));
    }

    void sidText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("binary");
        // The binary SID layout is revision 1, the sub-authority count, a 6-byte big-endian
        // authority, then 32-bit little-endian sub-authorities. For example, S-1-22-1-1000 has
        // count 2, authority 0x16, and then 1 and 1000 = e8030000.
        QTest::newRow("everyone") << "S-1-1-0" << hex("010100000000000100000000");
        QTest::newRow("unix user") << "S-1-22-1-1000" << hex("0102000000000016" "01000000" "e8030000");
    }
    void sidText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, binary);
        const TSid sid = TSid::fromString(text);
        QCOMPARE(sid.toBinary(), binary);
        QCOMPARE(sid.toString(), text);
        TSid back;
        QVERIFY(TSid::fromBinary(binary, 0, back));
        QCOMPARE(back, sid);
    }

    // The exact bytes of the default descriptor with everyone appended: header, DACL, owner,
    // group; what any reader of the Windows layout expects.
    void descriptorLayout()
    {
        TSecurityDescriptor sd;
        sd.Owner = TSid::UnixUser(1000);
        sd.Group = sd.Owner;
        sd.Dacl = {TAce::Allowed(sd.Owner), TAce::Allowed(TSid::World())};
        // Worked layout: the control 0480 reads as 0x8004, self-relative plus DACL present. The
        // DACL starts at offset 20, right after the header, and is 52 bytes long: an 8-byte
        // header, a 24-byte entry for the 16-byte user SID, and a 20-byte entry for the 12-byte
        // world SID. The owner therefore lands at 72 (0x48) and the group at 88 (0x58).
        const QByteArray expected = hex("0100" "0480" "48000000" "58000000" "00000000" "14000000"
                                        // ACL: revision 2, size 52, 2 entries
                                        "0200" "3400" "0200" "0000"
                                        "00001800" "01000000" "0102000000000016" "01000000" "e8030000"
                                        "00001400" "01000000" "010100000000000100000000"
                                        "0102000000000016" "01000000" "e8030000"
                                        "0102000000000016" "01000000" "e8030000");
        // The comparison is made as hex, so a mismatch shows the bytes.
        QCOMPARE(sd.toSelfRelative().toHex(), expected.toHex());
        TSecurityDescriptor back;
        QVERIFY(TSecurityDescriptor::fromSelfRelative(expected, back));
        QCOMPARE(back.Owner, sd.Owner);
        QCOMPARE(back.Group, sd.Group);
        QCOMPARE(back.AclRevision, quint8(2));
        QVERIFY(back.Dacl == sd.Dacl);
    }

    // Damaged values are refused, never read past their end.
    void damagedDescriptor_data()
    {
        QTest::addColumn<QByteArray>("data");
        TSecurityDescriptor sd = TSecurityDescriptor::Default();
        const QByteArray good = sd.toSelfRelative();
        QTest::newRow("empty") << QByteArray();
        // 19 bytes is one byte short of the fixed 20-byte header.
        QTest::newRow("short header") << good.left(19);
        QTest::newRow("cut in the owner") << good.left(good.size() - 3);
        QByteArray badOffset = good;
        // Byte 16 is the low byte of the DACL offset.
        badOffset[16] = char(0xF0);
        QTest::newRow("DACL offset outside") << badOffset;
        QByteArray bigAcl = good;
        // The indices assume the DACL starts at offset 20, as in the layout above. Byte 22 is the
        // low byte of the ACL size, and byte 24 is the entry count.
        bigAcl[20 + 2] = char(0xFF);
        QTest::newRow("ACL size beyond the end") << bigAcl;
        QByteArray manyAces = good;
        manyAces[20 + 4] = 9;
        QTest::newRow("more entries than bytes") << manyAces;
        QByteArray bigSid = good;
        bigSid[20 + 8 + 8 + 1] = 15; // sub-authority count of the entry's SID
        QTest::newRow("SID longer than its entry") << bigSid;
        QByteArray notRelative = good;
        // Byte 3 is the high byte of the control word; clearing it drops the self-relative flag.
        notRelative[3] = 0;
        QTest::newRow("absolute form") << notRelative;
    }
    void damagedDescriptor()
    {
        QFETCH(QByteArray, data);
        TSecurityDescriptor sd;
        QVERIFY(!TSecurityDescriptor::fromSelfRelative(data, sd));
    }

    void registerOnFreshRegistry()
    {
        // The path contains spaces, which the service file's Exec line has to quote.
        RegisterServer(QStringLiteral("/opt/my programs/tarvo"));
        const TSid user = TSid::UnixUser(quint32(::getuid()));
        for (const char *name : {"LaunchPermission", "AccessPermission"}) {
            const TSecurityDescriptor sd = readValue(QLatin1String(name));
            QCOMPARE(sd.Owner, user);
            QCOMPARE(sd.Group, user);
            // A fresh value is the default descriptor, owned by the current user and allowing that
            // user, with World appended after it.
            QCOMPARE(sd.AclRevision, quint8(ACL_REVISION));
            QCOMPARE(sd.Dacl.size(), 2);
            QCOMPARE(sd.Dacl[0], (TAce::Allowed(user)));
            QCOMPARE(sd.Dacl[1], (TAce::Allowed(TSid::World())));
        }
        TRegistry reg(KEY_READ);
        reg.setRootKey(HKEY_CLASSES_ROOT);
        QVERIFY(reg.OpenKeyReadOnly(QStringLiteral("\\AppID\\{D8C75119-EDB4-48B0-B8C0-67D54986573E}")));
        QCOMPARE(reg.ReadString(QString()), ClassDescription());
        QCOMPARE(reg.GetDataType(QStringLiteral("AccessPermission")), rdBinary);

        // The activation file is written under XDG_DATA_HOME, as set in init.
        QFile service(m_dir.path() + "/data/dbus-1/services/TarvoLib.Tarvo.service");
        QVERIFY(service.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(service.readAll());
        QVERIFY2(text.startsWith("[D-BUS Service]\nName=TarvoLib.Tarvo\n"), qPrintable(text));
        QVERIFY2(text.contains("Exec='/opt/my programs/tarvo' --dbus-activation\n"), qPrintable(text));
    }

    void secondRegistrationAppends()
    {
        RegisterServer(QStringLiteral("/usr/bin/tarvo"));
        RegisterServer(QStringLiteral("/usr/bin/tarvo"));
        for (const char *name : {"LaunchPermission", "AccessPermission"}) {
            const TSecurityDescriptor sd = readValue(QLatin1String(name));
            // World is appended again even when it is already present, so the second registration
            // yields user, World, World.
            QCOMPARE(sd.Dacl.size(), 3);
            QCOMPARE(sd.Dacl[0].Sid, TSid::CurrentUser());
            QCOMPARE(sd.Dacl[1].Sid, TSid::World());
            QCOMPARE(sd.Dacl[2].Sid, TSid::World());
        }
    }

    // A value someone else wrote keeps its owner and entries (a denial included).
    void existingEntriesKept()
    {
        TSecurityDescriptor sd;
        sd.Owner = TSid::fromString(QStringLiteral("S-1-5-32-544"));
        sd.Group = sd.Owner;
        sd.Dacl = {TAce::Denied(TSid::UnixUser(4242))};
        {
            TRegistry reg;
            reg.setRootKey(HKEY_CLASSES_ROOT);
            QVERIFY(reg.OpenKey(AppIDKeyName(), true));
            reg.WriteBinaryData(QStringLiteral("AccessPermission"), sd.toSelfRelative());
        }
        // An existing readable value is extended and not rebuilt: only World is appended, and the
        // current user is not added.
        AddAppIDPermission(QStringLiteral("AccessPermission"));
        const TSecurityDescriptor back = readValue(QStringLiteral("AccessPermission"));
        QCOMPARE(back.Owner, sd.Owner);
        QCOMPARE(back.Dacl.size(), 2);
        QCOMPARE(back.Dacl[0], sd.Dacl[0]);
        QCOMPARE(back.Dacl[1].Sid, TSid::World());

        // The access check follows the value: the denied user stays out, anyone else is in.
        InitDcomSecurity();
        QVERIFY(!CheckAccessPermission(4242));
        QVERIFY(CheckAccessPermission(4243));
    }

    // Entries of other types and a system ACL are carried over byte for byte.
    void foreignEntriesKept()
    {
        TSecurityDescriptor sd = TSecurityDescriptor::Default();
        TAce object;
        // Type 5 is the allowed-object entry type. It is kept as raw bytes that the code does not
        // interpret.
        object.Type = 5; // an object entry: header, mask, flags, a type GUID, the SID
        object.Raw = hex("05001c00" "01000000" "01000000" "00112233445566778899aabbccddeeff") + TSid::World().toBinary();
        // The entry's size byte is set to its real length; the entry is shorter than 256 bytes, so
        // one byte is enough.
        object.Raw[2] = char(object.Raw.size());
        sd.Dacl.prepend(object);
        // An empty SACL: revision 2, size 8, no entries.
        sd.Sacl = hex("02000800" "00000000");
        {
            TRegistry reg;
            reg.setRootKey(HKEY_CLASSES_ROOT);
            QVERIFY(reg.OpenKey(AppIDKeyName(), true));
            reg.WriteBinaryData(QStringLiteral("AccessPermission"), sd.toSelfRelative());
        }
        AddAppIDPermission(QStringLiteral("AccessPermission"));
        const TSecurityDescriptor back = readValue(QStringLiteral("AccessPermission"));
        QCOMPARE(back.Dacl.size(), 3);
        QCOMPARE(back.Dacl[0].Raw, object.Raw);
        // The object entry stays first, and the default user entry and World follow it.
        QCOMPARE(back.Dacl[1].Sid, TSid::CurrentUser());
        QCOMPARE(back.Dacl[2].Sid, TSid::World());
        QCOMPARE(back.Sacl, sd.Sacl);
        QVERIFY(back.Control & SE_SACL_PRESENT);
        // Unknown entries grant nothing.
        TSecurityDescriptor onlyObject;
        onlyObject.Dacl = {object};
        // An entry kept as raw bytes grants nothing, not even to the World SID it names.
        QVERIFY(!onlyObject.Grants(TSid::World(), COM_RIGHTS_EXECUTE));
    }

    // A damaged or wrong-typed value counts as missing: registration starts from the default.
    void damagedValueReplaced_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("damaged bytes") << true;
        QTest::newRow("a string") << false;
    }
    void damagedValueReplaced()
    {
        QFETCH(bool, binary);
        {
            TRegistry reg;
            reg.setRootKey(HKEY_CLASSES_ROOT);
            QVERIFY(reg.OpenKey(AppIDKeyName(), true));
            if (binary)
                reg.WriteBinaryData(QStringLiteral("LaunchPermission"), hex("0100048099"));
            else
                reg.WriteString(QStringLiteral("LaunchPermission"), QStringLiteral("x"));
        }
        AddAppIDPermission(QStringLiteral("LaunchPermission"));
        const TSecurityDescriptor sd = readValue(QStringLiteral("LaunchPermission"));
        // The result is the default descriptor plus World: two entries, the current user first.
        QCOMPARE(sd.Dacl.size(), 2);
        QCOMPARE(sd.Dacl[0].Sid, TSid::CurrentUser());
    }

    void accessWithoutRegistration()
    {
        InitDcomSecurity();
        // Without a registered value, only the current user passes the check.
        QVERIFY(CheckAccessPermission(quint32(::getuid())));
        QVERIFY(!CheckAccessPermission(quint32(::getuid()) + 1));
        RegisterServer(QStringLiteral("/usr/bin/tarvo"));
        InitDcomSecurity();
        // Registration added World, and after a reload another uid passes.
        QVERIFY(CheckAccessPermission(quint32(::getuid()) + 1));
    }

    // A disk that fills up while the activation file is written: the registration fails naming
    // the file and the reason, and the file of the registration before stays as it was.
    void activationFileOnAFullDisk()
    {
        RegisterServer(QStringLiteral("/usr/bin/tarvo"));
        const QString service = ServiceFileName();
        QFile file(service);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        QString error;
        {
            // The limit is scoped to these braces, so it is lifted before the file is read back.
            FileSizeLimit full(16);
            QVERIFY(full.isValid());
            try {
                // The longer path makes the new file content differ from the one already on disk.
                RegisterServer(QStringLiteral("/opt/a program of a longer name/tarvo"));
            } catch (const std::exception &e) {
                error = QString::fromLocal8Bit(e.what());
            }
        }
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write %1: ").arg(service)), qPrintable(error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Hidden files are listed too, so no partly written or temporary file may be left beside
        // the service file.
        QCOMPARE(QDir(QFileInfo(service).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(service).fileName()});
    }

    // Unregistering removes both the activation file and the application identifier's key. A
    // second call finds nothing to remove and must not throw.
    void unregisterRemovesBoth()
    {
        RegisterServer(QStringLiteral("/usr/bin/tarvo"));
        const QString service = ServiceFileName();
        QVERIFY(QFile::exists(service));
        UnregisterServer();
        QVERIFY(!QFile::exists(service));
        TRegistry reg(KEY_READ);
        reg.setRootKey(HKEY_CLASSES_ROOT);
        QVERIFY(!reg.KeyExists(AppIDKeyName()));
        // Nothing left to remove is no error.
        UnregisterServer();
    }

    void startSwitch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QStringList{} << int(TStartSwitch::None);
        // A switch may start with a slash, one dash or two dashes, is matched case-insensitively,
        // and may appear after other arguments. Bare words and unrelated switches give None.
        QTest::newRow("slash") << QStringList{"/regserver"} << int(TStartSwitch::Register);
        QTest::newRow("upper") << QStringList{"-RegServer"} << int(TStartSwitch::Register);
        QTest::newRow("double dash") << QStringList{"--unregserver"} << int(TStartSwitch::Unregister);
        QTest::newRow("after others") << QStringList{"/a", "/unregserver"} << int(TStartSwitch::Unregister);
        QTest::newRow("bare word") << QStringList{"regserver"} << int(TStartSwitch::None);
        QTest::newRow("server params") << QStringList{"/t", "/p45"} << int(TStartSwitch::None);
    }
    void startSwitch()
    {
        QFETCH(QStringList, args);
        QFETCH(int, expected);
        QCOMPARE(int(FindStartSwitch(args)), expected);
    }
};

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
