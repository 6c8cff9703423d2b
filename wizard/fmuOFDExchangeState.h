#pragma once

#include "ParamPage.h"

class QLabel;
class QPushButton;

// How many documents still wait for the OFD, read anew on each showing and on request.
class TfmOFDExchangeState : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmOFDExchangeState(QWidget *AOwner = nullptr);

    QLabel *lblInfo = nullptr;
    QPushButton *btnRefresh = nullptr;
    QLabel *lblWait = nullptr; // kept hidden

    void FormShow() override;
    void Next() override;

    void UpdateExchangeState();
};
