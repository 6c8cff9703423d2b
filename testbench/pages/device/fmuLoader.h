#pragma once

#include "untPages.h"

class QLineEdit;
class QPushButton;

// "Загрузчик": the version of the device's boot loader.
class TfmLoader : public TPage
{
    Q_OBJECT
public:
    explicit TfmLoader(QWidget *AOwner = nullptr);

    QPushButton *btnReadLoaderVersion = nullptr;
    QLineEdit *edtLoaderVersion = nullptr;

    void btnReadLoaderVersionClick();
};
