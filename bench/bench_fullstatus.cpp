// Time of the full status report ("Полное состояние") against the emulated device: every
// table and the 256 cash and 256 operation registers. Run by hand, not by the tests:
//   cmake --build build --target bench_fullstatus && QT_QPA_PLATFORM=offscreen build/bin/bench_fullstatus [runs]
#include "VelmoEmulator.h"
#include "fmuFullStatus.h"
#include "untDeviceStatus.h"
#include "untDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

struct Figures
{
    double median = 0, best = 0, worst = 0;
};

template<class F> Figures measure(int runs, F &&run)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        VelmoWorld::instance().reset();
        QElapsedTimer timer;
        timer.start();
        run();
        ms << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.first(), ms.last()};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 11;
    QTextStream out(stdout);

    // The report's lines alone, without a window.
    QStringList lines;
    TMemoLines sink(TfmFullStatus::NameWidth, TfmFullStatus::BoolWidth, TfmFullStatus::SeparatorWidth);
    sink.setList(&lines);
    const Figures builder = measure(runs, [&] {
        lines.clear();
        DeviceStatus::TFullStatusReport(Driver(), sink).Run();
    });
    // One more run with the call log on, only to count the calls; the program never records.
    VelmoWorld::instance().reset();
    VelmoWorld::instance().setRecording(true);
    lines.clear();
    DeviceStatus::TFullStatusReport(Driver(), sink).Run();
    const int calls = int(VelmoWorld::instance().callLog().size());
    VelmoWorld::instance().setRecording(false);

    // The page: the memo grows line by line and window events are processed after every step.
    TfmFullStatus page;
    page.resize(745, 510);
    page.show();
    const Figures shown = measure(runs, [&] { page.btnFullEcrStatus->click(); });

    // The same with the device kept in its database, as the programs keep it: every call takes
    // the database's lock and looks whether another program wrote; only calls that change the device write.
    QTemporaryDir home;
    VelmoWorld::instance().attachStateFile(home.filePath(QStringLiteral("device.db")));
    const Figures builderKept = measure(runs, [&] {
        lines.clear();
        DeviceStatus::TFullStatusReport(Driver(), sink).Run();
    });
    const Figures shownKept = measure(runs, [&] { page.btnFullEcrStatus->click(); });
    VelmoWorld::instance().detachStateFile();

    out << "Full status report, " << runs << " runs: " << lines.size() << " lines, " << calls << " driver calls\n";
    auto row = [&](const char *what, const Figures &f) {
        out << QStringLiteral("%1  median %2 ms  best %3 ms  worst %4 ms\n")
                   .arg(QLatin1String(what), -24)
                   .arg(f.median, 0, 'f', 1)
                   .arg(f.best, 0, 'f', 1)
                   .arg(f.worst, 0, 'f', 1);
    };
    row("report lines only", builder);
    row("page with its memo", shown);
    row("lines, kept in a database", builderKept);
    row("page, kept in a database", shownKept);
    return 0;
}
