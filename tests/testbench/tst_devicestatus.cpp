// The status reports of the device pages, built against the emulated device without widgets.
#include "PageTest.h"
#include "PrinterTypes.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "untDeviceStatus.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPageHelpers.h"
#include "Exceptions.h"

#include <QLocale>
#include <QTest>

using namespace PageTest;
using namespace DeviceStatus;

namespace {

// A blank and 40 dashes: the separator m_requests writes, whose last width is 40. Every expected
// list below brackets its blocks with it.
const QString Sep40 = QLatin1Char(' ') + QString(40, QLatin1Char('-'));
// The full report's separator: a blank and 52 dashes, matching the 52 given to m_full.
const QString Sep52 = QLatin1Char(' ') + QString(52, QLatin1Char('-'));

// "Запросы": names padded to 26, yes/no lines to 33.
QString L(const QString &name, const QString &value)
{
    // Built with the same helper and width the report uses, so an expected line differs from the
    // written one only if the report's text or padding changes.
    return line(name, value, 26);
}

QString B(const QString &name, bool flag)
{
    // Yes/no values go through yesNo, so the expected text follows whatever words that helper
    // gives for true and false.
    return line(name, yesNo(flag), 33);
}

// The device flags, alternating in the order the block writes them, so that a swapped line shows.
VelmoValues flagOutputs()
{
    // ECRFlags is -2 so its line reads "FFFFFFFEh, -2": the 32-bit two's complement in hex beside
    // the signed number. The booleans are scripted apart from it, so each line of the block comes
    // from its own output, not from bits of ECRFlags.
    return {{VelmoId::ECRFlags, -2},
            {VelmoId::QuantityPointPosition, true},
            {VelmoId::PresenterOut, false},
            {VelmoId::PresenterIn, true},
            {VelmoId::IsEKLZOverflow, false},
            {VelmoId::IsDrawerOpen, true},
            {VelmoId::LidPositionSensor, false},
            {VelmoId::ReceiptRibbonLever, true},
            {VelmoId::JournalRibbonLever, false},
            {VelmoId::ReceiptRibbonOpticalSensor, true},
            {VelmoId::JournalRibbonOpticalSensor, false},
            {VelmoId::EKLZIsPresent, true},
            {VelmoId::PointPosition, false},
            {VelmoId::SlipDocumentIsPresent, true},
            {VelmoId::SlipDocumentIsMoving, false},
            {VelmoId::ReceiptRibbonIsPresent, true},
            {VelmoId::JournalRibbonIsPresent, false}};
}

// Builds the flags block in the order the report writes it, each value following the alternation
// of flagOutputs. The defaults fit the requests page; the full report passes Sep52 and its own
// "Флаги" line.
QStringList flagLines(bool capFN, const QString &sep = Sep40, const QString &flagsLine = L("ФлагиKKT", "FFFFFFFEh, -2"))
{
    // The names are UTF-8 literals, so they are converted with fromUtf8 before padding.
    auto b = [](const char *name, bool flag) { return B(QString::fromUtf8(name), flag); };
    QStringList lines{sep, flagsLine, sep,
                      b("Увеличенная точность количества", true), b("Бумага на выходе из накопителя", false),
                      b("Бумага на входе в накопитель", true)};
    // With fiscal storage both EKLZ lines leave the block: the "almost full" line here and the
    // "present" line below.
    if (!capFN)
        lines << b("ЭКЛЗ почти заполнена", false);
    lines << b("Денежный ящик открыт", true) << b("Крышка корпуса поднята", false)
          << b("Рычаг термоголовки чека опущен", true) << b("Рычаг термоголовки журнала опущен", false)
          << b("Оптический датчик чека", true) << b("Оптический датчик журнала", false);
    if (!capFN)
        lines << b("ЭКЛЗ есть", true);
    // These continue the same true/false alternation as PointPosition onward in flagOutputs.
    lines << b("2 знака после запятой в цене", false) << b("Нижний датчик ПД", true) << b("Верхний датчик ПД", false)
          << b("Рулон чековой ленты", true) << b("Рулон контрольной ленты", false);
    return lines;
}

VelmoValues longOutputs()
{
    // The long status adds its own keys to the flag outputs; none of them repeats a flag key.
    VelmoValues o = flagOutputs();
    // Worked values the tests rely on: FMSoftVersion "TN.2" holds T and N, so the key info reads
    // "инфраструктура lantrex". Time's date is 1899-12-30, so only "13:45:07" shows. FMFlags 0xC5
    // prints "C5h, 197". IsBatteryLow false prints the battery-charged line as yes. The empty INN
    // prints "не задан".
    o.insert({{VelmoId::ECRMode, 8},
              {VelmoId::ECRModeDescription, "Открытый документ"},
              {VelmoId::ECRSoftVersion, "A.4"},
              {VelmoId::ECRBuild, 31},
              {VelmoId::ECRSoftDate, QDateTime(QDate(2024, 5, 6), QTime(0, 0))},
              {VelmoId::FMSoftVersion, "TN.2"},
              {VelmoId::FMBuild, 7},
              {VelmoId::FMSoftDate, QDateTime(QDate(2019, 1, 2), QTime(0, 0))},
              {VelmoId::ECRAdvancedMode, 3},
              {VelmoId::ECRAdvancedModeDescription, "После активного отсутствия бумаги"},
              {VelmoId::ECRModeStatus, 1},
              {VelmoId::LogicalNumber, 5},
              {VelmoId::OpenDocumentNumber, 77},
              {VelmoId::PortNumber, 2},
              {VelmoId::RegistrationNumber, 3},
              {VelmoId::FreeRegistration, 13},
              {VelmoId::SessionNumber, 99},
              {VelmoId::FreeRecordInFM, 1500},
              {VelmoId::Date, QDateTime(QDate(2026, 3, 4), QTime(0, 0))},
              {VelmoId::Time, QDateTime(QDate(1899, 12, 30), QTime(13, 45, 7))},
              {VelmoId::SerialNumber, "status serial"},
              {VelmoId::INN, ""},
              {VelmoId::FMFlags, 0xC5},
              {VelmoId::FMFlagsEx, 0x1F},
              {VelmoId::IsFM24HoursOver, true},
              {VelmoId::IsFMSessionOpen, false},
              {VelmoId::IsLastFMRecordCorrupted, true},
              {VelmoId::IsBatteryLow, false},
              {VelmoId::FMOverflow, true},
              {VelmoId::FM2IsPresent, false},
              {VelmoId::FM1IsPresent, true},
              {VelmoId::IsASPDMode, true},
              {VelmoId::IsBlockedByWrongTaxPassword, false},
              {VelmoId::IsCorruptedFMRecords, true},
              {VelmoId::IsCorruptedFiscalizationInfo, false},
              {VelmoId::LastFMRecordType, 0},
              {VelmoId::SKNOStatus, 0x0A05}});
    return o;
}

VelmoValues shortOutputs()
{
    VelmoValues o = flagOutputs();
    // The voltages show the two formats: the requests page prints 3.456 and 24.0 with two decimals
    // as "3,46" and "24,00", the full report as "3,456" and "24". UpdateKeysStatus 13 has upper 30
    // bits 13 >> 2 = 3, the key count, and its text matches that of status 1.
    o.insert({{VelmoId::ECRMode, 2},
              {VelmoId::ECRModeDescription, "Открытая смена, 24 часа не кончились"},
              {VelmoId::ECRAdvancedMode, 0},
              {VelmoId::ECRAdvancedModeDescription, "Бумага есть"},
              {VelmoId::ECRModeStatus, 0},
              {VelmoId::QuantityOfOperations, 4},
              {VelmoId::BatteryVoltage, 3.456},
              {VelmoId::PowerSourceVoltage, 24.0},
              {VelmoId::PreviousECRMode, 4},
              {VelmoId::PrinterHeadTemperature, -3},
              {VelmoId::UpdateKeysResultCode, 0},
              {VelmoId::UpdateKeysStatus, 13},
              {VelmoId::LastPrintResult, 2},
              {VelmoId::FMResultCode, 6},
              {VelmoId::EKLZResultCode, 9}});
    return o;
}

// The device's model: fiscal storage or not, and the model parameters the reports ask.
void setModel(bool capFN, bool dervalis, bool skno, int modelID, bool lastPrintResult)
{
    setModelParam(ModelParam::CapFN, capFN);
    setModelParam(ModelParam::CapDervalis, dervalis);
    setModelParam(ModelParam::CapSKNO, skno);
    setModelParam(ModelParam::ModelID, modelID);
    setModelParam(ModelParam::CapLastPrintResult, lastPrintResult);
}

// Lets the method's emulation answer count calls, then answers code once.
void passThen(int method, int count, int code)
{
    // A step with runHandler set lets the emulated device compute the answer itself.
    VelmoScriptStep pass;
    pass.runHandler = true;
    // These steps are queued first, so the first count calls are answered normally, in order,
    // before the scripted result.
    for (int i = 0; i < count; ++i)
        world().scriptStep(method, pass);
    // The call after them answers code. For example, passThen(ReadErrorDescription, 3, 1) lets
    // codes 00 to 02 through and fails the fourth call.
    world().scriptResults(method, {code});
}

// The full report: names padded to 24.
QString F(const QString &name, const QString &value)
{
    // Width 24 is the first width of m_full, so these lines match the full report's names.
    return line(name, value, 24);
}

} // namespace

