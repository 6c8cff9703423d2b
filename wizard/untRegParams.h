#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class TSlip;

// The registration parameters the wizard's pages collect one by one and the registration
// finally writes into the cash register. "Not set" is what TController::ClearRegParams gives:
// empty texts, 255 for the bytes and codes, 0 for the OFD port.
struct TRegParams
{
    bool FirstTime = false; // a first registration, not a re-registration
    bool OFDEnabled = false; // the device has the data-transfer table: OFD server and port are written
    bool NewFN = false; // re-registration with a new fiscal storage
    QString INN;
    QString RNM;
    QString User;
    QString Cashier; // position and name
    QString Address;
    quint8 TaxSystem = 255; // bits: ОСН, УСН доход, УСН доход минус расход, ЕНВД, ЕСХН, ПСН
    quint8 Agent = 255; // bits: bank paying agent and subagent, paying agent and subagent, attorney, commission agent, agent
    quint8 WorkMode = 255; // bits: encryption, autonomous, automatic, services, БСО, internet, catering, wholesale
    quint8 WorkModeEx = 255; // bits: excise, gambling, lottery, printer in a machine, marking, pawnshop, insurance, vending machine
    QString AutomatNumber;
    int ReasonCode = 255; // 1..4
    int FFD = 255; // format version code 0..4
    QString TaxOfficeURL;
    QString SenderEmail;
    QString PayPlace;
    QString OFDName;
    QString OFDUrl;
    QString OFDINN;
    QString OFDServer;
    int OFDPort = 0;
    QString CashierINN;
    QString Q8FactoryCode;
    int DocType = 0;
    bool PrinterInAutomat = false;
    // The registration's results.
    QString FNSerial;
    QString KKTSerial;
    QDateTime DateTime;
    int DocNumber = 0;
    QString FiscalSign;
    QString VersionKKT;
    bool LotterySign = false;
    bool GameSign = false;
    bool ExciseSign = false;
    bool DeliveryTradeSign = false;
    bool PayTerminalSign = false;
    quint32 ReasonCodesEx = 0;
    QString ServerKM;
    int PortKM = 0;
};

// The flags of the masks: a test reads one bit, a set sets it and never clears.
bool IsEncryption(quint8 Value);
bool IsAutonomous(quint8 Value);
bool IsAutomatic(quint8 Value);
bool IsServices(quint8 Value);
bool IsBSO(quint8 Value);
bool IsInternet(quint8 Value);
bool IsOSN(quint8 Value);
bool IsUSNIncome(quint8 Value);
bool IsUSNIncomeExpense(quint8 Value);
bool IsENVD(quint8 Value);
bool IsESHN(quint8 Value);
bool IsPSN(quint8 Value);
void SetEncryption(quint8 &Value);
void SetAutonomous(quint8 &Value);
void SetAutomatic(quint8 &Value);
void SetServices(quint8 &Value);
void SetBSO(quint8 &Value);
void SetInternet(quint8 &Value);
void SetOSN(quint8 &Value);
void SetUSNIncome(quint8 &Value);
void SetUSNIncomeExpense(quint8 &Value);
void SetENVD(quint8 &Value);
void SetESHN(quint8 &Value);
void SetPSN(quint8 &Value);
void SetBankAgent(quint8 &Value);
void SetBankSubagent(quint8 &Value);
void SetPayingAgent(quint8 &Value);
void SetPayingSubagent(quint8 &Value);

// The registration report of Params (the controller's, by default) appended to Slip; the
// title and the document's date, number and fiscal sign only WithHeader. A "not set" mask
// lists every text of its group.
void RegParamsToSlip(TSlip &Slip, bool WithHeader, const TRegParams &Params);
void RegParamsToSlip(TSlip &Slip, bool WithHeader);

// The heading and one line per set extended reason bit (0..21, then 31).
void AddReasonCodesEx(TSlip &Slip, quint32 ReasonCodesEx);
