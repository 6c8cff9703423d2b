/*
 * Tests the TVelmo driver object against an emulated device world. Before each test the class
 * registry is restored, the shared VelmoWorld is reset and call recording is switched on. Each
 * test then creates TVelmo objects, sets their properties, invokes methods and checks the returned
 * codes, the output properties and the world's call and print logs. The member table from
 * velmoMembers drives the tests that reach every property and method by name through dispatch().
 * Scripts set in the world replace or adjust the emulation for chosen methods. A driver dialog is
 * closed by a timer queued before the modal call, because only the dialog's own loop runs that
 * timer.
 */
#include "Exceptions.h"
#include "Velmo.h"
#include "VelmoEmulator.h"
#include "VelmoPropertiesDialog.h"
#include "VelmoTablesDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <limits>
#include <malloc.h>

// Under AddressSanitizer the heap is the sanitizer's own, which glibc's figures do not see.
#if defined(__SANITIZE_ADDRESS__)
#define VELMO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Compilers that define no __SANITIZE_ADDRESS__ can still report the sanitizer through
// __has_feature, so both checks lead to the same macro.
#define VELMO_TEST_ASAN 1
#endif
#endif
#ifdef VELMO_TEST_ASAN
// Declared here: g++ ships the sanitizer's library without this header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Qt Test runs each private slot as a test function and calls init before each one. Slots ending
// in _data supply the rows that QFETCH reads in the test of the same name.
class tst_Velmo : public QObject
{
    Q_OBJECT

private:
    // The one world shared by every TVelmo here, including the objects in worker threads. Devices,
    // scripts, hooks and logs set in one test stay in it until init resets it.
    VelmoWorld &world() { return VelmoWorld::instance(); }

    // Closes the table editor once it shows.
    void closeNextTablesEditor()
    {
        // A zero-delay single shot fires on the next turn of whichever event loop runs, which is
        // the editor's modal loop once ShowTablesDlg has opened it.
        QTimer::singleShot(0, this, [this] {
            // If the active modal widget is not the editor yet, the lambda queues itself again, so
            // it checks once per loop turn until the editor appears.
            if (auto *editor = qobject_cast<VelmoTablesDialog *>(QApplication::activeModalWidget()))
                editor->reject();
            else
                closeNextTablesEditor(); // not shown yet
        });
    }

private Q_SLOTS:
    // The registry is restored because creationThroughTheClassRegistry replaces the factory. The
    // world is reset because tests add devices, scripts and hooks to it. Recording is switched
    // back on because callLogOffCostsNoMemory toggles it and the other tests read the call log.
    void init()
    {
        VelmoClassRegistry::restoreDefaults();
        world().reset();
        world().setRecording(true);
    }

    // Checks the invariants that lookups by id and by name rely on. Ids run 0, 1, 2, … in table
    // order, names are unique, findVelmoMember returns the very table entry (a pointer
    // comparison), and the count equals VelmoId::MemberCount.
    void memberTableIsConsistent()
    {
        QSet<QString> names;
        int id = 0;
        bool methods = false;
        for (const VelmoMember &m : velmoMembers()) {
            QCOMPARE(m.id, id++);
            QVERIFY2(!names.contains(QString(m.name)), m.name.data());
            names.insert(QString(m.name));
            QCOMPARE(findVelmoMember(QString(m.name)), &m);
            // Properties come first, then methods.
            QVERIFY(!(methods && !m.isMethod()));
            // Once the first method is seen this flag stays set, so any property that follows
            // fails the check above.
            methods = methods || m.isMethod();
        }
        QCOMPARE(id, int(VelmoId::MemberCount));
        // An unknown name gives a null pointer, not an exception. The lower-case variant of
        // ResultCode is also not found.
        QVERIFY(!findVelmoMember(u"NoSuchMember"));
        QVERIFY(!findVelmoMember(u"resultcode")); // names are case-sensitive
    }

    // An empty list means no method name has two emulation handlers. ReadTable, a method, has one
    // handler; TagNumber, a property, has none.
    void oneEmulationPerMethod()
    {
        QCOMPARE(VelmoWorld::duplicateHandlers(), QStringList());
        QVERIFY(VelmoWorld::hasHandler(QStringLiteral("ReadTable")));
        QVERIFY(!VelmoWorld::hasHandler(QStringLiteral("TagNumber")));
    }

