#pragma once

#include "Currency.h"
#include "EmuArchive.h"
#include "EmuPeripherals.h"
#include "EmuDeviceParams.h"
#include "EmuConnection.h"
#include "EmuFirmware.h"
#include "EmuService.h"
#include "IVelmoDispatch.h"
#include "MoCatalog.h"
#include "VelmoMembers.h"
#include "VelmoModelParams.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QStringList>
#include <QVariantMap>
#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// The emulated cash register that stands behind the driver control when no real driver is
// present. All driver objects of the process reach one "device world": devices at endpoints
// (a serial port number at a baud-rate code, a TCP address and port, or a port of a remote
// server). Tests script it and read its call log.

// Counts more into a counter of the device's state: it stays at the largest number it holds
// rather than overflow (no device lives to count that far, but a state read from disk may).
inline void countUp(int &counter, int by = 1)
{
    counter = int(std::min<qint64>(qint64(counter) + by, std::numeric_limits<int>::max()));
}

// Where a driver object's connection settings point.
struct VelmoEndpoint
{
    enum Kind { Serial, Tcp, Server };
    Kind kind = Serial;
    int comNumber = 1;
    int baudRate = 6; // baud-rate code, 6 = 115200
    QString host;     // TCP address or remote computer name
    int tcpPort = 0;

    static VelmoEndpoint serial(int comNumber, int baudRate) { return {Serial, comNumber, baudRate, {}, 0}; }
    static VelmoEndpoint tcp(const QString &address, int port) { return {Tcp, 0, 0, address, port}; }
    static VelmoEndpoint server(const QString &computer, int comNumber, int baudRate)
    {
        return {Server, comNumber, baudRate, computer, 0};
    }
    // Where a driver object's connection settings point: ConnectionType 0 a serial port, 1 and 2
    // a remote server's port, 6 TCP at host (the address, or the computer's name); other types
    // reach no device.
    static VelmoEndpoint fromSettings(int connectionType, int comNumber, int baudRate, const QString &host, int tcpPort);
    bool matches(const VelmoEndpoint &other) const;
    QString toString() const;
};

// One field of a device table: a string of up to size characters or an unsigned number of
// size bytes within [min, max].
struct VelmoField
{
    QString name;
    bool isString = false;
    int size = 1;
    quint32 min = 0;
    quint32 max = 255;
    QVariant initial; // QString or quint32

    // The value a text gives this field (QString or quint32); invalid when the field refuses it:
    // a string longer than size, or a number that is not unsigned decimal within [min, max].
    QVariant accept(const QString &text) const;
};

struct VelmoTable
{
    // The most a table has: its rows are numbered by a word, its fields by a byte.
    static constexpr int MaxRows = 0xFFFF;
    static constexpr int MaxFields = 0xFF;

    QString name;
    int rowCount = 1;
    QList<VelmoField> fields; // field n is fields[n - 1]
    QHash<quint64, QVariant> values; // (row, field) -> QString or quint32; absent: initial

    QVariant value(int row, int field) const;
    void setValue(int row, int field, const QVariant &value);
    bool contains(int row, int field) const
    {
        return row >= 1 && row <= rowCount && field >= 1 && field <= fields.size();
    }
};

struct VelmoModelParam
{
    QString description; // kept as the catalogue's msgid
    QVariant value; // bool for a capability flag, int for a number
    // The description as the driver answers it, in the program's language.
    QString shownDescription(int number) const;
};

struct VelmoFont
{
    int printWidth = 576; // dots
    int charWidth = 12;
    int charHeight = 24;
};

// One printed string, in order, with the print flags the caller had set. The lines of a fiscal
// document the device printed carry its number and fiscal sign.
struct VelmoPrinted
{
    int method = 0; // VelmoId of the printing method
    QString text;
    int font = 0;
    bool receipt = false; // UseReceiptRibbon
    bool journal = false; // UseJournalRibbon
    bool slip = false;    // UseSlipDocument
    bool carry = false;   // CarryStrings
    bool delayed = false; // DelayedPrint
    int documentNumber = 0; // 0: a line of no fiscal document
    quint32 fiscalSign = 0;
    bool documentStart = false; // the first line after a document ended: it begins another
};

// Output property values by member id: {{VelmoId::FNLifeState, 7}}.
using VelmoValues = QMap<int, QVariant>;

// One scripted answer of a method. Without runHandler the method's emulation is skipped:
// the call answers code and sets outputs. With runHandler the emulation runs and outputs
// (and code, when given) override what it did.
struct VelmoScriptStep
{
    int code = 0;
    VelmoValues outputs;
    bool runHandler = false;
    bool keepHandlerCode = true; // with runHandler: the code comes from the emulation
    QString description;         // empty: the usual text of the code
};

// One method call as the device world saw it (recorded only while the world records calls).
struct VelmoCall
{
    int method = -1; // VelmoId; -1 for an empty entry
    quint64 objectId = 0;
    QString device;                      // "" when the settings named no device
    QList<QPair<int, QVariant>> written; // properties the caller set since its previous call, in order
    QList<QPair<int, QVariant>> properties; // every property the caller ever set, value at the call
    int resultCode = 0;

    QString methodName() const;
    QList<int> writtenIds() const;
    QStringList writtenNames() const;
    // The value at the call of a property the caller set (invalid when it never did).
    QVariant input(int id) const;
};

class VelmoObject;

