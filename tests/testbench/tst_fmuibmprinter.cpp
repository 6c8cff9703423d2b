// The IBM printer status and presenter pages.
#include "PageTest.h"
#include "VelmoEmulator.h"
#include "fmuIBMPrinter.h"
#include "fmuPresenter.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

class TestFmIBMPrinter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { resetDevice(); }

    void statusByteText_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // The value is shown in decimal and in upper-case hex without padding, followed by "h". So
        // 129 gives 0x81h and 0 gives 0x0h.
        QTest::newRow("129") << 129 << "Байт состояния 1: 129 = 0x81h";
        QTest::newRow("171 upper case") << 171 << "Байт состояния 1: 171 = 0xABh";
        QTest::newRow("zero") << 0 << "Байт состояния 1: 0 = 0x0h";
    }

    void statusByteText()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(TfmIBMPrinter::GetStatusByteText(1, value), text);
    }

    // Byte 1 of 129 marks only bits 0 and 7; the session year shows its low byte.
    void longStatusDecodesTheBytes()
    {
        device([](EmulatedDevice &d) {
            d.peripherals.ibmStatusBytes = {129, 0, 0, 0, 0, 5, 0, 0};
            // The year 2023 is 0x7E7, whose low byte 0xE7 is 231, hence the date 05.04.231. The
            // time fields 6, 7, 8 become 06:07:08.
            d.peripherals.ibmSessionStart = {2023, 4, 5, 6, 7, 8};
            // 0x09 sets two flag bits. The expected lines mark two flags, leave "Фискализирована"
            // unmarked, and print the flags in decimal as 9.
            d.peripherals.ibmFlags = 0x09;
        });
        TfmIBMPrinter page;
        page.show();
        page.btnLongStatus->click();
        const QStringList lines = memoLines(page.Memo);
        QVERIFY(lines.contains("05.04.231  Дата начала открытой смены"));
        QVERIFY(lines.contains("06:07:08   Время начала открытой смены"));
        // 30 is the default device's operator number.
        QVERIFY(lines.contains("30         Номер оператора"));
        QVERIFY(lines.contains("Флаги: 9"));
        QVERIFY(lines.contains("[x] Сериализована"));
        QVERIFY(lines.contains("[ ] Фискализирована"));
        QVERIFY(lines.contains("[x] Смена открыта"));
        const int start = lines.lastIndexOf("Байт состояния 1: 129 = 0x81h");
        QVERIFY(start > 0);
        // Each bit line is numbered byte.bit and follows its byte's header line, one line per bit
        // from 0 to 7.
        QCOMPARE(lines.mid(start + 1, 8),
                 (QStringList{"1.0 [x] Command complete", "1.1 [ ] Cash receipt right home position",
                              "1.2 [ ] Left home position", "1.3 [ ] Document right home position",
                              "1.4 [ ] Reserved. Always 0", "1.5 [ ] Ribbon cover open",
                              "1.6 [ ] Cash receipt print error", "1.7 [x] Command reject"}));
        // Byte 4 has no bit lines; byte 6 is followed by the line count note.
        const int byte4 = lines.lastIndexOf("Байт состояния 4: 0 = 0x0h");
        QCOMPARE(lines.at(byte4 + 1), QString(37, '-'));
        const int byte6 = lines.lastIndexOf("Байт состояния 6: 5 = 0x5h");
        QCOMPARE(lines.at(byte6 + 1), QStringLiteral("    Contains the current line count"));
        // The long status ends with a 37-dash rule.
        QCOMPARE(lines.last(), QString(37, '-'));
        QVERIFY(allButtonsEnabled(&page));
    }

    // Every count of the long status under its own name: the shift's number is no receipt count
    // nor the document's number.
    void longStatusNamesEachCount()
    {
        device([](EmulatedDevice &d) {
            d.fn.sessionNumber = 17;
            d.peripherals.ibmDocumentNumber = 41;
            d.peripherals.ibmLastSaleReceipt = 5;
            d.peripherals.ibmLastBuyReceipt = 6;
            d.peripherals.ibmLastReturnSaleReceipt = 7;
            d.peripherals.ibmLastReturnBuyReceipt = 8;
        });
        TfmIBMPrinter page;
        page.show();
        page.btnLongStatus->click();
        const QStringList lines = memoLines(page.Memo);
        QVERIFY(lines.size() > 9);
        // Each value is left-aligned in an 11-character column before its name: "17" is followed
        // by nine spaces, "5" by ten.
        QCOMPARE(lines.mid(3, 6), (QStringList{"17         Последняя закрытая смена", "41         Номер документа",
                                               "5          Количество чеков продаж", "6          Количество чеков покупок",
                                               "7          Количество чеков возврата продаж",
                                               "8          Количество чеков возврата покупок"}));
    }

    void shortStatus()
    {
        TfmIBMPrinter page;
        page.show();
        page.btnShortStatus->click();
        const QStringList lines = memoLines(page.Memo);
        QCOMPARE(lines.first(), QStringLiteral("Номер оператора: 30"));
        QVERIFY(lines.contains("[x] Буфер печати пуст"));
        // The short status writes 16 lines that hold the byte header text.
        QCOMPARE(lines.filter("Байт состояния").size(), 16);
    }

    void failedShortStatusLeavesTheMemoEmpty()
    {
        TfmIBMPrinter page;
        page.show();
        page.Memo->setPlainText("old");
        // Result code 1 makes GetShortIBMStatus fail. The memo that held "old" is cleared, not
        // kept.
        script(VelmoId::GetShortIBMStatus, {}, 1);
        page.btnShortStatus->click();
        QVERIFY(page.Memo->toPlainText().isEmpty());
        QVERIFY(allButtonsEnabled(&page));
    }

    void presenterOutputModes()
    {
        TfmPresenter page;
        page.show();
        page.btnOutputReceipt->click();
        page.btnRetainReceipt->click();
        page.btnOutputRetained->click();
        page.btnOpenScreen->click();
        // The three output buttons share OutputReceipt and differ only in ReceiptOutputType, sent
        // as 0, 1 and 2 in click order.
        QCOMPARE(world().callNames(), (QStringList{"OutputReceipt", "OutputReceipt", "OutputReceipt", "OpenScreen"}));
        QList<int> types;
        for (const VelmoCall &c : world().calls(VelmoId::OutputReceipt))
            types << c.input(VelmoId::ReceiptOutputType).toInt();
        QCOMPARE(types, (QList<int>{0, 1, 2}));
        // OpenScreen sets screenOpen on the emulated device, and CloseScreen clears it.
        QVERIFY(device([](EmulatedDevice &d) { return d.peripherals.screenOpen; }));
        page.btnCloseScreen->click();
        QVERIFY(!device([](EmulatedDevice &d) { return d.peripherals.screenOpen; }));
    }

    void presenterSensors()
    {
        TfmPresenter page;
        page.show();
        script(VelmoId::GetECRStatus, {{VelmoId::PresenterIn, true}, {VelmoId::PresenterOut, false}});
        page.btnGetStatus->click();
        // Each sensor line ends in [да] or [нет] according to its status flag.
        QCOMPARE(memoLines(page.Memo), (QStringList{"Бумага на входе в накопитель [да]",
                                                    "Бумага на выходе из накопителя [нет]"}));
        script(VelmoId::GetECRStatus, {}, 1);
        page.btnGetStatus->click();
        // A failed status call clears the memo and leaves the buttons enabled.
        QVERIFY(page.Memo->toPlainText().isEmpty());
        QVERIFY(allButtonsEnabled(&page));
    }
};

QTEST_MAIN(TestFmIBMPrinter)
#include "tst_fmuibmprinter.moc"
