/*
 * Wraps whole-file reads and file-replacing writes, turning a nonzero error code into an exception
 * whose translated message names the file and gives the system's error text.
 */
#include "FileUtils.h"

#include "LangUtils.h"
#include "SharedFile.h"
#include "SystemError.h"

#include <QDir>

QByteArray ReadFileData(const QString &FileName)
{
    QByteArray data;
    bool opened = false;
    if (const int err = readWholeFile(FileName, &data, &opened)) {
        // The opened flag separates a failure to open the file from a failure while reading it.
        if (!opened)
            throw EFOpenError(GetRes("Не удается открыть файл \"%1\". %2").arg(FileName, SystemErrorText(err)));
        throw EFOpenError(GetRes("Ошибка чтения файла \"%1\". %2").arg(FileName, SystemErrorText(err)));
    }
    return data;
}

void WriteFileData(const QString &FileName, const QByteArray &Data)
{
    bool made = false;
    if (const int err = replaceFile(FileName, Data, &made)) {
        const QString name = QDir::toNativeSeparators(FileName);
        // If the file was never made, the message says it could not be created; otherwise it says
        // the write failed.
        if (!made)
            throw EFCreateError(GetRes("Не удается создать файл \"%1\". %2").arg(name, SystemErrorText(err)));
        throw EFCreateError(GetRes("Ошибка записи файла \"%1\". %2").arg(name, SystemErrorText(err)));
    }
}
