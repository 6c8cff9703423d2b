/*
 * Helpers for the wizard's pages: catalogue texts looked up by code, a parser that splits
 * ';'-delimited text with quoted fields, a serial-number picker built on that parser, and small
 * checks and formatters for e-mails, required fields, clock differences and dates. The functions
 * keep no shared state, and each reads only its arguments, the catalogue through GetRes and the
 * default locale.
 */
#include "untUtils.h"

#include "Exceptions.h"
#include "LangUtils.h"

#include <QLocale>

#include <iterator>

namespace {

const char *const ReasonTexts[] = {
    N_("Замена ФН"),
    N_("Замена ОФД"),
    N_("Изменение реквизитов"),
    N_("Изменение настроек ККТ"),
};

const char *const FFDTexts[] = {
    N_("ФФД 1.0 beta"), N_("ФФД 1.0 new"), N_("ФФД 1.05"), N_("ФФД 1.1"), N_("ФФД 1.2"),
};

template<size_t N>
QString textOf(const char *const (&Texts)[N], int Index)
{
    // N comes from the array's type, so the bound follows the table's length; a negative or too
    // large index gives an empty text instead of reading past the array.
    return Index >= 0 && Index < int(N) ? GetRes(Texts[Index]) : QString();
}

} // namespace

QString ReasonCodeToStr(int Code)
{
    // Reason codes start at 1, so code 1 is index 0, and codes 0 or 5 fall outside and give an
    // empty text.
    return textOf(ReasonTexts, Code - 1);
}

QString FFDToStr(int Code)
{
    return textOf(FFDTexts, Code);
}

QStringList SplitDelimited(const QString &Text)
{
    const QChar delimiter = QLatin1Char(';');
    const QChar quote = QLatin1Char('"');
    const qsizetype n = Text.size();
    // Any character at or below the space counts as blank, control characters included. The i < n
    // test lets every skipping loop stop at the end on its own.
    const auto blank = [&Text, n](qsizetype i) { return i < n && Text.at(i).unicode() <= u' '; };
    QStringList fields;
    qsizetype i = 0;
    while (blank(i))
        ++i;
    while (i < n) {
        QString field;
        if (Text.at(i) == quote) {
            // Up to the closing quote, "" standing for one; an unclosed run takes the rest.
            ++i;
            while (i < n) {
                if (Text.at(i) == quote) {
                    if (i + 1 < n && Text.at(i + 1) == quote) {
                        field += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += Text.at(i++);
            }
        } else {
            // An unquoted field also ends at a blank, and the blank then works as a separator: "a
            // b;c" gives "a", "b", "c", and "a;;b" gives "a", an empty field, "b".
            const qsizetype start = i;
            while (i < n && !blank(i) && Text.at(i) != delimiter)
                ++i;
            field = Text.mid(start, i - start);
        }
        fields << field;
        while (blank(i))
            ++i;
        if (i < n && Text.at(i) == delimiter) {
            // Only a ';' that is the very last character adds the empty field here, because the
            // outer loop ends right after it; "a; " gives just "a".
            if (i + 1 == n)
                fields << QString();
            do
                ++i;
            while (blank(i));
        }
    }
    return fields;
}

QString ExtractSerial(const QString &Text)
{
    const QStringList fields = SplitDelimited(Text);
    // A plain serial typed by hand has fewer than three fields and passes through unchanged;
    // "x;y;SN;z" gives "SN".
    return fields.size() > 2 ? fields.at(2) : Text;
}

bool IsEmptySerial(const QString &Text)
{
    for (QChar c : Text) {
        if (c != QLatin1Char('0'))
            return false;
    }
    return true;
}

QString ClockDifferenceText(const QDateTime &A, const QDateTime &B)
{
    // qAbs makes the order of A and B irrelevant, and the integer division drops the leftover
    // milliseconds, so 999 ms counts as no difference.
    const qint64 seconds = qAbs(A.msecsTo(B)) / 1000;
    if (seconds == 0)
        return GetRes("время совпадает");
    QString text;
    if (seconds >= 60)
        text = QString::number(seconds / 60) + GetRes(" мин.");
    return text + QLatin1Char(' ') + QString::number(seconds % 60) + GetRes(" сек.");
}

bool ValidSenderEmail(const QString &Email)
{
    const qsizetype at = Email.indexOf(QLatin1Char('@'));
    // indexOf gives -1 for a missing '@', so at > 0 rules out both a missing sign and a leading
    // one; only the first '@' is considered.
    return at > 0 && at < Email.size() - 1;
}

void CheckRequired(const QString &Text, const char *FieldName)
{
    if (Text.isEmpty())
        throw Exception(GetRes("Введите значение \"%1\"!").arg(GetRes(FieldName)));
}

QDateTime DriverDateTime(const QDateTime &Date, const QDateTime &Time)
{
    // The date half of Date and the time half of Time are combined, and the other half of each is
    // dropped.
    return QDateTime(Date.date(), Time.time());
}

QString DateTimeText(const QDateTime &Value)
{
    // A default-constructed QLocale is the application's default locale, which is the system
    // locale unless one was set.
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t')); // the time zone's name is not part of it
    // trimmed removes the blank that is left where the zone was cut out of the format.
    return locale.toString(Value.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(Value.time(), timeFormat.trimmed());
}
