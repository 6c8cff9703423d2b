/*
 * Declares the barcode page: control pointers filled by the constructor, one handler per print
 * button, and three private helpers. The helpers load the shared parameters, add the optional
 * full-width line and apply the optional cut.
 */
#pragma once

#include "untPages.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Штрихкод": the driver renders a barcode as graphics or as a dot line, or the device prints
// an EAN-13.
class TfmPrintBarcode : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintBarcode(QWidget *AOwner = nullptr);

    QLineEdit *edtBarcode = nullptr;
    QSpinBox *seBarWidth = nullptr;
    QSpinBox *seLineNumber = nullptr;
    // Used only by the graphics path.
    QSpinBox *seFirstLineNumber = nullptr;
    QComboBox *cbBarcodeType = nullptr;
    QComboBox *cbBarcodeAlignment = nullptr;
    QComboBox *cbPrintBarcodeText = nullptr;
    // Used only by the line path.
    QCheckBox *chbLineSwapBytes = nullptr;
    QCheckBox *chbCutPaper = nullptr;
    QCheckBox *chbPrintMaxWidth = nullptr;
    QPushButton *btnPrintBarcodeGraph = nullptr;
    QPushButton *btnPrintBarcodeLine = nullptr;
    QPushButton *btnPrintBarCode = nullptr;

    void btnPrintBarcodeGraphClick();
    void btnPrintBarcodeLineClick();
    void btnPrintBarCodeClick();

private:
    void SetBarcodeParams();
    void MaxWidthLine();
    void Cut();
};
