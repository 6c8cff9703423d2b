#include "VelmoEmulator.h"

namespace {

struct ParamDef
{
    int number;
    const char *description;
    QVariant value;
};

VelmoField num(const char *name, int size, quint32 min, quint32 max, quint32 initial = 0)
{
    return {QString::fromUtf8(name), false, size, min, max, QVariant(initial)};
}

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

    const ParamDef params[] = {
        {1, "Датчик контрольной ленты", false},
        {2, "Оптический датчик контрольной ленты", false},
        {3, "Рычаг контрольной ленты", false},
        {4, "Датчик чековой ленты", true},
        {5, "Оптический датчик чековой ленты", true},
        {6, "Рычаг чековой ленты", true},
        {7, "Верхний датчик подкладного документа", false},
        {8, "Нижний датчик подкладного документа", false},
        {9, "Датчик крышки", true},
        {10, "Датчик переполнения ЭКЛЗ", false},
        {11, "Расчет налогов", true},
        {12, "Поле расчета налогов", 1},
        {13, "Денежный ящик как презентер", false},
        {14, "Датчик денежного ящика", true},
        {15, "Датчик бумаги на входе презентера", false},
        {16, "Датчик бумаги на выходе презентера", false},
        {17, "Презентер", false},
        {18, "Команды презентера", false},
        {19, "Купюроприемник", false},
        {20, "Подкладной документ", false},
        {21, "Нефискальный документ", true},
        {22, "Контрольная лента", false},
        {23, "Налоговая клавиатура", false},
        {24, "Ширина шрифта 1", 48},
        {25, "Ширина шрифта 2", 24},
        {26, "Перестановка байт в строке графики", false},
        {27, "Первая линия графики", 1},
        {28, "Модель Dervalis", false},
        {29, "Количество цифр ИНН", 12},
        {30, "Количество цифр РНМ", 10},
        {32, "Идентификатор модели", 16},
        {34, "Электронный журнал", false},
        {35, "Отрезчик", true},
        {36, "Пароль налогового инспектора по умолчанию", 0},
        {37, "Пароль системного администратора по умолчанию", 57},
        {38, "Количество цифр длинного РНМ", 16},
        {39, "Количество цифр длинного заводского номера", 20},
        {40, "Блокировка по паролю налогового инспектора", false},
        {41, "Ведущие нули ИНН", true},
        {42, "Ведущие нули РНМ", true},
        {44, "Альтернативный протокол", false},
        {45, "Перенос нефискальных строк", true},
        {46, "Перенос нефискальных строк со шрифтом", true},
        {47, "Перенос фискальных строк", true},
        {48, "Перенос фискальных строк со шрифтом", true},
        {49, "Старший кассир", true},
        {50, "Результат последней печати", true},
        {51, "Загрузка графики блоками", true},
        {52, "Описание ошибок", true},
        {53, "Максимальная длина команды", 256},
        {54, "Флаги печати графики", true},
        {55, "Максимальная ширина строки", 48},
        {57, "СКНО", false},
        {71, "Фискальный накопитель", true},
        {72, "Номер таблицы параметров ФН", 18},
        {73, "Номер таблицы параметров ОФД", 19},
        {75, "Номер таблицы встраиваемой и интернет техники", 24},
    };
    for (const ParamDef &p : params)
        d.setModelParam(p.number, p.value, QString::fromUtf8(p.description));

    VelmoTable t1;
    t1.name = QStringLiteral("Тип и режим кассы");
    t1.fields = {num("Номер в зале", 1, 1, 99, 1),
                 num("Автоматическое обнуление денежной наличности", 1, 0, 1, 0),
                 num("Работа с денежным ящиком", 1, 0, 1, 1),
                 num("Отрезка чека", 1, 0, 2, 1),
                 num("Печать рекламного текста", 1, 0, 1, 0)};
    d.tables.insert(1, t1);

    VelmoTable t2;
    t2.name = QStringLiteral("Пароли кассиров и администраторов");
    t2.rowCount = 30;
    t2.fields = {num("Пароль", 4, 0, 99999999, 1), str("Имя", 21)};
    for (int row = 1; row <= t2.rowCount; ++row) {
        t2.setValue(row, 1, quint32(row));
        t2.setValue(row, 2, row == 29 ? QStringLiteral("АДМИНИСТРАТОР") : row == 30 ? QStringLiteral("СИС. АДМИНИСТРАТОР") : QStringLiteral("Кассир %1").arg(row));
    }
    t2.setValue(30, 1, quint32(57));
    d.tables.insert(2, t2);

    VelmoTable t6;
    t6.name = QStringLiteral("Налоговые ставки");
    t6.rowCount = 10;
    t6.fields = {num("Ставка", 2, 0, 10000, 0), str("Название налога", 64), num("Тип ставки", 1, 0, 12, 0)};
    for (int row = 1; row <= t6.rowCount; ++row)
        t6.setValue(row, 3, quint32(row)); // each tax kind on its own rate
    d.tables.insert(6, t6);

    VelmoTable t10;
    t10.name = QStringLiteral("Сервисная");
    for (int f = 1; f <= 32; ++f)
        t10.fields.append(num("Сервисный параметр", 1, 0, 255, 0));
    for (int f = 1; f <= 32; ++f)
        t10.fields[f - 1].name += QStringLiteral(" %1").arg(f);
    t10.fields[3] = num("Версия ФФД", 1, 0, 255, 4);
    d.tables.insert(10, t10);

