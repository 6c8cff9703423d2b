#pragma once

#include "Exceptions.h"

#include <QByteArray>
#include <QString>

// A file that cannot be opened.
class EFOpenError : public Exception
{
public:
    using Exception::Exception;
};

// The whole file as bytes; raises EFOpenError when it cannot be opened or read.
QByteArray ReadFileData(const QString &FileName);

// A file that cannot be created or written.
class EFCreateError : public Exception
{
public:
    using Exception::Exception;
};

// Replaces the file with Data at once (a temporary file, then a rename), so that a failed
// write leaves the old file as it was; raises EFCreateError.
void WriteFileData(const QString &FileName, const QByteArray &Data);
