#include "FileUtils.h"

#include "LangUtils.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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

void WriteFileData(const QString &FileName, const QByteArray &Data)
{
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(GetRes("Не удается создать файл \"%1\". %2")
                                .arg(QDir::toNativeSeparators(FileName), file.errorString()));
    // The write is buffered: a failure may show only when flushing, and commit() would still put
    // the cut file in place of the old one.
    if (file.write(Data) != Data.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const EFCreateError error(GetRes("Ошибка записи файла \"%1\". %2")
                                      .arg(QDir::toNativeSeparators(FileName), file.errorString()));
        file.cancelWriting();
        throw error;
    }
    if (!file.commit())
        throw EFCreateError(GetRes("Ошибка записи файла \"%1\". %2")
                                .arg(QDir::toNativeSeparators(FileName), file.errorString()));
}
