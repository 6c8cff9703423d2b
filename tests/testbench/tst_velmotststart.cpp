// The test program as it starts: its own application object puts the language chosen in the
// program in force before the first window, for the emulated cash register's answers too. CTest
// runs this in Russian on a system of English locale and again in English on a Russian one
// (VELMOTST_TEST_LANGUAGE=EN).

#include "DriverTestApp.h"
#include "LangUtils.h"
#include "OpenPage.h"
#include "PageTest.h"
#include "ProgramTestMain.h"
#include "ShownMessages.h"
#include "fmuDeviceStatus.h"
#include "fmuTotalizers.h"
#include "untPageTable.h"

#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class DriverTestStartTest : public QObject
{
    Q_OBJECT

    bool english() const { return GetLanguage() == QLatin1String("EN"); }
    QString text(const char *russian, const char *englishText) const
    {
        return QString::fromUtf8(english() ? englishText : russian);
    }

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

    // What the emulated cash register tells the program is shown in the program's language: the
    // information panel's result line, the status's mode and submode, a register's name. What it
    // prints stays as a Russian cash register prints it. With MORVANTEL_SCREENSHOT_DIR set, a
    // picture of the window (at its first-start size) with each page is saved there.
    void deviceAnswersInTheLanguage()
    {
        ShownMessages messages;
        PageTest::resetDevice();
        TfmMain w(PageTree());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        auto shoot = [&w, &shots](const char *page) {
            if (!shots.isEmpty())
                w.grab().save(QDir(shots).filePath(QStringLiteral("device-texts-%1-%2.png").arg(GetLanguage().toLower(), QLatin1String(page))));
        };
        TVelmo cashier;
        QCOMPARE(cashier.OpenSession(), 0);

        auto *status = openPage<TfmDeviceStatus>(w);
        QVERIFY(status);
        status->btnShortEcrStatus->click();
        QCOMPARE(w.edtResult->text(), text("(0) Ошибок нет", "(0) No errors"));
        const QStringList lines = PageTest::memoLines(status->Memo);
        QVERIFY2(lines.contains(text(" 2, Открытая смена, 24 часа не кончились", " 2, Shift open, 24 hours not over")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(PageTest::memoValue(status->Memo, text("Подрежим", "Submode")), text("0, Бумага есть", "0, Paper present"));
        shoot("status");

        auto *registers = openPage<TfmTotalizers>(w);
        QVERIFY(registers);
        registers->seRegisterNumber->setValue(0);
        registers->btnGetCashReg->click();
        QCOMPARE(registers->edtRegName->text(), text("Накопление продаж в 1 отдел", "Total of sales in department 1"));
        shoot("register");
        registers->btnGetCashRegEx->click(); // register 0 is no extended one
        QCOMPARE(w.edtResult->text(), text("(51) Некорректные параметры в команде", "(51) Invalid parameters in the command"));
        QVERIFY2(messages.list.isEmpty(), qPrintable(messages.list.join(QLatin1Char('\n'))));

        QStringList paper;
        for (const VelmoPrinted &printed : PageTest::world().printLog())
            paper << printed.text;
        QVERIFY2(paper.contains(QStringLiteral("ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ")), qPrintable(paper.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    return RunProgramTest<TDriverTestApplication, DriverTestStartTest>("VELMOTST_TEST_LANGUAGE", argc, argv);
}

#include "tst_velmotststart.moc"
