#pragma once

#include "Currency.h"
#include "Velmo.h"
#include "VelmoModelParams.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Ends the calling handler silently (EAbort) on a non-zero result code of a driver call; the
// information panel already shows the code and its text. The one check of the test program's
// pages and its driver object (the wizard's own check, which shows the error, is another).
void AbortOnError(int ResultCode);

// The test program's driver object: the driver control plus the operations several pages
// repeat (model parameters, table fields, tags, amounts, raw commands, long text printing).
// Used by one thread at a time; it has no lock of its own.
class TDriver : public TVelmo
{
public:
    // Creates the control with no owner and no window; raises when that fails.
    TDriver();
    explicit TDriver(std::unique_ptr<IVelmoDispatch> dispatch);

    // A non-zero result code ends the calling handler silently (EAbort).
    static void Check(int ResultCode) { AbortOnError(ResultCode); }

    int ReadIntParam(int ID);
    bool ReadBoolParam(int ID);

    bool CapJrnSensor() { return ReadBoolParam(ModelParam::CapJrnSensor); }
    bool CapJrnOpticalSensor() { return ReadBoolParam(ModelParam::CapJrnOpticalSensor); }
    bool CapJrnLeverSensor() { return ReadBoolParam(ModelParam::CapJrnLeverSensor); }
    bool CapRecSensor() { return ReadBoolParam(ModelParam::CapRecSensor); }
    bool CapRecOpticalSensor() { return ReadBoolParam(ModelParam::CapRecOpticalSensor); }
    bool CapRecLeverSensor() { return ReadBoolParam(ModelParam::CapRecLeverSensor); }
    bool CapSlpDocumentHiSensor() { return ReadBoolParam(ModelParam::CapSlpDocumentHiSensor); }
    bool CapSlpDocumentLoSensor() { return ReadBoolParam(ModelParam::CapSlpDocumentLoSensor); }
    bool CapCoverSensor() { return ReadBoolParam(ModelParam::CapCoverSensor); }
    bool CapEKLZOverflowSensor() { return ReadBoolParam(ModelParam::CapEKLZOverflowSensor); }
    bool CapTaxCalc() { return ReadBoolParam(ModelParam::CapTaxCalc); }
    int TaxCalcField() { return ReadIntParam(ModelParam::TaxCalcField); }
    bool CapCashDrawerAsPresenter() { return ReadBoolParam(ModelParam::CapCashDrawerAsPresenter); }
    bool CapCashDrawerSensor() { return ReadBoolParam(ModelParam::CapCashDrawerSensor); }
    bool CapPrsPaperInSensor() { return ReadBoolParam(ModelParam::CapPrsPaperInSensor); }
    bool CapPrsPaperOutSensor() { return ReadBoolParam(ModelParam::CapPrsPaperOutSensor); }
    bool CapPresenter() { return ReadBoolParam(ModelParam::CapPresenter); }
    bool CapPresenterCommands() { return ReadBoolParam(ModelParam::CapPresenterCommands); }
    bool CapBillAcceptor() { return ReadBoolParam(ModelParam::CapBillAcceptor); }
    bool CapSlip() { return ReadBoolParam(ModelParam::CapSlip); }
    bool CapNonfiscalDocument() { return ReadBoolParam(ModelParam::CapNonfiscalDocument); }
    bool CapJournal() { return ReadBoolParam(ModelParam::CapJournal); }
    bool CapTaxKeyboard() { return ReadBoolParam(ModelParam::CapTaxKeyboard); }
    int Font1Width() { return ReadIntParam(ModelParam::Font1Width); }
    int Font2Width() { return ReadIntParam(ModelParam::Font2Width); }
    bool SwapLineBytes() { return ReadBoolParam(ModelParam::SwapLineBytes); }
    int FirstDrawLine() { return ReadIntParam(ModelParam::FirstDrawLine); }
    bool CapDervalis() { return ReadBoolParam(ModelParam::CapDervalis); }
    int InnDigitCount() { return ReadIntParam(ModelParam::InnDigitCount); }
    int RnmDigitCount() { return ReadIntParam(ModelParam::RnmDigitCount); }
    int GetModelID() { return ReadIntParam(ModelParam::ModelID); }
    bool CapEJournal() { return ReadBoolParam(ModelParam::CapEJournal); }
    bool GetCapEJournal() { return ReadBoolParam(ModelParam::CapEJournal); }
    bool CapCutterPresent() { return ReadBoolParam(ModelParam::CapCutterPresent); }
    int DefaultTaxPassword() { return ReadIntParam(ModelParam::DefaultTaxPassword); }
    int DefaultSysPassword() { return ReadIntParam(ModelParam::DefaultSysPassword); }
    int LongRnmDigitCount() { return ReadIntParam(ModelParam::LongRnmDigitCount); }
    int LongSerialDigitCount() { return ReadIntParam(ModelParam::LongSerialDigitCount); }
    bool CapTaxPasswordLock() { return ReadBoolParam(ModelParam::CapTaxPasswordLock); }
    bool CapInnLeadingZeros() { return ReadBoolParam(ModelParam::CapInnLeadingZeros); }
    bool CapRnmLeadingZeros() { return ReadBoolParam(ModelParam::CapRnmLeadingZeros); }
    bool CapAltProtocol() { return ReadBoolParam(ModelParam::CapAltProtocol); }
    bool CapWrapNonFiscalString() { return ReadBoolParam(ModelParam::CapWrapNonFiscalString); }
    bool CapWrapWithFontNonFiscapString() { return ReadBoolParam(ModelParam::CapWrapWithFontNonFiscapString); }
    bool CapWrapFiscalString() { return ReadBoolParam(ModelParam::CapWrapFiscalString); }
    bool CapWrapWithFontFiscalString() { return ReadBoolParam(ModelParam::CapWrapWithFontFiscalString); }
    bool CapChiefCashier() { return ReadBoolParam(ModelParam::CapChiefCashier); }
    bool CapLastPrintResult() { return ReadBoolParam(ModelParam::CapLastPrintResult); }
    bool CapLoadBlockGraphics() { return ReadBoolParam(ModelParam::CapLoadBlockGraphics); }
    bool CapErrorDescription() { return ReadBoolParam(ModelParam::CapErrorDescription); }
    int MaxCmdLength() { return ReadIntParam(ModelParam::MaxCmdLength); }
    bool CapPrintFlagsGraphics() { return ReadBoolParam(ModelParam::CapPrintFlagsGraphics); }
    int MaxLineWidth() { return ReadIntParam(ModelParam::MaxLineWidth); }
    bool CapSKNO() { return ReadBoolParam(ModelParam::CapSKNO); }
    bool CapFN() { return ReadBoolParam(ModelParam::CapFN); }
    int FSTableNumber() { return ReadIntParam(ModelParam::FSTableNumber); }

