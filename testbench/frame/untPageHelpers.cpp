#include "untPageHelpers.h"

#include "Exceptions.h"
#include "LangUtils.h"

#include <QDir>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextBlock>

QString NotAnInteger(const QString &Text)
{
    return GetRes("\"%1\" не является целым числом").arg(Text);
}

int StrToInt(const QString &Text)
{
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(NotAnInteger(Text));
    return value;
}

qint64 StrToInt64(const QString &Text)
{
    bool ok = false;
    const qint64 value = Text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(NotAnInteger(Text));
    return value;
}

double StrToFloat(const QString &Text)
{
    bool ok = false;
    const double value = QLocale().toDouble(Text.trimmed(), &ok);
    if (!ok)
        throw EConvertError(GetRes("\"%1\" не является числом").arg(Text));
    return value;
}

QString Unsigned(int Value)
{
    return QString::number(quint32(Value));
}

QString HexCode(int Value)
{
    return QString::number(quint32(Value), 16).toUpper().rightJustified(2, QLatin1Char('0')) + QLatin1Char('h');
}

void SaveMemo(const QPlainTextEdit *Memo, const QString &FileName)
{
    QByteArray text;
    // An empty memo is an empty file, not one empty line.
    if (!Memo->document()->isEmpty()) {
        for (QTextBlock block = Memo->document()->begin(); block.isValid(); block = block.next())
            text += block.text().toUtf8() + '\n';
    }
    QSaveFile file(FileName);
    const auto fail = [&] {
        return Exception(
            GetRes("Не удалось записать файл \"%1\": %2").arg(QDir::toNativeSeparators(FileName), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    // The write is buffered: a failure may show only when flushing, and commit() would still put
    // the cut file in place of the old one.
    if (file.write(text) != text.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const Exception error = fail();
        file.cancelWriting();
        throw error;
    }
    if (!file.commit())
        throw fail();
}
