// The emulated cash register kept in its database, at 10 and at 20,000 documents side by side, in
// one run: medians of an item added to a receipt, a closed receipt and a read-only status call
// (kept and in memory), of the first call after another program wrote, and of one row committed in
// SQLite by the same program on the same disk; the time to make 20,000 receipts; and the start-up
// of velmotst on 20,000 documents against a device as made. Run by hand, not by the tests:
//   cmake --build build --target bench_devicestate velmotst && build/bin/bench_devicestate [samples]
#include "Velmo.h"
#include "VelmoEmulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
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

// Times f n times: the median in milliseconds.
template <class F> double timed(int n, F &&f)
{
    QList<double> samples;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        samples << ms(t);
    }
    return median(samples);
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

struct Figures
{
    int documents = 0;
    double firstCall = 0;   // after the program attached: it reads the archive
    double archiveMb = 0;   // what the archive read takes in memory
    double itemKept = 0, itemMemory = 0;
    double closeKept = 0, closeMemory = 0;
    double statusKept = 0, statusMemory = 0;
    double afterItem = 0, afterClose = 0;
    double rawCommit = 0;
};

// Items added to receipts then cancelled, so that the archive stays as it is.
double items(TVelmo &v, int samples)
{
    QList<double> all;
    while (all.size() < samples) {
        item(v);
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            item(v);
            all << ms(t);
        }
        v.FNCancelDocument();
    }
    return median(all);
}

