#pragma once

#include "untPages.h"

class QComboBox;
class QPushButton;

// "Маппинг налоговых ставок": which of the device's tax rates each of ten tax kinds uses
// (table 6, rows 1..10, field 3).
class TfmTaxMapping : public TPage
{
    Q_OBJECT
public:
    explicit TfmTaxMapping(QWidget *AOwner = nullptr);

    static constexpr int RowCount = 10;

    QPushButton *btnRead = nullptr;
    QPushButton *btnWrite = nullptr;
    QPushButton *btnDefault = nullptr;

    // The list of row Index (1..10), found by its tag.
    QComboBox *GetComboByIndex(int Index) const;

    void UpdatePage() override;
    void btnReadClick();
    void btnWriteClick();
    void btnDefaultClick();

    void LoadMapping();
    // True when every row was written; stops at the first failed write.
    bool SaveMapping();
};
