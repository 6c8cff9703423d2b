// The emulated cash register kept in its database, at 10 and at 20,000 documents side by side, in
// one run: medians of an item added to a receipt, a closed receipt and a read-only status call
// (kept and in memory), of the first call after another program wrote, and of one row committed in
// SQLite by the same program on the same disk; the time to make 20,000 receipts; the start-up
// of velmotst on 20,000 documents against a device as made; and two programs selling at once, each
// on a cash register of its own in the one database, against one alone: receipts a second and the
// largest size of the database's log. Run by hand, not by the tests:
//   cmake --build build --target bench_devicestate velmotst && build/bin/bench_devicestate [samples]
#include "Velmo.h"
#include "VelmoEmulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <sys/stat.h>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

namespace {

VelmoWorld &world()
{
    return VelmoWorld::instance();
}

int item(TVelmo &v)
{
    v.setCheckType(1);
    v.setPrice(Currency::fromUnits(40));
    v.setQuantity(1);
    v.setTax1(1);
    v.setStringForPrinting(QStringLiteral("Чай"));
    return v.FNOperation();
}

int close(TVelmo &v)
{
    v.setSumm1(Currency::fromUnits(100000));
    v.setTaxType(1);
    return v.FNCloseCheckEx();
}

int documents()
{
    return world().withDevice({}, [](EmulatedDevice *d) { return d->fn.lastDocument(); });
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    return 0;
}

// Items added to receipts then cancelled, so that the archive stays as it is.
void items(TVelmo &v, int samples, QList<double> &into)
{
    for (int done = 0; done < samples;) {
        item(v);
        for (int i = 0; i < 10 && done < samples; ++i, ++done) {
            QElapsedTimer t;
            t.start();
            item(v);
            into << ms(t);
        }
        v.FNCancelDocument();
    }
}

void closes(TVelmo &v, int samples, QList<double> &into)
{
    for (int i = 0; i < samples; ++i) {
        item(v);
        QElapsedTimer t;
        t.start();
        close(v);
        into << ms(t);
    }
}

template <class F> void timed(int samples, QList<double> &into, F &&f)
{
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        into << ms(t);
    }
}

// A program starting on the database: the time of its first call, which reads the archive, and
// the memory that took ("<ms> <kB>").
int firstCall(const QString &database)
{
    world().attachStateFile(database);
    const qint64 before = residentKb();
    QElapsedTimer t;
    t.start();
    TVelmo v;
    v.GetECRStatus();
    const double took = ms(t);
    std::cout << took << ' ' << residentKb() - before << std::endl;
    return 0;
}

// The other program: one command a line on its input, "ok" after each: "item" adds an item to a
// receipt (of ten at most, then cancelled), "close" makes a receipt of one item.
int otherProgram(const QString &database)
{
    world().attachStateFile(database);
    TVelmo v;
    std::string command;
    int items = 0;
    while (std::getline(std::cin, command)) {
        if (command == "item") {
            if (items++ == 10) {
                v.FNCancelDocument();
                items = 1;
            }
            item(v);
        } else if (command == "close") {
            if (items > 0)
                v.FNCancelDocument();
            items = 0;
            item(v);
            close(v);
        }
        std::cout << "ok" << std::endl;
    }
    return 0;
}

// A program selling receipts of one item on the cash register at that COM port for that many
// seconds once told ("go" after "ready"): "<receipts> <seconds> <largest log in bytes after any
// receipt> <receipts refused> <longest time between two receipts in ms> <times told of a problem>
// <seconds from its last refusal to its end> <times it waited half a second or more for a receipt>";
// what it was told goes to its error output.
int seller(const QString &database, int port, double seconds)
{
    int told = 0;
    world().setProblemHandler([&told](const QString &message) {
        ++told;
        std::cerr << "seller " << ::getpid() << " told: " << message.toStdString() << std::endl;
    });
    world().attachStateFile(database);
    TVelmo v;
    v.setComNumber(port);
    const QByteArray log = QFile::encodeName(database) + "-wal";
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    QElapsedTimer t;
    t.start();
    qint64 receipts = 0, refused = 0, largest = 0, last = 0, longest = 0, lastRefused = 0, stalls = 0;
    while (t.nsecsElapsed() < qint64(seconds * 1e9)) {
        if (item(v) != 0 || close(v) != 0) {
            ++refused;
            lastRefused = t.nsecsElapsed();
            v.FNCancelDocument();
        } else {
            ++receipts;
            longest = std::max(longest, t.nsecsElapsed() - last);
            stalls += t.nsecsElapsed() - last >= 500000000;
            last = t.nsecsElapsed();
        }
        struct stat st;
        if (::stat(log.constData(), &st) == 0)
            largest = std::max<qint64>(largest, st.st_size);
    }
    std::cout << receipts << ' ' << double(t.nsecsElapsed()) / 1e9 << ' ' << largest << ' ' << refused << ' '
              << longest / 1000000 << ' ' << told << ' ' << double(t.nsecsElapsed() - lastRefused) / 1e9 << ' ' << stalls << std::endl;
    return 0;
}

