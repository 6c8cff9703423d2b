#include "StringUtils.h"

QString AddLeadingZeros(const QString &S, int Len)
{
    if (Len <= 0)
        return {};
    if (S.size() >= Len)
        return S.left(Len);
    return QString(Len - S.size(), QLatin1Char('0')) + S;
}
