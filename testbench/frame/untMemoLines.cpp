#include "untMemoLines.h"

#include "untTypes.h"

#include <QPlainTextEdit>

void TMemoLines::setMemo(QPlainTextEdit *memo)
{
    m_sink = [memo](const QString &S) { memo->appendPlainText(S); };
}

void TMemoLines::setList(QStringList *List)
{
    m_sink = [List](const QString &S) { List->append(S); };
}

void TMemoLines::Plain(const QString &S) const
{
    if (m_sink)
        m_sink(S);
}

void TMemoLines::Add(const QString &S) const
{
    Plain(QLatin1Char(' ') + S);
}

void TMemoLines::AddWidth(const QString &Name, const QString &Value, int Width) const
{
    Add(Name.leftJustified(Width, QLatin1Char(' ')) + QStringLiteral(": ") + Value);
}

void TMemoLines::AddBool(const QString &Name, bool Flag) const
{
    AddWidth(Name, BoolToYesNo(Flag), m_boolWidth);
}

void TMemoLines::AddSeparator() const
{
    Add(QString(m_separatorWidth, QLatin1Char('-')));
}
