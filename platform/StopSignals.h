#pragma once

#include <functional>

class QWidget;

// SIGINT and SIGTERM (Ctrl+C, a user's kill, the session's end) end the program the way it ends
// by itself: Stop runs on the main thread from the event loop, since a signal handler may do
// almost nothing, so that windows close, settings are kept, everything is freed and the
// sanitizers' leak check runs at the exit. A later call replaces Stop.
void StopOnSignals(std::function<void()> Stop);

// Stop quits the application's event loop.
void QuitOnSignals();

// Stop closes the main window as the user does, and the program ends with it. A window that
// waits for its work to stop first (the test program's long work) closes, and the program ends,
// once the work has stopped, as after the user's own close.
void CloseOnSignals(QWidget *MainWindow);
