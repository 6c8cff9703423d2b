#pragma once

#include "ParamPage.h"
#include "untQ8Files.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// Closes the fiscal storage's archive as soon as it is shown and says how that went; in the
// customer edition it then offers the closing report as a Q8 file.
class TfmCloseFN : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmCloseFN(QWidget *AOwner = nullptr);

    QLabel *lblStatus = nullptr;
    QLabel *lblQ8FactoryCode = nullptr;
    QLineEdit *edtQ8FactoryCode = nullptr;
    QPushButton *btnSaveQ8 = nullptr;
    QFileDialog *dlgSaveQ8 = nullptr;

    const TQ8CloseFNRec &Q8Params() const { return FQ8Params; }

    void FormShow() override;
    void Next() override;
    void btnSaveQ8Click();

private:
    void ReadQ8Params();

    TQ8CloseFNRec FQ8Params;
};
