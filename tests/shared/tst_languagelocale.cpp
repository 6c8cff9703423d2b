// Dates, times and numbers follow the language chosen in the program, not the system's locale.
// CTest runs this under an English system locale and again under a Russian one
// (MORVANTEL_SYSTEM_LOCALE names it), and both languages are tried in each.

#include "LangUtils.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>
#include <QtTest>

class TestLanguageLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The system's locale is the other one in one of the rows below, or the test proves nothing.
        const QString system = qEnvironmentVariable("MORVANTEL_SYSTEM_LOCALE");
        QVERIFY2(!system.isEmpty(), "run it through CTest, which sets the system's locale");
        QCOMPARE(QLocale::system().name(), system);
    }

    void formatting_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("number");
        QTest::newRow("Russian") << "RU" << "13.12.2026" << "14:07:05" << "12,5";
        QTest::newRow("English") << "EN" << "13/12/2026" << "14:07:05" << "12.5";
    }

    void formatting()
    {
        QFETCH(QString, language);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, number);
        UseLanguage(language);
        const QDate day(2026, 12, 13);
        const QTime clock(14, 7, 5);
        const QLocale locale;
        QCOMPARE(locale.toString(day, QLocale::ShortFormat), date);
        QCOMPARE(locale.toString(clock, QStringLiteral("HH:mm:ss")), time);
        QCOMPARE(locale.toString(clock, QLocale::ShortFormat), time.left(5));
        QCOMPARE(QStringLiteral("%L1").arg(12.5), number);

        // A date box with no format of its own shows the date as the rest of the program does.
        QDateEdit dateBox(day);
        QCOMPARE(dateBox.findChild<QLineEdit *>()->text(), date);
        QTimeEdit timeBox(clock);
        QVERIFY2(timeBox.findChild<QLineEdit *>()->text().startsWith(time.left(5)),
                 qPrintable(timeBox.findChild<QLineEdit *>()->text()));
    }
};

QTEST_MAIN(TestLanguageLocale)
#include "tst_languagelocale.moc"
