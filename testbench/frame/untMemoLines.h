#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QPlainTextEdit;

// The lines a page writes into its result memo: a leading blank, the name blank-padded to the
// page's width, ": " and the value; yes/no values as "[да]"/"[нет]" in their own width;
// separators of "-". Each page gives its own widths.
//
// The lines go to the memo, or to any other sink (a report builder run without widgets writes
// into a list).
class TMemoLines
{
public:
    using Sink = std::function<void(const QString &)>;

    TMemoLines(int nameWidth, int boolWidth, int separatorWidth = 40)
        : m_nameWidth(nameWidth), m_boolWidth(boolWidth), m_separatorWidth(separatorWidth) {}

    void setMemo(QPlainTextEdit *memo);
    // Every line goes to the end of List.
    void setList(QStringList *List);

    // Exactly S, as one line.
    void Plain(const QString &S) const;
    // A blank, then S.
    void Add(const QString &S) const;
    void AddWidth(const QString &Name, const QString &Value, int Width) const;
    void AddLine(const QString &Name, const QString &Value) const { AddWidth(Name, Value, m_nameWidth); }
    void AddBool(const QString &Name, bool Flag) const;
    void AddSeparator() const;

private:
    Sink m_sink;
    int m_nameWidth;
    int m_boolWidth;
    int m_separatorWidth;
};
