#pragma once

#include "untPages.h"
#include "untGraphicsForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Линия": a dot line given in hexadecimal, or a solid black line, printed a number of times.
class TfmPrintLine : public TPage
{
    Q_OBJECT
public:
    explicit TfmPrintLine(QWidget *AOwner = nullptr);

    QLineEdit *edtLineData = nullptr;
    QSpinBox *seLineNumber = nullptr;
    QCheckBox *chbLineSwapBytes = nullptr;
    TPrintFlags Flags;
    QPushButton *btnPrintLine = nullptr;
    QSpinBox *seLineCount = nullptr;
    QSpinBox *seByteCount = nullptr;
    QPushButton *btnPrintBlackLine = nullptr;

    void btnPrintLineClick();
    void btnPrintBlackLineClick();
};
