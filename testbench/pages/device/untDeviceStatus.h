#pragma once

#include "untMemoLines.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>

class TDriver;

// The status reports of the pages "Запросы" and "Полное состояние": text tables and the
// builders that turn the driver's answers into memo lines. The builders only write lines, so
// they run against the driver without any widget.
namespace DeviceStatus {

// Connection interface of the device.
QString PortNumToStr(int N);
// Type of the last fiscal memory record.
QString FMRecordTypeToStr(int N);
// Key infrastructure named by the letters of the fiscal memory software version; the last of
// "W", "T", "N", "P" found wins.
QString KeyInfoText(const QString &FMSoftVersion);
// Updated keys held in the key-update status (bits 2 and up, taken unsigned).
quint32 GetKeysCount(int Status);
QString UpdateKeysErrorCodeToStr(int Code, int Status);
QString UpdateKeysStatusToStr(int Status);

constexpr int SKNOBitCount = 12;
// Name of a status bit of the SKNO (0..11).
QString SKNOBitName(int Bit);

// Number texts of the reports: "%.2f" and the shortest form of a floating-point value, with the
// locale's decimal separator and no group separators.
QString FixedText(double Value, int Decimals);
QString FloatText(double Value);
// A date-time value as text: the locale's short date and long time; a value at midnight gives
// the date alone, one on the driver's day zero the time alone.
QString DateTimeValueText(const QDateTime &Value);
QString DateText(const QDateTime &Value);
QString TimeText(const QDateTime &Value);

// The serial number as the device table 18 holds it (row 1, field 1); empty when the read fails.
QString GetSerial(TDriver &Driver);

// The device flags block; FlagsName names the first line ("ФлагиKKT" on "Запросы", "Флаги" in
// the full report).
void AddDeviceFlags(TDriver &Driver, const TMemoLines &Lines, const QString &FlagsName);

// "Запросы": the reports after their driver call answered 0 (the model parameters and error texts
// read on themselves; a failing read ends the list with the lines so far).
void AddLongStatus(TDriver &Driver, const TMemoLines &Lines);
void AddShortStatus(TDriver &Driver, const TMemoLines &Lines);
// WithCodePageText: the code page's name after its number ("Запросы"); the full report shows the
// number alone.
void AddDeviceMetrics(TDriver &Driver, const TMemoLines &Lines, bool WithCodePageText);
void AddModelParams(TDriver &Driver, const TMemoLines &Lines);
void AddErrorTexts(TDriver &Driver, const TMemoLines &Lines);
void AddDriverVersion(TDriver &Driver, const TMemoLines &Lines);

// The full report of "Полное состояние". After every driver call Step runs: on the page it lets
// the window handle its events and raises EAbort(TLongWork::StoppedText()) when the user stopped
// the report. A failing call raises EAbort with the text of its failure; the caller writes it as
// the last line.
class TFullStatusReport
{
public:
    TFullStatusReport(TDriver &Driver, const TMemoLines &Lines, std::function<void()> Step = {});

    // Table numbers walked at most; a device that never answers "no such table" ends there.
    static constexpr int MaxTableNumber = 255;
    static constexpr int TableAbsent = 93;
    static constexpr int NoSuchRegister = 51;

    // The whole report: header, every section, the closing separator.
    void Run();

    void AddFullStatus();
    void AddShortStatus();
    void AddDeviceMetrics();
    void AddTables();
    void AddCashRegisters();
    void AddOperationRegisters();

    // Step, then the result: non-zero raises EAbort with AbortedText().
    void Check2(int ResultCode);
    // The line of a report that a failing status, table or operation-register call ended.
    static QString AbortedText();

private:
    // One table dumped; non-zero: the failing result.
    int DumpTable(int Table);
    void Step();

    TDriver &FDriver;
    const TMemoLines &FLines;
    std::function<void()> FStep;
};

} // namespace DeviceStatus