// A handler's view of the calling object's properties (typed: p.TableNumber(), p.setTagID(1)).
class VelmoProps : public VelmoPropertyAccessors<VelmoProps>
{
public:
    VelmoProps(VelmoObject &object, int method) : m_object(object), m_method(method) {}
    QVariant velmoGet(int id) const;
    void velmoSet(int id, const QVariant &value);
    // Order in which the caller last set two properties: true when a was set after b
    // (or b never was).
    bool setAfter(int a, int b) const;
    VelmoObject &object() { return m_object; }
    // The method being called (VelmoId): what the device prints is logged under it.
    int method() const { return m_method; }
    // Every value set through these back as it was before (a refused operation's outputs).
    void undo();

private:
    VelmoObject &m_object;
    int m_method;
    std::vector<std::pair<int, QVariant>> m_before; // each value set, as it was before its first set
};

// The fiscal storage (ФН). What it says about the cash register's registration, its shifts and
// its documents is its archive: the registration (or the last re-registration) is the last
// document of type 1 or 11, the last document is the archive's last, and the documents the OFD has
// not confirmed are those without its ticket. Only the shift (open, its number and receipts) is
// kept beside it, as the storage keeps it.
struct EmuFiscalStorage
{
    int lifeState = 3; // set up, fiscal mode open
    int currentDocument = 0;
    int documentData = 0;
    int warningFlags = 0;
    QString serial = QStringLiteral("9999078900001234");
    QDate expiration{2027, 12, 31};
    QString softVersion = QStringLiteral("fn v 2.13.1");
    int softType = 1;
    QString implementation = QStringLiteral("ФН-1.2");
    int documentSize = 0;
    int notificationSize = 0;
    int osuSupportStatus = 0;
    int resource5Year = 245000;
    int resource30Day = 4096;
    int markingFillPercentage = 0;
    bool sessionOpen = false;
    int sessionNumber = 0;  // the open shift, or the last one closed; 0 before the first
    int receiptNumber = 0;  // receipts of that shift
    EmuArchive documents; // by document number
    std::optional<int> reportBegun; // report type of a begun registration report

    // Registration reports a storage takes: the registration and its re-registrations.
    static constexpr int RegistrationLimit = 30;
    // The last document number a storage gives: the driver hands numbers out as integers. Past it
    // the storage is exhausted (EmulatedDevice::StorageExhausted).
    static constexpr int LastDocumentNumber = std::numeric_limits<int>::max();

    // Current documents (currentDocument) that a begin step starts.
    static constexpr int OpenSessionReport = 0x02;
    static constexpr int CloseSessionReport = 0x08;
    static constexpr int CloseFiscalModeReport = 0x10;
    static constexpr int CalculationStateReport = 0x17;

    bool fiscalModeOpen() const { return (lifeState & 0x07) == 0x03; }
    // Set up and not yet registered: only a registration report can be built.
    bool readyForRegistration() const { return (lifeState & 0x07) == 0x01; }
    int lastDocument() const { return documents.isEmpty() ? 0 : int(documents.lastKey()); }
    // Numbers of the registration and re-registration reports, in archive order.
    QList<int> registrations() const { return documents.registrations(); }
    // The registration in force (the last report of the list); nullptr before the first.
    const EmuDocument *registration() const;
    int freeRegistrations() const { return std::max(0, RegistrationLimit - int(registrations().size())); }
    // Documents the OFD has not confirmed, in archive order.
    QList<int> unconfirmed() const { return documents.unconfirmed(); }
    // The moment a document was made (its day and time of day); invalid for a number not archived.
    QDateTime moment(quint32 number) const;
    // When the open shift was opened, by its opening report; invalid while no shift is open (or
    // the archive holds no report of it).
    QDateTime sessionOpenedAt() const;
    // The shift a document was made in: from the shift's opening report to its closing report; 0
    // for a document made while no shift was open.
    int sessionOf(quint32 number) const;
    // The documents of a shift, by number: its opening report to its closing one (or the last).
    QList<int> sessionDocuments(int session) const;
    // The last shift closed (0 before the first): while a shift is open, the one before it.
    int lastClosedSession() const { return sessionOpen ? sessionNumber - 1 : sessionNumber; }
};

// One tag as the device took it: a value, or the tags of a structure (type 8).
struct EmuTag
{
    int number = 0;
    int type = 0;    // the TagType it came with
    QVariant value;  // quint32, QString, QDateTime, QByteArray or double, by type
    QList<EmuTag> children;

    // "1075 +79001112233", a structure as "1223{1075 1; 1026 Name}": for logs and tests.
    QString toString() const;
    // Structures nested in it: 0 for a value or an empty structure, 1 for one of values only.
    int nesting() const;
};

// One registered item of the open receipt with the tags bound to it.
struct EmuReceiptItem
{
    int checkType = 1; // as an item codes it: 1 sale .. 4 purchase return
    QString name;
    Currency price;
    double quantity = 1;
    Currency summ;
    int tax = 1;
    int paymentTypeSign = 4;
    int paymentItemSign = 1;
    int measureUnit = 0;
    int department = 0;
    QList<EmuTag> tags;
};

// A composite tag begun and not yet sent: its own entries in order, each a value tag or a
// structure begun inside it.
struct EmuStructure
{
    int number = 0;
    int parent = 0; // the structure it was begun in; 0 for a root
    QList<EmuTag> tags;
    QList<int> children;     // structure ids begun inside, in order
    QList<int> childAt;      // position in tags where each child goes
};

