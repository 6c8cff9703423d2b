/*
 * Checks, through an emulated driver, that texts a program reads back follow the catalogue put in
 * force with MoCatalog::setCurrent, while what the emulated device stores and prints does not
 * follow it. Every TVelmo talks to one shared VelmoWorld, which init resets before each test, and
 * cleanup puts the empty catalogue back so that a language chosen in one test cannot leak into the
 * next. A data-driven test pairs a method with the property it fills and expects one text per
 * language. A sweep runs each number range the device answers and collects any answer that is
 * empty or holds Cyrillic. A third test inspects the device's own state directly through
 * withDevice.
 */
#include "MoCatalog.h"
#include "Velmo.h"
#include "VelmoEmulator.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

// What the emulated driver tells a program (result and error descriptions, the status's modes,
// register names, the device's own name, model parameters, tags, memory areas, the firmware
// update) comes in the language the program chose, through the catalogue in force; what the
// device keeps and prints stays as a Russian device holds it.
class tst_VelmoTexts : public QObject
{
    Q_OBJECT

    using Inputs = QList<QPair<int, QVariant>>;

    static VelmoWorld &world() { return VelmoWorld::instance(); }

    // The catalogue a program puts in force at its start: English, or none for Russian.
    static bool useLanguage(const QString &language)
    {
        // Only the exact string "EN" loads a catalogue; "RU" or anything else falls through to the
        // empty catalogue, which leaves texts in their Russian originals.
        if (language == QLatin1String("EN"))
            return MoCatalog::setCurrent(QStringLiteral("en"));
        // The return value of this call is ignored, so the Russian branch reports success whatever
        // happens.
        MoCatalog::setCurrent(MoCatalog());
        return true;
    }

    static bool hasCyrillic(const QString &text)
    {
        // The range is the basic Cyrillic block, U+0400 to U+04FF; the pattern is static, so it is
        // built once for all calls.
        static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        return text.contains(cyrillic);
    }

private Q_SLOTS:
    void init() { world().reset(); }
    // Restoring the empty catalogue after each test stops an English run from carrying into a
    // later test that expects Russian.
    void cleanup() { MoCatalog::setCurrent(MoCatalog()); }

    void answeredInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("method");
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<int>("property");
        QTest::addColumn<QString>("expected");

