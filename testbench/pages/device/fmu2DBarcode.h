#pragma once

#include "untPageHelpers.h"

#include "untPages.h"

#include <QByteArray>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "2D штрихкод": a file's bytes loaded into the device block by block and printed as a
// two-dimensional barcode, or a typed string printed in one call.
class Tfm2DBarcode : public TPage
{
    Q_OBJECT
public:
    explicit Tfm2DBarcode(QWidget *AOwner = nullptr);

    QComboBox *cbBarcodeType = nullptr; // each item carries its type code
    QSpinBox *seBarcodeDataLength = nullptr;
    QSpinBox *seStartBlockNumber = nullptr;
    QSpinBox *seBarcodeParameter[5] = {};
    QLabel *lblBarcodeParameter[5] = {};
    QComboBox *cbBarcodeAlignment = nullptr;
    QCheckBox *chbCutPaper = nullptr;
    QCheckBox *chkDelayedPrint = nullptr;
    QLineEdit *edtStatus = nullptr;
    QLineEdit *edtBarcode = nullptr;
    TLazyDialog<QFileDialog> OpenDialog;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnLoadData = nullptr;
    QPushButton *btnPrintFile = nullptr;
    QPushButton *btnPrintString = nullptr;

    void UpdatePage() override;
    // Takes the whole file as the barcode's data.
    void OpenFile(const QString &FileName);
    const QByteArray &Data() const { return FData; }

    void btnOpenClick();
    void btnLoadDataClick();
    void btnPrintFileClick();
    void btnPrintStringClick();

private:
    QByteArray FData;

    void UpdateCaptions();
    void SetBarcodeParams();
    void Cut();
};