// The open receipt (or correction receipt) and the document being formed.
struct EmuReceipt
{
    bool open = false;
    int type = 0; // as opening codes it: 0 sale, 1 purchase, 2 sale return, 3 purchase return
    bool correction = false;
    bool correctionBegun = false; // a correction receipt of the separate build
    Currency total;
    QList<EmuReceiptItem> items;
    QList<EmuTag> tags;      // tags of the document being formed
    QList<EmuTag> lastTags;  // tags of the last document closed
    QMap<int, EmuStructure> structures; // begun and not yet sent, by TagID
    int nextStructure = 1;

    // Structures nested in one another at most (a root counts one): a deeper one is refused
    // (EmulatedDevice::TLVTooLarge), so that a tag sent from them stays one the state file's
    // reader takes, whose depth is bounded.
    static constexpr int MaxNesting = 256;

    // Back to no receipt, keeping the last document's tags and a begun correction receipt.
    void clear();
    // Drops the receipt or correction receipt being formed: nothing of it is archived or counted.
    void drop()
    {
        clear();
        correctionBegun = false;
    }
    // A receipt or a correction receipt is being formed: the document open, as every status and
    // every refusal sees it.
    bool forming() const { return open || correctionBegun; }
    // How deep the open structure of that id sits: 1 for a root, 0 for none; past MaxNesting (or
    // in a loop of structures begun in one another) MaxNesting + 1.
    int nesting(int id) const;
};

// Work with product marking codes: the code under check, what the fiscal storage and the marking
// server said about it, and the check results kept for the receipt.
struct EmuMarking
{
    int checkStatus = 1;        // MCCheckStatus: 1 nothing under check, 2 sent, 4 answer received
    int notificationStatus = 0; // MCNotificationStatus
    int commandFlags = 0x0F;    // MCCommandFlags: every marking command allowed
    int storageSize = 0;        // MCStorageSize: the notification storage below 50%
    bool serverOnline = true;   // the marking server answers a check
    QByteArray checkedCode;     // the code of the last check, until accepted or declined
    int checkingStatus = 0;     // KMServerCheckingStatus of that check
    QList<QByteArray> saved;    // accepted codes whose check results the receipt keeps
    int realizationCount = 0;   // codes in the sales notification being formed
};

// The cash register's own status as GetECRStatus and GetShortECRStatus answer it. The flag
// properties the driver reports come from the three flag words, bit by bit (see EmuStatus.cpp).
// What the status tells of the shift, the open receipt, the registrations and the document
// numbers comes from where they are kept (fn, receipt, printing), not from here.
struct EmuDeviceStatus
{
    int ecrMode = 4;
    int ecrAdvancedMode = 0;
    int ecrModeStatus = 0;
    // Firmware that writes format version 1.2, the version the device's table 17 is set to.
    QString ecrSoftVersion = QStringLiteral("C.3");
    int ecrBuild = 26137;
    QDate ecrSoftDate{2025, 11, 14};
    QString fmSoftVersion = QStringLiteral("C.3");
    int fmBuild = 26137;
    QDate fmSoftDate{2025, 11, 14};
    int logicalNumber = 1;
    int portNumber = 1;
    int freeRecordInFM = 2088;
    QDateTime clock;  // a fixed clock; invalid: the running one (EmulatedDevice::clock)
    int ecrFlags = 0x0293; // both ribbons, two decimals in prices, receipt sensor and lever
    int fmFlags = 0x03;    // both fiscal memories present; bit 6 (shift open) follows fn
    int fmFlagsEx = 0;
    int lastFMRecordType = 1;
    int skNOStatus = 0x0800; // SKNO in order
    // Short status.
    double batteryVoltage = 3.08;
    double powerSourceVoltage = 24.12;
    int previousECRMode = 0;
    int printerHeadTemperature = 27;
    int updateKeysResultCode = 254;
    int updateKeysStatus = 0;
    int lastPrintResult = 0;
    int fmResultCode = 0;
    int eklzResultCode = 0;
    // A test run (Test) prints until it is interrupted; the device reports mode 10 meanwhile.
    bool testRunning = false;
    int testRunPeriod = 0; // minutes between two test prints
};

// Cash and operation registers, by number; reading past the last answers 51. The extended cash
// registers (GetCashRegEx) are numbered 4096..4522; some of them count documents and hold whole
// numbers.
//
// What the device counts (kind: 0 sale, 1 purchase, 2 sale return, 3 purchase return, as a
// receipt's opening codes it): cash registers hold sums, operation registers counts of the same
// number. The registers below ShiftEnd count the shift, and the shift-closing report clears them;
// the cash in the drawer stays over shifts (unless table 1 field 2 says to zero it at the
// shift-closing report), as do the other registers and the non-clearable sums.
struct EmuRegisters
{
    QMap<int, Currency> cash;
    QMap<int, int> operation;
    QMap<int, Currency> cashEx;

    static constexpr int Departments = 0;  // + kind * 16 + department - 1: items of the shift
    static constexpr int Receipts = 64;    // + kind: receipts of the shift (their totals)
    static constexpr int Corrections = 68; // + kind: correction receipts of the shift
    static constexpr int CashIn = 72;      // cash put in during the shift
    static constexpr int CashOut = 73;     // cash paid out during the shift
    static constexpr int ShiftEnd = 74;
    static constexpr int CashInDrawer = 74; // a cash register only

