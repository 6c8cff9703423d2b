#include "DriverError.h"

#include "MoCatalog.h"

#include <cerrno>
#include <cstring>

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

QString SystemErrorText(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return MoCatalog::tr_("нет прав доступа");
    case EROFS:
        return MoCatalog::tr_("файловая система только для чтения");
    case ENOENT:
        return MoCatalog::tr_("нет такого файла или папки");
    case ENOTDIR:
        return MoCatalog::tr_("часть пути - файл, а не папка");
    case ENOSPC:
        return MoCatalog::tr_("на диске нет места");
    case EDQUOT:
        return MoCatalog::tr_("исчерпана дисковая квота");
    case ELOOP:
        return MoCatalog::tr_("слишком много символических ссылок в пути");
    case ENAMETOOLONG:
        return MoCatalog::tr_("слишком длинное имя");
    case EIO:
        return MoCatalog::tr_("ошибка ввода-вывода");
    default:
        return MoCatalog::tr_("системная ошибка %1 (%2)").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}
