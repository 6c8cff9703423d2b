#pragma once

#include "ParamPage.h"

class QListWidget;

// Whether the owner is an organisation or an individual entrepreneur.
class TfmSelectClientType : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmSelectClientType(QWidget *AOwner = nullptr);

    QListWidget *listBox = nullptr;

    void FormShow() override;
    void Next() override;
};
