#pragma once

#include "SearchDeviceIntf.h"

#include <QMutex>

#include <atomic>
#include <memory>

class TNotifyThread;
class TVelmoDevice;

// Looks for a cash register on one serial port: tries the port at each rate of its list in
// turn with a driver object of its own, on a thread of its own, until a device answers.
class TVelmoSearchDevice : public ISearchDevice
{
public:
    TVelmoSearchDevice();
    ~TVelmoSearchDevice() override;

    void Search() override;
    void Stop() override;
    void Added() override;
    QString GetName() const override;
    QString GetSerial() const override;
    TSearchState GetState() const override;
    TSearchParamsRec GetParams() const override;
    void SetParams(const TSearchParamsRec &P) override;
    QList<int> GetBaudrates() const override { return FBaudrates; }

    // Waits for the current search to end.
    void WaitFor();

private:
    void Probe();
    void SetText(const QString &AText);

    const QList<int> FBaudrates;
    std::unique_ptr<TVelmoDevice> FDevice;
    TSearchParamsRec FParams;
    TSearchState FState;
    std::unique_ptr<TNotifyThread> FThread;
    std::atomic<bool> FCancel{false};
    QString FName;
    QString FSerial;
    mutable QMutex FLock; // guards FParams, FState, FName and FSerial
};
