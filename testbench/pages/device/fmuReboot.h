/*
 * Declares the restart page and its single button.
 */
#pragma once

#include "untPages.h"

class QPushButton;

// "Перезагрузка": restarts the cash register.
class TfmReboot : public TPage
{
    Q_OBJECT
public:
    explicit TfmReboot(QWidget *AOwner = nullptr);

    QPushButton *btnRebootKKT = nullptr;

    void btnRebootKKTClick();
};
