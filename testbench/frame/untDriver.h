#pragma once

#include "Currency.h"
#include "Velmo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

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
    void Check(int ResultCode);

    int ReadIntParam(int ID);
    bool ReadBoolParam(int ID);

    bool CapJrnSensor() { return ReadBoolParam(1); }
    bool CapJrnOpticalSensor() { return ReadBoolParam(2); }
    bool CapJrnLeverSensor() { return ReadBoolParam(3); }
    bool CapRecSensor() { return ReadBoolParam(4); }
    bool CapRecOpticalSensor() { return ReadBoolParam(5); }
    bool CapRecLeverSensor() { return ReadBoolParam(6); }
    bool CapSlpDocumentHiSensor() { return ReadBoolParam(7); }
    bool CapSlpDocumentLoSensor() { return ReadBoolParam(8); }
    bool CapCoverSensor() { return ReadBoolParam(9); }
    bool CapEKLZOverflowSensor() { return ReadBoolParam(10); }
    bool CapTaxCalc() { return ReadBoolParam(11); }
    int TaxCalcField() { return ReadIntParam(12); }
    bool CapCashDrawerAsPresenter() { return ReadBoolParam(13); }
    bool CapCashDrawerSensor() { return ReadBoolParam(14); }
    bool CapPrsPaperInSensor() { return ReadBoolParam(15); }
    bool CapPrsPaperOutSensor() { return ReadBoolParam(16); }
    bool CapPresenter() { return ReadBoolParam(17); }
    bool CapPresenterCommands() { return ReadBoolParam(18); }
    bool CapBillAcceptor() { return ReadBoolParam(19); }
    bool CapSlip() { return ReadBoolParam(20); }
    bool CapNonfiscalDocument() { return ReadBoolParam(21); }
    bool CapJournal() { return ReadBoolParam(22); }
    bool CapTaxKeyboard() { return ReadBoolParam(23); }
    int Font1Width() { return ReadIntParam(24); }
    int Font2Width() { return ReadIntParam(25); }
    bool SwapLineBytes() { return ReadBoolParam(26); }
    int FirstDrawLine() { return ReadIntParam(27); }
    bool CapDervalis() { return ReadBoolParam(28); }
    int InnDigitCount() { return ReadIntParam(29); }
    int RnmDigitCount() { return ReadIntParam(30); }
    int GetModelID() { return ReadIntParam(32); }
    bool CapEJournal() { return ReadBoolParam(34); }
    bool GetCapEJournal() { return ReadBoolParam(34); }
    bool CapCutterPresent() { return ReadBoolParam(35); }
    int DefaultTaxPassword() { return ReadIntParam(36); }
    int DefaultSysPassword() { return ReadIntParam(37); }
    int LongRnmDigitCount() { return ReadIntParam(38); }
    int LongSerialDigitCount() { return ReadIntParam(39); }
    bool CapTaxPasswordLock() { return ReadBoolParam(40); }
    bool CapInnLeadingZeros() { return ReadBoolParam(41); }
    bool CapRnmLeadingZeros() { return ReadBoolParam(42); }
    bool CapAltProtocol() { return ReadBoolParam(44); }
    bool CapWrapNonFiscalString() { return ReadBoolParam(45); }
    bool CapWrapWithFontNonFiscapString() { return ReadBoolParam(46); }
    bool CapWrapFiscalString() { return ReadBoolParam(47); }
    bool CapWrapWithFontFiscalString() { return ReadBoolParam(48); }
    bool CapChiefCashier() { return ReadBoolParam(49); }
    bool CapLastPrintResult() { return ReadBoolParam(50); }
    bool CapLoadBlockGraphics() { return ReadBoolParam(51); }
    bool CapErrorDescription() { return ReadBoolParam(52); }
    int MaxCmdLength() { return ReadIntParam(53); }
    bool CapPrintFlagsGraphics() { return ReadBoolParam(54); }
    int MaxLineWidth() { return ReadIntParam(55); }
    bool CapSKNO() { return ReadBoolParam(57); }
    bool CapFN() { return ReadBoolParam(71); }
    int FSTableNumber() { return ReadIntParam(72); }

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
