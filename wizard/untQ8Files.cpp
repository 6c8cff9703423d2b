/*
 * Reads the customer's registration file into TRegParams and writes the device-parameter,
 * archive-closing and registration reports as text. Reading decodes the bytes, splits them into
 * lines and looks up each value by a case-insensitive "key:" prefix; a missing key or a bad number
 * raises an Exception. Writing builds a list of "key: value" lines and encodes them through
 * fileBytes. The Save functions only pass the built bytes to WriteFileData, and Q8FileName gives
 * the name those files are stored under.
 */
#include "untQ8Files.h"

#include "BinUtils.h"
#include "Cp1251.h"
#include "Exceptions.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QStringDecoder>

// Written into every registration report in place of the record's own site and e-mail fields.
const QString Q8TaxOfficeURL = QStringLiteral("www.nalog.gov.ru");
const QString Q8SenderEmail = QStringLiteral("noreply@example.com");

namespace {

// Day, month and year, then 24-hour time, used by both reports that carry a date.
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// Lines are converted one by one, so an empty list gives empty bytes.
QByteArray fileBytes(const QStringList &Lines)
{
    QByteArray data;
    for (const QString &line : Lines)
        data += Cp1251::fromUnicode(line) + "\r\n";
    return data;
}

QString separator(int Count)
{
    return QString(Count, QLatin1Char('='));
}

QString decode(const QByteArray &Data)
{
    const auto decodeAs = [&Data](QStringConverter::Encoding Encoding, int Skip) {
        QStringDecoder decoder(Encoding, QStringConverter::Flag::Stateless);
        return QString(decoder.decode(Data.mid(Skip)));
    };
    // A byte-order mark picks the encoding and is skipped; UTF-8's mark is three bytes and
    // UTF-16's is two. Without a mark, the bytes are read as Windows-1251, UTF-8 text included.
    if (Data.startsWith("\xEF\xBB\xBF"))
        return decodeAs(QStringConverter::Utf8, 3);
    if (Data.startsWith("\xFF\xFE"))
        return decodeAs(QStringConverter::Utf16LE, 2);
    if (Data.startsWith("\xFE\xFF"))
        return decodeAs(QStringConverter::Utf16BE, 2);
    return Cp1251::toUnicode(Data);
}

} // namespace

QStringList Q8Lines(const QByteArray &Data)
{
    QString text = decode(Data);
    // CR LF is replaced before a lone CR, so "a\r\nb" gives two lines, not three with an empty one
    // between them.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only one trailing empty entry is dropped: "a\n" gives one line, "a\n\n" gives two, and empty
    // data gives none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line
    return lines;
}

QString GetValue(const QStringList &Lines, const QString &Key)
{
    // Both the prefix and each line are upper-cased, so "адрес:" matches the key "Адрес". The line
    // must begin with the key, with no blanks before it.
    const QString prefix = (Key + QLatin1Char(':')).toUpper();
    for (const QString &line : Lines) {
        if (!line.toUpper().startsWith(prefix))
            continue;
        // The value starts after the line's first colon. Example: "Порт:  7" gives " 7", with one
        // blank dropped and the other left for callers that trim.
        QString value = line.mid(line.indexOf(QLatin1Char(':')) + 1);
        if (value.startsWith(QLatin1Char(' ')))
            value.remove(0, 1);
        return value;
    }
    throw Exception(GetRes("Не найден атрибут файла: ") + Key);
}

bool GetFlag(const QStringList &Lines, const QString &Key)
{
    // Any value other than "1", including "0" or an empty one, is false; a missing key still
    // raises.
    return GetValue(Lines, Key).trimmed() == QLatin1String("1");
}

qint32 GetNumber(const QStringList &Lines, const QString &Key)
{
    const QString value = GetValue(Lines, Key).trimmed();
    bool ok = false;
    // Base 10 and within 32-bit range only; an empty value also fails and raises.
    const qint32 number = value.toInt(&ok, 10);
    if (!ok)
        throw Exception(GetRes("Некорректное значение атрибута файла\"") + Key + QStringLiteral("\": ") + value);
    return number;
}

quint8 GetTaxSystem(const QStringList &Lines, const QString &Key)
{
    const qint32 code = GetNumber(Lines, Key);
    if (code < 0 || code > 5)
        throw Exception(GetRes("Некорректная система налогообложения: ") + QString::number(code));
    // Example: code 2 gives mask 4 (bit 2), and TaxSystemCode turns that mask back into "2".
    return quint8(1u << code);
}

void LoadRegParamsQ8(TRegParams &Params, const QString &FileName)
{
    // If reading the file raises, no field has changed yet.
    LoadRegParamsQ8(Params, Q8Lines(ReadFileData(FileName)));
}

