/*
 * Checks the shared log file reached through Logger() and the per-class TLogger that prefixes its
 * class name. Each line is a bracketed date and time, a bracketed number of eight or more digits,
 * a padded level tag and the text, ended by CRLF. Files and folders appear only with the first
 * written line. Argument lists are quoted with control characters as #$XX and data is dumped as
 * hex 20 bytes a line. Also checked: switching and reopening files (always appending), silently
 * losing lines when the file cannot be opened, rotation by size in MB and a file count, whole
 * lines from many threads, and setup from environment variables. init and cleanup put the
 * singleton back to a known state around every test.
 */
#include "Exceptions.h"
#include "LogFile.h"
#include "untLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <vector>

namespace {

QByteArray readFile(const QString &name)
{
    // A file that cannot be opened reads as empty, so readLines then yields no lines.
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList readLines(const QString &name)
{
    // Lines are split on CRLF only, and the empty piece after the final CRLF is dropped, so a file
    // of two lines gives two entries.
    QStringList lines = QString::fromUtf8(readFile(name)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The text of a line after its header.
QString body(const QString &line)
{
    // Matches the first two bracketed fields, the time stamp and the digit field, and leaves the
    // level tag as the start of the body.
    static const QRegularExpression header(QStringLiteral(R"(^\[[^\]]*\] \[\d{8,}\] )"));
    QString text = line;
    return text.remove(header);
}

bool writeFile(const QString &name, const QByteArray &data)
{
    QFile file(name);
    // True only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets a new folder, and replacing the pointer deletes the previous test's
        // folder.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_file = m_dir->filePath(QStringLiteral("logs/trace.log"));
        // Disabled first, so changing the name below opens nothing.
        Logger().setEnabled(false);
        Logger().setFileName(m_file);
        // Zero size and zero count: without a count the file never rotates, as
        // noRotationWithoutCount shows.
        Logger().setMaxFileSize(0);
        Logger().setMaxFileCount(0);
    }

    void cleanup()
    {
        // Closing the file and clearing the name leaves the singleton holding nothing inside the
        // folder the next init deletes.
        Logger().setEnabled(false);
        Logger().setFileName(QString());
    }

    void nothingCreatedWhileDisabled()
    {
        TLogger logger(QStringLiteral("TComPort"));
        Logger().Info(QStringLiteral("x"));
        Logger().Debug(QStringLiteral("x"), QVariantList{1, 2}, 3);
        logger.WriteTxData(QByteArray(50, 'a'));
        logger.Error(QStringLiteral("y"));
        // Even the "logs" folder is made lazily, only with the first line written.
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("logs"))));
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("tag");
        // The level numbers are mapped to calls in the switch in lineFormat. The tags are padded
        // to five characters inside the brackets.
        QTest::newRow("trace") << 0 << "[TRACE] ";
        QTest::newRow("info") << 1 << "[ INFO] ";
        QTest::newRow("error") << 2 << "[ERROR] ";
        QTest::newRow("debug") << 3 << "[DEBUG] ";
    }

    void lineFormat()
    {
        QFETCH(int, level);
        QFETCH(QString, tag);
        Logger().setEnabled(true);
        const QString text = QStringLiteral("Нет связи");
        switch (level) {
        case 0: Logger().Trace(text); break;
        case 1: Logger().Info(text); break;
        case 2: Logger().Error(text); break;
        default: Logger().Debug(text); break;
        }
        const QString content = QString::fromUtf8(readFile(m_file));
        // The $ after \r\n means the file holds exactly one line. Capture 4 is the level tag and
        // the text.
        static const QRegularExpression line(QStringLiteral(
            R"(^\[(\d\d)\.(\d\d)\.(\d{4}) \d\d:\d\d:\d\d\.\d{3}\] \[\d{8,}\] (.*)\r\n$)"));
        const auto match = line.match(content);
        QVERIFY2(match.hasMatch(), qPrintable(content));
        QCOMPARE(match.captured(4), tag + text);
        // Only the third date field has four digits, so this confirms the day.month.year order.
        QCOMPARE(match.captured(3).toInt(), QDate::currentDate().year());
    }

