#pragma once

#include <QList>
#include <QString>

#include <memory>

struct TSearchParamsRec
{
    int PortNumber = 0;
    int Baudrate = 0;
    int Timeout = 0;
};

// What a search on one port has come to.
struct TSearchState
{
    bool Finished = false; // the search on this port has ended
    bool Succeded = false; // a device was found
    QString Text;          // shown for this port
    int DeviceID = 0;      // the device's model number
    bool Added = false;    // the page has listed the result
};

// A search for a cash register on one serial port, on a thread of its own. Shared: the page's
// list holds the references.
class ISearchDevice
{
public:
    virtual ~ISearchDevice() = default;
    // Starts a new search (after the previous one has ended).
    virtual void Search() = 0;
    // Asks the search to end; it does so at the start of its next rate. Does not wait.
    virtual void Stop() = 0;
    // The page has listed the result.
    virtual void Added() = 0;
    virtual QString GetName() const = 0;
    virtual QString GetSerial() const = 0;
    // A consistent copy: once Finished is seen, the result fields are final.
    virtual TSearchState GetState() const = 0;
    virtual TSearchParamsRec GetParams() const = 0;
    virtual void SetParams(const TSearchParamsRec &P) = 0;
    virtual QList<int> GetBaudrates() const = 0;
};

using ISearchDevicePtr = std::shared_ptr<ISearchDevice>;
