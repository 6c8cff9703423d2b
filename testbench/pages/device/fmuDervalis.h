#pragma once

#include "untPages.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

// "Dervalis": the driver's text for an error code.
class TfmDervalis : public TPage
{
    Q_OBJECT
public:
    explicit TfmDervalis(QWidget *AOwner = nullptr);

    QSpinBox *seErrorCode = nullptr;
    QLineEdit *edtDescription = nullptr;
    QPushButton *btnReadErrorDescription = nullptr;

    void btnReadErrorDescriptionClick();
};
