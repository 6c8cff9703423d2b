#pragma once

#include "ReasonCodesDialog.h"

// The wizard's reason codes dialog: the work-mode page fills it from the registration's mask
// and reads the mask back. Nothing is kept between runs: the boxes start cleared.
class TfmReasonCodes : public TReasonCodesDialog
{
    Q_OBJECT
public:
    explicit TfmReasonCodes(QWidget *AOwner = nullptr);
    ~TfmReasonCodes() override;
};

// Created with the main window and kept until the program ends; nullptr before and after.
extern TfmReasonCodes *fmReasonCodes;
