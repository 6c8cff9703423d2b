#pragma once

#include <QList>
#include <QString>

// The folder of port numbers: $MORVANTEL_PORTS_DIR when set (a server running as another user
// shares a desktop user's numbers), else $XDG_CONFIG_HOME/morvantel/ports (default ~/.config).
QString ComPortsFolder();

// The device behind port number n (1 for COM1): the link ComPortsFolder()/COM<n> when it is
// there (also when it dangles, so that an unplugged adapter is reported as missing rather than
// silently replaced by a built-in port), else a USB device that ListComPorts() numbers n, else
// /dev/ttyS<n-1>. Empty for n below 1.
QString ResolveComPort(int number);

// Numbers of the ports mapped in ComPortsFolder() (links named COM<n>, n >= 1), ascending.
QList<int> MappedComPorts();

// The folders the port list reads: the system's tty class ("/sys/class/tty") and the stable
// names of serial devices ("/dev/serial/by-id"). Tests point them at folders of their own.
QString SysClassTtyFolder();
void SetSysClassTtyFolder(const QString &folder);
QString SerialByIdFolder();
void SetSerialByIdFolder(const QString &folder);

// One serial port present.
struct TComPortInfo
{
    int Number = 0;
    // The kernel's name (ttyS0, ttyACM0); for a link to a device the system does not list as a
    // tty, the name the link leads to.
    QString TtyName;
    QString Path;    // what to open
    QString HWStr;   // "USB\VID_xxxx&PID_yyyy" for a USB device, else empty
    QString Product; // the USB device's product name, else empty
};

// The serial ports present, by number: the mapped links that lead to a device, the built-in
// ports with a UART (ttyS<k> is COM<k+1>), and the USB devices (ttyACM*, ttyUSB*). A USB device
// without a link gets the lowest number not taken by a link or a built-in port, kept as the
// link COM<n> -> <by-id folder>/<its name>, so that it keeps the number when it is plugged in
// again and every program, of any user pointed at the same folder, finds it there. Where the
// folder cannot be written the number holds for this listing only.
QList<TComPortInfo> ListComPorts();