    // Each row writes a value through the generic dispatch in some other type and expects the
    // read-back in the type the member keeps.
    void typedWrapperKeepsKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("integer from text") << "TagNumber" << QVariant(QStringLiteral("1057")) << QVariant(1057);
        // The unsigned 4000000000 is stored in an int property, so it reads back as
        // int(4000000000u), which is 4000000000 − 2^32 = −294967296.
        QTest::newRow("integer above 2^31 wraps") << "ValueOfFieldInteger" << QVariant(quint32(4000000000u)) << QVariant(int(4000000000u));
        QTest::newRow("text") << "TagValueStr" << QVariant(QStringLiteral("Кассир")) << QVariant(QStringLiteral("Кассир"));
        QTest::newRow("boolean") << "PointPosition" << QVariant(false) << QVariant(false);
        // ModelParamValue keeps a variant, so a bool written to it stays a bool instead of
        // becoming a number.
        QTest::newRow("variant keeps bool") << "ModelParamValue" << QVariant(true) << QVariant(true);
        QTest::newRow("date-time") << "TagValueDateTime" << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 1)))
                                   << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 1)));
    }

    void typedWrapperKeepsKinds()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, written);
        QFETCH(QVariant, expected);
        TVelmo v;
        v.dispatch().setProperty(name, written);
        const QVariant read = v.dispatch().getProperty(name);
        // The types are compared first, so a value that only matches after conversion (for
        // example, the text "1057" against the int 1057) still fails.
        QCOMPARE(read.metaType(), expected.metaType());
        QCOMPARE(read, expected);
    }

    // The typed setters and getters share storage with dispatch(): a value set through
    // setTagNumber is what getProperty returns. On a fresh object FNGetStatus succeeds with code 0
    // and the no-error description.
    void typedAccessors()
    {
        TVelmo v;
        v.setTagNumber(1203);
        QCOMPARE(v.TagNumber(), 1203);
        QCOMPARE(v.dispatch().getProperty(QStringLiteral("TagNumber")).toInt(), 1203);
        v.setStringForPrinting(QStringLiteral("абв"));
        QCOMPARE(v.StringForPrinting(), QStringLiteral("абв"));
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.ResultCode(), 0);
        QCOMPARE(v.ResultCodeDescription(), QStringLiteral("Ошибок нет"));
    }

    // Uses the first Currency-kind member of the table. Raw amounts count ten-thousandths: the
    // text "12,3456" with a comma gives raw 123456, and the double 0.1 gives raw 1000.
    void currencyPropertyIsExact()
    {
        const VelmoMember *currency = nullptr;
        for (const VelmoMember &m : velmoMembers())
            if (m.kind == VelmoKind::Currency) {
                currency = &m;
                break;
            }
        if (!currency)
            QSKIP("no currency property in the member table");
        TVelmo v;
        const QString name(currency->name);
        v.dispatch().setProperty(name, QStringLiteral("12,3456"));
        QCOMPARE(v.dispatch().getProperty(name).value<Currency>(), Currency::fromRaw(123456));
        v.dispatch().setProperty(name, 0.1);
        QCOMPARE(v.dispatch().getProperty(name).value<Currency>(), Currency::fromRaw(1000));
    }

    // A double becomes an amount only when it is finite and fits one; the rest is refused, also
    // where a property takes it.
    void currencyFromDouble_data()
    {
        // The raw value is the double times 10000, rounded. −0.00005 gives −0.5 raw and rounds
        // away from zero to −1. 1e14 gives 1e18, which fits a qint64 (maximum about 9.22e18).
        // 922337203685477.5808 gives exactly 2^63, one past the maximum, so it is refused. 1e15
        // gives 1e19 and is refused too.
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("raw");
        QTest::newRow("fifth decimal rounds away") << -0.00005 << true << qint64(-1);
        QTest::newRow("1e14") << 1e14 << true << qint64(1000000000000000000);
        QTest::newRow("2^63 ten-thousandths") << 922337203685477.5808 << false << qint64(0);
        QTest::newRow("1e15") << 1e15 << false << qint64(0);
        QTest::newRow("-1e300") << -1e300 << false << qint64(0);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << qint64(0);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << qint64(0);
    }

    void currencyFromDouble()
    {
        QFETCH(double, value);
        QFETCH(bool, valid);
        QFETCH(qint64, raw);
        // Each double is checked twice: first through Currency::fromDouble, then written to the
        // Summ1 property through dispatch(). A valid value must store the same raw amount. An
        // invalid one must throw and leave the property as it was.
        const std::optional<Currency> c = Currency::fromDouble(value);
        QCOMPARE(c.has_value(), valid);
        if (valid)
            QCOMPARE(c->raw(), raw);
        TVelmo v;
        // Summ1 is preset to 3 units so that a refused write can be told apart from one that
        // stored zero.
        v.setSumm1(Currency::fromUnits(3));
        if (valid) {
            v.dispatch().setProperty(QStringLiteral("Summ1"), value);
            QCOMPARE(v.Summ1().raw(), raw);
        } else {
            QVERIFY_THROWS_EXCEPTION(Exception, v.dispatch().setProperty(QStringLiteral("Summ1"), value));
            QCOMPARE(v.Summ1(), Currency::fromUnits(3)); // as it was
        }
    }

    // 10^15 whole units would be 10^19 raw, beyond qint64. The largest quint64 is beyond it as
    // well. The text is no number at all.
    void currencyPropertyRefusesWhatIsNoAmount_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("whole units beyond") << QVariant(qlonglong(1000000000000000LL));
        QTest::newRow("unsigned beyond") << QVariant(qulonglong(18446744073709551615ULL));
        QTest::newRow("text") << QVariant(QStringLiteral("сто"));
    }

    void currencyPropertyRefusesWhatIsNoAmount()
    {
        QFETCH(QVariant, value);
        TVelmo v;
        QVERIFY_THROWS_EXCEPTION(Exception, v.dispatch().setProperty(QStringLiteral("Price"), value));
        // After the throw Price still holds the default Currency of a fresh object.
        QCOMPARE(v.Price(), Currency());
    }

    // Parsing accepts a comma or a point, trims surrounding blanks and rounds at the fifth
    // decimal. "0.00005" gives raw 1. "-1.005" is exact at −10050, and at two places it shows as
    // "-1.01", rounded away from zero. toString() gives four decimals with a point.
    // "99999999999999999" times 10000 is about 1e21, too large for qint64.
    void currencyParseAndFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("four");
        QTest::addColumn<QString>("two");
        QTest::newRow("comma") << "12,3456" << true << qint64(123456) << "12.3456" << "12.35";
        QTest::newRow("point, blanks") << " 7.5 " << true << qint64(75000) << "7.5000" << "7.50";
        QTest::newRow("fifth decimal rounds") << "0.00005" << true << qint64(1) << "0.0001" << "0.00";
        QTest::newRow("negative") << "-1.005" << true << qint64(-10050) << "-1.0050" << "-1.01";
        QTest::newRow("no whole part") << ".5" << true << qint64(5000) << "0.5000" << "0.50";
        QTest::newRow("empty") << "" << false << qint64(0) << "" << "";
        QTest::newRow("two separators") << "1.2.3" << false << qint64(0) << "" << "";
        QTest::newRow("letters") << "1a" << false << qint64(0) << "" << "";
        QTest::newRow("sign only") << "-" << false << qint64(0) << "" << "";
        QTest::newRow("too large") << "99999999999999999" << false << qint64(0) << "" << "";
    }

    // Invalid rows return once has_value matches, so their raw, four and two columns are never
    // read.
    void currencyParseAndFormat()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, raw);
        QFETCH(QString, four);
        QFETCH(QString, two);
        const std::optional<Currency> c = Currency::parse(text);
        QCOMPARE(c.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(c->raw(), raw);
        QCOMPARE(c->toString(), four);
        QCOMPARE(c->toString(2), two);
    }

    // Each misuse throws Exception instead of returning a result code: an unknown property, a
    // property write to a method name, invoking a property, and invoking an unknown method.
    void wrongNamesRaise()
    {
        TVelmo v;
        QVERIFY_THROWS_EXCEPTION(Exception, v.dispatch().getProperty(QStringLiteral("NoSuch")));
        QVERIFY_THROWS_EXCEPTION(Exception, v.dispatch().setProperty(QStringLiteral("FNGetStatus"), 1));
        QVERIFY_THROWS_EXCEPTION(Exception, v.dispatch().invoke(QStringLiteral("ResultCode")));
        QVERIFY_THROWS_EXCEPTION(Exception, v.dispatch().invoke(QStringLiteral("NoSuch")));
    }

    // TVelmo builds its dispatch through the factory registered under VelmoClassId. A factory's
    // exception reaches the constructor's caller with its message unchanged. Creation also throws
    // when no factory is registered and when the factory returns a null pointer. restoreDefaults
    // makes creation and Connect succeed again.
    void creationThroughTheClassRegistry()
    {
        VelmoClassRegistry::registerClass(VelmoClassId, []() -> std::unique_ptr<IVelmoDispatch> {
            throw Exception(QStringLiteral("Класс не зарегистрирован"));
        });
        // The object is declared inside try so that the constructor's throw lands in the catch
        // below. QFAIL runs only if construction succeeded.
        try {
            TVelmo v;
            QFAIL("creation should fail");
        } catch (const Exception &e) {
            QCOMPARE(e.message(), QStringLiteral("Класс не зарегистрирован"));
        }
        VelmoClassRegistry::unregisterClass(VelmoClassId);
        QVERIFY_THROWS_EXCEPTION(Exception, TVelmo());
        VelmoClassRegistry::registerClass(VelmoClassId, [] { return std::unique_ptr<IVelmoDispatch>(); });
        QVERIFY_THROWS_EXCEPTION(Exception, TVelmo());
        VelmoClassRegistry::restoreDefaults();
        TVelmo v;
        QCOMPARE(v.Connect(), 0);
    }

    // Every method, default inputs, on the standard device: result code and its text, the
    // exchanged bytes and the operator; nothing may crash or hang.
    void everyMethodSetsTheResultProperties()
    {
        // One object is used for all methods, so any state a method leaves behind carries into the
        // methods that follow it in table order.
        TVelmo v;
        for (const VelmoMember &m : velmoMembers()) {
            // The driver's own dialog and result do not reach the device.
            if (!m.isMethod() || m.id == VelmoId::ShowProperties || m.id == VelmoId::ClearResult)
                continue;
            // ShowTablesDlg blocks in its editor's modal loop, so the closing timer must be queued
            // before the invoke, or the call would never return.
            if (m.id == VelmoId::ShowTablesDlg)
                closeNextTablesEditor();
            // OperatorNumber and ResultCode are set to values no call returns, so the checks below
            // prove the call itself wrote 30 and its own code.
            v.setOperatorNumber(0);
            v.setResultCode(12345);
            const int code = v.dispatch().invoke(QString(m.name));
            QCOMPARE(v.ResultCode(), code);
            QVERIFY2(!v.ResultCodeDescription().isEmpty(), m.name.data());
            if (code == 0)
                QCOMPARE(v.ResultCodeDescription(), QStringLiteral("Ошибок нет"));
            // Every method, successful or not, leaves non-empty exchanged bytes in ECRInput and
            // ECROutput.
            QVERIFY2(!v.ECRInput().isEmpty(), m.name.data());
            QVERIFY2(!v.ECROutput().isEmpty(), m.name.data());
            QCOMPARE(v.OperatorNumber(), 30);
        }
    }

    void settingsThatNameNoDeviceGiveNoConnection_data()
    {
        QTest::addColumn<int>("connectionType");
        QTest::addColumn<int>("comNumber");
        QTest::addColumn<int>("baudRate");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("expected");
        QTest::newRow("COM1 at the device's rate") << 0 << 1 << 6 << "" << 0 << 0;
        QTest::newRow("COM1 at another rate") << 0 << 1 << 2 << "" << 0 << -1;
        QTest::newRow("COM2") << 0 << 2 << 6 << "" << 0 << -1;
        QTest::newRow("TCP device") << 6 << 0 << 0 << "192.168.137.111" << 7778 << 0;
        QTest::newRow("TCP other port") << 6 << 0 << 0 << "192.168.137.111" << 7777 << -1;
        QTest::newRow("unknown type") << 9 << 1 << 6 << "" << 0 << -1;
    }

    void settingsThatNameNoDeviceGiveNoConnection()
    {
        QFETCH(int, connectionType);
        QFETCH(int, comNumber);
        QFETCH(int, baudRate);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(int, expected);
        TVelmo v;
        v.setConnectionType(connectionType);
        v.setComNumber(comNumber);
        v.setBaudRate(baudRate);
        v.setIPAddress(address);
        v.setTCPPort(port);
        // GetFontMetrics serves as a call that needs the device. On failure both its return value
        // and ResultCode are −1, the description is the no-connection text, and the log entry
        // names no device. On success the entry names "default".
        QCOMPARE(v.GetFontMetrics(), expected);
        QCOMPARE(v.ResultCode(), expected);
        if (expected < 0) {
            QCOMPARE(v.ResultCodeDescription(), QStringLiteral("Нет связи"));
            QCOMPARE(world().callLog().last().device, QString());
        } else {
            QCOMPARE(world().callLog().last().device, QStringLiteral("default"));
        }
    }

    // The device's network tables name its TCP endpoint; a TCP address may come in ComputerName.
    void tcpByComputerName()
    {
        // Reads the device's address bytes from table 16 fields 3 to 6 and its port from table 21
        // field 4. RowNumber stays 1 from the loop for the second read.
        TVelmo v;
        QStringList octets;
        for (int f = 3; f <= 6; ++f) {
            v.setTableNumber(16);
            v.setRowNumber(1);
            v.setFieldNumber(f);
            QCOMPARE(v.ReadTable(), 0);
            octets.append(QString::number(v.ValueOfFieldInteger()));
        }
        v.setTableNumber(21);
        v.setFieldNumber(4);
        QCOMPARE(v.ReadTable(), 0);
        const int port = v.ValueOfFieldInteger();

        TVelmo net;
        net.setIPAddress(QStringLiteral("10.1.1.1"));
        net.setConnectionType(6);
        // IPAddress was set before ComputerName, so the later ComputerName, holding the device's
        // real address, names the host and the call connects.
        net.setComputerName(octets.join(QLatin1Char('.')));
        net.setTCPPort(port);
        QCOMPARE(net.GetFontMetrics(), 0);
        net.setIPAddress(QStringLiteral("10.1.1.1")); // set last: now the address counts
        QCOMPARE(net.GetFontMetrics(), -1);
    }

    void twoObjectsReachOneDevice()
    {
        // The second device listens on serial endpoint 3 at baud-rate value 2, which only c
        // selects. a and b keep the default settings and so share the default device: what a
        // writes, b reads. c reads the second device's own standard table, where row 5 field 2
        // still holds its initial text.
        EmulatedDevice second = EmulatedDevice::standard(QStringLiteral("second"), {VelmoEndpoint::serial(3, 2)});
        world().addDevice(second);
        TVelmo a;
        TVelmo b;
        TVelmo c;
        c.setComNumber(3);
        c.setBaudRate(2);
        a.setTableNumber(2);
        a.setRowNumber(5);
        a.setFieldNumber(2);
        a.setValueOfFieldString(QStringLiteral("Иванов"));
        QCOMPARE(a.WriteTable(), 0);
        b.setTableNumber(2);
        b.setRowNumber(5);
        b.setFieldNumber(2);
        QCOMPARE(b.ReadTable(), 0);
        QCOMPARE(b.ValueOfFieldString(), QStringLiteral("Иванов"));
        // The other device keeps its own tables.
        c.setTableNumber(2);
        c.setRowNumber(5);
        c.setFieldNumber(2);
        QCOMPARE(c.ReadTable(), 0);
        QCOMPARE(c.ValueOfFieldString(), QStringLiteral("Кассир 5"));
        QCOMPARE(world().callLog().last().device, QStringLiteral("second"));
        // Properties belong to each object.
        QCOMPARE(b.ComNumber(), 1);
    }

    // Scripted codes are taken one per call, in order, and each is both returned and stored in
    // ResultCode. Even the scripted 0 replaces the emulation, so nothing is printed until the
    // script is used up.
    void scriptedResultsComeInSequence()
    {
        world().scriptResults(VelmoId::PrintString, {80, 75, 0});
        TVelmo v;
        v.setStringForPrinting(QStringLiteral("x"));
        QCOMPARE(v.PrintString(), 80);
        QCOMPARE(v.ResultCode(), 80);
        QCOMPARE(v.PrintString(), 75);
        QCOMPARE(v.PrintString(), 0); // scripted success does not run the emulation
        QVERIFY(world().printLog().isEmpty());
        QCOMPARE(v.PrintString(), 0); // script used up: the emulation prints
        QCOMPARE(world().printLog().size(), 1);
    }

    // scriptStep sets the code, output properties and description of one FNGetStatus call.
    // scriptOutputs lets the emulation run and then overrides only the outputs it lists, for one
    // call; the next GetFontMetrics gives the emulation's CharWidth 12.
    void scriptedOutputs()
    {
        VelmoScriptStep step;
        step.code = 8;
        step.outputs = {{VelmoId::TagNumber, 1057}};
        step.description = QStringLiteral("Нет данных");
        world().scriptStep(VelmoId::FNGetStatus, step);
        world().scriptOutputs(VelmoId::GetFontMetrics, {{VelmoId::CharWidth, 0}});
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 8);
        QCOMPARE(v.TagNumber(), 1057);
        QCOMPARE(v.ResultCodeDescription(), QStringLiteral("Нет данных"));
        QCOMPARE(v.GetFontMetrics(), 0);
        QCOMPARE(v.PrintWidth(), 576); // the emulation ran
        QCOMPARE(v.CharWidth(), 0);    // and the script overrode one output
        QCOMPARE(v.GetFontMetrics(), 0);
        QCOMPARE(v.CharWidth(), 12);
        // Scripting is refused for a property, for an output that is a method, for the MemberCount
        // id, which is no member, and for a device name the world does not have.
        QVERIFY_THROWS_EXCEPTION(Exception, world().scriptResults(VelmoId::TagNumber, {1}));
        QVERIFY_THROWS_EXCEPTION(Exception, world().scriptOutputs(VelmoId::Beep, {{VelmoId::Beep, 1}}));
        QVERIFY_THROWS_EXCEPTION(Exception, world().scriptResults(VelmoId::MemberCount, {1}));
        QVERIFY_THROWS_EXCEPTION(Exception, world().scriptResults(VelmoId::Beep, {1}, QStringLiteral("nowhere")));
    }

    // Each log entry holds the property writes since the previous call, in order and with repeats,
    // so TableNumber appears twice and its last write holds 2. input() instead gives the value in
    // effect at call time, including writes made before earlier calls.
    void callLogRecordsWritesInOrder()
    {
        TVelmo v;
        v.setTableNumber(1);
        v.setRowNumber(1);
        v.setTableNumber(2);
        QCOMPARE(v.ReadTable(), 0);
        v.setFieldNumber(2);
        QCOMPARE(v.ReadTable(), 0);
        const QList<VelmoCall> log = world().callLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].method, int(VelmoId::ReadTable));
        QCOMPARE(log[0].writtenIds(), (QList<int>{VelmoId::TableNumber, VelmoId::RowNumber, VelmoId::TableNumber}));
        QCOMPARE(log[0].writtenNames(), (QStringList{"TableNumber", "RowNumber", "TableNumber"}));
        QCOMPARE(log[0].written[2].second, QVariant(2));
        QCOMPARE(log[1].writtenNames(), QStringList{"FieldNumber"});
        QCOMPARE(log[1].input(VelmoId::TableNumber), QVariant(2));
        QCOMPARE(log[1].input(VelmoId::FieldNumber), QVariant(2));
        // Outputs the device set are not the caller's inputs.
        QVERIFY(!log[1].input(VelmoId::ValueOfFieldString).isValid());
        QCOMPARE(world().callNames(), (QStringList{"ReadTable", "ReadTable"}));
        world().clearLog();
        QVERIFY(world().callLog().isEmpty());
    }

    // Table 2 has 30 rows and two fields (see tableStructAndValues). An absent table, field 0,
    // field 3 and row 31 all give 93.
    void tables_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("expected");
        QTest::newRow("struct of table 2") << int(VelmoId::GetTableStruct) << 2 << 0 << 0 << 0;
        QTest::newRow("struct of absent table") << int(VelmoId::GetTableStruct) << 77 << 0 << 0 << 93;
        QTest::newRow("field struct") << int(VelmoId::GetFieldStruct) << 2 << 0 << 2 << 0;
        QTest::newRow("field after the last") << int(VelmoId::GetFieldStruct) << 2 << 0 << 3 << 93;
        QTest::newRow("field 0") << int(VelmoId::GetFieldStruct) << 2 << 0 << 0 << 93;
        QTest::newRow("read") << int(VelmoId::ReadTable) << 2 << 30 << 1 << 0;
        QTest::newRow("row after the last") << int(VelmoId::ReadTable) << 2 << 31 << 1 << 93;
        QTest::newRow("absent table") << int(VelmoId::ReadTable) << 77 << 1 << 1 << 93;
    }

    void tables()
    {
        QFETCH(int, method);
        QFETCH(int, table);
        QFETCH(int, row);
        QFETCH(int, field);
        QFETCH(int, expected);
        TVelmo v;
        v.setTableNumber(table);
        v.setRowNumber(row);
        v.setFieldNumber(field);
        // velmoMember maps the id column back to the method's name, because invoke takes names.
        QCOMPARE(v.dispatch().invoke(QString(velmoMember(method).name)), expected);
    }

    // The network tables as the programs read and write them, field by field.
    void networkTables_data()
    {
        // Each row reads one field at row 1. A QString value means a text field compared as text,
        // a number means an integer field, and an invalid value marks the first field past the
        // table's last, which must give 93.
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("value"); // QString for a text field; invalid: no such field
        QTest::addColumn<int>("size");
        // Rows are named "table.field", for example "16.3". The size defaults to one.
        auto row = [](int table, int field, const QVariant &value, int size = 1) {
            QTest::addRow("%d.%d", table, field) << table << field << value << size;
        };
        row(16, 1, 1);   // static address
        row(16, 2, 10);  // DHCP state: address obtained
        row(16, 3, 192); // address, first byte first
        row(16, 4, 168);
        row(16, 5, 137);
        row(16, 6, 111);
        row(16, 7, 192); // gateway
        row(16, 10, 1);
        row(16, 11, 255); // mask
        row(16, 13, 255);
        row(16, 14, 0);
        row(16, 15, 192); // DNS
        row(16, 18, 1);
        row(16, 19, 0); // Socks5 client off
        row(16, 20, 0); // Socks5 address
        row(16, 23, 0);
        // The only integer field here that takes two bytes besides the TCP port in table 21.
        row(16, 24, 0, 2); // Socks5 port
        row(16, 25, QVariant());
        row(20, 6, 0); // OFD error flag and code
        row(20, 7, 0);
        row(20, 8, QString(), 64); // exchange log lines
        row(20, 17, QString(), 64);
        row(20, 18, QVariant());
        row(21, 3, 1);
        row(21, 4, 7778, 2); // the device's TCP port
        row(21, 6, 0);       // Ethernet
        row(21, 7, QString(), 32); // Wi-Fi name and password
        row(21, 8, QString(), 64);
        row(21, 9, 0); // not RNDIS
        row(21, 10, QVariant());
        row(22, 1, 0); // Wi-Fi by DHCP
        row(22, 2, QStringLiteral("0.0.0.0"), 15);
        row(22, 3, QStringLiteral("255.255.255.0"), 15);
        row(22, 4, QStringLiteral("0.0.0.0"), 15);
        row(22, 5, QStringLiteral("0.0.0.0"), 15);
        row(22, 6, QVariant());
    }

    void networkTables()
    {
        QFETCH(int, table);
        QFETCH(int, field);
        QFETCH(QVariant, value);
        QFETCH(int, size);
        TVelmo v;
        v.setTableNumber(table);
        v.setRowNumber(1);
        v.setFieldNumber(field);
        if (!value.isValid()) {
            QCOMPARE(v.ReadTable(), 93);
            return;
        }
        QCOMPARE(v.ReadTable(), 0);
        // FieldType reads true for a text field and false for a number, so comparing it with this
        // bool checks the kind.
        const bool text = value.metaType().id() == QMetaType::QString;
        QCOMPARE(v.FieldType(), text);
        QCOMPARE(v.FieldSize(), size);
        if (text)
            QCOMPARE(v.ValueOfFieldString(), value.toString());
        else
            QCOMPARE(v.ValueOfFieldInteger(), value.toInt());
    }

    // The address in table 16 and the port in table 21 reach the device itself, as the
    // wizard's network check expects.
    void networkTablesNameTheTcpEndpoint()
    {
        // The row is never set here, so both reads use the row a new object starts with.
        TVelmo v;
        QStringList address;
        v.setTableNumber(16);
        for (int field = 3; field <= 6; ++field) {
            v.setFieldNumber(field);
            QCOMPARE(v.ReadTable(), 0);
            address << QString::number(v.ValueOfFieldInteger());
        }
        v.setTableNumber(21);
        v.setFieldNumber(4);
        QCOMPARE(v.ReadTable(), 0);
        // The second object joins the address read from table 16 into dotted form and uses the
        // port from table 21 with connection type 6. Success, with the log naming "default", shows
        // the device listens where its tables say.
        TVelmo net;
        net.setConnectionType(6);
        net.setIPAddress(address.join(QLatin1Char('.')));
        net.setTCPPort(v.ValueOfFieldInteger());
        QCOMPARE(net.FNGetStatus(), 0);
        QCOMPARE(world().lastCall(VelmoId::FNGetStatus).device, QStringLiteral("default"));
    }

    // The version a new driver object reports is a current one: not below the minimum that
    // programs check for (4.13.0.594), and the same in its text.
    void driverVersionIsCurrent()
    {
        TVelmo v;
        const QList<int> version{v.DriverMajorVersion(), v.DriverMinorVersion(), v.DriverRelease(), v.DriverBuild()};
        QVERIFY(!(version < QList<int>{4, 13, 0, 594}));
        QCOMPARE(v.DriverVersion(),
                 QStringLiteral("%1.%2.%3.%4").arg(version[0]).arg(version[1]).arg(version[2]).arg(version[3]));
    }

    // Off (as in the programs), the call log keeps nothing: a thousand calls leave the heap
    // where it was. On, the same calls are recorded and the heap grows.
    void callLogOffCostsNoMemory()
    {
        // Each pass writes four properties and reads a table. The row cycles through 1 to 30 and
        // the text through ten variants, so after the warm-up every value written has been written
        // before.
        auto calls = [](TVelmo &v, int count) {
            for (int i = 0; i < count; ++i) {
                v.setTableNumber(2);
                v.setRowNumber(i % 30 + 1);
                v.setFieldNumber(2);
                v.setStringForPrinting(QStringLiteral("строка для печати %1").arg(i % 10));
                QCOMPARE(v.ReadTable(), 0);
            }
        };
        // Bytes in use on the heap: the sanitizer's own count under AddressSanitizer, otherwise
        // the allocated space glibc's mallinfo2 reports.
        auto heapInUse = [] {
#ifdef VELMO_TEST_ASAN
            return qint64(__sanitizer_get_current_allocated_bytes());
#else
            return qint64(mallinfo2().uordblks);
#endif
        };

        world().setRecording(false);
        TVelmo v;
        calls(v, 100); // every value has its place now
        const qint64 before = heapInUse();
        calls(v, 1000);
        const qint64 grown = heapInUse() - before;
        // 16 KiB over 1000 calls tolerates a few allocator buckets but not 16 bytes kept per call.
        QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(grown)));
        QVERIFY(world().callLog().isEmpty());

        // With recording on, 1000 entries must appear and the heap must grow by more than 100 KiB,
        // about 100 bytes per entry. Switching recording off empties the log; it is then switched
        // back on to match what init sets.
        world().setRecording(true);
        const qint64 recordingBefore = heapInUse();
        calls(v, 1000);
        QCOMPARE(world().callLog().size(), 1000);
        QVERIFY(heapInUse() - recordingBefore > 100 * 1024);
        world().setRecording(false);
        QVERIFY(world().callLog().isEmpty());
        world().setRecording(true);
    }

    // GetTableStruct returns the table's name and reports its row count (30) and field count (2)
    // in RowNumber and FieldNumber. Row 30 field 1 is then a four-byte number field holding 57,
    // with a maximum of 99999999.
    void tableStructAndValues()
    {
        TVelmo v;
        v.setTableNumber(2);
        QCOMPARE(v.GetTableStruct(), 0);
        QCOMPARE(v.TableName(), QStringLiteral("Пароли кассиров и администраторов"));
        QCOMPARE(v.RowNumber(), 30);
        QCOMPARE(v.FieldNumber(), 2);
        v.setRowNumber(30);
        v.setFieldNumber(1);
        QCOMPARE(v.ReadTable(), 0);
        QCOMPARE(v.ValueOfFieldInteger(), 57);
        QCOMPARE(v.FieldType(), false);
        QCOMPARE(v.FieldSize(), 4);
        QCOMPARE(v.MAXValueOfField(), 99999999);

        // A number field takes the text value when that was set last, the integer otherwise.
        v.setValueOfFieldInteger(1);
        // The string was set after the integer, so the write uses "4321" and the integer property
        // is updated to 4321 as well.
        v.setValueOfFieldString(QStringLiteral("4321"));
        QCOMPARE(v.WriteTable(), 0);
        QCOMPARE(v.ValueOfFieldInteger(), 4321);
        v.setValueOfFieldInteger(77);
        QCOMPARE(v.WriteTable(), 0);
        QCOMPARE(v.ReadTable(), 0);
        QCOMPARE(v.ValueOfFieldInteger(), 77);
        // A non-numeric text and a value one above the maximum are both refused, and the next read
        // still gives 77.
        v.setValueOfFieldString(QStringLiteral("12ab"));
        QVERIFY(v.WriteTable() != 0);
        v.setValueOfFieldString(QStringLiteral("100000000"));
        QVERIFY(v.WriteTable() != 0); // above the field's maximum
        QCOMPARE(v.ReadTable(), 0);
        QCOMPARE(v.ValueOfFieldInteger(), 77);

        // A string longer than the field is refused.
        v.setFieldNumber(2);
        // A 22-character string is longer than field 2 allows.
        v.setValueOfFieldString(QString(22, QLatin1Char('x')));
        QVERIFY(v.WriteTable() != 0);
        // Initialisation brings every field back to its initial value.
        QCOMPARE(v.InitTable(), 0);
        // RowNumber is still 30, so this reads the same field that held 77, now back at its
        // initial value 1.
        v.setFieldNumber(1);
        QCOMPARE(v.ReadTable(), 0);
        QCOMPARE(v.ValueOfFieldInteger(), 1);
    }

    // Parameter 71 reads as a boolean true and parameter 72 as the integer 18. The unknown number
    // 999 fails.
    void modelParameters()
    {
        TVelmo v;
        v.setModelParamNumber(71);
        QCOMPARE(v.ReadModelParamValue(), 0);
        QCOMPARE(v.ModelParamValue(), QVariant(true));
        v.setModelParamNumber(72);
        QCOMPARE(v.ReadModelParamValue(), 0);
        QCOMPARE(v.ModelParamValue(), QVariant(18));
        v.setModelParamNumber(999);
        QVERIFY(v.ReadModelParamValue() != 0);

        // Walking by index ends with a failure after the last parameter.
        QCOMPARE(v.GetDeviceMetrics(), 0);
        // GetDeviceMetrics sets ModelParamCount. The loop goes up to and including count, so the
        // read at index count must fail: exactly count numbers, in ascending order, each with a
        // description.
        const int count = v.ModelParamCount();
        QVERIFY(count > 50);
        QList<int> numbers;
        for (int i = 0; i <= count; ++i) {
            v.setModelParamIndex(i);
            if (v.ReadModelParam() != 0)
                break;
            numbers.append(v.ModelParamNumber());
            QVERIFY(!v.ModelParamDescription().isEmpty());
        }
        QCOMPARE(numbers.size(), count);
        QVERIFY(std::is_sorted(numbers.cbegin(), numbers.cend()));

        // The empty name runs the lambda on the device the objects here use. With parameter 72 set
        // to 14, table 18 maps to device table 14, while tables 24 and 17 keep their own numbers.
        world().withDevice({}, [](EmulatedDevice *d) {
            d->setModelParam(72, 14);
            QCOMPARE(d->deviceTableNumber(18), 14);
            QCOMPARE(d->deviceTableNumber(24), 24);
            QCOMPARE(d->deviceTableNumber(17), 17);
        });
    }

    // Font 2 gives a 576-dot line and 24-dot characters, so 24 characters per line. The unknown
    // font 99 fails both calls and prints nothing.
    void fontsAndPrinting()
    {
        TVelmo v;
        v.setFontType(2);
        QCOMPARE(v.GetFontMetrics(), 0);
        QCOMPARE(v.PrintWidth(), 576);
        QCOMPARE(v.CharWidth(), 24);
        QCOMPARE(v.FontCount(), 7);
        v.setFontType(99);
        QVERIFY(v.GetFontMetrics() != 0);
        QVERIFY(v.PrintStringWithFont() != 0);
        v.setFontType(3);
        v.setStringForPrinting(QStringLiteral("Строка"));
        QCOMPARE(v.PrintStringWithFont(), 0);
        // At font 3 the 50 a's wrap to 48 plus 2, and the line break starts a third line. Together
        // with "Строка" that makes the four log entries.
        v.setStringForPrinting(QString(50, QLatin1Char('a')) + QStringLiteral("\nb"));
        QCOMPARE(v.PrintStringWithWrap(), 0);
        const QList<VelmoPrinted> log = world().printLog();
        QCOMPARE(log.size(), 4);
        QCOMPARE(log[0].text, QStringLiteral("Строка"));
        QCOMPARE(log[0].font, 3);
        QCOMPARE(log[1].text, QString(48, QLatin1Char('a')));
        QCOMPARE(log[2].text, QStringLiteral("aa"));
        QCOMPARE(log[3].text, QStringLiteral("b"));
    }

    // One line is printed directly, then a delayed one containing an ESC character.
    // ReadPrintBufferLineNumber reports both lines in the buffer.
    void printBuffer()
    {
        TVelmo v;
        v.setStringForPrinting(QStringLiteral("one"));
        QCOMPARE(v.PrintString(), 0);
        v.setDelayedPrint(true);
        v.setStringForPrinting(QStringLiteral("t\x1bwo"));
        QCOMPARE(v.PrintString(), 0);
        QVERIFY(world().printLog().constLast().delayed);
        QCOMPARE(v.ReadPrintBufferLineNumber(), 0);
        QCOMPARE(v.PrintBufferLineNumber(), 2);
        QCOMPARE(v.LineNumber(), 1); // the delayed line waits

        // Format 0 returns the line unchanged, format 1 drops the control character, and format 2
        // shows it as its hex code in brackets.
        const QStringList formats{QStringLiteral("t\x1bwo"), QStringLiteral("two"), QStringLiteral("t[1B]wo")};
        for (int format = 0; format < 3; ++format) {
            v.setLineNumber(1);
            v.setPrintBufferFormat(format);
            QCOMPARE(v.ReadPrintBufferLine(), 0);
            QCOMPARE(v.StringForPrinting(), formats[format]);
        }
        // Buffer lines are numbered from 0: with two lines, index 1 is the delayed one, and 2 or
        // −1 give NoLine.
        v.setLineNumber(2);
        QCOMPARE(v.ReadPrintBufferLine(), EmuPrinting::NoLine);
        v.setLineNumber(-1);
        QCOMPARE(v.ReadPrintBufferLine(), EmuPrinting::NoLine);

        QCOMPARE(v.ClearPrintBuffer(), 0);
        QCOMPARE(v.ReadPrintBufferLineNumber(), 0);
        QCOMPARE(v.PrintBufferLineNumber(), 0);
        QCOMPARE(v.LineNumber(), 0);
    }

    // GetECRStatus reports the last number in OpenDocumentNumber, and PrintDocumentTitle advances
    // it. b uses the same device, so its title takes printed + 2, and its status reports that same
    // number.
    void documentTitleNumbers()
    {
        TVelmo a;
        TVelmo b;
        // The title takes the next through number, which the status reports.
        QCOMPARE(a.GetECRStatus(), 0);
        const int printed = a.OpenDocumentNumber();
        QCOMPARE(a.PrintDocumentTitle(), 0);
        QCOMPARE(a.OpenDocumentNumber(), printed + 1);
        // The number belongs to the device, not to the object.
        QCOMPARE(b.PrintDocumentTitle(), 0);
        QCOMPARE(b.OpenDocumentNumber(), printed + 2);
        QCOMPARE(b.GetECRStatus(), 0);
        QCOMPARE(b.OpenDocumentNumber(), printed + 2);
    }

    // The lock belongs to the object that took it, on the device that a and b share. The holder
    // may lock again, while the other object gets PortLocked for both lock and unlock. Only the
    // holder's UnlockPort frees it.
    void portLock()
    {
        TVelmo a;
        TVelmo b;
        QCOMPARE(a.LockPort(), 0);
        QCOMPARE(a.LockPort(), 0); // the holder locks again
        QCOMPARE(b.LockPort(), EmuPrinting::PortLocked);
        QCOMPARE(b.ResultCodeDescription(), QStringLiteral("Порт заблокирован другим приложением"));
        QCOMPARE(b.UnlockPort(), EmuPrinting::PortLocked);
        QCOMPARE(a.UnlockPort(), 0);
        QCOMPARE(b.LockPort(), 0);
        QCOMPARE(a.LockPort(), EmuPrinting::PortLocked);
        // Letting go of the device lets go of its lock.
        QCOMPARE(b.Disconnect(), 0);
        QCOMPARE(a.LockPort(), 0);
        QCOMPARE(b.Disconnect(), 0);
        QCOMPARE(b.LockPort(), EmuPrinting::PortLocked);
        // A refusal can be scripted as well.
        QCOMPARE(a.UnlockPort(), 0);
        // a had unlocked first, so only the script refuses this call; the next, unscripted call
        // locks.
        world().scriptResults(VelmoId::LockPort, {EmuPrinting::PortLocked});
        QCOMPARE(a.LockPort(), EmuPrinting::PortLocked);
        QCOMPARE(a.LockPort(), 0);
    }

    // busyAnswers counts print commands answered with Busy whatever the method: two refusals, then
    // the third prints. The log holds only that one line.
    void busyPrinter()
    {
        TVelmo v;
        world().withDevice({}, [](EmulatedDevice *d) { d->printing.busyAnswers = 2; });
        v.setStringForPrinting(QStringLiteral("x"));
        QCOMPARE(v.PrintString(), EmuPrinting::Busy);
        QCOMPARE(v.ResultCodeDescription(), QStringLiteral("Идет печать предыдущей команды"));
        v.setFontType(1);
        QCOMPARE(v.PrintStringWithFont(), EmuPrinting::Busy);
        QCOMPARE(v.PrintString(), 0);
        QCOMPARE(world().printLog().size(), 1);
        // Waiting for the printer ends its busy answers.
        world().withDevice({}, [](EmulatedDevice *d) { d->printing.busyAnswers = 5; });
        // WaitForPrinting clears all five remaining busy answers, so the next print succeeds at
        // once.
        QCOMPARE(v.WaitForPrinting(), 0);
        QCOMPARE(v.PrintWideString(), 0);
    }

    // Commands are hex text; spaces and case are ignored. Answers come back as upper-case bytes
    // separated by spaces. A command absent from the map is answered by its command byte, or two
    // bytes for FF, followed by 00. Text that is no whole number of hex bytes gives 51 and stays
    // in TransferBytes as written.
    void exchangeBytes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("answer");
        QTest::newRow("known answer") << "10" << 0 << "10 00 1E 00 1E 00 00";
        QTest::newRow("by command byte") << "10 1E 00 00 00" << 0 << "10 00 1E 00 1E 00 00";
        QTest::newRow("other command") << "fe e1 01 02 03 04" << 0 << "FE 00";
        QTest::newRow("unsupported") << "A0" << 55 << "A0 37";
        QTest::newRow("two-byte code") << "FF 01" << 0 << "FF 01 00";
        QTest::newRow("odd digits") << "1" << 51 << "1";
        QTest::newRow("not hexadecimal") << "zz" << 51 << "zz";
        QTest::newRow("empty") << "" << 51 << "";
    }

    void exchangeBytes()
    {
        QFETCH(QString, command);
        QFETCH(int, expected);
        QFETCH(QString, answer);
        // The inserted answer for A0 is A0 37. 0x37 is 55, the code that row expects, so the code
        // is taken from the answer's second byte.
        world().withDevice({}, [](EmulatedDevice *d) { d->exchangeAnswers.insert(QByteArray::fromHex("A0"), QByteArray::fromHex("A037")); });
        TVelmo v;
        v.setBinaryConversion(1);
        v.setTransferBytes(command);
        QCOMPARE(v.ExchangeBytes(), expected);
        QCOMPARE(v.ResultCode(), expected);
        QCOMPARE(v.TransferBytes(), answer);
    }

    void safeFromWorkerThreads()
    {
        // 50 scripted 80s for Beep, shared by every object and thread.
        world().scriptResults(VelmoId::Beep, QList<int>(50, 80));
        constexpr int perThread = 200;
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread creates and uses its own TVelmo. The tags t × 1000 + i differ from
            // thread to thread and rise by one within each.
            threads.append(QThread::create([t] {
                TVelmo v;
                for (int i = 0; i < perThread; ++i) {
                    v.setTagNumber(t * 1000 + i);
                    v.Beep();
                }
            }));
            threads.last()->start();
        }
        for (QThread *t : threads) {
            // Each thread is waited for before it is deleted, since a QThread must not be deleted
            // while it still runs.
            QVERIFY(t->wait(30000));
            delete t;
        }
        const QList<VelmoCall> log = world().callLog();
        QCOMPARE(log.size(), 4 * perThread);
        int busy = 0;
        QHash<quint64, int> lastTag;
        // 800 entries in all, and exactly 50 of them with code 80, shows each scripted code was
        // taken once across threads. Within each object's entries the tag rises by one, so no
        // entry took another object's input.
        for (const VelmoCall &c : log) {
            busy += c.resultCode == 80;
            // Each object's calls stay in its own order with its own inputs.
            const int tag = c.input(VelmoId::TagNumber).toInt();
            QVERIFY(!lastTag.contains(c.objectId) || lastTag[c.objectId] == tag - 1);
            lastTag[c.objectId] = tag;
        }
        QCOMPARE(busy, 50);
    }

    void showPropertiesEditsTheConnection()
    {
        TVelmo v;
        v.setTagNumber(5);
        bool seen = false;
        // The timer runs inside ShowProperties' modal loop. It fills the widgets found by object
        // name and presses OK. A failed QVERIFY only leaves the lambda, so seen confirms it ran.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<VelmoPropertiesDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            auto *type = dialog->findChild<QComboBox *>(QStringLiteral("cbConnectionType"));
            type->setCurrentIndex(type->findData(6));
            dialog->findChild<QLineEdit *>(QStringLiteral("edtIPAddress"))->setText(QStringLiteral("10.0.0.5"));
            dialog->findChild<QSpinBox *>(QStringLiteral("seTCPPort"))->setValue(7000);
            dialog->findChild<QSpinBox *>(QStringLiteral("seTimeout"))->setValue(2500);
            dialog->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(QStringLiteral("30"));
            QVERIFY(dialog->findChild<QSpinBox *>(QStringLiteral("seComNumber")));
            QVERIFY(dialog->findChild<QComboBox *>(QStringLiteral("cbBaudRate")));
            QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("edtComputerName")));
            dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        QCOMPARE(v.ShowProperties(), 0);
        QVERIFY(seen);
        QCOMPARE(v.ConnectionType(), 6);
        QCOMPARE(v.IPAddress(), QStringLiteral("10.0.0.5"));
        QCOMPARE(v.TCPPort(), 7000);
        QCOMPARE(v.Timeout(), 2500);
        QCOMPARE(v.Password(), 30);
        QCOMPARE(v.GetFontMetrics(), -1); // nothing at that address
        world().addDevice(EmulatedDevice::standard(QStringLiteral("net"), {VelmoEndpoint::tcp(QStringLiteral("10.0.0.5"), 7000)}));
        QCOMPARE(v.GetFontMetrics(), 0);

        // The second round edits the address and presses Cancel, so IPAddress keeps 10.0.0.5. The
        // call is still logged as ShowProperties.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>(QStringLiteral("edtIPAddress"))->setText(QStringLiteral("10.0.0.9"));
            dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        QCOMPARE(v.ShowProperties(), 0);
        QCOMPARE(v.IPAddress(), QStringLiteral("10.0.0.5"));
        QCOMPARE(world().lastCall().method, int(VelmoId::ShowProperties));
    }

    void showPropertiesHook()
    {
        // The hook stands in for the dialog: its return value becomes ShowProperties' result, and
        // it can change the object's values.
        world().setShowPropertiesHook([](VelmoObject &object) {
            object.setValue(VelmoId::ComNumber, 4);
            return 0;
        });
        TVelmo v;
        v.setPassword(30);
        QCOMPARE(v.ShowProperties(), 0);
        QCOMPARE(v.ComNumber(), 4);
        // The entry lists only the caller's own write and names no device, so the hook ran without
        // reaching one.
        const VelmoCall call = world().lastCall(VelmoId::ShowProperties);
        QCOMPARE(call.writtenNames(), QStringList{"Password"});
        QCOMPARE(call.device, QString());
        // ComNumber 4 names no device, so the connection fails. The next entry lists no writes,
        // because the hook's change is not counted as the caller's.
        QCOMPARE(v.GetFontMetrics(), -1);
        QCOMPARE(world().lastCall().writtenNames(), QStringList{}); // the hook's change is not the caller's
    }
};

// QTEST_MAIN starts a QApplication, which the driver's dialogs and the modal loops need.
QTEST_MAIN(tst_Velmo)
#include "tst_velmo.moc"
