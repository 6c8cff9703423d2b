#include "DriverTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestDriverTypes : public QObject
{
    Q_OBJECT

private slots:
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
        QFile plain(blocked + QStringLiteral("/Morvantel"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();

        qputenv("XDG_DATA_DIRS", QFile::encodeName(missing + ':' + blocked + ':' + writable));
        const QString path = GetCommonLantrexPath();
        QCOMPARE(path, writable + QStringLiteral("/Morvantel/Velmo"));
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(!QFileInfo::exists(missing));
    }

    void commonPathFallsBackToUserFolder()
    {
        if (QFileInfo(QStringLiteral("/var/lib")).isWritable())
            QSKIP("/var/lib is writable here");
        const QString readOnly = m_dir->filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(readOnly));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        const QString home = m_dir->filePath(QStringLiteral("home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(readOnly));
        QCOMPARE(GetCommonLantrexPath(), home + QStringLiteral("/Morvantel/Velmo"));
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void registryRoot()
    {
        QCOMPARE(GetRegistryRootKey(0), HKEY_LOCAL_MACHINE);
        QCOMPARE(GetRegistryRootKey(1), HKEY_CURRENT_USER);
        QCOMPARE(GetRegistryRootKey(-5), HKEY_CURRENT_USER);
    }

    void modFileName()
    {
        QCOMPARE(GetModFileName(), QCoreApplication::applicationFilePath());
        QVERIFY(QFileInfo(GetModFileName()).isExecutable());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestDriverTypes)
#include "tst_drivertypes.moc"
