/*
 * The test program's driver object and the helpers its pages repeat. Each helper first sets the
 * control properties that the next call reads (table, row, field, tag number and type, password,
 * font). It then makes one driver call and passes the result code to Check, which throws EAbort on
 * anything but zero, and reads results back from properties. One object lives in this file:
 * Driver() creates it on first use and FreeDriver() destroys it.
 */
#include "untDriver.h"

#include "Exceptions.h"
#include "BinUtils.h"
#include "LangUtils.h"
#include "StringUtils.h"

#include <QLocale>
#include <QThread>
#include <memory>

namespace {

std::unique_ptr<TDriver> driverObject;

} // namespace

TDriver::TDriver() = default;

TDriver::TDriver(std::unique_ptr<IVelmoDispatch> dispatch) : TVelmo(std::move(dispatch)) {}

void AbortOnError(int ResultCode)
{
    if (ResultCode != 0)
        throw EAbort();
}

int TDriver::ReadIntParam(int ID)
{
    setModelParamNumber(ID);
    Check(ReadModelParamValue());
    const QString text = ModelParamValue().toString();
    bool ok = false;
    // The text is trimmed before conversion, so " 42 " gives 42. Text that is not an integer
    // raises EConvertError, not EAbort.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(NotAnInteger(text));
    return value;
}

