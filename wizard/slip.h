#pragma once

#include <QString>
#include <QStringList>

// Short text reports laid out as lines of a fixed width (characters): centred titles, wrapped
// text and label/value pairs. The registration pages show the lines or print them one by one.
class TSlip
{
public:
    explicit TSlip(int AWidth = 0) : FWidth(AWidth) {}

    const QStringList &Lines() const { return FLines; }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }
    // The label column of AddPair2.
    int Width2() const { return FWidth2; }
    void SetWidth2(int Value) { FWidth2 = Value; }
    // AddPair puts the value at the right margin.
    bool RightAligned() const { return FRightAligned; }
    void SetRightAligned(bool Value) { FRightAligned = Value; }

    void Clear() { FLines.clear(); }

    // Centred: one line, never cut, with (Width - length) div 2 blanks before it. Otherwise
    // the text cut into lines of Width characters; an empty text adds no line, and with no
    // positive width the text is one line.
    void AddStr(const QString &AStr, bool ACentered = false);
    // Right-aligned: label, blanks up to the width (at least one) and value, wrapped like
    // AddStr. Otherwise AddPair2.
    void AddPair(const QString &AStr1, const QString &AStr2);
    // One line, never wrapped: label padded to Width2, ": ", value.
    void AddPair2(const QString &AStr1, const QString &AStr2);

private:
    QStringList FLines;
    int FWidth = 0;
    int FWidth2 = 0;
    bool FRightAligned = false;
};
