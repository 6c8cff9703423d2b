#include "StringUtils.h"

#include "Exceptions.h"
#include "LangUtils.h"

QString AddLeadingZeros(const QString &S, int Len)
{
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

int StrToInt(const QString &Text)
{
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(NotAnInteger(Text));
    return value;
}

qint64 StrToInt64(const QString &Text)
{
    bool ok = false;
    const qint64 value = Text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(NotAnInteger(Text));
    return value;
}
