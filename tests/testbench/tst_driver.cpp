/*
 * Runs TDriver against the emulated device held by the VelmoWorld singleton and checks what
 * reaches that device. Each test first configures the device: it sets model parameters and fonts,
 * or scripts the result codes of the next calls. It then calls driver methods and inspects the
 * emulator's call log, which records each call's method id, the ordered property names written
 * before it and its input values, and its print log. Data-driven tests pair a _data function with
 * QFETCH and store the driver call under test as a std::function column. init resets the device
 * before every test, so no test relies on another's state.
 */
#include "DriverTest.h"
#include "Exceptions.h"
#include "VelmoEmulator.h"
#include "untDriver.h"

#include <QLocale>
#include <QTest>
#include <functional>

using Getter = std::function<QVariant(TDriver &)>;
// Registers the std::function type with Qt's metatype system so it can be a QTest column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(Getter)

class tst_Driver : public QObject
{
    Q_OBJECT

private:
    // Every TDriver in a test talks to this single emulated world, which is why a parameter set
    // here is seen by a driver built later.
    VelmoWorld &world() { return VelmoWorld::instance(); }
    // Stores value as model parameter number on the device, where TDriver reads it with a
    // ReadModelParamValue call.
    void setParam(int number, const QVariant &value)
    {
        world().withDevice({}, [&](EmulatedDevice *d) { d->setModelParam(number, value); });
    }
    void setFont(int number, int printWidth, int charWidth)
    {
        // Replaces the metrics of one font with the given print width and character width;
        // GetPrintStringWidth and PrintText derive characters per line from these.
        world().withDevice({}, [&](EmulatedDevice *d) { d->printing.fonts[number] = {printWidth, charWidth, 24}; });
    }

private Q_SLOTS:
    // Fixes the C locale so that number parsing and amount formatting do not depend on the machine
    // running the tests.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Runs before each test function, so parameters, fonts, scripted results and logs never carry
    // over between tests.
    void init() { DriverTest::resetDevice(); }

