#pragma once

#include <QByteArray>

class TDriver;

// Reads one whole marking notification from the fiscal storage, block by block
// (FNReadNotificationBlock): true with the notification's number and data; false when the
// storage has no more data (result 8) or when the first block read does not start a
// notification. A block that brings nothing before the notification is whole raises
// "Уведомление <n>: пустой блок данных" (the read would never end). Any other non-zero result ends
// the caller's handler silently (Check). Number stays as given until a block has been read.
bool ReadWholeNotification(TDriver &Driver, int &Number, QByteArray &Data);
