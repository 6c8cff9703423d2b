/*
 * Builds the standard emulated cash register: model parameters with descriptions, numbered tables
 * of typed fields with their limits and starting values, fonts, header and footer lines, and
 * canned exchange answers. The num and str helpers give each table field its name, kind, size,
 * limits and initial value. standard() calls the adders in a fixed order, then moves the clock
 * forward if it stands before the last fiscal document.
 */
#include "VelmoEmulator.h"

namespace {

// One model parameter: its number, a description marked with N_ that is converted from UTF-8 when
// stored, and a value that is either a bool or an int.
struct ParamDef
{
    int number;
    const char *description;
    QVariant value;
};

// A number field. The size matches the range in every table here: 1 for up to 255, 2 for up to
// 65535, 4 for up to 0xFFFFFFFF.
VelmoField num(const char *name, int size, quint32 min, quint32 max, quint32 initial = 0)
{
    return {QString::fromUtf8(name), false, size, min, max, QVariant(initial)};
}

// A string field, where size is its length. Its minimum and maximum are zero, and its initial
// value is empty unless one is given.
VelmoField str(const char *name, int size, const QString &initial = {})
{
    return {QString::fromUtf8(name), true, size, 0, 0, QVariant(initial)};
}

} // namespace

EmulatedDevice EmulatedDevice::standard(const QString &name, const QList<VelmoEndpoint> &endpoints)
{
    EmulatedDevice d;
    d.name = name;
    d.endpoints = endpoints;
    // The clock check after the adders reads the fiscal storage's last document, so it must stay
    // after every adder.
    d.addStandardModelParams();
    d.addStandardTables();
    d.addStandardNetworkTables();
    d.addStandardFiscalTables();
    d.addStandardFonts();
    d.addStandardExchangeAnswers();
    d.addStandardFiscalStorage();
    d.addStandardFNExchange();
    d.addStandardStatus();
    d.addStandardRegisters();
    d.addStandardService();
    d.addStandardDeviceParams();
    d.addStandardConnection();
    d.addStandardReceiptDB();
    d.addStandardFirmware();
    d.addTableStandIns();
    // The device's clock never stands before its own documents: on a computer whose clock does,
    // it runs on from the last one.
    const QDateTime last = d.fn.moment(quint32(d.fn.lastDocument()));
    // For example, a last document at 12:00:00 and a computer clock at 11:30:00 set the device
    // clock to 12:01:00.
    if (d.clock() < last)
        d.setClock(last.addSecs(60));
    return d;
}

