/*
 * Tests TSlip, the fixed-width line buffer the reports print into. AddStr is checked for centred
 * and wrapped text, and AddPair both right-aligned and as a label column. Each data row gives a
 * width, an input and the exact lines expected.
 */
#include "slip.h"

#include <QtTest>

class TestSlip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addStr_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("centred title") << 40 << "ОТЧЕТ О РЕГИСТРАЦИИ" << true
                                       << QStringList{QString(10, ' ') + "ОТЧЕТ О РЕГИСТРАЦИИ"};
        // Width 10 and 3 characters leave 7 spare. Half of that, rounded down, gives 3 leading
        // blanks, and no blanks are added after the text.
        QTest::newRow("centred, odd room") << 10 << "abc" << true << QStringList{"   abc"};
        QTest::newRow("centred, longer than the width") << 4 << "abcdef" << true << QStringList{"abcdef"};
        // Empty centred text still adds a line of half the width in blanks, while empty uncentred
        // text adds no line.
        QTest::newRow("centred, empty") << 40 << "" << true << QStringList{QString(20, ' ')};
        QTest::newRow("wrapped") << 4 << "abcdefghij" << false << QStringList{"abcd", "efgh", "ij"};
        QTest::newRow("exact width") << 4 << "abcd" << false << QStringList{"abcd"};
        QTest::newRow("empty adds nothing") << 4 << "" << false << QStringList{};
        // A width of zero or below turns off both wrapping and centring, so the text stays on one
        // line.
        QTest::newRow("width 0: one line") << 0 << "abcdef" << false << QStringList{"abcdef"};
        QTest::newRow("negative width: one line") << -3 << "abcdef" << false << QStringList{"abcdef"};
        QTest::newRow("negative width, centred") << -3 << "abc" << true << QStringList{"abc"};
    }

    void addStr()
    {
        QFETCH(int, width);
        QFETCH(QString, text);
        QFETCH(bool, centred);
        QFETCH(QStringList, lines);
        TSlip slip(width);
        slip.AddStr(text, centred);
        QCOMPARE(slip.Lines(), lines);
    }

    void rightAlignedPair_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("value at the margin") << "Порт ОФД:" << "7777"
                                             << QStringList{"Порт ОФД:" + QString(27, ' ') + "7777"};
        const QString label(30, 'L');
        const QString value(10, 'V');
        // 30 + 10 fills the width exactly, yet one blank is still added. The 41 characters then
        // wrap at 40, which pushes the last V onto a second line.
        QTest::newRow("exactly the width: one blank, wrapped")
            << label << value << QStringList{label + " " + value.left(9), "V"};
        QTest::newRow("longer: one blank, wrapped")
            << label << QString(15, 'V') << QStringList{label + " " + QString(9, 'V'), QString(6, 'V')};
    }

    void rightAlignedPair()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(QStringList, lines);
        TSlip slip;
        slip.SetWidth(40);
        slip.SetRightAligned(true);
        slip.AddPair(label, value);
        QCOMPARE(slip.Lines(), lines);
        // In every row the first line is exactly 40 characters: padded, or cut by the wrap.
        QCOMPARE(slip.Lines().first().size(), 40);
    }

    // Not right-aligned, a pair is a label column: never wrapped.
    void labelColumn()
    {
        TSlip slip(10);
        // The label column is 24 wide. "РНМ ККТ:" (8) gets 16 blanks and then ": ". A longer label
        // gets no padding, and neither line wraps despite the slip width of 10.
        slip.SetWidth2(24);
        slip.AddPair("РНМ ККТ:", "0000000001010564");
        slip.AddPair2("A very long label beyond the column", "x");
        QCOMPARE(slip.Lines(), QStringList({"РНМ ККТ:" + QString(16, ' ') + ": 0000000001010564",
                                            "A very long label beyond the column: x"}));
        slip.Clear();
        QVERIFY(slip.Lines().isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSlip)
#include "tst_slip.moc"
