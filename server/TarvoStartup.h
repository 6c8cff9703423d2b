#pragma once

#include <QDBusConnection>
#include <QStringList>

#include <memory>

class TDcomFactory;
class TServerApp;

// The server program's start-up steps around TServerApp: the registration switches, the
// automation on the session bus and the desktop start with the settings window and tray.

// Our own option: show the settings window at start also where there is a notification area.
inline constexpr const char *ShowOption = "--show";

// The running program's absolute path (also before the application object exists).
QString ProgramFilePath();

// With "/regserver" or "/unregserver" among Arguments: registers (for ProgramPath) or
// unregisters the server and returns the exit code (0, or 1 with the reason on stderr); the
// program then ends at once. -1 when neither switch is given.
int RunRegistrationSwitch(const QStringList &Arguments, const QString &ProgramPath);

// The call permission read, the factory registered and the bus name taken. Without a bus,
// or with the name held by another server, the server runs on without (TCP access only): the
// reason goes to stderr and the result is null. A server the bus started (Arguments hold the
// activation switch) ends when the bus goes away: it was there only for the bus's clients.
std::unique_ptr<TDcomFactory> StartAutomation(const QStringList &Arguments,
                                              QDBusConnection Bus = QDBusConnection::sessionBus());

// Whether a desktop start can show windows at all (a display, or a platform chosen for Qt);
// without, the server starts headless.
bool HasDisplay();

// The desktop start: the tray icon and the settings window, hidden unless ShowWindow or the
// desktop has no notification area (then shown, or minimised in a server the bus started);
// then the event loop until the window closes. A start-up failure is shown in a message box
// titled with the application title; the result is the exit code.
int RunDesktop(TServerApp &Server, bool ShowWindow);
