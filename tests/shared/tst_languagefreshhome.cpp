// The language in a home where no program has run yet: reading it (as every translated text
// does) makes no folder, so a program or a check that only reads leaves nothing in the user's
// home; writing it makes the folder it needs.

#include "LangUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestLanguageFreshHome : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QStringList homeEntries() const
    {
        QStringList entries;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(m_dir.path()).relativeFilePath(it.next());
        return entries;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home/.local/share"))));
    }

    void readingMakesNothing()
    {
        QCOMPARE(GetLanguage(), QStringLiteral("RU"));
        QCOMPARE(GetRes("[да]"), QStringLiteral("[да]"));
        QCOMPARE(ReadLanguage(GetLanguageParamsFileName()), QStringLiteral("RU"));
        QCOMPARE(homeEntries(), QStringList());
    }

    void writingMakesTheFolder()
    {
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguageParamsFileName(),
                 m_dir.filePath(QStringLiteral("home/.local/share/Morvantel/Velmo/locale.ini")));
        QVERIFY(QFileInfo(GetLanguageParamsFileName()).isFile());
        QCOMPARE(ReadLanguage(GetLanguageParamsFileName()), QStringLiteral("EN"));
    }
};

QTEST_GUILESS_MAIN(TestLanguageFreshHome)
#include "tst_languagefreshhome.moc"
