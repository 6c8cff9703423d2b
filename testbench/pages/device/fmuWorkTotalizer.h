#pragma once

#include "untMemoLines.h"
#include "untPageHelpers.h"
#include "untPages.h"

class QPlainTextEdit;
class QPushButton;

// "Операционные регистры": every operation register as a list; the registers that hold the
// halves of a 32-bit count show the pair's total.
class TfmWorkTotalizer : public TPage
{
    Q_OBJECT
public:
    explicit TfmWorkTotalizer(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnReadAll = nullptr;
    QPushButton *btnStop = nullptr;

    void btnReadAllClick();

private:
    TMemoLines Lines{MemoNameWidth, MemoBoolWidth};
};
