#include "DriverTestApp.h"
#include "ExceptionGuard.h"
#include "fmuExpayments.h"
#include "fmuExpayments2.h"
#include "fmuMain.h"
#include "fmuReasonCodes.h"
#include "StopSignals.h"
#include "VelmoEmulator.h"
#include "untPageTable.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

// The dialogs that pages use, created once after the main window and kept until the program
// ends: the reason codes dialog and the two additional-payment-type dialogs (owned by the main
// window, so they go with it after it has stored its settings, and store their own).
void CreateStartupDialogs(QWidget *MainWindow)
{
    fmReasonCodes = new TfmReasonCodes(MainWindow);
    fmExPayments = new TfmExPayments(MainWindow);
    fmExPayments2 = new TfmExPayments2(MainWindow);
}

// For the start-up benchmark (scripts/bench-start.sh): once the window is first exposed and
// painted, prints the wall-clock time and the resident memory, and ends the program.
class TQuitAfterShow : public QObject
{
public:
    explicit TQuitAfterShow(QWidget *Window) : QObject(Window)
    {
        Window->winId(); // the native window exists before it is shown
        Window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // Queued: the expose is painted first.
            QTimer::singleShot(0, this, [] {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                std::printf("shown_ns=%lld rss_kb=%lld\n", qint64(now.tv_sec) * 1000000000 + now.tv_nsec, RssKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    static qint64 RssKb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
        }
        return -1;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // 1. The application: the language in force, the program's title until the main window
    // sets its own.
    TDriverTestApplication app(argc, argv);
    // The emulated cash register is the user's one device, kept between starts.
    VelmoWorld::instance().attachUserStateFile();

    // 2. The main window: every page group and page, their settings restored.
    TfmMain fmMain(PageTree());
    // A user's kill closes it as the user does, once it is there to be seen.
    CloseOnSignals(&fmMain);
    if (QCoreApplication::arguments().contains(QStringLiteral("--quit-after-show")))
        new TQuitAfterShow(&fmMain);
    fmMain.show();

    // 3. The dialogs pages use.
    runGuarded([&fmMain] { CreateStartupDialogs(&fmMain); });

    // 4. The message loop, until the main window closes.
    return app.exec();
}
