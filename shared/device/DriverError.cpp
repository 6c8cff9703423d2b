/*
 * Throws device-layer failures as EDriverError and supplies the translated texts for the
 * no-connection, port-unavailable and port-busy codes.
 */
#include "DriverError.h"

#include "MoCatalog.h"

void RaiseError(int code, const QString &message)
{
    throw EDriverError::Create2(code, message);
}

QString SNoConnection()
{
    return MoCatalog::tr_("Нет связи");
}

QString SPortUnavailable()
{
    return MoCatalog::tr_("СOM порт недоступен");
}

QString SPortBusy()
{
    return MoCatalog::tr_("СOM порт занят другим приложением");
}
