#pragma once

#include "untPages.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "КТ": the item code of the current receipt item (fiscal data format 1.05/1.1). The user picks
// the marking type and types the code as text or as hexadecimal bytes; a GS1 Data Matrix code
// goes as its serial number with the product identifier (GTIN) beside it.
class TfmFNKTN : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNKTN(QWidget *AOwner = nullptr);

    QComboBox *cbMarkingType = nullptr;
    QLineEdit *edtGTIN = nullptr;
    QPlainTextEdit *memBarcode = nullptr;
    QLabel *lblDataInfo = nullptr;
    QRadioButton *rbASCII = nullptr;
    QRadioButton *rbHEX = nullptr;
    QPushButton *btnFNSendItemCodeData = nullptr;

    void UpdatePage() override;

    // Enables the GTIN for a GS1 Data Matrix code and describes what to type.
    void cbMarkingTypeChange();
    void btnFNSendItemCodeDataClick();

    static constexpr int MarkingTypeGS1 = 17485;
};
