#include "Checksums.h"
#include "DeviceAgreement.h"
#include "TempHome.h"
#include "Velmo.h"
#include "VelmoEmulator.h"
#include "VelmoState.h"
#include "VelmoStateCheck.h"
#include "VelmoStateFields.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <cstdio>

// The emulated devices kept in their state file: every field of the device's state goes there and
// back, a call that changes nothing leaves the file alone, a file that cannot be read is set aside
// and named, and fiscal signs differ from document to document.

using namespace VelmoStateKinds;

namespace {

// A key the map does not hold yet.
template <class M> typename M::key_type newKey(const M &map)
{
    using K = typename M::key_type;
    if constexpr (std::is_same_v<K, QByteArray>) {
        for (int n = 0;; ++n)
            if (!map.contains("key " + QByteArray::number(n)))
                return "key " + QByteArray::number(n);
    } else {
        K key = 1;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            key = std::max<K>(key, it.key() + 1);
        return key;
    }
}

// Gives every empty container of a device one element, a few levels deep, so that the fields of
// what the standard device holds none of are there to be changed.
struct Grow
{
    int depth = 0;

    template <class T> void operator()(const char *, T &v) { grow(v); }

    template <class T> void grow(T &v)
    {
        if (depth > 3)
            return;
        ++depth;
        if constexpr (VelmoStateStruct<T>) {
            velmoStateFields(*this, v);
        } else if constexpr (IsList<T>::value) {
            if (v.isEmpty())
                v.append(typename T::value_type{});
            grow(v.first());
        } else if constexpr (IsKeyed<T>::value) {
            if (v.isEmpty())
                v.insert(newKey(v), typename T::mapped_type{});
            grow(v.begin().value());
        }
        --depth;
    }
};

// Changes the target-th value of a device: a field, the first element of a container, a
// container's size, whether an optional field holds a value. Counts every one on the way.
class Change
{
public:
    explicit Change(int target) : m_target(target) {}
    bool done() const { return m_done; }
    QString path() const { return m_path.join(QLatin1Char('.')); }

    template <class T> void operator()(const char *name, T &v)
    {
        if (m_done)
            return;
        m_path.append(QLatin1String(name));
        change(v);
        if (!m_done)
            m_path.removeLast();
    }

private:
    bool hit()
    {
        m_done = m_count++ == m_target;
        return m_done;
    }

    static void changeVariant(QVariant &v)
    {
        switch (v.metaType().id()) {
        case QMetaType::Bool: v = !v.toBool(); break;
        case QMetaType::Int: v = v.toInt() + 1; break;
        case QMetaType::UInt: v = v.toUInt() + 1; break;
        case QMetaType::Double: v = v.toDouble() + 0.5; break;
        case QMetaType::QString: v = v.toString() + QStringLiteral("ж"); break;
        case QMetaType::QByteArray: v = v.toByteArray() + '\x01'; break;
        case QMetaType::QDateTime: v = v.toDateTime().addSecs(61); break;
        default: v = QVariant(quint32(7)); break;
        }
    }

    template <class T> void change(T &v)
    {
        if constexpr (VelmoStateStruct<T>) {
            velmoStateFields(*this, v);
        } else if constexpr (IsList<T>::value) {
            if (!v.isEmpty())
                (*this)("0", v.first());
            if (!m_done && hit())
                v.append(typename T::value_type{});
        } else if constexpr (IsKeyed<T>::value) {
            if (!v.isEmpty())
                (*this)("first", v.begin().value());
            if (!m_done && hit())
                v.insert(newKey(v), typename T::mapped_type{});
        } else if constexpr (IsOptional<T>::value) {
            if (v)
                (*this)("value", *v);
            if (!m_done && hit()) {
                if (v)
                    v.reset();
                else
                    v.emplace();
            }
        } else if constexpr (IsFixed<T>::value) {
            (*this)("0", v[0]);
        } else if (hit()) {
            if constexpr (std::is_same_v<T, bool>)
                v = !v;
            else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
                v = T(qint64(v) + 1);
            else if constexpr (std::is_floating_point_v<T>)
                v += 0.5;
            else if constexpr (std::is_same_v<T, QString>)
                v += QStringLiteral("ж");
            else if constexpr (std::is_same_v<T, QByteArray>)
                v += '\x01';
            else if constexpr (std::is_same_v<T, Currency>)
                v = Currency::fromRaw(v.raw() + 1);
            else if constexpr (std::is_same_v<T, QDate>)
                v = v.isValid() ? v.addDays(1) : QDate(2026, 2, 3);
            else if constexpr (std::is_same_v<T, QDateTime>)
                v = v.isValid() ? v.addSecs(61) : QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6));
            else if constexpr (std::is_same_v<T, QVariant>)
                changeVariant(v);
            else
                static_assert(!sizeof(T), "a type the test cannot change");
        }
    }

    int m_target;
    int m_count = 0;
    bool m_done = false;
    QStringList m_path;
};

