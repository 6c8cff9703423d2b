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

    VelmoTable t18;
    t18.name = QStringLiteral("Параметры ФН");
    t18.fields = {str("Заводской номер ККТ", 20, QStringLiteral("0000000000001234")),
                  str("ИНН", 12, QStringLiteral("000000000000")),
                  str("РНМ", 20, QString()),
                  num("Режим работы", 1, 0, 255, 0),
                  num("Система налогообложения", 1, 0, 255, 1),
                  str("Наименование пользователя", 64, QString()),
                  str("Адрес расчетов", 64, QString()),
                  str("Место расчетов", 64, QString())};
    d.tables.insert(18, t18);

    VelmoTable t19;
    t19.name = QStringLiteral("Параметры ОФД");
    t19.fields = {str("Сервер", 64, QStringLiteral("ofd.example")),
                  num("Порт", 2, 0, 65535, 7777),
                  num("Таймаут чтения ответа", 2, 0, 65535, 1000),
                  str("Наименование ОФД", 64, QString()),
                  str("ИНН ОФД", 12, QString())};
    d.tables.insert(19, t19);

    VelmoTable t24;
    t24.name = QStringLiteral("Встраиваемая и интернет техника");
    t24.fields = {str("Номер автомата", 20, QString()), str("Адрес сайта ФНС", 64, QStringLiteral("www.nalog.gov.ru"))};
    d.tables.insert(24, t24);

    d.fonts = {{1, {576, 12, 24}}, {2, {576, 24, 45}}, {3, {576, 12, 16}}, {4, {576, 16, 24}},
               {5, {576, 8, 16}}, {6, {576, 24, 24}}, {7, {576, 12, 24}}};

    // A short status request answers with its own command byte and code 0.
    d.exchangeAnswers.insert(QByteArray::fromHex("10"), QByteArray::fromHex("10001E001E0000"));
    d.exchangeAnswers.insert(QByteArray::fromHex("FC"), QByteArray::fromHex("FC00000100010000"));
    return d;
}
