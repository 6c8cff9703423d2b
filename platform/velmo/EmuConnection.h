#pragma once

#include "Currency.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// The exchange parameters the cash register keeps for one of its interfaces.
struct EmuExchangeParams
{
    int baudRate = 6; // baud-rate code
    int timeout = 100;
    int tcpPort = 7778;
};

// A logical device: a named connection profile (port, speed, computer, time-out).
struct EmuLogicalDevice
{
    int number = 0;
    QString name;
    int comNumber = 1;
    int baudRate = 6;
    QString computerName;
    int timeout = 100;
};

// The link to the cash register: its interfaces' exchange parameters, the logical devices and
// the active one, and the remote server the driver talks through.
struct EmuConnection
{
    QMap<int, EmuExchangeParams> exchange; // by interface number (0 RS-232 .. 128 TCP socket)
    QList<EmuLogicalDevice> logicalDevices; // in the order they were added
    int activeLD = 0;                       // number of the active one, 0 when none
    int nextLDNumber = 1;
    bool serverConnected = false;
    int adminUnlocks = 0;                   // ports released by an administrator

    const EmuLogicalDevice *findLD(int number) const;
    EmuLogicalDevice *findLD(int number);
};

// One fiscal document of the receipt database, as the driver shows it.
struct EmuDBDocument
{
    int number = 0;
    int session = 1;
    int type = 1;      // 1 sale, 2 purchase, 3 sale return, 4 purchase return; 0 for any other document
    QDateTime date;    // the day, at midnight
    QDateTime time;    // the time of day, on the driver's day zero
    QString fiscalSign;
    Currency summ;
    QString text;      // the document as printed, lines separated by "\n"
};

// The receipt database the driver keeps in files: the documents of the fiscal storage's archive
// (EmulatedDevice::fn), and a walk through one shift's documents.
struct EmuReceiptDB
{
    QList<int> query; // document numbers of the queried shift
    int cursor = 0;   // next one of query to hand out

    static constexpr int NotFound = -40;
    static constexpr int EndOfList = -41;
};
