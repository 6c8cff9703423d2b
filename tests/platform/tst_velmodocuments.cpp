/*
 * Drives a TVelmo driver against the emulated device held by VelmoWorld. Each test checks two
 * things: the result code the driver returns, and what the emulator recorded, such as printed
 * text, cuts, fed lines, modes, receipt tags and storage documents. The init slot resets the
 * registry and the world before every test. Each test then arranges device state through the
 * device helper, calls the driver directly or by name through dispatch, and reads emulator fields
 * back with the same helper. Drivers set to com number 99 exercise the paths where no device
 * answers.
 */
#include "Velmo.h"
#include "VelmoEmulator.h"

#include <QTest>
#include <QThread>

// The emulated device's documents, paper and printer work, and the driver's own calls: what the
// print, operation and connection pages rely on the device to do.
class tst_VelmoDocuments : public QObject
{
    Q_OBJECT

    VelmoWorld &world() { return VelmoWorld::instance(); }

    // Hands f the emulated device by reference through withDevice with an empty first argument and
    // returns whatever f returns, so one call can either change emulator state or read it.
    template <class F> auto device(F &&f)
    {
        return world().withDevice({}, [&](EmulatedDevice *d) { return f(*d); });
    }

    // Collects all text the emulator has printed since the last reset, in print order.
    QStringList printed() { return world().withDevice({}, [](EmulatedDevice *d) { return d->printedTexts(); }); }

    // Returns -1 when the status request fails. That way a comparison with a real mode such as 4,
    // 8 or 10 fails instead of reading an ECRMode left from an earlier request.
    int mode(TVelmo &v)
    {
        if (v.GetShortECRStatus() != 0)
            return -1;
        return v.ECRMode();
    }

private Q_SLOTS:
    // Without this reset, state set by one test, such as busyAnswers or an open receipt, would
    // leak into the next test.
    void init()
    {
        VelmoClassRegistry::restoreDefaults();
        world().reset();
    }