void LoadRegParamsQ8(TRegParams &P, const QStringList &Lines)
{
    const auto flag = [&Lines](const char *Key) { return GetFlag(Lines, QString::fromUtf8(Key)); };
    // Only sets bits; each mask is zeroed before its flags are read, so earlier bits do not carry
    // in.
    const auto setIf = [](quint8 &Mask, int Bit, bool Value) {
        if (Value)
            SetBit(Mask, Bit);
    };
    P.User = GetValue(Lines, QStringLiteral("наименование пользователя"));
    P.Address = GetValue(Lines, QStringLiteral("Адрес"));
    P.INN = GetValue(Lines, QStringLiteral("ИНН пользователя"));
    P.RNM = GetValue(Lines, QStringLiteral("рег. номер ККТ"));
    P.TaxSystem = GetTaxSystem(Lines, QStringLiteral("системы налогообложения"));
    // Agent bits 0..3 are bank agent, bank subagent, paying agent and paying subagent, the same
    // positions the slip's bit constants use.
    P.Agent = 0;
    setIf(P.Agent, 0, flag("Признак банковского агента"));
    setIf(P.Agent, 1, flag("Признак банковского субагента"));
    setIf(P.Agent, 2, flag("признак платежного агента"));
    setIf(P.Agent, 3, flag("Признак платежного субагента"));
    P.WorkMode = 0;
    // These WorkMode bit positions must agree with RegParamsQ8: 0 encryption, 1 autonomous, 2
    // automatic, 3 services, 4 BSO, 5 internet.
    setIf(P.WorkMode, 1, flag("автономный режим"));
    setIf(P.WorkMode, 4, flag("признак АС БСО"));
    setIf(P.WorkMode, 0, flag("признак шифрования"));
    setIf(P.WorkMode, 2, flag("автоматический режим"));
    setIf(P.WorkMode, 3, flag("признак услуги"));
    setIf(P.WorkMode, 5, flag("признак расчетов в интернете"));
    P.LotterySign = flag("признак лотереи");
    P.DeliveryTradeSign = flag("признак развозной торговли");
    P.ExciseSign = flag("признак продажи подакцизных товаров");
    P.GameSign = flag("признак проведения игр");
    P.PayTerminalSign = flag("признак платежный терминал");
    P.PrinterInAutomat = flag("признак установки принтера в автомате");
    P.PayPlace = GetValue(Lines, QStringLiteral("место расчетов"));
    P.OFDName = GetValue(Lines, QStringLiteral("наименование ОФД"));
    P.OFDINN = GetValue(Lines, QStringLiteral("ИНН ОФД"));
    P.OFDServer = GetValue(Lines, QStringLiteral("Сервер ОФД"));
    // Fields the file has no key for, such as the cashier, the FFD and the serial numbers, keep
    // what they held.
    P.OFDPort = GetNumber(Lines, QStringLiteral("Порт"));
    // The extended work modes the file has signs for; left "not set" (255), the registration
    // would switch on every extended mode.
    P.WorkModeEx = 0;
    setIf(P.WorkModeEx, 0, P.ExciseSign);
    setIf(P.WorkModeEx, 1, P.GameSign);
    setIf(P.WorkModeEx, 2, P.LotterySign);
    setIf(P.WorkModeEx, 3, P.PrinterInAutomat);
}

QByteArray KKTParamsQ8(const TQ8KKTParamsRec &R)
{
    return fileBytes({
        QStringLiteral("Параметры ФР"),
        separator(36),
        QStringLiteral("Код завода: ") + R.FactoryCode,
        QStringLiteral("зав. номер ККТ: ") + R.KKTSerial,
        QStringLiteral("Модель ККТ: ") + R.KKTModel,
        QStringLiteral("зав. номер ФН: ") + R.FNSerial,
        QStringLiteral("Модель ФН: ") + R.FNModel,
        QStringLiteral("Версия модели: ") + R.KKTModelNumber,
        QStringLiteral("Номер автомата: ") + R.AutomatNumber,
        QStringLiteral("Производитель: ЛАНТРЕКС"),
    });
}

QByteArray CloseFNQ8(const TQ8CloseFNRec &R)
{
    return fileBytes({
        QStringLiteral("Отчёт о закрытии архива"),
        separator(37),
        QStringLiteral("Тип документа: 3"),
        QStringLiteral("наименование пользователя: ") + R.UserName,
        QStringLiteral("адрес: ") + R.Address,
        QStringLiteral("место расчетов: ") + R.PayPlace,
        QStringLiteral("ИНН пользователя: ") + R.INN,
        QStringLiteral("рег. номер ККТ: ") + R.RNM,
        QStringLiteral("зав. номер ККТ: ") + R.KKTSerial,
        QStringLiteral("версия ФФД: ") + QString::number(R.FFD),
        QStringLiteral("номер смены: ") + QString::number(R.SessionNumber),
        QStringLiteral("кассир: ") + R.Cashier,
        QStringLiteral("ИНН кассира: ") + R.CashierINN,
        QStringLiteral("зав. номер ФН: ") + R.FNSerial,
        QStringLiteral("дата, время: ") + R.DateTime.toString(DateTimeFormat),
        QStringLiteral("порядковый номер ФД: ") + QString::number(R.DocNumber),
        QStringLiteral("ФП документа: ") + R.FiscalSign,
    });
}

