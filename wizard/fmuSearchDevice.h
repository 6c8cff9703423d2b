#pragma once

#include "ComportUtils.h"
#include "ParamPage.h"
#include "SearchDeviceIntf.h"

#include <QList>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

// Looks for cash registers on every serial port of the computer at once, lists what answered
// (port, rate, serial number) and connects the shared driver object to the chosen one.
class TfmSearchDevice : public TParamPage
{
    Q_OBJECT
public:
    explicit TfmSearchDevice(QWidget *AOwner = nullptr);
    ~TfmSearchDevice() override;

    QLabel *lblStatus = nullptr;
    QLabel *lblNext = nullptr;
    QProgressBar *gifProgress = nullptr;
    QTreeWidget *lvDevices = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnStart = nullptr;
    QTimer *Timer = nullptr;

    void FormShow() override;
    // Stops the searches and waits for them: the window is going.
    void CloseEvent() override;
    void Next() override;
    void Prev() override;
    void Home() override;

    // A new search on every port (the old one's probes are stopped and released first).
    void Start();
    // Asks every probe to stop; does not wait.
    void Stop();
    // Takes in what the probes have found (the timer's work).
    void UpdateView();

    const TSerialPorts &Ports() const { return FPorts; }
    const QList<ISearchDevicePtr> &SearchDevices() const { return FSearchDevices; }

    // The firmware before this date cannot be registered by the wizard.
    static const QDate MinSoftDate;

private:
    bool AllFinished() const;
    ISearchDevicePtr FindSearchDevice(int PortNumber) const;
    void ReleaseSearchDevices();
    // Enables Next when a row is selected; the navigation is touched only while the page is
    // the one shown.
    void UpdateNextButton();

    TSerialPorts FPorts;
    QList<ISearchDevicePtr> FSearchDevices;
};
