/*
 * Decodes an IBM-compatible printer's status into a memo. The long and short handlers each send
 * their status query to the driver, then append its fields, the eight status bytes in decimal and
 * hex, the flag bits, and each byte again bit by bit. Bit captions come from BitNames, where row i
 * belongs to byte i+1, and long-status flag captions come from LongFlagNames. Memo repaints are
 * turned off while the lines are appended and turned back on at the end. Clear only empties the
 * memo.
 */
#include "fmuIBMPrinter.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Bit names of the status bytes; bytes 4 and 6 have none.
const char *const BitNames[8][8] = {
    {"Command complete", "Cash receipt right home position", "Left home position", "Document right home position",
     "Reserved. Always 0", "Ribbon cover open", "Cash receipt print error", "Command reject"},
    {"Document ready", "Document present under the front sensor", "Document present under the top sensor",
     "Reserved. Always equals 1", "Print buffer held", "Open throat position", "Buffer empty", "Buffer Full"},
    {"Memory sector is full", "Home error", "Document error", "Flash EPROM load error or MCT load error",
     "Reserved. Always equals 0", "User flash storage sector is full", "Firmware error", "Command complete"},
    {},
    {"Printer ID Request Address command", "EC Level", "MICR Read", "MCT Read", "User flash read",
     "Reserved. Defaults to 1", "Reserved", "Reserved"},
    {},
    {"Station selection low order bit", "Reserved", "Reserved", "Cash drawer status", "Print key pressed",
     "Reserved. Defaults to 1", "Station Selection high order bit", "Document feed error"},
    {"Fiscal offline mode", "Fiscal offline mode", "Fiscal offline mode", "Reserved", "Reserved", "Reserved",
     "Reserved", "Reserved"},
};

// Captions for bits 0 to 4 of IBMFlags in the long status, passed through GetRes when printed.
const char *const LongFlagNames[] = {N_("Сериализована"), N_("Фискализирована"), N_("Активизирована"),
                                     N_("Смена открыта"), N_("24 часа кончились")};

// For example, Value 5 and Bit 2 give (5 >> 2) & 1 = 1, so the mark is "x"; Bit 1 gives 0 and a
// blank.
QString Mark(int Value, int Bit)
{
    return (Value >> Bit) & 1 ? QStringLiteral("x") : QStringLiteral(" ");
}

// Only the low byte is kept and padded to two decimal digits: 7 gives "07", 0x10C gives 12. Values
// from 100 to 255 still print three digits.
QString TwoDigits(int Value)
{
    return QStringLiteral("%1").arg(Value & 0xFF, 2, 10, QLatin1Char('0'));
}

} // namespace

TfmIBMPrinter::TfmIBMPrinter(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmIBMPrinter"));
    setWindowTitle(GetRes("Принтер IBM"));

    auto *layout = new QVBoxLayout(this);
    Memo = NewResultMemo(this);
    layout->addWidget(Memo, 1);
    auto *row = new QHBoxLayout;
    btnLongStatus = CreateButton(this, "btnLongStatus", GetRes("Длинный запрос"), QStringLiteral("GetIBMStatus"),
                                 &TfmIBMPrinter::btnLongStatusClick);
    btnShortStatus = CreateButton(this, "btnShortStatus", GetRes("Краткий запрос"),
                                  QStringLiteral("GetShortIBMStatus"), &TfmIBMPrinter::btnShortStatusClick);
    btnClear = CreateButton(this, "btnClear", GetRes("Очистить"), QString(), &TfmIBMPrinter::btnClearClick);
    row->addWidget(btnLongStatus);
    row->addWidget(btnShortStatus);
    row->addWidget(btnClear);
    row->addStretch(1);
    layout->addLayout(row);
}

QString TfmIBMPrinter::GetStatusByteText(int Number, int Value)
{
    // The value is printed twice: Number 2 with Value 171 gives "... 2: 171 = 0xABh".
    return QStringLiteral("%1 %2: %3 = 0x%4h")
        .arg(GetRes("Байт состояния"))
        .arg(Number)
        .arg(Value)
        .arg(QString::number(Value, 16).toUpper());
}

void TfmIBMPrinter::AddLine(const QString &Value, const QString &Label)
{
    // Values are padded to 10 characters so the labels line up; a longer value is not cut and
    // pushes its label to the right.
    Memo->appendPlainText(Value.leftJustified(10) + QLatin1Char(' ') + Label);
}

void TfmIBMPrinter::AddSeparator()
{
    Memo->appendPlainText(QString(37, QLatin1Char('-')));
}

void TfmIBMPrinter::AddBitText(int Number, int Bit, int Value, const QString &Name)
{
    // Byte 3 with bit 7 set gives "3.7 [x] Command complete".
    Memo->appendPlainText(QStringLiteral("%1.%2 [%3] %4").arg(Number).arg(Bit).arg(Mark(Value, Bit), Name));
}

void TfmIBMPrinter::AddBitText2(int Value, int Bit, const QString &Name)
{
    Memo->appendPlainText(QStringLiteral("[%1] %2").arg(Mark(Value, Bit), Name));
}

