#include "StopSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
std::function<void()> g_stop;

void onSignal(int)
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

} // namespace

void StopOnSignals(std::function<void()> Stop)
{
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    g_stop = std::move(Stop);
    if (!g_stop) {
        action.sa_handler = SIG_DFL;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        return;
    }
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
            return;
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char c;
            [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
            if (g_stop)
                g_stop();
        });
    }
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void QuitOnSignals()
{
    StopOnSignals([] { QCoreApplication::quit(); });
}

void CloseOnSignals(QWidget *MainWindow)
{
    StopOnSignals([Window = QPointer<QWidget>(MainWindow)] {
        // Quit as well: a message box open beside the window would keep the program on.
        if (!Window || Window->close())
            QCoreApplication::quit();
    });
}
