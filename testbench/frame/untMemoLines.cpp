#include "untMemoLines.h"

#include "untTypes.h"

#include <QPlainTextEdit>

void TMemoLines::Add(const QString &S) const
{
    m_memo->appendPlainText(QLatin1Char(' ') + S);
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
