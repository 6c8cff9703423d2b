#pragma once

#include "untPages.h"

class QPushButton;
class QSpinBox;

// "Денежный ящик": opens a cash drawer by its number.
class TfmCashDrawer : public TPage
{
    Q_OBJECT
public:
    explicit TfmCashDrawer(QWidget *AOwner = nullptr);

    QSpinBox *seDrawerNumber = nullptr;
    QPushButton *btnOpenDrawer = nullptr;

    void btnOpenDrawerClick();
};