    // The most a register, a receipt or an item holds: 2^40 - 1 kopecks.
    static constexpr Currency Capacity = Currency::fromRaw(((std::int64_t(1) << 40) - 1) * 100);
    // The non-clearable sums hold more: 2^56 - 1 kopecks.
    static constexpr Currency NonClearableCapacity = Currency::fromRaw(((std::int64_t(1) << 56) - 1) * 100);

    // Sums and counts of the shift back to zero.
    void clearShift();
};

// A fiscal document as its printed lines name it.
struct EmuDocumentMark
{
    int number = 0;
    quint32 fiscalSign = 0;
};

// The device's reports: shift-closing reports kept in its buffer (their printed lines) until
// printed from there.
struct EmuReports
{
    QList<QStringList> buffered;
    // The document of each report kept, in the same order (a state kept before they were noted has
    // none: those reports print without).
    QList<EmuDocumentMark> bufferedDocuments;
};

// Fonts, what was printed, the print buffer, document numbers, the port lock of a shared device
// and busy answers.
struct EmuPrinting
{
    QMap<int, VelmoFont> fonts; // by font number, 1..
    QList<VelmoPrinted> log;
    QStringList buffer;     // lines of the print buffer, oldest first
    int printedLines = 0;   // lines of the buffer already printed (delayed lines wait)
    int documentNumber = 0; // the last through document number given
    quint64 lockOwner = 0;  // the driver object holding the port lock, 0 when free
    int busyAnswers = 0;    // print calls still to answer "busy" (80) before printing again
    bool nonFiscalOpen = false; // a non-fiscal document opened and not closed yet
    QList<bool> cuts;       // every cut, in order; true for a partial one
    int fedLines = 0;       // lines fed by FeedDocument
    QStringList cliche;     // the header of a document (PrintCliche)
    QStringList trailer;    // the advertising text after a document (PrintTrailer, FinishDocument)
    QStringList journal;    // what the journal ribbon holds since it was last cleared
    // The last fiscal document as it was printed when made (also one made into the report buffer),
    // which its copy prints again: the paper is torn off, the device's memory keeps it.
    QStringList lastDocument;
    EmuDocumentMark lastDocumentMark;
    // A document ended after the last line printed (one the device made, a cut, a non-fiscal
    // document closed, the paper torn off): the next line printed begins another.
    bool documentEnded = true;
    // What was printed before the first line of the log is gone: torn off by hand, or the log
    // passed the lines it keeps.
    bool tornOff = false;

    // A line onto the paper (the log), beginning a document when the last one ended.
    void print(VelmoPrinted line);
    // The paper torn off: the log emptied, the next line begins a document.
    void tearOff();
    // Characters a line of the font holds on the paper (font 1's for a font the device lacks), as
    // the driver counts them: the print width over the character width.
    int lineLength(int font) const;
    // A text as the device prints it at that many characters a line: a line for each of its
    // lines, a line too long for the paper carried over onto the next. A tab blanks up to the
    // next tab stop (every TabWidth characters of the paper's line; one at the paper's edge ends
    // the line); any other control character prints nothing and takes no room. So every line it
    // gives holds only what is drawn, each character in its column.
    static QStringList wrapped(const QString &text, int length);
    static constexpr int TabWidth = 8;

    // Counts a document: after the largest number the count starts again from 1.
    void countDocument() { documentNumber = documentNumber < std::numeric_limits<int>::max() ? documentNumber + 1 : 1; }

    static constexpr int Busy = 80;
    static constexpr int PortLocked = -18;
    static constexpr int NoLine = 8;
};

// The graphics memory and the barcode data of the device, and what it printed from them.
struct EmuGraphics
{
    QMap<int, QByteArray> lines;    // extended graphics buffer, by line number 1..lineCount
    QMap<int, QByteArray> lines512; // graphics-512 buffer, by line number 1..lineCount
    QMap<int, QByteArray> blocks;   // two-dimensional barcode data, by block number 0..255
    int lineCount = 1200;           // lines of each graphics buffer
    QStringList printed;            // the graphics, lines and barcodes printed, in order

    // Two-dimensional barcode blocks: their count and the bytes each holds at most.
    static constexpr int BlockCount = 256;
    static constexpr int BlockSize = 64;
};

// One marking notification the fiscal storage keeps until the reader confirms it.
struct EmuNotification
{
    int number = 0;
    QByteArray data; // bytes 2 and 3: its CRC-16, little-endian
};

// The fiscal storage's exchange with the OFD and with the marking server, its notifications, and
// what a caller is reading out of it: a document as TLV, the archive, the notifications.
struct EmuFNExchange
{
    int infoExchangeStatus = 0;   // bit 1 (a message for the OFD) follows the documents waiting
    int messageState = 0;         // reading a message for the OFD
    // The OFD can be reached: a document gets its ticket as soon as it is made (the device
    // sends it on its own). Off, documents wait in the archive (EmulatedDevice::cutOffOFD).
    bool ofdOnline = true;
    int notificationState = 0;    // transfer of the notifications to the marking server
    int notificationFill = 0;     // percentage of the notification storage in use
    QList<EmuNotification> notifications; // in storage order
    int notificationBlockSize = 64;       // bytes per FNReadNotificationBlock
    // A notification's size is a word: no notification, block or read offset is larger.
    static constexpr int MaxNotificationSize = 0xFFFF;