// Each slot scripts the emulated device, runs one report writer and compares the lines it appended
// to m_lines with an expected list built by the helpers above.
class TestDeviceStatus : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Shared sink of both writers; each test reads back what the writer it used appended.
    QStringList m_lines;
    // Widths for names, yes/no lines and separators, as the L, B and Sep40 helpers assume.
    TMemoLines m_requests{26, 33, 40};
    // The full report's widths: F's 24, the same 33 as B, and Sep52's 52.
    TMemoLines m_full{24, 33, 52};

private Q_SLOTS:
    void initTestCase()
    {
        // Stops the whole run at once if the temporary home could not be set up.
        QVERIFY(m_home.isValid());
        // The Russian locale is set before any formatting: decimals take a comma, as in "3,46",
        // and no group separator appears, as numberTexts shows.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Both writers append to the same list, so a test can use either one without further
        // setup.
        m_requests.setList(&m_lines);
        m_full.setList(&m_lines);
    }

    void init()
    {
        // Each test starts from a reset device and an empty list, so it does not see the device
        // state or lines an earlier test left.
        resetDevice();
        m_lines.clear();
    }

    // Text tables -------------------------------------------------------------------------------

    void keyInfoText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        // Only the upper-case letters W, T, N and P count, anywhere in the string; with none of
        // them, or an empty version, the unknown text comes back.
        QTest::newRow("none of the letters") << "C.1" << "неизвестная инфраструктура";
        QTest::newRow("empty") << "" << "неизвестная инфраструктура";
        QTest::newRow("lower case does not count") << "w.1" << "неизвестная инфраструктура";
        QTest::newRow("W") << "W.2" << "инфраструктура brivo work";
        QTest::newRow("T") << "3T" << "инфраструктура brivo test";
        QTest::newRow("N") << "N" << "инфраструктура lantrex";
        // The P text keeps its trailing blank, so the comparison must include it.
        QTest::newRow("P, with its trailing blank") << "xPx" << "инфраструктура lantrex промежуточная ";
        // When letters combine, N wins over T, and P wins over all of them, as the last row shows.
        QTest::newRow("T and N: N is tested later") << "TN" << "инфраструктура lantrex";
        QTest::newRow("order in the text does not matter") << "NT" << "инфраструктура lantrex";
        QTest::newRow("all four") << "PNTW" << "инфраструктура lantrex промежуточная ";
    }

    void keyInfoText()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        // KeyInfoText takes only the version string, so it is tested without the device.
        QCOMPARE(KeyInfoText(version), text);
    }

    void codeTexts()
    {
        // Codes 0 to 3 have names; 4 and negative codes fall to the unknown text.
        QCOMPARE(PortNumToStr(0), "RS-232");
        QCOMPARE(PortNumToStr(1), "USB vCOM");
        QCOMPARE(PortNumToStr(2), "TCP сокет (RNDIS, Ethernet, WI-FI, ppp)");
        QCOMPARE(PortNumToStr(3), "I2C (Основная плата)");
        QCOMPARE(PortNumToStr(4), "неизвестный тип");
        QCOMPARE(PortNumToStr(-1), "неизвестный тип");
        QCOMPARE(FMRecordTypeToStr(0), "Фиск./активиз. ЭКЛЗ");
        QCOMPARE(FMRecordTypeToStr(7), "Сменный итог");
        // Status 0 has no text, and 2 and 3 share the urgent text.
        QCOMPARE(UpdateKeysStatusToStr(0), "");
        QCOMPARE(UpdateKeysStatusToStr(1), "Требуется обновление");
        QCOMPARE(UpdateKeysStatusToStr(2), "Требуется срочное обновление");
        QCOMPARE(UpdateKeysStatusToStr(3), "Требуется срочное обновление");
        // Result 0 reads the key count from the status: 13 >> 2 is 3.
        QCOMPARE(UpdateKeysErrorCodeToStr(0, 13), "ОБНОВЛЕНО КЛЮЧЕЙ: 3, ОШИБОК НЕТ");
        // 254 and 255 have their own texts; other codes, such as 2, take GetFNErrorDescription's
        // text.
        QCOMPARE(UpdateKeysErrorCodeToStr(254, 0), "Обновление не производилось, потому что не требуется");
        QCOMPARE(UpdateKeysErrorCodeToStr(255, 0), "Нет связи с сервером АС ОКП");
        QCOMPARE(UpdateKeysErrorCodeToStr(2, 0), GetFNErrorDescription(2));
        // The count is the status's upper 30 bits, unsigned.
        QCOMPARE(GetKeysCount(-1), 0x3FFFFFFFu);
        // -4 as unsigned is 0xFFFFFFFC; its upper 30 bits give 1073741823, the same count as -1.
        QCOMPARE(UpdateKeysErrorCodeToStr(0, -4), "ОБНОВЛЕНО КЛЮЧЕЙ: 1073741823, ОШИБОК НЕТ");
    }

    void numberTexts()
    {
        // Upper-case hex with an "h" suffix; the second argument pads with zeros to that many
        // digits.
        QCOMPARE(HexCode(0x1C), "1Ch");
        QCOMPARE(HexCode(0x1C, 4), "001Ch");
        // A negative code prints all 32 bits, beyond the requested width.
        QCOMPARE(HexCode(-1, 4), "FFFFFFFFh");
        // The locale's decimal separator, never a group separator.
        QCOMPARE(FixedText(12345.678, 2), "12345,68");
        // FloatText drops trailing zeros, so 24 has no decimals at all.
        QCOMPARE(FloatText(1234.5), "1234,5");
        QCOMPARE(FloatText(24), "24");
        // Midnight prints the date alone, the 1899-12-30 date prints the time alone, and anything
        // else prints both.
        QCOMPARE(DateTimeValueText(QDateTime(QDate(2026, 3, 4), QTime(0, 0))), "04.03.2026");
        QCOMPARE(DateTimeValueText(QDateTime(QDate(1899, 12, 30), QTime(13, 45, 7))), "13:45:07");
        QCOMPARE(DateTimeValueText(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 0))), "04.03.2026 09:05:00");
    }

    // "Запросы": long status --------------------------------------------------------------------

    void longStatusWithFiscalStorage()
    {
        // Fiscal storage, without CapDervalis or SKNO, model 16, with the last print result on.
        setModel(true, false, false, 16, true);
        // An empty serial in table 18 field 1 shows as "не введен", even though the status carries
        // "status serial".
        setTableValue(18, 1, QString());
        world().scriptOutputs(VelmoId::GetECRStatus, longOutputs());
        // The requests writers run here after a successful query; the full report below is run
        // without one.
        QCOMPARE(Driver().GetECRStatus(), 0);
        AddLongStatus(Driver(), m_requests);
        // With fiscal storage, the FM version block, the fiscalization counts, the free FM records
        // and the FM flag blocks are left out. The mode line is indented by two blanks.
        const QStringList expected = QStringList{"",
                                                 Sep40,
                                                 " Запрос состояния:",
                                                 Sep40,
                                                 " Режим: ",
                                                 "  8, Открытый документ",
                                                 Sep40,
                                                 L("Версия ПО", "A.4"),
                                                 L("Сборка ПО", "31"),
                                                 L("Дата ПО", "06.05.2024"),
                                                 Sep40,
                                                 L("Информация о ключах: ", "инфраструктура lantrex"),
                                                 Sep40,
                                                 L("Подрежим", "3, После активного отсутствия бумаги"),
                                                 L("Статус режима", "1"),
                                                 L("Номер ККМ в зале", "5"),
                                                 L("Номер документа", "77"),
                                                 L("Интерфейс подключения", "2, TCP сокет (RNDIS, Ethernet, WI-FI, ppp)"),
                                                 L("Последняя закрытая смена", "99"),
                                                 L("Дата", "04.03.2026"),
                                                 L("Время", "13:45:07"),
                                                 L("Заводской номер", "не введен"),
                                                 L("ИНН", "не задан")}
                                     + flagLines(true) + QStringList{Sep40};
        QCOMPARE(m_lines, expected);
    }

    void longStatusWithFiscalMemory()
    {
        // Fiscal memory with CapDervalis and CapSKNO, model 6, with the last print result off.
        setModel(false, true, true, 6, false);
        setTableValue(18, 1, QStringLiteral("0012345678"));
        VelmoValues outputs = longOutputs();
        // Replaces the empty INN of longOutputs, so its line shows a value.
        outputs.insert(VelmoId::INN, "7707083893");
        world().scriptOutputs(VelmoId::GetECRStatus, outputs);
        QCOMPARE(Driver().GetECRStatus(), 0);
        AddLongStatus(Driver(), m_requests);
        // Without fiscal storage these appear: the FM version block, both fiscalization counts
        // (RegistrationNumber 3, FreeRegistration 13), free FM records and both EKLZ flag lines.
        // CapDervalis adds the lines from "Режим АСПД" to the last record type, and CapSKNO adds
        // the status block at the end.
        const QStringList expected =
            QStringList{"",
                        Sep40,
                        " Запрос состояния:",
                        Sep40,
                        " Режим: ",
                        "  8, Открытый документ",
                        Sep40,
                        L("Версия ПО", "A.4"),
                        L("Сборка ПО", "31"),
                        L("Дата ПО", "06.05.2024"),
                        Sep40,
                        L("Информация о ключах: ", "инфраструктура lantrex"),
                        Sep40,
                        L("Версия ПО ФП", "TN.2"),
                        L("Сборка ПО ФП", "7"),
                        L("Дата ПО ФП", "02.01.2019"),
                        Sep40,
                        L("Подрежим", "3, После активного отсутствия бумаги"),
                        L("Статус режима", "1"),
                        L("Номер ККМ в зале", "5"),
                        L("Номер документа", "77"),
                        L("Интерфейс подключения", "2, TCP сокет (RNDIS, Ethernet, WI-FI, ppp)"),
                        L("Количество фискализаций", "3"),
                        L("Осталось фискализаций", "13"),
                        L("Последняя закрытая смена", "99"),
                        L("Свободных записей в ФП", "1500"),
                        L("Дата", "04.03.2026"),
                        L("Время", "13:45:07"),
                        // From the device table, not the status's own serial number.
                        L("Заводской номер", "0012345678"),
                        L("ИНН", "7707083893")}
            + flagLines(false)
            + QStringList{Sep40,
                          L("Флаги ФП", "C5h, 197"),
                          Sep40,
                          B("24 часа в ФП кончились", true),
                          B("Смена в ФП открыта", false),
                          B("Последняя запись в ФП повреждена", true),
                          B("Батарея ФП заряжена более 80 %", true),
                          B("Переполнение ФП", true),
                          B("ФП2 есть", false),
                          B("ФП1 есть", true),
                          Sep40,
                          B("Режим АСПД", true),
                          B("Блокировка ККТ по неверному паролю НИ", false),
                          B("Повреждены 3 или более записей", true),
                          B("Повреждена запись фискализации", false),
                          L("Тип последней записи ФП", "Фиск./активиз. ЭКЛЗ"),
                          Sep40,
                          // The SKNO lines have no leading blank.
                          "Статус СКНО: 0A05h",
                          "Занят: [да]",
                          "СКЗИ: [нет]",
                          "Соединение с сервером: [да]",
                          "Запрет обслуживания по окончанию сертификата СКЗИ: [нет]",
                          "Запрет обслуживания по не переданным суточным (сменным) отчетам (Z-отчетам): [нет]",
                          "Запрет обслуживания по переполнению памяти СКНО: [нет]",
                          "Идентификация прошла успешно: [нет]",
                          "Смена открыта: [нет]",
                          "Не завершена процедура по переданному документу: [нет]",
                          "Наличие в памяти СКНО не переданных документов: [да]",
                          "Превышен максимальный размер электронного кассового документа: [нет]",
                          "СКНО исправно: [да]"};
        // The SKNO lines follow the bits of 0x0A05 from the lowest. Bits 0, 2, 9 and 11 are set,
        // and they are exactly the four "[да]" lines.
        QCOMPARE(m_lines, expected);
    }

    void dervalisBlockWithFiscalStorage()
    {
        // With fiscal storage and CapDervalis, only the two lines of that block not about the
        // fiscal memory remain.
        setModel(true, true, false, 16, false);
        world().scriptOutputs(VelmoId::GetECRStatus, longOutputs());
        QCOMPARE(Driver().GetECRStatus(), 0);
        AddLongStatus(Driver(), m_requests);
        // With SKNO off, the report ends with that block, so it is the last four lines.
        const QStringList tail = m_lines.mid(m_lines.size() - 4);
        QCOMPARE(tail, (QStringList{Sep40, B("Режим АСПД", true), B("Блокировка ККТ по неверному паролю НИ", false), Sep40}));
    }

    // "Запросы": short status -------------------------------------------------------------------

    void shortStatus_data()
    {
        QTest::addColumn<bool>("capFN");
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("lastPrintResult");
        QTest::addColumn<QStringList>("middle");
        QTest::newRow("fiscal storage") << true << 16 << false << QStringList();
        // Only this row, model 254 with CapLastPrintResult, gets the key-update lines and the last
        // print result between the temperature and the flags.
        QTest::newRow("model 254 with the last print result")
            << false << 254 << true
            << QStringList{L("Код ошибки при обновлении ключей", "0, ОБНОВЛЕНО КЛЮЧЕЙ: 3, ОШИБОК НЕТ"),
                           L("Статус обновления ключей", "13, Требуется обновление"),
                           L("Кол-во обновленных ключей", "3"),
                           L("Результат последней печати", "2")};
    }

    void shortStatus()
    {
        QFETCH(bool, capFN);
        QFETCH(int, model);
        QFETCH(bool, lastPrintResult);
        QFETCH(QStringList, middle);
        setModel(capFN, false, false, model, lastPrintResult);
        world().scriptOutputs(VelmoId::GetShortECRStatus, shortOutputs());
        QCOMPARE(Driver().GetShortECRStatus(), 0);
        AddShortStatus(Driver(), m_requests);
        // The short request indents the mode by one blank and shows both voltages with two
        // decimals.
        const QStringList expected = QStringList{"",
                                                 Sep40,
                                                 " Краткий запрос состояния:",
                                                 Sep40,
                                                 " Режим: ",
                                                 " 2, Открытая смена, 24 часа не кончились",
                                                 Sep40,
                                                 L("Подрежим", "0, Бумага есть"),
                                                 L("Статус режима", "0"),
                                                 L("Количество операций в чеке", "4"),
                                                 L("Напряжение батареи, В", "3,46"),
                                                 L("Напряжение источника, В", "24,00"),
                                                 L("Предыдущий режим ККТ", "4"),
                                                 L("Температура ТПГ", "-3")}
                                     + middle + flagLines(capFN) + QStringList{Sep40};
        QCOMPARE(m_lines, expected);
    }

    // The emulated device's own answers under its presets.
    void presets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // Each row lists whole lines that must appear and names whose lines must not. The absent
        // names are matched as prefixes after the leading blank.
        QTest::newRow("fiscal storage")
            << int(EmulatedDevice::StatusPreset::FiscalStorage)
            << QStringList{L("Информация о ключах: ", "неизвестная инфраструктура"), B("Рулон чековой ленты", true)}
            << QStringList{"Версия ПО ФП", "Флаги ФП", "ЭКЛЗ есть", "Режим АСПД", "Кол-во обновленных ключей"};
        // The preset's FM version "W.2" gives the brivo work infrastructure; its FM flags 0x43
        // print "43h, 67".
        QTest::newRow("fiscal memory")
            << int(EmulatedDevice::StatusPreset::FiscalMemory)
            << QStringList{L("Информация о ключах: ", "инфраструктура brivo work"), L("Версия ПО ФП", "W.2"),
                           L("Флаги ФП", "43h, 67"), B("Смена в ФП открыта", true), B("ЭКЛЗ есть", true),
                           B("Режим АСПД", false), B("ФП1 есть", true)}
            << QStringList{"Кол-во обновленных ключей"};
        QTest::newRow("model 254")
            << int(EmulatedDevice::StatusPreset::Model254)
            << QStringList{L("Информация о ключах: ", "инфраструктура lantrex"),
                           L("Статус обновления ключей", "13, Требуется обновление"),
                           L("Кол-во обновленных ключей", "3")}
            << QStringList{};
    }

    void presets()
    {
        QFETCH(int, preset);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // The preset sets the device's own answers; nothing is scripted, so the emulation's
        // handlers produce the outputs.
        device([&](EmulatedDevice &d) { d.applyStatusPreset(EmulatedDevice::StatusPreset(preset)); });
        QCOMPARE(Driver().GetECRStatus(), 0);
        // Long and short status go into the same list, so a present line may come from either
        // report.
        AddLongStatus(Driver(), m_requests);
        QCOMPARE(Driver().GetShortECRStatus(), 0);
        AddShortStatus(Driver(), m_requests);
        for (const QString &l : present)
            QVERIFY2(m_lines.contains(l), qPrintable(l));
        for (const QString &name : absent) {
            // Report lines begin with a blank, so the prefix is the name after one.
            const QString prefix = QLatin1Char(' ') + name;
            QVERIFY2(std::none_of(m_lines.cbegin(), m_lines.cend(), [&](const QString &l) { return l.startsWith(prefix); }),
                     qPrintable(name));
        }
    }

    // "Запросы": lists --------------------------------------------------------------------------

    void deviceMetrics()
    {
        // Scripted answers for every metric the list shows.
        world().scriptOutputs(VelmoId::GetDeviceMetrics, {{VelmoId::UCodePage, 2},
                                                   {VelmoId::UCodePageText, "Русский"},
                                                   {VelmoId::UDescription, "ККТ"},
                                                   {VelmoId::UMajorProtocolVersion, 1},
                                                   {VelmoId::UMinorProtocolVersion, 13},
                                                   {VelmoId::UMajorType, 0},
                                                   {VelmoId::UMinorType, 4},
                                                   {VelmoId::UModel, 16}});
        QCOMPARE(Driver().GetDeviceMetrics(), 0);
        // With true the code page line carries its text; with false, as below, only the number.
        AddDeviceMetrics(Driver(), m_requests, true);
        // Names here are padded to 20 characters, not to the writer's 26; the same layout comes
        // out of m_full.
        QCOMPARE(m_lines, (QStringList{"", Sep40, " Параметры принтера:", Sep40,
                                       " Кодовая страница    : 2, Русский",
                                       " Описание устройства : ККТ",
                                       " Версия протокола    : 1",
                                       " Подверсия протокола : 13",
                                       " Тип устройства      : 0",
                                       " Подтип устройства   : 4",
                                       " Модель устройства   : 16"}));
        m_lines.clear();
        AddDeviceMetrics(Driver(), m_full, false);
        // Only the code page line changes with the last argument.
        QCOMPARE(m_lines.at(4), " Кодовая страница    : 2");
    }

    void modelParams()
    {
        world().withDevice({}, [](EmulatedDevice *d) {
            // Clearing first leaves exactly the two parameters below, so the list has two lines.
            d->modelParams.clear();
            d->setModelParam(7, true, QStringLiteral("Флаг"));
            d->setModelParam(1234, 48, QStringLiteral("Число"));
        });
        QCOMPARE(Driver().GetDeviceMetrics(), 0);
        AddModelParams(Driver(), m_requests);
        // Parameter numbers are right-aligned in four places before ". name", and the pair is
        // padded to 44. A true value prints "[да]", a number as it is.
        QCOMPARE(m_lines, (QStringList{"", Sep40, " Параметры Модели:", Sep40,
                                       line("   7. Флаг", "[да]", 44),
                                       line("1234. Число", "48", 44)}));
    }

    void modelParamsStopAtTheFirstFailure_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("failingIndex");
        QTest::addColumn<int>("lines");
        // Traced rows: count 0 reads nothing. Count 3 reads three slots; the third lies beyond the
        // device's two parameters, leaving two lines. failingIndex 1 lets one read pass and the
        // second answer 2, leaving one line.
        QTest::newRow("no parameters") << 0 << -1 << 0;
        QTest::newRow("count beyond the device's") << 3 << -1 << 2;
        QTest::newRow("third read fails") << 2 << 1 << 1;
    }

    void modelParamsStopAtTheFirstFailure()
    {
        QFETCH(int, count);
        QFETCH(int, failingIndex);
        QFETCH(int, lines);
        world().withDevice({}, [](EmulatedDevice *d) {
            d->modelParams.clear();
            d->setModelParam(1, false, QStringLiteral("A"));
            d->setModelParam(2, false, QStringLiteral("B"));
        });
        // The count comes from the metrics answer, not from the parameters the device holds.
        world().scriptOutputs(VelmoId::GetDeviceMetrics, {{VelmoId::ModelParamCount, count}});
        if (failingIndex >= 0)
            passThen(VelmoId::ReadModelParam, failingIndex, 2);
        QCOMPARE(Driver().GetDeviceMetrics(), 0);
        // Clears the log after the metrics query, so only the list's own reads are counted.
        world().clearLog();
        AddModelParams(Driver(), m_requests);
        // Four header lines come before the parameter lines.
        QCOMPARE(m_lines.size(), 4 + lines);
        // Nothing is read after the failure.
        const int reads = failingIndex >= 0 ? failingIndex + 1 : std::min(count, 3);
        // On a failure the reads stop at the failing one, failingIndex + 1; otherwise they reach
        // count, at most three here.
        QCOMPARE(world().calls(VelmoId::ReadModelParam).size(), reads);
    }

    void errorTexts()
    {
        AddErrorTexts(Driver(), m_requests);
        // One line for each code from 00 to FF, after the four header lines.
        QCOMPARE(m_lines.size(), 4 + 256);
        QCOMPARE(m_lines.mid(0, 4), (QStringList{"", Sep40, " Описания ошибок", Sep40}));
        // Codes print as two upper-case hex digits after a blank.
        QCOMPARE(m_lines.at(4), " 00: Ошибок нет");
        QCOMPARE(m_lines.at(4 + 0x0A), QStringLiteral(" 0A: ") + EmulatedDevice::errorDescription(10));
        QCOMPARE(m_lines.last(), QStringLiteral(" FF: ") + EmulatedDevice::errorDescription(255));
        // With no failed read, the walk reaches code 255.
        QCOMPARE(world().lastCall(VelmoId::ReadErrorDescription).input(VelmoId::ErrorCode), QVariant(255));
    }

    void errorTextsStopAtTheFirstFailure()
    {
        // Codes 00, 01 and 02 pass; reading 03 answers 1.
        passThen(VelmoId::ReadErrorDescription, 3, 1);
        AddErrorTexts(Driver(), m_requests);
        // The failed read writes no line, and nothing follows it.
        QCOMPARE(m_lines.size(), 4 + 3);
        QCOMPARE(m_lines.last(), QStringLiteral(" 02: ") + EmulatedDevice::errorDescription(2));
        // Four calls: three passes and the failing one.
        QCOMPARE(world().calls(VelmoId::ReadErrorDescription).size(), 4);
    }

    void driverVersion()
    {
        AddDriverVersion(Driver(), m_requests);
        // Names in this list are padded to 14.
        auto v = [](const char *name, const QString &value) { return line(QString::fromUtf8(name), value, 14); };
        // The expected values come from the driver itself, not from the emulated device.
        QCOMPARE(m_lines, (QStringList{"", Sep40, " Версия драйвера:", Sep40,
                                       v("Версия", QString::number(Driver().DriverMajorVersion())),
                                       v("Подверсия", QString::number(Driver().DriverMinorVersion())),
                                       v("Релиз", QString::number(Driver().DriverRelease())),
                                       v("Сборка", QString::number(Driver().DriverBuild())),
                                       v("Полная версия", Driver().DriverVersion())}));
    }

    // "Полное состояние" ------------------------------------------------------------------------

    void fullStatusWithFiscalMemory()
    {
        // Fiscal memory with CapDervalis, without SKNO, model 6.
        setModel(false, true, false, 6, false);
        VelmoValues outputs = longOutputs();
        outputs.insert(VelmoId::INN, "7707083893");
        world().scriptOutputs(VelmoId::GetECRStatus, outputs);
        // Nothing queries the status beforehand, so the scripted outputs reach the lines only
        // through the report's own calls.
        TFullStatusReport report(Driver(), m_full);
        report.AddFullStatus();
        // The full report differs from the long request. It indents the mode by one blank, has no
        // key info line and gives the interface number without its name. It shows the status's own
        // serial and "Флаги" for "ФлагиKKT", adds the extra FM flags (0x1F as "1Fh, 31"), and
        // drops the blocking line, the last record type and the SKNO block.
        const QStringList expected =
            QStringList{"",
                        Sep52,
                        " Запрос состояния:",
                        Sep52,
                        " Режим: ",
                        " 8, Открытый документ",
                        Sep52,
                        F("Версия ПО", "A.4"),
                        F("Сборка ПО", "31"),
                        F("Дата ПО", "06.05.2024"),
                        Sep52,
                        F("Версия ПО ФП", "TN.2"),
                        F("Сборка ПО ФП", "7"),
                        F("Дата ПО ФП", "02.01.2019"),
                        Sep52,
                        F("Подрежим", "3, После активного отсутствия бумаги"),
                        F("Статус режима", "1"),
                        F("Номер ККМ в зале", "5"),
                        F("Номер документа", "77"),
                        F("Интерфейс подключения", "2"),
                        F("Количество фискализаций", "3"),
                        F("Осталось фискализаций", "13"),
                        F("Последняя закрытая смена", "99"),
                        F("Свободных записей в ФП", "1500"),
                        F("Дата", "04.03.2026"),
                        F("Время", "13:45:07"),
                        F("Заводской номер", "status serial"),
                        F("ИНН", "7707083893")}
            + flagLines(false, Sep52, F("Флаги", "FFFFFFFEh, -2"))
            + QStringList{Sep52,
                          F("Флаги ФП", "C5h, 197"),
                          F("Доп. Флаги ФП", "1Fh, 31"),
                          Sep52,
                          B("24 часа в ФП кончились", true),
                          B("Смена в ФП открыта", false),
                          B("Последняя запись в ФП повреждена", true),
                          B("Батарея ФП заряжена более 80 %", true),
                          B("Переполнение ФП", true),
                          B("ФП2 есть", false),
                          B("ФП1 есть", true),
                          B("Режим АСПД", true),
                          B("Повреждены 3 или более записей", true),
                          B("Повреждена запись фискализации", false),
                          Sep52};
        QCOMPARE(m_lines, expected);
    }

    void fullStatusBlocks_data()
    {
        QTest::addColumn<bool>("capFN");
        QTest::addColumn<bool>("dervalis");
        QTest::newRow("fiscal storage") << true << false;
        QTest::newRow("fiscal storage, parameter 28") << true << true;
        QTest::newRow("fiscal memory") << false << false;
        QTest::newRow("fiscal memory, parameter 28") << false << true;
    }

    void fullStatusBlocks()
    {
        QFETCH(bool, capFN);
        QFETCH(bool, dervalis);
        // Each row flips fiscal storage and CapDervalis; SKNO stays off and the model stays 16.
        setModel(capFN, dervalis, false, 16, false);
        world().scriptOutputs(VelmoId::GetECRStatus, longOutputs());
        TFullStatusReport report(Driver(), m_full);
        report.AddFullStatus();
        // Lines begin with a blank, so a block is present when any line starts with its name after
        // one.
        auto has = [this](const char *name) {
            const QString prefix = QLatin1Char(' ') + QString::fromUtf8(name);
            return std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const QString &l) { return l.startsWith(prefix); });
        };
        QCOMPARE(has("Версия ПО ФП"), !capFN);
        QCOMPARE(has("Количество фискализаций"), !capFN);
        QCOMPARE(has("Свободных записей в ФП"), !capFN);
        // The serial number line, too, is written only without fiscal storage.
        QCOMPARE(has("Заводской номер"), !capFN);
        QCOMPARE(has("Флаги ФП"), !capFN);
        // The extra FM flags and the fiscalization-record line need both fiscal memory and
        // CapDervalis; the АСПД line needs only CapDervalis.
        QCOMPARE(has("Доп. Флаги ФП"), !capFN && dervalis);
        QCOMPARE(has("Батарея ФП"), !capFN);
        QCOMPARE(has("ЭКЛЗ есть"), !capFN);
        QCOMPARE(has("Режим АСПД"), dervalis);
        QCOMPARE(has("Повреждена запись фискализации"), !capFN && dervalis);
        // Parameter 28 is read directly, before the lines.
        QCOMPARE(world().calls(VelmoId::ReadModelParamValue).first().input(VelmoId::ModelParamNumber), QVariant(28));
    }

    void fullStatusFailedParameterReadEndsTheReport()
    {
        // The first ReadModelParamValue, the read of parameter 28, answers 2.
        world().scriptResults(VelmoId::ReadModelParamValue, {2});
        QStringList lines = runFullReport();
        QCOMPARE(lines.last(), TFullStatusReport::AbortedText());
        // Only the four header lines of the whole report come before the abort text.
        QCOMPARE(lines.size(), 4 + 1);
    }

    void shortStatusInTheFullReport()
    {
        // Model 254 with CapLastPrintResult, yet the full report's short status writes no
        // key-update lines.
        setModel(false, false, false, 254, true);
        world().scriptOutputs(VelmoId::GetShortECRStatus, shortOutputs());
        TFullStatusReport report(Driver(), m_full);
        report.AddShortStatus();
        // Unlike the request, the voltages print unrounded ("3,456", "24"), and the FM and EKLZ
        // error codes take the place of the previous mode and the head temperature.
        const QStringList expected = QStringList{"",
                                                 Sep52,
                                                 " Краткий запрос состояния:",
                                                 Sep52,
                                                 " Режим: ",
                                                 " 2, Открытая смена, 24 часа не кончились",
                                                 Sep52,
                                                 F("Подрежим", "0, Бумага есть"),
                                                 F("Статус режима", "0"),
                                                 F("Количество операций в чеке", "4"),
                                                 F("Напряжение батареи, В", "3,456"),
                                                 F("Напряжение источника, В", "24"),
                                                 F("Ошибка ФП", "6"),
                                                 F("Ошибка ЭКЛЗ", "9")}
                                     + flagLines(false, Sep52, F("Флаги", "FFFFFFFEh, -2")) + QStringList{Sep52};
        QCOMPARE(m_lines, expected);
    }

    void wholeReport()
    {
        // Counts the device's tables before the run, to check the table walk against that number.
        const int tables = world().withDevice({}, [](EmulatedDevice *d) { return int(d->tables.size()); });
        const QStringList lines = runFullReport();
        // The whole report opens with its own title between separators and, when nothing aborts,
        // ends with a separator.
        QCOMPARE(lines.mid(0, 4), (QStringList{"", Sep52, " Полное состояние", Sep52}));
        QCOMPARE(lines.last(), Sep52);
        // Every table from 1 until the first absent one.
        const QList<VelmoCall> structs = world().calls(VelmoId::GetTableStruct);
        // One structure request per table, plus one for the first absent number.
        QCOMPARE(structs.size(), tables + 1);
        for (int i = 0; i < structs.size(); ++i)
            QCOMPARE(structs[i].input(VelmoId::TableNumber), QVariant(i + 1));
        // 93 is the device's answer for that absent table, and the walk stops on it.
        QCOMPARE(structs.last().resultCode, 93);
        // One table heading for each existing table.
        QCOMPARE(lines.filter(QRegularExpression("^ ТАБЛИЦА \\d+\\. ")).size(), tables);
        QVERIFY(lines.contains(" ТАБЛИЦА 1. Тип и режим кассы. Рядов:1 Полей:5"));
        QVERIFY(lines.contains(" 01.01. Номер в зале:1"));
        QVERIFY(lines.contains(" 30.02. Имя:СИС. АДМИНИСТРАТОР"));
        // 256 cash and 256 operation registers.
        const int cash = int(lines.indexOf(" ДЕНЕЖНЫЕ РЕГИСТРЫ:"));
        // The register blocks use 54 dashes, not the report's 52.
        QCOMPARE(lines.at(cash + 1), QLatin1Char(' ') + QString(54, QLatin1Char('-')));
        const int operation = int(lines.indexOf(" ОПЕРАЦИОННЫЕ РЕГИСТРЫ:"));
        // Between the cash header's dashes and the operation header lie 257 lines: the 256 cash
        // registers and one more line.
        QCOMPARE(operation - 1 - (cash + 2), 256 + 1);
        // After the operation header and its dashes come 256 register lines, then the closing
        // separator.
        QCOMPARE(lines.size() - 1 - (operation + 2), 256);
        // The standard device keeps two decimals in prices; its shift is closed, so the registers
        // of the shift are clear.
        QCOMPARE(lines.at(cash + 2), QStringLiteral("   0.%1 : 0,00").arg(QStringLiteral("Накопление продаж в 1 отдел"), -44));
        QCOMPARE(lines.at(cash + 2 + 74), QStringLiteral("  74.%1 : 123,45").arg(QStringLiteral("Наличность в кассе"), -44));
        QCOMPARE(lines.at(cash + 2 + 255), QStringLiteral(" 255.%1 : 31480,25").arg(QStringLiteral("Денежный регистр 255"), -44));
        QCOMPARE(lines.at(operation + 2 + 3), QStringLiteral("   3.%1 : 0,00").arg(QStringLiteral("Количество продаж в 4 отдел"), -44));
        QCOMPARE(lines.at(operation + 2 + 80), QStringLiteral("  80.%1 : 3,00").arg(QStringLiteral("Операционный регистр 80"), -44));
    }

    void tableShapes()
    {
        world().withDevice({}, [](EmulatedDevice *d) {
            // Two odd shapes: a table with one field but no rows, and one with rows but no fields.
            d->tables.clear();
            VelmoTable none;
            none.name = QStringLiteral("Пустая");
            none.rowCount = 0;
            none.fields = {{QStringLiteral("Поле"), false, 1, 0, 255, QVariant(1u)}};
            d->tables.insert(1, none);
            VelmoTable noFields;
            noFields.name = QStringLiteral("Без полей");
            noFields.rowCount = 2;
            d->tables.insert(2, noFields);
        });
        TFullStatusReport report(Driver(), m_full);
        report.AddTables();
        // Each table still writes its heading, column line and separator, but no field lines.
        // Table 3 is absent, so the walk ends and two separators close the list.
        QCOMPARE(m_lines, (QStringList{"", Sep52, " ТАБЛИЦЫ:", Sep52,
                                       "", Sep52, " ТАБЛИЦА 1. Пустая. Рядов:0 Полей:1", " Ряд.Поле. Наименование:Значение", Sep52,
                                       "", Sep52, " ТАБЛИЦА 2. Без полей. Рядов:2 Полей:0", " Ряд.Поле. Наименование:Значение", Sep52,
                                       Sep52, Sep52}));
    }

    void tableWalkHasAnUpperBound()
    {
        // A device that never answers "no such table".
        VelmoScriptStep step;
        // Every answer describes a table with no rows and no fields, so the device itself never
        // ends the walk.
        step.outputs = {{VelmoId::TableName, "T"}, {VelmoId::RowNumber, 0}, {VelmoId::FieldNumber, 0}};
        for (int i = 0; i < 300; ++i)
            world().scriptStep(VelmoId::GetTableStruct, step);
        TFullStatusReport report(Driver(), m_full);
        report.AddTables();
        // The walk stops after exactly MaxTableNumber structure requests.
        QCOMPARE(world().calls(VelmoId::GetTableStruct).size(), TFullStatusReport::MaxTableNumber);
    }

    void fieldFailureEndsTheReport()
    {
        // Two field reads pass and the third answers 2.
        passThen(VelmoId::ReadTable, 2, 2);
        const QStringList lines = runFullReport();
        // The two fields read from table 1 are the last lines before the abort text.
        QCOMPARE(lines.mid(lines.size() - 5),
                 (QStringList{" Ряд.Поле. Наименование:Значение", Sep52, " 01.01. Номер в зале:1",
                              " 01.02. Автоматическое обнуление денежной наличности:0"}
                  << TFullStatusReport::AbortedText()));
        // A field failure ends the report before any cash register is read.
        QVERIFY(world().calls(VelmoId::GetCashReg).isEmpty());
    }

    void stopDuringTheCashRegisters()
    {
        // Checked at each step: the stop comes as soon as the last device call read cash register
        // 9.
        const QStringList lines = runFullReport([] {
            const VelmoCall last = world().lastCall();
            return last.method == VelmoId::GetCashReg && last.input(VelmoId::RegisterNumber).toInt() == 9;
        });
        QCOMPARE(lines.last(), "<Прервано пользователем>");
        // Register 9 is already written when the stop is checked, so registers 0 to 9 are read and
        // printed.
        QVERIFY(lines.at(lines.size() - 2).startsWith("   9."));
        QCOMPARE(world().calls(VelmoId::GetCashReg).size(), 10);
        // The operation registers are never reached.
        QVERIFY(world().calls(VelmoId::GetOperationReg).isEmpty());
    }

    void cashRegisterFailure()
    {
        // Cash registers 0 to 4 pass; reading register 5 answers 80.
        passThen(VelmoId::GetCashReg, 5, 80);
        const QStringList lines = runFullReport();
        // The abort text carries the code and its description.
        QCOMPARE(lines.last(), "<Прервано в результате ошибки: 80 Идет печать предыдущей команды>");
        // The failing register writes no line.
        QVERIFY(lines.at(lines.size() - 2).startsWith("   4."));
    }

    void operationRegistersEndAtNoSuchRegister()
    {
        world().withDevice({}, [](EmulatedDevice *d) {
            // Keeps the 200 lowest register numbers, dropping the highest on each pass.
            while (d->registers.operation.size() > 200)
                d->registers.operation.remove(d->registers.operation.lastKey());
        });
        const QStringList lines = runFullReport();
        // The missing register ends the walk normally: the report closes with its separator and
        // writes no abort text.
        QCOMPARE(lines.last(), Sep52);
        QVERIFY(lines.at(lines.size() - 2).startsWith(" 199."));
        // 51 is the answer for the first absent number, register 200.
        QCOMPARE(world().calls(VelmoId::GetOperationReg).last().resultCode, 51);
    }

    void operationRegisterFailure()
    {
        // Operation registers 0 to 2 pass; reading register 3 answers 80.
        passThen(VelmoId::GetOperationReg, 3, 80);
        const QStringList lines = runFullReport();
        QCOMPARE(lines.last(), TFullStatusReport::AbortedText());
        QVERIFY(lines.at(lines.size() - 2).startsWith("   2."));
    }

    void amountsWithoutDecimals()
    {
        // Clears bit 0x10 of the device's flags; with it clear, register amounts print without
        // decimals.
        world().withDevice({}, [](EmulatedDevice *d) { d->status.ecrFlags &= ~0x10; });
        const QStringList lines = runFullReport();
        const int cash = int(lines.indexOf(" ДЕНЕЖНЫЕ РЕГИСТРЫ:"));
        // 31480,25 becomes 31480, with no comma and no digits after it.
        QVERIFY(lines.at(cash + 2 + 255).endsWith(" : 31480"));
        // The report still runs to its end.
        QCOMPARE(lines.last(), Sep52);
    }

private:
    // The report as the page writes it: every line, and the text of an abort last.
    // A step that stops raises the abort as the page's long work does.
    QStringList runFullReport(std::function<bool()> stopped = [] { return false; })
    {
        // Starts from an empty list, since the report writes into m_lines through m_full.
        m_lines.clear();
        // stopped is captured by reference, which is sound only because the report does not
        // outlive this call.
        TFullStatusReport report(Driver(), m_full, [&] {
            if (stopped())
                throw EAbort(TLongWork::StoppedText());
        });
        // Any EAbort that leaves Run, the stop's own or one of the report's, ends the list with
        // its message.
        try {
            report.Run();
        } catch (const EAbort &e) {
            m_lines << e.message();
        }
        return m_lines;
    }
};

// Runs initTestCase once, then every test slot with init before each.
QTEST_MAIN(TestDeviceStatus)
#include "tst_devicestatus.moc"
