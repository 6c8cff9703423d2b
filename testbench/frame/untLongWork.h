#pragma once

#include "Exceptions.h"
#include "untPages.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPlainTextEdit>

class QPushButton;

// A long loop of driver calls on the user-interface thread (a report, a list, a walk), which the
// user can stop with the page's "Прервать":
//
//   LongWork(this, Memo, btnStop, [&](TLongWork &work) {
//       for (int number = 1; number <= last; ++number) {
//           work.Check(Driver().ReadSomething());   // a failure ends the loop
//           Lines.AddLine(...);
//           work.Step();                            // events run; "Прервать" ends the loop
//       }
//   });
//
// While it lives the page's buttons are off as for a framed call, its "Прервать" is on, and the
// main window is locked on the page. A loop ended by the user or by a driver error raises the
// silent abort carrying "<Прервано пользователем>" or "<Прервано в результате ошибки: %d %s>";
// LongWork writes that text as the memo's last line.
class TLongWork
{
public:
    TLongWork(TPage *Page, QPushButton *StopButton);
    ~TLongWork();
    TLongWork(const TLongWork &) = delete;
    TLongWork &operator=(const TLongWork &) = delete;

    // After each step: runs the pending events (the memo paints, "Прервать" can be pressed),
    // then ends the loop when a stop was asked for. The events run at the first step and then
    // at most every EventsIntervalMs: a repaint after each of a thousand quick steps would take
    // longer than the steps themselves, and the stop is still seen at once.
    void Step();
    static constexpr int EventsIntervalMs = 20;
    // Runs the pending events now, without the stop check: a label changed before a slow call
    // shows, a pause lets the window answer. The window stays locked on the page, which is why
    // no page calls the event loop by itself while it uses the driver.
    void ProcessEvents();
    // A driver result inside the loop: anything but 0 ends the loop with the code and the
    // driver's description of it.
    void Check(int ResultCode);
    void Check(int ResultCode, const QString &Description);

    static QString StoppedText();
    static QString ErrorText(int ResultCode, const QString &Description);

private:
    TPage *FPage;
    QPushButton *FStopButton;
    QMetaObject::Connection FStopConnection;
    QElapsedTimer FSinceEvents;
};

template<class F>
void LongWork(TPage *Page, QPlainTextEdit *Memo, QPushButton *StopButton, F &&Body)
{
    TLongWork work(Page, StopButton);
    try {
        Body(work);
    } catch (const EAbort &e) {
        if (Memo && !e.message().isEmpty())
            Memo->appendPlainText(e.message());
        throw;
    }
}
