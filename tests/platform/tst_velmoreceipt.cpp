#include "Velmo.h"
#include "VelmoEmulator.h"

#include <QTest>

namespace {

Currency money(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

} // namespace

// The emulated receipts: what the receipt pages rely on the device to do.
class tst_VelmoReceipt : public QObject
{
    Q_OBJECT

    VelmoWorld &world() { return VelmoWorld::instance(); }

    EmuReceipt receipt()
    {
        return world().withDevice({}, [](EmulatedDevice *d) { return d->receipt; });
    }

    int addItem(TVelmo &v, const char *price, double quantity, int checkType = 1)
    {
        v.setCheckType(checkType);
        v.setPrice(money(price));
        v.setQuantity(quantity);
        v.setTax1(1);
        v.setSumm1Enabled(false);
        return v.FNOperation();
    }

    Currency cashRegister(TVelmo &v, int number)
    {
        v.setRegisterNumber(number);
        return v.GetCashReg() == 0 ? v.ContentsOfCashRegister() : Currency::fromUnits(-1);
    }

    int lastDocument(TVelmo &v)
    {
        return v.FNGetStatus() == 0 ? v.DocumentNumber() : -1;
    }

    void setPayments(TVelmo &v, const char *cash, const char *cashless)
    {
        v.setSumm1(money(cash));
        v.setSumm2(money(cashless));
        for (auto setter : {&TVelmo::setSumm3, &TVelmo::setSumm4, &TVelmo::setSumm5, &TVelmo::setSumm6,
                            &TVelmo::setSumm7, &TVelmo::setSumm8, &TVelmo::setSumm9, &TVelmo::setSumm10,
                            &TVelmo::setSumm11, &TVelmo::setSumm12, &TVelmo::setSumm13, &TVelmo::setSumm14,
                            &TVelmo::setSumm15, &TVelmo::setSumm16})
            (v.*setter)(Currency());
        v.setTaxType(1);
    }

private Q_SLOTS:
    void init()
    {
        VelmoClassRegistry::restoreDefaults();
        world().reset();
        // Nothing sold yet: the non-clearable sums count from zero.
        world().withDevice({}, [](EmulatedDevice *d) {
            for (int type = 1; type <= 5; ++type)
                d->params.nonClearableEx[type] = QList<Currency>(type == 5 ? 4 : 16);
        });
    }

    // While a receipt is being formed every report, the shift's among them, answers that a receipt
    // is open: nothing is printed nor made, the receipt and the report buffer stay as they were.
    void reportsWaitForTheOpenReceipt_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("departments") << int(VelmoId::PrintDepartmentReport);
        QTest::newRow("x report") << int(VelmoId::PrintReportWithoutCleaning);
        QTest::newRow("close shift") << int(VelmoId::PrintReportWithCleaning);
        QTest::newRow("close shift into the buffer") << int(VelmoId::PrintZReportInBuffer);
        QTest::newRow("from the buffer") << int(VelmoId::PrintZReportFromBuffer);
        QTest::newRow("taxes") << int(VelmoId::PrintTaxReport);
        QTest::newRow("operation registers") << int(VelmoId::PrintOperationReg);
        QTest::newRow("cashiers") << int(VelmoId::PrintCashierReport);
        QTest::newRow("hourly") << int(VelmoId::PrintHourlyReport);
        QTest::newRow("wares") << int(VelmoId::PrintWareReport);
    }

