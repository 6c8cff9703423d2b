#pragma once

#include "untRegParams.h"

#include <QString>

class QMetaObject;
class TParamPage;

// A page class, compared by inheritance: the pages are QObjects.
using TParamPageClass = const QMetaObject *;

// What the controller needs of the main window. The main window implements it; page tests
// put a stand-in in its place.
class IWizardFrame
{
public:
    virtual ~IWizardFrame() = default;
    // Move on or back, each only when its button is enabled; show the first page.
    virtual void Next() = 0;
    virtual void Prev() = 0;
    virtual void Home() = 0;
    virtual void EnableNext(bool AEnable) = 0;
    virtual void EnablePrev(bool AEnable) = 0;
    virtual void EnableHome(bool AEnable) = 0;
    virtual void EnableSettings(bool AEnable) = 0;
    // The first registered page of the class or of a class derived from it; null when none.
    virtual TParamPage *PageByClass(TParamPageClass APage) const = 0;
};

// The state every wizard page reads and writes: the job, the device found, the network
// settings and the registration parameters. One per process (Controller()); it lets a page
// drive the main window without knowing it. User-interface thread only, except that the
// network check reads IsRNDIS, IP and TCPPort while the page that started it waits.
class TController
{
public:
    TParamPageClass NextPageClass = nullptr;
    TParamPage *CurrentPage = nullptr;
    bool IsOFDSettingMode = false; // the job is the network setup for the OFD
    QString IP; // the device's address for the network check
    bool DHCP = false;
    int TCPPort = 0;
    QString KKTName; // the device's description, trimmed
    QString KKTSN; // the device's serial number, trimmed
    bool Yur = false; // an organisation (10-digit taxpayer number), not an individual (12)
    bool IsRNDIS = false;
    int NetType = 0; // 0 Ethernet, 1 Wi-Fi, 2 RNDIS
    bool IsComConnection = false; // reached on a serial port, not by TCP
    TRegParams RegParams;
    bool Q8Mode = false; // "Q8.ini" lay beside the program at start

    // The main window (or a test's stand-in); without one, navigation does nothing and no
    // page is found.
    IWizardFrame *Frame() const { return FFrame; }
    void SetFrame(IWizardFrame *AFrame) { FFrame = AFrame; }

    void Next();
    void Prev();
    void Home();
    void EnableNext(bool AEnable);
    void EnablePrev(bool AEnable);
    void EnableHome(bool AEnable);
    void EnableSettings(bool AEnable);
    TParamPage *FindPageByClass(TParamPageClass APage) const;

    // The "not set" values for what a job collects; the job's kind (FirstTime, NewFN,
    // OFDEnabled), the results of a registration, the signs, the extended reasons and the Q8
    // fields carry over to the next job.
    void ClearRegParams();

private:
    IWizardFrame *FFrame = nullptr;
};

// The controller of the process, created on first use and kept until the process ends.
TController &Controller();
