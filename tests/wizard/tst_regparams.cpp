/*
 * Tests the registration-parameters record and how it is printed on a 40-column slip. The helpers
 * build expected right-aligned label/value lines, print a record through RegParamsToSlip into a
 * TSlip, and supply a filled-in re-registration that each test then changes field by field. The
 * tests cover what ClearRegParams resets and what it keeps, the bit setters and testers for the
 * mode, tax and agent masks, and the order and wrapping of the report lines. They also check that
 * the controller forwards navigation calls to its frame. init resets the wizard before every test,
 * because all the tests share the controller returned by Controller().
 */
#include "WizardTest.h"
#include "slip.h"
#include "untController.h"
#include "untRegParams.h"

#include <QtTest>

namespace {

// A right-aligned pair of a 40-character slip, as the report pages lay it out.
QString pair(const QString &label, const QString &value)
{
    // The padding is 40 minus the two lengths, but never less than one blank. For example, "Порт
    // ОФД:" (9) and "7777" (4) get 27 blanks and make exactly 40 characters. When label and value
    // together fill or exceed 40, the single blank makes the string longer than 40.
    return label + QString(qMax(1, 40 - int(label.size()) - int(value.size())), QLatin1Char(' ')) + value;
}

// Each call prints into a fresh slip, so lines never carry over between reports. withHeader adds
// the title, date/time, document number and fiscal sign lines that reportHeader checks.
QStringList report(const TRegParams &params, bool withHeader = false)
{
    TSlip slip(40);
    // Right alignment puts each value at the right margin, which is the layout pair() builds.
    // Without it, AddPair lays pairs out as a label column instead.
    slip.SetRightAligned(true);
    RegParamsToSlip(slip, withHeader, params);
    return slip.Lines();
}

// A filled-in re-registration with the fiscal storage kept.
TRegParams reRegistration()
{
    TRegParams p;
    p.FirstTime = false;
    p.NewFN = false;
    p.RNM = "0000000001010564";
    p.KKTSerial = "0012345678";
    p.FNSerial = "9999078900001234";
    p.User = "ООО Ромашка";
    p.INN = "7707083893";
    p.Cashier = "Кассир Иванов";
    p.Address = "Москва";
    p.PayPlace = "Магазин";
    p.SenderEmail = "a@b.ru";
    p.TaxOfficeURL = "www.nalog.gov.ru";
    // The expected report prints this value as "ФФД 1.05". reportOfFormat12 switches it to 4 to
    // get the format 1.2 lines.
    p.FFD = 2;
    // The expected report prints reason 2 as "Замена ОФД" on the re-registration reason line.
    p.ReasonCode = 2;
    // Bits 0 and 31 are set. reportOfFormat12 expects exactly the reasons "0" and "31" under the
    // extended heading.
    p.ReasonCodesEx = 0x80000001u;
    p.OFDName = "ОФД";
    p.OFDINN = "1234567894";
    p.OFDServer = "ofd.example";
    p.OFDPort = 7777;
    p.ServerKM = "km.example";
    p.PortKM = 7790;
    // Bits 0 and 1 are set. These are the OSN and USNIncome bits in bitAccessors_data, printed as
    // the two tax entries in reportOfAReRegistration.
    p.TaxSystem = 0x03;
    // Zero masks print the mode heading with no entries and the agent heading followed by " Нет".
    p.WorkMode = 0;
    p.WorkModeEx = 0;
    p.Agent = 0;
    return p;
}


} // namespace

