/*
 * Shared helpers for test pages. They convert between driver values and text: driver date-times,
 * numbers, amounts and hex codes. They save a memo to a file and build widgets in a page's
 * standard form. The widget helpers are result memos, spin edits, labelled rows and a button grid
 * that places buttons row by row in the order they are added. No helper keeps state between calls
 * except TButtonGrid, which counts its buttons.
 */
#include "untPageHelpers.h"

#include "Exceptions.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextBlock>

#include <limits>

QDateTime DriverDateTime(const QDateTime &Date, const QDateTime &Time)
{
    // Both arguments are offsets from this day. An invalid argument counts as zero, so an invalid
    // Time returns Date unchanged.
    static const QDate Epoch(1899, 12, 30);
    constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
    auto span = [](const QDateTime &v) -> qint64 {
        if (!v.isValid())
            return 0;
        return Epoch.daysTo(v.date()) * DayMs + v.time().msecsSinceStartOfDay();
    };
    // Example: Date at day 100, midnight, plus Time at day 0, 13:30, gives day 100 at 13:30.
    const qint64 total = span(Date) + span(Time);
    qint64 days = total / DayMs;
    qint64 ms = total % DayMs;
    // C++ division truncates toward zero. A total of -1 ms gives days 0 and ms -1, which becomes
    // days -1 and ms 86399999: the last millisecond of the day before the epoch.
    if (ms < 0) {
        ms += DayMs;
        --days;
    }
    return QDateTime(Epoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString DriverDateTimeText(const QDateTime &Date, const QDateTime &Time)
{
    return QLocale().toString(DriverDateTime(Date, Time), QLocale::ShortFormat);
}

double StrToFloat(const QString &Text)
{
    // Either separator, as for amounts: the program's language need not be the keyboard's.
    QString text = Text.trimmed();
    // After this, "1,5" and "1.5" both read as 1.5. "1,000.5" becomes "1.000.5" and fails.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale makes the dot the only separator, whatever the user's locale.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        throw EConvertError(GetRes("\"%1\" не является числом").arg(Text));
    return value;
}

Currency StrToCurr(const QString &Text)
{
    const std::optional<Currency> value = Currency::parse(Text);
    if (!value)
        throw EConvertError(GetRes("\"%1\" не является числом").arg(Text));
    return *value;
}

QString CurrToStr(const Currency &Value)
{
    // The user's locale supplies only the first character of its decimal point.
    return Value.toString(2, QLocale().decimalPoint().at(0));
}

QString FieldError(const QString &FieldName)
{
    return GetRes("Некорректное значение в поле") + QStringLiteral("\r\n\"") + FieldName + QLatin1Char('"');
}

QString Unsigned(int Value)
{
    // The bits are reinterpreted, so -1 shows as "4294967295".
    return QString::number(quint32(Value));
}

QString HexCode(int Value, int Digits)
{
    // Examples: 10 with Digits 2 gives "0Ah", and -1 gives "FFFFFFFFh". A longer number is never
    // cut to Digits.
    return QString::number(quint32(Value), 16).toUpper().rightJustified(Digits, QLatin1Char('0')) + QLatin1Char('h');
}

void SaveMemo(const QPlainTextEdit *Memo, const QString &FileName)
{
    QByteArray text;
    // An empty memo is an empty file, not one empty line.
    if (!Memo->document()->isEmpty()) {
        // A newline follows every block, the last one too, so a one-line memo "a" becomes "a\n".
        for (QTextBlock block = Memo->document()->begin(); block.isValid(); block = block.next())
            text += block.text().toUtf8() + '\n';
    }
    WriteFileData(FileName, text);
}

QPlainTextEdit *NewResultMemo(QWidget *Parent)
{
    auto *memo = new QPlainTextEdit(Parent);
    memo->setObjectName(QStringLiteral("Memo"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The TypeWriter hint lets Qt pick a fixed-width font when no font named "Monospace" exists.
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    memo->setFont(mono);
    return memo;
}

// Columns is raised to at least 1, so the division and modulo in Add never divide by zero.
TButtonGrid::TButtonGrid(QWidget *Page, QGridLayout *Grid, int Columns)
    : FPage(Page), FGrid(Grid), FColumns(Columns < 1 ? 1 : Columns)
{
}

QPushButton *TButtonGrid::Add(const char *Name, const QString &Caption, const QString &Hint)
{
    auto *button = new QPushButton(Caption, FPage);
    button->setObjectName(QLatin1String(Name));
    button->setToolTip(Hint);
    // With 2 columns, the third button (FCount 2) goes to row 1, column 0.
    FGrid->addWidget(button, FCount / FColumns, FCount % FColumns);
    ++FCount;
    return button;
}

QSpinBox *NewSpinEdit(QWidget *Parent, int Value)
{
    auto *spin = new QSpinBox(Parent);
    // The full int range, so the spin edit itself limits no value.
    spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    spin->setValue(Value);
    return spin;
}

void AddLabelledRow(QGridLayout *Grid, QWidget *Control, const char *Name, const QString &Caption)
{
    Control->setObjectName(QLatin1String(Name));
    // The label gets the control's parent, so both go away with the same widget.
    auto *label = new QLabel(Caption, Control->parentWidget());
    label->setBuddy(Control);
    // Each row holds a label and its control.
    const int row = Grid->count() / 2;
    Grid->addWidget(label, row, 0);
    Grid->addWidget(Control, row, 1);
}
