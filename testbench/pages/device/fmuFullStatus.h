#pragma once

#include "untPageHelpers.h"

#include "untMemoLines.h"
#include "untPages.h"

class QFileDialog;
class QPlainTextEdit;
class QPushButton;

// "Полное состояние": one long text report of the cash register (status, metrics, every table,
// the cash and operation registers), written into the memo as it grows; "Прервать" stops it and
// the memo can be saved as a text file.
class TfmFullStatus : public TPage
{
    Q_OBJECT
public:
    explicit TfmFullStatus(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnFullEcrStatus = nullptr;
    QPushButton *btnInterrupt = nullptr;
    QPushButton *btnSaveToFile = nullptr;
    TLazyDialog<QFileDialog> dlgSave;

    void btnFullEcrStatusClick();
    void btnSaveToFileClick();

    static constexpr int NameWidth = 24;
    static constexpr int BoolWidth = 33;
    static constexpr int SeparatorWidth = 52;

private:
    TMemoLines Lines;
};
