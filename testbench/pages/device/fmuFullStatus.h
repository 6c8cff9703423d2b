#pragma once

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
    QFileDialog *dlgSave = nullptr;

    void btnFullEcrStatusClick();
    void btnInterruptClick();
    void btnSaveToFileClick();

    void StopWork() override { FStopFlag = true; }

    // Writes the memo's lines to a text file, one line per memo line.
    void SaveToFile(const QString &FileName);

    static constexpr int NameWidth = 24;
    static constexpr int BoolWidth = 33;
    static constexpr int SeparatorWidth = 52;
    // Longest time between two rounds of window events while the report runs.
    static constexpr int EventsIntervalMs = 20;

private:
    TMemoLines Lines;
    bool FStopFlag = false;
};
