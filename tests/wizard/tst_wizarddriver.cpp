// The wizard's driver access: its error text, logical tables through model parameters, the
// optional reads, the format version, and the registration's writes, calls, busy repeats and
// cancel on failure, checked on the emulated device's call log.

#include "Exceptions.h"
#include "WizardTest.h"
#include "untRegParams.h"
#include "untWizardDriver.h"

#include <QtTest>

using namespace WizardTest;

namespace {

// What the registration pages would have collected.
TRegParams filledParams()
{
    // FirstTime and NewFN keep the values TRegParams gives them; the tests that pass this value to
    // Fiscalize unchanged expect FNBuildReregistrationReport, so those values make it a
    // re-registration.
    TRegParams p;
    p.INN = QStringLiteral("7707083893");
    p.RNM = QStringLiteral("0000000001012345");
    p.User = QStringLiteral("ООО Ромашка");
    p.Cashier = QStringLiteral("Старший кассир Иванов");
    p.Address = QStringLiteral("Москва, ул. Ленина, 1");
    p.OFDName = QStringLiteral("ОФД Пример");
    p.OFDUrl = QStringLiteral("ofd.example");
    p.OFDINN = QStringLiteral("7704211201");
    p.TaxOfficeURL = QStringLiteral("www.nalog.gov.ru");
    p.PayPlace = QStringLiteral("Магазин");
    p.SenderEmail = QStringLiteral("shop@example.org");
    p.TaxSystem = 0x01;
    p.WorkMode = 0x04; // automatic
    p.WorkModeEx = 0x10;
    p.AutomatNumber = QStringLiteral("A-17");
    p.Agent = 0x04;
    // Format version code 4. Only code 2 writes the agent signs, so fiscalize expects table 18
    // field 16 to stay 0 with this value.
    p.FFD = 4;
    p.ReasonCode = 3;
    // This value is above 65535 and has its top bit set. reasonsCheckedFirst narrows the field's
    // maximum to 0xFFFF so that this value fails the check.
    p.ReasonCodesEx = 0x80000005u;
    p.OFDEnabled = true;
    p.OFDServer = QStringLiteral("k-server.example");
    p.OFDPort = 21101;
    p.ServerKM = QStringLiteral("km.example");
    p.PortKM = 7790;
    // A 12-digit number that Fiscalize sends as tag 1203 with type 7. agentWithFormatVersion2
    // clears it, and then no FNSendTag call is made for it.
    p.CashierINN = QStringLiteral("500100732259");
    return p;
}

// Only these method names count as the registration's own calls. Table reads and writes, metrics
// and model reads are dropped, so each comparison sees just the report sequence.
const QStringList Registration = {"FNBeginRegistrationReport", "FNSendTag", "WaitForPrinting",
                                  "FNBuildRegistrationReport", "FNBuildReregistrationReport", "FNCancelDocument"};

// The registration's own calls, in order.
QStringList registrationCalls()
{
    QStringList names;
    // The filter keeps the log's order and its repeats, so busyAnswersAreRepeated can count each
    // retried call.
    for (const QString &name : world().callNames())
        if (Registration.contains(name))
            names << name;
    return names;
}

} // namespace

class WizardDriverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Each slot starts from a fresh wizard and a fresh device log.
        resetWizard();
        // Clears any clock a slot installed, as aStuckDeviceIsBounded does, so a failed slot
        // cannot leave a fake clock behind for the next one.
        SetBusyClock({});
    }

    void getDriverHoldsTheExchangeOnce()
    {
        QVERIFY(!DriverExists());
        // The first GetDriver creates the driver with the exchange suspended.
        GetDriver();
        QVERIFY(Driver().OFDExchangeSuspended());
        Driver().setOFDExchangeSuspended(false);
        // A second GetDriver keeps the existing driver and does not suspend again, so the flag set
        // to false above stays false.
        GetDriver();
        QVERIFY(!Driver().OFDExchangeSuspended());
    }

    void checkResultRaisesTheCodeAndText()
    {
        // A zero code passes without an exception.
        CheckResult(0);
        // The scripted 93 comes back from ReadTable as its code. The message then joins "Ошибка
        // 93, " with the driver's description of that same result.
        script(VelmoId::ReadTable, {}, 93);
        const int code = Driver().ReadTable();
        try {
            CheckResult(code);
            QFAIL("no exception");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Ошибка 93, ") + Driver().ResultCodeDescription());
            QVERIFY(!Driver().ResultCodeDescription().isEmpty());
        }
    }

    void logicalTables_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("param");
        // Each row pairs a logical table with the model parameter that holds its number. The
        // emulated model answers 40 + table, so table 18 maps to 58.
        QTest::newRow("18") << 18 << 72;
        QTest::newRow("19") << 19 << 73;
        QTest::newRow("24") << 24 << 75;
    }

    void logicalTables()
    {
        QFETCH(int, table);
        QFETCH(int, param);
        setModelParam(param, 40 + table);
        QCOMPARE(MapTableNumber(table), 40 + table);
        QCOMPARE(world().lastCall(VelmoId::ReadModelParamValue).input(VelmoId::ModelParamNumber), QVariant(param));
        // Without the table in this model: a clear error, never table 0.
        setModelParam(param, 0);
        try {
            MapTableNumber(table);
            QFAIL("no exception");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Таблица %1 не поддерживается данной моделью ККТ").arg(table));
        }
        // Table 17 has no pairing: it is returned unchanged and the device is not asked, which the
        // empty log shows.
        world().clearLog();
        QCOMPARE(MapTableNumber(17), 17);
        QVERIFY(world().callNames().isEmpty());
    }

    void readsThroughTheMappedTable()
    {
        // Parameter 72 set to 13 sends logical table 18 to physical table 13, where field 21 reads
        // 0.
        setModelParam(72, 13);
        QCOMPARE(ReadTableInt(18, 1, 21), 0);
        const VelmoCall c = world().lastCall(VelmoId::ReadTable);
        QCOMPARE(c.input(VelmoId::TableNumber), QVariant(13));
        QCOMPARE(c.input(VelmoId::FieldNumber), QVariant(21));
        // Mapping 18 back to itself reads table 18's own field 13.
        setModelParam(72, 18);
        QCOMPARE(ReadTableStr(18, 1, 13), QStringLiteral("www.nalog.gov.ru"));
    }

    void optionalReads()
    {
        // Field 40 does not exist in table 19. The optional reads give an empty string and 0
        // instead of throwing.
        QCOMPARE(ReadTableStrOpt(19, 1, 40), QString());
        QCOMPARE(ReadTableIntOpt(19, 1, 40), 0);
        // An existing field still reads its emulated value.
        QCOMPARE(ReadTableIntOpt(19, 1, 2), 7777);
        // A failing result code is not swallowed by the optional read. A missing field through the
        // plain read also throws.
        script(VelmoId::ReadTable, {}, 2);
        QVERIFY_THROWS_EXCEPTION(Exception, ReadTableStrOpt(19, 1, 1));
        QVERIFY_THROWS_EXCEPTION(Exception, ReadTableStr(19, 1, 40));
    }

    void writeTableValueFollowsTheFieldType()
    {
        // WriteTableValue chooses the property from the field's type. The integer field 19/2
        // stores 21101 as an unsigned value.
        WriteTableValue(19, 1, 2, 21101);
        QCOMPARE(world().lastCall(VelmoId::WriteTable).writtenNames().last(), QStringLiteral("ValueOfFieldInteger"));
        QCOMPARE(tableValue(19, 2), QVariant(21101u));
        // Field 24/1 is a string, so the number 42 is written as the text "42".
        WriteTableValue(24, 1, 1, 42);
        QCOMPARE(world().lastCall(VelmoId::WriteTable).writtenNames().last(), QStringLiteral("ValueOfFieldString"));
        QCOMPARE(tableValue(24, 1), QVariant(QStringLiteral("42")));
    }

    // A failed read of the capability is "not that model", whatever value an earlier read left.
    void dervalisCapability()
    {
        QVERIFY(!IsDervalisModel());
        setModelParam(28, true);
        QVERIFY(IsDervalisModel());
        QVERIFY(IsDervalisDevice());
        // The read fails with -30, while ModelParamValue still holds true from the read before.
        // IsDervalisModel must go by the result code and not by that stale value.
        script(VelmoId::ReadModelParamValue, {}, -30);
        QVERIFY(Driver().ModelParamValue().toBool());
        QVERIFY(!IsDervalisModel());
        setModelParam(28, 1); // a number is not the value true
        QVERIFY(!IsDervalisModel());
        // The model check compares ModelID itself: 19 passes and 16 does not.
        setModelParam(ModelParam::ModelID, 19);
        QVERIFY(IsModel19());
        setModelParam(ModelParam::ModelID, 16);
        QVERIFY(!IsModel19());
    }

    void formatVersion_data()
    {
        QTest::addColumn<bool>("dervalis");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("field3");
        // Without the Dervalis flag, the code goes to table 17 field 17, and field 3 changes to
        // the code only for code 2. The Dervalis model writes to table 10 field 29, turns code 1
        // into 0, and leaves 17/3 at its seeded 7.
        QTest::newRow("code 0: no format field") << false << 0 << 17 << 17 << 0 << 7;
        QTest::newRow("code 2 with the format field") << false << 2 << 17 << 17 << 2 << 2;
        QTest::newRow("Dervalis code 1 as 0") << true << 1 << 10 << 29 << 0 << 7;
        QTest::newRow("Dervalis code 4") << true << 4 << 10 << 29 << 4 << 7;
    }

    void formatVersion()
    {
        QFETCH(bool, dervalis);
        QFETCH(int, code);
        QFETCH(int, table);
        QFETCH(int, field);
        QFETCH(int, written);
        QFETCH(int, field3);
        setModelParam(28, dervalis);
        // Both fields are seeded with a non-zero value, so a write of 0 is visible and an
        // untouched field keeps 7.
        setTableValue(17, 3, 7u);
        setTableValue(10, 29, 9u);
        WriteFFDVersion(code);
        QCOMPARE(tableValue(table, field).toInt(), written);
        QCOMPARE(tableValue(17, 3).toInt(), field3);
        // ReadFFDVersion reads table 10 field 4 on the Dervalis model and table 17 field 17
        // otherwise. Seeding 3 there shows which field it reads.
        setTableValue(dervalis ? 10 : 17, dervalis ? 4 : 17, 3u);
        QCOMPARE(ReadFFDVersion(), 3);
    }

    void fiscalize_data()
    {
        QTest::addColumn<bool>("dervalis");
        QTest::addColumn<bool>("firstTime");
        QTest::addColumn<bool>("newFN");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("reportType");
        QTest::addColumn<int>("reason");
        // The rows pair the flags with the report built and the report type given to
        // FNBeginRegistrationReport. On the Dervalis model a new storage is built with
        // FNBuildReregistrationReport, with reason 1.
        QTest::newRow("registration") << false << true << false << "FNBuildRegistrationReport" << 0 << 3;
        QTest::newRow("re-registration") << false << false << false << "FNBuildReregistrationReport" << 2 << 3;
        QTest::newRow("new storage") << false << false << true << "FNBuildRegistrationReport" << 1 << 1;
        QTest::newRow("Dervalis registration") << true << true << false << "FNBuildRegistrationReport" << 0 << 3;
        QTest::newRow("Dervalis new storage") << true << false << true << "FNBuildReregistrationReport" << 1 << 1;
        QTest::newRow("Dervalis re-registration") << true << false << false << "FNBuildReregistrationReport" << 2 << 3;
    }

    void fiscalize()
    {
        QFETCH(bool, dervalis);
        QFETCH(bool, firstTime);
        QFETCH(bool, newFN);
        QFETCH(QString, report);
        QFETCH(int, reportType);
        QFETCH(int, reason);
        setModelParam(28, dervalis);
        // A registration, also with a new storage, goes to a storage not yet registered.
        if (firstTime || newFN)
            device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        TRegParams p = filledParams();
        p.FirstTime = firstTime;
        p.NewFN = newFN;
        if (dervalis)
            p.WorkMode = 0x08; // not automatic: the emulated table 16 holds the network settings
        Fiscalize(p);

        // The device metrics are read with a timeout of 10000.
        QCOMPARE(world().lastCall(VelmoId::GetDeviceMetrics).input(VelmoId::Timeout), QVariant(10000));
        // Table 18 fields 7 to 15 hold these texts in this order: field 7 has User and field 15
        // has SenderEmail.
        const QStringList texts = {p.User, p.Cashier, p.Address, p.OFDName, p.OFDUrl,
                                   p.OFDINN, p.TaxOfficeURL, p.PayPlace, p.SenderEmail};
        for (int field = 7; field <= 15; ++field)
            QCOMPARE(tableValue(18, field).toString(), texts[field - 7]);
        QCOMPARE(tableValue(19, 1).toString(), p.OFDServer);
        QCOMPARE(tableValue(19, 2).toInt(), p.OFDPort);
        QCOMPARE(tableValue(19, 5).toString(), p.ServerKM);
        QCOMPARE(tableValue(19, 6).toInt(), p.PortKM);
        // The Dervalis model sets 10/32 to 1 and puts the extended work mode and reasons in table
        // 13. The others use table 18 and table 24 for the machine number. A first registration
        // writes reasons as 0.
        if (dervalis) {
            QCOMPARE(tableValue(10, 32).toInt(), 1);
            QCOMPARE(tableValue(13, 21).toInt(), int(p.WorkModeEx));
            QCOMPARE(tableValue(13, 22).toUInt(), firstTime ? 0u : p.ReasonCodesEx);
        } else {
            QCOMPARE(tableValue(10, 32).toInt(), 0);
            QCOMPARE(tableValue(18, 21).toInt(), int(p.WorkModeEx));
            QCOMPARE(tableValue(24, 1).toString(), p.AutomatNumber);
            QCOMPARE(tableValue(18, 22).toUInt(), firstTime ? 0u : p.ReasonCodesEx);
            QCOMPARE(tableValue(18, 16).toInt(), 0); // the agent field only for format version code 2
        }

        // The four calls come in this order and nothing else: no cancel follows a report that
        // succeeded.
        QCOMPARE(registrationCalls(),
                 QStringList({"FNBeginRegistrationReport", "FNSendTag", "WaitForPrinting", report}));
        QCOMPARE(world().lastCall(VelmoId::FNBeginRegistrationReport).input(VelmoId::ReportTypeInt), QVariant(reportType));
        const VelmoCall tag = world().lastCall(VelmoId::FNSendTag);
        QCOMPARE(tag.input(VelmoId::TagNumber), QVariant(1203));
        QCOMPARE(tag.input(VelmoId::TagValueStr), QVariant(p.CashierINN));
        QCOMPARE(tag.input(VelmoId::TagType), QVariant(7));
        // The built report is the last call in the whole log, so nothing is sent to the device
        // after it.
        const VelmoCall built = world().callLog().last();
        QCOMPARE(built.methodName(), report);
        QCOMPARE(built.input(VelmoId::INN), QVariant(p.INN));
        QCOMPARE(built.input(VelmoId::KKTRegistrationNumber), QVariant(p.RNM));
        QCOMPARE(built.input(VelmoId::TaxType), QVariant(int(p.TaxSystem)));
        QCOMPARE(built.input(VelmoId::WorkMode), QVariant(int(p.WorkMode)));
        QCOMPARE(built.input(VelmoId::RegistrationReasonCode), QVariant(reason));
    }

    // A value against its field as the device states it (here table 19, field 1).
    void fieldWriteProblem_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("isString");
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("problem");
        const QString longer = QStringLiteral("Текст в поле \"Поле\" длиннее 4 символов");
        const auto range = [](qint64 min, qint64 max) {
            return QStringLiteral("Значение в поле \"Поле\" должно быть от %1 до %2").arg(min).arg(max);
        };
        // The largest 4-byte unsigned value; it still fits because the bounds are kept as quint32.
        const qint64 u32 = 0xFFFFFFFFll;
        // One byte per letter in the device's code page, though UTF-8 takes two.
        QTest::newRow("Cyrillic at the size") << int(TFieldWrite::Str) << true << 4 << 0ll << 0ll << "ЖЖЖЖ" << 0ll << "Поле" << "";
        QTest::newRow("text one over") << int(TFieldWrite::Str) << true << 4 << 0ll << 0ll << "ЖЖЖЖЖ" << 0ll << "Поле" << longer;
        // A Value into a string field is written as text. 12345 has 5 characters, one over the
        // size of 4.
        QTest::newRow("number as text") << int(TFieldWrite::Value) << true << 4 << 0ll << 0ll << "" << 12345ll << "Поле" << longer;
        QTest::newRow("number at the maximum") << int(TFieldWrite::Value) << false << 2 << 0ll << 65535ll << "" << 65535ll << "Поле" << "";
        QTest::newRow("number one over") << int(TFieldWrite::Value) << false << 2 << 0ll << 65535ll << "" << 65536ll << "Поле" << range(0, 65535);
        QTest::newRow("below the minimum") << int(TFieldWrite::Value) << false << 1 << 1ll << 99ll << "" << 0ll << "Поле" << range(1, 99);
        QTest::newRow("negative") << int(TFieldWrite::Value) << false << 2 << 0ll << 65535ll << "" << -1ll << "Поле" << range(0, 65535);
        // The driver's bounds are signed integers: 4-byte fields reach past them.
        QTest::newRow("4-byte maximum") << int(TFieldWrite::Int) << false << 4 << 0ll << u32 << "" << u32 << "Поле" << "";
        // Text that is not a number, written into a numeric field, is reported with that field's
        // range.
        QTest::newRow("text not a number") << int(TFieldWrite::Str) << false << 1 << 0ll << 1ll << "A-17" << 0ll << "Поле" << range(0, 1);
        // With min and max both 0, the range comes from the size: 2 bytes give 0 to 65535, so
        // 65536 fails.
        QTest::newRow("no range stated") << int(TFieldWrite::Value) << false << 2 << 0ll << 0ll << "" << 65536ll << "Поле" << range(0, 65535);
        // With an empty caption, the message uses the device's own name for the field.
        QTest::newRow("the device's name") << int(TFieldWrite::Str) << true << 4 << 0ll << 0ll << "ЖЖЖЖЖ" << 0ll << ""
                                           << "Текст в поле \"Сервер\" длиннее 4 символов";
    }

    void fieldWriteProblem()
    {
        QFETCH(int, kind);
        QFETCH(bool, isString);
        QFETCH(int, size);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QFETCH(QString, caption);
        QFETCH(QString, problem);
        device([&](EmulatedDevice &d) {
            // Index 0 of table 19 is field 1, the field that the TFieldWrite below targets.
            VelmoField &f = d.tables[19].fields[0];
            f.isString = isString;
            f.size = size;
            f.min = quint32(min);
            f.max = quint32(max);
        });
        // The fields are, in order: kind, table 19, row 1, field 1, text, number, caption.
        const TFieldWrite w{TFieldWrite::TKind(kind), 19, 1, 1, text, number, caption};
        QCOMPARE(FieldWriteProblem(w), problem);
        // The log is cleared first, so the check after a failure sees only the writes made by
        // WriteFields.
        world().clearLog();
        try {
            // The first write is valid. When the second fails, neither is written: WriteFields
            // checks all of them before writing any.
            WriteFields({TFieldWrite::str(18, 7, QStringLiteral("ООО Лютик")), w});
            QVERIFY(problem.isEmpty());
        } catch (const Exception &e) {
            QCOMPARE(e.message(), problem + QStringLiteral("\nВ ККТ ничего не записано."));
            QVERIFY(world().calls(VelmoId::WriteTable).isEmpty());
        }
    }

    // The extended reasons, written once the report is begun, are checked with the values before
    // it: none of them is written, and no report is begun.
    void reasonsCheckedFirst()
    {
        // Index 21 is field 22 of table 18, the reasons field, which is narrowed to 0xFFFF.
        device([](EmulatedDevice &d) { d.tables[18].fields[21].max = 0xFFFF; });
        try {
            Fiscalize(filledParams()); // a re-registration with reasons 0x80000005
            QFAIL("no exception");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Значение в поле \"Коды причин перерегистрации\" должно быть от 0 до 65535\n"
                                                 "В ККТ ничего не записано."));
        }
        QVERIFY(world().calls(VelmoId::WriteTable).isEmpty());
        QVERIFY(registrationCalls().isEmpty());
    }

    // The registration number and the taxpayer numbers go in with the report, not into a table,
    // and are checked with the table values before anything is written: a number the device
    // cannot take is named with its limit, and neither a table is written nor a report begun.
    void numbersCheckedFirst_data()
    {
        QTest::addColumn<QString>("rnm");
        QTest::addColumn<QString>("inn");
        QTest::addColumn<QString>("cashierInn");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("problems");
        const QString rnm = QStringLiteral("В поле \"РНМ\" должно быть от 1 до 20 цифр");
        const QString inn = QStringLiteral("В поле \"ИНН\" должно быть 10 или 12 цифр");
        const QString cashier = QStringLiteral("В поле \"ИНН кассира\" должно быть 10 или 12 цифр");
        const TRegParams p = filledParams();
        QTest::newRow("RNM of 21 digits") << "123456789012345678901" << p.INN << p.CashierINN << p.User << QStringList{rnm};
        QTest::newRow("RNM with a letter") << "00000000010123A5" << p.INN << p.CashierINN << p.User << QStringList{rnm};
        QTest::newRow("RNM with a blank") << " 0000000001012345" << p.INN << p.CashierINN << p.User << QStringList{rnm};
        QTest::newRow("no RNM") << "" << p.INN << p.CashierINN << p.User << QStringList{rnm};
        QTest::newRow("INN of 11 digits") << p.RNM << "77070838931" << p.CashierINN << p.User << QStringList{inn};
        QTest::newRow("INN of 13 digits") << p.RNM << "5001007322591" << p.CashierINN << p.User << QStringList{inn};
        QTest::newRow("cashier's INN of 5 digits") << p.RNM << p.INN << "12345" << p.User << QStringList{cashier};
        // Every problem is reported at once, with the table value first and then RNM, INN and
        // cashier's INN. The 300 letters exceed the 128 allowed.
        QTest::newRow("all, and a table value")
            << "123456789012345678901" << "" << "x" << QString(300, QChar(u'Ж'))
            << QStringList{QStringLiteral("Текст в поле \"Наименование организации\" длиннее 128 символов"), rnm, inn, cashier};
        // An empty cashier's INN is accepted, and a 12-digit INN passes as well.
        QTest::newRow("organisation, no cashier's INN") << p.RNM << p.INN << "" << p.User << QStringList();
        QTest::newRow("person") << p.RNM << "500100732259" << p.CashierINN << p.User << QStringList();
    }

    void numbersCheckedFirst()
    {
        QFETCH(QString, rnm);
        QFETCH(QString, inn);
        QFETCH(QString, cashierInn);
        QFETCH(QString, user);
        QFETCH(QStringList, problems);
        TRegParams p = filledParams();
        p.RNM = rnm;
        p.INN = inn;
        p.CashierINN = cashierInn;
        p.User = user;
        try {
            Fiscalize(p);
            QVERIFY(problems.isEmpty());
            QVERIFY(registrationCalls().contains(QStringLiteral("FNBuildReregistrationReport")));
        } catch (const Exception &e) {
            // The expected message adds the closing line after the problems, one per line.
            QCOMPARE(e.message(), (problems << QStringLiteral("В ККТ ничего не записано.")).join(QLatin1Char('\n')));
            QVERIFY(world().calls(VelmoId::WriteTable).isEmpty());
            QVERIFY(registrationCalls().isEmpty());
        }
    }

    void rnmLimit()
    {
        // The bounds are inclusive: 20 digits and 1 digit pass, and 21 digits fail.
        QCOMPARE(RNMProblem(QStringLiteral("12345678901234567890")), QString());
        QCOMPARE(RNMProblem(QStringLiteral("1")), QString());
        QCOMPARE(RNMProblem(QStringLiteral("123456789012345678901")),
                 QStringLiteral("В поле \"РНМ\" должно быть от 1 до 20 цифр"));
    }

    // On the Dervalis model the machine number of the automatic mode goes to table 16.
    void dervalisMachineNumber()
    {
        setModelParam(28, true);
        // That model's table 16 has the number; the emulated one holds network settings there.
        device([](EmulatedDevice &d) {
            // Field 1 of table 16 becomes a string of size 20, so the machine number fits there.
            d.tables[16].fields[0] = VelmoField{QStringLiteral("Номер автомата"), true, 20, 0, 0, QString()};
        });
        TRegParams p = filledParams();
        Fiscalize(p);
        QCOMPARE(tableValue(16, 1).toString(), p.AutomatNumber);
    }

    // Format version code 2 writes the agent signs: as a table field, and on the Dervalis model
    // also as tag 1057.
    void agentWithFormatVersion2()
    {
        TRegParams p = filledParams();
        // Code 2 triggers the agent write. The cleared cashier's INN removes the only FNSendTag
        // call from the expected sequence.
        p.FFD = 2;
        p.CashierINN.clear();
        Fiscalize(p);
        QCOMPARE(tableValue(18, 16).toInt(), int(p.Agent));
        QCOMPARE(registrationCalls(), QStringList({"FNBeginRegistrationReport", "WaitForPrinting", "FNBuildReregistrationReport"}));

        // A fresh wizard and device, so the Dervalis run is compared on its own log.
        resetWizard();
        setModelParam(28, true);
        // Not the automatic mode, so the emulated table 16 is not written with the machine number.
        p.WorkMode = 0x08;
        Fiscalize(p);
        const VelmoCall tag = world().lastCall(VelmoId::FNSendTag);
        QCOMPARE(tag.input(VelmoId::TagNumber), QVariant(1057));
        QCOMPARE(tag.input(VelmoId::TagValueInt), QVariant(int(p.Agent)));
        // On that model the agent signs also go as tag 1057, with an integer value and type 0.
        QCOMPARE(tag.input(VelmoId::TagType), QVariant(0));
    }

    void busyAnswersAreRepeated()
    {
        // Busy twice, then the device's own answer.
        world().scriptResults(VelmoId::FNBeginRegistrationReport, {80, 75});
        world().scriptResults(VelmoId::FNSendTag, {75});
        Fiscalize(filledParams());
        QCOMPARE(registrationCalls(),
                 QStringList({"FNBeginRegistrationReport", "FNBeginRegistrationReport", "FNBeginRegistrationReport",
                              "FNSendTag", "FNSendTag", "WaitForPrinting", "FNBuildReregistrationReport"}));
    }

    // A device that stays busy is given up on after the bound; the last code is the error and the
    // begun document is cancelled.
    void aStuckDeviceIsBounded()
    {
        qint64 clock = 0;
        // Each read of the clock moves it 1000 forward, so the bound is reached by elapsed clock
        // time and not by the 100 scripted answers.
        SetBusyClock([&clock] { return clock += 1000; });
        world().scriptResults(VelmoId::FNSendTag, QList<int>(100, 80));
        try {
            Fiscalize(filledParams());
            QFAIL("no exception");
        } catch (const Exception &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Ошибка 80, ")), qPrintable(e.message()));
        }
        // The real clock comes back before the checks below can fail.
        SetBusyClock({});
        const int attempts = int(world().calls(VelmoId::FNSendTag).size());
        // About ten attempts fit in the bound under this clock. The range allows one more or one
        // fewer read.
        QVERIFY2(attempts >= 9 && attempts <= 11, qPrintable(QString::number(attempts)));
        QCOMPARE(world().callNames().last(), QStringLiteral("FNCancelDocument"));
    }

    void failures_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("cancelled");
        // Only calls made after the report is begun leave a document to cancel. Metrics and table
        // writes come before it.
        QTest::newRow("begin fails") << int(VelmoId::FNBeginRegistrationReport) << true;
        QTest::newRow("tag fails") << int(VelmoId::FNSendTag) << true;
        QTest::newRow("report fails") << int(VelmoId::FNBuildReregistrationReport) << true;
        QTest::newRow("device metrics fail") << int(VelmoId::GetDeviceMetrics) << false;
        QTest::newRow("table write fails") << int(VelmoId::WriteTable) << false;
    }

    // A failure once the report is begun cancels the document; before it there is none to cancel.
    void failures()
    {
        QFETCH(int, method);
        QFETCH(bool, cancelled);
        // Code 2 is scripted as the failure for the chosen method.
        world().scriptResults(method, {2});
        QVERIFY_THROWS_EXCEPTION(Exception, Fiscalize(filledParams()));
        QCOMPARE(world().callNames().contains(QStringLiteral("FNCancelDocument")), cancelled);
        // When a cancel is made, it is the last call, after the failure.
        if (cancelled)
            QCOMPARE(world().callNames().last(), QStringLiteral("FNCancelDocument"));
    }
};

// Builds the test's main function, which runs every private slot with init before each one.
QTEST_MAIN(WizardDriverTest)
#include "tst_wizarddriver.moc"
