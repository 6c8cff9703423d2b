/*
 * Keeps one process-wide controller, created on the first call to Controller(). Every navigation
 * and enable request goes to the attached frame, and does nothing while no frame is set.
 * ClearRegParams returns the per-job registration fields to their "not set" values.
 */
#include "untController.h"

TController &Controller()
{
    static TController controller;
    return controller;
}

void TController::Next()
{
    if (FFrame)
        FFrame->Next();
}

void TController::Prev()
{
    if (FFrame)
        FFrame->Prev();
}

void TController::Home()
{
    if (FFrame)
        FFrame->Home();
}

void TController::EnableNext(bool AEnable)
{
    if (FFrame)
        FFrame->EnableNext(AEnable);
}

void TController::EnablePrev(bool AEnable)
{
    if (FFrame)
        FFrame->EnablePrev(AEnable);
}

void TController::EnableHome(bool AEnable)
{
    if (FFrame)
        FFrame->EnableHome(AEnable);
}

void TController::EnableSettings(bool AEnable)
{
    if (FFrame)
        FFrame->EnableSettings(AEnable);
}

TParamPage *TController::FindPageByClass(TParamPageClass APage) const
{
    return FFrame ? FFrame->PageByClass(APage) : nullptr;
}

void TController::ClearRegParams()
{
    TRegParams &p = RegParams;
    // Empties the listed texts in place through pointers into RegParams; a text field of
    // TRegParams left off this list keeps its value.
    for (QString *text : {&p.INN, &p.RNM, &p.User, &p.Cashier, &p.Address, &p.AutomatNumber, &p.TaxOfficeURL,
                          &p.SenderEmail, &p.PayPlace, &p.OFDName, &p.OFDUrl, &p.OFDINN, &p.OFDServer,
                          &p.CashierINN})
        text->clear();
    // 255 stands for "not set" in each one-byte code; for the port, 0 does.
    p.TaxSystem = 255;
    p.Agent = 255;
    p.WorkMode = 255;
    p.WorkModeEx = 255;
    p.ReasonCode = 255;
    p.FFD = 255;
    p.OFDPort = 0;
}