// What the sellers started at once sold: receipts a second of each, the largest the log was
// (as each saw it after its receipts, and as this program saw it meanwhile) and the receipts
// refused.
struct Selling
{
    QList<double> perSecond;
    qint64 largestLog = 0;
    qint64 refused = 0;
};

// One seller process a port, each ready (its first line read) and waiting for "go".
std::vector<std::unique_ptr<QProcess>> startSellers(const QString &database, const QList<int> &ports, double seconds)
{
    std::vector<std::unique_ptr<QProcess>> sellers;
    for (int port : ports) {
        auto &p = sellers.emplace_back(std::make_unique<QProcess>());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--seller"), database, QString::number(port), QString::number(seconds)});
        while (!p->canReadLine())
            p->waitForReadyRead(-1);
        p->readLine();
    }
    return sellers;
}

Selling sellAtOnce(const QString &database, const QList<int> &ports, double seconds)
{
    std::vector<std::unique_ptr<QProcess>> sellers = startSellers(database, ports, seconds);
    for (auto &p : sellers)
        p->write("go\n");
    Selling sold;
    const QByteArray log = QFile::encodeName(database) + "-wal";
    std::vector<QByteArray> results(sellers.size());
    for (bool done = false; !done;) {
        done = true;
        struct stat st;
        if (::stat(log.constData(), &st) == 0)
            sold.largestLog = std::max<qint64>(sold.largestLog, st.st_size);
        for (std::size_t i = 0; i < sellers.size(); ++i) {
            if (!results[i].isEmpty())
                continue;
            if (sellers[i]->canReadLine() || sellers[i]->waitForReadyRead(1))
                results[i] = sellers[i]->canReadLine() ? sellers[i]->readLine().trimmed() : QByteArray();
            done = done && !results[i].isEmpty();
        }
    }
    for (std::size_t i = 0; i < sellers.size(); ++i) {
        const QList<QByteArray> figures = results[i].split(' ');
        sold.perSecond << figures.value(0).toDouble() / figures.value(1).toDouble();
        sold.largestLog = std::max(sold.largestLog, figures.value(2).toLongLong());
        sold.refused += figures.value(3).toLongLong();
        sellers[i]->closeWriteChannel();
        sellers[i]->waitForFinished(-1);
    }
    return sold;
}

