#pragma once

#include <QString>
#include <exception>

// The programs report failures as exceptions carrying a user-facing message.
class Exception : public std::exception
{
public:
    explicit Exception(QString message = {}) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Ends an operation silently; the optional text is for callers that show it themselves.
class EAbort : public Exception
{
public:
    using Exception::Exception;
};

// A text that cannot be converted to the value a field needs.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};
