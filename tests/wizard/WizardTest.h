#pragma once

// What the wizard's tests share: the driver fixture (emulated device, scripting, message boxes),
// a controller as new, and a stand-in for the main window that records what the controller asks
// of it, so that a page can be tested without the wizard's window.

#include "DriverTest.h"
#include "Exceptions.h"
#include "ParamPage.h"
#include "TCPDeviceSearch.h"
#include "untController.h"

#include <QApplication>
#include <QFileDialog>
#include <QObject>
#include <QStringList>
#include <QTimer>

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

const QString Aborted = QStringLiteral("<aborted>");

// What a page's Next raised: its message, Aborted for the silent end, empty when it went through.
inline QString nextError(TParamPage &page)
{
    try {
        page.Next();
    } catch (const EAbort &) {
        return Aborted;
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

// The class name of the page Next named; empty when none is named.
inline QString nextClass()
{
    return Controller().NextPageClass ? QString::fromLatin1(Controller().NextPageClass->className()) : QString();
}

// What a file dialog showed before it was answered.
struct ShownFileDialog
{
    bool seen = false;
    QString folder; // the folder it started in
    QString proposed; // the file it proposed (a full path), empty when none
};

// Answers the next file dialog once it shows: chooses the file Name (a bare name goes into the
// dialog's folder; an empty one takes the file the dialog proposes), or cancels the dialog.
inline void answerFileDialog(QObject *context, const QString &name, ShownFileDialog *shown = nullptr, bool accept = true)
{
    whenShown(
        context, [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); },
        [=](QFileDialog *dialog) {
            if (shown) {
                shown->seen = true;
                shown->folder = dialog->directory().absolutePath();
                shown->proposed = dialog->selectedFiles().value(0);
            }
            if (!accept) {
                dialog->reject();
                return;
            }
            if (!name.isEmpty()) {
                // The dialog leaves a name edit that has the focus as it is.
                if (QWidget *focus = dialog->focusWidget())
                    focus->clearFocus();
                dialog->selectFile(name);
            }
            static_cast<QDialog *>(dialog)->accept();
        });
}

inline void cancelFileDialog(QObject *context, ShownFileDialog *shown = nullptr)
{
    answerFileDialog(context, {}, shown, false);
}

} // namespace WizardTest
