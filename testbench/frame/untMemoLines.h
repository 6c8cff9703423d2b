#pragma once

#include <QString>

class QPlainTextEdit;

// The lines a page writes into its result memo: a leading blank, the name blank-padded to the
// page's width, ": " and the value; yes/no values as "[да]"/"[нет]" in their own width;
// separators of "-". Each page gives its own widths.
class TMemoLines
{
public:
    TMemoLines(int nameWidth, int boolWidth, int separatorWidth = 40)
        : m_nameWidth(nameWidth), m_boolWidth(boolWidth), m_separatorWidth(separatorWidth) {}

    void setMemo(QPlainTextEdit *memo) { m_memo = memo; }

    void Add(const QString &S) const;
    void AddWidth(const QString &Name, const QString &Value, int Width) const;
    void AddLine(const QString &Name, const QString &Value) const { AddWidth(Name, Value, m_nameWidth); }
    void AddBool(const QString &Name, bool Flag) const;
    void AddSeparator() const;

private:
    QPlainTextEdit *m_memo = nullptr;
    int m_nameWidth;
    int m_boolWidth;
    int m_separatorWidth;
};
