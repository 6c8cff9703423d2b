#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Reading the names the system gives serial ports.

// The number of "... (COM7)": the text after the first "(COM" up to the next ")"; -1 for a
// printer port ("(LPT"), a name without that part, or a number that does not convert.
int ParseComNumber(const QString &FriendlyName);

// The vendor and product identifiers of a hardware identifier ("USB\VID_0E8D&PID_2000&..."):
// the four hexadecimal characters after "vid_" and after "pid_", in any letter case; 0 for a
// part that is missing or does not convert, and the product is read only after a vendor part.
void ParseVidPid(const QString &HWStr, quint16 &Vid, quint16 &Pid);

// One serial port of the computer: "COM<n>", the device's friendly name ("... (COM<n>)"), its
// hardware identifier ("USB\VID_xxxx&PID_yyyy" for a USB adapter) and its number.
struct TSerialPortRec
{
    QString Name;
    QString FriendlyName;
    QString HWStr;
    int ComNumber = -1;

    quint16 GetVID() const;
    quint16 GetPID() const;
};

// The serial ports present (ListComPorts): the built-in ports with a UART (ttyS<k> is COM<k+1>),
// the USB devices with the numbers given to them and the ports a user mapped to a device; a
// mapped number takes the place of the built-in port of the same number or device.
class TSerialPorts : public QList<TSerialPortRec>
{
public:
    // The tty class folder to read (SysClassTtyFolder); tests point it at a folder of their own.
    static QString SysClassFolder();
    static void SetSysClassFolder(const QString &AFolder);

    int IndexOfComNumber(int N) const;
    // Refills the list; raises, leaving it empty, when the ports folder cannot be used
    // (ListComPorts). New devices that could not be numbered are not listed: the reasons are
    // returned, one per device (none when every device has its number).
    QStringList Update();
};
