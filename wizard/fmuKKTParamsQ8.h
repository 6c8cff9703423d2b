#pragma once

#include "ParamPage.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;

// The customer edition's first registration page: the device's parameters saved to a file for
// the customer, who prepares the registration parameters from it.
class TfmKKTParamsQ8 : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmKKTParamsQ8(QWidget *AOwner = nullptr);

    QLineEdit *edtFactoryCode = nullptr;
    QLineEdit *edtAutomatNumber = nullptr;
    QComboBox *cbbModelFN = nullptr;
    QLabel *lblPrompt = nullptr;
    QFileDialog *dlgSave = nullptr;

    // Reads the device, then saves the file the dialog names; a cancelled dialog keeps the
    // wizard on the page.
    void Next() override;
};

// The fiscal storage model written to the file for the model list's row (0 "1.0", 1 "1.05",
// 2 "1.1").
QString FNModelText(int Row);
