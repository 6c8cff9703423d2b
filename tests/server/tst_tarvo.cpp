// The automation object in-process against simulated devices: sharing a port, the client lock,
// SendData's hexadecimal texts and failures, the client list and the dispatch road.

#include "ServerRig.h"
#include "VersionInfo.h"
#include "oleMain.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Port number that every test attaches a simulated device to through the rig.
constexpr int Com = 3;

// Connect is what enters a client into the shared client list and gives its lock the computer,
// process and application name seen in descriptions.
std::unique_ptr<TTarvo> client(const char *app, quint32 pid, const char *comp)
{
    auto t = std::make_unique<TTarvo>();
    t->Connect(pid, QString::fromUtf8(app), QString::fromUtf8(comp));
    return t;
}

} // namespace

class TestTarvo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Every test must destroy all its objects. The shared port list and client list exist only
        // while some object uses them, so leftovers would show up here.
        QCOMPARE(TTarvo::ObjectCount(), 0);
        QCOMPARE(TPrinterPorts::Current(), nullptr);
        QCOMPARE(TClients::Current(), nullptr);
    }

    void lockRefusesOtherClientButCommandsPass()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com);
        auto a = client("app", 1234, "PC1");
        auto b = client("other", 77, "PC2");
        QCOMPARE(a->OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        QCOMPARE(a->ResultDescription(), QString("Ошибок нет"));
        QCOMPARE(a->LockPort(Com), 0);
        // A lock refuses LockPort from another client with -18, and the description names the
        // holder as computer.pid.'app'.
        QCOMPARE(b->LockPort(Com), -18);
        QCOMPARE(b->ResultDescription(), QString("Порт заблокирован PC1.1234.'app'"));
        // Both clients are linked to the same port object, which is why b's commands still reach
        // the locked device.
        QCOMPARE(a->Port(), b->Port());

        int code = -99;
        QCOMPARE(b->SendData(ServerRig::CmdTimeout, "EE0A0B", code), QString("EE000A0B"));
        QCOMPARE(code, 0);
        QCOMPARE(b->ResultCode(), 0);
        // A successful SendData leaves an empty description, unlike OpenPort, which sets a text.
        QCOMPARE(b->ResultDescription(), QString());
        QVERIFY(!b->RawTxData().isEmpty());
        QVERIFY(b->RawAnswer().contains("EE000A0B"));
        // Only the holder can unlock, so b's attempt fails with -18 and the lock stays.
        QCOMPARE(b->UnlockPort(), -18);
        QVERIFY(b->Port()->Locked());
        QCOMPARE(a->UnlockPort(), 0);
        QCOMPARE(b->LockPort(Com), 0);
        // Exactly one command reached the device, with the hex text turned into its bytes.
        QCOMPARE(dev.sim.commands(), QList<QByteArray>{QByteArray::fromHex("ee0a0b")});
    }

    void hexTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("answer");
        // An odd-length text drops its trailing digit ("011" sends the byte 01), and lower case is
        // accepted while the answer comes back in upper case.
        QTest::newRow("0110") << "0110" << QByteArray::fromHex("0110") << 0x37 << "0137";
        QTest::newRow("011") << "011" << QByteArray::fromHex("01") << 0x37 << "0137";
        QTest::newRow("lower case") << "ee0aff" << QByteArray::fromHex("ee0aff") << 0 << "EE000AFF";
        // A non-hex character or a blank makes SendData return an empty answer with code -8,
        // sending nothing.
        QTest::newRow("0g") << "0g" << QByteArray() << -8 << "";
        QTest::newRow("blank") << "01 10" << QByteArray() << -8 << "";
    }
    void hexTexts()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        QFETCH(int, code);
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com);
        auto t = std::make_unique<TTarvo>();
        QCOMPARE(t->OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        int resultCode = 0;
        // This first exchange gives a RawAnswer to compare with and puts one command on the
        // device, so a size of 1 below means the bad text sent nothing.
        QCOMPARE(t->SendData(ServerRig::CmdTimeout, "EE01", resultCode), QString("EE0001"));
        const QString rawBefore = t->RawAnswer();
        QTEST(t->SendData(ServerRig::CmdTimeout, text, resultCode), "answer");
        QCOMPARE(resultCode, code);
        QCOMPARE(t->ResultCode(), code);
        if (sent.isEmpty()) {
            QCOMPARE(t->ResultDescription(), QString("Неверный формат данных"));
            QCOMPARE(t->RawAnswer(), rawBefore);
            QCOMPARE(dev.sim.commands().size(), 1);
        } else {
            QCOMPARE(dev.sim.commands().last(), sent);
        }
    }

    void sendDataWithoutPort()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com);
        TTarvo t;
        int code = -1;
        // With no port chosen, SendData returns an empty answer with code 0, creates no port entry
        // and writes nothing to the pty.
        QCOMPARE(t.SendData(ServerRig::CmdTimeout, "EE01", code), QString());
        QCOMPARE(code, 0);
        QCOMPARE(t.ResultDescription(), QString("Ошибок нет"));
        QCOMPARE(TPrinterPorts::Current()->Count(), 0);
        QCOMPARE(dev.pty.pendingInput(), 0);
        QVERIFY(dev.sim.hostBytes().isEmpty());
    }

    // SendData after LockPort alone opens the line itself.
    void sendDataOpensTheLine()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com);
        TTarvo t;
        // LockPort chooses the port without opening the line.
        QCOMPARE(t.LockPort(Com), 0);
        QVERIFY(!t.Port()->Opened());
        int code = -1;
        QCOMPARE(t.SendData(ServerRig::CmdTimeout, "EE", code), QString("EE00"));
        QVERIFY(t.Port()->Opened());
        QCOMPARE(dev.sim.commands().size(), 1);
    }

    void adminUnlockOfUnusedPortCreatesNothing()
    {
        TTarvo t;
        // Unlocking a port number that is not in use succeeds without creating a port entry or
        // linking the caller to it.
        QCOMPARE(t.AdminUnlockPort(42), 0);
        QCOMPARE(TPrinterPorts::Current()->Count(), 0);
        QCOMPARE(t.Port(), nullptr);
        QCOMPARE(t.AdminUnlockPorts(), 0);
    }

    void adminUnlock()
    {
        auto a = client("a", 1, "PC1");
        auto b = client("b", 2, "PC2");
        QCOMPARE(a->LockPort(5), 0);
        QCOMPARE(b->LockPort(6), 0);
        // Any client may remove another client's lock; AdminUnlockPorts then clears every lock at
        // once.
        QCOMPARE(b->AdminUnlockPort(5), 0);
        QVERIFY(!a->Port()->Locked());
        QVERIFY(b->Port()->Locked());
        QCOMPARE(a->AdminUnlockPorts(), 0);
        QVERIFY(!b->Port()->Locked());
        QCOMPARE(b->Port()->PortNumber(), 6); // the caller's own link is unchanged
    }

    void secondOpenKeepsFirstSettings()
    {
        ServerRig rig;
        rig.add(Com);
        TTarvo a, b;
        QCOMPARE(a.OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        QCOMPARE(b.OpenPort(Com, 2, 100), 0);
        // The shared port keeps the baud rate and timeout of its first opener; b's settings of 2
        // and 100 are ignored.
        QCOMPARE(b.Port()->BaudRate(), 6);
        QCOMPARE(b.Port()->Timeout(), ServerRig::LinkTimeout);
    }

    void releasingClientClosesPortForCoClients()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com);
        auto a = std::make_unique<TTarvo>();
        TTarvo b;
        QCOMPARE(a->OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        QCOMPARE(b.OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        QCOMPARE(a->LockPort(Com), 0);
        // Destroying the lock holder closes the shared line and drops its lock, and the remaining
        // client reopens the line on its next SendData.
        a.reset();
        QVERIFY(!b.Port()->Opened());
        QVERIFY(!b.Port()->Locked()); // the lock went with its holder
        int code = -1;
        QCOMPARE(b.SendData(ServerRig::CmdTimeout, "EE05", code), QString("EE0005"));
        QVERIFY(b.Port()->Opened());
        QCOMPARE(dev.sim.commands().size(), 1);
    }

    void lastClientFreesPort()
    {
        auto a = std::make_unique<TTarvo>();
        QCOMPARE(a->LockPort(5), 0);
        QCOMPARE(TPrinterPorts::Current()->Count(), 1);
        // The port list exists only as long as some client does.
        a.reset();
        QCOMPARE(TPrinterPorts::Current(), nullptr);
    }

    // Naming another port leaves no lock of this client behind on the old one.
    void switchingPortReleasesOwnLock()
    {
        auto a = client("a", 1, "PC1");
        auto b = client("b", 2, "PC2");
        // Moving to port 6 releases a's lock on port 5, which b can then take.
        QCOMPARE(a->LockPort(5), 0);
        QCOMPARE(b->LockPort(5), -18);
        QCOMPARE(a->LockPort(6), 0);
        QCOMPARE(a->Port()->PortNumber(), 6);
        QCOMPARE(b->LockPort(5), 0);
    }

    void switchingPortKeepsOthersLock()
    {
        auto a = client("a", 1, "PC1");
        auto b = client("b", 2, "PC2");
        QCOMPARE(a->LockPort(5), 0);
        // OpenCheck and CloseCheck move b to ports 5 and then 6, and a's lock on 5 survives both
        // moves.
        QCOMPARE(b->OpenCheck(5, 1), 0);
        QCOMPARE(b->CloseCheck(6), 0);
        QVERIFY(a->Port()->Locked());
        QCOMPARE(TPrinterPorts::Current()->ItemByPortNumber(5)->Locker().ID, a->ID());
    }

    void openFailure()
    {
        // No device is added, so the open fails.
        ServerRig rig; // no device behind COM9
        TTarvo t;
        const int code = t.OpenPort(9, 6, ServerRig::LinkTimeout);
        // Either -2 or -3 is accepted, as the failure may show up in either of two ways, and the
        // port entry still exists but stays closed.
        QVERIFY(code == -2 || code == -3);
        QCOMPARE(t.ResultCode(), code);
        QVERIFY(t.ResultDescription().startsWith(QString::fromUtf8("СOM порт")));
        QVERIFY(!t.Port()->Opened());
    }

    void deviceSilent()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com);
        TTarvo t;
        QCOMPARE(t.OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        int code = 0;
        QCOMPARE(t.SendData(ServerRig::CmdTimeout, "EE01", code), QString("EE0001"));
        const QString raw = t.RawAnswer();
        dev.sim.setSilent(true);
        // Shortening the port timeout keeps the wait for the silent device brief.
        t.Port()->setTimeout(ServerRig::ShortTimeout);
        QCOMPARE(t.SendData(ServerRig::ShortTimeout, "EE02", code), QString());
        QCOMPARE(code, -1);
        QCOMPARE(t.ResultCode(), -1);
        QCOMPARE(t.ResultDescription(), QString("Нет связи"));
        // A failed exchange returns code -1 and leaves the previous RawAnswer in place.
        QCOMPARE(t.RawAnswer(), raw);
    }

    void protocolTypeOfNewPort()
    {
        ServerRig rig;
        SimulatedDevice &dev = rig.add(Com, 2);
        TTarvo t;
        // The protocol type set before OpenPort is applied to the newly created port, matching the
        // device added with protocol 2.
        t.setProtocolType(2);
        QCOMPARE(t.OpenPort(Com, 6, ServerRig::LinkTimeout), 0);
        int code = -1;
        QCOMPARE(t.SendData(ServerRig::CmdTimeout, "EE07", code), QString("EE0007"));
        QCOMPARE(dev.sim.commands().size(), 1);
    }

    void clientList()
    {
        // Holding the link keeps the client list alive, and counting it proves that it starts
        // empty.
        TClientsLink keep;
        QList<QPair<int, TChangeType>> events;
        keep.Owner()->SetOnChange([&](TTarvo *t, TChangeType c) { events.append({t->ID(), c}); });
        auto a = std::make_unique<TTarvo>();
        auto b = std::make_unique<TTarvo>();
        QCOMPARE(keep.Owner()->Count(), 0); // only Connect enters the list
        QCOMPARE(b->Connect(5, "b", "PC"), 0);
        // A second Connect of the same object neither adds it again nor reports a second insert.
        QCOMPARE(b->Connect(5, "b", "PC"), 0);
        QCOMPARE(keep.Owner()->Count(), 1);
        QCOMPARE(keep.Owner()->ItemByID(b->ID()), b.get());
        QCOMPARE(keep.Owner()->GetItem(0)->AppName(), QString("b"));
        const int aID = a->ID(), bID = b->ID();
        b.reset();
        a.reset();
        QCOMPARE(keep.Owner()->Count(), 0);
        // a never connected, yet its destruction still reports a removal; b is reset first, so its
        // removal comes first.
        const QList<QPair<int, TChangeType>> expected{{bID, ctInsert}, {bID, ctRemove}, {aID, ctRemove}};
        QCOMPARE(events, expected);
        // The handler captures events, which is destroyed before keep, so it is cleared before
        // either goes.
        keep.Owner()->SetOnChange({});
    }

    void identity()
    {
        TTarvo t;
        // The version is four dot-separated numbers. The computer name is at most 15 characters,
        // upper case and without dots.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(t.FileVersion()).hasMatch());
        QCOMPARE(t.FileVersion(), GetFileVersionInfoStr());
        const QString name = t.GetComputerName();
        QVERIFY(name.size() <= 15);
        QCOMPARE(name, name.toUpper());
        QVERIFY(!name.contains('.'));
    }

    // ---- the dispatch road

    void dispatchByIdAndName()
    {
        ServerRig rig;
        rig.add(Com);
        TTarvo t;
        // Names are looked up ignoring case, and an unknown name gives DISPID_UNKNOWN.
        QCOMPARE(t.GetIDOfName("sendDATA"), int(DISPID_SendData));
        QCOMPARE(t.GetIDOfName("Nothing"), DISPID_UNKNOWN);
        QVariantList args{Com, 6, ServerRig::LinkTimeout};
        QCOMPARE(t.Invoke(DISPID_OpenPort, DISPATCH_METHOD, args), QVariant(0));
        // A numeric text is accepted for the timeout, and the empty third argument receives the
        // result code.
        args = {QString::number(ServerRig::CmdTimeout), "EE09", QVariant()};
        QCOMPARE(t.Invoke(DISPID_SendData, DISPATCH_METHOD, args), QVariant("EE0009"));
        QCOMPARE(args[2], QVariant(0));
        args = {7};
        t.Invoke(DISPID_ProtocolType, DISPATCH_PROPERTYPUT, args);
        args = {};
        QCOMPARE(t.Invoke(DISPID_ProtocolType, DISPATCH_PROPERTYGET, args), QVariant(7));
        QCOMPARE(t.Invoke(t.GetIDOfName("ResultDescription"), DISPATCH_PROPERTYGET, args), QVariant(QString()));
        // CloseCheck(0) then links the object to port 0.
        args = {QVariant()}; // an empty value reads as 0
        QCOMPARE(t.Invoke(DISPID_CloseCheck, DISPATCH_METHOD, args), QVariant(0));
        QCOMPARE(t.Port()->PortNumber(), 0);
    }

    void dispatchErrors_data()
    {
        QTest::addColumn<int>("dispid");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<quint32>("status");
        // A put on a read-only property is reported as a missing member, not as a count or type
        // error.
        QTest::newRow("unknown id") << 99 << int(DISPATCH_METHOD) << QVariantList{} << quint32(DISP_E_MEMBERNOTFOUND);
        QTest::newRow("put read-only") << int(DISPID_ResultCode) << int(DISPATCH_PROPERTYPUT) << QVariantList{1}
                                       << quint32(DISP_E_MEMBERNOTFOUND);
        QTest::newRow("too few") << int(DISPID_LockPort) << int(DISPATCH_METHOD) << QVariantList{}
                                 << quint32(DISP_E_BADPARAMCOUNT);
        QTest::newRow("too many") << int(DISPID_ClosePort) << int(DISPATCH_METHOD) << QVariantList{1}
                                  << quint32(DISP_E_BADPARAMCOUNT);
        QTest::newRow("text for number") << int(DISPID_LockPort) << int(DISPATCH_METHOD) << QVariantList{"x"}
                                         << quint32(DISP_E_TYPEMISMATCH);
        QTest::newRow("bytes for text") << int(DISPID_SendData) << int(DISPATCH_METHOD)
                                        << QVariantList{1, QByteArray("EE"), 0} << quint32(DISP_E_TYPEMISMATCH);
        // The single argument is 2^40 = 1099511627776, beyond a 32-bit port number, and is refused
        // as a type mismatch.
        QTest::newRow("number too large") << int(DISPID_LockPort) << int(DISPATCH_METHOD)
                                          << QVariantList{qint64(1) << 40} << quint32(DISP_E_TYPEMISMATCH);
    }
    void dispatchErrors()
    {
        QFETCH(int, dispid);
        QFETCH(int, flags);
        QFETCH(QVariantList, args);
        TTarvo t;
        try {
            t.Invoke(dispid, flags, args);
            QFAIL("no error");
        } catch (const EDispatchError &e) {
            QTEST(e.Code(), "status");
            QVERIFY(!e.message().isEmpty());
        }
        // A failed dispatch leaves the object without any port.
        QCOMPARE(t.Port(), nullptr);
    }

    // A double converts to an integer only inside the 64-bit range; 2^63 is just outside.
    void doubleToInteger_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<qint64>("result");
        QTest::newRow("2^63") << 0x1p63 << false << qint64(0);
        // Doubles near 2^63 are 1024 apart, so 2^63 − 1024 is the largest double that fits. Below
        // −2^63 they are 2048 apart, so −2^63 − 2048 is the first double that does not.
        QTest::newRow("below 2^63") << 0x1p63 - 1024 << true << qint64(0x7FFFFFFFFFFFFC00);
        QTest::newRow("-2^63") << -0x1p63 << true << std::numeric_limits<qint64>::min();
        QTest::newRow("below -2^63") << -0x1p63 - 2048 << false << qint64(0);
        // Conversion rounds: 2.6 becomes 3, not 2.
        QTest::newRow("rounded") << 2.6 << true << qint64(3);
        QTest::newRow("not a number") << std::nan("") << false << qint64(0);
    }
    void doubleToInteger()
    {
        QFETCH(double, value);
        QFETCH(bool, fits);
        try {
            // A double outside the range or NaN makes CoerceVariant throw DISP_E_TYPEMISMATCH
            // instead of returning a value.
            const QVariant v = CoerceVariant(QVariant(value), TVarType::Int64);
            QVERIFY(fits);
            QTEST(v.toLongLong(), "result");
        } catch (const EDispatchError &e) {
            QVERIFY(!fits);
            QCOMPARE(e.Code(), quint32(DISP_E_TYPEMISMATCH));
        }
    }

    void createByClassOrProgramIdentifier()
    {
        // Creation works from either a class identifier in braces or a program identifier.
        QVERIFY(CreateAutomationObject("{d8c75119-edb4-48b0-b8c0-67d54986573e}"));
        QVERIFY(CreateAutomationObject("TarvoLib.Tarvo"));
        QVERIFY_THROWS_EXCEPTION(EDispatchError, CreateAutomationObject("{00000000-0000-0000-0000-000000000000}"));
    }
};

QTEST_MAIN(TestTarvo)
#include "tst_tarvo.moc"
