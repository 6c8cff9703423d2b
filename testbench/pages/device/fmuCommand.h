#pragma once

#include "untPages.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Команда": one raw command in hexadecimal, the scan for unsupported command codes, and a
// ping of a network address through the driver.
class TfmCommand : public TPage
{
    Q_OBJECT
public:
    explicit TfmCommand(QWidget *AOwner = nullptr);

    QLineEdit *edtTxData = nullptr;
    QLineEdit *edtRxData = nullptr;
    QPlainTextEdit *memOut = nullptr;
    QLineEdit *edtURL = nullptr;
    QLineEdit *edtPingResult = nullptr;
    QLineEdit *edtPingTime = nullptr;
    QPushButton *btnSend = nullptr;
    QPushButton *btnUnsupported = nullptr;
    QPushButton *btnPing = nullptr;

    void btnSendClick();
    void btnUnsupportedClick();
    void btnPingClick();
};
