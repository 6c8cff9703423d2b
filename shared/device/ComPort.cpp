#include "ComPort.h"

#include "DriverError.h"

int IntToBaudRate(int code)
{
    static const int rates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    if (code < 0 || code > 9)
        return 4800;
    return rates[code];
}

TComPort::TComPort(TConnectionParamsPtr params)
    : m_params(std::move(params)), m_notification(std::make_unique<TDeviceNotification>())
{
}
TComPort::~TComPort() { Close(); }
void TComPort::Open() { RaiseError(E_PORTUNAVAILABLE, SPortUnavailable()); }
void TComPort::Close() {}
void TComPort::Purge() {}
void TComPort::Write(const QByteArray &) {}
void TComPort::SetCmdTimeout(int value) { m_cmdTimeout = value; }
bool TComPort::GetOpened() const { return m_handle >= 0; }
QByteArray TComPort::Read(int) { return {}; }
QByteArray TComPort::ReadEx(int, int) { return {}; }
bool TComPort::ReadChar(char &) { return false; }
bool TComPort::ReadChar2(char &) { return false; }
