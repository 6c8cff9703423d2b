#pragma once

#include "ParamPage.h"

class QLabel;

// All steps done; Next leads back to the connection page, whatever job ran.
class TfmFinalMessage : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmFinalMessage(QWidget *AOwner = nullptr);

    QLabel *lblInfo = nullptr;

    void Next() override;
};
