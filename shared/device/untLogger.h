#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <exception>

// A named front end of the process-wide log; every line begins with the name.
class TLogger
{
public:
    explicit TLogger(QString name) : m_name(std::move(name)) {}

    const QString &Name() const { return m_name; }

    void Info(const QString &message) const;
    void Debug(const QString &message) const;
    void Error(const QString &message) const;
    void Error(const QString &message, const std::exception &e) const;
    void WriteMethodName(const QString &methodName) const;
    void WriteMethodValue(const QString &methodName, const QVariant &value) const;
    void WriteSeparator() const;
    void WriteTxData(const QByteArray &data) const;
    void WriteRxData(const QByteArray &data) const;
    // One debug line per 20 bytes: prefix + "01 0A FF"; empty data gives the prefix alone.
    void WriteData(const QString &prefix, const QByteArray &data) const;

private:
    QString m_name;
};
