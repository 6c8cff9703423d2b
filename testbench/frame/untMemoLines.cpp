#include "untMemoLines.h"

#include "untTypes.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// An empty document is one empty block, so an empty first line would vanish under the next
// line: it becomes a block of its own, marked, which the next line fills.
constexpr int EmptyFirstLine = 1;

void AppendLine(QPlainTextEdit *Memo, const QString &S)
{
    QTextDocument *doc = Memo->document();
    QTextBlock last = doc->lastBlock();
    if (last.userState() == EmptyFirstLine) {
        last.setUserState(-1);
        QTextCursor(last).insertText(S);
        return;
    }
    if (S.isEmpty() && doc->isEmpty()) {
        QTextCursor(doc).insertBlock();
        doc->lastBlock().setUserState(EmptyFirstLine);
        return;
    }
    Memo->appendPlainText(S);
}

} // namespace

void TMemoLines::setMemo(QPlainTextEdit *memo)
{
    m_sink = [memo](const QString &S) { AppendLine(memo, S); };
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
