#pragma once

#include "untPages.h"

class QPlainTextEdit;
class QPushButton;

// "Принтер IBM": the long and the short status of an IBM-compatible printer, its eight status
// bytes decoded bit by bit.
class TfmIBMPrinter : public TPage
{
    Q_OBJECT
public:
    explicit TfmIBMPrinter(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnLongStatus = nullptr;
    QPushButton *btnShortStatus = nullptr;
    QPushButton *btnClear = nullptr;

    void btnLongStatusClick();
    void btnShortStatusClick();
    void btnClearClick();

    // "Байт состояния N: V = 0xVVh".
    static QString GetStatusByteText(int Number, int Value);

private:
    void AddLine(const QString &Value, const QString &Label);
    void AddSeparator();
    void AddBitText(int Number, int Bit, int Value, const QString &Name);
    void AddBitText2(int Value, int Bit, const QString &Name);
    QList<int> StatusBytes();
    void AddStatusBytes(const QList<int> &Bytes);
    void AddStatusBits(const QList<int> &Bytes);
};