        struct Case
        {
            const char *name;
            int method;
            Inputs inputs;
            int property;
            const char *russian;
            const char *english;
        };
        namespace V = VelmoId;
        // Each case yields two rows, one per language, with the same method, inputs and property;
        // only the expected text differs.
        const Case cases[] = {
            {"result", V::GetShortECRStatus, {}, V::ResultCodeDescription, "Ошибок нет", "No errors"},
            {"refusal", V::GetCashReg, {{V::RegisterNumber, 300}}, V::ResultCodeDescription,
             "Некорректные параметры в команде", "Invalid parameters in the command"},
            {"no device there", V::GetShortECRStatus, {{V::ComNumber, 9}}, V::ResultCodeDescription, "Нет связи",
             "No connection"},
            {"error description", V::ReadErrorDescription, {{V::ErrorCode, 94}}, V::ErrorDescription,
             "Некорректная операция", "Invalid operation"},
            {"error the device has no text of", V::ReadErrorDescription, {{V::ErrorCode, 200}}, V::ErrorDescription,
             "Ошибка устройства 200", "Device error 200"},
            {"mode", V::GetShortECRStatus, {}, V::ECRModeDescription, "Закрытая смена", "Shift closed"},
            {"submode", V::GetECRStatus, {}, V::ECRAdvancedModeDescription, "Бумага есть", "Paper present"},
            {"cash register of a department", V::GetCashReg, {{V::RegisterNumber, 0}}, V::NameCashReg,
             "Накопление продаж в 1 отдел", "Total of sales in department 1"},
            {"cash register of receipts", V::GetCashReg, {{V::RegisterNumber, 66}}, V::NameCashReg,
             "Сумма чеков возврата продаж за смену", "Total of receipts of sale returns in the shift"},
            {"operation register", V::GetOperationReg, {{V::RegisterNumber, 72}}, V::NameOperationReg,
             "Количество внесений за смену", "Number of cash-ins in the shift"},
            {"extended cash register", V::GetCashRegEx, {{V::RegisterNumber, 4096}}, V::NameCashRegEx,
             "Расширенный денежный регистр 4096", "Extended cash register 4096"},
            {"device's name in its metrics", V::GetDeviceMetrics, {}, V::UDescription, "ККТ (эмулятор)",
             "Cash register (emulator)"},
            {"device's name in its status", V::GetECRStatus, {}, V::UDescription, "ККТ (эмулятор)",
             "Cash register (emulator)"},
            {"model parameter", V::ReadModelParamValue, {{V::ModelParamNumber, ModelParam::CapCoverSensor}},
             V::ModelParamDescription, "Датчик крышки", "Cover sensor"},
            {"tag", V::FNGetTagDescription, {{V::TagNumber, 1021}}, V::TagDescription, "Кассир", "Cashier"},
            {"memory area", V::DampRequest, {{V::DeviceCode, 7}}, V::DeviceCodeDescription, "Оперативная память", "RAM"},
            {"firmware update", V::CancelFirmwareUpdate, {}, V::UpdateFirmwareStatusMessage,
             "Обновление не запускалось", "No update started"},
        };
        for (const Case &c : cases) {
            // The literals are UTF-8, so fromUtf8 is needed for the Cyrillic to compare correctly;
            // row names join case and language, e.g. "tag, English".
            QTest::addRow("%s, Russian", c.name) << "RU" << c.method << c.inputs << c.property << QString::fromUtf8(c.russian);
            QTest::addRow("%s, English", c.name) << "EN" << c.method << c.inputs << c.property << QString::fromUtf8(c.english);
        }
    }

    void answeredInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, method);
        QFETCH(Inputs, inputs);
        QFETCH(int, property);
        QFETCH(QString, expected);
        // The language is put in force before the driver object is created.
        QVERIFY(useLanguage(language));
        TVelmo v;
        // Each QPair unpacks into a property id and its value, which are set in list order before
        // the method runs.
        for (const auto &[id, value] : inputs)
            v.velmoSet(id, value);
        v.velmoInvoke(method);
        // The method's return code is not checked: the "refusal" and "no device there" cases
        // expect a failing call whose description must still come in the chosen language.
        QCOMPARE(v.velmoGet(property).toString(), expected);
    }

    // Every description and name the driver answers has its English: none is left in Russian.
    void everyAnswerHasItsEnglish()
    {
        QVERIFY(useLanguage(QStringLiteral("EN")));
        QStringList russian;
        auto check = [&russian](const QString &what, const QString &text) {
            // An empty text counts as a failure as well, so an entry translated to nothing is
            // caught along with one left in Russian.
            if (text.isEmpty() || hasCyrillic(text))
                russian << what + QStringLiteral(": ") + text;
        };
        // resultText is swept over -100..300 directly, with no device call, so codes outside those
        // a device returns are covered too.
        for (int code = -100; code <= 300; ++code)
            check(QStringLiteral("result %1").arg(code), VelmoWorld::resultText(code));

        TVelmo v;
        // How many numbers from..to the device knows (answers 0 for), each answer checked.
        auto known = [&v, &check](const char *what, int number, int method, int property, int from, int to) {
            int found = 0;
            for (int n = from; n <= to; ++n) {
                v.velmoSet(number, n);
                // Only numbers for which the method returns 0 are counted and have their text
                // checked; a refused number just adds nothing to found.
                if (v.velmoInvoke(method) == 0) {
                    ++found;
                    check(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(n), v.velmoGet(property).toString());
                }
            }
            return found;
        };
        namespace V = VelmoId;
        // Exact counts demand that every number answers: 0..255 gives 256 for errors and both
        // register kinds, and 4096..4522 gives 427 extended registers. Tags, memory areas and
        // model parameters only need at least one.
        QCOMPARE(known("error", V::ErrorCode, V::ReadErrorDescription, V::ErrorDescription, 0, 255), 256);
        QCOMPARE(known("cash register", V::RegisterNumber, V::GetCashReg, V::NameCashReg, 0, 255), 256);
        QCOMPARE(known("operation register", V::RegisterNumber, V::GetOperationReg, V::NameOperationReg, 0, 255), 256);
        QCOMPARE(known("extended cash register", V::RegisterNumber, V::GetCashRegEx, V::NameCashRegEx, 4096, 4522), 427);
        QVERIFY(known("tag", V::TagNumber, V::FNGetTagDescription, V::TagDescription, 1000, 2200) > 0);
        QVERIFY(known("memory area", V::DeviceCode, V::DampRequest, V::DeviceCodeDescription, 0, 255) > 0);
        world().withDevice({}, [](EmulatedDevice *d) { d->setModelParam(200, 1); }); // one without a description
        // Unlike the data-driven case, this sweep addresses parameters by ModelParamIndex through
        // ReadModelParam.
        QVERIFY(known("model parameter", V::ModelParamIndex, V::ReadModelParam, V::ModelParamDescription, 0, 255) > 0);
        for (int mode = 0; mode <= 15; ++mode) {
            // Mode and submode are both forced to the same number, 0..15, on the shared device,
            // then read back through GetShortECRStatus on the same driver.
            world().withDevice({}, [mode](EmulatedDevice *d) {
                d->status.ecrMode = mode;
                d->status.ecrAdvancedMode = mode;
            });
            QCOMPARE(v.GetShortECRStatus(), 0);
            check(QStringLiteral("mode %1").arg(mode), v.ECRModeDescription());
            check(QStringLiteral("submode %1").arg(mode), v.ECRAdvancedModeDescription());
        }
        // The reset brings back the default device after the loop overwrote its status.
        world().reset();
        QCOMPARE(v.GetDeviceMetrics(), 0);
        check(QStringLiteral("device"), v.UDescription());

        // A firmware update from its start to its end, and one cancelled.
        QTemporaryFile firmware;
        QVERIFY(firmware.open());
        v.setFileName(firmware.fileName());
        v.setUpdateFirmwareMethod(0);
        QCOMPARE(v.UpdateFirmware(), 0);
        check(QStringLiteral("update begun"), v.UpdateFirmwareStatusMessage());
        // The loop polls until the status leaves Running, checking the message on each pass, so
        // every intermediate message is covered.
        while (v.UpdateFirmwareStatus() == EmuFirmware::Running)
            check(QStringLiteral("update running"), v.UpdateFirmwareStatusMessage());
        check(QStringLiteral("update done"), v.UpdateFirmwareStatusMessage());
        // A second update is started and cancelled at once to obtain the cancelled message.
        QCOMPARE(v.UpdateFirmware(), 0);
        QCOMPARE(v.CancelFirmwareUpdate(), 0);
        check(QStringLiteral("update cancelled"), v.UpdateFirmwareStatusMessage());
        // All offending texts are reported together in the failure message, one per line.
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(QLatin1Char('\n'))));
    }

    // The language is the program's, not the device's: what the device keeps (and so what
    // another program of another language reads from it) and what it prints stay Russian.
    void keptAndPrintedStayRussian()
    {
        QVERIFY(useLanguage(QStringLiteral("EN")));
        TVelmo v;
        QTemporaryFile firmware;
        QVERIFY(firmware.open());
        v.setFileName(firmware.fileName());
        QCOMPARE(v.UpdateFirmware(), 0);
        // The program, in English, sees the translated message while the device keeps its own
        // text.
        QCOMPARE(v.UpdateFirmwareStatusMessage(), QStringLiteral("Preparing the update"));
        QCOMPARE(v.OpenSession(), 0);
        world().withDevice({}, [](EmulatedDevice *d) {
            // withDevice reaches the device's stored state, where the update message and the model
            // parameter's description are still Russian.
            QCOMPARE(d->firmware.status.message, QStringLiteral("Подготовка к обновлению"));
            QCOMPARE(d->modelParams.value(ModelParam::CapCoverSensor).description, QStringLiteral("Датчик крышки"));
        });
        QStringList paper;
        // The print log gathers every printed line; OpenSession must have printed the shift
        // opening report in Russian.
        for (const VelmoPrinted &line : world().printLog())
            paper << line.text;
        QVERIFY2(paper.contains(QStringLiteral("ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ")), qPrintable(paper.join(QLatin1Char('\n'))));

        // The same device, asked by a program in Russian.
        QVERIFY(useLanguage(QStringLiteral("RU")));
        // This driver, created after switching to Russian, reads the same world, which has not
        // been reset, so the update started above still reports its preparing message.
        TVelmo russian;
        QCOMPARE(russian.UpdateFirmwareStatusMessage(), QStringLiteral("Подготовка к обновлению"));
        QCOMPARE(russian.GetShortECRStatus(), 0);
        // After OpenSession the device is in an open shift, so the mode text differs from the
        // "Shift closed" default.
        QCOMPARE(russian.ECRModeDescription(), QStringLiteral("Открытая смена, 24 часа не кончились"));
        QCOMPARE(russian.ResultCodeDescription(), QStringLiteral("Ошибок нет"));
    }
};

QTEST_MAIN(tst_VelmoTexts)
#include "tst_velmotexts.moc"
