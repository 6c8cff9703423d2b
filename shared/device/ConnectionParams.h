#pragma once

#include <QString>

#include <memory>

// Settings of one device link. A port, its serial object and its protocol share one instance
// (TConnectionParamsPtr) and read it on every use, so a change is seen at once.
class TConnectionParams
{
public:
    int Timeout = 0;               // ms: read interval and write time-outs, protocol handshakes
    bool ReconnectPort = false;    // opening makes 3 attempts instead of 1
    int CommandRetryCount = 4;
    bool AdjustRITimeout = false;  // read interval follows the command time-out
    bool DoNotSendENQ = false;
    int MaxCmdCount = 5;
    int MaxAnsCount = 4;
    int MaxENQCount = 4;
    bool ENQSent = false;
    int NakCount = 0;
    int ProtocolType = 0;
    int BaudRate = 0;              // code 0..9, see IntToBaudRate
    int ComNumber = 0;             // 1 for COM1
    QString ComputerName;
    int TCPPort = 0;
    int BufferingType = 0;
    bool UseIPAddress = false;
    QString IPAddress;
    int TCPConnectionTimeout = 0;
    int SyncTimeout = 0;
    bool UseTCP = false;
    int PlainTransferMode = 0;
    int TLSMode = 0;

    void Assign(const TConnectionParams &source) { *this = source; }
    QString GetHost() const { return UseIPAddress ? IPAddress : ComputerName; }
};

using TConnectionParamsPtr = std::shared_ptr<TConnectionParams>;
