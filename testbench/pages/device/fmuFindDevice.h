#pragma once

#include "untPages.h"

class QPlainTextEdit;
class QPushButton;

// "Поиск устройства": the driver looks for the device on the computer's ports.
class TfmFindDevice : public TPage
{
    Q_OBJECT
public:
    explicit TfmFindDevice(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnFindDevice = nullptr;

    void btnFindDeviceClick();

    // "Порт: COM3, Скорость: 115200" of a port number and a baud-rate code.
    static QString FoundText(int ComNumber, int BaudRate);
};
