#pragma once

#include <QString>
#include <QStringList>

// Registration of the server: the D-Bus activation file (so that the session bus starts the
// server on a client's first call) and the application identifier with its launch and access
// permissions under HKEY_CLASSES_ROOT.
namespace ComServ {

inline constexpr const char *ClassID = "{D8C75119-EDB4-48B0-B8C0-67D54986573E}";
inline constexpr const char *ProgID = "TarvoLib.Tarvo";

// The bus side: the well-known name, the factory object and the automation objects.
inline constexpr const char *BusName = "TarvoLib.Tarvo";
inline constexpr const char *FactoryPath = "/TarvoLib/Tarvo";
inline constexpr const char *FactoryInterface = "TarvoLib.ClassFactory";
inline constexpr const char *ObjectPathPrefix = "/TarvoLib/Tarvo/"; // + the object's number
inline constexpr const char *ObjectInterface = "TarvoLib.ITarvo";

// The switch a bus activation passes; it counts as a start without parameters.
inline constexpr const char *ActivationSwitch = "--dbus-activation";
// Whether the bus started the server for a client (the activation file's switch among the
// arguments, without the program name). The bus's DBUS_STARTER_* variables are not asked:
// they are passed on to whatever an activated program starts in turn.
bool StartedByBus(const QStringList &arguments);

// The class's description: the default value of the application identifier's key.
QString ClassDescription();

// $XDG_DATA_HOME/dbus-1/services/TarvoLib.Tarvo.service (XDG_DATA_HOME defaulting to
// ~/.local/share).
QString ServiceFileName();
// The activation file's text for the given program.
QString ServiceFileText(const QString &programPath);

// Registration: the activation file for programPath, the application identifier's key with
// the description, then everyone added to both permission values (a failure of the
// permissions is ignored: the server then runs with what the registry holds).
// Raises when the activation file or the key cannot be written.
void RegisterServer(const QString &programPath);
// Removes the key (with its values) and the activation file; what is missing is no error.
void UnregisterServer();

enum class TStartSwitch { None, Register, Unregister };
// "/regserver", "-regserver", "--regserver" and the same with "unregserver", in any case.
TStartSwitch FindStartSwitch(const QStringList &arguments); // without the program name

} // namespace ComServ
