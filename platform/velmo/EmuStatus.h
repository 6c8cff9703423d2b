#pragma once

#include "Currency.h"

#include <QDateTime>
#include <QMap>
#include <QString>

class EmulatedDevice;

// The cash register's own status as GetECRStatus and GetShortECRStatus answer it. The flag
// properties the driver reports come from the three flag words, bit by bit (see EmuStatus.cpp).
struct EmuDeviceStatus
{
    int ecrMode = 4;
    int ecrAdvancedMode = 0;
    int ecrModeStatus = 0;
    QString ecrSoftVersion = QStringLiteral("C.1");
    int ecrBuild = 26137;
    QDate ecrSoftDate{2025, 11, 14};
    QString fmSoftVersion = QStringLiteral("C.1");
    int fmBuild = 26137;
    QDate fmSoftDate{2025, 11, 14};
    int logicalNumber = 1;
    int openDocumentNumber = 57;
    int portNumber = 1;
    int registrationNumber = 1;
    int freeRegistration = 29;
    int sessionNumber = 12;
    int freeRecordInFM = 2088;
    QDateTime clock;  // invalid: the current local time
    int ecrFlags = 0x0293; // both ribbons, two decimals in prices, receipt sensor and lever
    int fmFlags = 0x03;    // both fiscal memories present
    int fmFlagsEx = 0;
    int lastFMRecordType = 1;
    int skNOStatus = 0x0800; // SKNO in order
    // Short status.
    int quantityOfOperations = 0;
    double batteryVoltage = 3.08;
    double powerSourceVoltage = 24.12;
    int previousECRMode = 0;
    int printerHeadTemperature = 27;
    int updateKeysResultCode = 254;
    int updateKeysStatus = 0;
    int lastPrintResult = 0;
    int fmResultCode = 0;
    int eklzResultCode = 0;
};

// Cash and operation registers, by number; reading past the last answers 51.
struct EmuRegisters
{
    QMap<int, Currency> cash;
    QMap<int, int> operation;
};

// Status presets of the usual models.
enum class EmuStatusPreset {
    FiscalStorage, // a device with a fiscal storage (model parameter 71 true): the standard one
    FiscalMemory,  // an older device with fiscal memory and ЭКЛЗ (parameter 71 false)
    Model254,      // model 254, which reports its key updates in the short status
};
void applyStatusPreset(EmulatedDevice &device, EmuStatusPreset preset);

// The standard status and registers (256 cash registers, operation registers 0..255).
void addStandardStatus(EmulatedDevice &device);

// Description of a device error code as ReadErrorDescription answers it.
QString emuErrorDescription(int code);
