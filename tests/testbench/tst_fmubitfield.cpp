// The bit-field editor pages of table 17: "Печать реквизитов" (field 12) and "Минимизация ЭФ"
// (field 28).
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuMinimizeEF.h"
#include "fmuPrintCheckAttributeParams.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace PageTest;

namespace {

// Any field other than the print attributes' ValueField gives the minimize page, so only the two
// fields listed in pages() are meaningful here.
std::unique_ptr<TBitFieldPage> createPage(int field)
{
    if (field == TfmPrintCheckAttributeParams::ValueField)
        return std::make_unique<TfmPrintCheckAttributeParams>();
    return std::make_unique<TfmMinimizeEF>();
}

// Looks only among the page's direct children for a box named chkBit followed by the bit number;
// null means the page has no box for that bit.
QCheckBox *box(TBitFieldPage &page, int bit)
{
    return page.findChild<QCheckBox *>(QStringLiteral("chkBit%1").arg(bit), Qt::FindDirectChildrenOnly);
}

// Scans all 32 bits and skips bits without a box, so the list holds the checked bits in ascending
// order.
QList<int> checkedBits(TBitFieldPage &page)
{
    QList<int> bits;
    for (int bit = 0; bit < 32; ++bit)
        if (QCheckBox *b = box(page, bit); b && b->isChecked())
            bits << bit;
    return bits;
}

} // namespace

class TestFmBitField : public QObject
{
    Q_OBJECT

    TempHome m_home;

    // Shared data columns for both pages. It is not a slot, so QtTest does not run it as a test;
    // each _data slot calls it instead.
    void pages()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("print attributes") << int(TfmPrintCheckAttributeParams::ValueField);
        QTest::newRow("minimize form") << int(TfmMinimizeEF::ValueField);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Error messages are dropped, so failures are judged only from call results and page
        // state.
        setExceptionDisplay([](const QString &) {});
    }

    void init() { resetDevice(); }

    void boxes()
    {
        TfmPrintCheckAttributeParams print;
        QCOMPARE(print.CheckBoxes.size(), 19);
        QCOMPARE(box(print, 7)->text(),
                 QStringLiteral(" (1102, 1103, 1104, 1105, 1106, 1107) Не печатать налог на весь чек целиком"));
        QCOMPARE(box(print, 1)->toolTip(), box(print, 0)->toolTip());
        QCOMPARE(box(print, 18)->toolTip(), QStringLiteral("Нет печатной формы."));

        TfmMinimizeEF minimize;
        QCOMPARE(minimize.CheckBoxes.size(), 9);
        for (int bit = 6; bit <= 9; ++bit)
            QVERIFY(!box(minimize, bit));
        QCOMPARE(box(minimize, 0)->text(), QStringLiteral("Не формировать тег 1048  \"Наименование пользователя\""));
        QCOMPARE(box(minimize, 5)->text(), QStringLiteral("Не формировать автоматически тег 1212 \"Признак предмета "
                                                          "расчета\" (только для ФФД 1.05)"));
    }

    void readDecomposes_data()
    {
        pages();
    }

    void readDecomposes()
    {
        QFETCH(int, field);
        // Bits 0, 5 and 12 make 1 + 32 + 4096 = 4129. The read must show that value and split it
        // back into those three boxes, reading table 17, row 1.
        setTableValue(17, field, quint32((1u << 0) | (1u << 5) | (1u << 12)));
        auto page = createPage(field);
        page->btnRead->click();
        const VelmoCall c = world().lastCall(VelmoId::ReadTable);
        QCOMPARE(c.input(VelmoId::TableNumber), QVariant(17));
        QCOMPARE(c.input(VelmoId::RowNumber), QVariant(1));
        QCOMPARE(c.input(VelmoId::FieldNumber), QVariant(field));
        QCOMPARE(page->edtValue->text(), QStringLiteral("4129"));
        QCOMPARE(checkedBits(*page), (QList<int>{0, 5, 12}));
    }

    void clickComposesAndSendsNothing_data()
    {
        pages();
    }

    void clickComposesAndSendsNothing()
    {
        QFETCH(int, field);
        auto page = createPage(field);
        // Each click recomposes the value on the page alone: bit 1 gives 2, bit 11 adds 2048, and
        // clearing bit 1 leaves 2048. No device call is made until Write.
        box(*page, 1)->click();
        QCOMPARE(page->edtValue->text(), QStringLiteral("2"));
        box(*page, 11)->click();
        QCOMPARE(page->edtValue->text(), QString::number(2 + 2048));
        box(*page, 1)->click();
        QCOMPARE(page->edtValue->text(), QStringLiteral("2048"));
        QCOMPARE(world().callNames(), QStringList());

        page->btnWrite->click();
        const VelmoCall c = world().lastCall(VelmoId::WriteTable);
        QCOMPARE(c.input(VelmoId::FieldNumber), QVariant(field));
        QCOMPARE(tableValue(17, field), QVariant(quint32(2048)));
    }

    void unknownBitsAreKept_data()
    {
        pages();
    }

    void unknownBitsAreKept()
    {
        QFETCH(int, field);
        // Bits 6..9 of field 28 and bits 19 and 31 of both fields have no box.
        const quint32 unknown = (field == TfmMinimizeEF::ValueField ? 0x3C0u : 0u) | (1u << 19) | (1u << 31);
        // 0x3C0 sets bits 6 to 9 (64 + 128 + 256 + 512). Clearing bit 0 removes only 1 from the
        // shown value, and Write sends back exactly the remaining bits, none of which has a box.
        setTableValue(17, field, quint32(unknown | 1u));
        auto page = createPage(field);
        page->btnRead->click();
        QCOMPARE(page->edtValue->text(), QString::number(unknown | 1u));
        box(*page, 0)->click();
        QCOMPARE(page->edtValue->text(), QString::number(unknown));
        page->btnWrite->click();
        QCOMPARE(tableValue(17, field), QVariant(unknown));
    }

    void allClearedWritesZero()
    {
        // 0x1C3F sets bits 0 to 5 and 10 to 12, which are exactly the minimize page's nine boxes,
        // so clearing every checked box must write 0.
        setTableValue(17, 28, quint32(0x1C3F));
        TfmMinimizeEF page;
        page.btnRead->click();
        for (QCheckBox *b : std::as_const(page.CheckBoxes))
            if (b->isChecked())
                b->click();
        page.btnWrite->click();
        QCOMPARE(tableValue(17, 28), QVariant(quint32(0)));
    }

    void failedReadKeepsTheBoxes()
    {
        TfmPrintCheckAttributeParams page;
        box(page, 3)->click();
        // Read answers 93, so the value 8 from the bit 3 click and its box stay. The failed write
        // with 51 is still recorded, and the buttons are enabled again.
        world().scriptResults(VelmoId::ReadTable, {93});
        page.btnRead->click();
        QCOMPARE(page.edtValue->text(), QStringLiteral("8"));
        QCOMPARE(checkedBits(page), QList<int>{3});
        world().scriptResults(VelmoId::WriteTable, {51});
        page.btnWrite->click();
        QCOMPARE(world().lastCall(VelmoId::WriteTable).resultCode, 51);
        QVERIFY(allButtonsEnabled(&page));
    }
};

QTEST_MAIN(TestFmBitField)
#include "tst_fmubitfield.moc"