    QList<QByteArray> tlvBlocks; // what FNReadFiscalDocumentTLV still hands out
    int readIndex = -1;          // notification being read (index), -1 before FNBeginReadNotifications
    int readOffset = 0;          // offset of the next block within it
    bool archiveBegun = false;
    QList<quint32> archiveItems; // documents read since FNBeginReadArchive

    // A notification of that number with size bytes of made-up content and a valid CRC.
    static QByteArray notificationData(int number, int size = 150);
};

// The device's network settings live in its tables 16 (Ethernet), 21 (ports and link kind)
// and 22 (Wi-Fi), as the programs read and write them.

class EmulatedDevice
{
public:
    // What the device calls itself (UDescription): the catalogue's msgid, answered in the
    // program's language (description()).
    static inline const QString Description = QStringLiteral(N_("ККТ (эмулятор)"));
    static QString description() { return MoCatalog::current().translate(Description); }

    QString name;
    QList<VelmoEndpoint> endpoints;
    QMap<int, VelmoModelParam> modelParams; // by number (ModelParam::)
    QMap<int, VelmoTable> tables;            // by device table number
    EmuFiscalStorage fn;
    EmuReceipt receipt;
    EmuMarking marking;
    EmuDeviceStatus status;
    EmuRegisters registers;
    EmuReports reports;
    EmuPrinting printing;
    EmuGraphics graphics;
    EmuFNExchange fnExchange;
    QHash<QByteArray, QByteArray> exchangeAnswers; // command bytes -> answer bytes
    int operatorNumber = 30;
    EmuService service;
    EmuScanner scanner;
    EmuPeripherals peripherals;
    EmuDeviceParams params;
    EmuConnection connection;
    EmuReceiptDB receiptDB;
    EmuFirmware firmware;
    QHash<int, QList<VelmoScriptStep>> scripts; // by method id

    void setModelParam(int number, const QVariant &value, const QString &description = {});
    // The model parameter value, or an invalid variant.
    QVariant modelParam(int number) const;
    VelmoTable *table(int number);
    // The device table behind a logical table number (18, 19, 24 through model parameters).
    int deviceTableNumber(int logical) const;
    // A field's value as the device reports it (ReadTable, the export, the table editor); invalid
    // when the table has no such field. Some fields tell what the fiscal storage holds and follow
    // it: in the storage's table (row 1) the taxpayer number, registration number, tax systems and
    // work modes of the registration in force (the table's own values while there is none) and the
    // storage's serial number; in the OFD exchange table the documents waiting and the last sent.
    QVariant tableValue(int table, int row, int field) const;
    // Writes a field from its text as WriteTable does: 0, 93 for a field the table lacks, 51 for a
    // value the field refuses, 94 for a field that follows the fiscal storage (unless the value
    // is the one it reports).
    int setTableValue(int table, int row, int field, const QString &text);
    static constexpr int FollowsStorage = 94;
    // The device's tables are numbered by a byte and hold at most this many fields of rows in all,
    // each of which the export writes and the table editor shows.
    static constexpr int MaxTable = 0xFF;
    static constexpr int MaxTableCells = 1 << 16;
    bool followsStorage(int table, int row, int field) const;
    // A field of row 1 of the fiscal storage parameters (logical table 18); invalid when absent.
    QVariant fsField(int field) const;
    QStringList printedTexts() const;
    // The device's paper (printing.log): it prints its own documents on the receipt ribbon, the
    // lines of a fiscal document with its number and fiscal sign (none for lines of no fiscal
    // document, such as the report without closing the shift).
    void printDocument(int method, const QStringList &lines, const EmuDocumentMark &document = {});
    // An archived document printed as its text (documentText) as it is made.
    void printArchived(int method, quint32 number);
    // The lines a fiscal document is printed with as it is made, kept for its copy.
    void keepForCopy(const QStringList &lines, const EmuDocumentMark &document);
    // The copy of the archive's last document (RepeatDocument): the document as it was printed,
    // under the mark of a copy; its text where the device keeps no print of it. False for an
    // empty archive.
    bool printCopy(int method);
    // What every document the device prints begins with: its title, the user, the device's serial
    // number and the moment; what a fiscal one ends with: its number and fiscal sign.
    QStringList paperHead(const QString &title, const QDateTime &moment) const;
    static QStringList paperEnd(const EmuDocumentMark &document);
    // A printed line "NAME: value".
    static QString paperLine(const char *name, const QString &value);
    // The title printed on a document of that type; the name of a calculation sign (tag 1054:
    // 1 sale, 2 sale return, 3 purchase, 4 purchase return).
    static QString documentTitle(int type);
    static QString operationName(int operationType);
    // The device's clock: status.clock when a test fixed it, else the computer's clock moved by
    // what SetDate/ConfirmDate and SetTime set. Setting it lets the clock run from that value.
    QDateTime clock() const;
    void setClock(const QDateTime &value);

