// The automation object's result texts with the English catalogue.

#include "LangUtils.h"
#include "SystemError.h"
#include "oleMain.h"

#include <cerrno>

#include <QTemporaryDir>
#include <QtTest>

class TestTarvoEnglish : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
    }

    // As the program starts: the language put in force, and the first answer, a port's system
    // error, in it before any other text was translated.
    void platformTextsInForceFromTheStart()
    {
        UseLanguage(GetLanguage());
        QCOMPARE(SystemErrorText(EACCES), QStringLiteral("permission denied"));
    }

    void resultTexts()
    {
        TTarvo a, b;
        a.Connect(1234, "app", "PC1");
        QCOMPARE(a.LockPort(5), 0);
        QCOMPARE(a.ResultDescription(), QString("No errors"));
        QCOMPARE(b.LockPort(5), -18);
        QCOMPARE(b.ResultDescription(), QString("Port locked PC1.1234.'app'"));
        int code = 0;
        b.SendData(100, "zz", code);
        QCOMPARE(code, -8);
        QCOMPARE(b.ResultDescription(), QString("Invalid data format"));
    }
};

QTEST_MAIN(TestTarvoEnglish)
#include "tst_tarvoenglish.moc"
