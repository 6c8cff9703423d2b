#include "untPageHelpers.h"

#include "Exceptions.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QPlainTextEdit>
#include <QTextBlock>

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
    WriteFileData(FileName, text);
}
