#pragma once

#include <QMutex>
#include <QString>

// A text that one thread writes and another reads.
class TThreadString
{
public:
    QString Value() const
    {
        QMutexLocker lock(&FLock);
        return FValue;
    }
    void SetValue(const QString &AValue)
    {
        QMutexLocker lock(&FLock);
        FValue = AValue;
    }

private:
    QString FValue;
    mutable QMutex FLock;
};
