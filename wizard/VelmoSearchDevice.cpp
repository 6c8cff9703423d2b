/*
 * Probes one serial port for a cash register on a worker thread. Search resets the shared state
 * and starts Probe. Probe tries each rate of the list in order with the search's own driver object
 * and ends at the first rate where the device answers. The page polls GetState, GetName and
 * GetSerial from its own thread, and these reads and Probe's writes all go through FLock. Stop
 * only raises a flag that Probe checks before each rate, so the rate being tried still runs to its
 * end.
 */
#include "VelmoSearchDevice.h"

#include "Exceptions.h"
#include "LangUtils.h"
#include "NotifyThread.h"
#include "VelmoDevice.h"
#include "untUtils2.h"

#include <QScopeGuard>

namespace {

// The most usual rates first.
const QList<int> SearchBaudrates = {115200, 4800, 230400, 460800, 921600, 57600, 19200, 9600, 38400, 2400};

} // namespace

TVelmoSearchDevice::TVelmoSearchDevice() : FBaudrates(SearchBaudrates), FDevice(std::make_unique<TVelmoDevice>())
{
    FDevice->setOFDExchangeSuspended(true);
    FParams.Timeout = 600;
}

TVelmoSearchDevice::~TVelmoSearchDevice()
{
    // The thread goes before the driver object is disconnected, because Probe works on FDevice.
    FThread.reset();
    FDevice->Disconnect();
}

void TVelmoSearchDevice::SetParams(const TSearchParamsRec &P)
{
    {
        QMutexLocker lock(&FLock);
        FParams = P;
    }
    // Any open connection is dropped before the port and timeout change.
    FDevice->Disconnect();
    // The port is the computer's port number (the driver's PortNumber is the device's own).
    FDevice->setComNumber(P.PortNumber);
    FDevice->setTimeout(P.Timeout);
    FDevice->setConnectionType(0);
    FDevice->setProtocolType(0);
}

TSearchParamsRec TVelmoSearchDevice::GetParams() const
{
    QMutexLocker lock(&FLock);
    return FParams;
}

TSearchState TVelmoSearchDevice::GetState() const
{
    QMutexLocker lock(&FLock);
    return FState;
}

QString TVelmoSearchDevice::GetName() const
{
    QMutexLocker lock(&FLock);
    return FName;
}

QString TVelmoSearchDevice::GetSerial() const
{
    QMutexLocker lock(&FLock);
    return FSerial;
}

void TVelmoSearchDevice::Added()
{
    QMutexLocker lock(&FLock);
    FState.Added = true;
}

void TVelmoSearchDevice::Stop()
{
    FCancel = true;
}

void TVelmoSearchDevice::WaitFor()
{
    if (FThread)
        FThread->WaitFor();
}

void TVelmoSearchDevice::Search()
{
    FThread.reset();
    // Reset before the thread starts, so that a page polling at once sees a search under way
    // and a Stop right after Search is not undone.
    {
        QMutexLocker lock(&FLock);
        FState.Finished = false;
        FState.Succeded = false;
        FState.Added = false;
        FState.Text.clear();
    }
    FCancel = false;
    FThread = TNotifyThread::CreateThread([this](TNotifyThread *) { Probe(); });
    FThread->start();
}

void TVelmoSearchDevice::SetText(const QString &AText)
{
    QMutexLocker lock(&FLock);
    FState.Text = AText;
}

void TVelmoSearchDevice::Probe()
{
    TVelmoDevice &d = *FDevice;
    // A failed rate; after the last one the search ends with the text.
    const auto failed = [this, &d](qsizetype index, const QString &text) {
        d.Disconnect();
        if (index != FBaudrates.size() - 1)
            return;
        QMutexLocker lock(&FLock);
        FState.Succeded = false;
        FState.Text = text;
        FState.Finished = true;
    };
    const int port = GetParams().PortNumber;
    for (qsizetype i = 0; i < FBaudrates.size(); ++i) {
        const int rate = FBaudrates[i];
        try {
            if (FCancel)
                throw EAbort(GetRes("Поиск отменен"));
            SetText(GetRes("Поиск: ") + QString::number(rate));
            d.Disconnect();
            d.setConnectionType(0);
            d.setProtocolType(0);
            d.setComNumber(port);
            d.setTimeout(1000);
            d.setSearchTimeout(600);
            d.setMaxCommandSendCount(1);
            d.setMaxAnswerReadCount(1);
            d.setBaudRate(TVelmoBaudrate::BaudrateToCode(rate));
            // If locking fails, the exception goes to the catch-all and the next rate is tried.
            // The scope guard below unlocks only after the lock has succeeded, and it runs even
            // when the metrics call raises.
            d.Check(d.LockPort());
            int code = 0;
            QString description, serial;
            int model = 0;
            {
                auto unlock = qScopeGuard([&d] { d.UnlockPort(); });
                code = d.GetDeviceMetrics();
                // Only negative codes raise. A positive code still counts as a device found, and
                // its number and description are added to the text.
                if (code < 0)
                    d.Check(code);
                description = d.ResultCodeDescription();
                model = d.UModel();
                // When reading the serial fails, the description of that failure stands in for the
                // serial number.
                serial = d.ReadSerialNumber() == 0 ? d.SerialNumber() : d.ResultCodeDescription();
            }
            const QString name = d.UDescription().trimmed();
            QString text = GetRes("%1, COM%2, %3, ЗН: %4")
                               .arg(name, QString::number(port), QString::number(rate), serial);
            if (code > 0)
                text += QStringLiteral(": ") + QString::number(code) + QStringLiteral(", ") + description;
            d.Disconnect();
            // The lock is held until the return, so a reader's copy gets the name, serial, rate
            // and Finished together.
            QMutexLocker lock(&FLock);
            FName = name;
            FSerial = serial.trimmed();
            FParams.Baudrate = rate;
            FState.DeviceID = model;
            FState.Text = text;
            FState.Succeded = true;
            FState.Finished = true;
            return;
        } catch (const EAbort &e) {
            // Reports the abort's own message, which only matters when this is the last rate.
            failed(i, e.message());
        } catch (...) {
            // Port in use, no answer, wrong rate: the next rate is tried.
            failed(i, GetRes("Не найдено"));
        }
    }
}
