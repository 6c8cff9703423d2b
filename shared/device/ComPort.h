#pragma once

#include "ConnectionParams.h"
#include "DeviceNotification.h"
#include "SerialPort.h"
#include "untLogger.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Where TComPort::Open stands when it calls the hook below.
enum class TComPortOpenStage {
    Looked,  // it has looked at what a port leads to and not yet judged it
    Opening, // it has judged it and is about to open it
};
// Called by TComPort::Open at each stage; for tests that change what a port leads to meanwhile.
// Empty: none.
void SetComPortOpenHook(std::function<void(TComPortOpenStage stage)> hook);

// Baud rate of a code 0..9 (2400 .. 921600); any other code means 4800.
int IntToBaudRate(int code);
// The code 0..9 of a baud rate; -1 for a rate not in the list.
int BaudRateToInt(int rate);

// A serial port opened exclusively, raw 8N1, DTR and RTS off. The device behind ComNumber
// comes from ResolveComPort; where that cannot tell the device, Open raises its error (-2,
// naming the ports folder or the number and the reason) and opens nothing. Only the terminal of
// a serial line is opened, whatever a link in the ports folder leads to: anything else (a file,
// a FIFO, a console, another device) raises -2 naming the link and what it led to when it was
// looked at (not what a link changed meanwhile leads to), untouched;
// so does a terminal that a session holds as its controlling terminal (a login, a shell, a
// getty), naming the process, and any terminal where the folder of processes (ProcFolder())
// cannot tell whether a session holds it.
//
// Time-outs follow SetCmdTimeout: a read ends when all bytes came, when the command time-out
// has passed since it began, or when the read interval (Timeout, or the command time-out with
// AdjustRITimeout) passed between two bytes; a write may take Timeout ms per byte. A time-out
// of 0 or below never waits for ever: it stands for FallbackTimeoutMs.
//
// The port closes itself when its device goes away (hang-up, I/O error, the device node
// removed); the next Open opens it again once the device is back.
class TComPort : public ISerialPort
{
public:
    static constexpr int FallbackTimeoutMs = 1000;
    static constexpr int MaxOpenAttempts = 3;
    // Purge waits this long beyond the line time of the bytes still queued for sending.
    static constexpr int DrainMarginMs = 20;

    explicit TComPort(TConnectionParamsPtr params);
    ~TComPort() override;
    TComPort(const TComPort &) = delete;
    TComPort &operator=(const TComPort &) = delete;

    void Open() override;
    void Close() override;
    void Purge() override;
    void Write(const QByteArray &data) override;
    void SetCmdTimeout(int value) override;
    bool GetOpened() const override;
    QByteArray Read(int count) override;
    QByteArray ReadEx(int count, int timeout) override;
    bool ReadChar(char &c) override;
    bool ReadChar2(char &c) override;

    const TConnectionParamsPtr &Params() const { return m_params; }
    QString DevicePath() const { return m_devicePath; } // of the open port, else ""
    QByteArray HandleStr() const { return m_handleStr; }

private:
    // Reads up to count bytes into buffer under the given bounds; false on an I/O error or a
    // vanished device (err says which), true otherwise, also when fewer bytes came.
    bool ReadBytes(char *buffer, int count, int totalMs, int &got, int &err);
    bool WriteOnce(const QByteArray &data, int &err);
    void DrainOutput();
    [[noreturn]] void RaiseLastError(const char *operation, int err);
    void LogLineErrors();
    void DeviceChanged(int code);
    void DeviceVanished(const char *why);
    bool DeviceGone();
    void SetLineParams();
    int ReadTotalMs() const;

    TLogger m_logger{QStringLiteral("TComPort")};
    int m_handle = -1;
    QByteArray m_handleStr = "Invalid Handle";
    TConnectionParamsPtr m_params;
    std::unique_ptr<TDeviceNotification> m_notification;
    QString m_devicePath;
    int m_cmdTimeout = 0;   // read total time-out
    int m_readInterval = 0; // between two bytes; 0 or less: none
    int m_writePerByte = 0;
    int m_lineCounters[5] = {}; // break, frame, overrun, buffer overrun, parity
};
