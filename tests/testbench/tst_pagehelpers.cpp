// The helpers every page shares: number conversion, code texts, framed calls and memo saving.

#include "Exceptions.h"
#include "untPageHelpers.h"
#include "untPages.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A minimal page with a memo and two buttons, so that Framed has a memo to clear and buttons to
// disable.
class TfmFramed : public TPage
{
    Q_OBJECT
public:
    TfmFramed()
    {
        auto *layout = new QVBoxLayout(this);
        Memo = new QPlainTextEdit(this);
        first = new QPushButton(QStringLiteral("first"), this);
        second = new QPushButton(QStringLiteral("second"), this);
        layout->addWidget(Memo);
        layout->addWidget(first);
        layout->addWidget(second);
    }
    QPlainTextEdit *Memo;
    QPushButton *first;
    QPushButton *second;
};

} // namespace

class TestPageHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        QTest::newRow("blanks around") << " 7 " << true << 7;
        // What no typing puts in a field is no number, though the conversion would pass over it.
        QTest::newRow("a tab after") << "7\t" << false << 0;
        QTest::newRow("a line break before") << "\n7" << false << 0;
        QTest::newRow("lines around") << "\r\n7\r\n" << false << 0;
        QTest::newRow("negative") << "-5" << true << -5;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // 2147483648 is one past the largest int, so it must be rejected rather than wrap to a
        // negative value.
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("dotted") << "1.5" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
    }

    void strToInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        if (valid) {
            QCOMPARE(StrToInt(text), value);
            return;
        }
        try {
            StrToInt(text);
            QFAIL("no conversion error");
        } catch (const EConvertError &e) {
            // The message quotes the text exactly as given, so a row like "7\t" expects its tab
            // inside the quotes.
            QCOMPARE(e.message(), QStringLiteral("\"%1\" не является целым числом").arg(text));
        }
    }

    void strToInt64()
    {
        // 4294967296 is 2^32, beyond any 32-bit value, so it shows that the 64-bit conversion
        // keeps it whole.
        QCOMPARE(StrToInt64(QStringLiteral("4294967296")), Q_INT64_C(4294967296));
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt64(QStringLiteral("x")));
        // A trailing tab is rejected here just as StrToInt rejects it.
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt64(QStringLiteral("4294967296\t")));
    }

    void strToFloat_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        for (const char *language : {"ru_RU", "en_GB"}) {
            // addRow puts the language before the name, for example "ru_RU comma", so the rows
            // stay unique across both passes of the loop.
            const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", language, name); };
            row("comma") << language << "1,5" << true << 1.5;
            row("dot") << language << " 2.25 " << true << 2.25;
            row("integer") << language << "3" << true << 3.0;
            row("negative") << language << "-0,5" << true << -0.5;
            // Mixing a dot and a comma is rejected under both locales.
            row("two separators") << language << "1.000,5" << false << 0.0;
            row("letters") << language << "1,5x" << false << 0.0;
            row("empty") << language << "" << false << 0.0;
        }
    }

    // The program's language sets the default locale; a quantity reads the same under either.
    void strToFloat()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        // The guard restores the saved default even when QCOMPARE or QFAIL returns early, so later
        // rows and tests do not inherit the changed locale.
        const QLocale before;
        QLocale::setDefault(QLocale(language));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        if (valid) {
            QCOMPARE(StrToFloat(text), value);
            return;
        }
        try {
            StrToFloat(text);
            QFAIL("no conversion error");
        } catch (const EConvertError &e) {
            QCOMPARE(e.message(), QStringLiteral("\"%1\" не является числом").arg(text));
        }
    }

    void codeTexts_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("unsignedText");
        QTest::newRow("zero") << 0 << "00h" << "0";
        QTest::newRow("one digit") << 3 << "03h" << "3";
        // Hex digits are upper case and padded to at least two, as in "03h", but wider values are
        // not cut short, as in "1234h".
        QTest::newRow("letters upper") << 0xAB << "ABh" << "171";
        QTest::newRow("wide") << 0x1234 << "1234h" << "4660";
        // -1 shows that both texts read the int as its 32-bit unsigned pattern: FFFFFFFF in hex
        // and 4294967295 in decimal.
        QTest::newRow("negative") << -1 << "FFFFFFFFh" << "4294967295";
    }

    void codeTexts()
    {
        QFETCH(int, value);
        QFETCH(QString, hex);
        QFETCH(QString, unsignedText);
        QCOMPARE(HexCode(value), hex);
        QCOMPARE(Unsigned(value), unsignedText);
    }

    void framedRestoresButtonsAfterAnException()
    {
        TfmFramed page;
        page.Memo->setPlainText(QStringLiteral("old"));
        bool disabledInside = false;
        // While the call runs, both buttons must be disabled and one framed call counted; the
        // conversion error must still pass out of Framed.
        QVERIFY_THROWS_EXCEPTION(EConvertError, page.Framed(page.Memo, [&] {
            disabledInside = !page.first->isEnabled() && !page.second->isEnabled();
            QCOMPARE(PageNotifier().RunningCalls(), 1);
            StrToInt(QStringLiteral("x"));
        }));
        QVERIFY(disabledInside);
        // Framed given a memo clears it before the call, so the old text is gone even though the
        // call failed.
        QVERIFY(page.Memo->toPlainText().isEmpty());
        QVERIFY(page.first->isEnabled());
        QVERIFY(page.second->isEnabled());
        QCOMPARE(PageNotifier().RunningCalls(), 0);
    }

    void framedWithoutMemoKeepsIt()
    {
        TfmFramed page;
        page.Memo->setPlainText(QStringLiteral("kept"));
        // The overload without a memo leaves the memo's text as it was.
        page.Framed([] {});
        QCOMPARE(page.Memo->toPlainText(), QStringLiteral("kept"));
    }

    void saveMemoWritesLines()
    {
        QTemporaryDir dir;
        QPlainTextEdit memo;
        memo.setPlainText(QStringLiteral("один\ntwo"));
        const QString name = dir.filePath(QStringLiteral("memo.txt"));
        SaveMemo(&memo, name);
        // Every line is written with a newline after it, the last one included.
        QCOMPARE(readFile(name), QByteArray("один\ntwo\n"));
        memo.clear();
        SaveMemo(&memo, name);
        // An empty memo truncates the file to zero bytes instead of writing a lone newline.
        QCOMPARE(readFile(name), QByteArray());
    }

    // The write fails half-way (the file size limit holds for every user, root included): the old
    // file stays whole and no temporary file is left beside it.
    void failedSaveLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("memo.txt"));
        writeFile(name, "old contents\n");
        QPlainTextEdit memo;
        // 4096 characters are far past the 64-byte limit set below, so the write fails part of the
        // way through.
        memo.setPlainText(QString(4096, QLatin1Char('x')));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it
        // makes the write fail with an error that SaveMemo can report instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered, so the saved limit can be set back afterwards.
        limited.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        QString error;
        try {
            SaveMemo(&memo, name);
        } catch (const Exception &e) {
            error = e.message();
        }
        // The limit and the handler are restored before any check, because a failing QVERIFY
        // returns at once and would leave the process limited.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY2(error.startsWith(QStringLiteral("Ошибка записи файла \"%1\"").arg(name)), qPrintable(error));
        QCOMPARE(readFile(name), QByteArray("old contents\n"));
        // Only memo.txt remains in the folder, so no temporary file was left behind by the failed
        // save.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("memo.txt")});
    }

    void saveIntoReadOnlyFolderLeavesTheOldFile()
    {
        // Folder permissions do not stop root, so the failure would never happen here.
        if (geteuid() == 0)
            QSKIP("folder permissions do not bind root; the size-limit case covers the failure");
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("memo.txt"));
        writeFile(name, "old\n");
        // The owner can still list and enter the folder but can no longer create files in it, so
        // the save must fail while memo.txt stays as it was.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QPlainTextEdit memo;
        memo.setPlainText(QStringLiteral("new"));
        QVERIFY_THROWS_EXCEPTION(Exception, SaveMemo(&memo, name));
        // Write permission is given back so that QTemporaryDir can delete the folder when it goes
        // out of scope.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readFile(name), QByteArray("old\n"));
    }

private:
    static QByteArray readFile(const QString &name)
    {
        QFile file(name);
        // "<missing>" lets a deleted file compare unequal to an empty one, which matters where an
        // empty QByteArray is expected after saving an empty memo.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void writeFile(const QString &name, const QByteArray &data)
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

QTEST_MAIN(TestPageHelpers)
#include "tst_pagehelpers.moc"