    void reportsWaitForTheOpenReceipt()
    {
        QFETCH(int, method);
        const QStringList buffered{QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ")};
        world().withDevice({}, [&](EmulatedDevice *d) { d->reports.buffered = {buffered}; });
        TVelmo v;
        QCOMPARE(addItem(v, "25", 2), 0);
        const int documents = lastDocument(v);
        const qsizetype printed = world().printLog().size();
        QCOMPARE(v.velmoInvoke(method), 74);
        QCOMPARE(world().printLog().size(), printed);
        QCOMPARE(lastDocument(v), documents);
        QVERIFY(receipt().forming());
        QCOMPARE(receipt().items.size(), 1);
        const auto kept = world().withDevice({}, [](EmulatedDevice *d) { return d->reports.buffered; });
        QCOMPARE(kept, QList<QStringList>{buffered});
    }

    void receiptFromOpenToClose()
    {
        TVelmo v;
        v.setCheckType(0);
        QCOMPARE(v.OpenCheck(), 0);
        QCOMPARE(v.OpenCheck(), 74); // one at a time
        QCOMPARE(addItem(v, "10.50", 3), 0);
        v.setSumm1Enabled(true);
        v.setSumm1(money("5"));
        QCOMPARE(v.FNOperation(), 0); // the user's own item sum
        QCOMPARE(v.CheckSubTotal(), 0);
        QCOMPARE(v.Summ1(), money("36.5"));

        setPayments(v, "20", "16");
        QCOMPARE(v.FNCloseCheckEx(), 69); // too little
        setPayments(v, "0", "40");
        QCOMPARE(v.FNCloseCheckEx(), 77); // change is given in cash only: no card payment above the total
        QVERIFY(receipt().open);
        setPayments(v, "40", "0");
        QCOMPARE(v.FNCloseCheckEx4(), 0);
        QCOMPARE(v.Change(), money("3.5"));
        const int first = v.DocumentNumber();
        QVERIFY(first > 0);
        QVERIFY(v.FiscalSign() != 0);
        QVERIFY(!receipt().open);
        QCOMPARE(v.CheckSubTotal(), 94);
        QCOMPARE(v.FNCloseCheckEx(), 94);

        // An item opens a receipt of its own type; the next close is the next document.
        QCOMPARE(addItem(v, "1", 1, 4), 0);
        QCOMPARE(receipt().type, 3);
        QCOMPARE(addItem(v, "1", 1, 1), 94); // a sale in a purchase return
        setPayments(v, "1", "0");
        QCOMPARE(v.FNCloseCheckEx3(), 0);
        QCOMPARE(v.DocumentNumber(), first + 1);

        QCOMPARE(v.FNGetNonClearableSumm(), 0);
        QCOMPARE(v.Summ1(), money("36.5"));
        QCOMPARE(v.Summ2(), Currency());
        QCOMPARE(v.Summ4(), money("1"));
    }

    void cancelKeepsTheTotals()
    {
        TVelmo v;
        QCOMPARE(addItem(v, "2", 1), 0);
        QCOMPARE(v.SysAdminCancelCheck(), 0);
        QVERIFY(!receipt().open);
        QCOMPARE(v.FNGetNonClearableSumm(), 0);
        QCOMPARE(v.Summ1(), Currency());
    }

    void badItems_data()
    {
        QTest::addColumn<int>("checkType");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("quantity");
        QTest::newRow("receipt type 0") << 0 << "1" << 1.0;
        QTest::newRow("negative price") << 1 << "-1" << 1.0;
        QTest::newRow("no quantity") << 1 << "1" << 0.0;
    }

    void badItems()
    {
        QFETCH(int, checkType);
        QFETCH(QString, price);
        QFETCH(double, quantity);
        TVelmo v;
        QCOMPARE(addItem(v, price.toLatin1().constData(), quantity, checkType), 51);
        QVERIFY(!receipt().open);
    }

    // What the device cannot hold is refused whole: an item beyond the total a receipt holds, a
    // payment beyond it, a department's register that would overflow.
    void beyondWhatTheDeviceHolds()
    {
        TVelmo v;
        const Currency most = EmuRegisters::Capacity; // 10995116277.75
        QCOMPARE(most, money("10995116277.75"));
        v.setCheckType(1);
        v.setPrice(most);
        v.setQuantity(1);
        v.setTax1(1);
        v.setSumm1Enabled(false);
        v.setDepartment(2);
        QCOMPARE(v.FNOperation(), 0);
        v.setPrice(money("0.01"));
        QCOMPARE(v.FNOperation(), 72);
        QCOMPARE(receipt().items.size(), 1);
        setPayments(v, "0", "0");
        v.setSumm1(most + money("0.01"));
        QCOMPARE(v.FNCloseCheckEx(), 72);
        setPayments(v, "10995116277.75", "10995116277.75"); // the card pays it all, the cash is change
        QCOMPARE(v.FNCloseCheckEx(), 0);
        QCOMPARE(v.Change(), most);

        // A second such receipt in the shift: the department's register would overflow.
        const EmuRegisters before = world().withDevice({}, [](EmulatedDevice *d) { return d->registers; });
        v.setPrice(most);
        QCOMPARE(v.FNOperation(), 0);
        setPayments(v, "0", "10995116277.75");
        QCOMPARE(v.FNCloseCheckEx(), 102);
        QVERIFY(receipt().open);
        const EmuRegisters after = world().withDevice({}, [](EmulatedDevice *d) { return d->registers; });
        QCOMPARE(after.cash, before.cash);
        QCOMPARE(after.operation, before.operation);
        QCOMPARE(v.SysAdminCancelCheck(), 0);
    }

    void nestedStructures()
    {
        TVelmo v;
        QCOMPARE(addItem(v, "1", 1), 0);
        v.setTagNumber(1260);
        QCOMPARE(v.FNBeginSTLVTag(), 0);
        const int outer = v.TagID();
        v.setTagNumber(1261);
        QCOMPARE(v.FNBeginSTLVTag(), 0); // inside the open one
        const int inner = v.TagID();
        QVERIFY(inner != outer);
        v.setTagNumber(1262);
        v.setTagType(7);
        v.setTagValueStr("030");
        QCOMPARE(v.FNAddTag(), 0);
        QCOMPARE(v.FNSendSTLVTagOperation(), 94); // only the root is sent
        v.setTagID(outer);
        v.setTagNumber(1212);
        v.setTagType(0);
        v.setTagValueInt(33);
        QCOMPARE(v.FNAddTag(), 0);
        QCOMPARE(v.FNSendSTLVTagOperation(), 0);
        const EmuReceipt r = receipt();
        QCOMPARE(r.items.last().tags.size(), 1);
        QCOMPARE(r.items.last().tags.first().toString(), QStringLiteral("1260{1261{1262 030}; 1212 33}"));
        QVERIFY(r.structures.isEmpty());
        QCOMPARE(v.FNAddTag(), 94); // sent: nothing to add to
    }

    void tagValuesChecked()
    {
        TVelmo v;
        v.setTagNumber(1057);
        v.setTagType(0);
        v.setTagValueInt(256);
        QCOMPARE(v.FNSendTag(), 51);
        v.setTagType(8);
        QCOMPARE(v.FNSendTag(), 51);
        v.setTagType(9);
        v.setTagValueBin(QByteArray::fromHex("00FF"));
        QCOMPARE(v.FNSendTag(), 0);
        QCOMPARE(receipt().tags.last().value.toByteArray(), QByteArray::fromHex("00FF"));
        v.setTagType(7);
        QCOMPARE(v.FNSendTagOperation(), 94); // no item to bind it to
    }

    void tagDescription()
    {
        TVelmo v;
        v.setTagNumber(1224);
        QCOMPARE(v.FNGetTagDescription(), 0);
        QCOMPARE(v.TagType(), 8);
        QCOMPARE(v.TagDescription(), QStringLiteral("Данные поставщика"));
        v.setTagNumber(1178);
        QCOMPARE(v.FNGetTagDescription(), 0);
        QCOMPARE(v.TagType(), 6);
        QCOMPARE(v.TagValueLength(), 4);
        v.setTagNumber(9999);
        QCOMPARE(v.FNGetTagDescription(), 8);
    }

    // A receipt begun while its shift was within its 24 hours cannot be finished after them: the
    // device refuses the close, another item and the build of a begun correction receipt (22),
    // archives and counts nothing, keeps the document being formed, and is left with the
    // shift-closing report once it is cancelled. At 24 hours exactly the receipt still closes.
    void shiftRunsOutWhileAReceiptIsOpen_data()
    {
        QTest::addColumn<bool>("correction"); // a correction receipt begun, else a receipt with an item
        QTest::addColumn<int>("secondsAfter"); // after the shift's opening
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("code");
        const int day = 24 * 3600;
        QTest::newRow("closed at 24 hours") << false << day << int(VelmoId::FNCloseCheckEx) << 0;
        QTest::newRow("closed after 24 hours") << false << day + 60 << int(VelmoId::FNCloseCheckEx) << 22;
        QTest::newRow("an item after 24 hours") << false << day + 60 << int(VelmoId::FNOperation) << 22;
        QTest::newRow("correction built after 24 hours") << true << day + 60 << int(VelmoId::FNBuildCorrectionReceipt2) << 22;
    }
    void shiftRunsOutWhileAReceiptIsOpen()
    {
        QFETCH(bool, correction);
        QFETCH(int, secondsAfter);
        QFETCH(int, method);
        QFETCH(int, code);
        const QDateTime opened(QDate(2026, 6, 1), QTime(12, 0));
        world().withDevice({}, [&](EmulatedDevice *d) { d->status.clock = opened; });
        TVelmo v;
        if (correction)
            QCOMPARE(v.FNBeginCorrectionReceipt(), 0); // opens the shift
        else
            QCOMPARE(addItem(v, "25", 2), 0);
        const int documents = lastDocument(v);
        const Currency sales = cashRegister(v, EmuRegisters::Receipts);
        const Currency drawer = cashRegister(v, EmuRegisters::CashInDrawer);
        world().withDevice({}, [&](EmulatedDevice *d) { d->status.clock = opened.addSecs(secondsAfter); });

        setPayments(v, "50", "0");
        v.setCorrectionType(0);
        v.setCalculationSign(1);
        int result = -1;
        switch (method) {
        case VelmoId::FNCloseCheckEx: result = v.FNCloseCheckEx(); break;
        case VelmoId::FNOperation: result = addItem(v, "1", 1); break;
        case VelmoId::FNBuildCorrectionReceipt2: result = v.FNBuildCorrectionReceipt2(); break;
        }
        QCOMPARE(result, code);
        if (code == 0)
            return;
        QCOMPARE(lastDocument(v), documents);
        QCOMPARE(cashRegister(v, EmuRegisters::Receipts), sales);
        QCOMPARE(cashRegister(v, EmuRegisters::CashInDrawer), drawer);
        QVERIFY(receipt().forming());
        QCOMPARE(receipt().items.size(), correction ? 0 : 1);
        QCOMPARE(v.PrintReportWithCleaning(), 74); // the receipt first
        QCOMPARE(v.SysAdminCancelCheck(), 0);
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        QCOMPARE(lastDocument(v), documents + 1);
    }

    // Rounding to the ruble takes the kopecks off the total before the payments are checked: a
    // card may pay no more than the rounded total (change is given in cash only), cash may pay
    // more and gets change.
    void roundingChecksPaymentsAgainstTheRoundedTotal_data()
    {
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("change");
        QTest::newRow("card pays the total before rounding") << "0" << "100.45" << 77 << "";
        QTest::newRow("card pays the rounded total") << "0" << "100" << 0 << "0";
        QTest::newRow("cash pays the total before rounding") << "100.45" << "0" << 0 << "0.45";
        QTest::newRow("card and cash, change from the cash") << "1" << "99.50" << 0 << "0.50";
        QTest::newRow("short of the rounded total") << "99.99" << "0" << 69 << "";
    }
    void roundingChecksPaymentsAgainstTheRoundedTotal()
    {
        QFETCH(QString, cash);
        QFETCH(QString, card);
        QFETCH(int, code);
        QFETCH(QString, change);
        TVelmo v;
        QCOMPARE(addItem(v, "100.45", 1), 0);
        const int documents = lastDocument(v);
        const Currency drawer = cashRegister(v, EmuRegisters::CashInDrawer);
        setPayments(v, cash.toLatin1().constData(), card.toLatin1().constData());
        v.setRoundingSumm(45);
        QCOMPARE(v.FNCloseCheckEx(), code);
        if (code != 0) {
            QVERIFY(receipt().open);
            QCOMPARE(lastDocument(v), documents);
            QCOMPARE(cashRegister(v, EmuRegisters::CashInDrawer), drawer);
            return;
        }
        QCOMPARE(v.Change(), money(change.toLatin1().constData()));
        QCOMPARE(cashRegister(v, EmuRegisters::Receipts), money("100"));
        QCOMPARE(cashRegister(v, EmuRegisters::CashInDrawer) - drawer, money(cash.toLatin1().constData()) - v.Change());
        v.setDocumentNumber(v.DocumentNumber());
        QCOMPARE(v.FNFindDocument(), 0);
        QCOMPARE(v.Summ1(), money("100"));
    }

    void correctionReceipts()
    {
        TVelmo v;
        v.setCorrectionType(0);
        v.setCalculationSign(1);
        v.setTaxType(8);
        v.setSumm1(money("10"));
        QCOMPARE(v.FNBuildCorrectionReceipt2(), 2); // not begun
        QCOMPARE(v.FNBeginCorrectionReceipt(), 0);
        v.setTagNumber(1179);
        v.setTagType(7);
        v.setTagValueStr("П-1");
        QCOMPARE(v.FNSendTag(), 0);
        v.setTaxType(3);
        QCOMPARE(v.FNBuildCorrectionReceipt3(), 51); // one tax system
        v.setTaxType(8);
        QCOMPARE(v.FNBuildCorrectionReceipt3(), 0);
        QVERIFY(v.DocumentNumber() > 0);
        QVERIFY(v.ReceiptNumber() > 0);
        QCOMPARE(receipt().lastTags.size(), 1);
        v.setDocumentNumber(v.DocumentNumber());
        QCOMPARE(v.FNFindDocument(), 0);
        QCOMPARE(v.DocumentType(), 31);

        v.setCheckType(2);
        QCOMPARE(v.FNBuildCorrectionReceipt(), 51);
        v.setCheckType(3);
        QCOMPARE(v.FNBuildCorrectionReceipt(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_VelmoReceipt)
#include "tst_velmoreceipt.moc"
