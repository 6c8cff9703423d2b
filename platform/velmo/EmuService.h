#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The service state of the cash register: its clock, the decimal point of amounts, the
// service-centre password, the cash drawers, the authorisation key, resets and restarts.
struct EmuService
{
    qint64 clockOffsetSecs = 0;       // the device clock minus the computer's (EmulatedDevice::clock)
    std::optional<QDate> dateToConfirm; // given by SetDate, waiting for ConfirmDate
    bool twoDecimals = true;          // amounts with two decimals (the point position)
    int scPassword = 0;               // the service-centre password the device accepts
    int drawerCount = 2;              // drawers 0 .. drawerCount - 1
    QList<int> drawersOpened;         // every drawer opened, in order
    QByteArray authKey;               // 16 bytes once written, empty when none
    bool belarusModel = false;        // only that model keeps its settings in an EEPROM
    int settingsResets = 0;
    int summaryResets = 0;
    int reboots = 0;
    int beeps = 0;
    int stateResets = 0; // ResetECR
    int eepromInits = 0;

    // The dates the device's clock shows: its year has two digits.
    static QDate firstDate() { return {2000, 1, 1}; }
    static QDate lastDate() { return {2099, 12, 31}; }
    // The clock's offset from the computer's at most: some 30,000 years, far past any date the
    // device sets and well within what a date-time can be moved by.
    static constexpr qint64 MaxClockOffsetSecs = 1'000'000'000'000;
};

// A marking-code scanner on a serial port of the computer, and the cash register's side of its
// work: the last marking-code check status it can hand to the scanner.
struct EmuScanner
{
    bool present = true;
    int comNumber = 7;
    QString deviceName = QStringLiteral("Веска ID");
    int deviceType = 0x01;
    int firmwareVersion = 0x0105;
    int hardwareVersion = 0x0002;
    QByteArray key = QByteArray::fromHex("0123456789ABCDEF0123456789ABCDEF");
    QByteArray agreedKey;             // the key the cash register agreed with the scanner
    int agreementDataLength = 52;     // bytes of the QR code that carries the agreement, at most
                                      // what the barcode blocks hold
    QByteArray lastMCStatus = QByteArray::fromHex("010F0000");
    QList<QByteArray> statusesSent;   // every check status the scanner was given, in order
};

// Hexadecimal text ("0A 1B" or "0a1b", blanks anywhere) to bytes; nothing when the text is not
// whole pairs of digits.
std::optional<QByteArray> emuHexBytes(const QString &text);
