/*
 * Checks the language helpers against a temporary home held by m_dir. The language file sits in
 * the user data folder, and the read accepts only an exact "EN" or "RU" under [Locale], falling
 * back to "RU" otherwise. SetLanguage writes the file at once, while GetLanguage keeps the value
 * it first read. Slots run in declaration order. initTestCase writes "EN" before anything reads
 * the language, so later slots can count on the cached language being English, and
 * getResTranslatesInEnglish relies on that cache staying English after the setLanguage test.
 */
#include "DriverTypes.h"
#include "LangUtils.h"
#include "MoCatalog.h"
#include "PrinterTypes.h"
#include "TempHome.h"
#include "VersionInfo.h"
#include "untTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A failed QVERIFY here returns only from this helper, but QtTest still records the failure
// against the running test. Truncate makes sure no earlier, longer content survives.
void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Returns an empty array when the file cannot be opened, so a contains() check on a missing file
// fails instead of reading garbage.
QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The process starts with "EN" in its language file, so the cached language is English.
class TestLangUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The temporary home starts empty, so the folder must be made before the file can be
        // written.
        QVERIFY(QDir().mkpath(QFileInfo(GetLanguageParamsFileName()).absolutePath()));
        // CRLF line endings, unlike the Unix endings in the rows below, are read as well.
        writeFile(GetLanguageParamsFileName(), "[Locale]\r\nLang=EN\r\n");
    }

    void fileInUserDataFolder()
    {
        QCOMPARE(GetLanguageParamsFileName(), m_dir.filePath(QStringLiteral("data/Morvantel/Velmo/locale.ini")));
        QCOMPARE(GetLanguageParamsFileName(), GetUserLantrexPath() + QStringLiteral("/locale.ini"));
    }

    void readLanguage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("language");
        QTest::newRow("EN") << QByteArray("[Locale]\nLang=EN\n") << "EN";
        QTest::newRow("RU") << QByteArray("[Locale]\nLang=RU\n") << "RU";
        // The value is matched case-sensitively: "en" is not English and falls back to "RU".
        QTest::newRow("lower case en") << QByteArray("[Locale]\nLang=en\n") << "RU";
        QTest::newRow("other value") << QByteArray("[Locale]\nLang=DE\n") << "RU";
        QTest::newRow("empty value") << QByteArray("[Locale]\nLang=\n") << "RU";
        QTest::newRow("list value") << QByteArray("[Locale]\nLang=EN,RU\n") << "RU";
        QTest::newRow("other section") << QByteArray("[Other]\nLang=EN\n") << "RU";
        // The length 14 is given because the literal starts with a NUL, where a plain char*
        // constructor would stop and leave the array empty; 3 control bytes plus " not an ini"
        // make 14.
        QTest::newRow("garbage") << QByteArray("\x00\xFF\x01 not an ini", 14) << "RU";
    }

    void readLanguage()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        // Each row writes its own file named after its data tag, so rows never read one another's
        // content.
        const QString name = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag()));
        writeFile(name, content);
        QCOMPARE(ReadLanguage(name), language);
    }

    void missingFileReadsRussian()
    {
        QCOMPARE(ReadLanguage(m_dir.filePath(QStringLiteral("none/locale.ini"))), QStringLiteral("RU"));
    }

    void setLanguageWritesAtOnceButKeepsCache()
    {
        // The cache was filled from the "EN" written in initTestCase.
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        SetLanguage(QStringLiteral("RU"));
        QVERIFY(readFile(GetLanguageParamsFileName()).contains("Lang=RU"));
        QCOMPARE(ReadLanguage(GetLanguageParamsFileName()), QStringLiteral("RU"));
        // The file now says RU, yet the cached language is still the one read first.
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        // Creates the file (and its section) when missing.
        QVERIFY(QFile::remove(GetLanguageParamsFileName()));
        // SetLanguage on a missing file must create both the file and its [Locale] section.
        SetLanguage(QStringLiteral("EN"));
        const QByteArray content = readFile(GetLanguageParamsFileName());
        QVERIFY(content.contains("[Locale]"));
        QVERIFY(content.contains("Lang=EN"));
    }

    void getResTranslatesInEnglish()
    {
        // Without the compiled en catalogue every text would come back untranslated and the checks
        // below would fail for the wrong reason.
        QVERIFY2(!findCatalogue(QStringLiteral("en")).isEmpty(), "the en catalogue is not built");
        QCOMPARE(GetRes("[да]"), QStringLiteral("[yes]"));
        QCOMPARE(BoolToYesNo(false), QStringLiteral("[no]"));
        QCOMPARE(FNFindDocumentTypeToStr(3), QStringLiteral("Receipt"));
        QCOMPARE(FNStatusDocumentTypeToStr(0x03), QStringLiteral("Unknown document type"));
        // Error texts are not translated; unknown texts pass unchanged.
        QCOMPARE(GetFNErrorDescription(0x30), QStringLiteral("ФН не отвечает"));
        QCOMPARE(GetRes(QStringLiteral("Текст без перевода")), QStringLiteral("Текст без перевода"));
    }

    void version()
    {
        // The version string must be four dot-separated numbers.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(GetFileVersionInfoStr()).hasMatch());
        QCOMPARE(GetModuleVersion(), GetFileVersionInfoStr());
        const TFileVersionInfo v = GetFileVersionInfo();
        // The parts of the structure appear in the string in this order: major, minor, release,
        // build.
        QCOMPARE(GetFileVersionInfoStr(), QStringLiteral("%1.%2.%3.%4").arg(v.MajorVersion).arg(v.MinorVersion).arg(v.Release).arg(v.Build));
        QCOMPARE(GetModFileName(), QCoreApplication::applicationFilePath());
        // The module path keeps a trailing slash, unlike applicationDirPath.
        QCOMPARE(GetModulePath(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }

private:
    // Constructed before initTestCase runs, so GetLanguageParamsFileName already resolves inside
    // it.
    TempHome m_dir;
};

QTEST_GUILESS_MAIN(TestLangUtils)
#include "tst_langutils.moc"
