#pragma once

#include <QList>
#include <QString>

// The folder of user port mappings: $XDG_CONFIG_HOME/morvantel/ports (default ~/.config).
QString ComPortsFolder();

// The device behind port number n (1 for COM1): the link ComPortsFolder()/COM<n> when it is
// there (also when it dangles, so that an unplugged adapter is reported as missing rather than
// silently replaced by a built-in port), else /dev/ttyS<n-1>. Empty for n below 1.
QString ResolveComPort(int number);

// Numbers of the ports mapped in ComPortsFolder() (links named COM<n>, n >= 1), ascending.
QList<int> MappedComPorts();
