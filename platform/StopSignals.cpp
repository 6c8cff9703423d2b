#include "StopSignals.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Taken[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_atStart[std::size(Taken)];
bool g_atStartKept = false;

int g_signalPipe[2] = {-1, -1};
std::function<void()> g_stop;

void onSignal(int)
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

// Closes a dialog as its cancel does.
void cancel(QWidget *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        // Escape presses the box's cancel button, the one it picks itself where none was set, so
        // that its caller hears that button.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &escape);
    }
    if (!dialog->isVisible())
        return;
    // A box without a cancel button is rejected all the same.
    if (auto *modal = qobject_cast<QDialog *>(dialog))
        modal->reject();
    else
        dialog->close();
}

// Every widget that `top` names in turn, innermost first, until none is left or one stays.
template<typename Top, typename Close>
void closeEach(Top top, Close close)
{
    QList<QWidget *> closed;
    while (QWidget *widget = top()) {
        if (closed.contains(widget))
            return;
        closed << widget;
        close(widget);
    }
}

// From a stop on, every modal dialog is cancelled, those open then and those that open later (a
// caller's next question, its message about the work it gave up, one that the window's close
// shows), and the window is closed once it lets itself be closed; the program ends with it.
class Stopping : public QObject
{
public:
    Stopping() : QObject(QCoreApplication::instance()) { QCoreApplication::instance()->installEventFilter(this); }

    // window: the one to close; without one the event loop quits.
    void stop(QWidget *window)
    {
        m_window = window;
        m_closing = window != nullptr;
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            closeEach(&QApplication::activePopupWidget, [](QWidget *popup) { popup->close(); });
            closeEach(&QApplication::activeModalWidget, cancel);
        }
        if (!m_closing) {
            QCoreApplication::quit();
            return;
        }
        // Once the callers of the dialogs have returned: a window may refuse its close while
        // one of them runs, and close by itself once it has.
        QMetaObject::invokeMethod(this, [this] {
            if (!m_window || m_window->close())
                end();
        }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->isModal())
                QMetaObject::invokeMethod(widget, [widget] { cancel(widget); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide && m_closing && watched == m_window) {
            // Closed by itself, when it refused the stop's close (hidden, not minimised).
            QMetaObject::invokeMethod(this, [this] {
                if (!m_window || !m_window->isVisible())
                    end();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // As the window's close ends the program, whatever else is still open beside it. With no
    // event loop running (the window driven from outside one) there is none to end, and asking
    // would end the next one at once.
    static void end()
    {
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(0);
    }

    QPointer<QWidget> m_window;
    bool m_closing = false;
};

QPointer<Stopping> g_stopping;

void stopWith(QWidget *window)
{
    if (!g_stopping)
        g_stopping = new Stopping;
    g_stopping->stop(window);
}

} // namespace

void StopOnSignals(std::function<void()> Stop)
{
    if (!g_atStartKept) {
        for (size_t i = 0; i < std::size(Taken); ++i)
            sigaction(Taken[i], nullptr, &g_atStart[i]);
        g_atStartKept = true;
    }
    g_stop = std::move(Stop);
    if (!g_stop) {
        delete g_stopping;
        for (size_t i = 0; i < std::size(Taken); ++i)
            sigaction(Taken[i], &g_atStart[i], nullptr);
        g_atStartKept = false;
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
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Taken); ++i) {
        // Ignored from the start (nohup, a job in the background): the user asked for that.
        if (Taken[i] != SIGTERM && g_atStart[i].sa_handler == SIG_IGN)
            continue;
        sigaction(Taken[i], &action, nullptr);
    }
}

void QuitOnSignals()
{
    StopOnSignals([] { stopWith(nullptr); });
}

void CloseOnSignals(QWidget *MainWindow)
{
    // A window already gone leaves the event loop to quit.
    StopOnSignals([Window = QPointer<QWidget>(MainWindow)] { stopWith(Window); });
}