// The list order is byte 1 to byte 8, so index i matches row i of BitNames.
QList<int> TfmIBMPrinter::StatusBytes()
{
    TDriver &d = Driver();
    return {d.IBMStatusByte1(), d.IBMStatusByte2(), d.IBMStatusByte3(), d.IBMStatusByte4(),
            d.IBMStatusByte5(), d.IBMStatusByte6(), d.IBMStatusByte7(), d.IBMStatusByte8()};
}

void TfmIBMPrinter::AddStatusBytes(const QList<int> &Bytes)
{
    AddSeparator();
    for (int i = 0; i < Bytes.size(); ++i)
        Memo->appendPlainText(GetStatusByteText(i + 1, Bytes[i]));
    AddSeparator();
}

// BitNames has exactly eight rows, so Bytes must hold at most eight values; StatusBytes always
// returns eight.
void TfmIBMPrinter::AddStatusBits(const QList<int> &Bytes)
{
    for (int i = 0; i < Bytes.size(); ++i) {
        AddSeparator();
        Memo->appendPlainText(GetStatusByteText(i + 1, Bytes[i]));
        // The empty rows for bytes 4 and 6 are zero-filled, so their first entry is null and only
        // the byte's header line is printed.
        if (BitNames[i][0])
            for (int bit = 0; bit < 8; ++bit)
                AddBitText(i + 1, bit, Bytes[i], QString::fromLatin1(BitNames[i][bit]));
        // Index 5 is byte 6, which has no bit names and gets this note instead.
        if (i == 5)
            Memo->appendPlainText(QStringLiteral("    Contains the current line count"));
    }
    AddSeparator();
}

void TfmIBMPrinter::btnLongStatusClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // The query runs before anything is written, because every line below reads fields it has
        // just filled in the driver.
        Check(d.GetIBMStatus());
        Memo->setUpdatesEnabled(false);
        const QLocale locale;
        AddLine(QString::number(d.OperatorNumber()), GetRes("Номер оператора"));
        AddLine(locale.toString(d.Date().date(), QLocale::ShortFormat), GetRes("Текущая дата"));
        AddLine(d.Time().time().toString(QStringLiteral("hh:mm:ss")), GetRes("Текущее время"));
        AddLine(QString::number(d.SessionNumber()), GetRes("Последняя закрытая смена"));
        AddLine(QString::number(d.IBMDocumentNumber()), GetRes("Номер документа"));
        AddLine(QString::number(d.IBMLastSaleReceiptNumber()), GetRes("Количество чеков продаж"));
        AddLine(QString::number(d.IBMLastBuyReceiptNumber()), GetRes("Количество чеков покупок"));
        AddLine(QString::number(d.IBMLastReturnSaleReceiptNumber()), GetRes("Количество чеков возврата продаж"));
        AddLine(QString::number(d.IBMLastReturnBuyReceiptNumber()), GetRes("Количество чеков возврата покупок"));
        // The session start comes back as separate parts, so it is assembled as DD.MM.YY; each
        // part goes through TwoDigits.
        AddLine(TwoDigits(d.IBMSessionDay()) + QLatin1Char('.') + TwoDigits(d.IBMSessionMonth()) + QLatin1Char('.')
                    + TwoDigits(d.IBMSessionYear()),
                GetRes("Дата начала открытой смены"));
        AddLine(TwoDigits(d.IBMSessionHour()) + QLatin1Char(':') + TwoDigits(d.IBMSessionMin()) + QLatin1Char(':')
                    + TwoDigits(d.IBMSessionSec()),
                GetRes("Время начала открытой смены"));
        AddLine(d.AmountToStr(d.Summ1()), GetRes("Наличные в кассе"));
        // The bytes are read once and used for both the hex list and the bit-by-bit list, so the
        // two always agree.
        const QList<int> bytes = StatusBytes();
        AddStatusBytes(bytes);
        const int flags = d.IBMFlags();
        Memo->appendPlainText(QStringLiteral("%1: %2").arg(GetRes("Флаги")).arg(flags));
        // Only bits 0 to 4 are decoded, one for each entry of LongFlagNames.
        for (int bit = 0; bit < 5; ++bit)
            AddBitText2(flags, bit, GetRes(LongFlagNames[bit]));
        AddStatusBits(bytes);
        Memo->setUpdatesEnabled(true);
    });
}

void TfmIBMPrinter::btnShortStatusClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.GetShortIBMStatus());
        Memo->setUpdatesEnabled(false);
        Memo->appendPlainText(QStringLiteral("%1: %2").arg(GetRes("Номер оператора")).arg(d.OperatorNumber()));
        const QList<int> bytes = StatusBytes();
        AddStatusBytes(bytes);
        const int flags = d.IBMFlags();
        Memo->appendPlainText(QStringLiteral("%1: %2").arg(GetRes("Флаги")).arg(flags));
        // In the short status only bit 0 of the flags is decoded.
        AddBitText2(flags, 0, GetRes("Буфер печати пуст"));
        AddStatusBits(bytes);
        Memo->setUpdatesEnabled(true);
    });
}

void TfmIBMPrinter::btnClearClick()
{
    Memo->clear();
}
