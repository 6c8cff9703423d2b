#pragma once

#include "untDriver.h"

#include <QString>

#include <functional>

struct TRegParams;

// The wizard's access to the cash register: the one driver object all its pages share (the
// shared driver library's Driver()), its error rule, device table fields by logical table
// number, the format version and the registration.

// Creates the driver object when there is none yet, with the exchange with the OFD suspended;
// raises when the driver control cannot be created.
void GetDriver();

// A non-zero result raises "Ошибка <code>, <the driver's description>".
void CheckResult(int ResultCode);

// Logical tables 18, 19 and 24 live where model parameters 72, 73 and 75 say; any other number
// is the device table itself. A model without the table (parameter 0) raises.
int MapTableNumber(int Table);

QString ReadTableStr(int Table, int Row, int Field);
int ReadTableInt(int Table, int Row, int Field);
// As above, but a field the device lacks (93) gives an empty text or 0.
QString ReadTableStrOpt(int Table, int Row, int Field);
int ReadTableIntOpt(int Table, int Row, int Field);
void WriteTableStr(int Table, int Row, int Field, const QString &Value);
// The size of a field as the device states it (characters of a text field).
int TableFieldSize(int Table, int Row, int Field);
// As text into a text field, as a number otherwise.
void WriteTableValue(int Table, int Row, int Field, int Value);
// Row 1.
void WriteTableInt(int Table, int Field, int Value);

// Model parameter 28; a failed read means "not that model".
bool IsDervalisModel();
bool IsDervalisDevice();
bool IsModel19();

int ReadFFDVersion();
void WriteFFDVersion(int Code);

void SendTagStr(int Tag, const QString &Text);
void SendTagByte(int Tag, quint8 Value);

// Writes the registration parameters into the device and builds the registration or
// re-registration report; a failure once the report is begun cancels the document.
void Fiscalize(const TRegParams &P);

// Registration calls are repeated at once while the device answers busy (80 or 75), for at
// most this long; then the last code goes to CheckResult.
constexpr int BusyRepeatMs = 10000;
// The clock of that bound, in milliseconds; tests put their own in. Gives the previous one
// (an empty function restores the steady clock).
using TBusyClock = std::function<qint64()>;
TBusyClock SetBusyClock(TBusyClock Clock);
