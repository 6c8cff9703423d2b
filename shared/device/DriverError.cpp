#include "DriverError.h"

#include "MoCatalog.h"

#include <cerrno>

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
    case EEXIST:
        return MoCatalog::tr_("такое имя уже есть");
    case EBUSY:
        return MoCatalog::tr_("устройство занято");
    case ENODEV:
    case ENXIO:
        return MoCatalog::tr_("нет такого устройства");
    case ENOTTY:
        return MoCatalog::tr_("это не терминал");
    case EISDIR:
        return MoCatalog::tr_("это папка");
    case EMFILE:
    case ENFILE:
        return MoCatalog::tr_("открыто слишком много файлов");
    case ENOMEM:
        return MoCatalog::tr_("недостаточно памяти");
    default:
        // The C library's reason would come in the system's language inside a sentence of the
        // program's: the code alone still lets it be looked up.
        return MoCatalog::tr_("системная ошибка %1").arg(err);
    }
}
