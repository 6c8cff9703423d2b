/*
 * Text helpers for fields: zero padding, integer conversion that rejects any white space except
 * plain spaces around the number, and a lenient delimited-list reader that walks the text one
 * character at a time.
 */
#include "StringUtils.h"

#include "Exceptions.h"
#include "LangUtils.h"

#include <algorithm>

QString AddLeadingZeros(const QString &S, int Len)
{
    // Examples: ("7", 3) gives "007", ("12345", 3) gives "123", and a Len of 0 or less gives an
    // empty text.
    if (Len <= 0)
        return {};
    if (S.size() >= Len)
        return S.left(Len);
    return QString(Len - S.size(), QLatin1Char('0')) + S;
}

QString NotAnInteger(const QString &Text)
{
    return GetRes("\"%1\" не является целым числом").arg(Text);
}

namespace {

// Text with the blanks around it taken off; one with other white space, which the conversion would
// pass over, raises.
QString Unblanked(const QString &Text)
{
    qsizetype first = 0;
    qsizetype last = Text.size();
    while (first < last && Text.at(first) == u' ')
        ++first;
    while (last > first && Text.at(last - 1) == u' ')
        --last;
    const QString number = Text.mid(first, last - first);
    // Only spaces were trimmed, so " 42 " passes as "42", while "4 2" or a tab fails here.
    if (std::any_of(number.cbegin(), number.cend(), [](QChar c) { return c.isSpace(); }))
        throw EConvertError(NotAnInteger(Text));
    return number;
}

} // namespace

int StrToInt(const QString &Text)
{
    bool ok = false;
    // An empty or all-space text fails toInt and raises the same error.
    const int value = Unblanked(Text).toInt(&ok);
    if (!ok)
        throw EConvertError(NotAnInteger(Text));
    return value;
}

qint64 StrToInt64(const QString &Text)
{
    bool ok = false;
    const qint64 value = Unblanked(Text).toLongLong(&ok);
    if (!ok)
        throw EConvertError(NotAnInteger(Text));
    return value;
}

QStringList SplitDelimitedText(const QString &Text, QChar Delimiter)
{
    const QChar Quote = QLatin1Char('"');
    const qsizetype n = Text.size();
    auto blank = [&Text](qsizetype i) { return Text[i].unicode() <= u' '; };
    QStringList items;
    qsizetype i = 0;
    while (i < n && blank(i))
        ++i;
    while (i < n) {
        QString item;
        // A quote left open runs the item to the end of the text.
        if (Text[i] == Quote) {
            ++i;
            while (i < n) {
                if (Text[i] == Quote) {
                    if (i + 1 < n && Text[i + 1] == Quote) {
                        item += Quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Text[i++];
            }
        } else {
            const qsizetype start = i;
            // Blanks end an item as well as the delimiter does, so "a b" gives two items.
            while (i < n && !blank(i) && Text[i] != Delimiter)
                ++i;
            item = Text.mid(start, i - start);
        }
        items.append(item);
        while (i < n && blank(i))
            ++i;
        if (i < n && Text[i] == Delimiter) {
            // Example: ",," gives three empty items; the last one is added here because nothing
            // follows the final delimiter.
            if (i + 1 == n)
                items.append(QString());
            ++i;
            while (i < n && blank(i))
                ++i;
        }
    }
    return items;
}
