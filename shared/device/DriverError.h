#pragma once

#include "Exceptions.h"
#include "SystemError.h" // the system's reasons that the device layer's errors name

#include <QString>

// Failure of the serial port or a device protocol: a code and its text. Negative codes are the
// device layer's own; the automation interface hands the code on as the result code.
class EDriverError : public Exception
{
public:
    EDriverError(int code, const QString &message)
        : Exception(message), m_errorCode(code), m_wideMessage(message)
    {
    }
    static EDriverError Create2(int code, const QString &message) { return EDriverError(code, message); }

    int ErrorCode() const noexcept { return m_errorCode; }
    const QString &WideMessage() const noexcept { return m_wideMessage; }

private:
    int m_errorCode;
    QString m_wideMessage;
};

[[noreturn]] void RaiseError(int code, const QString &message);

// Codes of the device layer.
enum : int {
    E_NOCONNECTION = -1,
    E_PORTUNAVAILABLE = -2,
    E_PORTBUSY = -3,
};

// Their texts, through the current message catalogue. The first letter of "СOM" is Cyrillic.
QString SNoConnection();      // "Нет связи"
QString SPortUnavailable();   // "СOM порт недоступен"
QString SPortBusy();          // "СOM порт занят другим приложением"
