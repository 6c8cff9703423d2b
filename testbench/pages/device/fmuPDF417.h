/*
 * Declares the PDF417 page: public control pointers that the constructor fills, the open dialog
 * created by a factory, and FData, the raw file bytes that OpenFile sets and btnPrintClick sends
 * as hex.
 */
#pragma once

#include "untPageHelpers.h"

#include "untPages.h"

#include <QByteArray>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "PDF417": a whole file sent as one PDF417 barcode.
class TfmPDF417 : public TPage
{
    Q_OBJECT
public:
    explicit TfmPDF417(QWidget *AOwner = nullptr);

    QComboBox *cbColumnCount = nullptr;
    QSpinBox *seRowCount = nullptr;
    QComboBox *cbModuleWidth = nullptr;
    QComboBox *cbSymbolHeight = nullptr;
    QSpinBox *seErrorCorrectionLevel = nullptr;
    QComboBox *cbBarcodeAlignment = nullptr;
    QCheckBox *chbCutPaper = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnCut = nullptr;
    QPushButton *btnOpen = nullptr;
    QLineEdit *edtStatus = nullptr;
    TLazyDialog<QFileDialog> OpenDialog;

    // Takes the whole file as the barcode's data.
    void OpenFile(const QString &FileName);
    // Read-only access to the bytes loaded by the last OpenFile call.
    const QByteArray &Data() const { return FData; }

    void btnOpenClick();
    void btnPrintClick();
    void btnCutClick();

private:
    // Empty until a file is opened; each later OpenFile replaces it.
    QByteArray FData;
};
