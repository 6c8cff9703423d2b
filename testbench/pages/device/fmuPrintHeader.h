#pragma once

#include "untPages.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Клише": a document title with its number, the cliche, the trailer text and the end of a
// document.
class TfmPrintHeader : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintHeader(QWidget *AOwner = nullptr);

    QLineEdit *edtDocumentName = nullptr;
    QSpinBox *seDocumentNumber = nullptr;
    QLineEdit *edtOpenDocumentNumber = nullptr;
    QCheckBox *chkFinishDocumentMode = nullptr;
    QPushButton *btnPrintDocumentTitle = nullptr;
    QPushButton *btnPrintDocumentTitle2 = nullptr;
    QPushButton *btnPrintCliche = nullptr;
    QPushButton *btnPrintTrailer = nullptr;
    QPushButton *btnFinishDocument = nullptr;

    void btnPrintDocumentTitleClick();
    void btnPrintDocumentTitle2Click();
    void btnPrintClicheClick();
    void btnPrintTrailerClick();
    void btnFinishDocumentClick();

    // Passes of the hidden title loop.
    static constexpr int TitlePasses = 10;
};