    // Each row names a method that is invoked by name, the properties set before the call, the
    // expected code, the expected printed lines and the cuts recorded. FinishDocument prints the
    // trailer only when FinishDocumentMode is true, yet it records one cut (false) either way.
    void printsWhatTheDeviceHolds_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("inputs");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<bool>>("cuts");
        const QStringList cliche{"ООО \"РОМАШКА\"", "г. Москва, ул. Лесная, 1"};
        const QStringList trailer{"СПАСИБО ЗА ПОКУПКУ"};
        QTest::newRow("cliche") << "PrintCliche" << QVariantMap() << 0 << cliche << QList<bool>();
        QTest::newRow("trailer") << "PrintTrailer" << QVariantMap() << 0 << trailer << QList<bool>();
        QTest::newRow("end with trailer") << "FinishDocument" << QVariantMap{{"FinishDocumentMode", true}} << 0
                                          << trailer << QList<bool>{false};
        QTest::newRow("end without trailer") << "FinishDocument" << QVariantMap{{"FinishDocumentMode", false}} << 0
                                             << QStringList() << QList<bool>{false};
        QTest::newRow("attribute") << "PrintAttribute"
                                   << QVariantMap{{"AttributeNumber", 255}, {"AttributeValue", "ИНН 7700"}} << 0
                                   << QStringList{"ИНН 7700"} << QList<bool>();
        // 256 is one past the largest accepted attribute number 255. It yields 51 and prints
        // nothing.
        QTest::newRow("attribute past 255") << "PrintAttribute"
                                            << QVariantMap{{"AttributeNumber", 256}, {"AttributeValue", "x"}} << 51
                                            << QStringList() << QList<bool>();
        // CutType true is recorded as a true cut and false as a false one, matching the row names
        // partial and full.
        QTest::newRow("partial cut") << "CutCheck" << QVariantMap{{"CutType", true}} << 0 << QStringList()
                                     << QList<bool>{true};
        QTest::newRow("full cut") << "CutCheck" << QVariantMap{{"CutType", false}} << 0 << QStringList()
                                  << QList<bool>{false};
    }

    // Properties go in by name through dispatch, the same path the invoked method reads them from,
    // so rows need no per-method setter code.
    void printsWhatTheDeviceHolds()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, inputs);
        QFETCH(int, code);
        QFETCH(QStringList, lines);
        QFETCH(QList<bool>, cuts);
        TVelmo v;
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
            v.dispatch().setProperty(it.key(), it.value());
        QCOMPARE(v.dispatch().invoke(method), code);
        QCOMPARE(printed(), lines);
        QCOMPARE(device([](EmulatedDevice &d) { return d.printing.cuts; }), cuts);
    }

    void busyPrinterPrintsNothing()
    {
        // One busy answer makes the first PrintCliche return 80 with nothing printed. The retry
        // then succeeds and prints both cliche lines, hence a size of 2.
        device([](EmulatedDevice &d) { d.printing.busyAnswers = 1; });
        TVelmo v;
        QCOMPARE(v.PrintCliche(), 80);
        QVERIFY(printed().isEmpty());
        QCOMPARE(v.PrintCliche(), 0);
        QCOMPARE(printed().size(), 2);
    }

    // Fed lines accumulate: 10 plus 2 gives 12. The zero request is rejected with 51 and adds
    // nothing to the count.
    void feedCountsTheLines()
    {
        TVelmo v;
        v.setStringQuantity(10);
        QCOMPARE(v.FeedDocument(), 0);
        v.setStringQuantity(2);
        QCOMPARE(v.FeedDocument(), 0);
        v.setStringQuantity(0);
        QCOMPARE(v.FeedDocument(), 51);
        QCOMPARE(device([](EmulatedDevice &d) { return d.printing.fedLines; }), 12);
    }

    // Closing with no open document gives 94. Opening moves to mode 8, and a second open gives 94.
    // Test while the document is open gives 74. Closing returns to mode 4. An open receipt also
    // blocks a new non-fiscal document with 74.
    void nonFiscalDocumentIsAnOpenDocument()
    {
        TVelmo v;
        QCOMPARE(v.CloseNonFiscalDocument(), 94);
        QCOMPARE(v.OpenNonfiscalDocument(), 0);
        QCOMPARE(mode(v), 8);
        QCOMPARE(v.OpenNonfiscalDocument(), 94);
        QCOMPARE(v.Test(), 74);
        QCOMPARE(v.CloseNonFiscalDocument(), 0);
        QCOMPARE(mode(v), 4);
        device([](EmulatedDevice &d) { d.receipt.open = true; });
        QCOMPARE(v.OpenNonfiscalDocument(), 74);
    }

    // A period of 100 is refused with 51 and the mode stays 4. A period of 5 starts the run in
    // mode 10 and is stored on the device. InterruptTest brings the mode back to 4.
    void testRunUntilInterrupted()
    {
        TVelmo v;
        v.setRunningPeriod(100);
        QCOMPARE(v.Test(), 51);
        QCOMPARE(mode(v), 4);
        v.setRunningPeriod(5);
        QCOMPARE(v.Test(), 0);
        QCOMPARE(mode(v), 10);
        QCOMPARE(v.ECRModeDescription(), "Тестовый прогон");
        QCOMPARE(device([](EmulatedDevice &d) { return d.status.testRunPeriod; }), 5);
        QCOMPARE(v.InterruptTest(), 0);
        QCOMPARE(mode(v), 4);
    }

    // With the device outside advanced mode 3, ContinuePrint gives 94. In mode 3 it returns 0 and
    // resets the advanced mode to 0, even with two busy answers queued, and a print afterwards
    // still returns 0.
    void continuePrintOnlyAfterPaperOut()
    {
        TVelmo v;
        QCOMPARE(v.ContinuePrint(), 94);
        device([](EmulatedDevice &d) {
            d.status.ecrAdvancedMode = 3;
            d.printing.busyAnswers = 2;
        });
        QCOMPARE(v.ContinuePrint(), 0);
        QCOMPARE(device([](EmulatedDevice &d) { return d.status.ecrAdvancedMode; }), 0);
        v.setStringForPrinting("строка");
        QCOMPARE(v.PrintString(), 0);
    }

    // Only the line printed while the journal ribbon was on is reprinted by operation 0. Operation
    // 1 empties the journal, so the next operation 0 adds nothing and the count stays 3. Operation
    // type 2 is refused with 51.
    void journalPrintedAndCleared()
    {
        TVelmo v;
        v.setUseJournalRibbon(true);
        v.setStringForPrinting("на обеих лентах");
        v.PrintString();
        v.setUseJournalRibbon(false);
        v.setStringForPrinting("только на чеке");
        v.PrintString();
        v.setOperationType(0);
        QCOMPARE(v.JournalOperation(), 0);
        QCOMPARE(printed(), (QStringList{"на обеих лентах", "только на чеке", "на обеих лентах"}));
        v.setOperationType(1);
        QCOMPARE(v.JournalOperation(), 0);
        v.setOperationType(0);
        QCOMPARE(v.JournalOperation(), 0);
        QCOMPARE(printed().size(), 3);
        v.setOperationType(2);
        QCOMPARE(v.JournalOperation(), 51);
    }

    // The standard device's last document, of which it keeps no print: its text, as a copy.
    void repeatPrintsTheLastDocument()
    {
        TVelmo v;
        v.setRequestDocumentType(0);
        v.setShowTagNumber(false);
        // Asks the storage for the text of its last document; splitting that text on newlines
        // gives the lines the copy must print after its heading.
        v.setDocumentNumber(device([](EmulatedDevice &d) { return d.fn.lastDocument(); }));
        QCOMPARE(v.FNGetDocumentAsString(), 0);
        const QStringList text = v.StringForPrinting().split('\n');
        QCOMPARE(v.RepeatDocument(), 0);
        QCOMPARE(printed(), QStringList{QStringLiteral("КОПИЯ")} + text);
        // With the storage emptied there is no document left to repeat, and the call returns 8.
        device([](EmulatedDevice &d) {
            d.fn.documents.clear();
        });
        QCOMPARE(v.RepeatDocument(), 8);
    }

    // The driver's own result needs no device behind it.
    void clearResultWithoutDevice()
    {
        // Beep fails with -1 because nothing answers on com number 99. ClearResult still returns 0
        // and resets the stored code and its description.
        TVelmo v;
        v.setComNumber(99);
        QCOMPARE(v.Beep(), -1);
        QCOMPARE(v.ClearResult(), 0);
        QCOMPARE(v.ResultCode(), 0);
        QCOMPARE(v.ResultCodeDescription(), "Ошибок нет");
    }

    // WaitConnection connects a driver that starts disconnected. WaitForCheckClose returns 0 at
    // once with no receipt open and 74 while one is open. A driver on com number 99 gets -1 and
    // stays disconnected.
    void waits()
    {
        TVelmo v;
        QVERIFY(!v.Connected());
        QCOMPARE(v.WaitConnection(), 0);
        QVERIFY(v.Connected());
        QCOMPARE(v.WaitForCheckClose(), 0);
        device([](EmulatedDevice &d) { d.receipt.open = true; });
        QCOMPARE(v.WaitForCheckClose(), 74);
        TVelmo nowhere;
        nowhere.setComNumber(99);
        QCOMPARE(nowhere.WaitConnection(), -1);
        QVERIFY(!nowhere.Connected());
    }

    void tlvTags_data()
    {
        QTest::addColumn<bool>("operation");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("tags");
        // 1192 = 04A8h, 1085 = 043Dh
        const QByteArray two = QByteArray::fromHex("a8040200") + "AB" + QByteArray::fromHex("3d040300") + "xyz";
        // Each tag is two little-endian bytes of number, then two of length, then the value. So a8
        // 04 02 00 gives tag 1192 with the two bytes AB.
        QTest::newRow("document") << false << two << 0 << QStringList{"1192 AB", "1085 xyz"};
        QTest::newRow("item") << true << two << 0 << QStringList{"1192 AB", "1085 xyz"};
        QTest::newRow("empty value") << false << QByteArray::fromHex("a8040000") << 0 << QStringList{"1192 "};
        // The declared length 3 runs past the two bytes present, so the call gives 51 and no tag
        // is kept. The next row fails the same way with only three bytes, fewer than a 4-byte
        // header.
        QTest::newRow("value cut short") << false << QByteArray::fromHex("a8040300") + "AB" << 51 << QStringList();
        QTest::newRow("header cut short") << true << QByteArray::fromHex("0102ab") << 51 << QStringList();
        // Empty data is refused with 2 rather than 51.
        QTest::newRow("nothing") << false << QByteArray() << 2 << QStringList();
    }

    void tlvTags()
    {
        QFETCH(bool, operation);
        QFETCH(QByteArray, data);
        QFETCH(int, code);
        QFETCH(QStringList, tags);
        TVelmo v;
        // Opens a receipt with one item through FNOperation, so FNSendTLVOperation has an item to
        // attach to. FNSendTLV attaches to the receipt itself.
        v.setCheckType(1);
        v.setPrice(Currency::fromRaw(10000));
        v.setQuantity(1);
        v.setTax1(1);
        QCOMPARE(v.FNOperation(), 0);
        v.setTLVData(data);
        QCOMPARE(operation ? v.FNSendTLVOperation() : v.FNSendTLV(), code);
        const EmuReceipt r = device([](EmulatedDevice &d) { return d.receipt; });
        QStringList taken;
        // Item tags are read from the last item and document tags from the receipt, matching which
        // call the row made.
        for (const EmuTag &t : operation ? r.items.last().tags : r.tags)
            taken << t.toString();
        QCOMPARE(taken, tags);
    }

    // With no receipt item, the item form is refused with 94, while the receipt-level form still
    // returns 0.
    void tlvOfAnItemNeedsAnItem()
    {
        TVelmo v;
        v.setTLVData(QByteArray::fromHex("a8040200") + "AB");
        QCOMPARE(v.FNSendTLVOperation(), 94);
        QCOMPARE(v.FNSendTLV(), 0);
    }

    // Each row gives a begin call, the current-document value the storage reports after it, and a
    // call that must bring that value back to 0. The last two rows end with a cancel or a device
    // reset instead of a build.
    void beginStepMakesTheCurrentDocument_data()
    {
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("end");
        QTest::newRow("open shift") << false << "FNBeginOpenSession" << 0x02 << "OpenSession";
        QTest::newRow("close shift") << true << "FNBeginCloseSession" << 0x08 << "PrintReportWithCleaning";
        QTest::newRow("close shift into the buffer") << true << "FNBeginCloseSession" << 0x08 << "PrintZReportInBuffer";
        QTest::newRow("settlement state") << false << "FNBeginCalculationStateReport" << 0x17
                                          << "FNBuildCalculationStateReport";
        QTest::newRow("close fiscal mode") << false << "FNBeginCloseFiscalMode" << 0x10 << "FNCloseFiscalMode";
        QTest::newRow("cancelled") << false << "FNBeginOpenSession" << 0x02 << "FNResetState";
        QTest::newRow("reset") << false << "FNBeginCalculationStateReport" << 0x17 << "ResetECR";
    }

    // A begun document is the storage's current one until it is built or cancelled.
    void beginStepMakesTheCurrentDocument()
    {
        QFETCH(bool, shiftOpen);
        QFETCH(QString, begin);
        QFETCH(int, current);
        QFETCH(QString, end);
        // The two close-shift rows start with the session open; every other row starts with it
        // closed.
        device([&](EmulatedDevice &d) { d.fn.sessionOpen = shiftOpen; });
        TVelmo v;
        QCOMPARE(v.dispatch().invoke(begin), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.FNCurrentDocument(), current);
        QCOMPARE(v.dispatch().invoke(end), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.FNCurrentDocument(), 0);
    }

    // Only a device with belarusModel set runs InitEEPROM: it returns 0 and table 1 field 1 holds
    // 1 afterwards. Any other device answers 55 and keeps the 42 written before the call.
    void eepromKeepsTheTables_data()
    {
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariant>("kept");
        QTest::newRow("model with an EEPROM") << true << 0 << QVariant(1u);
        QTest::newRow("any other model") << false << 55 << QVariant(42u);
    }

    void eepromKeepsTheTables()
    {
        QFETCH(bool, eeprom);
        QFETCH(int, code);
        QFETCH(QVariant, kept);
        device([&](EmulatedDevice &d) {
            d.service.belarusModel = eeprom;
            d.table(1)->setValue(1, 1, 42u);
        });
        TVelmo v;
        QCOMPARE(v.InitEEPROM(), code);
        QCOMPARE(device([](EmulatedDevice &d) { return d.table(1)->value(1, 1); }), kept);
    }

    // The description text is the one stored with result code 55.
    void countersSyncIsNotSupported()
    {
        TVelmo v;
        QCOMPARE(v.FNCountersSync(), 55);
        QCOMPARE(v.ResultCodeDescription(), "Команда не поддерживается в данной реализации");
    }

    // A window shows only on the user-interface thread; elsewhere the editor refuses at once.
    void tablesEditorOffTheWindowThread()
    {
        int code = 0;
        // The driver is built and used inside the worker, so ShowTablesDlg runs off the window
        // thread. The wait allows 10000 ms and fails the test if the thread has not finished by
        // then.
        QThread *worker = QThread::create([&code] {
            TVelmo v;
            code = v.ShowTablesDlg();
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(code, 94);
        TVelmo nowhere;
        nowhere.setComNumber(99);
        // On the window thread but with no device on com number 99, the editor gives -1 instead of
        // 94.
        QCOMPARE(nowhere.ShowTablesDlg(), -1);
    }
};

// QTEST_MAIN creates a GUI application object, which gives the editor test a window thread; the
// marking tests use the GUI-less form instead.
QTEST_MAIN(tst_VelmoDocuments)
#include "tst_velmodocuments.moc"