void EmulatedDevice::addStandardModelParams()
{
    // Some table numbers given here (18, 19 and 24) are the numbers under which
    // addStandardFiscalTables inserts those tables. The default system administrator password 57
    // is the one table 2 gives row 30.
    const ParamDef params[] = {
        {ModelParam::CapJrnSensor, N_("Датчик контрольной ленты"), false},
        {ModelParam::CapJrnOpticalSensor, N_("Оптический датчик контрольной ленты"), false},
        {ModelParam::CapJrnLeverSensor, N_("Рычаг контрольной ленты"), false},
        {ModelParam::CapRecSensor, N_("Датчик чековой ленты"), true},
        {ModelParam::CapRecOpticalSensor, N_("Оптический датчик чековой ленты"), true},
        {ModelParam::CapRecLeverSensor, N_("Рычаг чековой ленты"), true},
        {ModelParam::CapSlpDocumentHiSensor, N_("Верхний датчик подкладного документа"), false},
        {ModelParam::CapSlpDocumentLoSensor, N_("Нижний датчик подкладного документа"), false},
        {ModelParam::CapCoverSensor, N_("Датчик крышки"), true},
        {ModelParam::CapEKLZOverflowSensor, N_("Датчик переполнения ЭКЛЗ"), false},
        {ModelParam::CapTaxCalc, N_("Расчет налогов"), true},
        {ModelParam::TaxCalcField, N_("Поле расчета налогов"), 1},
        {ModelParam::CapCashDrawerAsPresenter, N_("Денежный ящик как презентер"), false},
        {ModelParam::CapCashDrawerSensor, N_("Датчик денежного ящика"), true},
        {ModelParam::CapPrsPaperInSensor, N_("Датчик бумаги на входе презентера"), false},
        {ModelParam::CapPrsPaperOutSensor, N_("Датчик бумаги на выходе презентера"), false},
        {ModelParam::CapPresenter, N_("Презентер"), false},
        {ModelParam::CapPresenterCommands, N_("Команды презентера"), false},
        {ModelParam::CapBillAcceptor, N_("Купюроприемник"), false},
        {ModelParam::CapSlip, N_("Подкладной документ"), false},
        {ModelParam::CapNonfiscalDocument, N_("Нефискальный документ"), true},
        {ModelParam::CapJournal, N_("Контрольная лента"), false},
        {ModelParam::CapTaxKeyboard, N_("Налоговая клавиатура"), false},
        {ModelParam::Font1Width, N_("Ширина шрифта 1"), 48},
        {ModelParam::Font2Width, N_("Ширина шрифта 2"), 24},
        {ModelParam::SwapLineBytes, N_("Перестановка байт в строке графики"), false},
        {ModelParam::FirstDrawLine, N_("Первая линия графики"), 1},
        {ModelParam::CapDervalis, N_("Модель Dervalis"), false},
        {ModelParam::InnDigitCount, N_("Количество цифр ИНН"), 12},
        {ModelParam::RnmDigitCount, N_("Количество цифр РНМ"), 10},
        {ModelParam::ModelID, N_("Идентификатор модели"), 16},
        {ModelParam::CapEJournal, N_("Электронный журнал"), false},
        {ModelParam::CapCutterPresent, N_("Отрезчик"), true},
        {ModelParam::DefaultTaxPassword, N_("Пароль налогового инспектора по умолчанию"), 0},
        {ModelParam::DefaultSysPassword, N_("Пароль системного администратора по умолчанию"), 57},
        {ModelParam::LongRnmDigitCount, N_("Количество цифр длинного РНМ"), 16},
        {ModelParam::LongSerialDigitCount, N_("Количество цифр длинного заводского номера"), 20},
        {ModelParam::CapTaxPasswordLock, N_("Блокировка по паролю налогового инспектора"), false},
        {ModelParam::CapInnLeadingZeros, N_("Ведущие нули ИНН"), true},
        {ModelParam::CapRnmLeadingZeros, N_("Ведущие нули РНМ"), true},
        {ModelParam::CapAltProtocol, N_("Альтернативный протокол"), false},
        {ModelParam::CapWrapNonFiscalString, N_("Перенос нефискальных строк"), true},
        {ModelParam::CapWrapWithFontNonFiscapString, N_("Перенос нефискальных строк со шрифтом"), true},
        {ModelParam::CapWrapFiscalString, N_("Перенос фискальных строк"), true},
        {ModelParam::CapWrapWithFontFiscalString, N_("Перенос фискальных строк со шрифтом"), true},
        {ModelParam::CapChiefCashier, N_("Старший кассир"), true},
        {ModelParam::CapLastPrintResult, N_("Результат последней печати"), true},
        {ModelParam::CapLoadBlockGraphics, N_("Загрузка графики блоками"), true},
        {ModelParam::CapErrorDescription, N_("Описание ошибок"), true},
        {ModelParam::MaxCmdLength, N_("Максимальная длина команды"), 256},
        {ModelParam::CapPrintFlagsGraphics, N_("Флаги печати графики"), true},
        {ModelParam::MaxLineWidth, N_("Максимальная ширина строки"), 48},
        {ModelParam::CapSKNO, N_("СКНО"), false},
        {ModelParam::CapFN, N_("Фискальный накопитель"), true},
        {ModelParam::FSTableNumber, N_("Номер таблицы параметров ФН"), 18},
        {ModelParam::OFDTableNumber, N_("Номер таблицы параметров ОФД"), 19},
        {ModelParam::EmbeddedTableNumber, N_("Номер таблицы встраиваемой и интернет техники"), 24},
    };
    // Each parameter is stored with its translated-later description as a QString.
    for (const ParamDef &p : params)
        setModelParam(p.number, p.value, QString::fromUtf8(p.description));
}