// Two programs selling at once for `seconds`, each on a cash register of its own in the database,
// the second stopped (SIGSTOP) at random moments, each time for up to `longest` seconds, and let go
// on (SIGCONT) after up to a second: the log's largest size (as this program sees it every
// millisecond), and each seller's figures as it prints them. Run by hand:
//   build/bin/bench_devicestate --stopped <database> <seconds> <longest stop in seconds>
int stoppedAtRandom(const QString &database, double seconds, double longest)
{
    QDir().mkpath(QFileInfo(database).absolutePath());
    world().attachStateFile(database);
    if (world().withDeviceAt(VelmoEndpoint::serial(2, 6), [](EmulatedDevice *d) { return d != nullptr; }) == false)
        world().addDevice(EmulatedDevice::standard(QStringLiteral("second"), {VelmoEndpoint::serial(2, 6)}));
    world().detachStateFile();
    std::vector<std::unique_ptr<QProcess>> sellers = startSellers(database, {1, 2}, seconds);
    for (auto &p : sellers) {
        p->write("go\n");
        p->waitForBytesWritten(-1);
    }
    const pid_t stopped = pid_t(sellers[1]->processId());
    const QByteArray log = QFile::encodeName(database) + "-wal";
    QElapsedTimer t;
    t.start();
    qint64 largest = 0, next = qint64(QRandomGenerator::global()->bounded(1000.0) * 1e6);
    bool running = true;
    int stops = 0;
    double stoppedFor = 0;
    while (t.nsecsElapsed() < qint64(seconds * 1e9)) {
        struct stat st;
        if (::stat(log.constData(), &st) == 0)
            largest = std::max<qint64>(largest, st.st_size);
        if (t.nsecsElapsed() >= next) {
            const double spell = running ? QRandomGenerator::global()->bounded(longest) : QRandomGenerator::global()->bounded(1.0);
            ::kill(stopped, running ? SIGSTOP : SIGCONT);
            if (running) {
                ++stops;
                stoppedFor += spell;
            }
            running = !running;
            next = t.nsecsElapsed() + qint64(spell * 1e9);
        }
        ::usleep(1000);
    }
    ::kill(stopped, SIGCONT);
    std::cout << "stopped " << stops << " times, " << stoppedFor << " s in all; the log's largest size "
              << double(largest) / (1 << 20) << " MB" << std::endl;
    for (std::size_t i = 0; i < sellers.size(); ++i) {
        sellers[i]->waitForReadyRead(-1);
        const QList<QByteArray> figures = sellers[i]->readLine().trimmed().split(' ');
        std::cout << (i == 0 ? "the other: " : "the stopped one: ") << figures.value(0).toDouble() / figures.value(1).toDouble()
                  << " receipts/s, " << figures.value(3).toStdString() << " refused, longest between two receipts "
                  << figures.value(4).toStdString() << " ms, told " << figures.value(5).toStdString()
                  << " times; its largest log " << figures.value(2).toDouble() / (1 << 20) << " MB; its last refusal "
                  << figures.value(6).toStdString() << " s before its end; " << figures.value(7).toStdString()
                  << " waits of half a second or more for a receipt" << std::endl;
        sellers[i]->closeWriteChannel();
        sellers[i]->waitForFinished(-1);
    }
    return 0;
}

// The first call after another program wrote: the other one does `command`, then this one asks
// for the status.
void afterTheOther(QProcess &other, TVelmo &v, const QByteArray &command, int samples, QList<double> &into)
{
    for (int i = 0; i < samples; ++i) {
        other.write(command + '\n');
        while (!other.canReadLine())
            other.waitForReadyRead(-1);
        other.readLine();
        QElapsedTimer t;
        t.start();
        v.GetECRStatus();
        into << ms(t);
    }
}