    void capabilityGetters_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("flag");
// Each row carries the getter wrapped to return a QVariant, the model parameter id it must read
// and whether its value is a flag; CapEJournal and GetCapEJournal both expect id 34.
#define FLAG(Name, Id) QTest::newRow(#Name) << Getter([](TDriver &d) { return QVariant(d.Name()); }) << Id << true;
#define NUMBER(Name, Id) QTest::newRow(#Name) << Getter([](TDriver &d) { return QVariant(d.Name()); }) << Id << false;
        FLAG(CapJrnSensor, 1) FLAG(CapJrnOpticalSensor, 2) FLAG(CapJrnLeverSensor, 3) FLAG(CapRecSensor, 4)
        FLAG(CapRecOpticalSensor, 5) FLAG(CapRecLeverSensor, 6) FLAG(CapSlpDocumentHiSensor, 7)
        FLAG(CapSlpDocumentLoSensor, 8) FLAG(CapCoverSensor, 9) FLAG(CapEKLZOverflowSensor, 10) FLAG(CapTaxCalc, 11)
        NUMBER(TaxCalcField, 12) FLAG(CapCashDrawerAsPresenter, 13) FLAG(CapCashDrawerSensor, 14)
        FLAG(CapPrsPaperInSensor, 15) FLAG(CapPrsPaperOutSensor, 16) FLAG(CapPresenter, 17)
        FLAG(CapPresenterCommands, 18) FLAG(CapBillAcceptor, 19) FLAG(CapSlip, 20) FLAG(CapNonfiscalDocument, 21)
        FLAG(CapJournal, 22) FLAG(CapTaxKeyboard, 23) NUMBER(Font1Width, 24) NUMBER(Font2Width, 25)
        FLAG(SwapLineBytes, 26) NUMBER(FirstDrawLine, 27) FLAG(CapDervalis, 28) NUMBER(InnDigitCount, 29)
        NUMBER(RnmDigitCount, 30) NUMBER(GetModelID, 32) FLAG(CapEJournal, 34) FLAG(GetCapEJournal, 34)
        FLAG(CapCutterPresent, 35) NUMBER(DefaultTaxPassword, 36) NUMBER(DefaultSysPassword, 37)
        NUMBER(LongRnmDigitCount, 38) NUMBER(LongSerialDigitCount, 39) FLAG(CapTaxPasswordLock, 40)
        FLAG(CapInnLeadingZeros, 41) FLAG(CapRnmLeadingZeros, 42) FLAG(CapAltProtocol, 44)
        FLAG(CapWrapNonFiscalString, 45) FLAG(CapWrapWithFontNonFiscapString, 46) FLAG(CapWrapFiscalString, 47)
        FLAG(CapWrapWithFontFiscalString, 48) FLAG(CapChiefCashier, 49) FLAG(CapLastPrintResult, 50)
        FLAG(CapLoadBlockGraphics, 51) FLAG(CapErrorDescription, 52) NUMBER(MaxCmdLength, 53)
        FLAG(CapPrintFlagsGraphics, 54) NUMBER(MaxLineWidth, 55) FLAG(CapSKNO, 57) FLAG(CapFN, 71)
        NUMBER(FSTableNumber, 72)
#undef FLAG
#undef NUMBER
    }

    // Each getter makes exactly one model-parameter read of its own identifier and reads it
    // as its kind.
    void capabilityGetters()
    {
        QFETCH(Getter, getter);
        QFETCH(int, id);
        QFETCH(bool, flag);
        TDriver d;
        // Two differing values per getter mean that a getter returning a constant or reading the
        // wrong id fails on at least one of them; numbers use 4321 and -7 so that the sign is
        // kept.
        for (const QVariant &value : flag ? QVariantList{true, false} : QVariantList{4321, -7}) {
            setParam(id, value);
            // Clearing the log after setParam leaves only the getter's own device calls to count.
            world().clearLog();
            QCOMPARE(getter(d), value);
            const QList<VelmoCall> log = world().callLog();
            QCOMPARE(log.size(), 1);
            QCOMPARE(log[0].method, int(VelmoId::ReadModelParamValue));
            QCOMPARE(log[0].input(VelmoId::ModelParamNumber).toInt(), id);
        }
        // A failed read ends the caller silently.
        world().scriptResults(VelmoId::ReadModelParamValue, {55});
        // The scripted result 55 makes the read fail, and the getter raises EAbort instead of
        // returning a value.
        QVERIFY_THROWS_EXCEPTION(EAbort, getter(d));
    }

    void paramConversions()
    {
        TDriver d;
        // Surrounding spaces are accepted, so " 42 " reads as 42.
        setParam(24, QStringLiteral(" 42 "));
        QCOMPARE(d.ReadIntParam(24), 42);
        setParam(24, QStringLiteral("4.5"));
        try {
            d.ReadIntParam(24);
            QFAIL("no conversion error");
        } catch (const EConvertError &e) {
            // The message quotes the raw parameter text, here "4.5", inside the Russian "is not an
            // integer" wording.
            QCOMPARE(e.message(), QStringLiteral("\"4.5\" не является целым числом"));
        }
        setParam(24, true);
        // A boolean value is not converted to an integer; it is rejected like any non-integer
        // text.
        QVERIFY_THROWS_EXCEPTION(EConvertError, d.ReadIntParam(24));
        // Only the boolean true counts as a set flag.
        setParam(71, 1);
        // The integer 1 is stored, not the boolean true, so the flag reads as unset.
        QCOMPARE(d.ReadBoolParam(71), false);
        setParam(71, true);
        QCOMPARE(d.ReadBoolParam(71), true);
    }

    void isModelType2_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("expected");
        // Model ids for which IsModelType2 must hold.
        for (int m : {16, 19, 20, 21, 27, 28, 29, 30, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 45, 46})
            QTest::addRow("%d", m) << m << true;
        // Ids that must not count, several of them next to ids in the true list (15, 17, 22, 31,
        // 37, 47) so that off-by-one ranges are caught.
        for (int m : {0, 15, 17, 22, 31, 37, 43, 44, 47})
            QTest::addRow("%d", m) << m << false;
    }

    void isModelType2()
    {
        QFETCH(int, model);
        QFETCH(bool, expected);
        // Parameter 32 is the one GetModelID reads, and it is set before the driver is built.
        setParam(32, model);
        TDriver d;
        QCOMPARE(d.IsModelType2(), expected);
    }

    void correctTableNumber()
    {
        setParam(72, 14);
        setParam(73, 15);
        TDriver d;
        // Tables 17 and 24 are returned unchanged.
        QCOMPARE(d.CorrectTableNumber(17), 17);
        QCOMPARE(d.CorrectTableNumber(24), 24);
        // Unchanged tables cost no device call at all.
        QVERIFY(world().callLog().isEmpty());
        // Table 18 is replaced by the value of parameter 72 (14) and table 19 by that of parameter
        // 73 (15), each by one read.
        QCOMPARE(d.CorrectTableNumber(18), 14);
        QCOMPARE(d.CorrectTableNumber(19), 15);
        const QList<VelmoCall> log = world().callLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].input(VelmoId::ModelParamNumber).toInt(), 72);
        QCOMPARE(log[1].input(VelmoId::ModelParamNumber).toInt(), 73);
    }

    void readTableIntOrder()
    {
        setParam(72, 2);
        TDriver d;
        // Table 18 first resolves through parameter 72 to table 2, and row 30, field 1 of table 2
        // holds 57 on the reset device.
        QCOMPARE(d.ReadTableInt(18, 30, 1), 57);
        const QList<VelmoCall> log = world().callLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].method, int(VelmoId::ReadModelParamValue));
        // RowNumber is written before the parameter lookup.
        QCOMPARE(log[0].writtenNames(), (QStringList{"RowNumber", "ModelParamNumber"}));
        QCOMPARE(log[1].method, int(VelmoId::ReadTable));
        // The table read therefore writes only the table and field number.
        QCOMPARE(log[1].writtenNames(), (QStringList{"TableNumber", "FieldNumber"}));
        QCOMPARE(log[1].input(VelmoId::TableNumber).toInt(), 2);
        // The row still reaches the read as 30 even though that call did not write it, because the
        // property kept its earlier value.
        QCOMPARE(log[1].input(VelmoId::RowNumber).toInt(), 30);
        QCOMPARE(log[1].input(VelmoId::FieldNumber).toInt(), 1);
    }

    void readTableStr()
    {
        TDriver d;
        QCOMPARE(d.ReadTableStr(2, 29, 2), QStringLiteral("АДМИНИСТРАТОР"));
        // Table 2 needs no parameter lookup, so a single call writes row, table and field.
        QCOMPARE(world().callLog().last().writtenNames(), (QStringList{"RowNumber", "TableNumber", "FieldNumber"}));
        // Row 31 does not exist: the read aborts and leaves the device's result code 93 readable.
        QVERIFY_THROWS_EXCEPTION(EAbort, d.ReadTableStr(2, 31, 2));
        QCOMPARE(d.ResultCode(), 93);
    }

    void readTableDef()
    {
        TDriver d;
        // Unlike ReadTableStr, a missing row yields the caller's default and no exception, while
        // the result code is still kept.
        QCOMPARE(d.ReadTableDef(2, 31, 1, -5), -5); // row absent: 93, no abort
        QCOMPARE(d.ResultCode(), 93);
        QCOMPARE(d.ReadTableDef(2, 30, 1, -5), 57);
        // Table 18 is read as table 18 itself, without a model parameter.
        setParam(72, 2);
        world().clearLog();
        // Even with parameter 72 set to 2, the read goes to table 18 row 1 field 4 directly, which
        // holds 0; ReadTableDef skips the table correction that ReadTableInt applies.
        QCOMPARE(d.ReadTableDef(18, 1, 4, -5), 0);
        const QList<VelmoCall> log = world().callLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].writtenNames(), (QStringList{"RowNumber", "TableNumber", "FieldNumber"}));
        QCOMPARE(log[0].input(VelmoId::TableNumber).toInt(), 18);
    }

    void writeTableInt()
    {
        TDriver d;
        d.setValueOfFieldString(QStringLiteral("999")); // an earlier text value must not win
        d.WriteTableInt(2, 7, 1, 1234);
        const VelmoCall call = world().callLog().last();
        QCOMPARE(call.method, int(VelmoId::WriteTable));
        // The text field is written first and the integer last, and the read-back below shows that
        // the earlier "999" did not override 1234.
        QCOMPARE(call.writtenNames(), (QStringList{"ValueOfFieldString", "TableNumber", "RowNumber", "FieldNumber", "ValueOfFieldInteger"}));
        QCOMPARE(d.ReadTableInt(2, 7, 1), 1234);
        // Writing to table 77 fails on the device, so the write aborts.
        QVERIFY_THROWS_EXCEPTION(EAbort, d.WriteTableInt(77, 1, 1, 1));
    }

    void tagOperations_data()
    {
        using Op = std::function<void(TDriver &)>;
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("method");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QVariantList>("values");
        // A fixed timestamp that the datetime rows must pass through unchanged.
        const QDateTime when(QDate(2025, 3, 1), QTime(10, 20, 30));
        // Per row: the call, the device method it must reach, the property names it writes in
        // order and their values; TagType is 0 for a byte, 7 for a string and 6 for a date and
        // time.
        QTest::newRow("AddTagByte") << Op([](TDriver &d) { d.AddTagByte(1125, 200); }) << int(VelmoId::FNAddTag)
                                    << QStringList{"TagNumber", "TagType", "TagValueInt"} << QVariantList{1125, 0, 200};
        QTest::newRow("AddTagStr") << Op([](TDriver &d) { d.AddTagStr(1057, QStringLiteral("текст")); }) << int(VelmoId::FNAddTag)
                                   << QStringList{"TagNumber", "TagType", "TagValueStr"} << QVariantList{1057, 7, QStringLiteral("текст")};
        QTest::newRow("AddTagUnixTime") << Op([when](TDriver &d) { d.AddTagUnixTime(1273, when); }) << int(VelmoId::FNAddTag)
                                        << QStringList{"TagNumber", "TagType", "TagValueDateTime"} << QVariantList{1273, 6, when};
        QTest::newRow("SendTagStr") << Op([](TDriver &d) { d.SendTagStr(1203, QStringLiteral("7701")); }) << int(VelmoId::FNSendTag)
                                    << QStringList{"TagNumber", "TagType", "TagValueStr"} << QVariantList{1203, 7, QStringLiteral("7701")};
        QTest::newRow("SendTagUnixTime") << Op([when](TDriver &d) { d.SendTagUnixTime(1273, when); }) << int(VelmoId::FNSendTag)
                                         << QStringList{"TagNumber", "TagType", "TagValueDateTime"} << QVariantList{1273, 6, when};
        QTest::newRow("SendTagStrOperation") << Op([](TDriver &d) { d.SendTagStrOperation(1191, QStringLiteral("x")); })
                                             << int(VelmoId::FNSendTagOperation) << QStringList{"TagNumber", "TagType", "TagValueStr"}
                                             << QVariantList{1191, 7, QStringLiteral("x")};
        QTest::newRow("SendTagUnixTimeOperation") << Op([when](TDriver &d) { d.SendTagUnixTimeOperation(1273, when); })
                                                  << int(VelmoId::FNSendTagOperation) << QStringList{"TagNumber", "TagType", "TagValueDateTime"}
                                                  << QVariantList{1273, 6, when};
        // An outer structure: begun at the root.
        QTest::newRow("BeginSTLVTag") << Op([](TDriver &d) { d.BeginSTLVTag(1223); })
                                      << int(VelmoId::FNBeginSTLVTag) << QStringList{"TagID", "TagNumber"}
                                      << QVariantList{0, 1223};
        // Sending a structure writes only its tag number, unlike BeginSTLVTag, which also writes
        // TagID.
        QTest::newRow("SendSTLVTag") << Op([](TDriver &d) { d.SendSTLVTag(1223); }) << int(VelmoId::FNSendSTLVTag)
                                     << QStringList{"TagNumber"} << QVariantList{1223};
        QTest::newRow("SendSTLVTagOperation") << Op([](TDriver &d) { d.SendSTLVTagOperation(1224); })
                                              << int(VelmoId::FNSendSTLVTagOperation) << QStringList{"TagNumber"} << QVariantList{1224};
    }

    void tagOperations()
    {
        using Op = std::function<void(TDriver &)>;
        QFETCH(Op, op);
        QFETCH(int, method);
        QFETCH(QStringList, written);
        QFETCH(QVariantList, values);
        TDriver d;
        // What the device makes of a lone tag is not the point here: it accepts it.
        world().scriptResults(method, {0});
        op(d);
        QList<VelmoCall> log = world().callLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, method);
        QCOMPARE(log[0].writtenNames(), written);
        // written holds name and value pairs in write order, so each value is matched against the
        // same position in the row's values.
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(log[0].written[i].second, values[i]);
        // A failure aborts silently.
        world().scriptResults(method, {3});
        // A scripted result of 3 makes the operation abort.
        QVERIFY_THROWS_EXCEPTION(EAbort, op(d));
        // The result code stays readable after the abort.
        QCOMPARE(d.ResultCode(), 3);
    }

    void amountToStr_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("point");
        QTest::addColumn<QString>("expected");
        // With the point set, amounts round half away from zero to two decimals; without it, they
        // are cut toward zero to whole units.
        QTest::newRow("rounds up") << "12.3456" << true << "12.35";
        QTest::newRow("whole units") << "12.3456" << false << "12";
        QTest::newRow("half away from zero") << "0.005" << true << "0.01";
        // As a double 2.675 is stored slightly below itself and would round to 2.67, so this row
        // shows that rounding uses the exact decimal value.
        QTest::newRow("exact where double is not") << "2.675" << true << "2.68";
        QTest::newRow("exact where double is not 2") << "1.005" << true << "1.01";
        QTest::newRow("negative half") << "-12.345" << true << "-12.35";
        // -0.0049 rounds to zero and prints without a minus sign, as does -0.9999 in whole units
        // below.
        QTest::newRow("negative below half") << "-0.0049" << true << "0.00";
        QTest::newRow("negative truncates toward zero") << "-7.9999" << false << "-7";
        QTest::newRow("below one unit") << "-0.9999" << false << "0";
        // The rounding carries through every digit: .9999 becomes 686.00.
        QTest::newRow("large") << "922337203685.9999" << true << "922337203686.00";
        QTest::newRow("zero") << "0" << true << "0.00";
    }

    void amountToStr()
    {
        QFETCH(QString, amount);
        QFETCH(bool, point);
        QFETCH(QString, expected);
        TDriver d;
        // true selects the two-decimal output.
        d.setPointPosition(point);
        QCOMPARE(d.AmountToStr(*Currency::parse(amount)), expected);
    }

    void getPrintStringWidth()
    {
        TDriver d;
        d.setPassword(1);
        d.setSysAdminPassword(30);
        // Font 2 of the reset device is 24 characters wide.
        QCOMPARE(d.GetPrintStringWidth(2), 24);
        QCOMPARE(d.Password(), 1);
        const VelmoCall call = world().callLog().last();
        QCOMPARE(call.method, int(VelmoId::GetFontMetrics));
        // The metrics call writes Password twice.
        QCOMPARE(call.writtenNames(), (QStringList{"Password", "SysAdminPassword", "Password", "FontType"}));
        // At the moment of the call Password holds 30, the system administrator value, while the
        // driver's Password() is back to 1 once the call returns.
        QCOMPARE(call.input(VelmoId::Password).toInt(), 30);
        QCOMPARE(call.input(VelmoId::FontType).toInt(), 2);

        setFont(2, 576, 0);
        // A character width of 0 gives no division and falls back to 40 characters.
        QCOMPARE(d.GetPrintStringWidth(2), 40);
        QCOMPARE(d.Password(), 1);
        setFont(2, 576, 7);
        // 576 / 7 = 82.28, so the width is cut to 82.
        QCOMPARE(d.GetPrintStringWidth(2), 82); // truncated

        world().scriptResults(VelmoId::GetFontMetrics, {-1});
        // When the metrics call fails, the driver aborts, and Password() is still 1 afterwards.
        QVERIFY_THROWS_EXCEPTION(EAbort, d.GetPrintStringWidth(2));
        QCOMPARE(d.Password(), 1);
    }

    void printTextChunks()
    {
        TDriver d;
        // Font 1 on the reset device holds 48 characters per line.
        const int w = d.GetPrintStringWidth(1);
        QCOMPARE(w, 48);
        // 48 a's, 48 b's and one c: two full lines and a one-character rest.
        const QString text = QString(w, QLatin1Char('a')) + QString(w, QLatin1Char('b')) + QStringLiteral("c");
        world().clearLog();
        d.PrintText(text, 1);
        // Each chunk of at most the line width goes out as its own PrintStringWithFont call with
        // the same font.
        QCOMPARE(world().printLog().size(), 3);
        const QList<VelmoPrinted> printed = world().printLog();
        QCOMPARE(printed[0].text, QString(w, QLatin1Char('a')));
        QCOMPARE(printed[1].text, QString(w, QLatin1Char('b')));
        QCOMPARE(printed[2].text, QStringLiteral("c"));
        QCOMPARE(printed[2].font, 1);
        QCOMPARE(world().calls(VelmoId::PrintStringWithFont).size(), 3);
        // The first call also carries the restored Password of the width query.
        QCOMPARE(world().calls(VelmoId::PrintStringWithFont)[0].writtenNames(),
                 (QStringList{"Password", "StringForPrinting", "FontType"}));
        // Later calls write only the string and the font.
        QCOMPARE(world().calls(VelmoId::PrintStringWithFont)[1].writtenNames(),
                 (QStringList{"StringForPrinting", "FontType"}));
    }

    void printTextLines()
    {
        TDriver d;
        // "\r\n" and "\n" both end a line, an empty line in between is printed as an empty string,
        // and the trailing newline adds no extra line.
        d.PrintText(QStringLiteral("one\r\n\r\nthree\n"), 2);
        QCOMPARE(world().withDevice({}, [](EmulatedDevice *dev) { return dev->printedTexts(); }),
                 (QStringList{"one", "", "three"}));
    }

    void printTextBusy_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("printed");
        QTest::addColumn<bool>("aborts");
        // Result codes 80 and 75 both count as busy and are retried up to five attempts in all;
        // after five busy answers the driver aborts, and the sixth scripted answer is never used.
        QTest::newRow("five busy answers") << QList<int>{80, 80, 75, 80, 80, 0} << 5 << 0 << true;
        // Only four answers are scripted, so the fifth attempt gets the device's normal reply and
        // prints.
        QTest::newRow("four busy, then success") << QList<int>{80, 75, 80, 80} << 5 << 1 << false;
        // Any other error code stops the retries at once: two attempts, then an abort.
        QTest::newRow("another error") << QList<int>{80, 3} << 2 << 0 << true;
    }

    void printTextBusy()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, attempts);
        QFETCH(int, printed);
        QFETCH(bool, aborts);
        TDriver d;
        world().scriptResults(VelmoId::PrintStringWithFont, answers);
        bool aborted = false;
        try {
            d.PrintText(QStringLiteral("short"), 1);
        } catch (const EAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, aborts);
        QCOMPARE(world().calls(VelmoId::PrintStringWithFont).size(), attempts);
        QCOMPARE(world().printLog().size(), printed);
    }

    void printTextWaitsOutABusyPrinter()
    {
        TDriver d;
        // The device itself answers busy twice before printing, without scripted results.
        world().withDevice({}, [](EmulatedDevice *dev) { dev->printing.busyAnswers = 2; });
        d.PrintText(QStringLiteral("short"), 1);
        // Two busy answers and one success make three calls and a single printed line.
        QCOMPARE(world().calls(VelmoId::PrintStringWithFont).size(), 3);
        QCOMPARE(world().withDevice({}, [](EmulatedDevice *dev) { return dev->printedTexts(); }), QStringList{"short"});
    }

    void printTextFontZeroLetsTheDriverWrap()
    {
        TDriver d;
        const QString text = QString(100, QLatin1Char('x'));
        // Font 0 hands the whole 100-character string to one PrintStringWithWrap call and leaves
        // the line splitting to the device.
        d.PrintText(text, 0);
        QCOMPARE(world().callNames(), QStringList{"PrintStringWithWrap"});
        QCOMPARE(world().callLog()[0].input(VelmoId::StringForPrinting).toString(), text);
        // The device wraps at 48 characters: 48 + 48 + 4 gives three printed lines.
        QCOMPARE(world().printLog().size(), 3); // 48 + 48 + 4
        world().scriptResults(VelmoId::PrintStringWithWrap, {80});
        // A busy answer on the wrap call is not retried, because a second attempt would get an
        // unscripted reply and succeed; the driver aborts.
        QVERIFY_THROWS_EXCEPTION(EAbort, d.PrintText(text, 0));
    }

    // A font whose metrics give no whole character per line still prints, 40 at a time.
    void printTextWithoutWidth_data()
    {
        QTest::addColumn<int>("printWidth");
        QTest::addColumn<int>("charWidth");
        // 576 / 1000 gives 0 whole characters per line, and -576 / 12 gives -48; both fall back to
        // 40.
        QTest::newRow("char wider than the line") << 576 << 1000;
        QTest::newRow("negative width") << -576 << 12;
    }

    void printTextWithoutWidth()
    {
        QFETCH(int, printWidth);
        QFETCH(int, charWidth);
        setFont(5, printWidth, charWidth);
        TDriver d;
        // 81 characters print as 40, 40 and 1.
        d.PrintText(QString(81, QLatin1Char('z')), 5);
        QCOMPARE(world().withDevice({}, [](EmulatedDevice *dev) { return dev->printedTexts(); }),
                 (QStringList{QString(40, QLatin1Char('z')), QString(40, QLatin1Char('z')), QStringLiteral("z")}));
    }

    void sendCommand()
    {
        TDriver d;
        d.setBinaryConversion(0);
        QCOMPARE(d.SendCommand(QByteArray::fromHex("101e000000")), 0);
        const VelmoCall call = world().callLog().last();
        QCOMPARE(call.method, int(VelmoId::ExchangeBytes));
        // BinaryConversion is written twice, and the exchange itself runs with the value 1, not
        // the 0 set just before.
        QCOMPARE(call.writtenNames(), (QStringList{"BinaryConversion", "BinaryConversion", "TransferBytes"}));
        QCOMPARE(call.input(VelmoId::BinaryConversion).toInt(), 1);
        // The bytes travel as upper-case hex pairs separated by spaces.
        QCOMPARE(call.input(VelmoId::TransferBytes).toString(), QStringLiteral("10 1E 00 00 00"));

        QByteArray answer;
        QCOMPARE(d.SendCommand(QByteArray::fromHex("fe e1 00 00 00 00"), answer), 0);
        // The overload with an answer parameter returns the device's reply bytes.
        QCOMPARE(answer, QByteArray::fromHex("fe00"));

        // The device's error comes back unchecked, with its answer.
        world().withDevice({}, [](EmulatedDevice *dev) { dev->exchangeAnswers.insert(QByteArray::fromHex("A0"), QByteArray::fromHex("A037")); });
        // The device's error 55 is returned as the result, not raised.
        QCOMPARE(d.SendCommand(QByteArray::fromHex("a0"), answer), 55);
        QCOMPARE(answer, QByteArray::fromHex("a037"));
        d.setComNumber(9);
        // Port 9 has no device, so the result is -1.
        QCOMPARE(d.SendCommand(QByteArray::fromHex("10"), answer), -1);
    }

    void creationFailureIsReportedAndRetried()
    {
        // Removing the registered class makes creation of the driver object fail.
        VelmoClassRegistry::unregisterClass(VelmoClassId);
        try {
            Driver();
            QFAIL("Driver() should raise");
        } catch (const Exception &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Ошибка создания объекта драйвера: ")), qPrintable(e.message()));
            // The message must carry detail after the fixed Russian prefix ("driver object
            // creation error: ").
            QVERIFY(e.message().size() > QStringLiteral("Ошибка создания объекта драйвера: ").size());
        }
        // A failed creation leaves no driver behind, so the next Driver() tries again.
        QVERIFY(!DriverExists());
        VelmoClassRegistry::restoreDefaults();
        TDriver &d = Driver();
        QVERIFY(DriverExists());
        // Once created, Driver() keeps returning the same object.
        QCOMPARE(&Driver(), &d);
    }

    void freeDriverStartsAfresh()
    {
        Driver().setTagNumber(1057);
        // FreeDriver destroys the shared instance.
        FreeDriver();
        QVERIFY(!DriverExists());
        // The next Driver() builds a new object, whose tag number is back to 0.
        QCOMPARE(Driver().TagNumber(), 0);
    }

    void twoDriverObjectsReachOneDevice()
    {
        TDriver a;
        TDriver b;
        a.WriteTableInt(1, 1, 1, 42);
        // Both objects reach the same emulated device, so b reads what a wrote.
        QCOMPARE(b.ReadTableInt(1, 1, 1), 42);
        b.setComNumber(2);
        // On port 2 there is no device: b gets its default -1, result code -1 and the description
        // "Нет связи" ("no connection").
        QCOMPARE(b.ReadTableDef(1, 1, 1, -1), -1);
        QCOMPARE(b.ResultCode(), -1);
        QCOMPARE(b.ResultCodeDescription(), QStringLiteral("Нет связи"));
        // The port change on b does not affect a, so the port is held by each driver object.
        QCOMPARE(a.ReadTableInt(1, 1, 1), 42);
    }
};

// Creates the Qt application object and runs every private slot of tst_Driver as a test, each
// _data function feeding its test.
QTEST_MAIN(tst_Driver)
#include "tst_driver.moc"