// Cash register mode, cashiers, tax rates, service and fiscalization parameters.
void EmulatedDevice::addStandardTables()
{
    VelmoTable t1;
    t1.name = QStringLiteral("Тип и режим кассы");
    // Table 1 sets no row count, so it keeps whatever VelmoTable gives by default.
    t1.fields = {num("Номер в зале", 1, 1, 99, 1),
                 num("Автоматическое обнуление денежной наличности", 1, 0, 1, 0),
                 num("Работа с денежным ящиком", 1, 0, 1, 1),
                 num("Отрезка чека", 1, 0, 2, 1),
                 num("Печать рекламного текста", 1, 0, 1, 0)};
    tables.insert(1, t1);

    VelmoTable t2;
    t2.name = QStringLiteral("Пароли кассиров и администраторов");
    // Rows 1 to 30: each row's password starts as its own row number. Rows 29 and 30 are the
    // administrators, and every other row is named by its number, e.g. row 5 "Кассир 5".
    t2.rowCount = 30;
    t2.fields = {num("Пароль", 4, 0, 99999999, 1), str("Имя", 21)};
    for (int row = 1; row <= t2.rowCount; ++row) {
        t2.setValue(row, 1, quint32(row));
        t2.setValue(row, 2, row == 29 ? QStringLiteral("АДМИНИСТРАТОР") : row == 30 ? QStringLiteral("СИС. АДМИНИСТРАТОР") : QStringLiteral("Кассир %1").arg(row));
    }
    // This overrides the loop's value 30 for the system administrator row, matching
    // DefaultSysPassword.
    t2.setValue(30, 1, quint32(57));
    tables.insert(2, t2);

    VelmoTable t6;
    t6.name = QStringLiteral("Налоговые ставки");
    t6.rowCount = 10;
    // Rate values run from 0 to 10000, and a rate type from 0 to 12.
    t6.fields = {num("Ставка", 2, 0, 10000, 0), str("Название налога", 64), num("Тип ставки", 1, 0, 12, 0)};
    for (int row = 1; row <= t6.rowCount; ++row)
        t6.setValue(row, 3, quint32(row)); // each tax kind on its own rate
    tables.insert(6, t6);

    VelmoTable t10;
    t10.name = QStringLiteral("Сервисная");
    for (int f = 1; f <= 32; ++f)
        t10.fields.append(num("Сервисный параметр", 1, 0, 255, 0));
    // Every generic field is numbered after its position, e.g. field 1 becomes "Сервисный параметр
    // 1".
    for (int f = 1; f <= 32; ++f)
        t10.fields[f - 1].name += QStringLiteral(" %1").arg(f);
    // Indices are zero-based, so fields[3] is field 4. These replacements come after the naming
    // loop, so they carry their own names without a number.
    t10.fields[3] = num("Версия ФФД", 1, 0, 255, 4);
    // The switches of the extended service page.
    t10.fields[6] = num("Узкая лента", 1, 0, 1, 0);
    // Field 10 allows 1 to 255, so a zero timeout is refused.
    t10.fields[9] = num("Таймаут ФН, с", 1, 1, 255, 30);
    t10.fields[10] = num("Чувствительность датчика чековой ленты", 1, 0, 255, 130);
    t10.fields[13] = num("Обход ошибки ФН", 1, 0, 1, 0);
    t10.fields[14] = num("Логирование", 1, 0, 3, 0);
    t10.fields[28] = num("Версия ФФД (ФН)", 1, 0, 255, 4);
    tables.insert(10, t10);

    VelmoTable t13;
    t13.name = QStringLiteral("Параметры фискализации");
    for (int f = 1; f <= 22; ++f)
        t13.fields.append(num("Параметр", 1, 0, 255, 0));
    for (int f = 1; f <= 22; ++f)
        t13.fields[f - 1].name += QStringLiteral(" %1").arg(f);
    t13.fields[20] = num("Расширенный режим работы", 1, 0, 255, 0);
    // Field 22 is four bytes wide and spans the full 32-bit range. Fields 21 and 22 match the last
    // two fields of table 18.
    t13.fields[21] = num("Коды причин перерегистрации", 4, 0, 0xFFFFFFFFu, 0);
    tables.insert(13, t13);
}

