#pragma once

#include "ReasonCodesDialog.h"

// The test program's reason codes dialog: its box states are kept in the program's registry
// key from one run to the next.
class TfmReasonCodes : public TReasonCodesDialog
{
    Q_OBJECT
public:
    explicit TfmReasonCodes(QWidget *AOwner = nullptr);
    ~TfmReasonCodes() override;

    void LoadParams();
    void SaveParams();
};

// The dialog of the test program, created once at start-up; nullptr before and after.
extern TfmReasonCodes *fmReasonCodes;