EmulatedDevice standardDevice()
{
    return EmulatedDevice::standard(QStringLiteral("default"), {VelmoEndpoint::serial(1, 6)});
}

// What Grow added where a made-up element breaks the device's rules, made one the device holds:
// a table's value in a cell of it, a structure of an id given out, a logical device of a number
// given out.
void keepRules(EmulatedDevice &d)
{
    for (VelmoTable &t : d.tables)
        if (t.values.contains(1))
            t.values.insert((quint64(1) << 32) | 1, t.values.take(1));
    d.receipt.nextStructure = d.receipt.structures.isEmpty() ? 1 : d.receipt.structures.lastKey() + 1;
    for (EmuStructure &s : d.receipt.structures)
        for (EmuTag &tag : s.tags)
            tag.children.clear();
    for (EmuLogicalDevice &ld : d.connection.logicalDevices)
        ld.number = d.connection.nextLDNumber++;
}

// The file's bytes hold the device written; or, where it breaks the device's rules, its reader
// refuses it for the rule the checks name.
void expectReadBack(const QByteArray &bytes, const EmulatedDevice &written, const QString &what)
{
    QString reason;
    const std::optional<VelmoState::File> file = VelmoState::decode(bytes, &reason);
    if (const QString broken = VelmoState::checkDevice(written); !broken.isEmpty()) {
        QVERIFY2(!file && reason == broken, qPrintable(what + QStringLiteral(": ") + broken + QStringLiteral(" / ") + reason));
        return;
    }
    QVERIFY2(file && file->devices.size() == 1 && VelmoState::sameState(file->devices.front(), written),
             qPrintable(what + QStringLiteral(": not read back as written ") + reason));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// How many times the file was written.
quint64 generation(const QString &path)
{
    const std::optional<VelmoState::File> file = VelmoState::decode(readFile(path), nullptr);
    return file ? file->generation : 0;
}

QStringList setAside(const QString &path)
{
    const QFileInfo file(path);
    return file.absoluteDir().entryList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

} // namespace

class tst_VelmoState : public QObject
{
    Q_OBJECT

    TempHome m_home;
    QString m_file;
    QStringList m_problems;

    VelmoWorld &world() { return VelmoWorld::instance(); }

    template <class F> auto device(F &&f)
    {
        return world().withDevice({}, [&](EmulatedDevice *d) { return f(*d); });
    }

    static int sell(TVelmo &v, int units)
    {
        v.setCheckType(1);
        v.setPrice(Currency::fromUnits(units));
        v.setQuantity(1);
        v.setTax1(1);
        v.setSumm1Enabled(false);
        if (const int code = v.FNOperation())
            return code;
        v.setSumm1(Currency::fromUnits(units));
        for (auto setter : {&TVelmo::setSumm2, &TVelmo::setSumm3, &TVelmo::setSumm4, &TVelmo::setSumm5,
                            &TVelmo::setSumm6, &TVelmo::setSumm7, &TVelmo::setSumm8, &TVelmo::setSumm9,
                            &TVelmo::setSumm10, &TVelmo::setSumm11, &TVelmo::setSumm12, &TVelmo::setSumm13,
                            &TVelmo::setSumm14, &TVelmo::setSumm15, &TVelmo::setSumm16})
            (v.*setter)(Currency());
        v.setTaxType(1);
        return v.FNCloseCheckEx();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_file = m_home.filePath(QStringLiteral("state/device.dat"));
    }

    void init()
    {
        world().detachStateFile();
        world().setProblemHandler([this](const QString &message) { m_problems << message; });
        VelmoClassRegistry::restoreDefaults();
        world().reset();
        m_problems.clear();
        QDir(m_home.filePath(QStringLiteral("state"))).removeRecursively();
    }

    void cleanup()
    {
        world().detachStateFile();
        world().setProblemHandler({});
    }

    // Every value of every area, changed from the standard device, is written and read back, and
    // a call that changed it is seen to have changed the device.
    void everyFieldGoesThereAndBack()
    {
        EmulatedDevice base = standardDevice();
        Grow().grow(base);
        keepRules(base);
        QCOMPARE(VelmoState::checkDevice(base), QString());
        expectReadBack(VelmoState::encode({base}, 1), base, QStringLiteral("grown"));
        int values = 0;
        for (; !QTest::currentTestFailed(); ++values) {
            EmulatedDevice d = base;
            Change change(values);
            change("device", d);
            if (!change.done())
                break;
            QVERIFY2(!VelmoState::sameState(d, base), qPrintable(change.path() + ": the change is not seen"));
            expectReadBack(VelmoState::encode({d}, 1), d, change.path());
        }
        QVERIFY(values > 300); // every area was gone through
    }

    // Every write holds the whole device, also where it writes again only what changed: one value
    // after another changed in the attached world, each write read back.
    void everyWriteHoldsTheWholeDevice()
    {
        world().attachStateFile(m_file);
        // Found by its TCP endpoint: a change may rename the device or move its first endpoint.
        const VelmoEndpoint at = VelmoEndpoint::tcp(QStringLiteral("192.168.137.111"), 7778);
        EmulatedDevice base = world().withDeviceAt(at, [](EmulatedDevice *d) { return *d; });
        Grow().grow(base);
        keepRules(base);
        for (int values = 0; !QTest::currentTestFailed(); ++values) {
            Change change(values);
            const EmulatedDevice live = world().withDeviceAt(at, [&](EmulatedDevice *d) {
                *d = base;
                change("device", *d);
                return *d;
            });
            if (!change.done())
                break;
            expectReadBack(readFile(m_file), live, change.path());
        }
    }

    // A file written before a field was added gives that field the standard device's value; a
    // field the program does not know is passed over.
    void fieldsMissingOrUnknown()
    {
        EmulatedDevice d = standardDevice();
        d.reports.buffered = {QStringList{QStringLiteral("Z-отчет")}};
        d.printing.documentNumber = 40;
        QCborMap device = QCborValue::fromCbor(VelmoState::encode({d}, 1).mid(28)).toMap()[QStringLiteral("devices")].toArray()[0].toMap();
        QCborMap printing = device[QStringLiteral("printing")].toMap();
        printing.remove(QStringLiteral("documentNumber"));
        printing.insert(QStringLiteral("aFieldOfLater"), 42);
        device.insert(QStringLiteral("printing"), printing);
        const QByteArray body = QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{device}}}).toCbor();
        QString reason;
        const std::optional<VelmoState::File> file = VelmoState::decode(VelmoState::withHeader(body, 1), &reason);
        QVERIFY2(file, qPrintable(reason));
        QCOMPARE(file->devices.front().reports.buffered, QList<QStringList>{QStringList{QStringLiteral("Z-отчет")}});
        QCOMPARE(file->devices.front().printing.documentNumber, standardDevice().printing.documentNumber);
    }

    // Kept between attachments: the state is the file's, whichever process wrote it.
    void keptInTheFile()
    {
        world().attachStateFile(m_file);
        QVERIFY(QFileInfo::exists(m_file));
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        const QString before = DeviceAgreement::summary(v);
        world().detachStateFile();
        world().reset();
        QVERIFY(DeviceAgreement::summary(v) != before);
        world().attachStateFile(m_file);
        QCOMPARE(DeviceAgreement::summary(v), before);
        QCOMPARE(m_problems, QStringList());
    }

    // A writer killed before its rename leaves its new file beside the old one: the old one
    // counts, and the leftover goes.
    void leftoverOfAKilledWriter()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        world().detachStateFile();
        const QString leftover = m_file + QStringLiteral(".new-4242");
        writeFile(leftover, readFile(m_file).left(100));
        world().reset();
        world().attachStateFile(m_file);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QVERIFY(!QFileInfo::exists(leftover));
        QCOMPARE(m_problems, QStringList());
    }

    // Reading the device leaves the file as it was; a change writes it.
    void onlyChangesWrite()
    {
        world().attachStateFile(m_file);
        const quint64 written = generation(m_file);
        QVERIFY(written != 0);
        TVelmo v;
        for (int table = 1; table <= 24; ++table) {
            v.setTableNumber(table);
            v.setRowNumber(1);
            v.setFieldNumber(1);
            v.ReadTable();
        }
        for (int reg = 0; reg < 256; ++reg) {
            v.setRegisterNumber(reg);
            QCOMPARE(v.GetCashReg(), 0);
            QCOMPARE(v.GetOperationReg(), 0);
        }
        QCOMPARE(v.GetECRStatus(), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(DeviceAgreement::disagreements(v), QStringList());
        QCOMPARE(generation(m_file), written);
        QCOMPARE(v.OpenSession(), 0);
        QCOMPARE(generation(m_file), written + 1);
    }

    // What another process wrote is what the next call sees.
    void anotherWriterIsSeenAtTheNextCall()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 4);
        // Another process: a device with a shift opened since.
        EmulatedDevice other = standardDevice();
        other.openSession();
        const QString written = m_file + QStringLiteral(".other");
        writeFile(written, VelmoState::encode({other}, 2));
        QCOMPARE(std::rename(QFile::encodeName(written).constData(), QFile::encodeName(m_file).constData()), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(v.FNSessionState(), 1);
    }

    void unreadableFileAtStart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray good = VelmoState::encode({standardDevice()}, 1);
        QByteArray flipped = good;
        flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
        const QString damaged = QStringLiteral("файл поврежден");
        QTest::newRow("cut short") << good.left(good.size() / 2) << damaged;
        QTest::newRow("a byte changed") << flipped << damaged;
        QTest::newRow("empty") << QByteArray() << damaged;
        QTest::newRow("not ours") << QByteArray("[Params]\nLang=RU\n") << damaged;
        QTest::newRow("no devices inside") << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), 5}}).toCbor(), 1) << damaged;
        QTest::newRow("a field of another type")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("operatorNumber"), QStringLiteral("x")}}}}}).toCbor(), 1)
            << damaged;
        QTest::newRow("an endpoint of no kind")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("endpoints"), QCborArray{QCborMap{{QStringLiteral("kind"), 21}}}}}}}}).toCbor(), 1)
            << damaged;
        QTest::newRow("a date-time of no kind")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("status"), QCborMap{{QStringLiteral("clock"), QCborArray{2461142, 0, 4, 0}}}}}}}}).toCbor(), 1)
            << damaged;
        QTest::newRow("a time of day past its end")
            << VelmoState::withHeader(QCborValue(QCborMap{{QStringLiteral("devices"), QCborArray{QCborMap{{QStringLiteral("status"), QCborMap{{QStringLiteral("clock"), QCborArray{2461142, 86400000, 0, 0}}}}}}}}).toCbor(), 1)
            << damaged;
        QTest::newRow("another version") << VelmoState::withHeader(good.mid(28), 1, 2)
                                         << QStringLiteral("файл другой версии (2, эта программа читает версию 1)");
    }

    // Named, set aside with its bytes, and the standard device used and written.
    void unreadableFileAtStart()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
        writeFile(m_file, bytes);
        device([](EmulatedDevice &d) { d.openSession(); }); // what the process had before does not count
        world().attachStateFile(m_file);
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QFileInfo(m_file).absoluteDir().filePath(kept.first());
        QCOMPARE(readFile(keptPath), bytes);
        QCOMPARE(m_problems, QStringList{QStringLiteral("Состояние эмулированной ККТ не прочитано из файла \"%1\": %2.\n"
                                                        "Файл сохранен как \"%3\"; эмулятор начинает со стандартной ККТ.")
                                             .arg(m_file, reason, keptPath)});
        TVelmo v;
        QCOMPARE(DeviceAgreement::summary(v), QStringLiteral("fiscal shift 1 closed receipts 1, documents 4 waiting 0, "
                                                             "registrations 1 INN 7707083893 RNM 0000000001023748"));
        const std::optional<VelmoState::File> file = VelmoState::decode(readFile(m_file), nullptr);
        QVERIFY(file);
        QVERIFY(VelmoState::sameState(file->devices.front(), world().withDevice({}, [](EmulatedDevice *d) { return *d; })));
    }

    // Damaged by someone while the program runs: said once, set aside, and the device goes on as
    // this program knew it.
    void fileDamagedLater()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        writeFile(m_file, "garbage");
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QCOMPARE(v.FNSessionState(), 1);
        QCOMPARE(m_problems.size(), 1);
        QVERIFY(m_problems.first().contains(QStringLiteral("эмулятор продолжает с ККТ, какой ее знала эта программа")));
        const QStringList kept = setAside(m_file);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(QFileInfo(m_file).absoluteDir().filePath(kept.first())), QByteArray("garbage"));
        QCOMPARE(v.PrintReportWithCleaning(), 0);
        QCOMPARE(m_problems.size(), 1);
        const std::optional<VelmoState::File> file = VelmoState::decode(readFile(m_file), nullptr);
        QVERIFY(file);
        QCOMPARE(file->devices.front().fn.lastDocument(), 6);
    }

    // A folder that cannot be written is named, and the device works in memory.
    void folderThatCannotBeWritten()
    {
        const QString blocked = m_home.filePath(QStringLiteral("state"));
        writeFile(blocked, "a file where the folder should be");
        world().attachStateFile(blocked + QStringLiteral("/device.dat"));
        QCOMPARE(m_problems.size(), 1);
        QVERIFY2(m_problems.first().startsWith(QStringLiteral("Состояние эмулированной ККТ не удалось записать в папку \"%1\": ").arg(blocked)),
                 qPrintable(m_problems.first()));
        QCOMPARE(world().stateFile(), QString());
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 5);
        QFile::remove(blocked);
    }

    // Deleting the file starts the device anew, in a program running too.
    void deletedFileStartsAnew()
    {
        world().attachStateFile(m_file);
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        QVERIFY(QFile::remove(m_file));
        QCOMPARE(v.FNGetStatus(), 0);
        QCOMPARE(v.DocumentNumber(), 4);
        QVERIFY(QFileInfo::exists(m_file));
        QCOMPARE(m_problems, QStringList());
    }

    // A receipt's fiscal sign is new, also for a storage whose numbers another storage used before.
    void fiscalSignsDiffer()
    {
        device([](EmulatedDevice &d) { d.status.clock = QDateTime(QDate(2026, 4, 1), QTime(10, 0)); });
        TVelmo v;
        auto signs = [&] {
            QList<quint32> list;
            v.FNGetStatus();
            const int last = v.DocumentNumber();
            for (int n = 1; n <= last; ++n) {
                v.setDocumentNumber(n);
                if (v.FNFindDocument() == 0)
                    list << quint32(v.FiscalSign());
            }
            return list;
        };
        for (int i = 0; i < 300; ++i)
            QCOMPARE(sell(v, 10 + i % 3), 0); // many alike: the same sum, the same minute
        QList<quint32> all = signs();
        QCOMPARE(all.size(), 301 + 4);
        device([](EmulatedDevice &d) { d.replaceFiscalStorage(); });
        v.setINN(QStringLiteral("7707083893"));
        v.setKKTRegistrationNumber(QStringLiteral("0000000002032211"));
        v.setTaxType(1);
        v.setWorkMode(0);
        v.setRegistrationReasonCode(1);
        v.setReportTypeInt(0);
        QCOMPARE(v.FNBeginRegistrationReport(), 0);
        QCOMPARE(v.FNBuildRegistrationReport(), 0);
        for (int i = 0; i < 300; ++i)
            QCOMPARE(sell(v, 10 + i % 3), 0);
        const QList<quint32> second = signs();
        QCOMPARE(second.size(), 302);
        all += second;
        const QSet<quint32> distinct(all.cbegin(), all.cend());
        QCOMPARE(distinct.size(), all.size());
        QVERIFY(!distinct.contains(0));
    }

    // Within one storage two numbers never share a sign, whatever the documents hold; the same
    // number with other content gets another.
    void fiscalSignOfANumberIsItsOwn()
    {
        EmuDocument receipt;
        receipt.type = 3;
        receipt.summ1 = Currency::fromUnits(10);
        QSet<quint32> signs;
        for (quint32 n = 1; n <= 50000; ++n) {
            receipt.receiptNumber = int(n % 7);
            signs.insert(VelmoState::fiscalSign(QStringLiteral("9999078900001234"), n, receipt));
        }
        QCOMPARE(signs.size(), 50000);
        QVERIFY(!signs.contains(0));
        EmuDocument other = receipt;
        other.summ1 = Currency::fromUnits(11);
        QVERIFY(VelmoState::fiscalSign(QStringLiteral("9999078900001234"), 6, receipt)
                != VelmoState::fiscalSign(QStringLiteral("9999078900001234"), 6, other));
    }
};

QTEST_GUILESS_MAIN(tst_VelmoState)
#include "tst_velmostate.moc"
