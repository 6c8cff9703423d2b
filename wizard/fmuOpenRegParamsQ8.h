#pragma once

#include "ParamPage.h"

class QFileDialog;
class QLabel;

// The customer edition's registration parameters, read from the file the customer prepared.
class TfmOpenRegParamsQ8 : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmOpenRegParamsQ8(QWidget *AOwner = nullptr);

    QLabel *lblPrompt = nullptr;
    QFileDialog *dlgOpen = nullptr;

    // Loads the file the dialog names; a cancelled dialog or a file with a missing or bad key
    // keeps the wizard on the page.
    void Next() override;
};
