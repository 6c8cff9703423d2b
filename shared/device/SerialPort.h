#pragma once

#include <QByteArray>

#include <memory>

// A serial line as the device protocols see it. Failures raise EDriverError: -1 "Нет связи"
// for I/O errors and time-outs, -2/-3 from Open.
class ISerialPort
{
public:
    virtual ~ISerialPort() = default;

    virtual void Open() = 0;                 // opens when not open
    virtual void Close() = 0;                // closes when open
    virtual void Purge() = 0;                // discards pending input; what was written still goes out
    virtual void Write(const QByteArray &data) = 0;   // all of it; nothing for empty data
    virtual void SetCmdTimeout(int value) = 0;        // ms, for the next command
    virtual bool GetOpened() const = 0;
    virtual QByteArray Read(int count) = 0;           // exactly count bytes
    virtual QByteArray ReadEx(int count, int timeout) = 0; // count bytes within timeout ms
    virtual bool ReadChar(char &c) = 0;      // false when no byte came in time
    virtual bool ReadChar2(char &c) = 0;     // never raises
};

using ISerialPortPtr = std::shared_ptr<ISerialPort>;
