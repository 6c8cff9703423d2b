#pragma once

#include "ParamPage.h"

#include <memory>

class QLabel;
class QLineEdit;

// The owner's taxpayer number and the cash register's registration number, checked against
// each other and the device's serial number.
class TfmINN : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmINN(QWidget *AOwner = nullptr);

    QLineEdit *edtINN = nullptr;
    QLineEdit *edtRNM = nullptr;
    QLabel *lblPrompt = nullptr;
    QLabel *lblInfo = nullptr;

    void FormShow() override;
    void Next() override;

private:
    // Digits an owner of this kind types; shared with the field's rule, which may judge the field
    // once more while the page is taken down.
    std::shared_ptr<int> FINNLength = std::make_shared<int>(12);
};
