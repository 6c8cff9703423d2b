/*
 * Tests the page that reads every operational register into its memo. The cases cover how a pair
 * of 16-bit registers becomes one 32-bit total, and how the pairing changes with the
 * fiscal-storage model flag. They also cover the three ways the list can end: on a missing
 * register, on another driver error, or on the user's stop, and the state of the read and stop
 * buttons afterwards. Each test slot hands set-up and tear-down to a PageFixture, which holds the
 * page, the temporary home and the collected error messages.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuWorkTotalizer.h"
#include "untDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {

QString registerLine(int number, const QString &value, const QString &name = {})
{
    // Builds the expected memo line: the number right-aligned in three columns, a point, the name
    // padded to 50 characters, then " : " and the value. A register without a name of its own gets
    // "Операционный регистр N".
    return QStringLiteral(" %1.%2 : %3")
        .arg(number, 3)
        .arg((name.isEmpty() ? QStringLiteral("Операционный регистр %1").arg(number) : name).leftJustified(50), value);
}

// The list's line of a register, or an empty text when it has none.
QString lineOf(const QStringList &lines, int number)
{
    // The number is padded to the same three columns as in registerLine, so " 5." and " 15." can
    // never match each other's lines.
    const QString head = QStringLiteral(" %1.").arg(number, 3);
    for (const QString &l : lines)
        if (l.startsWith(head))
            return l;
    return {};
}

} // namespace

class TestFmWorkTotalizer : public QObject
{
    Q_OBJECT

    PageFixture<TfmWorkTotalizer> m_fixture;
    // These are references into the fixture, so the tests use its members directly. m_page refers
    // to the fixture's pointer itself, so it always sees whichever page the fixture holds at that
    // moment.
    TempHome &m_home = m_fixture.home;
    TfmWorkTotalizer *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

private Q_SLOTS:
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void controls()
    {
        QCOMPARE(m_page->windowTitle(), "Операционные регистры");
        QCOMPARE(m_page->btnReadAll->text(), "Прочитать все");
        QCOMPARE(m_page->btnStop->text(), "Прервать");
        QVERIFY(!m_page->btnStop->isEnabled());
        QVERIFY(m_page->Memo->isReadOnly());
    }

    // Pairs of 16-bit registers give a 32-bit total on the line of the second; the first of a
    // pair has no line.
    void pairTotals_data()
    {
        QTest::addColumn<bool>("capFN");
        QTest::addColumn<int>("alone");      // listed on its own
        QTest::addColumn<int>("first");      // never listed
        QTest::addColumn<int>("second");     // carries the total
        // With fiscal storage, 196 and 197 form a pair and 195 stands alone. With fiscal memory,
        // the pair is 195 and 196, and 199 stands alone. Registers 185 and 186 form a pair in both
        // rows.
        QTest::newRow("fiscal storage") << true << 195 << 196 << 197;
        QTest::newRow("fiscal memory") << false << 199 << 195 << 196;
    }
    void pairTotals()
    {
        QFETCH(bool, capFN);
        QFETCH(int, alone);
        QFETCH(int, first);
        QFETCH(int, second);
        setModelParam(ModelParam::CapFN, capFN);
        device([&](EmulatedDevice &d) {
            // Register 185 is the low half and 186 the high half, so the total is 2 * 65536 +
            // 0x1234 = 131072 + 4660 = 135732, as checked at the line of 186.
            d.registers.operation[185] = 0x1234;
            d.registers.operation[186] = 0x0002;
            d.registers.operation[alone] = 77;
            d.registers.operation[first] = 0x10005; // only the low 16 bits count
            d.registers.operation[second] = 0x8001; // a high part from 0x8000 makes the total negative
        });
        m_page->btnReadAll->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.mid(0, 3), (QStringList{"", " ОПЕРАЦИОННЫЕ РЕГИСТРЫ:", QLatin1Char(' ') + QString(54, '-')}));
        // The memo holds the three heading lines plus one line per register of the 256, less the
        // three registers that get no line of their own.
        QCOMPARE(lines.size(), 3 + 256 - 3);
        QCOMPARE(lineOf(lines, 185), QString());
        QCOMPARE(lineOf(lines, 186), registerLine(186, "2 (Total: 135732)"));
        QCOMPARE(lineOf(lines, alone), registerLine(alone, "77"));
        QCOMPARE(lineOf(lines, first), QString());
        // Low 5 and high 0x8001 give 0x80010005, read as a signed 32-bit int. That is negative,
        // while the register itself is shown as 32769.
        QCOMPARE(lineOf(lines, second), registerLine(second, QStringLiteral("32769 (Total: %1)").arg(int(0x80010005))));
        QCOMPARE(lineOf(lines, 0), registerLine(0, "0", "Количество продаж в 1 отдел"));
        // After filling the memo, the page puts the cursor back at its start.
        QCOMPARE(m_page->Memo->textCursor().position(), 0);
    }

    void listEndsAtTheLastRegisterWithoutAnErrorLine()
    {
        setModelParam(ModelParam::CapFN, false);
        device([](EmulatedDevice &d) {
            // With registers 200 to 255 missing, the read of 200 fails. The list ends quietly at
            // 199, with no error line.
            for (int n = 200; n <= 255; ++n)
                d.registers.operation.remove(n);
        });
        m_page->btnReadAll->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.last(), registerLine(199, "3"));
        // Registers 0 to 199 are 200 successful reads; the failing read of 200 makes 201.
        QCOMPARE(world().calls(VelmoId::GetOperationReg).size(), 201);
        QVERIFY(m_page->btnReadAll->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }

    // Between the two registers of a pair: the pair gives no line.
    void listEndingInsideAPair()
    {
        setModelParam(ModelParam::CapFN, true);
        device([](EmulatedDevice &d) {
            // Register 197 is missing, which leaves 196 as the first half of a pair whose second
            // half never comes. So neither gets a line, and the list ends at 195, which stands
            // alone.
            for (int n = 197; n <= 255; ++n)
                d.registers.operation.remove(n);
        });
        m_page->btnReadAll->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.last(), registerLine(195, "6"));
        QCOMPARE(lineOf(lines, 196), QString());
    }

    void otherFailureEndsWithItsLine()
    {
        // The first ten reads run the device's normal handler. The eleventh returns -1, which is
        // not a missing register, so the memo ends with the three headings, ten register lines and
        // one error line giving the code and its description.
        VelmoScriptStep ok;
        ok.runHandler = true;
        for (int i = 0; i < 10; ++i)
            world().scriptStep(VelmoId::GetOperationReg, ok);
        world().scriptResults(VelmoId::GetOperationReg, {-1});
        m_page->btnReadAll->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.size(), 3 + 10 + 1);
        QCOMPARE(lines.last(), "<Прервано в результате ошибки: -1 Нет связи>");
    }

    void stop()
    {
        // The zero-delay timer fires only once the read loop lets events run, so Stop is clicked
        // while the click on "Прочитать все" has not yet returned. The loop then ends with the
        // stopped line before all 256 reads.
        QTimer::singleShot(0, this, [&] { m_page->btnStop->click(); });
        m_page->btnReadAll->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.last(), "<Прервано пользователем>");
        QVERIFY(world().calls(VelmoId::GetOperationReg).size() < 256);
        QVERIFY(m_page->btnReadAll->isEnabled());
        QVERIFY(!m_page->btnStop->isEnabled());
    }
};

QTEST_MAIN(TestFmWorkTotalizer)
#include "tst_fmuworktotalizer.moc"