bool TDriver::ReadBoolParam(int ID)
{
    setModelParamNumber(ID);
    Check(ReadModelParamValue());
    const QVariant value = ModelParamValue();
    // True only for a variant that really holds a true bool; an integer 1 or the string "true"
    // gives false.
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

bool TDriver::IsModelType2()
{
    static const int models[] = {16, 19, 20, 21, 27, 28, 29, 30, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 45, 46};
    // Reads the model ID from the device on every call, then looks it up in the list by linear
    // search.
    const int id = GetModelID();
    return std::find(std::begin(models), std::end(models), id) != std::end(models);
}

int TDriver::CorrectTableNumber(int Number)
{
    if (Number != 18 && Number != 19)
        return Number;
    // 18 maps to the FSTableNumber parameter's value and 19 to OFDTableNumber's. Reading it
    // changes ModelParamNumber and can abort like any other read.
    return ReadIntParam(Number == 18 ? ModelParam::FSTableNumber : ModelParam::OFDTableNumber);
}

int TDriver::ReadTableInt(int Table, int Row, int Field)
{
    setRowNumber(Row);
    setTableNumber(CorrectTableNumber(Table));
    setFieldNumber(Field);
    Check(ReadTable());
    return ValueOfFieldInteger();
}

QString TDriver::ReadTableStr(int Table, int Row, int Field)
{
    setRowNumber(Row);
    setTableNumber(CorrectTableNumber(Table));
    setFieldNumber(Field);
    Check(ReadTable());
    return ValueOfFieldString();
}

int TDriver::ReadTableDef(int Table, int Row, int Field, int Default)
{
    setRowNumber(Row);
    setTableNumber(Table);
    setFieldNumber(Field);
    // Any non-zero code returns Default, so a failed read never aborts the handler.
    if (ReadTable() != 0)
        return Default;
    return ValueOfFieldInteger();
}

void TDriver::WriteTableInt(int Table, int Row, int Field, int Value)
{
    setTableNumber(Table);
    setRowNumber(Row);
    setFieldNumber(Field);
    setValueOfFieldInteger(Value);
    Check(WriteTable());
}

void TDriver::AddTagByte(int Tag, quint8 Byte)
{
    setTagNumber(Tag);
    // The same type numbers go with each value setter throughout: 0 with an integer, 7 with a
    // string, 6 with a date-time.
    setTagType(0);
    setTagValueInt(Byte);
    Check(FNAddTag());
}

void TDriver::AddTagStr(int Tag, const QString &Text)
{
    setTagNumber(Tag);
    setTagType(7);
    setTagValueStr(Text);
    Check(FNAddTag());
}

void TDriver::AddTagUnixTime(int Tag, const QDateTime &DateTime)
{
    setTagNumber(Tag);
    setTagType(6);
    setTagValueDateTime(DateTime);
    Check(FNAddTag());
}

void TDriver::SendTagStr(int Tag, const QString &Text)
{
    setTagNumber(Tag);
    setTagType(7);
    setTagValueStr(Text);
    Check(FNSendTag());
}

void TDriver::SendTagUnixTime(int Tag, const QDateTime &DateTime)
{
    setTagNumber(Tag);
    setTagType(6);
    setTagValueDateTime(DateTime);
    Check(FNSendTag());
}

void TDriver::SendTagStrOperation(int Tag, const QString &Text)
{
    setTagNumber(Tag);
    setTagType(7);
    setTagValueStr(Text);
    Check(FNSendTagOperation());
}

void TDriver::SendTagUnixTimeOperation(int Tag, const QDateTime &DateTime)
{
    setTagNumber(Tag);
    setTagType(6);
    setTagValueDateTime(DateTime);
    Check(FNSendTagOperation());
}

void TDriver::BeginSTLVTag(int Tag)
{
    // An outer structure, begun from the root: TagID may still name one that another page
    // began and never sent, and nested in that one this one could never be sent.
    setTagID(0);
    setTagNumber(Tag);
    Check(FNBeginSTLVTag());
}

void TDriver::SendSTLVTag(int Tag)
{
    // Unlike BeginSTLVTag, this leaves TagID as it is.
    setTagNumber(Tag);
    Check(FNSendSTLVTag());
}

void TDriver::SendSTLVTagOperation(int Tag)
{
    setTagNumber(Tag);
    Check(FNSendSTLVTagOperation());
}

QString TDriver::AmountToStr(const Currency &Amount)
{
    if (PointPosition())
        return Amount.toString(2, QLocale().decimalPoint().at(0));
    // Drops the fraction, so 12.99 gives "12".
    return QString::number(Amount.truncated());
}

int TDriver::GetPrintStringWidth(int Font)
{
    const int savedPassword = Password();
    struct Restore
    {
        TDriver &d;
        int password;
        ~Restore() { d.setPassword(password); }
    } restore{*this, savedPassword};
    setPassword(SysAdminPassword());
    setFontType(Font);
    Check(GetFontMetrics());
    const int charWidth = CharWidth();
    if (charWidth == 0)
        return DefaultLineWidth;
    // A print width of 576 and a character width of 12 give 48 characters. A zero character width
    // returns the default instead of dividing by zero.
    return PrintWidth() / charWidth;
}

void TDriver::PrintText(const QString &Text, int Font)
{
    if (Font == 0) {
        setStringForPrinting(Text);
        Check(PrintStringWithWrap());
        return;
    }
    int Width = GetPrintStringWidth(Font);
    // A width below one would never shorten the line.
    if (Width < 1)
        Width = DefaultLineWidth;
    QString normalized = Text;
    // CRLF is replaced first so that it counts as one break: "a\r\nb" gives two lines, not three.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Like a text list, a final line break adds no empty line.
    QStringList lines = normalized.split(QLatin1Char('\n'));
    // Text "a\nb\n" prints two lines; empty text still prints one empty line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (QString line : lines) {
        do {
            // Cuts the line into Width-character pieces: a 95-character line at width 40 prints
            // 40, 40 and 15 characters. The do-while prints an empty line once.
            setStringForPrinting(line.left(Width));
            int result = 0;
            // Codes 80 and 75 are retried up to BusyAttempts times, with a BusyPauseMs pause after
            // each, the last included. The font is set again before each try, and the final code
            // goes to Check.
            for (int attempt = 1; attempt <= BusyAttempts; ++attempt) {
                setFontType(Font);
                result = PrintStringWithFont();
                if (result != 80 && result != 75)
                    break;
                QThread::msleep(BusyPauseMs);
            }
            Check(result);
            line.remove(0, Width);
        } while (!line.isEmpty());
    }
}

int TDriver::SendCommand(const QByteArray &Bytes)
{
    setBinaryConversion(1);
    // Binary conversion is switched on, then the bytes go through StrToHex. The answer comes back
    // in TransferBytes.
    setTransferBytes(StrToHex(Bytes));
    return ExchangeBytes();
}

int TDriver::SendCommand(const QByteArray &Bytes, QByteArray &Answer)
{
    const int result = SendCommand(Bytes);
    Answer = HexToStr(TransferBytes());
    return result;
}

TDriver &Driver()
{
    // If creation throws, driverObject stays empty, so the next call tries again. The error is
    // rethrown as Exception with a prefix.
    if (!driverObject) {
        try {
            driverObject = std::make_unique<TDriver>();
        } catch (const Exception &e) {
            throw Exception(GetRes("Ошибка создания объекта драйвера: ") + e.message());
        } catch (const std::exception &e) {
            throw Exception(GetRes("Ошибка создания объекта драйвера: ") + QString::fromLocal8Bit(e.what()));
        }
    }
    return *driverObject;
}

bool DriverExists()
{
    return driverObject != nullptr;
}

void FreeDriver()
{
    driverObject.reset();
}
