// A file replaced whole (written beside, renamed over it): what a replacement cut short leaves
// beside it is removed at the next write of that file, and nothing else is.

#include "InAnotherProcess.h"
#include "SharedFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Write end of the pipe, kept global because a signal handler cannot be given it any other way.
int g_heldPipe = -1;

// The writer is held in the middle of writing its temporary file: the write past its size limit
// raises SIGXFSZ, and the handler tells the test and waits there to be killed.
void holdInTheWrite(int)
{
    const char held = 'h';
    // One byte tells the parent the child is stuck inside its write; the result is ignored because
    // nothing could be done with it.
    [[maybe_unused]] const ssize_t n = ::write(g_heldPipe, &held, 1);
    // The child waits here until the parent's `SIGKILL`, leaving its temporary file as a cut-short
    // replacement would.
    for (;;)
        ::pause();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A marker that differs from any written contents, so an unreadable file fails comparisons
    // instead of reading as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSharedFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList temporaries() const
    {
        // `System` and `Hidden` let the list include fifos and other special entries matching the
        // pattern.
        return QDir(m_dir.path()).entryList({QStringLiteral("settings.reg.new-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir dir(m_dir.path());
        // A link to a folder is removed as a link, not followed, so nothing outside the directory
        // is deleted.
        for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            QVERIFY(entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                         : QFile::remove(entry.filePath()));
        // Every test starts with an existing settings.reg, so each later write replaces a file.
        QCOMPARE(replaceFile(path(QStringLiteral("settings.reg")), "first"), 0);
    }

    // Another process's replacement, held in the middle of its write, keeps its temporary file
    // while this one replaces the file; killed there, it leaves it behind, and the next write of
    // the file removes it.
    void cutShortReplacementIsRemovedAtTheNextWrite()
    {
        const QString settings = path(QStringLiteral("settings.reg"));
        int held[2];
        QCOMPARE(::pipe(held), 0);
        const pid_t writer = forkChild();
        if (writer == 0) {
            ::close(held[0]);
            g_heldPipe = held[1];
            std::signal(SIGXFSZ, holdInTheWrite);
            // With a 10-byte file-size limit, writing 1000 bytes raises `SIGXFSZ` once the
            // temporary file holds 10.
            const struct rlimit limit = {10, 10};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            replaceFile(settings, QByteArray(1000, 'w'));
            // Reached only if the write finished without the signal.
            endForkedChild(1); // not held
        }
        ::close(held[1]);
        char answer = 0;
        // If the child ends without signalling, its write end closes, `read` returns 0 and
        // `isHeld` is false.
        const bool isHeld = ::read(held[0], &answer, 1) == 1;
        ::close(held[0]);
        bool ended = false;
        // Used both directly and by the scope guard on an early return; `std::exchange` makes only
        // the first use check that the child ended.
        auto kill = [&] {
            ::kill(writer, SIGKILL);
            if (!std::exchange(ended, true))
                checkForkedChildEnds(writer, __FILE__, __LINE__);
        };
        const auto end = qScopeGuard(kill);
        QVERIFY2(isHeld, "the writer did not get into its write");
        const QStringList writing = temporaries();
        QCOMPARE(writing.size(), 1);
        // The held writer's temporary file stops at exactly the size limit.
        QCOMPARE(contents(path(writing.constFirst())), QByteArray(10, 'w'));

        QCOMPARE(replaceFile(settings, "second"), 0);
        QCOMPARE(contents(settings), QByteArray("second"));
        // A write while the other writer is still alive keeps its temporary file.
        QCOMPARE(temporaries(), writing);

        kill();
        // Killing the writer alone removes nothing; only the next write of the file does.
        QCOMPARE(temporaries(), writing);
        QCOMPARE(replaceFile(settings, "third"), 0);
        QCOMPARE(contents(settings), QByteArray("third"));
        QCOMPARE(temporaries(), QStringList());
    }

    // By the expected results, only a regular file owned by the user is removed. Its name must be
    // the file's own name plus ".new-" and a suffix of lowercase letters and digits, within the
    // bound the row names mark, and without a sign, a leading zero or more text after it; "0"
    // alone counts.
    void onlyItsOwnAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left over") << "settings.reg.new-k3x9a" << "file" << true;
        QTest::newRow("the largest number") << "settings.reg.new-1z141z3" << "file" << true;
        QTest::newRow("zero") << "settings.reg.new-0" << "file" << true;
        QTest::newRow("past 32 bits") << "settings.reg.new-1z141z4" << "file" << false;
        QTest::newRow("a leading zero") << "settings.reg.new-0k3x" << "file" << false;
        QTest::newRow("capitals") << "settings.reg.new-K3X9A" << "file" << false;
        QTest::newRow("a sign") << "settings.reg.new-+k3x9a" << "file" << false;
        QTest::newRow("no number") << "settings.reg.new-" << "file" << false;
        QTest::newRow("more after it") << "settings.reg.new-k3x9a.bak" << "file" << false;
        QTest::newRow("another file's") << "other.reg.new-k3x9a" << "file" << false;
        QTest::newRow("a folder") << "settings.reg.new-k3x9a" << "folder" << false;
        QTest::newRow("a link") << "settings.reg.new-k3x9a" << "link" << false;
        QTest::newRow("a pipe") << "settings.reg.new-k3x9a" << "pipe" << false;
        QTest::newRow("another user's") << "settings.reg.new-k3x9a" << "other user" << false;
    }

    void onlyItsOwnAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        const QString planted = path(name);
        const QByteArray native = QFile::encodeName(planted);
        const QString linked = path(QStringLiteral("kept"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(planted));
        } else if (kind == QLatin1String("link")) {
            // The link's target is a real file, checked at the end to be untouched.
            QCOMPARE(replaceFile(linked, "kept"), 0);
            QVERIFY(QFile::link(linked, planted));
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            QCOMPARE(replaceFile(planted, "cut short"), 0);
            if (kind == QLatin1String("other user")) {
                if (::geteuid() != 0)
                    QSKIP("only root gives a file to another user");
                // Only root can give the file to another owner; other users skip this row.
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
            }
        }

        QCOMPARE(replaceFile(path(QStringLiteral("settings.reg")), "second"), 0);
        QCOMPARE(contents(path(QStringLiteral("settings.reg"))), QByteArray("second"));
        struct stat st {};
        // `lstat` checks the entry itself, so for a link the link is tested rather than its
        // target.
        QCOMPARE(::lstat(native.constData(), &st) != 0, removed);
        if (kind == QLatin1String("link"))
            QCOMPARE(contents(linked), QByteArray("kept"));
    }
};

QTEST_GUILESS_MAIN(TestSharedFile)
#include "tst_sharedfile.moc"
