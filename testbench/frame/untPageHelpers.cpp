#include "untPageHelpers.h"

#include "Exceptions.h"
#include "FileUtils.h"
#include "LangUtils.h"

#include <QGridLayout>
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

QString FieldError(const QString &FieldName)
{
    return GetRes("Некорректное значение в поле") + QStringLiteral("\r\n\"") + FieldName + QLatin1Char('"');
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

TButtonGrid::TButtonGrid(QWidget *Page, QGridLayout *Grid, int Columns)
    : FPage(Page), FGrid(Grid), FColumns(Columns < 1 ? 1 : Columns)
{
}

QPushButton *TButtonGrid::Add(const char *Name, const QString &Caption, const QString &Hint)
{
    auto *button = new QPushButton(Caption, FPage);
    button->setObjectName(QLatin1String(Name));
    button->setToolTip(Hint);
    FGrid->addWidget(button, FCount / FColumns, FCount % FColumns);
    ++FCount;
    return button;
}