QByteArray RegParamsQ8(const TRegParams &P)
{
    // Writes "1" or "0" for one bit of a mask.
    const auto bit = [](quint8 Mask, int Bit) { return FlagText(TestBit(Mask, Bit)); };
    // The tax-system line takes the lowest set bit: a mask with bits 1 and 3 writes "1", and a
    // mask of 0 writes an empty value.
    QStringList lines = {
        QStringLiteral("Отчёт о регистрации"),
        separator(36),
        QStringLiteral("наименование пользователя: ") + P.User,
        QStringLiteral("адрес: ") + P.Address,
        QStringLiteral("ИНН пользователя: ") + P.INN,
        QStringLiteral("рег. номер ККТ: ") + P.RNM,
        QStringLiteral("зав. номер ККТ: ") + P.KKTSerial,
        QStringLiteral("системы налогообложения: ") + TaxSystemCode(P.TaxSystem),
        QStringLiteral("признак лотереи: ") + FlagText(P.LotterySign),
        QStringLiteral("признак проведения игр: ") + FlagText(P.GameSign),
        QStringLiteral("признак банковского агента: ") + bit(P.Agent, 0),
        QStringLiteral("признак банковского субагента: ") + bit(P.Agent, 1),
        QStringLiteral("признак платежного агента: ") + bit(P.Agent, 2),
        QStringLiteral("признак платежного субагента: ") + bit(P.Agent, 3),
        QStringLiteral("признак развозной торговли: ") + FlagText(P.DeliveryTradeSign),
        QStringLiteral("признак платежный терминал: ") + FlagText(P.PayTerminalSign),
        QStringLiteral("признак продажи подакцизных товаров: ") + FlagText(P.ExciseSign),
        QStringLiteral("Тип документа: ") + QString::number(P.DocType),
        QStringLiteral("автономный режим: ") + bit(P.WorkMode, 1),
        QStringLiteral("признак услуги: ") + bit(P.WorkMode, 3),
        QStringLiteral("признак шифрования: ") + bit(P.WorkMode, 0),
        QStringLiteral("признак расчетов в интернете: ") + bit(P.WorkMode, 5),
        QStringLiteral("автоматический режим: ") + bit(P.WorkMode, 2),
        QStringLiteral("номер автомата: ") + P.AutomatNumber,
        QStringLiteral("ИНН ОФД: ") + P.OFDINN,
    };
    // The reason line appears only when NewFN is set or FirstTime is cleared; a first registration
    // without NewFN has none.
    if (P.NewFN || !P.FirstTime)
        lines << QStringLiteral("Код причины перерегистрации: ") + QString::number(P.ReasonCode);
    // Both FFD lines carry the same P.FFD value.
    lines << QStringLiteral("признак установки принтера в автомате: ") + FlagText(P.PrinterInAutomat)
          << QStringLiteral("признак АС БСО: ") + bit(P.WorkMode, 4)
          << QStringLiteral("место расчетов: ") + P.PayPlace
          << QStringLiteral("адрес сайта ФНС: ") + Q8TaxOfficeURL
          << QStringLiteral("адрес электронной почты отправителя чека: ") + Q8SenderEmail
          << QStringLiteral("наименование ОФД: ") + P.OFDName
          << QStringLiteral("версия ККТ: ") + P.VersionKKT
          << QStringLiteral("версия ФФД ККТ: ") + QString::number(P.FFD)
          << QStringLiteral("версия ФФД: ") + QString::number(P.FFD)
          << QStringLiteral("зав. номер ФН: ") + P.FNSerial
          << QStringLiteral("дата, время: ") + P.DateTime.toString(DateTimeFormat)
          << QStringLiteral("порядковый номер ФД: ") + QString::number(P.DocNumber)
          << QStringLiteral("ФП документа: ") + P.FiscalSign
          << QStringLiteral("кассир: ") + P.Cashier;
    return fileBytes(lines);
}

void SaveKKTParamsQ8(const TQ8KKTParamsRec &Rec, const QString &FileName)
{
    WriteFileData(FileName, KKTParamsQ8(Rec));
}

void SaveCloseFNQ8(const TQ8CloseFNRec &Rec, const QString &FileName)
{
    WriteFileData(FileName, CloseFNQ8(Rec));
}

void SaveRegParamsQ8(const TRegParams &Params, const QString &FileName)
{
    WriteFileData(FileName, RegParamsQ8(Params));
}

QString Q8FileName(int DocType, const QString &Serial, const QDateTime &DateTime, const QString &FactoryCode)
{
    // %.2d pads the type to two digits. Type 3, factory F1 and serial S1 give
    // "<date>_03_F1_S1.txt", with the factory code before the serial.
    return QStringLiteral("%1_%2_%3_%4.txt")
        .arg(DateTime.toString(QStringLiteral("yyyyMMdd")), QString::asprintf("%.2d", DocType), FactoryCode, Serial);
}

QString FlagText(bool Value)
{
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

QString TaxSystemCode(quint8 TaxSystem)
{
    // Scans the bits upward and stops at the first set one; bits 6 and 7 are ignored, so a mask of
    // 64 gives an empty text.
    for (int bit = 0; bit <= 5; ++bit) {
        if (TestBit(TaxSystem, bit))
            return QString::number(bit);
    }
    return {};
}
