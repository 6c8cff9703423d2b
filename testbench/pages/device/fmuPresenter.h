/*
 * Declares the presenter page: control pointers set by the constructor, one click handler per
 * button, and the private OutputReceipt shared by the three output handlers.
 */
#pragma once

#include "untPages.h"

class QPlainTextEdit;
class QPushButton;

// "Презентер": the receipt presenter's output modes, its shutter and its paper sensors.
class TfmPresenter : public TPage
{
    Q_OBJECT
public:
    explicit TfmPresenter(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnOutputReceipt = nullptr;
    QPushButton *btnRetainReceipt = nullptr;
    QPushButton *btnOutputRetained = nullptr;
    QPushButton *btnOpenScreen = nullptr;
    QPushButton *btnCloseScreen = nullptr;
    QPushButton *btnGetStatus = nullptr;

    void btnOutputReceiptClick();
    void btnRetainReceiptClick();
    void btnOutputRetainedClick();
    void btnOpenScreenClick();
    void btnCloseScreenClick();
    void btnGetStatusClick();

private:
    // Sets the driver's receipt output type to Type and then asks for output.
    void OutputReceipt(int Type);
};
