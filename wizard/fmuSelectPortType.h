#pragma once

#include "ParamPage.h"

class QLabel;
class QLineEdit;
class QListWidget;

// How the device is reached: a serial port or TCP; and the system administrator's password.
class TfmSelectPortType : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmSelectPortType(QWidget *AOwner = nullptr);

    QListWidget *listBox = nullptr;
    QLabel *lbl1 = nullptr;
    QLineEdit *edtSysAdminPassword = nullptr;

    void FormShow() override;
    void Next() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