// One row committed by the program itself, in a database of as many rows beside the device's.
class RawCommit
{
public:
    RawCommit(const QString &path, int rows)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                           "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO t(data) VALUES(randomblob(200))", -1, &m_insert, nullptr);
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < rows; ++i)
            step(m_insert);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "BEGIN IMMEDIATE", -1, &m_begin, nullptr);
        sqlite3_prepare_v2(m_db, "COMMIT", -1, &m_commit, nullptr);
    }
    ~RawCommit()
    {
        for (sqlite3_stmt *st : {m_begin, m_insert, m_commit})
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    void measure(int samples, QList<double> &into)
    {
        timed(samples, into, [&] {
            for (sqlite3_stmt *st : {m_begin, m_insert, m_commit})
                step(st);
        });
    }

private:
    static void step(sqlite3_stmt *st)
    {
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_begin = nullptr, *m_insert = nullptr, *m_commit = nullptr;
};

// One of the two devices measured, and its figures.
struct Side
{
    QString database;
    int documents = 0;
    std::unique_ptr<QProcess> other;
    std::unique_ptr<RawCommit> raw;
    QList<double> itemKept, itemMemory, closeKept, closeMemory, statusKept, statusMemory, afterItem, afterClose, rawCommit;
    double firstCall = 0, archiveMb = 0;
};

// The device of that many receipts, made in its folder; the seconds that took.
double prepare(Side &side, const QString &folder, int receipts)
{
    QDir().mkpath(folder);
    side.database = folder + QStringLiteral("/device.db");
    world().reset();
    world().attachStateFile(side.database);
    TVelmo v;
    v.OpenSession();
    QElapsedTimer making;
    making.start();
    for (int i = 0; i < receipts; ++i) {
        item(v);
        close(v);
    }
    const double made = ms(making) / 1000;
    side.documents = documents();
    world().detachStateFile();
    // Programs starting on it: their first call reads the archive.
    QList<double> times, memory;
    for (int i = 0; i < 5; ++i) {
        QProcess program;
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-call"), side.database});
        program.waitForFinished(-1);
        const QList<QByteArray> figures = program.readAllStandardOutput().trimmed().split(' ');
        times << figures.value(0).toDouble();
        memory << figures.value(1).toDouble() / 1024;
    }
    side.firstCall = median(times);
    side.archiveMb = median(memory);
    side.other = std::make_unique<QProcess>();
    side.other->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    side.other->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--other"), side.database});
    side.other->waitForStarted();
    side.raw = std::make_unique<RawCommit>(folder + QStringLiteral("/raw.db"), side.documents);
    return made;
}

// One round of every measure on a side: kept, after the other program, in memory, the raw commit.
void round(Side &side, int samples)
{
    const int receipts = 10; // each adds a document: the small archive stays small
    world().reset();
    world().attachStateFile(side.database);
    TVelmo v;
    v.GetECRStatus(); // reads the archive
    timed(samples, side.statusKept, [&] { v.GetECRStatus(); });
    items(v, samples, side.itemKept);
    closes(v, receipts, side.closeKept);
    afterTheOther(*side.other, v, "item", samples, side.afterItem);
    afterTheOther(*side.other, v, "close", receipts, side.afterClose);
    // The same device in memory only.
    world().detachStateFile();
    timed(samples, side.statusMemory, [&] { v.GetECRStatus(); });
    items(v, samples, side.itemMemory);
    closes(v, receipts, side.closeMemory);
    side.raw->measure(samples, side.rawCommit);
}

// velmotst started on that data folder and ended once its window shows: launch to shown window
// (ms) and the resident memory then (MB), medians of `runs`.
std::pair<double, double> startUp(const QString &data, int runs)
{
    QList<double> times, memory;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir config;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        timespec start{};
        clock_gettime(CLOCK_REALTIME, &start);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmotst"), {QStringLiteral("--quit-after-show")});
        program.waitForFinished(-1);
        const QByteArray out = program.readAllStandardOutput();
        const qint64 shown = out.mid(out.indexOf("shown_ns=") + 9).split(' ').value(0).toLongLong();
        const qint64 rss = out.mid(out.indexOf("rss_kb=") + 7).trimmed().toLongLong();
        times << double(shown - (qint64(start.tv_sec) * 1000000000 + start.tv_nsec)) / 1e6;
        memory << double(rss) / 1024;
    }
    return {median(times), median(memory)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--other") == 0)
        return otherProgram(QString::fromLocal8Bit(argv[2]));
    if (argc > 2 && qstrcmp(argv[1], "--first-call") == 0)
        return firstCall(QString::fromLocal8Bit(argv[2]));
    if (argc > 4 && qstrcmp(argv[1], "--seller") == 0)
        return seller(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toDouble());
    if (argc > 4 && qstrcmp(argv[1], "--stopped") == 0)
        return stoppedAtRandom(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toDouble(), QByteArray(argv[4]).toDouble());
    const int samples = argc > 1 ? std::max(50, QString::fromLocal8Bit(argv[1]).toInt()) : 300;
    constexpr int Rounds = 5;
    QTextStream out(stdout);
    world().setProblemHandler([&](const QString &message) { out << "problem: " << message << '\n'; });
    QTemporaryDir home;

    // The standard device has 4 documents; a shift opened and 5 receipts make 10.
    Side small, large;
    prepare(small, home.filePath(QStringLiteral("small")), 5);
    const double made = prepare(large, home.filePath(QStringLiteral("large")), 20000);
    // In rounds, one side after the other, so that the load of the machine falls on both alike.
    for (int r = 0; r < Rounds; ++r) {
        round(small, samples / Rounds);
        round(large, samples / Rounds);
    }
    // Start-up: the data folders of a device as made and of one with 20,000 receipts.
    const QString asMade = home.filePath(QStringLiteral("start/made"));
    const QString full = home.filePath(QStringLiteral("start/full"));
    const QString emulator = QStringLiteral("/Morvantel/Velmo/emulator");
    QDir().mkpath(asMade + emulator);
    QDir().mkpath(full + emulator);
    world().reset();
    world().attachStateFile(asMade + emulator + QStringLiteral("/device.db"));
    world().detachStateFile();
    QFile::copy(home.filePath(QStringLiteral("large/device.db")), full + emulator + QStringLiteral("/device.db"));
    std::pair<double, double> startMade{0, 0}, startFull{0, 0};
    {
        QList<double> t0, m0, t1, m1;
        for (int i = 0; i < 9; ++i) { // alternately, so that the load of the machine falls on both
            const auto a = startUp(asMade, 1);
            const auto b = startUp(full, 1);
            t0 << a.first, m0 << a.second, t1 << b.first, m1 << b.second;
        }
        startMade = {median(t0), median(m0)};
        startFull = {median(t1), median(m1)};
    }

    // Two programs selling at once, each on a cash register of its own in one database, against one
    // alone on the same database, in rounds taken one after the other.
    constexpr int SellingRounds = 3;
    constexpr double SellingSeconds = 5;
    const QString both = home.filePath(QStringLiteral("both/device.db"));
    QDir().mkpath(home.filePath(QStringLiteral("both")));
    world().reset();
    world().attachStateFile(both);
    world().addDevice(EmulatedDevice::standard(QStringLiteral("second"), {VelmoEndpoint::serial(2, 6)}));
    world().detachStateFile();
    QList<double> alone, together, each;
    qint64 largestLog = 0, refused = 0;
    for (int r = 0; r < SellingRounds; ++r) {
        const Selling one = sellAtOnce(both, {1}, SellingSeconds);
        const Selling two = sellAtOnce(both, {1, 2}, SellingSeconds);
        alone << one.perSecond.value(0);
        together << two.perSecond.value(0) + two.perSecond.value(1);
        each << two.perSecond;
        largestLog = std::max({largestLog, one.largestLog, two.largestLog});
        refused += one.refused + two.refused;
    }
    int pageSize = 0;
    {
        sqlite3 *db = nullptr;
        sqlite3_stmt *st = nullptr;
        sqlite3_open(QFile::encodeName(both).constData(), &db);
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            pageSize = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // SQLite's own automatic checkpoint: at 1000 pages of the log, each a frame with its header.
    const double autoCheckpoint = 32 + 1000.0 * (24 + pageSize);

    out << QStringLiteral("The emulated device kept in its database: medians of %1 calls (%2 closed receipts), "
                          "in %3 rounds, one side after the other\n")
               .arg(samples)
               .arg(10 * Rounds)
               .arg(Rounds);
    auto line = [&](const QString &what, const QString &a, const QString &b, const QString &ratio) {
        out << QStringLiteral("%1 %2 %3 %4\n").arg(what, -62).arg(a, -20).arg(b, -20).arg(ratio);
    };
    auto pair = [](const QList<double> &kept, const QList<double> &memory) {
        return QStringLiteral("%1 / %2 ms").arg(median(kept), 0, 'f', 3).arg(median(memory), 0, 'f', 3);
    };
    auto one = [](const QList<double> &values) { return QStringLiteral("%1 ms").arg(median(values), 0, 'f', 3); };
    auto ratio = [](const QList<double> &a, const QList<double> &b) { return QString::number(median(b) / median(a), 'f', 2); };
    line(QString(), QStringLiteral("%1 documents").arg(small.documents), QStringLiteral("%1 documents").arg(large.documents),
         QStringLiteral("ratio"));
    line(QStringLiteral("an item added to a receipt, kept / in memory"), pair(small.itemKept, small.itemMemory),
         pair(large.itemKept, large.itemMemory), ratio(small.itemKept, large.itemKept));
    line(QStringLiteral("a closed receipt (a new document), kept / in memory"), pair(small.closeKept, small.closeMemory),
         pair(large.closeKept, large.closeMemory), ratio(small.closeKept, large.closeKept));
    line(QStringLiteral("a read-only status call, kept / in memory"), pair(small.statusKept, small.statusMemory),
         pair(large.statusKept, large.statusMemory), ratio(small.statusKept, large.statusKept));
    line(QStringLiteral("the first call after another program added an item"), one(small.afterItem), one(large.afterItem),
         ratio(small.afterItem, large.afterItem));
    line(QStringLiteral("the first call after another program closed a receipt"), one(small.afterClose),
         one(large.afterClose), ratio(small.afterClose, large.afterClose));
    line(QStringLiteral("one row committed in SQLite (WAL, synchronous NORMAL)"), one(small.rawCommit), one(large.rawCommit),
         ratio(small.rawCommit, large.rawCommit));
    line(QStringLiteral("once, a started program's first call (reads the archive)"),
         QStringLiteral("%1 ms, %2 MB").arg(small.firstCall, 0, 'f', 1).arg(small.archiveMb, 0, 'f', 1),
         QStringLiteral("%1 ms, %2 MB").arg(large.firstCall, 0, 'f', 1).arg(large.archiveMb, 0, 'f', 1), QString());
    out << QStringLiteral("20,000 receipts made in %1 s (%2 ms a receipt)\n").arg(made, 0, 'f', 1).arg(made / 20, 0, 'f', 2);
    out << QStringLiteral("velmotst start-up, launch to shown window and memory then (medians of 9): device as made "
                          "%1 ms, %2 MB; %3 documents %4 ms, %5 MB\n")
               .arg(startMade.first, 0, 'f', 0)
               .arg(startMade.second, 0, 'f', 1)
               .arg(large.documents)
               .arg(startFull.first, 0, 'f', 0)
               .arg(startFull.second, 0, 'f', 1);

    out << QStringLiteral("Two programs selling at once, each on a cash register of its own in one database "
                          "(%1 rounds of %2 s, medians): one alone %3 receipts/s; together %4 receipts/s (%5 x one alone), "
                          "each %6 receipts/s (%7 x); the log's largest size %8 MB (%9 x SQLite's automatic "
                          "checkpoint size, %10 MB); %11 receipts refused\n")
               .arg(SellingRounds)
               .arg(SellingSeconds)
               .arg(median(alone), 0, 'f', 0)
               .arg(median(together), 0, 'f', 0)
               .arg(median(together) / median(alone), 0, 'f', 2)
               .arg(median(each), 0, 'f', 0)
               .arg(median(each) / median(alone), 0, 'f', 2)
               .arg(double(largestLog) / (1 << 20), 0, 'f', 1)
               .arg(double(largestLog) / autoCheckpoint, 0, 'f', 2)
               .arg(autoCheckpoint / (1 << 20), 0, 'f', 1)
               .arg(refused);

    // The targets.
    auto target = [&](const QString &what, bool met) { out << (met ? "met:    " : "MISSED: ") << what << '\n'; };
    auto within = [](const QList<double> &a, const QList<double> &b, double times) { return median(b) <= times * median(a); };
    target(QStringLiteral("each call at 20,000 documents within 1.5x of its cost at 10"),
           within(small.itemKept, large.itemKept, 1.5) && within(small.closeKept, large.closeKept, 1.5)
               && within(small.statusKept, large.statusKept, 1.5) && within(small.itemMemory, large.itemMemory, 1.5)
               && within(small.closeMemory, large.closeMemory, 1.5) && within(small.statusMemory, large.statusMemory, 1.5)
               && within(small.afterItem, large.afterItem, 1.5) && within(small.afterClose, large.afterClose, 1.5));
    target(QStringLiteral("an item and a closed receipt within 3x of the raw one-row commit"),
           within(large.rawCommit, large.itemKept, 3) && within(large.rawCommit, large.closeKept, 3)
               && within(small.rawCommit, small.itemKept, 3) && within(small.rawCommit, small.closeKept, 3));
    target(QStringLiteral("the first call after another program wrote within 5x of it"),
           within(large.rawCommit, large.afterItem, 5) && within(large.rawCommit, large.afterClose, 5)
               && within(small.rawCommit, small.afterItem, 5) && within(small.rawCommit, small.afterClose, 5));
    target(QStringLiteral("20,000 receipts made in under 30 s"), made < 30);
    target(QStringLiteral("start-up with 20,000 documents within 1.3x of a device as made and within 20 MB of its memory"),
           startFull.first <= 1.3 * startMade.first && startFull.second <= startMade.second + 20);
    target(QStringLiteral("two programs selling at once make at least half as many receipts a second as one alone, none refused"),
           median(together) >= 0.5 * median(alone) && refused == 0);
    target(QStringLiteral("the log never past three times SQLite's automatic checkpoint size"), largestLog <= 3 * autoCheckpoint);
    for (Side *side : {&small, &large}) {
        side->other->closeWriteChannel();
        side->other->waitForFinished();
    }
    return 0;
}
