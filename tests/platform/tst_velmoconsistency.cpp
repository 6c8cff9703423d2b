/*
 * Drives an emulated cash register through sequences of driver calls and hand-made changes, and
 * checks after each step that DeviceAgreement finds no disagreement and that refused calls leave
 * its summary unchanged. run maps each Op to TVelmo calls, or to a change made on the
 * EmulatedDevice through VelmoWorld. afterEveryOperation replays tables of Op lists and compares
 * the final summary text. Other tests cover receipt sums and registers, storage table fields that
 * refuse writes, number checks on registration reports, table import, and exports onto a full
 * disk. init resets the world before every row, so no row sees another's device state.
 */
#include "DeviceAgreement.h"
#include "FileSizeLimit.h"
#include "Velmo.h"
#include "VelmoEmulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The emulated cash register is one device: after every operation, what its tables, its status,
// its fiscal storage and its archive say about its registration, shift, receipt and documents
// fits together, and each operation shows in all of them.

namespace {

// What a test does to the device: driver calls, or what a service engineer does by hand.
enum Op {
    // refused() tests op >= ReceiptRefused, so every operation expected to succeed must stay above
    // ReceiptRefused and every refusal below it. The values are stored as int in the data rows and
    // printed in failure messages.
    OpenSession,
    CloseSession,
    Receipt,      // an item, paid in cash: the receipt closed
    OpenReceipt,  // an item, and the receipt left open
    CancelReceipt,
    CorrectionReceipt,
    ZReportInBuffer,
    SettlementReport,
    Reregistration,
    CloseArchive,
    Registration,           // the first one, of a storage not yet registered
    NewStorageRegistration, // a re-registration with a storage put in for the old one
    ReplaceStorage,         // by hand: the old storage out, a new one in
    CutOffOFD,              // the OFD can no longer be reached
    ReachOFD,               // and again
    StartCorrection,   // a correction receipt begun, not built
    CorrectionByItems, // a correction receipt opened, an item, closed
    CancelInStorage,   // the storage's document cancelled
    ResetStorage,      // the storage's state reset
    RebootDevice,
    ResetDevice,
    CashIn,
    ResetSummary,      // general clearing
    ClockBack,         // by hand: the clock a day before the last document
    DaysLater,         // by hand: the clock two days on
    // Refused (where the storage is not in fiscal mode, in the state the operations before left):
    // the device stays as it was.
    ReceiptRefused,
    OpenSessionRefused,
    SettlementReportRefused,
    CloseSessionRefused,
    CashOutRefused,        // more than the drawer holds
    ReregistrationRefused,
    ResetSummaryRefused,
    SetDateBackRefused,    // a date before the last document
};

// The numbers register_ writes for every registration and re-registration; Reregistered builds the
// expected summary text from them.
const QString NewINN = QStringLiteral("500100732259");
const QString NewRNM = QStringLiteral("0000000002032211");

// Only sets the registration fields on the driver and calls nothing on the device, so a refusal
// can only come from the report calls made afterwards. Report type 2, the re-registration, gets
// reason code 3; types 0 and 1 get 1.
void register_(TVelmo &v, int reportType)
{
    v.setINN(NewINN);
    v.setKKTRegistrationNumber(NewRNM);
    v.setTaxType(0x21);
    v.setWorkMode(0x08);
    v.setRegistrationReasonCode(reportType == 2 ? 3 : 1);
    v.setReportTypeInt(reportType);
}

// Adds one line of 2 at 25 units to department 3 and returns FNOperation's code. The 50 units that
// receiptCounted expects in the department register come from 25 × 2.
int addItem(TVelmo &v)
{
    v.setCheckType(1);
    v.setPrice(Currency::fromUnits(25));
    v.setQuantity(2);
    v.setTax1(1);
    v.setSumm1Enabled(false);
    v.setDepartment(3);
    return v.FNOperation();
}

// Pays in cash and by card, nothing in the other kinds.
void pay(TVelmo &v, int cash, int card)
{
    // Clears payment kinds 3 to 16 through member-function pointers, so sums left on the driver by
    // an earlier call cannot join this payment.
    for (auto setter : {&TVelmo::setSumm3, &TVelmo::setSumm4, &TVelmo::setSumm5, &TVelmo::setSumm6,
                        &TVelmo::setSumm7, &TVelmo::setSumm8, &TVelmo::setSumm9, &TVelmo::setSumm10,
                        &TVelmo::setSumm11, &TVelmo::setSumm12, &TVelmo::setSumm13, &TVelmo::setSumm14,
                        &TVelmo::setSumm15, &TVelmo::setSumm16})
        (v.*setter)(Currency());
    v.setSumm1(Currency::fromUnits(cash));
    v.setSumm2(Currency::fromUnits(card));
    v.setTaxType(1);
}

// Pays exactly the 50 of addItem's line, 30 in cash and 20 by card, so no change is due, then
// closes the receipt.
int closeReceipt(TVelmo &v)
{
    pay(v, 30, 20);
    return v.FNCloseCheckEx();
}

// The operation's driver calls; the first code that is not 0 (0 when all succeed).
int run(TVelmo &v, Op op)
{
    // Applies a hand-made change directly to the emulated device. It always answers 0, so such
    // operations count as succeeded and are never refusals.
    auto onDevice = [](auto f) {
        VelmoWorld::instance().withDevice({}, [&](EmulatedDevice *d) { f(*d); });
        return 0;
    };
    switch (op) {
    // A refused variant shares its driver calls with the succeeding one; only the expectation
    // checked in afterEveryOperation differs.
    case OpenSession:
    case OpenSessionRefused: return v.OpenSession();
    // A shift is closed by the report with clearing; in the rows this adds one document, for
    // example 5 to 6 after an opened shift.
    case CloseSession: return v.PrintReportWithCleaning();
    case Receipt:
    case ReceiptRefused:
        // Returns at the first failing call, so a refused item never reaches the close.
        if (const int code = addItem(v))
            return code;
        return closeReceipt(v);
    case OpenReceipt: return addItem(v);
    case CancelReceipt: return v.SysAdminCancelCheck();
    case CorrectionReceipt:
        // The correction is begun before its fields are set and it is built with 10 units in
        // Summ1. In its row this opens shift 2 and gives 6 documents: 4, plus the opening, plus
        // the correction.
        if (const int code = v.FNBeginCorrectionReceipt())
            return code;
        v.setCorrectionType(0);
        v.setCalculationSign(1);
        v.setTaxType(1);
        v.setSumm1(Currency::fromUnits(10));
        return v.FNBuildCorrectionReceipt2();
    case StartCorrection: return v.FNBeginCorrectionReceipt();
    case CorrectionByItems:
        // Check type 0 is set only for opening the correction; addItem sets check type 1 again for
        // the line.
        v.setCheckType(0);
        if (const int code = v.FNOpenCheckCorrection())
            return code;
        if (const int code = addItem(v))
            return code;
        return closeReceipt(v);
    case CancelInStorage: return v.FNCancelDocument();
    case ResetStorage:
        v.setRequestType(0);
        return v.FNResetState();
    case RebootDevice: return v.RebootKKT();
    case ResetDevice: return v.ResetECR();
    case CashIn:
        v.setSumm1(Currency::fromUnits(15));
        return v.CashIncome();
    // A billion units is far more than the 15 that CashIn puts in within the row that uses this,
    // so the cash-out has to be refused.
    case CashOutRefused:
        v.setSumm1(Currency::fromUnits(1000000000));
        return v.CashOutcome();
    case ResetSummary:
    case ResetSummaryRefused: return v.ResetSummary();
    case CloseSessionRefused: return v.PrintReportWithCleaning();
    case ClockBack:
        // Puts the clock one day before the moment the storage records for its last document, so
        // anything dated now would come before that document.
        return onDevice([](EmulatedDevice &d) { d.setClock(d.fn.moment(quint32(d.fn.lastDocument())).addDays(-1)); });
    case DaysLater: return onDevice([](EmulatedDevice &d) { d.setClock(d.clock().addDays(2)); });
    case SetDateBackRefused: {
        // The status gives the last document's number and the lookup gives its date. Only
        // SetDate's code is returned, so the codes of the two lookups are not checked.
        v.FNGetStatus();
        v.setDocumentNumber(v.DocumentNumber());
        v.FNFindDocument();
        v.setDate(v.Date().addDays(-1));
        return v.SetDate();
    }
    // In its row this closes the shift and adds one document, 6 to 7, just as CloseSession does.
    case ZReportInBuffer: return v.PrintZReportInBuffer();
    case SettlementReport:
    // Adds one document without opening a shift: 4 to 5 in its row.
    case SettlementReportRefused: return v.FNBuildCalculationStateReport();
    case Reregistration:
    case ReregistrationRefused:
        // In its row the count of registrations goes from 1 to 2 and the summary takes NewINN and
        // NewRNM.
        register_(v, 2);
        if (const int code = v.FNBeginRegistrationReport())
            return code;
        return v.FNBuildReregistrationReport();
    case CloseArchive: return v.FNCloseFiscalMode();
    case Registration:
    case NewStorageRegistration:
        // Registration uses report type 0 and NewStorageRegistration type 1; both are built by
        // FNBuildRegistrationReport.
        register_(v, op == Registration ? 0 : 1);
        if (const int code = v.FNBeginRegistrationReport())
            return code;
        return v.FNBuildRegistrationReport();
    case ReplaceStorage: return onDevice([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
    case CutOffOFD: return onDevice([](EmulatedDevice &d) { d.cutOffOFD(); });
    case ReachOFD: return onDevice([](EmulatedDevice &d) { d.reachOFD(); });
    }
    // Reached only for an int that names no Op; -1 is non-zero, so a row asking for success fails
    // there.
    return -1;
}

// Relies on the enum's order: every value from ReceiptRefused onward is expected to answer
// non-zero and change nothing.
bool refused(Op op)
{
    return op >= ReceiptRefused;
}

// Summary text for the registration the device starts with. The storage replaced row shows the
// same numbers with registrations 0, because the table keeps the old storage's values.
const QString Registered = QStringLiteral("registrations 1 INN 7707083893 RNM 0000000001023748");
const QString Reregistered = QStringLiteral("INN %1 RNM %2").arg(NewINN, NewRNM);

} // namespace

// Each test makes its own TVelmo on top of the world that init has just reset.
class tst_VelmoConsistency : public QObject
{
    Q_OBJECT

    VelmoWorld &world() { return VelmoWorld::instance(); }

    // Runs f on the emulated device and returns what f returns, for tests that change the device
    // by hand outside run.
    template <class F> auto device(F &&f)
    {
        return world().withDevice({}, [&](EmulatedDevice *d) { return f(*d); });
    }

private Q_SLOTS:
    // QTest calls this before every test function and every data row, so each one starts from the
    // default classes and a fresh world.
    void init()
    {
        VelmoClassRegistry::restoreDefaults();
        world().reset();
    }

    // Each row holds Op values as int and the summary expected after all of them. From as made
    // (shift 1 closed, 1 receipt, 4 documents), opening a shift adds a document and restarts the
    // receipt count at 0; each closed receipt and each shift close adds one more. Two receipts and
    // a close give 5, 6, 7, then 8.
    void afterEveryOperation_data()
    {
        QTest::addColumn<QList<int>>("ops");
        QTest::addColumn<QString>("state");
        QTest::newRow("as made") << QList<int>{} << "fiscal shift 1 closed receipts 1, documents 4 waiting 0, " + Registered;
        QTest::newRow("shift opened") << QList<int>{OpenSession}
                                      << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered;
        QTest::newRow("shift opened and closed")
            << QList<int>{OpenSession, CloseSession} << "fiscal shift 2 closed receipts 0, documents 6 waiting 0, " + Registered;
        QTest::newRow("a receipt opens the shift")
            << QList<int>{Receipt} << "fiscal shift 2 open receipts 1, documents 6 waiting 0, " + Registered;
        QTest::newRow("two receipts, shift closed")
            << QList<int>{Receipt, Receipt, CloseSession}
            << "fiscal shift 2 closed receipts 2, documents 8 waiting 0, " + Registered;
        // The forming suffix shows while a receipt is open; the document count stays at 5 because
        // nothing has been archived yet.
        QTest::newRow("receipt left open")
            << QList<int>{OpenSession, OpenReceipt}
            << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered + ", forming 04h";
        QTest::newRow("a receipt begun opens the shift")
            << QList<int>{OpenReceipt} << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered + ", forming 04h";
        QTest::newRow("receipt cancelled")
            << QList<int>{OpenReceipt, CancelReceipt} << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered;
        QTest::newRow("receipt cancelled in the storage")
            << QList<int>{OpenReceipt, CancelInStorage} << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered;
        QTest::newRow("storage's state reset, the next receipt new")
            << QList<int>{OpenReceipt, ResetStorage, Receipt}
            << "fiscal shift 2 open receipts 1, documents 6 waiting 0, " + Registered;
        QTest::newRow("correction receipt")
            << QList<int>{CorrectionReceipt} << "fiscal shift 2 open receipts 1, documents 6 waiting 0, " + Registered;
        QTest::newRow("correction receipt of items")
            << QList<int>{CorrectionByItems, Receipt} << "fiscal shift 2 open receipts 2, documents 7 waiting 0, " + Registered;
        // While a correction is begun, a receipt, a shift close, a re-registration and a general
        // clearing are each refused, and the summary keeps its forming 14h suffix.
        QTest::newRow("correction being formed")
            << QList<int>{StartCorrection, ReceiptRefused, CloseSessionRefused, ReregistrationRefused, ResetSummaryRefused}
            << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered + ", forming 14h";
        QTest::newRow("correction dropped by a restart")
            << QList<int>{StartCorrection, RebootDevice} << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered;
        QTest::newRow("correction dropped by a reset")
            << QList<int>{StartCorrection, ResetDevice} << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered;
        QTest::newRow("correction cancelled in the storage")
            << QList<int>{StartCorrection, CancelInStorage, CloseSession}
            << "fiscal shift 2 closed receipts 0, documents 6 waiting 0, " + Registered;
        QTest::newRow("cash put in opens the shift")
            << QList<int>{CashIn, CashOutRefused} << "fiscal shift 2 open receipts 0, documents 5 waiting 0, " + Registered;
        // Re-registration and general clearing are refused while a shift is open. ResetSummary
        // succeeds only after CloseSession and adds no document: 5 at the opening, 6 for the
        // receipt, 7 at the close.
        QTest::newRow("no re-registration or general clearing in a shift")
            << QList<int>{Receipt, ReregistrationRefused, ResetSummaryRefused, OpenReceipt, ResetSummaryRefused,
                          CancelReceipt, CloseSession, ResetSummary}
            << "fiscal shift 2 closed receipts 1, documents 7 waiting 0, " + Registered;
        QTest::newRow("no shift to close") << QList<int>{CloseSessionRefused}
                                           << "fiscal shift 1 closed receipts 1, documents 4 waiting 0, " + Registered;
        // Setting the date back is refused both before and after the clock goes back. Once the
        // clock is behind, receipts, opening a shift and the settlement report are refused too,
        // and no count changes.
        QTest::newRow("clock set back")
            << QList<int>{SetDateBackRefused, ClockBack, ReceiptRefused, OpenSessionRefused, SettlementReportRefused,
                          SetDateBackRefused}
            << "fiscal shift 1 closed receipts 1, documents 4 waiting 0, " + Registered;
        QTest::newRow("clock set back in a shift")
            << QList<int>{Receipt, ClockBack, ReceiptRefused, CloseSessionRefused}
            << "fiscal shift 2 open receipts 1, documents 6 waiting 0, " + Registered;
        // After two days the open shift refuses receipts but can still be closed. Documents: 5 at
        // the opening, 6 for the receipt, 7 at the close, 8 when shift 3 opens, 9 for its receipt.
        QTest::newRow("shift over 24 hours")
            << QList<int>{Receipt, DaysLater, ReceiptRefused, CloseSession, Receipt}
            << "fiscal shift 3 open receipts 1, documents 9 waiting 0, " + Registered;
        QTest::newRow("shift closed into the buffer")
            << QList<int>{Receipt, ZReportInBuffer} << "fiscal shift 2 closed receipts 1, documents 7 waiting 0, " + Registered;
        QTest::newRow("settlement-state report")
            << QList<int>{SettlementReport} << "fiscal shift 1 closed receipts 1, documents 5 waiting 0, " + Registered;
        QTest::newRow("re-registration")
            << QList<int>{Reregistration}
            << "fiscal shift 1 closed receipts 1, documents 5 waiting 0, registrations 2 " + Reregistered;
        QTest::newRow("archive closed")
            << QList<int>{CloseArchive, ReceiptRefused, OpenSessionRefused, SettlementReportRefused}
            << "closed shift 1 closed receipts 1, documents 5 waiting 0, " + Registered;
        // With a new storage the mode shows new and every count is 0, while the INN and RNM of the
        // old registration remain.
        QTest::newRow("storage replaced")
            << QList<int>{CloseArchive, ReplaceStorage, ReceiptRefused, OpenSessionRefused}
            << "new shift 0 closed receipts 0, documents 0 waiting 0, registrations 0 INN 7707083893 RNM 0000000001023748";
        // Documents count from the new storage: 1 for the registration, 2 for shift 1's opening, 3
        // for the receipt.
        QTest::newRow("new storage registered")
            << QList<int>{CloseArchive, ReplaceStorage, NewStorageRegistration, Receipt}
            << "fiscal shift 1 open receipts 1, documents 3 waiting 0, registrations 1 " + Reregistered;
        // The storage is replaced without closing the archive first; the registration is its only
        // document, and the shift stays 0.
        QTest::newRow("first registration")
            << QList<int>{ReplaceStorage, Registration}
            << "fiscal shift 0 closed receipts 0, documents 1 waiting 0, registrations 1 " + Reregistered;
        // The three documents made after the cut, the opening, the receipt and the report, stay
        // waiting.
        QTest::newRow("documents wait for the OFD")
            << QList<int>{CutOffOFD, Receipt, SettlementReport}
            << "fiscal shift 2 open receipts 1, documents 7 waiting 3, " + Registered;
        // After ReachOFD, a settlement report leaves nothing waiting.
        QTest::newRow("the OFD reached again")
            << QList<int>{CutOffOFD, Receipt, ReachOFD, SettlementReport}
            << "fiscal shift 2 open receipts 1, documents 7 waiting 0, " + Registered;
    }

    // The device must agree with itself before any operation. Afterwards a refused op must answer
    // non-zero and leave the summary as it was, and any other op must answer 0. Only the final
    // summary is compared with the row.
    void afterEveryOperation()
    {
        QFETCH(QList<int>, ops);
        QFETCH(QString, state);
        TVelmo v;
        QCOMPARE(DeviceAgreement::disagreements(v), QStringList());
        for (int op : ops) {
            // Taken before every op but compared only for refused ones.
            const QString before = DeviceAgreement::summary(v);
            const int code = run(v, Op(op));
            QVERIFY2(refused(Op(op)) ? code != 0 : code == 0, qPrintable(QStringLiteral("operation %1: %2").arg(op).arg(code)));
            if (refused(Op(op)))
                QCOMPARE(DeviceAgreement::summary(v), before);
            const QStringList disagreements = DeviceAgreement::disagreements(v);
            QVERIFY2(disagreements.isEmpty(),
                     qPrintable(QStringLiteral("after operation %1: %2").arg(op).arg(disagreements.join(QStringLiteral("; ")))));
        }
        QCOMPARE(DeviceAgreement::summary(v), state);
    }

    // A receipt shows in the registers of its department and in the non-clearable sums of its
    // payment kinds; change is given from the cash.
    void receiptCounted()
    {
        TVelmo v;
        // Collects four values in a fixed order: the non-clearable cash and card sums for check
        // type 1, cash register 2, and the operation register, read while the register number is
        // still 2.
        auto sums = [&] {
            QList<Currency> list;
            v.setCheckType(1);
            v.FNGetNonClearableSummEx();
            list << v.Summ1() << v.Summ2();
            v.setRegisterNumber(2); // sales in department 3
            v.GetCashReg();
            list << v.ContentsOfCashRegister();
            v.GetOperationReg();
            list << Currency::fromUnits(v.ContentsOfOperationRegister());
            return list;
        };
        const QList<Currency> before = sums();
        QCOMPARE(addItem(v), 0);
        // 60 paid against the 50 of the line, so 10 of the cash comes back.
        pay(v, 40, 20); // 10 of the cash back as change
        QCOMPARE(v.FNCloseCheckEx(), 0);
        QCOMPARE(v.Change(), Currency::fromUnits(10));
        const QList<Currency> after = sums();
        // The cash sum grows by 30, the 40 paid less the 10 given back; card by 20; the department
        // register by 50; and the operation register by 1 for this single receipt.
        QCOMPARE(after[0] - before[0], Currency::fromUnits(30));
        QCOMPARE(after[1] - before[1], Currency::fromUnits(20));
        QCOMPARE(after[2] - before[2], Currency::fromUnits(50));
        QCOMPARE(after[3] - before[3], Currency::fromUnits(1));
    }

    // The storage's table shows the registration in force: a program cannot write another one
    // into it, and a storage not yet registered takes what the device is told.
    void storageFieldsFollowTheStorage_data()
    {
        // Each row names a table, a field, a different text to write, and whether the write is
        // accepted once an unregistered storage is in.
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("writableWithNewStorage");
        // The table 18 rows are the storage's registration fields and the table 20 rows its
        // exchange counters; only INN, RNM, tax systems and work modes open up with a new storage.
        QTest::newRow("INN") << 18 << 2 << NewINN << true;
        QTest::newRow("RNM") << 18 << 3 << NewRNM << true;
        QTest::newRow("storage serial") << 18 << 4 << "9999078900009999" << false;
        QTest::newRow("tax systems") << 18 << 5 << "2" << true;
        QTest::newRow("work modes") << 18 << 6 << "1" << true;
        QTest::newRow("documents waiting") << 20 << 3 << "5" << false;
        QTest::newRow("first waiting") << 20 << 4 << "2" << false;
        QTest::newRow("last sent") << 20 << 5 << "1" << false;
    }

    void storageFieldsFollowTheStorage()
    {
        QFETCH(int, table);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, writableWithNewStorage);
        TVelmo v;
        auto write = [&](const QString &value) {
            v.setTableNumber(table);
            v.setRowNumber(1);
            v.setFieldNumber(field);
            v.setValueOfFieldString(value);
            return v.WriteTable();
        };
        auto read = [&] {
            v.setTableNumber(table);
            v.setRowNumber(1);
            v.setFieldNumber(field);
            return v.ReadTable() == 0 ? v.ValueOfFieldString() : QStringLiteral("<none>");
        };
        const QString shown = read();
        // A different value is refused with 94 and the table keeps showing the old one, while
        // writing back exactly what it shows answers 0.
        QCOMPARE(write(text), 94);
        QCOMPARE(read(), shown);
        QCOMPARE(write(shown), 0); // what it shows is no change
        device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        QCOMPARE(write(text), writableWithNewStorage ? 0 : 94);
        if (writableWithNewStorage)
            QCOMPARE(read().trimmed(), text);
        QCOMPARE(DeviceAgreement::disagreements(v), QStringList());
    }

    // A new storage, not registered yet, leaves the table with what the old storage's registration
    // said, tax systems and work modes included, until its own registration (a re-registration by
    // either report's call, archived as such) says otherwise.
    void newStorageKeepsTheOldRegistrationUntilItsOwn_data()
    {
        QTest::addColumn<bool>("reregistrationCall");
        QTest::newRow("registration report's call") << false;
        QTest::newRow("re-registration report's call") << true;
    }
    void newStorageKeepsTheOldRegistrationUntilItsOwn()
    {
        QFETCH(bool, reregistrationCall);
        TVelmo v;
        // A registration in force whose tax systems and work modes are not the table's own.
        register_(v, 2);
        QCOMPARE(v.FNBeginRegistrationReport(), 0);
        QCOMPARE(v.FNBuildReregistrationReport(), 0);
        const QVariantList registered{DeviceAgreement::fsField(v, 2), DeviceAgreement::fsField(v, 3),
                                      DeviceAgreement::fsField(v, 5), DeviceAgreement::fsField(v, 6)};
        QCOMPARE(registered, (QVariantList{NewINN, NewRNM, 0x21, 0x08}));
        QCOMPARE(v.FNCloseFiscalMode(), 0);
        // The old storage is closed first, then replaced by hand.
        device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        const QVariantList kept{DeviceAgreement::fsField(v, 2), DeviceAgreement::fsField(v, 3),
                                DeviceAgreement::fsField(v, 5), DeviceAgreement::fsField(v, 6)};
        QCOMPARE(kept, registered);

        v.setINN(QStringLiteral("7707083893"));
        v.setKKTRegistrationNumber(QStringLiteral("0000000001023748"));
        v.setTaxType(0x02);
        v.setWorkMode(0x01);
        v.setRegistrationReasonCode(1);
        // Report type 1, with the starting registration's INN and RNM and other tax and mode
        // values.
        v.setReportTypeInt(1); // a storage put in for another
        QCOMPARE(v.FNBeginRegistrationReport(), 0);
        QCOMPARE(reregistrationCall ? v.FNBuildReregistrationReport() : v.FNBuildRegistrationReport(), 0);
        // The number of the new report is looked up in the archive. Whichever call built it, the
        // document must be type 11, and the fiscalization result must give back the same number.
        const int number = v.DocumentNumber();
        v.setDocumentNumber(number);
        QCOMPARE(v.FNFindDocument(), 0);
        QCOMPARE(v.DocumentType(), 11);
        QCOMPARE(v.FNGetFiscalizationResult(), 0);
        QCOMPARE(v.DocumentNumber(), number);
        const QVariantList own{DeviceAgreement::fsField(v, 2), DeviceAgreement::fsField(v, 3),
                               DeviceAgreement::fsField(v, 5), DeviceAgreement::fsField(v, 6)};
        QCOMPARE(own, (QVariantList{QStringLiteral("7707083893"), QStringLiteral("0000000001023748"), 0x02, 0x01}));
        QCOMPARE(DeviceAgreement::disagreements(v), QStringList());
    }

    // A taxpayer number has 10 or 12 digits, a registration number no more digits than the 20 the
    // storage's table holds: the device refuses a report with any other (51), archives and prints
    // nothing, and its table keeps what it showed; the report stays begun for the right numbers.
    void malformedNumbersRefused_data()
    {
        QTest::addColumn<bool>("reregistration"); // else a first registration of a new storage
        QTest::addColumn<QString>("inn");
        QTest::addColumn<QString>("rnm");
        QTest::addColumn<int>("code");
        // 20 digits is the table's limit; adding '1' makes the 21-digit case.
        const QString rnm20 = QStringLiteral("00000000010237480000");
        const struct
        {
            const char *name;
            QString inn, rnm;
            int code;
        } cases[] = {
            {"registration number of 21 digits", NewINN, rnm20 + QLatin1Char('1'), 51},
            {"registration number with a letter", NewINN, QStringLiteral("000000000203221A"), 51},
            {"taxpayer number of 8 digits", QStringLiteral("77070838"), NewRNM, 51},
            {"taxpayer number of 11 digits", QStringLiteral("77070838931"), NewRNM, 51},
            {"taxpayer number with a letter", QStringLiteral("770708389X"), NewRNM, 51},
            {"no taxpayer number", QString(), NewRNM, 51},
            {"registration number of 20 digits", NewINN, rnm20, 0},
            {"taxpayer number of 10 digits", QStringLiteral("7707083893"), NewRNM, 0},
        };
        // Each case is run once as a first registration and once as a re-registration.
        for (const auto &c : cases) {
            QTest::addRow("%s, registration", c.name) << false << c.inn << c.rnm << c.code;
            QTest::addRow("%s, re-registration", c.name) << true << c.inn << c.rnm << c.code;
        }
    }
    void malformedNumbersRefused()
    {
        QFETCH(bool, reregistration);
        QFETCH(QString, inn);
        QFETCH(QString, rnm);
        QFETCH(int, code);
        // A first registration needs an unregistered storage, so the storage is replaced before
        // the driver is made.
        if (!reregistration)
            device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        TVelmo v;
        register_(v, reregistration ? 2 : 0);
        // The report is begun with valid numbers. Only then are the summary, the two fields and
        // the print log's size recorded, and the numbers swapped for the row's.
        QCOMPARE(v.FNBeginRegistrationReport(), 0);
        const QString before = DeviceAgreement::summary(v); // the report begun
        const QVariantList shown{DeviceAgreement::fsField(v, 2), DeviceAgreement::fsField(v, 3)};
        const qsizetype printed = world().printLog().size();
        v.setINN(inn);
        v.setKKTRegistrationNumber(rnm);
        QCOMPARE(reregistration ? v.FNBuildReregistrationReport() : v.FNBuildRegistrationReport(), code);
        QCOMPARE(DeviceAgreement::disagreements(v), QStringList());
        if (code == 0) {
            QCOMPARE((QVariantList{DeviceAgreement::fsField(v, 2), DeviceAgreement::fsField(v, 3)}), (QVariantList{inn, rnm}));
            return;
        }
        // On a refusal the summary, the table's INN and RNM, and the print log all stay as they
        // were before the build.
        QCOMPARE(DeviceAgreement::summary(v), before);
        QCOMPARE((QVariantList{DeviceAgreement::fsField(v, 2), DeviceAgreement::fsField(v, 3)}), shown);
        QCOMPARE(world().printLog().size(), printed);
        // The report is still begun, so valid numbers build it without a new
        // FNBeginRegistrationReport.
        v.setINN(NewINN);
        v.setKKTRegistrationNumber(NewRNM);
        QCOMPARE(reregistration ? v.FNBuildReregistrationReport() : v.FNBuildRegistrationReport(), 0);
        QCOMPARE(DeviceAgreement::fsField(v, 3).toString(), NewRNM);
    }

    // Exported tables load again as they are; a file that would change what the storage holds is
    // refused whole.
    void importKeepsTheStorageFields()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("tables.csv"));
        TVelmo v;
        v.setFileName(name);
        // An unchanged export must load back and answer 0.
        QCOMPARE(v.ExportTables(), 0);
        QCOMPARE(v.ImportTables(), 0);
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        // The file pads the INN with spaces and doubles quotes inside quoted text, so the search
        // strings do the same. Field 2 and field 7 are both edited.
        text.replace(QStringLiteral("18;1;2;\"7707083893  \""), QStringLiteral("18;1;2;\"%1\"").arg(NewINN));
        text.replace(QStringLiteral("18;1;7;\"ООО \"\"РОМАШКА\"\"\""), QStringLiteral("18;1;7;\"ООО \"\"ЛЮТИК\"\"\""));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        // Refused with 94, and neither field takes the file's text, so nothing from the file was
        // applied.
        QCOMPARE(v.ImportTables(), 94);
        QCOMPARE(DeviceAgreement::fsField(v, 2).toString(), QStringLiteral("7707083893"));
        QCOMPARE(DeviceAgreement::fsField(v, 7).toString(), QStringLiteral("ООО \"РОМАШКА\""));
    }

    // A file the device writes on a disk that fills up: the call answers its error, and a file of
    // that name keeps what it held, no part of the new one under its name or beside it.
    void exportOnAFullDisk_data()
    {
        // Each row names the driver method by its VelmoId value and the code it answers when the
        // disk fills.
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("code");
        QTest::newRow("tables") << int(VelmoId::ExportTables) << -21;
        QTest::newRow("storage archive") << int(VelmoId::FNSaveArchive) << 2;
    }

    void exportOnAFullDisk()
    {
        QFETCH(int, method);
        QFETCH(int, code);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("export.txt"));
        const QByteArray before = "kept before";
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        // Marks an archive as begun and queues every stored document's key, so FNSaveArchive has
        // items to write.
        device([](EmulatedDevice &d) {
            d.fnExchange.archiveBegun = true;
            for (auto it = d.fn.documents.cbegin(); it != d.fn.documents.cend(); ++it)
                d.fnExchange.archiveItems.append(it.key());
        });
        TVelmo v;
        v.setFileName(name);
        int answered = 0;
        {
            // Allows only 4 bytes more than the old file. The limit lasts only for this block, so
            // the later checks and the second export run without it.
            FileSizeLimit full(before.size() + 4);
            QVERIFY(full.isValid());
            answered = method == VelmoId::ExportTables ? v.ExportTables() : v.FNSaveArchive();
        }
        QCOMPARE(answered, code);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Hidden files are listed too, so a temporary or partial file left beside the target would
        // show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("export.txt")});
        // With room again the file is written.
        QCOMPARE(method == VelmoId::ExportTables ? v.ExportTables() : v.FNSaveArchive(), 0);
    }
};

// Runs the tests without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_VelmoConsistency)
#include "tst_velmoconsistency.moc"
