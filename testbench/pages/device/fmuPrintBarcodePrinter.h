#pragma once

#include "untPages.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Штрихкод 2": the printer draws the barcode itself, one chosen type or a sample of every type.
class TfmPrintBarcodePrinter : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintBarcodePrinter(QWidget *AOwner = nullptr);

    QLineEdit *edtBarcode = nullptr;
    QSpinBox *seBarWidth = nullptr;
    QSpinBox *seLineNumber = nullptr;
    QSpinBox *seFontType = nullptr;
    QSpinBox *seHRIPosition = nullptr;
    QComboBox *cbBarcodeType = nullptr; // each item carries its type code
    QCheckBox *chbCutPaper = nullptr;
    QCheckBox *chbPrintMaxWidth = nullptr;
    QPushButton *btnPrintBarcode = nullptr;
    QPushButton *btnPrintAll = nullptr;

    void btnPrintBarcodeClick();
    void btnPrintAllClick();

private:
    void SetCommonParams();
    void Finish();
};
