/*
 * Builds the wizard's reason-code dialog at a fixed size and clears the global pointer when that
 * dialog is destroyed.
 */
#include "fmuReasonCodes.h"

TfmReasonCodes *fmReasonCodes = nullptr;

TfmReasonCodes::TfmReasonCodes(QWidget *AOwner) : TReasonCodesDialog(AOwner)
{
    resize(730, 515);
}

TfmReasonCodes::~TfmReasonCodes()
{
    if (fmReasonCodes == this)
        fmReasonCodes = nullptr;
}
