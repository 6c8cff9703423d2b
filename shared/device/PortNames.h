#pragma once

#include "Exceptions.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// COM numbers belong to the computer: every program of every user finds COM<n> through one
// folder of links. Whatever cannot read or use that folder, or cannot tell which device a
// number means, raises EDriverError (E_PORTUNAVAILABLE) with a text that names the folder or
// the number and the reason; no other numbering stands in for it.

// The folder of port numbers: $MORVANTEL_PORTS_DIR when set (special set-ups and tests), else
// the system folder (SystemComPortsFolder()).
QString ComPortsFolder();

// The computer's folder of port numbers, "/var/lib/morvantel/ports", writable by the group that
// may open serial ports; tests point it at a folder of their own.
QString SystemComPortsFolder();
void SetSystemComPortsFolder(const QString &folder);
// The group whose members may number new devices in the system folder.
inline constexpr const char *ComPortsGroup = "dialout";

// ComPortsFolder(), ready to be read: the system folder is made when it is missing and this
// program may make it (group ComPortsGroup, mode 2775, with its lock file). Raises when the
// folder cannot be read; when someone else than root, this user and the folder's group could
// change what it holds (it, a folder above it or a link on the way belongs to another user, or
// anyone may write in it: the error names it, its mode and the mode it must have); and, for the
// system folder, when the user's folder of the former per-user numbering
// ($XDG_CONFIG_HOME/morvantel/ports) still holds numbers that the system folder does not.
QString UsableComPortsFolder();

// The device behind port number n (1 for COM1): the link COM<n> in the folder when it is there
// (also when it dangles, so that an unplugged adapter is reported as missing rather than
// silently replaced by a built-in port), else a USB device that ListComPorts() numbers n, else
// /dev/ttyS<n-1>. Empty for n below 1. Raises when the folder cannot be used, when the link
// cannot be opened now (it leads to a by-id name that several present devices share or shared,
// where the socket of its device is not known; or to a socket where another device than the one
// it was made for is plugged in, or that is empty while an identical device is elsewhere), and
// when n is the number a new device was to get but could not. A number that the folder holds
// is resolved without waiting for a numbering.
QString ResolveComPort(int number);

// Numbers of the ports mapped in the folder (links named COM<n>, n >= 1), ascending.
QList<int> MappedComPorts();

// The folders the port list reads: the system's tty class ("/sys/class/tty") and the names
// udev gives serial devices by their identity ("/dev/serial/by-id") and by their socket
// ("/dev/serial/by-path"). Tests point them at folders of their own.
QString SysClassTtyFolder();
void SetSysClassTtyFolder(const QString &folder);
QString SerialByIdFolder();
void SetSerialByIdFolder(const QString &folder);
QString SerialByPathFolder();
void SetSerialByPathFolder(const QString &folder);
// The system's folder of processes ("/proc"), which tells whose session a terminal belongs to
// before a port opens it. Tests point it at a folder of their own.
QString ProcFolder();
void SetProcFolder(const QString &folder);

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
// that no link finds gets the lowest number not taken by a link or a built-in port, kept as the
// link COM<n> -> <by-id folder>/<its name> when that name is its own (it has a USB serial
// number that no other present device has, nor a device numbered by socket), so that it keeps
// the number on any socket; else as COM<n> -> <by-path folder>/<its socket>, beside the record
// .COM<n> of the device it was made for, so that it keeps the number in that socket and the
// number opens no other device. A number by a by-id name keeps in its record the socket where
// its device was last seen alone: once two present devices share the name, the number opens
// only the device in that socket, as a number by socket (and becomes one where this user may
// write in the folder). A device that a number finds keeps it, and gets no other. A device that
// udev has not named gets a number for this listing only. The links are made under the folder's
// lock file (.lock, which the folder's group alone may open), so that programs numbering at once
// give each device one number; a program holding it longer than ComPortNumberingWait() leaves
// the new devices without a number. Links that cannot be opened now (see ResolveComPort) are
// not listed. Raises when the folder cannot be read; a new device whose link cannot be made
// there, or whose numbering cannot be held, raises too, unless unnumbered is given: the device
// is then left out of the list and the reason, naming it and the folder, is added there.
QList<TComPortInfo> ListComPorts(QStringList *unnumbered = nullptr);

// Called while the numbering holds the folder's lock, between choosing a number for a new
// device and making its link; for tests that hold a numbering there, or make the link fail: it
// returns 0, or the errno that making the link then fails with. Empty: none.
void SetComPortNumberingHook(std::function<int(int number)> hook);
// How long a numbering waits for another program that holds the folder's lock, in ms (5000).
void SetComPortNumberingWait(int ms);
int ComPortNumberingWait();
// Called each time a numbering finds the folder's lock held by another and waits; for tests
// that need to know it waits. Empty: none.
void SetComPortLockWaitHook(std::function<void()> hook);

// How a numbering on this thread meets the folder's lock held by another program.
enum class TComPortNumberingWait {
    Wait,   // waits for it, at most ComPortNumberingWait()
    Defer,  // raises EComPortNumberingDeferred at once: the thread serves others and must not wait
    Waited, // gives up at once, as when the wait has passed: it was waited for elsewhere
};

// Sets how a numbering on this thread meets a held lock while it lives (Wait where none is set).
class TComPortNumberingWaitScope
{
public:
    explicit TComPortNumberingWaitScope(TComPortNumberingWait way);
    ~TComPortNumberingWaitScope();
    TComPortNumberingWaitScope(const TComPortNumberingWaitScope &) = delete;
    TComPortNumberingWaitScope &operator=(const TComPortNumberingWaitScope &) = delete;

private:
    TComPortNumberingWait m_before;
};

// Raised by a numbering that would wait on a thread that defers waiting; nothing was numbered
// nor opened. The caller has AwaitComPortNumbering() run elsewhere and then asks again: deferring
// again while its bound lasts, with TComPortNumberingWait::Waited once it has passed.
class EComPortNumberingDeferred : public Exception
{
public:
    EComPortNumberingDeferred() : Exception(QStringLiteral("numbering deferred")) {}
};

// Waits until the deadline at most for another program that holds the numbering and numbers
// the new devices, as ListComPorts does; what fails is left for the call asked again to report.
// For a thread that waits on behalf of those that defer. cancelled, when given, is asked while it
// waits: true gives the wait up. False when the numbering was still held when the wait ended.
bool AwaitComPortNumbering(QDeadlineTimer until, const std::function<bool()> &cancelled = {});
