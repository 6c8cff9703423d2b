#pragma once

#include "untPages.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// "Буфер": the device's print buffer read line by line or whole, and cleared.
class TfmPrintBuffer : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintBuffer(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QSpinBox *seLineNumber = nullptr;
    QComboBox *cbPrintBufferFormat = nullptr;
    QPushButton *btnReadLineCount = nullptr;
    QPushButton *btnReadLine = nullptr;
    QPushButton *btnReadBuffer = nullptr;
    QPushButton *btnClearBuffer = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnStop = nullptr;

    void btnReadLineCountClick();
    void btnReadLineClick();
    void btnReadBufferClick();
    void btnClearBufferClick();
    void btnClearClick();

    // One line of the whole buffer: the number zero-padded to three digits, ": ", the text.

    static QString BufferLine(int Number, const QString &Text);
};
