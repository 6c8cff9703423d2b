#include "untPageHelpers.h"

#include "Exceptions.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QTextBlock>

double StrToFloat(const QString &Text)
{
    bool ok = false;
    const double value = QLocale().toDouble(Text.trimmed(), &ok);
    if (!ok)
        throw EConvertError(GetRes("\"%1\" не является числом").arg(Text));
    return value;
}

Currency StrToCurr(const QString &Text)
{
    const std::optional<Currency> value = Currency::parse(Text);
    if (!value)
        throw EConvertError(GetRes("\"%1\" не является числом").arg(Text));
    return *value;
}

QString CurrToStr(const Currency &Value)
{
    return Value.toString(2, QLocale().decimalPoint().at(0));
}

QString Unsigned(int Value)
{
    return QString::number(quint32(Value));
}

QString HexCode(int Value, int Digits)
{
    return QString::number(quint32(Value), 16).toUpper().rightJustified(Digits, QLatin1Char('0')) + QLatin1Char('h');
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

QPlainTextEdit *NewResultMemo(QWidget *Parent)
{
    auto *memo = new QPlainTextEdit(Parent);
    memo->setObjectName(QStringLiteral("Memo"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    memo->setFont(mono);
    return memo;
}
