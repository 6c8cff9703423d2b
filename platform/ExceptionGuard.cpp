/*
 * Routes exceptions to a display: handleException() turns one into text through exceptionMessage()
 * and shows it with the replaceable display function, queuing that to the main thread when called
 * on another thread. customDisplay is shared state guarded by displayMutex; display() copies it
 * under the lock and calls the copy unlocked. TApplication::notify() catches whatever escapes
 * event delivery and hands it to the same path.
 */
#include "ExceptionGuard.h"

#include "MoCatalog.h"

#include <QMessageBox>
#include <QMutex>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace {

QMutex displayMutex;
ExceptionDisplay customDisplay;

void defaultDisplay(const QString &message)
{
    // The cast fails for a plain QCoreApplication or none at all, so programs without widgets get
    // stderr.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), message);
}

void display(const QString &message)
{
    // A copy, so a display that itself calls setExceptionDisplay() does not block on displayMutex.
    ExceptionDisplay show;
    {
        QMutexLocker lock(&displayMutex);
        show = customDisplay;
    }
    try {
        if (show)
            show(message);
        else
            defaultDisplay(message);
    } catch (...) {
        // The display itself failed: nothing is left to show it with.
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

} // namespace

ExceptionDisplay setExceptionDisplay(ExceptionDisplay display)
{
    QMutexLocker lock(&displayMutex);
    return std::exchange(customDisplay, std::move(display));
}

QString exceptionMessage(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        // Exception is caught before std::exception, of which it is a subclass, so its QString
        // message is used rather than the UTF-8 bytes.
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return MoCatalog::tr_("Неизвестная ошибка");
    }
}

void handleException(std::exception_ptr error) noexcept
{
    if (!error)
        return;
    // Rethrown only to test for EAbort and its subclasses; anything else falls through to be
    // shown.
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        return;
    } catch (...) {
    }
    try {
        const QString message = exceptionMessage(error);
        QCoreApplication *app = QCoreApplication::instance();
        // The message box needs the main thread, so the text is captured by value and queued
        // there.
        if (app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, [message] { display(message); }, Qt::QueuedConnection);
        else
            display(message);
    } catch (...) {
        std::fprintf(stderr, "An exception could not be reported\n");
    }
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleCurrentException();
        // The event counts as not handled.
        return false;
    }
}
