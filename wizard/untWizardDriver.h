#pragma once

#include "untDriver.h"

#include <QList>
#include <QString>
#include <QStringList>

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
// As text into a text field, as a number otherwise.
void WriteTableValue(int Table, int Row, int Field, int Value);
// Row 1.
void WriteTableInt(int Table, int Field, int Value);

// One value for a device table field, written by the operation its kind names.
struct TFieldWrite
{
    enum TKind { Str, Value, Int }; // WriteTableStr, WriteTableValue, WriteTableInt (row 1)
    TKind Kind = Str;
    int Table = 0;
    int Row = 1;
    int Field = 0;
    QString Text;
    qint64 Number = 0;
    QString Caption; // the field as a page shows it; empty: the device's own name for it

    static TFieldWrite str(int Table, int Field, const QString &Text, const QString &Caption = {});
    static TFieldWrite value(int Table, int Field, qint64 Number, const QString &Caption = {});
    static TFieldWrite integer(int Table, int Field, qint64 Number, const QString &Caption = {});
};

// Why the field cannot take the value, judged by the field as the device states it: a text's
// length in bytes of the device's 8-bit code page against the field's size, a number against
// its range. Empty when it fits.
QString FieldWriteProblem(const TFieldWrite &W);
// Asks the device for every field first and raises, naming each value that does not fit and
// its limit (and the Known problems of values that go elsewhere), before anything is written.
void CheckFieldWrites(const QList<TFieldWrite> &Writes, const QStringList &Known = {});
void WriteField(const TFieldWrite &W);
void WriteFields(const QList<TFieldWrite> &Writes);

// Model parameter 28; a failed read means "not that model".
bool IsDervalisModel();
bool IsDervalisDevice();
bool IsModel19();

int ReadFFDVersion();
void WriteFFDVersion(int Code);
// What WriteFFDVersion writes, on a device with or without the Dervalis capability.
QList<TFieldWrite> FFDVersionWrites(bool Dervalis, int Code);
// The OFD server and port where the device has the OFD table, and the marking-code server and
// port with format version 1.2.
QList<TFieldWrite> OFDServerWrites(const TRegParams &P);

// The registration number as the device takes it, 1 to 20 digits: what is wrong with it, named
// with its limit; empty when it fits.
QString RNMProblem(const QString &RNM);
// The same for every number of a registration: the registration number, and the owner's and the
// cashier's taxpayer numbers (10 or 12 digits; the cashier's may be left out).
QStringList RegistrationNumberProblems(const TRegParams &P);

void SendTagStr(int Tag, const QString &Text);
void SendTagByte(int Tag, quint8 Value);

// Writes the registration parameters into the device and builds the registration or
// re-registration report; a failure once the report is begun cancels the document. Every value
// is checked against its field before the first write: one that does not fit writes nothing.
void Fiscalize(const TRegParams &P);

// Registration calls are repeated at once while the device answers busy (80 or 75), for at
// most this long; then the last code goes to CheckResult.
constexpr int BusyRepeatMs = 10000;
// The clock of that bound, in milliseconds; tests put their own in. Gives the previous one
// (an empty function restores the steady clock).
using TBusyClock = std::function<qint64()>;
TBusyClock SetBusyClock(TBusyClock Clock);