class TestRegParams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Resetting here keeps the values from one test's RegParams and frame out of the next.
    void init() { WizardTest::resetWizard(); }

    // Another job after a registration: the job's kind, the results and the extended
    // reasons carry over, what the pages collect is "not set" again.
    void clearKeepsTheResults()
    {
        TController &c = Controller();
        TRegParams &p = c.RegParams;
        // The record gets both ordinary page values and result/flag values, so the clear has both
        // kinds to sort.
        p = reRegistration();
        p.FirstTime = true;
        p.NewFN = true;
        p.OFDEnabled = true;
        p.OFDUrl = "ofd.ru";
        p.CashierINN = "123456789047";
        p.AutomatNumber = "12";
        p.DocNumber = 5;
        p.FiscalSign = "123";
        p.DateTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
        p.VersionKKT = "3";
        p.Q8FactoryCode = "77";
        p.DocType = 2;
        p.PrinterInAutomat = p.LotterySign = p.GameSign = p.ExciseSign = true;
        p.DeliveryTradeSign = p.PayTerminalSign = true;
        // p refers to c.RegParams, so the checks below read the record that ClearRegParams changed
        // in place.
        c.ClearRegParams();

        for (const QString &text : {p.INN, p.RNM, p.User, p.Cashier, p.Address, p.AutomatNumber, p.TaxOfficeURL,
                                    p.SenderEmail, p.PayPlace, p.OFDName, p.OFDUrl, p.OFDINN, p.OFDServer,
                                    p.CashierINN})
            QVERIFY(text.isEmpty());
        // 255 marks "not set" for the masks, the reason code and the format. The OFD port goes
        // back to 0 instead.
        QCOMPARE(p.TaxSystem, quint8(255));
        QCOMPARE(p.Agent, quint8(255));
        QCOMPARE(p.WorkMode, quint8(255));
        QCOMPARE(p.WorkModeEx, quint8(255));
        QCOMPARE(p.ReasonCode, 255);
        QCOMPARE(p.FFD, 255);
        QCOMPARE(p.OFDPort, 0);

        // The job's kind, the device's results, the extended reasons and the marking-server
        // settings all survive the clear.
        QVERIFY(p.FirstTime && p.NewFN && p.OFDEnabled);
        QCOMPARE(p.KKTSerial, QStringLiteral("0012345678"));
        QCOMPARE(p.FNSerial, QStringLiteral("9999078900001234"));
        QCOMPARE(p.DocNumber, 5);
        QCOMPARE(p.FiscalSign, QStringLiteral("123"));
        QCOMPARE(p.DateTime, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        QCOMPARE(p.VersionKKT, QStringLiteral("3"));
        QCOMPARE(p.Q8FactoryCode, QStringLiteral("77"));
        QCOMPARE(p.DocType, 2);
        QVERIFY(p.PrinterInAutomat && p.LotterySign && p.GameSign && p.ExciseSign && p.DeliveryTradeSign
                && p.PayTerminalSign);
        QCOMPARE(p.ReasonCodesEx, 0x80000001u);
        QCOMPARE(p.ServerKM, QStringLiteral("km.example"));
        QCOMPARE(p.PortKM, 7790);
    }

    // Each row holds a tester, a setter and the bit both work on. The agent rows have no tester,
    // so they pass nullptr. The function pointers travel as void * because a QTest column needs a
    // type the meta-type system knows.
    void bitAccessors_data()
    {
        using Test = bool (*)(quint8);
        using Set = void (*)(quint8 &);
        QTest::addColumn<void *>("test");
        QTest::addColumn<void *>("set");
        QTest::addColumn<int>("bit");
        const auto row = [](const char *name, Test t, Set s, int bit) {
            QTest::newRow(name) << reinterpret_cast<void *>(t) << reinterpret_cast<void *>(s) << bit;
        };
        row("Encryption", IsEncryption, SetEncryption, 0);
        row("Autonomous", IsAutonomous, SetAutonomous, 1);
        row("Automatic", IsAutomatic, SetAutomatic, 2);
        row("Services", IsServices, SetServices, 3);
        row("BSO", IsBSO, SetBSO, 4);
        row("Internet", IsInternet, SetInternet, 5);
        // Tax-system bits count from 0 again because they sit in their own mask, separate from the
        // work modes.
        row("OSN", IsOSN, SetOSN, 0);
        row("USNIncome", IsUSNIncome, SetUSNIncome, 1);
        row("USNIncomeExpense", IsUSNIncomeExpense, SetUSNIncomeExpense, 2);
        row("ENVD", IsENVD, SetENVD, 3);
        row("ESHN", IsESHN, SetESHN, 4);
        row("PSN", IsPSN, SetPSN, 5);
        row("BankAgent", nullptr, SetBankAgent, 0);
        row("BankSubagent", nullptr, SetBankSubagent, 1);
        row("PayingAgent", nullptr, SetPayingAgent, 2);
        row("PayingSubagent", nullptr, SetPayingSubagent, 3);
    }

    void bitAccessors()
    {
        QFETCH(void *, test);
        QFETCH(void *, set);
        QFETCH(int, bit);
        // Casting back to the same function types the rows stored makes the pointers callable
        // again.
        const auto isSet = reinterpret_cast<bool (*)(quint8)>(test);
        const auto setBit = reinterpret_cast<void (*)(quint8 &)>(set);
        quint8 value = 0;
        // Starting from zero, the setter must produce only its own bit. For example, bit 3 gives
        // 0x08.
        setBit(value);
        QCOMPARE(value, quint8(1u << bit));
        // Starting from all ones, the result stays 0xFF, so the setter only adds its bit.
        value = 0xFF;
        setBit(value); // sets, never clears
        QCOMPARE(value, quint8(0xFF));
        // The tester must see its bit alone as set and every other bit as not. For bit 2, 0x04
        // gives true and 0xFB gives false.
        if (isSet) {
            QVERIFY(isSet(quint8(1u << bit)));
            QVERIFY(!isSet(quint8(~(1u << bit))));
        }
    }

    // Every line in its order: a re-registration with the storage kept, format 1.05.
    void reportOfAReRegistration()
    {
        // The header is off, so the report opens with the registration number. Tax systems 0x03
        // give two entries, work mode 0 gives a bare heading, and agent 0 gives " Нет".
        const QStringList expected = {
            pair("РНМ ККТ:", "0000000001010564"),
            pair("ЗН ККТ:", "0012345678"),
            pair("ЗН ФН:", "9999078900001234"),
            pair("Пользователь:", "ООО Ромашка"),
            pair("ИНН пользователя:", "7707083893"),
            pair("Кассир:", "Кассир Иванов"),
            pair("Адрес расчета:", "Москва"),
            pair("Место расчета:", "Магазин"),
            pair("E-mail отправит.:", "a@b.ru"),
            pair("Сайт налог. органа:", "www.nalog.gov.ru"),
            pair("Версия ФФД:", "ФФД 1.05"),
            pair("Причина перерегистр.:", "Замена ОФД"),
            pair("Имя ОФД:", "ОФД"),
            pair("ИНН ОФД:", "1234567894"),
            pair("Сервер ОФД:", "ofd.example"),
            pair("Порт ОФД:", "7777"),
            "Системы налогообложения",
            " [ОСН]",
            " [УСН доход]",
            "Режим работы",
            "Признак агента",
            " Нет",
        };
        QCOMPARE(report(reRegistration()), expected);
    }

    // Format 1.2: the extended reasons (not for a first registration) and the marking server.
    void reportOfFormat12()
    {
        TRegParams p = reRegistration();
        // Format value 4 adds the cashier's INN, the OFD site and the marking server lines, and
        // the extended reasons.
        p.FFD = 4;
        p.CashierINN = "123456789047";
        p.OFDUrl = "ofd.ru";
        QStringList lines = report(p);
        // The extended-reasons heading is longer than 40 characters, so it wraps at the width.
        // Each set bit of ReasonCodesEx then gets its own indented line with its number and text.
        const QStringList reasons = {
            "Расширенные коды причин изменения сведен", // wrapped at the width
            "ий о ККТ:",
            "  0 [Замена фискального накопителя]",
            "  31 [Иные причины]",
        };
        // If the reason line is missing, indexOf returns -1 and at becomes 0. The comparison then
        // fails instead of reading out of range.
        int at = lines.indexOf(pair("Причина перерегистр.:", "Замена ОФД")) + 1;
        QCOMPARE(lines.mid(at, 4), reasons);
        // The cashier's INN line must come directly after the cashier line.
        QCOMPARE(lines.indexOf(pair("ИНН кассира:", "123456789047")), lines.indexOf(pair("Кассир:", "Кассир Иванов")) + 1);
        at = lines.indexOf(pair("ИНН ОФД:", "1234567894")) + 1;
        // In format 1.2 the OFD site comes before the server and port, and the marking server and
        // port follow them.
        QCOMPARE(lines.mid(at, 5), QStringList({pair("Сайт ОФД:", "ofd.ru"), pair("Сервер ОФД:", "ofd.example"),
                                                pair("Порт ОФД:", "7777"), pair("Сервер КМ:", "km.example"),
                                                pair("Порт КМ:", "7790")}));

        // On a first registration neither the reason line nor the extended reasons are printed,
        // but the marking server still is.
        p.FirstTime = true;
        lines = report(p);
        QVERIFY(!lines.contains(reasons.first()));
        QVERIFY(!lines.contains(pair("Причина перерегистр.:", "Замена ОФД")));
        QVERIFY(lines.contains(pair("Сервер КМ:", "km.example")));

        p.FirstTime = false;
        p.NewFN = true; // a new storage: no reason code, but the extended reasons
        lines = report(p);
        QVERIFY(!lines.contains(pair("Причина перерегистр.:", "Замена ОФД")));
        QVERIFY(lines.contains(reasons.first()));
    }

    // Every mode in bit order, the machine's number right after automatic mode; agents.
    void reportOfModesAndAgents()
    {
        TRegParams p = reRegistration();
        // Bits 2 and 7 are set. Bit 2 is the automatic bit, as SetAutomatic shows.
        p.WorkMode = 0x84; // automatic, wholesale
        p.WorkModeEx = 0x09; // excise, printer in a machine
        p.AutomatNumber = "A-12";
        // Bits 0 and 6 are set. The report lists agents in bit order, bit 0 first.
        p.Agent = 0x41; // bank paying agent, agent
        // Only bit 5 is set, the PSN bit from the setter table.
        p.TaxSystem = 0x20;
        const QStringList lines = report(p);
        const int at = lines.indexOf("Системы налогообложения");
        // Lines are checked from the tax heading to the end. WorkMode entries come first, then the
        // WorkModeEx bits 0 and 3. The automat number pair comes right after the automatic-mode
        // line.
        QCOMPARE(lines.mid(at), QStringList({
                                    "Системы налогообложения",
                                    " [ПСН]",
                                    "Режим работы",
                                    " [Автоматический режим]",
                                    pair(" Номер автомата", "A-12"),
                                    " [Оптовая торговля с организациями и ИП]",
                                    " [Продажа подакцизного товара]",
                                    " [Установка принтера в автомате]",
                                    "Признак агента",
                                    " [Банк. плат. агент]",
                                    " [Агент]",
                                }));
    }

    // A "not set" mask lists every text of its group.
    void reportOfNotSetMasks()
    {
        TRegParams p = reRegistration();
        p.TaxSystem = p.WorkMode = p.WorkModeEx = p.Agent = 255;
        const QStringList lines = report(p);
        const int at = lines.indexOf("Системы налогообложения");
        // From the tax heading to the end the sum is 33 lines. A 255 mask lists every text of its
        // group rather than none.
        QCOMPARE(lines.size() - at, 1 + 6 + 1 + 8 + 1 + 8 + 1 + 7);
    }

    void reportHeader()
    {
        // The header's date and time follow the default locale, and the Russian locale gives the
        // day.month.year form expected below.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        TRegParams p = reRegistration();
        p.DateTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
        p.DocNumber = 12;
        p.FiscalSign = "3522123456";
        const QStringList lines = report(p, true);
        // The 19-character title in 40 columns leaves 21 spare, so it gets (40 - 19) / 2 = 10
        // leading blanks.
        QCOMPARE(lines.mid(0, 5), QStringList({
                                      QString(10, ' ') + "ОТЧЕТ О РЕГИСТРАЦИИ",
                                      pair("Дата, Время:", "05.03.2024 14:07:09"),
                                      pair("Номер ФД:", "12"),
                                      pair("ФПД:", "3522123456"),
                                      pair("РНМ ККТ:", "0000000001010564"),
                                  }));
        // The default locale is restored here only if every check above passed, because a failing
        // QCOMPARE returns early.
        QLocale::setDefault(QLocale::c());
    }

    // The report of the controller's parameters, long reason texts wrapped to the width.
    void controllersReportWraps()
    {
        // The two-argument RegParamsToSlip reads the controller's RegParams, so the record is set
        // there.
        Controller().RegParams = reRegistration();
        Controller().RegParams.FFD = 3;
        // Only bit 3 is set, and its text is too long for one line, so it wraps after the first 40
        // characters.
        Controller().RegParams.ReasonCodesEx = 1u << 3;
        TSlip slip(40);
        RegParamsToSlip(slip, false);
        const int at = slip.Lines().indexOf("Расширенные коды причин изменения сведен");
        QVERIFY(at > 0);
        QCOMPARE(slip.Lines().at(at + 1), QStringLiteral("ий о ККТ:"));
        QCOMPARE(slip.Lines().at(at + 2), QStringLiteral("  3 [Изменение адреса и (или) места уста"));
        // This slip is not right-aligned, so pairs form a label column and are not wrapped. Only
        // lines holding ": " may exceed 40.
        for (const QString &line : slip.Lines())
            QVERIFY(line.size() <= 40 || line.contains(QLatin1String(": ")));
    }

    void controllerForwardsToTheFrame()
    {
        TController &c = Controller();
        // With no frame set, Next does nothing and no page can be found.
        c.Next(); // no frame: nothing happens
        QCOMPARE(c.FindPageByClass(&QObject::staticMetaObject), nullptr);

        WizardTest::FakeFrame frame;
        // FindPageByClass is expected to hand back this pointer when asked for pageClass.
        frame.page = reinterpret_cast<TParamPage *>(&frame);
        frame.pageClass = &QObject::staticMetaObject;
        c.SetFrame(&frame);
        c.Next();
        c.Prev();
        c.Home();
        c.EnableNext(false);
        c.EnablePrev(true);
        c.EnableHome(false);
        c.EnableSettings(true);
        // Each call reaches the frame once, in order, with its bool argument recorded as 0 or 1.
        QCOMPARE(frame.calls, QStringList({"Next", "Prev", "Home", "EnableNext 0", "EnablePrev 1", "EnableHome 0",
                                           "EnableSettings 1"}));
        QCOMPARE(c.FindPageByClass(&QObject::staticMetaObject), frame.page);
        QCOMPARE(c.FindPageByClass(&QTimer::staticMetaObject), nullptr);
        // Detaching before frame goes out of scope keeps the controller from holding a pointer to
        // a destroyed object.
        c.SetFrame(nullptr);
    }
};

QTEST_APPLESS_MAIN(TestRegParams)
#include "tst_regparams.moc"
