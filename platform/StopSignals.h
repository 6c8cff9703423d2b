#pragma once

#include <functional>

class QWidget;

// SIGTERM (a user's kill), SIGINT (Ctrl+C) and SIGHUP (a terminal closed under the program, the
// end of the login session, which sends SIGTERM and SIGHUP at once) end the program the way it
// ends by itself: Stop runs on the main thread from the event loop, since a signal handler may do
// almost nothing, so that windows close, settings are kept, everything is freed and the
// sanitizers' leak check runs at the exit. SIGINT and SIGHUP that the program was started with
// ignored (nohup, a job in the background) stay ignored. SIGQUIT keeps its default: the end at
// once with a core dump, for a program that no longer answers. A later call replaces Stop; an
// empty one gives the signals back the dispositions they had before the first.
void StopOnSignals(std::function<void()> Stop);

// Stop cancels the open dialogs (below) and quits the application's event loop.
void QuitOnSignals();

// Stop closes the main window as the user does, and the program ends with it. Modal dialogs are
// closed first as by their cancel (a message box by its Escape button), innermost first, and so
// is every modal dialog that opens from then on, so that a window that refuses to close while a
// dialog's caller runs closes once that caller has returned. A window that waits for its work to
// stop first (the test program's long work) closes, and the program ends, once the work has
// stopped, as after the user's own close.
void CloseOnSignals(QWidget *MainWindow);
