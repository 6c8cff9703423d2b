#pragma once

#include "untRegParams.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The customer edition's text files: the device parameters and the reports the wizard writes,
// and the registration parameters it reads. Written files are Windows-1251 with CR LF after
// every line; key lines are key, ": ", value.

struct TQ8KKTParamsRec
{
    QString FactoryCode;
    QString KKTSerial;
    QString KKTModel;
    QString FNSerial;
    QString FNModel;
    QString KKTModelNumber;
    QString AutomatNumber;
};

struct TQ8CloseFNRec
{
    QString UserName;
    QString Address;
    QString PayPlace;
    QString INN;
    QString RNM;
    QString KKTSerial;
    qint32 FFD = 0;
    qint32 SessionNumber = 0;
    QString Cashier;
    QString CashierINN;
    QString FNSerial;
    QDateTime DateTime;
    qint32 DocNumber = 0;
    QString FiscalSign;
};

// What the program writes for the tax authority's site and the receipts' sender address.
extern const QString Q8TaxOfficeURL;
extern const QString Q8SenderEmail;

// A file's lines: text with a UTF-8 or UTF-16 byte-order mark in that encoding, any other in
// Windows-1251; lines end at CR LF, LF or CR.
QStringList Q8Lines(const QByteArray &Data);

// The value of the first line that begins with Key and ":" in any letter case; one blank after
// the colon is dropped. Raises "Не найден атрибут файла: " + Key when no line has it.
QString GetValue(const QStringList &Lines, const QString &Key);
// True exactly when the trimmed value is "1".
bool GetFlag(const QStringList &Lines, const QString &Key);
// The trimmed value as a 32-bit number; raises "Некорректное значение атрибута файла..." when
// it is not one.
qint32 GetNumber(const QStringList &Lines, const QString &Key);
// A tax-system code 0..5 as a mask with that bit set; raises for any other number.
quint8 GetTaxSystem(const QStringList &Lines, const QString &Key);

// Fills the registration parameters from the customer's file, key by key; a missing or bad
// key ends the load with its message (the fields read before it keep their new values).
void LoadRegParamsQ8(TRegParams &Params, const QString &FileName);
void LoadRegParamsQ8(TRegParams &Params, const QStringList &Lines);

// The three report files, each replacing an existing file.
QByteArray KKTParamsQ8(const TQ8KKTParamsRec &Rec);
QByteArray CloseFNQ8(const TQ8CloseFNRec &Rec);
QByteArray RegParamsQ8(const TRegParams &Params);
void SaveKKTParamsQ8(const TQ8KKTParamsRec &Rec, const QString &FileName);
void SaveCloseFNQ8(const TQ8CloseFNRec &Rec, const QString &FileName);
void SaveRegParamsQ8(const TRegParams &Params, const QString &FileName);

// "yyyymmdd_TT_factory_serial.txt"; document types 1 registration, 2 re-registration,
// 3 archive closing, 4 device parameters.
QString Q8FileName(int DocType, const QString &Serial, const QDateTime &DateTime, const QString &FactoryCode);

// "1" or "0".
QString FlagText(bool Value);
// "0".."5" of the lowest set bit among bits 0..5; empty when none is set.
QString TaxSystemCode(quint8 TaxSystem);
