#pragma once

#include "ParamPage.h"

class QLabel;

// Prints the fiscal storage's report on the current state of settlements.
class TfmCalculationStateReport : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmCalculationStateReport(QWidget *AOwner = nullptr);

    QLabel *lblPrompt = nullptr;

    void Next() override;
};