    // Receipts and shifts can be made: there is no fiscal storage, or it is in fiscal mode.
    bool canWorkFiscally() const;
    // The shift has been open for more than 24 hours (mode 3): the storage refuses receipts; only
    // the shift-closing report is left to make.
    bool sessionExpired() const;
    // A document made at that moment would be dated before the archive's last one.
    bool beforeLastDocument(const QDateTime &moment) const;
    // What refuses making that many documents now: a clock set back before the archive's last
    // document (the date error), a storage whose document numbers run out before them (storage
    // exhausted); else 0. Every emulation that makes a document asks first.
    int documentError(int documents = 1) const;
    // The same for opening a shift with its report; also a storage whose shift numbers ran out.
    int openSessionError() const;
    // What refuses setting the clock to that moment: a date outside the device's (bad
    // parameters), or one before the archive's last document (the date error); else 0.
    int clockSetError(const QDateTime &moment) const;
    // What a receipt, a correction receipt or a cash operation needs before it starts: the storage
    // in fiscal mode and no other of its documents begun, a clock that runs after the last
    // document and a shift within its 24 hours. A closed shift is opened, as the device opens it
    // when the first operation starts, its report printed under the method. 0, or the code of the
    // refusal (nothing changed then).
    int beginSettlement(int method);
    // Cancels the document being formed: the receipt or correction receipt (nothing of it is
    // archived or counted) and a begun document of the storage.
    void cancelDocument();
    // A document of the archive as the device prints it and the driver shows it as text.
    QString documentText(quint32 number, bool showTags = false) const;
    // The storage's work that more than one method shares.
    // Archives a fiscal document under the next number, stamped with the device's clock and given
    // a fiscal sign; the through document number counts it and, while the OFD can be reached, it
    // is confirmed at once. Its maker prints it (printDocument). Gives the document as archived.
    const EmuDocument &addFiscalDocument(EmuDocument doc);
    // Opens the next shift with its report, printed under the method; closes the open one with its
    // report (which its callers print or keep in the report buffer).
    const EmuDocument &openSession(int method = VelmoId::OpenSession);
    const EmuDocument &closeSession();
    // The OFD can no longer be reached; the last `waiting` documents of the archive did not reach
    // it before (a test's way to documents waiting for the OFD).
    void cutOffOFD(int waiting = 0);
    // The OFD can be reached again: every document waiting gets its ticket.
    void reachOFD();
    // The service engineer puts a new fiscal storage in (with the next serial number), set up and
    // not yet registered; the device keeps the registration the old one held in its tables until
    // the new one is registered.
    void replaceFiscalStorage();

    // A cash register of the usual model, built from the parts below.
    static EmulatedDevice standard(const QString &name, const QList<VelmoEndpoint> &endpoints);

    // The parts of the usual model; each area adds its own.
    void addStandardModelParams();
    void addStandardTables();
    void addStandardNetworkTables();
    void addStandardFiscalTables();
    void addStandardFonts();
    void addStandardExchangeAnswers();
    void addStandardFiscalStorage();
    void addStandardFNExchange();
    void addStandardStatus();
    void addStandardRegisters();
    void addStandardService();
    void addStandardDeviceParams();
    void addStandardConnection();
    void addStandardReceiptDB();
    void addStandardFirmware();
    // A firmware update's status property as the driver reports it now; nullopt for any other id.
    std::optional<QVariant> firmwareStatus(int id);
    // Stand-ins for the tables below the last one that no program reads: a device numbers its
    // tables without gaps. Called after every area has added its tables.
    void addTableStandIns();

    // Status presets of the usual models.
    enum class StatusPreset {
        FiscalStorage, // a device with a fiscal storage (ModelParam::CapFN true), as standard()
        FiscalMemory,  // an older device with fiscal memory and ЭКЛЗ (CapFN false)
        Model254,      // model 254, which reports its key updates in the short status
    };
    void applyStatusPreset(StatusPreset preset);
    // Description of a device error code, as ReadErrorDescription answers it (in the program's
    // language, as every description the driver answers).
    static QString errorDescription(int code);

    // Result codes of the device's refusals that more than one area gives.
    static constexpr int FNOtherState = 2;       // "Другое состояние ФН"
    static constexpr int DateError = 7;          // "Неверные дата и/или время"
    static constexpr int TLVTooLarge = 16;       // "Превышение размеров TLV данных"
    static constexpr int StorageExhausted = 20;  // "Исчерпан ресурс хранения"
    static constexpr int ShiftExpired = 22;      // "Продолжительность смены более 24 часов"
    static constexpr int BadParameters = 51;     // "Некорректные параметры в команде"
    static constexpr int PaymentTooSmall = 69;   // "Сумма всех типов оплаты меньше итога чека"
    static constexpr int NotEnoughCash = 70;     // "Не хватает наличности в кассе"
    static constexpr int TotalOverflow = 72;     // "Переполнение итога чека"
    static constexpr int ReceiptOpen = 74;       // "Открыт чек - операция невозможна"
    static constexpr int NonCashAboveTotal = 77; // "Сумма безналичных оплат больше итога чека"
    static constexpr int WrongOperation = 94;    // "Некорректная операция"
    static constexpr int ProductOverflow = 96;   // "Переполнение при умножении"
    static constexpr int QuantityOverflow = 98;  // "Переполнение диапазона количества"
    static constexpr int RegisterOverflow = 102; // "Переполнение накопления в регистре"
    // The device could not keep what an operation did (the emulator's state could not be written).
    static constexpr int StorageFault = 3;       // "Отказ ФН"
};

using VelmoHandler = std::function<int(EmulatedDevice &device, VelmoProps &p)>;

