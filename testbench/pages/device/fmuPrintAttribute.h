#pragma once

#include "untPages.h"

class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// "Реквизиты": a document attribute printed by its number, or every number at once.
class TfmPrintAttribute : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintAttribute(QWidget *AOwner = nullptr);

    QSpinBox *seAttributeNumber = nullptr;
    QPlainTextEdit *memAttribute = nullptr;
    QPushButton *btnPrintAttribute = nullptr;
    QPushButton *btnPrintAttributes = nullptr;

    void btnPrintAttributeClick();
    void btnPrintAttributesClick();

    static constexpr int LastAttributeNumber = 255;
};
