/*
 * Keeps the reason codes dialog's settings across runs: the constructor loads them under the
 * dialog's object name, and the destructor saves them before clearing the global pointer if it
 * still points at this dialog.
 */
#include "fmuReasonCodes.h"

#include "ExceptionGuard.h"
#include "untTestParams.h"

TfmReasonCodes *fmReasonCodes = nullptr;

TfmReasonCodes::TfmReasonCodes(QWidget *AOwner) : TReasonCodesDialog(AOwner)
{
    LoadParams();
}

TfmReasonCodes::~TfmReasonCodes()
{
    runGuarded([this] { SaveParams(); });
    if (fmReasonCodes == this)
        fmReasonCodes = nullptr;
}

void TfmReasonCodes::LoadParams()
{
    LoadFormParams(objectName(), this);
}

void TfmReasonCodes::SaveParams()
{
    SaveFormParams(objectName(), this);
}