// The device's own network settings. The address in table 16 and the port in table 21 name
// the default TCP endpoint.
void EmulatedDevice::addStandardNetworkTables()
{
    VelmoTable t16;
    t16.name = QStringLiteral("Сетевые параметры");
    // Fields 1 and 2 come first. Fields 3 to 18 then hold the four addresses, one byte per field.
    t16.fields = {num("Статический IP адрес", 1, 0, 1, 1), num("Состояние DHCP", 1, 0, 255, 10)};
    const struct
    {
        const char *name;
        quint8 bytes[4];
    } addresses[] = {
        {"IP адрес", {192, 168, 137, 111}},
        {"Шлюз", {192, 168, 137, 1}},
        {"Маска", {255, 255, 255, 0}},
        {"DNS", {192, 168, 137, 1}},
    };
    for (const auto &a : addresses)
        for (int i = 0; i < 4; ++i)
            t16.fields.append(num(a.name, 1, 0, 255, a.bytes[i]));
    // The Socks5 client: on or off, its server's address and port.
    t16.fields.append(num("Использовать Socks5", 1, 0, 1, 0));
    // These four fields are fields 20 to 23, after the Socks5 flag at field 19.
    for (int i = 0; i < 4; ++i)
        t16.fields.append(num("Адрес Socks5", 1, 0, 255, 0));
    // Field 19, the flag, stays unnumbered. For fields 3 to 18 the suffix is (f - 3) % 4 + 1, so
    // field 3 gets "IP адрес 1" and field 7 "Шлюз 1". For fields 20 to 23 it is (f - 20) % 4 + 1,
    // so field 20 gets "Адрес Socks5 1" and field 23 "Адрес Socks5 4".
    for (int f = 3; f <= 23; ++f)
        if (f != 19)
            t16.fields[f - 1].name += QStringLiteral(" %1").arg((f < 19 ? f - 3 : f - 20) % 4 + 1);
    // The port is appended after the naming loop, so it is field 24 and keeps its name without a
    // number.
    t16.fields.append(num("Порт Socks5", 2, 0, 65535, 0));
    tables.insert(16, t16);

    VelmoTable t21;
    t21.name = QStringLiteral("Сетевые порты");
    // Field 4 is the TCP port, 7778 by default, and field 3 switches the network interface, on by
    // default.
    t21.fields = {num("Порт 1", 2, 0, 65535, 0),
                  num("Порт 2", 2, 0, 65535, 0),
                  num("Сетевой интерфейс включен", 1, 0, 1, 1),
                  num("TCP порт", 2, 0, 65535, 7778),
                  num("Таймаут соединения", 2, 0, 65535, 30),
                  num("Тип сети", 1, 0, 1, 0), // 0 Ethernet, 1 Wi-Fi
                  str("Имя сети Wi-Fi", 32),
                  str("Пароль Wi-Fi", 64),
                  num("RNDIS", 1, 0, 1, 0)};
    tables.insert(21, t21);

    VelmoTable t22;
    t22.name = QStringLiteral("Параметры Wi-Fi");
    t22.fields = {num("Статический IP адрес", 1, 0, 1, 0),
                  str("IP адрес", 15, QStringLiteral("0.0.0.0")),
                  str("Маска", 15, QStringLiteral("255.255.255.0")),
                  str("Шлюз", 15, QStringLiteral("0.0.0.0")),
                  str("DNS", 15, QStringLiteral("0.0.0.0"))};
    tables.insert(22, t22);
}

