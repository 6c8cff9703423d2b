#pragma once

#include "untMemoLines.h"
#include "untPageHelpers.h"
#include "untPages.h"

class QPlainTextEdit;
class QPushButton;

// "Денежные регистры": every cash register or every extended cash register as a list, and the
// device's registers brought in line with the fiscal storage's counters.
class TfmCashTotalizer : public TPage
{
    Q_OBJECT
public:
    explicit TfmCashTotalizer(QWidget *AOwner = nullptr);

    QPlainTextEdit *Memo = nullptr;
    QPushButton *btnReadCashRegs = nullptr;
    QPushButton *btnReadCashRegsEx = nullptr;
    QPushButton *btnFNCountersSync = nullptr;
    QPushButton *btnStop = nullptr;

    void btnReadCashRegsClick();
    void btnReadCashRegsExClick();
    void btnFNCountersSyncClick();

    // "Прервать" stays off when the buttons come back: only a running list can be stopped.
    void EnableButtons(bool Value) override;

private:
    // " %3d.%-56s : %s"
    void AddRegister(int Number, const QString &Name, const QString &Value);

    TMemoLines Lines{MemoNameWidth, MemoBoolWidth};
};