    void argumentLists()
    {
        Logger().setEnabled(true);
        // The name, a quoted argument list and =result. An empty QVariant prints as NULL, a bool
        // as True and an empty string as ''.
        Logger().Debug(QStringLiteral("Open"), QVariantList{1, QStringLiteral("A\nB"), QVariant(), true, QString()}, 0);
        // An empty list still prints "()" and, with no result given, no "=".
        Logger().Info(QStringLiteral("Empty"), QVariantList{});
        // A single value without a list is written as =value.
        Logger().Debug(QStringLiteral("Result"), QVariant(QStringLiteral("ok")));
        // On Logger() an exception's message follows the text after a space; TLogger puts it in
        // parentheses instead.
        Logger().Error(QStringLiteral("Failed"), Exception(QStringLiteral("Нет связи")));
        const QStringList lines = readLines(m_file);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(body(lines[0]), QStringLiteral("[DEBUG] Open(1, 'A'#$0A'B', NULL, True, '')=0"));
        QCOMPARE(body(lines[1]), QStringLiteral("[ INFO] Empty()"));
        QCOMPARE(body(lines[2]), QStringLiteral("[DEBUG] Result='ok'"));
        QCOMPARE(body(lines[3]), QStringLiteral("[ERROR] Failed Нет связи"));
    }