// Regional settings, the fiscal storage and OFD parameters, the OFD exchange log and the
// embedded-device table.
void EmulatedDevice::addStandardFiscalTables()
{
    VelmoTable t17;
    t17.name = QStringLiteral("Региональные настройки");
    for (int f = 1; f <= 28; ++f)
        t17.fields.append(num("Параметр", 1, 0, 255, 0));
    for (int f = 1; f <= 28; ++f)
        t17.fields[f - 1].name += QStringLiteral(" %1").arg(f);
    // Positions are zero-based here too: fields[2] is field 3, fields[11] is field 12, fields[16]
    // is field 17 and fields[27] is field 28.
    t17.fields[2] = num("Формат фискального документа", 1, 0, 255, 2);
    t17.fields[11] = num("Печать реквизитов", 4, 0, 0xFFFFFFFFu, 0);
    t17.fields[16] = num("Версия ФФД", 1, 0, 255, 4);
    t17.fields[27] = num("Флаги формирования тегов", 4, 0, 0xFFFFFFFFu, 0);
    tables.insert(17, t17);

    // The taxpayer and registration numbers, tax systems and work modes show the registration in
    // force and the storage's serial number its own (EmulatedDevice::tableValue); the values here
    // are those of a device never registered. The other fields are the device's settings, which a
    // registration takes up: those of the standard device's registration, whose user and address
    // its receipts' header prints.
    VelmoTable t18;
    t18.name = QStringLiteral("Параметры ФН");
    // Fields 17 to 20 are named with their own positions, so their numbers match the generic names
    // used in tables 10, 13 and 17. The storage serial number, field 4, starts empty.
    t18.fields = {str("Заводской номер ККТ", 20, QStringLiteral("0000000000001234")),
                  str("ИНН", 12, QStringLiteral("000000000000")),
                  str("РНМ", 20, QString()),
                  str("Заводской номер ФН", 16),
                  num("Система налогообложения", 1, 0, 255, 1),
                  num("Режим работы", 1, 0, 255, 0),
                  str("Пользователь", 128, QStringLiteral("ООО \"РОМАШКА\"")),
                  str("Кассир", 64, QStringLiteral("СИС. АДМИНИСТРАТОР")),
                  str("Адрес расчетов", 128, QStringLiteral("г. Москва, ул. Лесная, 1")),
                  str("Наименование ОФД", 64, QStringLiteral("ООО \"ОФД\"")),
                  str("Адрес сайта ОФД", 64, QStringLiteral("ofd.example")),
                  str("ИНН ОФД", 12, QStringLiteral("7704211201")),
                  str("Адрес сайта ФНС", 64, QStringLiteral("www.nalog.gov.ru")),
                  str("Место расчетов", 128, QStringLiteral("Магазин")),
                  str("Адрес электронной почты отправителя", 64, QStringLiteral("kkt@ofd.example")),
                  num("Признак агента", 1, 0, 255, 0),
                  num("Параметр 17", 1, 0, 255, 0),
                  num("Параметр 18", 1, 0, 255, 0),
                  num("Параметр 19", 1, 0, 255, 0),
                  num("Параметр 20", 1, 0, 255, 0),
                  num("Расширенный режим работы", 1, 0, 255, 0),
                  num("Коды причин перерегистрации", 4, 0, 0xFFFFFFFFu, 0)};
    tables.insert(18, t18);

    VelmoTable t19;
    t19.name = QStringLiteral("Параметры ОФД");
    // The OFD server at field 1 and its port at field 2 run alongside the marking server at field
    // 5 and its port at field 6.
    t19.fields = {str("Сервер", 64, QStringLiteral("ofd.example")),
                  num("Порт", 2, 0, 65535, 7777),
                  num("Таймаут чтения ответа", 2, 0, 65535, 1000),
                  num("Интервал опроса", 2, 0, 65535, 60),
                  // Format version 1.2, which the device is registered with, has the marking server.
                  str("Сервер ОИСМ", 64, QStringLiteral("km.ofd.example")),
                  num("Порт ОИСМ", 2, 0, 65535, 8789)};
    tables.insert(19, t19);

    VelmoTable t24;
    t24.name = QStringLiteral("Встраиваемая и интернет техника");
    t24.fields = {str("Номер автомата", 20, QString()), str("Адрес сайта ФНС", 64, QStringLiteral("www.nalog.gov.ru"))};
    tables.insert(24, t24);

    VelmoTable t20;
    t20.name = QStringLiteral("Статус обмена с ОФД");
    // Fields 1 to 7 describe the exchange state. The 4-byte fields hold queue length and document
    // numbers.
    t20.fields = {num("Состояние соединения", 1, 0, 255, 0),
                  num("Состояние транспорта", 1, 0, 255, 0),
                  num("Сообщений в очереди", 4, 0, 0xFFFFFFFFu, 0),
                  num("Номер первого документа в очереди", 4, 0, 0xFFFFFFFFu, 0),
                  num("Номер последнего отправленного документа", 4, 0, 0xFFFFFFFFu, 0),
                  num("Признак ошибки ОФД", 1, 0, 1, 0),
                  num("Код ошибки ОФД", 1, 0, 255, 0)};
    for (int line = 1; line <= 10; ++line)
        t20.fields.append(str("Строка журнала", 64));
    // The ten log lines are fields 8 to 17, numbered f - 7, so field 8 becomes "Строка журнала 1"
    // and field 17 "Строка журнала 10".
    for (int f = 8; f <= 17; ++f)
        t20.fields[f - 1].name += QStringLiteral(" %1").arg(f - 7);
    tables.insert(20, t20);
}

void EmulatedDevice::addStandardFonts()
{
    // Seven fonts, keyed 1 to 7, each with three numbers, and all share 576 as the first.
    printing.fonts = {{1, {576, 12, 24}}, {2, {576, 24, 45}}, {3, {576, 12, 16}}, {4, {576, 16, 24}},
                      {5, {576, 8, 16}}, {6, {576, 24, 24}}, {7, {576, 12, 24}}};
    // The header lines repeat the user and settlement address that table 18 holds.
    printing.cliche = {QStringLiteral("ООО \"РОМАШКА\""), QStringLiteral("г. Москва, ул. Лесная, 1")};
    printing.trailer = {QStringLiteral("СПАСИБО ЗА ПОКУПКУ")};
}

void EmulatedDevice::addStandardExchangeAnswers()
{
    // A short status request answers with its own command byte and code 0.
    exchangeAnswers.insert(QByteArray::fromHex("10"), QByteArray::fromHex("10001E001E0000"));
    // Each key is the raw request bytes and each value the whole answer stored for it.
    exchangeAnswers.insert(QByteArray::fromHex("FC"), QByteArray::fromHex("FC00000100010000"));
}
