/*
 * Tests the cash register page against the emulated device, with PageFixture supplying the
 * temporary home, a fresh page for each test and the gathered errors; the member references only
 * alias these. The tests read the 256 ordinary and 427 extended registers into the memo and check
 * the listed lines against one format. A device failure or the Stop button must end the list with
 * a closing line and give the buttons back their enabled state. The counters sync must send one
 * call and leave the memo alone.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuCashTotalizer.h"
#include "untDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {

const QString Dashes = QLatin1Char(' ') + QString(54, QLatin1Char('-'));

QString registerLine(int number, const QString &name, const QString &value)
{
    // Numbers are right-aligned to width 3 but never cut, and names are padded to 56: register 17
    // starts "  17." and register 4522 starts " 4522.".
    return QStringLiteral(" %1.%2 : %3").arg(number, 3).arg(name.leftJustified(56), value);
}

} // namespace

class TestFmCashTotalizer : public QObject
{
    Q_OBJECT

    PageFixture<TfmCashTotalizer> m_fixture;
    TempHome &m_home = m_fixture.home;
    TfmCashTotalizer *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

private Q_SLOTS:
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void controls()
    {
        QCOMPARE(m_page->windowTitle(), "Денежные регистры");
        QCOMPARE(m_page->btnReadCashRegs->text(), "Прочитать денежные регистры");
        QCOMPARE(m_page->btnReadCashRegsEx->text(), "Прочитать расширенные регистры (К)");
        QCOMPARE(m_page->btnFNCountersSync->text(), "Синхронизировать регистры с счетчиками ФН");
        QCOMPARE(m_page->btnStop->text(), "Прервать");
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->Memo->isReadOnly());
    }

    void cashRegisters()
    {
        m_page->Memo->setPlainText("old");
        m_page->btnReadCashRegs->click();
        const QStringList lines = memoLines(m_page->Memo);
        // Three header lines (an empty one, the title and the dashes) come before registers 0 to
        // 255; the earlier "old" text is gone, and the cursor ends at the start.
        QCOMPARE(lines.size(), 3 + 256);
        QCOMPARE(lines.mid(0, 3), (QStringList{"", " ДЕНЕЖНЫЕ РЕГИСТРЫ:", Dashes}));
        QCOMPARE(lines[3], registerLine(0, "Накопление продаж в 1 отдел", "0,00"));
        QCOMPARE(lines.last(), registerLine(255, "Денежный регистр 255", "31480,25"));
        QCOMPARE(world().calls(VelmoId::GetCashReg).size(), 256);
        QCOMPARE(world().calls(VelmoId::GetCashReg).at(17).input(VelmoId::RegisterNumber), QVariant(17));
        QCOMPARE(m_page->Memo->textCursor().position(), 0);
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnReadCashRegs->isEnabled());
    }

    // Registers among the extended ones that count documents are whole numbers in any amount form.
    void extendedRegisters_data()
    {
        QTest::addColumn<bool>("pointPosition");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("amount");
        QTest::newRow("two decimals") << true << "18" << "7,26";
        QTest::newRow("whole units") << false << "18" << "7";
    }
    void extendedRegisters()
    {
        QFETCH(bool, pointPosition);
        QFETCH(QString, count);
        QFETCH(QString, amount);
        // Raw 72600 shows as 7,26 or 7 depending on the point setting, while raw 175000, which is
        // 17.5, shows as 18 in both forms, and raw 30000 shows as 3.
        device([](EmulatedDevice &d) {
            d.registers.cashEx[4227] = Currency::fromRaw(72600);
            d.registers.cashEx[4228] = Currency::fromRaw(175000); // 17.5 rounds away from zero
            d.registers.cashEx[4361] = Currency::fromRaw(30000);
        });
        Driver().setPointPosition(pointPosition);
        m_page->btnReadCashRegsEx->click();
        const QStringList lines = memoLines(m_page->Memo);
        // Extended registers run from 4096 to 4522, giving 427 lines after the header, so register
        // n sits at index 3 + n − 4096.
        QCOMPARE(lines.size(), 3 + 427);
        QCOMPARE(lines[1], " ДЕНЕЖНЫЕ РЕГИСТРЫ (К):");
        QCOMPARE(lines[3 + 4227 - 4096], registerLine(4227, "Расширенный денежный регистр 4227", amount));
        QCOMPARE(lines[3 + 4228 - 4096], registerLine(4228, "Расширенный денежный регистр 4228", count));
        QCOMPARE(lines[3 + 4361 - 4096], registerLine(4361, "Расширенный денежный регистр 4361", "3"));
        QCOMPARE(lines.last().left(6), " 4522.");
        QCOMPARE(world().calls(VelmoId::GetCashRegEx).size(), 427);
    }

    void failureEndsTheListWithItsLine()
    {
        // With register 3 missing, registers 0 to 2 are listed, and the failing read adds one
        // error line with its code and text.
        device([](EmulatedDevice &d) { d.registers.cash.remove(3); });
        m_page->btnReadCashRegs->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.size(), 3 + 3 + 1);
        QCOMPARE(lines.last(), "<Прервано в результате ошибки: 51 Некорректные параметры в команде>");
        QVERIFY(m_page->btnReadCashRegs->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    void stopDuringTheExtendedList()
    {
        bool checked = false;
        // The zero timer can only fire while the read loop processes events. It checks the buttons
        // mid-read and presses Stop, and checked proves that it ran.
        QTimer::singleShot(0, this, [&] {
            checked = true;
            QVERIFY(m_page->btnStop->isEnabled());
            QVERIFY(!m_page->btnReadCashRegs->isEnabled());
            m_page->btnStop->click();
        });
        m_page->btnReadCashRegsEx->click();
        QVERIFY(checked);
        const QStringList lines = memoLines(m_page->Memo);
        const int read = int(world().calls(VelmoId::GetCashRegEx).size());
        // Stop lands after at least one register and before the last, and the list ends with one
        // user-stop line.
        QVERIFY(read >= 1 && read < 427);
        QCOMPARE(lines.size(), 3 + read + 1);
        QCOMPARE(lines.last(), "<Прервано пользователем>");
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->btnReadCashRegsEx->isEnabled());
    }

    void countersSync_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("done") << 0;
        QTest::newRow("refused") << 2;
    }
    void countersSync()
    {
        QFETCH(int, code);
        // Both a success and a refusal with code 2 leave the memo text and the buttons as they
        // were, and the driver's result code is the scripted one.
        world().scriptResults(VelmoId::FNCountersSync, {code});
        m_page->Memo->setPlainText("old");
        m_page->btnFNCountersSync->click();
        QCOMPARE(world().callNames(), QStringList{"FNCountersSync"});
        QCOMPARE(Driver().ResultCode(), code);
        QCOMPARE(m_page->Memo->toPlainText(), "old");
        QVERIFY(m_page->btnReadCashRegs->isEnabled());
        QVERIFY(m_page->btnFNCountersSync->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }
};

QTEST_MAIN(TestFmCashTotalizer)
#include "tst_fmucashtotalizer.moc"