    VelmoTable t13;
    t13.name = QStringLiteral("Параметры фискализации");
    for (int f = 1; f <= 22; ++f)
        t13.fields.append(num("Параметр", 1, 0, 255, 0));
    for (int f = 1; f <= 22; ++f)
        t13.fields[f - 1].name += QStringLiteral(" %1").arg(f);
    t13.fields[20] = num("Расширенный режим работы", 1, 0, 255, 0);
    t13.fields[21] = num("Коды причин перерегистрации", 4, 0, 0xFFFFFFFFu, 0);
    d.tables.insert(13, t13);

    // The device's own network settings; they name the default TCP endpoint.
    VelmoTable t16;
    t16.name = QStringLiteral("Сетевые параметры");
    t16.fields = {num("Статический IP адрес", 1, 0, 1, 1), num("Состояние DHCP", 1, 0, 255, 10),
                  num("IP адрес 1", 1, 0, 255, 192), num("IP адрес 2", 1, 0, 255, 168),
                  num("IP адрес 3", 1, 0, 255, 137), num("IP адрес 4", 1, 0, 255, 111),
                  num("Маска 1", 1, 0, 255, 255), num("Маска 2", 1, 0, 255, 255),
                  num("Маска 3", 1, 0, 255, 255), num("Маска 4", 1, 0, 255, 0),
                  num("Шлюз 1", 1, 0, 255, 192), num("Шлюз 2", 1, 0, 255, 168),
                  num("Шлюз 3", 1, 0, 255, 137), num("Шлюз 4", 1, 0, 255, 1)};
    d.tables.insert(16, t16);

    VelmoTable t17;
    t17.name = QStringLiteral("Региональные настройки");
    for (int f = 1; f <= 28; ++f)
        t17.fields.append(num("Параметр", 1, 0, 255, 0));
    for (int f = 1; f <= 28; ++f)
        t17.fields[f - 1].name += QStringLiteral(" %1").arg(f);
    t17.fields[2] = num("Формат фискального документа", 1, 0, 255, 2);
    t17.fields[16] = num("Версия ФФД", 1, 0, 255, 4);
    t17.fields[27] = num("Флаги формирования тегов", 4, 0, 0xFFFFFFFFu, 0);
    d.tables.insert(17, t17);

    VelmoTable t18;
    t18.name = QStringLiteral("Параметры ФН");
    t18.fields = {str("Заводской номер ККТ", 20, QStringLiteral("0000000000001234")),
                  str("ИНН", 12, QStringLiteral("000000000000")),
                  str("РНМ", 20, QString()),
                  str("Заводской номер ФН", 16, QStringLiteral("9999078900001234")),
                  num("Система налогообложения", 1, 0, 255, 1),
                  num("Режим работы", 1, 0, 255, 0),
                  str("Пользователь", 128),
                  str("Кассир", 64),
                  str("Адрес расчетов", 128),
                  str("Наименование ОФД", 64),
                  str("Адрес сайта ОФД", 64),
                  str("ИНН ОФД", 12),
                  str("Адрес сайта ФНС", 64, QStringLiteral("www.nalog.gov.ru")),
                  str("Место расчетов", 128),
                  str("Адрес электронной почты отправителя", 64),
                  num("Признак агента", 1, 0, 255, 0),
                  num("Параметр 17", 1, 0, 255, 0),
                  num("Параметр 18", 1, 0, 255, 0),
                  num("Параметр 19", 1, 0, 255, 0),
                  num("Параметр 20", 1, 0, 255, 0),
                  num("Расширенный режим работы", 1, 0, 255, 0),
                  num("Коды причин перерегистрации", 4, 0, 0xFFFFFFFFu, 0)};
    d.tables.insert(18, t18);

    VelmoTable t19;
    t19.name = QStringLiteral("Параметры ОФД");
    t19.fields = {str("Сервер", 64, QStringLiteral("ofd.example")),
                  num("Порт", 2, 0, 65535, 7777),
                  num("Таймаут чтения ответа", 2, 0, 65535, 1000),
                  num("Интервал опроса", 2, 0, 65535, 60),
                  str("Сервер ОИСМ", 64),
                  num("Порт ОИСМ", 2, 0, 65535, 0)};
    d.tables.insert(19, t19);

    VelmoTable t21;
    t21.name = QStringLiteral("Сетевые порты");
    t21.fields = {num("Порт 1", 2, 0, 65535, 0), num("Порт 2", 2, 0, 65535, 0), num("Порт 3", 2, 0, 65535, 0),
                  num("TCP порт", 2, 0, 65535, 7778)};
    d.tables.insert(21, t21);

    VelmoTable t24;
    t24.name = QStringLiteral("Встраиваемая и интернет техника");
    t24.fields = {str("Номер автомата", 20, QString()), str("Адрес сайта ФНС", 64, QStringLiteral("www.nalog.gov.ru"))};
    d.tables.insert(24, t24);

    d.fonts = {{1, {576, 12, 24}}, {2, {576, 24, 45}}, {3, {576, 12, 16}}, {4, {576, 16, 24}},
               {5, {576, 8, 16}}, {6, {576, 24, 24}}, {7, {576, 12, 24}}};

    // A short status request answers with its own command byte and code 0.
    d.exchangeAnswers.insert(QByteArray::fromHex("10"), QByteArray::fromHex("10001E001E0000"));
    d.exchangeAnswers.insert(QByteArray::fromHex("FC"), QByteArray::fromHex("FC00000100010000"));
    addStandardStatus(d);
    return d;
}
