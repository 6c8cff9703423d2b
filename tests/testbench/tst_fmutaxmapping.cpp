// The tax-rate mapping page: rows 1..10 of table 6, field 3.
#include "PageTest.h"
#include "VelmoEmulator.h"
#include "fmuTaxMapping.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

namespace {

// (row, value) of every WriteTable, in order, with the password given.
QStringList writes()
{
    // Builds one entry per WriteTable call in call order, formatted as
    // password:table/row/field=value; for example, a write of 11 to row 2 of table 6, field 3,
    // with password 57 reads "57:6/2/3=11".
    QStringList list;
    for (const VelmoCall &c : world().calls(VelmoId::WriteTable))
        list << QStringLiteral("%1:%2/%3/%4=%5")
                    .arg(c.input(VelmoId::Password).toInt())
                    .arg(c.input(VelmoId::TableNumber).toInt())
                    .arg(c.input(VelmoId::RowNumber).toInt())
                    .arg(c.input(VelmoId::FieldNumber).toInt())
                    .arg(c.input(VelmoId::ValueOfFieldInteger).toInt());
    return list;
}

// Reads what the emulator now holds in field 3 of the given row of table 6, so tests can check the
// device side of a write and not only the logged call.
int tableValue(int row)
{
    return device([row](EmulatedDevice &d) { return d.table(6)->value(row, 3).toInt(); });
}

} // namespace

class TestFmTaxMapping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { resetDevice(); }

    void readSelectsTheRate_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("selected");
        // Row 3 holds 3 and selects its own rate; 267 is 256 + 11, so it selects the same rate as
        // 11 and only the low byte counts; 0 and 13 leave the combo with no text.
        QTest::newRow("own rate") << 3 << "НДС 0%";
        QTest::newRow("22%") << 11 << "НДС 22%";
        QTest::newRow("low byte") << 267 << "НДС 22%";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("beyond the rates") << 13 << "";
    }

    void readSelectsTheRate()
    {
        QFETCH(int, value);
        QFETCH(QString, selected);
        TfmTaxMapping page;
        page.show();
        // Starts the combo at index 0 so an empty expected text proves the read cleared the
        // selection rather than leaving it alone.
        page.GetComboByIndex(3)->setCurrentIndex(0);
        device([value](EmulatedDevice &d) { d.table(6)->setValue(3, 3, quint32(value)); });
        page.btnRead->click();
        QCOMPARE(page.GetComboByIndex(3)->currentText(), selected);
        // Row 10 is not touched by the test, so its text comes from the reset emulator and shows
        // that all ten rows are filled by one read.
        QCOMPARE(page.GetComboByIndex(10)->currentText(), QStringLiteral("НДС 7/107"));
        QCOMPARE(world().calls(VelmoId::ReadTable).size(), 10);
        QCOMPARE(world().lastCall(VelmoId::ReadTable).input(VelmoId::TableNumber), QVariant(6));
    }

    void failedReadKeepsLaterRows()
    {
        TfmTaxMapping page;
        page.show();
        page.GetComboByIndex(5)->setCurrentIndex(11);
        // The fifth ReadTable returns 2: rows 1 to 4 are read, then the read stops, so row 5 keeps
        // index 11 and the buttons are enabled again.
        world().scriptResults(VelmoId::ReadTable, {0, 0, 0, 0, 2});
        page.btnRead->click();
        QCOMPARE(world().calls(VelmoId::ReadTable).size(), 5);
        QCOMPARE(page.GetComboByIndex(5)->currentIndex(), 11);
        QVERIFY(allButtonsEnabled(&page));
    }

    void defaultWritesEachKindOnItsOwnRate()
    {
        // Fills every row with 12 first, so each default value written must differ from what was
        // there.
        device([](EmulatedDevice &d) {
            for (int row = 1; row <= 10; ++row)
                d.table(6)->setValue(row, 3, quint32(12));
        });
        TfmTaxMapping page;
        page.show();
        page.btnDefault->click();
        QStringList expected;
        for (int row = 1; row <= 10; ++row) {
            // Each row gets its own number as its value, written with password 57.
            expected << QStringLiteral("57:6/%1/3=%1").arg(row);
            QCOMPARE(tableValue(row), row);
        }
        QCOMPARE(writes(), expected);
    }

    void writeReportsSuccess()
    {
        TfmTaxMapping page;
        page.show();
        page.btnRead->click();
        // Index 10 is written as 11, one above the index, which the check on the second write
        // shows.
        page.GetComboByIndex(2)->setCurrentIndex(10);
        page.GetComboByIndex(7)->setCurrentIndex(-1); // nothing selected writes 0
        Shown shown;
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.btnWrite->click();
        QVERIFY(shown.seen);
        QCOMPARE(shown.text, QStringLiteral("Успешно."));
        QCOMPARE(shown.icon, QMessageBox::Information);
        QCOMPARE(writes().size(), 10);
        QCOMPARE(writes().at(1), QStringLiteral("57:6/2/3=11"));
        QCOMPARE(writes().at(6), QStringLiteral("57:6/7/3=0"));
    }

    void failedWriteStopsAtItsRow()
    {
        TfmTaxMapping page;
        page.show();
        page.btnRead->click();
        // The fourth WriteTable returns 3; that write is still logged but no later row is sent,
        // and an error box is shown instead of success.
        world().scriptResults(VelmoId::WriteTable, {0, 0, 0, 3});
        Shown shown;
        answerMessageBox(&page, QMessageBox::Ok, &shown);
        page.btnWrite->click();
        QCOMPARE(shown.text, QStringLiteral("Ошибка записи."));
        QCOMPARE(shown.icon, QMessageBox::Critical);
        const QStringList sent = writes();
        QCOMPARE(sent.size(), 4);
        QCOMPARE(sent.last(), QStringLiteral("57:6/4/3=4"));
    }
};

QTEST_MAIN(TestFmTaxMapping)
#include "tst_fmutaxmapping.moc"