    bool IsModelType2();
    // The device table behind a logical table number (18 and 19 through model parameters).
    int CorrectTableNumber(int Number);

    int ReadTableInt(int Table, int Row, int Field);
    QString ReadTableStr(int Table, int Row, int Field);
    // Default on any failure, without an abort; the table number is used as given.
    int ReadTableDef(int Table, int Row, int Field, int Default);
    void WriteTableInt(int Table, int Row, int Field, int Value);

    void AddTagByte(int Tag, quint8 Byte);
    void AddTagStr(int Tag, const QString &Text);
    void AddTagUnixTime(int Tag, const QDateTime &DateTime);
    void SendTagStr(int Tag, const QString &Text);
    void SendTagUnixTime(int Tag, const QDateTime &DateTime);
    void SendTagStrOperation(int Tag, const QString &Text);
    void SendTagUnixTimeOperation(int Tag, const QDateTime &DateTime);
    // Begins an outer structure (TagID 0, the root); TagID then names the new one.
    void BeginSTLVTag(int Tag);
    void SendSTLVTag(int Tag);
    void SendSTLVTagOperation(int Tag);

    // Two decimals (rounded half away from zero) when the driver's PointPosition is set,
    // else the whole units.
    QString AmountToStr(const Currency &Amount);
    // Characters per printed line of a font; Password is restored in every case.
    int GetPrintStringWidth(int Font);
    void PrintText(const QString &Text, int Font);
    // Raw command; the result of ExchangeBytes, unchecked.
    int SendCommand(const QByteArray &Bytes);
    int SendCommand(const QByteArray &Bytes, QByteArray &Answer);

    // Busy answers of a print call and the pause after each.
    static constexpr int BusyAttempts = 5;
    static constexpr int BusyPauseMs = 50;
    // Line width used when the font metrics give none.
    static constexpr int DefaultLineWidth = 40;
};

// The shared driver object, created on first use.
TDriver &Driver();
bool DriverExists();
void FreeDriver();
