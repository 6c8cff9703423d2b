#pragma once

// What the wizard's tests share: the driver fixture (emulated device, scripting, message boxes),
// a controller as new, and a stand-in for the main window that records what the controller asks
// of it, so that a page can be tested without the wizard's window.

#include "DriverTest.h"
#include "TCPDeviceSearch.h"
#include "untController.h"

#include <QObject>
#include <QStringList>

namespace WizardTest {

using namespace DriverTest;

// Records the navigation the controller asks for; PageByClass finds only the page given to it.
class FakeFrame : public IWizardFrame
{
public:
    QStringList calls;
    TParamPage *page = nullptr;
    TParamPageClass pageClass = nullptr;

    void Next() override { calls << QStringLiteral("Next"); }
    void Prev() override { calls << QStringLiteral("Prev"); }
    void Home() override { calls << QStringLiteral("Home"); }
    void EnableNext(bool e) override { calls << QStringLiteral("EnableNext %1").arg(e); }
    void EnablePrev(bool e) override { calls << QStringLiteral("EnablePrev %1").arg(e); }
    void EnableHome(bool e) override { calls << QStringLiteral("EnableHome %1").arg(e); }
    void EnableSettings(bool e) override { calls << QStringLiteral("EnableSettings %1").arg(e); }
    TParamPage *PageByClass(TParamPageClass c) const override { return c && c == pageClass ? page : nullptr; }
};

// Before every test: the device as new (its calls recorded) and a controller as new, driving the
// given stand-in (or no window at all). Announcements are listened for on the loopback only, at
// a port of the system's choice, so that tests running side by side never meet.
inline void resetWizard(IWizardFrame *frame = nullptr)
{
    TTCPDeviceSearch::SetListenAddress(QHostAddress::LocalHost, 0);
    resetDevice();
    Controller() = TController();
    Controller().SetFrame(frame);
}

} // namespace WizardTest
