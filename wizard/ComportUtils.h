#pragma once

#include <QString>
#include <QtGlobal>

// Reading the names the system gives serial ports.

// The number of "... (COM7)": the text after the first "(COM" up to the next ")"; -1 for a
// printer port ("(LPT"), a name without that part, or a number that does not convert.
int ParseComNumber(const QString &FriendlyName);

// The vendor and product identifiers of a hardware identifier ("USB\VID_0E8D&PID_2000&..."):
// the four hexadecimal characters after "vid_" and after "pid_", in any letter case; 0 for a
// part that is missing or does not convert, and the product is read only after a vendor part.
void ParseVidPid(const QString &HWStr, quint16 &Vid, quint16 &Pid);
