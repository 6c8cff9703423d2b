#pragma once

#include <QString>
#include <QVariant>

// The one interface through which the programs reach the driver control: properties are read
// and written, methods called, all by name. An unknown name, or a method name used as a
// property (or the reverse), raises Exception.
class IVelmoDispatch
{
public:
    virtual ~IVelmoDispatch() = default;

    virtual QVariant getProperty(const QString &name) const = 0;
    virtual void setProperty(const QString &name, const QVariant &value) = 0;
    // Every method takes no arguments and answers an integer result code (0 success).
    virtual int invoke(const QString &method) = 0;
};
