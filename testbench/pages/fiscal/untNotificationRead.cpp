#include "untNotificationRead.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "untDriver.h"

namespace {
constexpr int NoMoreData = 8; // "Нет запрошенных данных"
}

bool ReadWholeNotification(TDriver &Driver, int &Number, QByteArray &Data)
{
    Data.clear();
    qsizetype size = 0;
    for (;;) {
        const int result = Driver.FNReadNotificationBlock();
        if (result == NoMoreData)
            return false;
        TDriver::Check(result);
        // A block from the middle: the storage is not at the start of a notification.
        if (Data.isEmpty() && Driver.DataOffset() != 0)
            return false;
        size = Driver.NotificationSize();
        Number = Driver.NotificationNumber();
        const QByteArray block = Driver.DataBlock();
        if (block.isEmpty() && Data.size() < size)
            throw Exception(GetRes("Уведомление %1: пустой блок данных").arg(Number));
        Data.append(block);
        if (Data.size() >= size)
            return true;
    }
}
