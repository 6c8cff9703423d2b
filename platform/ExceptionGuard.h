#pragma once

#include "Exceptions.h"

#include <QApplication>
#include <QObject>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// No exception may cross the Qt event loop. Every slot that may throw is connected through
// guarded(), which hands what it catches to the application's handler: EAbort is swallowed,
// anything else is shown in a critical message box titled with the application's display name.
//
//   connect(btn, &QPushButton::clicked, this, guarded([this] { btnClick(); }));
//   connect(btn, &QPushButton::clicked, this, guarded(this, &TfmFN::btnClick));
//   connectGuarded(btn, &QPushButton::clicked, this, [this] { btnClick(); });

// Shows the message of a caught exception. The default shows a QMessageBox::critical (or
// writes to stderr without a QApplication); tests install their own.
using ExceptionDisplay = std::function<void(const QString &message)>;

// Replaces the display (an empty function restores the default); returns the previous one.
ExceptionDisplay setExceptionDisplay(ExceptionDisplay display);

// The text shown for an exception: Exception::message(), std::exception::what(), or
// "Неизвестная ошибка" (translated) for anything else.
QString exceptionMessage(std::exception_ptr error);

// The application's handler: EAbort (and a null pointer) is ignored, anything else goes to the
// display. Called off the main thread, the display is queued to the main thread.
void handleException(std::exception_ptr error) noexcept;
// The same for the exception being handled; call it only inside a catch block.
inline void handleCurrentException() noexcept { handleException(std::current_exception()); }

// Runs f now, handing any exception to the handler; true when f ended normally.
template<typename F>
bool runGuarded(F &&f) noexcept
{
    try {
        std::invoke(std::forward<F>(f));
        return true;
    } catch (...) {
        handleCurrentException();
        return false;
    }
}

// A callable that runs f with whatever arguments it is called with (as many as f accepts, so
// Qt passes a signal's leading arguments) and hands any exception to the handler.
template<typename F>
auto guarded(F f)
{
    return [f = std::move(f)](auto &&...args) mutable -> void
        requires std::invocable<F &, decltype(args)...>
    {
        try {
            std::invoke(f, std::forward<decltype(args)>(args)...);
        } catch (...) {
            handleCurrentException();
        }
    };
}

template<typename T, typename Obj, typename R, typename... Args>
    requires std::derived_from<T, Obj>
auto guarded(T *object, R (Obj::*method)(Args...))
{
    return guarded([object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); });
}

template<typename T, typename Obj, typename R, typename... Args>
    requires std::derived_from<T, Obj>
auto guarded(const T *object, R (Obj::*method)(Args...) const)
{
    return guarded([object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); });
}

// QObject::connect through guarded().
template<typename Sender, typename Signal, typename F>
QMetaObject::Connection connectGuarded(const Sender *sender, Signal signal, const QObject *context,
                                       F &&slot, Qt::ConnectionType type = Qt::AutoConnection)
{
    return QObject::connect(sender, signal, context, guarded(std::forward<F>(slot)), type);
}

// The application object as a backstop: an exception that escapes an event handler anyway is
// caught in notify() and handed to the same handler.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs its function when the scope ends unless dismissed: the "re-enable in a final step" rule.
// An exception from the function cannot leave a destructor, so it goes to the handler.
template<typename F>
class ScopeGuard
{
public:
    explicit ScopeGuard(F f) : m_f(std::move(f)) {}
    ScopeGuard(ScopeGuard &&other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : m_f(std::move(other.m_f)), m_active(std::exchange(other.m_active, false)) {}
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;
    ScopeGuard &operator=(ScopeGuard &&) = delete;
    ~ScopeGuard()
    {
        if (m_active)
            runGuarded(m_f);
    }
    void dismiss() noexcept { m_active = false; }

private:
    F m_f;
    bool m_active = true;
};

template<typename F>
[[nodiscard]] ScopeGuard<std::decay_t<F>> finally(F &&f)
{
    return ScopeGuard<std::decay_t<F>>(std::forward<F>(f));
}
