#include "FileUtils.h"

#include "LangUtils.h"

#include <QFile>

QByteArray ReadFileData(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFOpenError(GetRes("Не удается открыть файл \"%1\". %2").arg(FileName, file.errorString()));
    }
    QByteArray data = file.readAll();
    // readAll cannot tell an empty file from a failed read; the error state can.
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(GetRes("Ошибка чтения файла \"%1\". %2").arg(FileName, file.errorString()));
    return data;
}
