/*
 * Turns errno and getaddrinfo codes into the program's own translated texts through
 * MoCatalog::tr_, with codes that read alike sharing one text and any other code given by its
 * number. ResolverErrorText passes EAI_MEMORY and EAI_SYSTEM on to SystemErrorText, the latter
 * with the errno its caller gives. ProcessText builds the name of a process for a message.
 */
#include "SystemError.h"

#include "MoCatalog.h"

#include <cerrno>
#include <netdb.h>

QString SystemErrorText(int err)
{
    // Pairs such as EACCES and EPERM, or EMFILE and ENFILE, fall through to one text, since the
    // user would not act differently on either.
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
    case EFBIG:
        return MoCatalog::tr_("файл слишком велик");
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
    case ETIMEDOUT:
        return MoCatalog::tr_("время ожидания истекло");
    case ECONNREFUSED:
        return MoCatalog::tr_("соединение отвергнуто");
    case ECONNRESET:
    case EPIPE:
        return MoCatalog::tr_("соединение разорвано");
    case EHOSTUNREACH:
        return MoCatalog::tr_("узел недоступен");
    case ENETUNREACH:
    case ENETDOWN:
        return MoCatalog::tr_("сеть недоступна");
    case EADDRNOTAVAIL:
        return MoCatalog::tr_("адрес недоступен");
    default:
        // The number is kept so that a code with no words of its own can still be told apart: err
        // 1234 gives the numbered text with 1234 in it.
        return MoCatalog::tr_("системная ошибка %1").arg(err);
    }
}

QString ResolverErrorText(int code, int err)
{
    switch (code) {
    // EAI_NODATA and EAI_ADDRFAMILY are not defined on every system, hence the guards; where they
    // are, they read as "host not found" too.
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return MoCatalog::tr_("узел не найден");
    case EAI_AGAIN:
        return MoCatalog::tr_("служба имен недоступна");
    case EAI_FAIL:
        return MoCatalog::tr_("служба имен ответила ошибкой");
    case EAI_MEMORY:
        return SystemErrorText(ENOMEM);
    // err is read only here; for every other code it is ignored.
    case EAI_SYSTEM:
        return SystemErrorText(err);
    default:
        return MoCatalog::tr_("ошибка поиска узла %1").arg(code);
    }
}

QString ProcessText(qint64 pid, QByteArrayView command)
{
    QString name = QString::fromUtf8(command);
    // Checked one UTF-16 unit at a time, so a character outside the basic plane, whose surrogate
    // halves are not printable alone, becomes two question marks.
    for (QChar &c : name) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    // For pid 1234 and command "bash" this gives "процесс 1234, bash".
    return MoCatalog::tr_("процесс %1, %2").arg(QString::number(pid), name);
}
