#include "Exceptions.h"
#include "untUtil.h"

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdint>

// Amounts typed by the user: any text is either refused with the conversion error or gives a
// whole number of hundredths within the device's bound; blanks do not matter, and where the
// text is a plain decimal of at most four places the result is the rounded value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString field = QStringLiteral("Summ1");
    bool accepted = false;
    Currency value;
    try {
        value = GetSumm(text, field);
        accepted = true;
    } catch (const EConvertError &e) {
        if (!e.message().endsWith(QStringLiteral("\r\n\"Summ1\"")))
            __builtin_trap();
    }
    if (!accepted)
        return 0;
    if (value.raw() % 100 != 0 || value.raw() > std::int64_t(10995116277) * 10000)
        __builtin_trap();

    // The same amount with blanks between its characters.
    QString spaced;
    for (QChar c : text)
        spaced += c + QLatin1Char(' ');
    if (GetSumm(spaced, field).raw() != value.raw())
        __builtin_trap();

    QString plain = text;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    plain.remove(QLatin1Char(' '));
    static const QRegularExpression simple(QStringLiteral("^-?[0-9]{1,6}(\\.[0-9]{0,4})?$"));
    if (simple.match(plain).hasMatch()) {
        const double expected = std::round(ExRound(plain.toDouble(), 0.01) * 10000);
        if (double(value.raw()) != expected)
            __builtin_trap();
    }
    return 0;
}