double closes(TVelmo &v, int samples)
{
    QList<double> all;
    for (int i = 0; i < samples; ++i) {
        item(v);
        QElapsedTimer t;
        t.start();
        close(v);
        all << ms(t);
    }
    return median(all);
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

// The first call after another program wrote: the other one does `command`, then this one asks
// for the status.
double afterTheOther(QProcess &other, TVelmo &v, const QByteArray &command, int samples)
{
    QList<double> all;
    for (int i = 0; i < samples; ++i) {
        other.write(command + '\n');
        while (!other.canReadLine())
            other.waitForReadyRead(-1);
        other.readLine();
        QElapsedTimer t;
        t.start();
        v.GetECRStatus();
        all << ms(t);
    }
    return median(all);
}

// One row committed by the program itself in a database of that many rows beside the device's.
double rawCommit(const QString &path, int rows, int samples)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(data) VALUES(randomblob(200))", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) {
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt *begin = nullptr, *commit = nullptr;
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    const double m = timed(samples, [&] {
        for (sqlite3_stmt *st : {begin, insert, commit}) {
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    });
    for (sqlite3_stmt *st : {begin, insert, commit})
        sqlite3_finalize(st);
    sqlite3_close(db);
    return m;
}

Figures measure(const QString &folder, int receipts, int samples, double *made)
{
    QDir().mkpath(folder);
    const QString database = folder + QStringLiteral("/device.db");
    world().reset();
    world().attachStateFile(database);
    TVelmo v;
    Figures f;
    v.OpenSession();
    QElapsedTimer making;
    making.start();
    for (int i = 0; i < receipts; ++i) {
        item(v);
        close(v);
    }
    if (made)
        *made = ms(making) / 1000;
    f.documents = documents();
    // Programs starting on it: their first call reads the archive.
    {
        QList<double> times, memory;
        for (int i = 0; i < 5; ++i) {
            QProcess program;
            program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-call"), database});
            program.waitForFinished(-1);
            const QList<QByteArray> figures = program.readAllStandardOutput().trimmed().split(' ');
            times << figures.value(0).toDouble();
            memory << figures.value(1).toDouble() / 1024;
        }
        f.firstCall = median(times);
        f.archiveMb = median(memory);
    }

    f.statusKept = timed(samples, [&] { v.GetECRStatus(); });
    f.itemKept = items(v, samples);
    f.closeKept = closes(v, samples / 4);

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--other"), database});
    other.waitForStarted();
    f.afterItem = afterTheOther(other, v, "item", samples);
    f.afterClose = afterTheOther(other, v, "close", samples / 4);
    other.closeWriteChannel();
    other.waitForFinished();

    // The same device in memory only.
    world().detachStateFile();
    f.statusMemory = timed(samples, [&] { v.GetECRStatus(); });
    f.itemMemory = items(v, samples);
    f.closeMemory = closes(v, samples / 4);

    f.rawCommit = rawCommit(folder + QStringLiteral("/raw.db"), f.documents, samples);
    return f;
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

QString pair(double kept, double memory)
{
    return QStringLiteral("%1 / %2 ms").arg(kept, 0, 'f', 3).arg(memory, 0, 'f', 3);
}

QString one(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', 3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--other") == 0)
        return otherProgram(QString::fromLocal8Bit(argv[2]));
    if (argc > 2 && qstrcmp(argv[1], "--first-call") == 0)
        return firstCall(QString::fromLocal8Bit(argv[2]));
    const int samples = argc > 1 ? std::max(20, QString::fromLocal8Bit(argv[1]).toInt()) : 200;
    QTextStream out(stdout);
    world().setProblemHandler([&](const QString &message) { out << "problem: " << message << '\n'; });
    QTemporaryDir home;

    // The standard device has 4 documents; a shift opened and 5 receipts make 10.
    const Figures small = measure(home.filePath(QStringLiteral("small")), 5, samples, nullptr);
    double made = 0;
    const Figures large = measure(home.filePath(QStringLiteral("large")), 20000, samples, &made);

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

    out << QStringLiteral("The emulated device kept in its database, medians of %1 calls (%2 for a closed receipt)\n")
               .arg(samples)
               .arg(samples / 4);
    auto line = [&](const QString &what, const QString &a, const QString &b, const QString &ratio) {
        out << QStringLiteral("%1 %2 %3 %4\n").arg(what, -62).arg(a, -20).arg(b, -20).arg(ratio);
    };
    auto row = [&](const QString &what, const QString &a, const QString &b, double ratio) {
        line(what, a, b, QString::number(ratio, 'f', 2));
    };
    line(QString(), QStringLiteral("%1 documents").arg(small.documents), QStringLiteral("%1 documents").arg(large.documents),
         QStringLiteral("ratio"));
    row(QStringLiteral("an item added to a receipt, kept / in memory"), pair(small.itemKept, small.itemMemory),
        pair(large.itemKept, large.itemMemory), large.itemKept / small.itemKept);
    row(QStringLiteral("a closed receipt (a new document), kept / in memory"), pair(small.closeKept, small.closeMemory),
        pair(large.closeKept, large.closeMemory), large.closeKept / small.closeKept);
    row(QStringLiteral("a read-only status call, kept / in memory"), pair(small.statusKept, small.statusMemory),
        pair(large.statusKept, large.statusMemory), large.statusKept / small.statusKept);
    row(QStringLiteral("the first call after another program added an item"), one(small.afterItem), one(large.afterItem),
        large.afterItem / small.afterItem);
    row(QStringLiteral("the first call after another program closed a receipt"), one(small.afterClose),
        one(large.afterClose), large.afterClose / small.afterClose);
    row(QStringLiteral("one row committed in SQLite (WAL, synchronous NORMAL)"), one(small.rawCommit), one(large.rawCommit),
        large.rawCommit / small.rawCommit);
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

    // The targets.
    auto target = [&](const QString &what, bool met) { out << (met ? "met:    " : "MISSED: ") << what << '\n'; };
    const double raw = large.rawCommit;
    target(QStringLiteral("each call at 20,000 documents within 1.5x of its cost at 10"),
           large.itemKept <= 1.5 * small.itemKept && large.closeKept <= 1.5 * small.closeKept
               && large.statusKept <= 1.5 * small.statusKept && large.itemMemory <= 1.5 * small.itemMemory
               && large.closeMemory <= 1.5 * small.closeMemory && large.statusMemory <= 1.5 * small.statusMemory
               && large.afterItem <= 1.5 * small.afterItem && large.afterClose <= 1.5 * small.afterClose);
    target(QStringLiteral("an item and a closed receipt within 3x of the raw one-row commit"),
           large.itemKept <= 3 * raw && large.closeKept <= 3 * raw && small.itemKept <= 3 * small.rawCommit
               && small.closeKept <= 3 * small.rawCommit);
    target(QStringLiteral("the first call after another program wrote within 5x of it"),
           large.afterItem <= 5 * raw && large.afterClose <= 5 * raw && small.afterItem <= 5 * small.rawCommit
               && small.afterClose <= 5 * small.rawCommit);
    target(QStringLiteral("20,000 receipts made in under 30 s"), made < 30);
    target(QStringLiteral("start-up with 20,000 documents within 1.3x of a device as made and within 20 MB of its memory"),
           startFull.first <= 1.3 * startMade.first && startFull.second <= startMade.second + 20);
    return 0;
}