    void quoteText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("empty") << QString() << "''";
        QTest::newRow("plain") << "abc" << "'abc'";
        QTest::newRow("inner control") << "A\nB" << "'A'#$0A'B'";
        // Printable runs are quoted, while each control character stands outside quotes as #$ and
        // two upper-case hex digits, so no quotes appear at the ends here.
        QTest::newRow("leading and trailing") << "\x02x\x1f" << "#$02'x'#$1F";
        // Text made only of control characters has no quotes at all; only the empty text gives ''.
        QTest::newRow("only controls") << "\r\n" << "#$0D#$0A";
    }

    void quoteText()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(TLogFile::QuoteText(text), quoted);
    }

    void loggerLines()
    {
        Logger().setEnabled(true);
        TLogger logger(QStringLiteral("TComPort"));
        logger.Error(QStringLiteral("Open"));
        logger.Error(QStringLiteral("Open"), Exception(QStringLiteral("busy")));
        // A method value is written as "name: value" at DEBUG level.
        logger.WriteMethodValue(QStringLiteral("Baud"), 9600);
        // The separator is 60 dashes at INFO level.
        logger.WriteSeparator();
        // Empty received data still writes a line, with a trailing space after the arrow.
        logger.WriteRxData(QByteArray());
        QByteArray data;
        // 41 bytes, 0x00 to 0x27 then 0xFF, split into three lines of 20, 20 and 1 byte.
        for (int i = 0; i < 41; ++i)
            data.append(char(i == 40 ? 0xFF : i));
        logger.WriteTxData(data);
        const QStringList lines = readLines(m_file);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(body(lines[0]), QStringLiteral("[ERROR] TComPort Open"));
        QCOMPARE(body(lines[1]), QStringLiteral("[ERROR] TComPort Open (busy)"));
        QCOMPARE(body(lines[2]), QStringLiteral("[DEBUG] TComPort Baud: 9600"));
        QCOMPARE(body(lines[3]), QStringLiteral("[ INFO] TComPort ") + QString(60, QLatin1Char('-')));
        QCOMPARE(body(lines[4]), QStringLiteral("[DEBUG] TComPort <- "));
        QCOMPARE(body(lines[5]), QStringLiteral("[DEBUG] TComPort -> 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13"));
        QVERIFY(body(lines[6]).startsWith(QStringLiteral("[DEBUG] TComPort -> 14 15 ")));
        // Three spaces precede the dump (after "[DEBUG]", after "TComPort" and after "->"), and 20
        // bytes add 19 more between them: 22 in all, so no trailing space.
        QCOMPARE(body(lines[6]).count(QLatin1Char(' ')), 2 + 20);
        QCOMPARE(body(lines[7]), QStringLiteral("[DEBUG] TComPort -> FF"));
    }

    void fileNameChange()
    {
        Logger().setEnabled(true);
        Logger().Info(QStringLiteral("one"));
        // The file is removed while the logger still holds it open.
        QVERIFY(QFile::remove(m_file));
        // The same name keeps the open (now unlinked) file.
        Logger().setFileName(m_file);
        Logger().Info(QStringLiteral("two"));
        // "two" went to the unlinked file, so no new file appears under the old name.
        QVERIFY(!QFileInfo::exists(m_file));

        const QString other = m_dir->filePath(QStringLiteral("logs/other.log"));
        // A different name opens a new file, here with the next line written.
        Logger().setFileName(other);
        Logger().Info(QStringLiteral("three"));
        QCOMPARE(readLines(other).size(), 1);
        QVERIFY(body(readLines(other)[0]).endsWith(QStringLiteral("three")));

        // Disabling closes the file; enabling again opens it on the next line.
        Logger().setEnabled(false);
        QVERIFY(QFile::remove(other));
        Logger().setEnabled(true);
        Logger().Info(QStringLiteral("four"));
        // One line: only "four" is in the file made again after enabling.
        QCOMPARE(readLines(other).size(), 1);
    }

    // However the file comes to be opened again, what it holds stays and new lines follow.
    void reopenedFileAppends_data()
    {
        QTest::addColumn<int>("reopen");
        QTest::newRow("disabled and enabled") << 0;
        QTest::newRow("another file and back") << 1;
        QTest::newRow("another log object") << 2;
    }
    // The fresh object exists before the switch in every row, but only row 2 enables it, after the
    // singleton is disabled and so has closed the file.
    void reopenedFileAppends()
    {
        QFETCH(int, reopen);
        Logger().setEnabled(true);
        Logger().Info(QStringLiteral("one"));
        TLogFile fresh; // as a program started again would have
        TLogFile *log = &Logger();
        switch (reopen) {
        case 0:
            Logger().setEnabled(false);
            Logger().setEnabled(true);
            break;
        case 1:
            Logger().setFileName(m_dir->filePath(QStringLiteral("logs/other.log")));
            Logger().Info(QStringLiteral("elsewhere"));
            Logger().setFileName(m_file);
            break;
        default:
            Logger().setEnabled(false);
            fresh.setFileName(m_file);
            fresh.setEnabled(true);
            log = &fresh;
            break;
        }
        log->Info(QStringLiteral("two"));
        const QStringList lines = readLines(m_file);
        // Two lines in every row: reopening appends, and in row 1 "elsewhere" went to other.log
        // only.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(body(lines[0]), QStringLiteral("[ INFO] one"));
        QCOMPARE(body(lines[1]), QStringLiteral("[ INFO] two"));
    }

    void unwritableFileSwallowsLines()
    {
        // A folder where the file should be: it cannot be opened, and nothing is reported.
        QVERIFY(QDir().mkpath(m_file));
        Logger().setEnabled(true);
        Logger().Info(QStringLiteral("lost"));
        // Removing the folder lets the next line open the file; opening is tried again on each
        // line, so only "kept" is written.
        QVERIFY(QDir().rmdir(m_file));
        Logger().Info(QStringLiteral("kept"));
        QCOMPARE(readLines(m_file).size(), 1);
    }

    void rotation()
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
        // The existing numbered files, plus a stray ".2" without the extension, must be moved or
        // dropped by rotation.
        QVERIFY(writeFile(m_file + QStringLiteral(".1.log"), "old first\r\n"));
        QVERIFY(writeFile(m_file + QStringLiteral(".2.log"), "old second\r\n"));
        QVERIFY(writeFile(m_file + QStringLiteral(".2"), "stray\r\n"));
        // The size is in MB: with 1 the limit is 1048576 bytes, and the count of 2 keeps at most
        // .1.log and .2.log.
        Logger().setMaxFileSize(1);
        Logger().setMaxFileCount(2);
        Logger().setEnabled(true);

        // 600 KB of ASCII, about 614400 bytes a line, so one line stays under 1 MB and two lines
        // pass it.
        const QString half(600 * 1024, QLatin1Char('x'));
        Logger().Info(half);
        QVERIFY(QFileInfo(m_file).size() < 1048576);
        QCOMPARE(readFile(m_file + QStringLiteral(".1.log")), QByteArray("old first\r\n"));

        // This line takes the file past 1 MB: it is completed there, then the file rotates.
        Logger().Info(half);
        // After rotation the current file has become .1.log with both long lines, and the old
        // first file has moved to .2.log.
        QCOMPARE(readLines(m_file + QStringLiteral(".1.log")).size(), 2);
        QVERIFY(QFileInfo(m_file + QStringLiteral(".1.log")).size() > 1048576);
        QCOMPARE(readFile(m_file + QStringLiteral(".2.log")), QByteArray("old first\r\n"));
        // The old .2.log and the stray ".2" are gone, and no .3.log is made beyond the count.
        QVERIFY(!QFileInfo::exists(m_file + QStringLiteral(".2")));
        QVERIFY(!QFileInfo::exists(m_file + QStringLiteral(".3.log")));
        QVERIFY(QFileInfo::exists(m_file));
        // The new current file is created at once at rotation, empty, not waiting for the next
        // line.
        QCOMPARE(QFileInfo(m_file).size(), 0);

        Logger().Info(QStringLiteral("fresh"));
        QCOMPARE(readLines(m_file).size(), 1);
    }

    void noRotationWithoutCount()
    {
        Logger().setMaxFileSize(1);
        Logger().setEnabled(true);
        // 1100 KB is over the 1 MB limit, but with a count of 0 both lines stay in the one file.
        const QString big(1100 * 1024, QLatin1Char('x'));
        Logger().Info(big);
        Logger().Info(QStringLiteral("more"));
        QCOMPARE(readLines(m_file).size(), 2);
        QVERIFY(!QFileInfo::exists(m_file + QStringLiteral(".1.log")));
    }

    void linesFromThreadsStayWhole()
    {
        Logger().setEnabled(true);
        const int threads = 8;
        const int perThread = 300;
        std::vector<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            // Thread t logs 300 lines of 40 copies of the letter 'a'+t, so thread 3 writes
            // "dddd…".
            workers.push_back(QThread::create([t] {
                TLogger logger(QStringLiteral("T") + QString::number(t));
                for (int i = 0; i < perThread; ++i)
                    logger.Debug(QString(40, QLatin1Char('a' + t)));
            }));
            workers.back()->start();
        }
        for (QThread *worker : workers) {
            // A bounded wait fails the test instead of hanging it; each thread is deleted only
            // after it has finished.
            QVERIFY(worker->wait(60000));
            delete worker;
        }
        const QStringList lines = readLines(m_file);
        QCOMPARE(lines.size(), threads * perThread);
        // The thread number and then one letter repeated 40 times in all; any line broken or mixed
        // by another thread fails this match.
        static const QRegularExpression whole(QStringLiteral(R"(^\[DEBUG\] T(\d) ([a-h])\2{39}$)"));
        for (const QString &line : lines) {
            const auto match = whole.match(body(line));
            QVERIFY2(match.hasMatch(), qPrintable(line));
            // The letter must match the thread number: T3 gives 'd'.
            QCOMPARE(match.captured(2).at(0).unicode(), char16_t('a' + match.captured(1).toInt()));
        }
    }

    void environment()
    {
        TLogFile log;
        // Without MORVANTEL_LOG the log stays disabled with no file name.
        qunsetenv("MORVANTEL_LOG");
        ConfigureLogFromEnvironment(log);
        QVERIFY(!log.Enabled());
        QVERIFY(log.FileName().isEmpty());

        qputenv("MORVANTEL_LOG", QFile::encodeName(m_file));
        // Only the count is given, so the size takes its default of 10.
        qputenv("MORVANTEL_LOG_MAXCOUNT", "5");
        ConfigureLogFromEnvironment(log);
        // Unset straight away so no later test inherits the variables; the values were read during
        // the call above.
        qunsetenv("MORVANTEL_LOG");
        qunsetenv("MORVANTEL_LOG_MAXCOUNT");
        QVERIFY(log.Enabled());
        QCOMPARE(log.FileName(), m_file);
        QCOMPARE(log.MaxFileSize(), 10);
        QCOMPARE(log.MaxFileCount(), 5);
        // Still lazy: the file appears with the first line.
        QVERIFY(!QFileInfo::exists(m_file));
        log.Info(QStringLiteral("x"));
        QCOMPARE(readLines(m_file).size(), 1);
    }

private:
    // A pointer, so init can replace the folder before every test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