// Method emulations, one per method; a method without one answers 0 and changes nothing.
// Define one in any .cpp of this folder:
//   VELMO_EMULATE(FNGetStatus) { p.setFNLifeState(3); return 0; }
// (the member must be in VelmoMembers.def; one emulation per method: see duplicateHandlers).
#define VELMO_EMULATE(Method)                                                                   \
    static int velmoEmulate_##Method(EmulatedDevice &device, VelmoProps &p);                   \
    [[maybe_unused]] static const bool velmoEmulateRegistered_##Method =                       \
        VelmoWorld::registerHandler(VelmoId::Method, &velmoEmulate_##Method);                  \
    static int velmoEmulate_##Method([[maybe_unused]] EmulatedDevice &device, [[maybe_unused]] VelmoProps &p)

class VelmoStateStore;

// The process-wide device world. Every member is safe to call from any thread.
class VelmoWorld
{
public:
    static VelmoWorld &instance();
    ~VelmoWorld();

    static bool registerHandler(int methodId, VelmoHandler handler);
    static bool hasHandler(const QString &method);
    // Methods with more than one emulation (only the first is used).
    static QStringList duplicateHandlers();

    // Back to one standard device "default" at COM1 (code 6), TCP 192.168.137.111:7778 and
    // the local server's COM1; empty log and scripts.
    void reset();
    void clear(); // no devices at all
    void addDevice(const EmulatedDevice &device);
    void removeDevice(const QString &name);
    QStringList deviceNames() const;

    // Locked access to a device ("" = "default"); f gets nullptr when there is none. What f
    // changes is kept like what a call changes.
    template <class F> auto withDevice(const QString &name, F &&f)
    {
        QMutexLocker lock(&m_mutex);
        Sync sync(*this);
        return f(deviceLocked(name));
    }
    // The same for the device at the endpoint a driver object's settings name.
    template <class F> auto withDeviceAt(const VelmoEndpoint &endpoint, F &&f)
    {
        QMutexLocker lock(&m_mutex);
        Sync sync(*this);
        return f(deviceAt(endpoint));
    }

    // One device for every program of the user, kept between starts in a database
    // (VelmoStateStore). Off in a world as made (so that a test has a device of its own); attached,
    // every operation of the world (a call, a property the driver keeps up to date, withDevice) is
    // one transaction: it waits for another program's operation, reads what another program
    // changed since, runs, writes what it changed, and ends: each program sees another's changes
    // at its next call. An operation whose write fails is undone in memory too (a call answers
    // EmulatedDevice::StorageFault, its outputs as they were) and told once; the next one tries
    // again. So is one that waited longer than VelmoStateStore::WaitMs for another program (told
    // naming it), and every operation while the database cannot be made at all (a full disk at the
    // first start) or was held at attachment: each tries to make or open it again.
    // A database that exists gives the devices; without one, the state file of the format before
    // beside it ("device.dat") is taken over and renamed "device.dat.imported-<date>-<time>", or
    // the database gets the devices as they are. A database that cannot be read or breaks the
    // device's rules is set aside beside itself and the world starts from the standard device (a
    // program running goes on with the device as it knew it, written at once); a folder that
    // cannot be written leaves the world in memory, with the devices kept there when they can be
    // read. Each is told through the problem handler.
    void attachStateFile(const QString &path);
    // The programs' start: the user's database.
    void attachUserStateFile();
    // $XDG_DATA_HOME/Morvantel/Velmo/emulator/device.db
    static QString userStateFile();
    void detachStateFile();
    QString stateFile() const; // empty while the world is kept in memory only
    // Tells the user of a state that cannot be read or written. Runs under the world's lock
    // and must not call the world. By default a message box shown on the user-interface thread
    // once the event loop runs, or a warning in a program without widgets.
    using ProblemHandler = std::function<void(const QString &message)>;
    void setProblemHandler(ProblemHandler handler);

    // Scripting of the device ("default" when not named), by method id (VelmoId::FNGetStatus);
    // an id that is not a method, or an output that is not a property, raises at once.
    void scriptResults(int method, const QList<int> &codes, const QString &device = {});
    void scriptStep(int method, const VelmoScriptStep &step, const QString &device = {});
    // The method's emulation runs and then these outputs override its values, once.
    void scriptOutputs(int method, const VelmoValues &outputs, const QString &device = {});
    void clearScripts();

    // The call log is kept only while recording is on (tests turn it on); off, a call costs
    // no memory. Turning it off drops the log.
    void setRecording(bool on);
    bool recording() const { return m_recording.load(std::memory_order_relaxed); }

    QList<VelmoCall> callLog() const;
    QList<int> callIds() const;
    QStringList callNames() const;
    // The last call of the method (of any method when -1); an empty entry when none.
    VelmoCall lastCall(int method = -1) const;
    QList<VelmoCall> calls(int method) const;
    void clearLog();

    QList<VelmoPrinted> printLog(const QString &device = {}) const;

    // ShowProperties runs this in place of the modal dialog when set (tests); it answers the
    // result code and may change the object's settings through setValue.
    using PropertiesHook = std::function<int(VelmoObject &object)>;
    void setShowPropertiesHook(PropertiesHook hook);
    PropertiesHook showPropertiesHook() const;

    // Runs on the caller's thread before every method call, outside the world's lock (tests):
    // a gate there holds a worker, or a loop on the user-interface thread, at a known call.
    using CallHook = std::function<void(int methodId)>;
    void setCallHook(CallHook hook);
    CallHook callHook() const;

    // Used by the driver objects.
    int call(VelmoObject &object, int methodId);
    // Logs a method the object answers itself, without a device.
    void logLocal(VelmoObject &object, int methodId, int code);
    // ResultCodeDescription of a code, in the program's language (the catalogue in force).
    static QString resultText(int code);
    // The text of a code of the device's own error table; empty for a code it does not have.
    static QString deviceErrorText(int code);
    // A property the driver keeps up to date on its own (a firmware update's status), as the
    // object's device reports it now; nullopt for the other properties or without a device.
    std::optional<QVariant> liveProperty(const VelmoObject &object, int id);
    static constexpr int NoConnection = -1;
    static constexpr int MaxLog = 20000;

private:
    VelmoWorld();
    EmulatedDevice *deviceLocked(const QString &name);
    EmulatedDevice *deviceAt(const VelmoEndpoint &endpoint);

    void appendLog(VelmoCall &&entry);

    // One operation on the devices, under the world's lock, with the database when attached: the
    // outermost one begins its transaction and brings the devices up to date, and at its end
    // writes what changed.
    class Sync
    {
    public:
        explicit Sync(VelmoWorld &world);
        ~Sync();
        Sync(const Sync &) = delete;
        Sync &operator=(const Sync &) = delete;
        // Ends the operation before its scope does: whether what it did is kept (it was undone
        // when not).
        bool finish();

    private:
        VelmoWorld &m_world;
        bool m_active = false;
        bool m_finished = false;
        bool m_kept = true;
    };
    void beginSync();
    bool endSync();
    // The devices the database holds, with what tests keep in the devices of the same names.
    void adopt(std::vector<EmulatedDevice> &&devices);
    // What tests keep in the devices of the same names, carried into these.
    void keepTransients(std::vector<EmulatedDevice> &devices) const;
    // The attached database opened or made, with the devices it holds or a state file of the
    // format before, at attachment and at every operation until that goes through.
    void openAttached();
    // The operation cannot be kept: the reason, or who holds the database when `busy`.
    void notKept(const QString &reason, bool busy = false);
    // Another program has the database open through a log or index no longer beside it (or this
    // one does, and another has it open too): the reason names both.
    void openElsewhere(const QString &reason);
    // A database that cannot be read: set aside, or the world goes on in memory when it cannot be.
    void damaged(const QString &reason, bool atStart);
    // At the first start on a database: the devices of the state file of the format before.
    bool takeOver();
    // A folder or database that cannot be written: the devices it holds (or the state file of the
    // format before holds), in memory.
    void readOnly(std::vector<EmulatedDevice> &&devices, const QString &reason, bool fileReadOnly);
    void problem(const QString &message);
    static std::vector<EmulatedDevice> standardDevices();

    mutable QRecursiveMutex m_mutex;
    std::atomic<bool> m_recording{false};
    std::vector<EmulatedDevice> m_devices;
    QList<VelmoCall> m_log;
    PropertiesHook m_propertiesHook;
    CallHook m_callHook;
    // Spares the calls the lock and the copy while no hook is set.
    std::atomic<bool> m_hasCallHook{false};
    ProblemHandler m_problemHandler;
    std::unique_ptr<VelmoStateStore> m_store; // null: in memory only
    std::vector<EmulatedDevice> m_saved;      // the devices as last read or written
    bool m_writeDue = false;                  // written whole at the end of the operation
    bool m_attachPending = false;             // the attached database is still to be opened or made
    bool m_attaching = false;                 // in attachStateFile
    bool m_takenOver = false;                 // the state file of before, retired once written
    QString m_unkept;                         // why the operation cannot be kept
    bool m_unkeptBusy = false;                // another program holds the database (m_unkept names it)
    bool m_unkeptTold = false;                // since the last operation kept
    bool m_busyTold = false;                  // since the last operation kept
    int m_refusedWith = EmulatedDevice::StorageFault; // what an operation not kept answers
    int m_syncDepth = 0;
};

// The emulated driver control object.
class VelmoObject : public IVelmoDispatch
{
public:
    VelmoObject();

    QVariant getProperty(const QString &name) const override;
    void setProperty(const QString &name, const QVariant &value) override;
    int invoke(const QString &method) override;

    quint64 id() const { return m_id; }
    VelmoEndpoint endpoint() const;

    // Direct access by member id, for the device world.
    QVariant value(int id) const { return m_values[id]; }
    void setValue(int id, const QVariant &value);
    quint64 writeSequence(int id) const { return m_writeSeq[id]; }
    // Counts as set now (for which-was-set-last rules) without being a caller's write.
    void touch(int id);
    QList<QPair<int, QVariant>> takeWritten();
    QList<QPair<int, QVariant>> snapshot() const;
    // The table editor of that device opens once the call that asked for it has left the world
    // (a modal window must not hold the world's lock).
    void requestTablesEditor(const QString &device) { m_tablesEditor = device; }

private:
    void showTablesEditor(const QString &device);

    const VelmoMember &property(const QString &name) const;

    quint64 m_id;
    std::vector<QVariant> m_values;
    std::vector<quint64> m_writeSeq;
    quint64 m_seq = 0;
    QList<QPair<int, QVariant>> m_written; // kept only while the world records calls
    QList<int> m_everWritten;
    QString m_tablesEditor;
};
