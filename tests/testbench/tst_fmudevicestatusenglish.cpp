#include "LangUtils.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuDeviceStatus.h"
#include "fmuFullStatus.h"
#include "untDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The status pages with the English catalogue: their texts and the descriptions the driver gives
// come through the catalogue, the device's tables keep their own texts.
class TestFmDeviceStatusEnglish : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        SetLanguage(QStringLiteral("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        PageTest::resetDevice();
    }

    void requests()
    {
        TfmDeviceStatus page;
        QCOMPARE(page.windowTitle(), QStringLiteral("Requests"));
        QCOMPARE(page.btnEcrStatus->text(), QStringLiteral("Full request"));
        page.btnDeviceMetrics->click();
        const QStringList lines = PageTest::memoLines(page.Memo);
        // The translated labels still line up their colons.
        QCOMPARE(lines.mid(2, 1), QStringList{" Printer parameters:"});
        QCOMPARE(lines.at(4).indexOf(QStringLiteral(" : ")), lines.at(6).indexOf(QStringLiteral(" : ")));
        QVERIFY2(lines.at(6).startsWith(QStringLiteral(" Protocol version    : ")), qPrintable(lines.at(6)));
        // The device's description as the driver gives it, in the program's language.
        QVERIFY2(lines.at(5).endsWith(QStringLiteral(" : Cash register (emulator)")), qPrintable(lines.at(5)));
    }

    void fullStatus()
    {
        TfmFullStatus page;
        QCOMPARE(page.windowTitle(), QStringLiteral("Full status"));
        QCOMPARE(page.btnInterrupt->text(), QStringLiteral("Stop"));
        page.btnFullEcrStatus->click();
        const QStringList lines = PageTest::memoLines(page.Memo);
        QVERIFY(lines.contains(QStringLiteral(" CASH REGISTERS:")));
        QVERIFY(lines.contains(QStringLiteral(" Row.Field. Name:Value")));
        QVERIFY(lines.contains(QStringLiteral(" TABLE 1. Тип и режим кассы. Rows:1 Fields:5")));
    }
};

QTEST_MAIN(TestFmDeviceStatusEnglish)
#include "tst_fmudevicestatusenglish.moc"
