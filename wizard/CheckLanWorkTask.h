#pragma once

#include "WorkThread.h"

#include <functional>

// Checks the device's network connection after its network has been set up: waits until the
// device has an address (by DHCP), then connects to it over TCP with a driver object of its own.
class TCheckLANWorkTask : public TWorkThread
{
public:
    TCheckLANWorkTask() = default;
    // Stops a check still running and waits for it.
    ~TCheckLANWorkTask() override;
    void Execute() override;
    // Marks the task cancelled by the user, then waits for the worker.
    void Cancel() override;

    // Waiting for the DHCP address: one read of the DHCP state every PollMs, for at most
    // DHCPTimeoutMs.
    static constexpr int PollMs = 50;
    static constexpr int DHCPTimeoutMs = 60000;
    static constexpr int TCPConnectionTimeoutMs = 10000;

    // The millisecond clock of the DHCP wait; tests put their own in. Gives the previous one
    // (an empty function restores the steady clock).
    using TClock = std::function<qint64()>;
    static TClock SetClock(TClock AClock);

protected:
    void DoExecute() override;

private:
    void CheckConnection();
};
