#pragma once

#include "ParamPage.h"

class QComboBox;
class QLabel;

// The fiscal document format version to be written at registration.
class TfmFFD : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmFFD(QWidget *AOwner = nullptr);

    QLabel *lblFFD = nullptr;
    QComboBox *cbbFFD = nullptr;
    QLabel *lblPrompt = nullptr;

    void FormShow() override;
    void Next() override;
};
