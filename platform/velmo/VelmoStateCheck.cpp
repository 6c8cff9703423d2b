#include "VelmoStateCheck.h"

#include "MoCatalog.h"
#include "VelmoStateFields.h"

#include <cstring>

namespace {

QString broken(const QString &what)
{
    return MoCatalog::tr_("значение %1 нарушает правила ККТ").arg(what);
}

} // namespace

namespace VelmoState {

QString checkArea(const EmulatedDevice &device, const char *area)
{
    // The receipt database's walk stays within the documents it found.
    if (std::strcmp(area, "receiptDB") == 0
        && (device.receiptDB.cursor < 0 || device.receiptDB.cursor > device.receiptDB.query.size()))
        return broken(QStringLiteral("receiptDB.cursor"));
    return {};
}

QString checkDocument(quint32 number, const EmuDocument &)
{
    // Number 0 names no document.
    if (number == 0)
        return broken(QStringLiteral("fn.documents[%1]").arg(number));
    return {};
}

QString checkDevice(const EmulatedDevice &device)
{
    QString reason;
    velmoStateFields(
        [&](const char *area, const auto &) {
            if (reason.isEmpty())
                reason = checkArea(device, area);
        },
        device);
    for (auto it = device.fn.documents.cbegin(); reason.isEmpty() && it != device.fn.documents.cend(); ++it)
        reason = checkDocument(it.key(), *it);
    return reason;
}

} // namespace VelmoState
