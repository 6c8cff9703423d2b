#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The server's settings, read from the registry or from the command line at start-up.
struct TServerParams
{
    qint32 TCPPort = 211;        // port of the TCP access
    bool TCPEnabled = false;     // the TCP access listens
    bool AutoPortClose = false;  // port timers release a client lock after CloseTimeout idle ms
    bool AutoRecCancel = false;  // ... and cancel a receipt declared open
    qint32 CloseTimeout = 10000; // idle time of the port timers, ms
};

extern TServerParams ServerParams;

// Changes of the port and client lists, as their events report them.
enum TChangeType { ctInsert = 0, ctRemove = 1, ctChange = 2 };

constexpr qint32 DefaultTCPPort = 211;
constexpr qint32 DefaultCloseTimeout = 10000;

// The registry key of the settings under HKEY_CURRENT_USER.
QString ServerParamsKey();

void SetDefaults();
// The defaults, then every value of the key that exists, in a fixed order; the first failure
// (no key, a value of another type) ends the reading and keeps what was read. A number out of
// range (a port beyond 0..65535, a negative time-out) is not taken.
void LoadServerParams();
// Writes the five values, creating the key; failures are ignored.
void SaveServerParams();

// The defaults, then each parameter in order, judged by its second character (case-sensitive):
// 'a' AutoPortClose, 'p<seconds>' CloseTimeout, 'r' AutoRecCancel, 't<port>' TCPPort and
// TCPEnabled. A number that is missing, not a number or out of range counts as the default
// (10 s, port 211). Other parameters, and our own options ("--..."), are ignored.
void ParseServerCommandLine(const QStringList &Params);

// The parameters that choose the settings source: all but our own "--" options. Without any,
// start-up reads the registry; with some, the command line alone.
QStringList ServerParamArgs(const QStringList &Params);
