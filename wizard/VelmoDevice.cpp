/*
 * Turns a non-zero driver result code into an exception carrying the driver's description.
 */
#include "VelmoDevice.h"

#include "Exceptions.h"

void TVelmoDevice::Check(int ResultCode)
{
    if (ResultCode != 0)
        throw Exception(QStringLiteral("%1, %2").arg(ResultCode).arg(ResultCodeDescription()));
}
