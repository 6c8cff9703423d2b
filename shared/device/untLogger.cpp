/*
 * Gives each log line the logger's name and a space, then passes it to the process-wide Logger()
 * at Info, Debug or Error level. The method-name, value, separator and transfer helpers all end in
 * those three calls, and data dumps come out as hex lines at Debug level.
 */
#include "untLogger.h"

#include "Exceptions.h"
#include "LogFile.h"

#include <QStringList>

namespace {
const int BytesPerLine = 20;
}

void TLogger::Info(const QString &message) const
{
    Logger().Info(m_name + QLatin1Char(' ') + message);
}

void TLogger::Debug(const QString &message) const
{
    Logger().Debug(m_name + QLatin1Char(' ') + message);
}

void TLogger::Error(const QString &message) const
{
    Logger().Error(m_name + QLatin1Char(' ') + message);
}

void TLogger::Error(const QString &message, const std::exception &e) const
{
    QString text;
    // An own exception gives its QString message. Any other exception's what() is read as local
    // 8-bit text.
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        text = own->message();
    else
        text = QString::fromLocal8Bit(e.what());
    Logger().Error(m_name + QLatin1Char(' ') + message + QStringLiteral(" (") + text + QLatin1Char(')'));
}

void TLogger::WriteMethodName(const QString &methodName) const
{
    Debug(methodName);
}

void TLogger::WriteMethodValue(const QString &methodName, const QVariant &value) const
{
    Debug(methodName + QStringLiteral(": ") + value.toString());
}

void TLogger::WriteSeparator() const
{
    Info(QString(60, QLatin1Char('-')));
}

void TLogger::WriteTxData(const QByteArray &data) const
{
    WriteData(QStringLiteral("-> "), data);
}

void TLogger::WriteRxData(const QByteArray &data) const
{
    WriteData(QStringLiteral("<- "), data);
}

void TLogger::WriteData(const QString &prefix, const QByteArray &data) const
{
    // Formatting costs more than the disabled log's early return.
    if (!Logger().Enabled())
        return;
    qsizetype pos = 0;
    // A do-while, so empty data still logs one line. 45 bytes give three lines of 20, 20 and 5
    // bytes, each as uppercase hex pairs split by spaces.
    do {
        const QByteArray chunk = data.mid(pos, BytesPerLine);
        Debug(prefix + QString::fromLatin1(chunk.toHex(' ').toUpper()));
        pos += BytesPerLine;
    } while (pos < data.size());
}
