/*
 * Tests the driver's shared helpers: where its data folders go and when they are made, the
 * registry root for a scope, the module's file name, the error raised for an unavailable port, the
 * error texts in Russian and English, and the connection parameters' defaults, host choice and
 * copying. The path checks steer the folder helpers through XDG variables aimed into a temporary
 * directory. Each call made on a path must both return the expected folder and leave it in place
 * as a directory.
 */
#include "ConnectionParams.h"
#include "DriverError.h"
#include "DriverTypes.h"
#include "MoCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestDriverTypes : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so each test's folders start in an empty directory of its own.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void userPathCreatesBothLevels()
    {
        const QString home = m_dir->filePath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        const QString path = GetUserLantrexPath();
        QCOMPARE(path, home + QStringLiteral("/Morvantel/Velmo"));
        QVERIFY(QFileInfo(path).isDir());
        // A second call finds the folders in place.
        QCOMPARE(GetUserLantrexPath(), path);
    }

    void commonPathTakesFirstWritableDataDir()
    {
        // An entry whose maker folder is blocked by a plain file cannot hold the data folder,
        // whoever runs the test.
        const QString missing = m_dir->filePath(QStringLiteral("missing"));
        const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
        const QString writable = m_dir->filePath(QStringLiteral("rw"));
        QVERIFY(QDir().mkpath(blocked));
        QVERIFY(QDir().mkpath(writable));
        // A plain file named like the maker's folder means that folder cannot be made under this
        // entry.
        QFile plain(blocked + QStringLiteral("/Morvantel"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();

        // The entries are tried in this order: a missing one, then the blocked one, then the
        // writable one, so the third is expected.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(missing + ':' + blocked + ':' + writable));
        const QString path = GetCommonLantrexPath();
        QCOMPARE(path, writable + QStringLiteral("/Morvantel/Velmo"));
        QVERIFY(QFileInfo(path).isDir());
        // The missing entry is passed over without being created.
        QVERIFY(!QFileInfo::exists(missing));
        // The maker's folder alone, chosen the same way.
        QCOMPARE(GetCommonDataPath(), writable + QStringLiteral("/Morvantel"));
    }

    void commonPathFallsBackToUserFolder()
    {
        // The fallback to the user folder is expected only where /var/lib cannot be written
        // either, so the test skips otherwise.
        if (QFileInfo(QStringLiteral("/var/lib")).isWritable())
            QSKIP("/var/lib is writable here");
        const QString readOnly = m_dir->filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(readOnly));
        // Owner read and search only: the entry exists but cannot take new folders.
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        const QString home = m_dir->filePath(QStringLiteral("home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(readOnly));
        QCOMPARE(GetCommonLantrexPath(), home + QStringLiteral("/Morvantel/Velmo"));
        QCOMPARE(GetCommonDataPath(), home + QStringLiteral("/Morvantel"));
        // Gives write back so the temporary directory can be removed.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void registryRoot()
    {
        // Scope 0 gives the machine root; every other value, negative included, gives the user's.
        QCOMPARE(GetRegistryRootKey(0), HKEY_LOCAL_MACHINE);
        QCOMPARE(GetRegistryRootKey(1), HKEY_CURRENT_USER);
        QCOMPARE(GetRegistryRootKey(-5), HKEY_CURRENT_USER);
    }

    void modFileName()
    {
        QCOMPARE(GetModFileName(), QCoreApplication::applicationFilePath());
        QVERIFY(QFileInfo(GetModFileName()).isExecutable());
    }

    void driverError()
    {
        try {
            RaiseError(E_PORTUNAVAILABLE, SPortUnavailable());
            QFAIL("no exception");
        } catch (const Exception &e) {
            const auto *driver = dynamic_cast<const EDriverError *>(&e);
            QVERIFY(driver);
            // E_PORTUNAVAILABLE is expected to surface as code -2.
            QCOMPARE(driver->ErrorCode(), -2);
            QCOMPARE(e.message(), QStringLiteral("СOM порт недоступен"));
            QCOMPARE(driver->WideMessage(), e.message());
            // what() carries the same message, encoded as UTF-8.
            QCOMPARE(QString::fromUtf8(e.what()), e.message());
        }
    }

    void errorTexts()
    {
        // The first letter of "СOM" is the Cyrillic С.
        QCOMPARE(SPortUnavailable().at(0).unicode(), char16_t(0x0421));
        QCOMPARE(SPortBusy().mid(1, 2), QStringLiteral("OM"));
        QCOMPARE(SNoConnection(), QStringLiteral("Нет связи"));
        QCOMPARE(SPortBusy(), QStringLiteral("СOM порт занят другим приложением"));
        // Without a built English catalogue only the Russian texts can be checked.
        if (findCatalogue(QStringLiteral("en")).isEmpty())
            QSKIP("the English catalogue has not been built");
        QVERIFY(MoCatalog::setCurrent(QStringLiteral("en")));
        const QString english = SNoConnection();
        // The text is read before the empty catalogue is made current again, so later texts are
        // back in Russian.
        MoCatalog::setCurrent(MoCatalog());
        QCOMPARE(english, QStringLiteral("No connection"));
    }

    void connectionParams()
    {
        TConnectionParams params;
        QCOMPARE(params.CommandRetryCount, 4);
        QCOMPARE(params.MaxCmdCount, 5);
        QCOMPARE(params.MaxAnsCount, 4);
        QCOMPARE(params.MaxENQCount, 4);
        QCOMPARE(params.Timeout, 0);
        QCOMPARE(params.ReconnectPort, false);
        QCOMPARE(params.ComNumber, 0);

        params.ComputerName = QStringLiteral("kassa");
        params.IPAddress = QStringLiteral("192.168.1.5");
        // The computer name is used until UseIPAddress is set.
        QCOMPARE(params.GetHost(), QStringLiteral("kassa"));
        params.UseIPAddress = true;
        QCOMPARE(params.GetHost(), QStringLiteral("192.168.1.5"));

        TConnectionParams copy;
        params.TLSMode = 2;
        params.BaudRate = 6;
        // Assign is expected to carry over the address choice, TLS mode and baud rate.
        copy.Assign(params);
        QCOMPARE(copy.GetHost(), QStringLiteral("192.168.1.5"));
        QCOMPARE(copy.TLSMode, 2);
        QCOMPARE(copy.BaudRate, 6);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestDriverTypes)
#include "tst_drivertypes.moc"
