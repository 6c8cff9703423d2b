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
