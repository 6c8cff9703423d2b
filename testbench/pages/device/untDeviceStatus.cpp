/*
 * Turns the driver's answers into memo text for the status pages. Small tables map codes to words,
 * formatters write numbers and dates in the user's locale, and the report functions write headed
 * blocks of lines through TMemoLines. Most Add functions only read driver properties, so the
 * device must have been queried first. TFullStatusReport sends its own commands and passes each
 * result to Check2, which throws EAbort on a non-zero code. Run writes its sections in a fixed
 * order, and an exception in any section skips the sections after it.
 */
#include "untDeviceStatus.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "PrinterTypes.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPageHelpers.h"
#include "untTypes.h"
#include "untUtil.h"

#include <QLocale>

namespace DeviceStatus {

namespace {

// The user's locale for numbers: its decimal separator, never group separators.
QLocale NumberLocale()
{
    // A default QLocale, so the locale in effect at the moment of the call.
    QLocale locale;
    // Without group separators, 1234.5 prints as "1234.5" or "1234,5" rather than with a thousands
    // gap.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// The driver's day zero: a date-time on it is a time of day alone.
const QDate DayZero(1899, 12, 30);

// Indexed by bit number of the SKNO status, bit 0 first; GetRes turns each entry into the text
// shown.
const char *const SKNOBitNames[SKNOBitCount] = {
    N_("Занят"),
    N_("СКЗИ"),
    N_("Соединение с сервером"),
    N_("Запрет обслуживания по окончанию сертификата СКЗИ"),
    N_("Запрет обслуживания по не переданным суточным (сменным) отчетам (Z-отчетам)"),
    N_("Запрет обслуживания по переполнению памяти СКНО"),
    N_("Идентификация прошла успешно"),
    N_("Смена открыта"),
    N_("Не завершена процедура по переданному документу"),
    N_("Наличие в памяти СКНО не переданных документов"),
    N_("Превышен максимальный размер электронного кассового документа"),
    N_("СКНО исправно"),
};

QString Num(int Value)
{
    return QString::number(Value);
}

// "%d, %s"
QString NumText(int Value, const QString &Text)
{
    return Num(Value) + QStringLiteral(", ") + Text;
}

// The value in hexadecimal, then in decimal: "%.4xh, %d".
QString HexAndDec(int Value, int Digits)
{
    // Digits goes only to HexCode; the decimal part always prints in full.
    return HexCode(Value, Digits) + QStringLiteral(", ") + Num(Value);
}

// The fiscal memory bits of the long status, shared by both reports.
void AddFMBits(TDriver &d, const TMemoLines &L)
{
    L.AddBool(GetRes("24 часа в ФП кончились"), d.IsFM24HoursOver());
    L.AddBool(GetRes("Смена в ФП открыта"), d.IsFMSessionOpen());
    L.AddBool(GetRes("Последняя запись в ФП повреждена"), d.IsLastFMRecordCorrupted());
    // Inverted: the line asks whether the battery is charged above 80 %, while the driver flag
    // reports a low battery.
    L.AddBool(GetRes("Батарея ФП заряжена более 80 %"), !d.IsBatteryLow());
    L.AddBool(GetRes("Переполнение ФП"), d.FMOverflow());
    L.AddBool(GetRes("ФП2 есть"), d.FM2IsPresent());
    L.AddBool(GetRes("ФП1 есть"), d.FM1IsPresent());
}

// Version, build and date of the device's firmware, or of its fiscal memory's.
void AddSoftwareLines(TDriver &d, const TMemoLines &L, bool FiscalMemory, QString (*Date)(const QDateTime &))
{
    if (FiscalMemory) {
        L.AddLine(GetRes("Версия ПО ФП"), d.FMSoftVersion());
        L.AddLine(GetRes("Сборка ПО ФП"), Num(d.FMBuild()));
        L.AddLine(GetRes("Дата ПО ФП"), Date(d.FMSoftDate()));
    } else {
        L.AddLine(GetRes("Версия ПО"), d.ECRSoftVersion());
        L.AddLine(GetRes("Сборка ПО"), Num(d.ECRBuild()));
        L.AddLine(GetRes("Дата ПО"), Date(d.ECRSoftDate()));
    }
}

// From the submode to the free fiscal memory records; the fiscal memory counts only without a
// fiscal storage.
void AddModeLines(TDriver &d, const TMemoLines &L, bool CapFN, const QString &Port)
{
    L.AddLine(GetRes("Подрежим"), NumText(d.ECRAdvancedMode(), d.ECRAdvancedModeDescription()));
    L.AddLine(GetRes("Статус режима"), Num(d.ECRModeStatus()));
    L.AddLine(GetRes("Номер ККМ в зале"), Num(d.LogicalNumber()));
    L.AddLine(GetRes("Номер документа"), Num(d.OpenDocumentNumber()));
    L.AddLine(GetRes("Интерфейс подключения"), Port);
    if (!CapFN) {
        L.AddLine(GetRes("Количество фискализаций"), Num(d.RegistrationNumber()));
        L.AddLine(GetRes("Осталось фискализаций"), Num(d.FreeRegistration()));
    }
    L.AddLine(GetRes("Последняя закрытая смена"), Num(d.SessionNumber()));
    if (!CapFN)
        L.AddLine(GetRes("Свободных записей в ФП"), Num(d.FreeRecordInFM()));
}

void AddModeHeader(const TMemoLines &L, const QString &Title, const QString &ModeLine)
{
    L.Plain(QString());
    L.AddSeparator();
    L.Plain(Title);
    L.AddSeparator();
    L.Plain(QLatin1Char(' ') + GetRes("Режим: "));
    L.Plain(ModeLine);
    L.AddSeparator();
}

} // namespace

// Text tables ---------------------------------------------------------------------------------

QString PortNumToStr(int N)
{
    // N is the driver's port number; only 0..3 have names, and any other value, negative included,
    // falls to the default.
    switch (N) {
    case 0: return QStringLiteral("RS-232");
    case 1: return QStringLiteral("USB vCOM");
    case 2: return GetRes("TCP сокет (RNDIS, Ethernet, WI-FI, ppp)");
    case 3: return GetRes("I2C (Основная плата)");
    default: return GetRes("неизвестный тип");
    }
}

QString FMRecordTypeToStr(int N)
{
    // Only type 0 has its own text; every other value reads as a session total.
    return N == 0 ? GetRes("Фиск./активиз. ЭКЛЗ") : GetRes("Сменный итог");
}

QString KeyInfoText(const QString &FMSoftVersion)
{
    static const struct
    {
        QChar letter;
        const char *text;
    } infrastructures[] = {
        {u'W', N_("инфраструктура brivo work")},
        {u'T', N_("инфраструктура brivo test")},
        {u'N', N_("инфраструктура lantrex")},
        {u'P', N_("инфраструктура lantrex промежуточная ")},
    };
    QString text = GetRes("неизвестная инфраструктура");
    // Every entry is checked and a later match overwrites an earlier one, so a version holding
    // both 'W' and 'N' shows the 'N' text. A version with none of the letters keeps the unknown
    // text.
    for (const auto &i : infrastructures) {
        if (FMSoftVersion.contains(i.letter, Qt::CaseSensitive))
            text = GetRes(i.text);
    }
    return text;
}

quint32 GetKeysCount(int Status)
{
    // The key count sits above the two flag bits; status 13 (0x0D) gives 13 >> 2 = 3 keys, and its
    // bit 0 asks for an update. The unsigned cast makes a negative status shift in zeros.
    return quint32(Status) >> 2;
}

QString UpdateKeysErrorCodeToStr(int Code, int Status)
{
    switch (Code) {
    // Code 0 reports the key count taken from Status. Codes 254 and 255 have their own texts, and
    // any other code is looked up as a fiscal storage error.
    case 0: return GetRes("ОБНОВЛЕНО КЛЮЧЕЙ: %1, ОШИБОК НЕТ").arg(GetKeysCount(Status));
    case 254: return GetRes("Обновление не производилось, потому что не требуется");
    case 255: return GetRes("Нет связи с сервером АС ОКП");
    default: return GetFNErrorDescription(Code);
    }
}

QString UpdateKeysStatusToStr(int Status)
{
    // Bit 1 is tested first, so status 3 gives the urgent text; with neither bit set the text is
    // empty.
    if (Status & 0x02)
        return GetRes("Требуется срочное обновление");
    if (Status & 0x01)
        return GetRes("Требуется обновление");
    return QString();
}

QString SKNOBitName(int Bit)
{
    // A bit outside the table gives an empty string instead of reading past the array.
    return Bit >= 0 && Bit < SKNOBitCount ? GetRes(SKNOBitNames[Bit]) : QString();
}

// Number and date texts ------------------------------------------------------------------------

QString FixedText(double Value, int Decimals)
{
    return NumberLocale().toString(Value, 'f', Decimals);
}

QString FloatText(double Value)
{
    // FloatingPointShortest writes the fewest digits that read back as the same double: 12.5 stays
    // "12.5" (or "12,5"), not "12.50".
    return NumberLocale().toString(Value, 'g', QLocale::FloatingPointShortest);
}

QString DateText(const QDateTime &Value)
{
    // The short date alone; any time part of Value is dropped.
    return QLocale().toString(Value.date(), QLocale::ShortFormat);
}

QString TimeText(const QDateTime &Value)
{
    // The long form without the time zone, which a time of day does not have.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Removes every 't' and trims the space left behind, so a format such as "HH:mm:ss t" becomes
    // "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    return QLocale().toString(Value.time(), format.trimmed());
}

QString DateTimeValueText(const QDateTime &Value)
{
    // An invalid value gives empty text. A date on DayZero prints as the time alone, and exactly
    // midnight prints as the date alone. So an event at 00:00 shows no time.
    if (!Value.isValid())
        return QString();
    if (Value.date() == DayZero)
        return TimeText(Value);
    if (Value.time() == QTime(0, 0))
        return DateText(Value);
    return DateText(Value) + QLatin1Char(' ') + TimeText(Value);
}

QString GetSerial(TDriver &Driver)
{
    // Sets table 18, row 1, field 1 on the driver, replacing whatever table position it held. Any
    // non-zero ReadTable result gives an empty string.
    Driver.setTableNumber(18);
    Driver.setRowNumber(1);
    Driver.setFieldNumber(1);
    if (Driver.ReadTable() != 0)
        return QString();
    return Driver.ValueOfFieldString();
}

// "Запросы" -----------------------------------------------------------------------------------

void AddDeviceFlags(TDriver &d, const TMemoLines &L, const QString &FlagsName)
{
    L.AddSeparator();
    // Four hex digits for the device flags, against two for the fiscal memory flags.
    L.AddLine(FlagsName, HexAndDec(d.ECRFlags(), 4));
    L.AddSeparator();
    L.AddBool(GetRes("Увеличенная точность количества"), d.QuantityPointPosition());
    L.AddBool(GetRes("Бумага на выходе из накопителя"), d.PresenterOut());
    L.AddBool(GetRes("Бумага на входе в накопитель"), d.PresenterIn());
    // The EKLZ lines appear only on devices without fiscal storage.
    if (!d.CapFN())
        L.AddBool(GetRes("ЭКЛЗ почти заполнена"), d.IsEKLZOverflow());
    L.AddBool(GetRes("Денежный ящик открыт"), d.IsDrawerOpen());
    L.AddBool(GetRes("Крышка корпуса поднята"), d.LidPositionSensor());
    L.AddBool(GetRes("Рычаг термоголовки чека опущен"), d.ReceiptRibbonLever());
    L.AddBool(GetRes("Рычаг термоголовки журнала опущен"), d.JournalRibbonLever());
    L.AddBool(GetRes("Оптический датчик чека"), d.ReceiptRibbonOpticalSensor());
    L.AddBool(GetRes("Оптический датчик журнала"), d.JournalRibbonOpticalSensor());
    if (!d.CapFN())
        L.AddBool(GetRes("ЭКЛЗ есть"), d.EKLZIsPresent());
    L.AddBool(GetRes("2 знака после запятой в цене"), d.PointPosition());
    L.AddBool(GetRes("Нижний датчик ПД"), d.SlipDocumentIsPresent());
    L.AddBool(GetRes("Верхний датчик ПД"), d.SlipDocumentIsMoving());
    L.AddBool(GetRes("Рулон чековой ленты"), d.ReceiptRibbonIsPresent());
    L.AddBool(GetRes("Рулон контрольной ленты"), d.JournalRibbonIsPresent());
}

void AddLongStatus(TDriver &d, const TMemoLines &L)
{
    AddModeHeader(L, QLatin1Char(' ') + GetRes("Запрос состояния:"),
                  QStringLiteral("  ") + NumText(d.ECRMode(), d.ECRModeDescription()));
    // Firmware dates go through DateText, so they show the date alone even when the driver value
    // carries a time.
    AddSoftwareLines(d, L, false, DateText);
    L.AddSeparator();
    // The infrastructure comes from the fiscal memory version letters, even on devices whose
    // fiscal memory block below is skipped.
    L.AddLine(GetRes("Информация о ключах: "), KeyInfoText(d.FMSoftVersion()));
    const bool capFN = d.CapFN();
    if (!capFN) {
        L.AddSeparator();
        AddSoftwareLines(d, L, true, DateText);
    }
    L.AddSeparator();
    // The port shows as number and name, for example "0, RS-232"; the full report shows the number
    // alone.
    AddModeLines(d, L, capFN, NumText(d.PortNumber(), PortNumToStr(d.PortNumber())));
    // The date and time of the status, before the table read below changes the driver's answers.
    const QDateTime date = d.Date();
    const QDateTime time = d.Time();
    const QString inn = d.INN();
    L.AddLine(GetRes("Дата"), DateText(date));
    L.AddLine(GetRes("Время"), TimeText(time));
    L.AddLine(GetRes("Заводской номер"), GetSerialNumber(GetSerial(d)));
    L.AddLine(GetRes("ИНН"), GetINN(inn));
    AddDeviceFlags(d, L, GetRes("Флаги") + QStringLiteral("KKT"));
    if (!capFN) {
        L.AddSeparator();
        L.AddLine(GetRes("Флаги ФП"), HexAndDec(d.FMFlags(), 2));
        L.AddSeparator();
        AddFMBits(d, L);
    }
    // Here the extra flags depend on CapDervalis, whereas the full report reads model parameter 28
    // itself.
    if (d.CapDervalis()) {
        L.AddSeparator();
        L.AddBool(GetRes("Режим АСПД"), d.IsASPDMode());
        L.AddBool(GetRes("Блокировка ККТ по неверному паролю НИ"), d.IsBlockedByWrongTaxPassword());
        if (!capFN) {
            L.AddBool(GetRes("Повреждены 3 или более записей"), d.IsCorruptedFMRecords());
            L.AddBool(GetRes("Повреждена запись фискализации"), d.IsCorruptedFiscalizationInfo());
            L.AddLine(GetRes("Тип последней записи ФП"), FMRecordTypeToStr(d.LastFMRecordType()));
        }
    }
    L.AddSeparator();
    if (d.CapSKNO()) {
        const int status = d.SKNOStatus();
        L.Plain(GetRes("Статус СКНО:") + QLatin1Char(' ') + HexCode(status, 4));
        // One line per bit, taken by shifting the status right; status 0x0801 marks bits 0 and 11
        // as yes and the others as no.
        for (int bit = 0; bit < SKNOBitCount; ++bit)
            L.Plain(SKNOBitName(bit) + QStringLiteral(": ") + BoolToYesNo((quint32(status) >> bit) & 1));
    }
}

void AddShortStatus(TDriver &d, const TMemoLines &L)
{
    AddModeHeader(L, QLatin1Char(' ') + GetRes("Краткий запрос состояния:"),
                  QLatin1Char(' ') + NumText(d.ECRMode(), d.ECRModeDescription()));
    L.AddLine(GetRes("Подрежим"), NumText(d.ECRAdvancedMode(), d.ECRAdvancedModeDescription()));
    L.AddLine(GetRes("Статус режима"), Num(d.ECRModeStatus()));
    L.AddLine(GetRes("Количество операций в чеке"), Num(d.QuantityOfOperations()));
    L.AddLine(GetRes("Напряжение батареи, В"), FixedText(d.BatteryVoltage(), 2));
    L.AddLine(GetRes("Напряжение источника, В"), FixedText(d.PowerSourceVoltage(), 2));
    L.AddLine(GetRes("Предыдущий режим ККТ"), Num(d.PreviousECRMode()));
    L.AddLine(GetRes("Температура ТПГ"), Num(d.PrinterHeadTemperature()));
    // The key-update outputs belong to this answer: read them before the model checks below.
    const int keysCode = d.UpdateKeysResultCode();
    const int keysStatus = d.UpdateKeysStatus();
    const int lastPrintResult = d.LastPrintResult();
    // Only model ID 254 gets the key-update lines, although the values are read for every model.
    if (d.GetModelID() == 254) {
        L.AddLine(GetRes("Код ошибки при обновлении ключей"),
                  NumText(keysCode, UpdateKeysErrorCodeToStr(keysCode, keysStatus)));
        L.AddLine(GetRes("Статус обновления ключей"), NumText(keysStatus, UpdateKeysStatusToStr(keysStatus)));
        L.AddLine(GetRes("Кол-во обновленных ключей"), QString::number(GetKeysCount(keysStatus)));
    }
    if (d.CapLastPrintResult())
        L.AddLine(GetRes("Результат последней печати"), Num(lastPrintResult));
    AddDeviceFlags(d, L, GetRes("Флаги") + QStringLiteral("KKT"));
    L.AddSeparator();
}

void AddDeviceMetrics(TDriver &d, const TMemoLines &L, bool WithCodePageText)
{
    L.Plain(QString());
    L.AddSeparator();
    L.Plain(QLatin1Char(' ') + GetRes("Параметры принтера:"));
    L.AddSeparator();
    // The code page number, with its text appended only when WithCodePageText is set; the full
    // report passes false.
    QString codePage = Num(d.UCodePage());
    if (WithCodePageText)
        codePage += QStringLiteral(", ") + d.UCodePageText();
    // The labels are padded so that their colons line up.
    const struct
    {
        const char *label;
        QString value;
    } lines[] = {
        {N_("Кодовая страница"), codePage},
        {N_("Описание устройства"), d.UDescription()},
        {N_("Версия протокола"), Num(d.UMajorProtocolVersion())},
        {N_("Подверсия протокола"), Num(d.UMinorProtocolVersion())},
        {N_("Тип устройства"), Num(d.UMajorType())},
        {N_("Подтип устройства"), Num(d.UMinorType())},
        {N_("Модель устройства"), Num(d.UModel())},
    };
    // The width is that of the longest translated label: with labels of 16 and 22 characters, both
    // are padded to 22.
    int width = 0;
    for (const auto &line : lines)
        width = std::max(width, int(GetRes(line.label).size()));
    for (const auto &line : lines)
        L.Plain(QLatin1Char(' ') + GetRes(line.label).leftJustified(width) + QStringLiteral(" : ") + line.value);
}

void AddModelParams(TDriver &d, const TMemoLines &L)
{
    L.Plain(QString());
    L.AddSeparator();
    L.Plain(QLatin1Char(' ') + GetRes("Параметры Модели:"));
    L.AddSeparator();
    const int count = d.ModelParamCount();
    for (int index = 0; index < count; ++index) {
        d.setModelParamIndex(index);
        // The first failing read ends the list and keeps the lines already added; a count of zero
        // or less leaves only the heading.
        if (d.ReadModelParam() != 0)
            return;
        const QVariant value = d.ModelParamValue();
        // Boolean parameters show as yes or no text, and all others through QVariant::toString.
        const QString text = value.metaType().id() == QMetaType::Bool ? BoolToYesNo(value.toBool()) : value.toString();
        const QString name = QStringLiteral("%1. %2").arg(d.ModelParamNumber(), 4).arg(d.ModelParamDescription());
        L.AddWidth(name, text, 44);
    }
}

void AddErrorTexts(TDriver &d, const TMemoLines &L)
{
    L.Plain(QString());
    L.AddSeparator();
    L.Plain(QLatin1Char(' ') + GetRes("Описания ошибок"));
    L.AddSeparator();
    // Asks for every code from 0 to 255, and the first failing read ends the list without an
    // error. Codes show as two uppercase hex digits, so 10 becomes "0A".
    for (int code = 0; code <= 255; ++code) {
        d.setErrorCode(code);
        if (d.ReadErrorDescription() != 0)
            return;
        L.Plain(QLatin1Char(' ') + QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'))
                + QStringLiteral(": ") + d.ErrorDescription());
    }
}

void AddDriverVersion(TDriver &d, const TMemoLines &L)
{
    L.Plain(QString());
    L.AddSeparator();
    L.Plain(QLatin1Char(' ') + GetRes("Версия драйвера:"));
    L.AddSeparator();
    // Fixed width 14 for all five labels, so the values start in one column.
    L.AddWidth(GetRes("Версия"), Num(d.DriverMajorVersion()), 14);
    L.AddWidth(GetRes("Подверсия"), Num(d.DriverMinorVersion()), 14);
    L.AddWidth(GetRes("Релиз"), Num(d.DriverRelease()), 14);
    L.AddWidth(GetRes("Сборка"), Num(d.DriverBuild()), 14);
    L.AddWidth(GetRes("Полная версия"), d.DriverVersion(), 14);
}

// "Полное состояние" ---------------------------------------------------------------------------

TFullStatusReport::TFullStatusReport(TDriver &Driver, const TMemoLines &Lines, std::function<void()> Step)
    : FDriver(Driver), FLines(Lines), FStep(std::move(Step))
{
}

QString TFullStatusReport::AbortedText()
{
    return GetRes("Операция прервана");
}

void TFullStatusReport::Step()
{
    // Without a callback Step does nothing, and then only failing result codes can end the report.
    if (FStep)
        FStep();
}

void TFullStatusReport::Check2(int ResultCode)
{
    // Step runs before the test, so the callback gets its turn even when the check then throws;
    // Check2(0) serves as a bare step.
    Step();
    if (ResultCode != 0)
        throw EAbort(AbortedText());
}

void TFullStatusReport::Run()
{
    // The sections run in the order below, each sending its own commands. GetDeviceMetrics is sent
    // again at the start of the first three.
    FLines.Plain(QString());
    FLines.AddSeparator();
    FLines.Plain(QLatin1Char(' ') + GetRes("Полное состояние"));
    FLines.AddSeparator();
    AddFullStatus();
    AddShortStatus();
    AddDeviceMetrics();
    AddTables();
    AddCashRegisters();
    AddOperationRegisters();
    FLines.AddSeparator();
}

void TFullStatusReport::AddFullStatus()
{
    TDriver &d = FDriver;
    const TMemoLines &L = FLines;
    // Metrics and status must both succeed before this section prints anything.
    Check2(d.GetDeviceMetrics());
    Check2(d.GetECRStatus());
    // Read here rather than through CapDervalis, so that a failed read ends the report.
    d.setModelParamNumber(28);
    Check2(d.ReadModelParamValue());
    const bool dervalis = d.ModelParamValue().toBool();

    AddModeHeader(L, QLatin1Char(' ') + GetRes("Запрос состояния:"),
                  QLatin1Char(' ') + NumText(d.ECRMode(), d.ECRModeDescription()));
    AddSoftwareLines(d, L, false, DateTimeValueText);
    const bool capFN = d.CapFN();
    if (!capFN) {
        L.AddSeparator();
        AddSoftwareLines(d, L, true, DateTimeValueText);
    }
    L.AddSeparator();
    // The port shows here as a bare number, without the name the long status adds.
    AddModeLines(d, L, capFN, Num(d.PortNumber()));
    L.AddLine(GetRes("Дата"), DateTimeValueText(d.Date()));
    L.AddLine(GetRes("Время"), DateTimeValueText(d.Time()));
    // The serial number and INN appear here only without fiscal storage, whereas the long status
    // always prints them.
    if (!capFN) {
        L.AddLine(GetRes("Заводской номер"), GetSerialNumber(d.SerialNumber()));
        L.AddLine(GetRes("ИНН"), GetINN(d.INN()));
    }
    DeviceStatus::AddDeviceFlags(d, L, GetRes("Флаги"));
    L.AddSeparator();
    if (!capFN) {
        L.AddLine(GetRes("Флаги ФП"), HexAndDec(d.FMFlags(), 2));
        if (dervalis)
            L.AddLine(GetRes("Доп. Флаги ФП"), HexAndDec(d.FMFlagsEx(), 2));
    }
    L.AddSeparator();
    if (!capFN)
        AddFMBits(d, L);
    if (dervalis) {
        L.AddBool(GetRes("Режим АСПД"), d.IsASPDMode());
        if (!capFN) {
            L.AddBool(GetRes("Повреждены 3 или более записей"), d.IsCorruptedFMRecords());
            L.AddBool(GetRes("Повреждена запись фискализации"), d.IsCorruptedFiscalizationInfo());
        }
    }
    L.AddSeparator();
}

void TFullStatusReport::AddShortStatus()
{
    TDriver &d = FDriver;
    const TMemoLines &L = FLines;
    Check2(d.GetDeviceMetrics());
    // From here on the driver's mode and flag properties hold the short status answer.
    Check2(d.GetShortECRStatus());
    AddModeHeader(L, QLatin1Char(' ') + GetRes("Краткий запрос состояния:"),
                  QLatin1Char(' ') + NumText(d.ECRMode(), d.ECRModeDescription()));
    L.AddLine(GetRes("Подрежим"), NumText(d.ECRAdvancedMode(), d.ECRAdvancedModeDescription()));
    L.AddLine(GetRes("Статус режима"), Num(d.ECRModeStatus()));
    L.AddLine(GetRes("Количество операций в чеке"), Num(d.QuantityOfOperations()));
    // FloatText keeps every digit of the voltage; the separate short status rounds to two places
    // instead.
    L.AddLine(GetRes("Напряжение батареи, В"), FloatText(d.BatteryVoltage()));
    L.AddLine(GetRes("Напряжение источника, В"), FloatText(d.PowerSourceVoltage()));
    if (!d.CapFN()) {
        L.AddLine(GetRes("Ошибка ФП"), Num(d.FMResultCode()));
        L.AddLine(GetRes("Ошибка ЭКЛЗ"), Num(d.EKLZResultCode()));
    }
    DeviceStatus::AddDeviceFlags(d, L, GetRes("Флаги"));
    L.AddSeparator();
}

void TFullStatusReport::AddDeviceMetrics()
{
    Check2(FDriver.GetDeviceMetrics());
    DeviceStatus::AddDeviceMetrics(FDriver, FLines, false);
}

void TFullStatusReport::AddTables()
{
    FLines.Plain(QString());
    FLines.AddSeparator();
    FLines.Plain(QLatin1Char(' ') + GetRes("ТАБЛИЦЫ:"));
    FLines.AddSeparator();
    // Tables are read from 1 to MaxTableNumber. TableAbsent is the normal end of the list, and any
    // other failing code goes to Check2, which throws EAbort.
    for (int table = 1; table <= MaxTableNumber; ++table) {
        const int code = DumpTable(table);
        if (code == TableAbsent)
            return;
        if (code != 0) {
            Check2(code);
            return;
        }
    }
}

int TFullStatusReport::DumpTable(int Table)
{
    TDriver &d = FDriver;
    // Check2(0) only steps: one turn per table, and one per field below.
    Check2(0);
    d.setTableNumber(Table);
    // A failing structure read hands its code back to AddTables before anything of this table is
    // printed.
    int code = d.GetTableStruct();
    if (code != 0)
        return code;
    const int rows = d.RowNumber();
    const int fields = d.FieldNumber();
    FLines.Plain(QString());
    FLines.AddSeparator();
    FLines.Plain(QLatin1Char(' ')
                 + GetRes("ТАБЛИЦА %1. %2. Рядов:%3 Полей:%4")
                       .arg(QString::number(d.TableNumber()), d.TableName(), QString::number(rows), QString::number(fields)));
    FLines.Plain(QLatin1Char(' ') + GetRes("Ряд.Поле. Наименование:Значение"));
    FLines.AddSeparator();
    for (int row = 1; row <= rows; ++row) {
        d.setRowNumber(row);
        for (int field = 1; field <= fields; ++field) {
            Check2(0);
            d.setFieldNumber(field);
            // The field structure supplies the name, and ReadTable then supplies the value for the
            // same table, row and field.
            if ((code = d.GetFieldStruct()) != 0)
                return code;
            const QString name = d.FieldName();
            if ((code = d.ReadTable()) != 0)
                return code;
            // Row and field print as two zero-padded digits, so row 1, field 3 gives " 01.03.
            // name:value".
            FLines.Plain(QStringLiteral(" %1.%2. %3:%4")
                             .arg(row, 2, 10, QLatin1Char('0'))
                             .arg(field, 2, 10, QLatin1Char('0'))
                             .arg(name, d.ValueOfFieldString()));
        }
        FLines.AddSeparator();
    }
    return 0;
}

void TFullStatusReport::AddCashRegisters()
{
    TDriver &d = FDriver;
    FLines.Plain(QString());
    FLines.Plain(QLatin1Char(' ') + GetRes("ДЕНЕЖНЫЕ РЕГИСТРЫ:"));
    FLines.Plain(QLatin1Char(' ') + QString(54, QLatin1Char('-')));
    // All 256 numbers are read with no end marker, and any failure throws with the driver's own
    // result code and description.
    for (int n = 0; n <= 255; ++n) {
        d.setRegisterNumber(n);
        if (d.GetCashReg() != 0)
            throw EAbort(TLongWork::ErrorText(d.ResultCode(), d.ResultCodeDescription()));
        FLines.Plain(QStringLiteral(" %1.%2 : %3")
                         .arg(n, 3)
                         .arg(d.NameCashReg().leftJustified(44), d.AmountToStr(d.ContentsOfCashRegister())));
        // Events; a stop asked for during this register ends the report before the next one.
        Step();
    }
}

void TFullStatusReport::AddOperationRegisters()
{
    TDriver &d = FDriver;
    FLines.Plain(QString());
    FLines.AddSeparator();
    FLines.Plain(QLatin1Char(' ') + GetRes("ОПЕРАЦИОННЫЕ РЕГИСТРЫ:"));
    FLines.AddSeparator();
    for (int n = 0; n <= 255; ++n) {
        d.setRegisterNumber(n);
        const int code = d.GetOperationReg();
        // Step runs before the tests, so the callback also gets a turn for the answer that ends
        // the list.
        Step();
        // A device has fewer registers than numbers: "no such register" ends the list.
        if (code == NoSuchRegister)
            return;
        if (code != 0)
            throw EAbort(AbortedText());
        // The raw count becomes a Currency through fromUnits before AmountToStr, while cash
        // registers already hold an amount.
        FLines.Plain(QStringLiteral(" %1.%2 : %3")
                         .arg(n, 3)
                         .arg(d.NameOperationReg().leftJustified(44),
                              d.AmountToStr(Currency::fromUnits(d.ContentsOfOperationRegister()))));
    }
}

} // namespace DeviceStatus
