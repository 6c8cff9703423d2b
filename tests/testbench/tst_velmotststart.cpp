// The test program as it starts: its own application object puts the language chosen in the
// program in force before the first window. CTest runs this in Russian on a system of English
// locale and again in English on a Russian one (VELMOTST_TEST_LANGUAGE=EN).

#include "DriverTestApp.h"
#include "LangUtils.h"
#include "ProgramTestMain.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class DriverTestStartTest : public QObject
{
    Q_OBJECT

    bool english() const { return GetLanguage() == QLatin1String("EN"); }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(GetLanguage().toUtf8(), qEnvironmentVariable("VELMOTST_TEST_LANGUAGE", QStringLiteral("RU")).toUtf8());
        QVERIFY(qobject_cast<TDriverTestApplication *>(QCoreApplication::instance()));
    }

    // Dates, times and numbers follow the program's language, not the system's locale, in every
    // window made after the start.
    void formatsOfTheLanguage()
    {
        const QLocale language = LanguageLocale(GetLanguage());
        QVERIFY(QLocale::system().language() != language.language());
        QCOMPARE(QLocale(), language);
        const QDate day(2026, 12, 13);
        const QString date = english() ? QStringLiteral("13/12/2026") : QStringLiteral("13.12.2026");
        QCOMPARE(QLocale().toString(day, QLocale::ShortFormat), date);
        QDateEdit box(day);
        QCOMPARE(box.findChild<QLineEdit *>()->text(), date);
        QCOMPARE(QStringLiteral("%L1").arg(12.5), english() ? QStringLiteral("12.5") : QStringLiteral("12,5"));
    }

    // Qt's own buttons speak the program's language too.
    void standardButtonsInTheLanguage()
    {
        QMessageBox box(QMessageBox::Warning, "t", "?", QMessageBox::Cancel | QMessageBox::Yes);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), english() ? QStringLiteral("Cancel") : QStringLiteral("Отмена"));
        QCOMPARE(box.button(QMessageBox::Yes)->text(), english() ? QStringLiteral("&Yes") : QStringLiteral("&Да"));
    }
};

int main(int argc, char *argv[])
{
    return RunProgramTest<TDriverTestApplication, DriverTestStartTest>("VELMOTST_TEST_LANGUAGE", argc, argv);
}

#include "tst_velmotststart.moc"
