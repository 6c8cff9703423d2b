// The emulated cash register kept in the user's database, as the programs start on it: a test
// program killed in the middle of a receipt finds, at its next start, the device of its last whole
// call and goes on with the next document number and a fiscal sign never given before; the port
// lock of a program killed while it held it is let go for the next one; what the wizard registers
// in another process is what the pages of a test program already running show at their next call;
// a database that cannot be read is named at start and set aside.
//
// The test runs itself as the killed programs ("--role sell", "--role lock"); the wizard is its
// test program in the role "reregister".

#include "ExceptionGuard.h"
#include "KilledAtTheGate.h"
#include "OtherProgram.h"
#include "PageTest.h"
#include "TempHome.h"
#include "fmuFN.h"
#include "fmuFNOperation.h"
#include "fmuPrintServer.h"
#include "untPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace PageTest;

namespace {

const QString Sell = QStringLiteral("sell");
const QString Lock = QStringLiteral("lock");

// A page of the receipt group with the list it finds its neighbours in.
struct ReceiptPage
{
    TPages pages;
    TfmFNOperation *page = new TfmFNOperation;
    ReceiptPage()
    {
        page->SetOwner(&pages);
        page->show();
    }
};

// The killed program: a whole receipt, the next one begun with an item, and held before its
// second item reaches the device.
int sellUntilTheGate()
{
    QLocale::setDefault(QLocale::c());
    setExceptionDisplay([](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    VelmoWorld::instance().attachUserStateFile();
    ReceiptPage receipt;
    TfmFNOperation *page = receipt.page;
    auto click = [](QPushButton *button) {
        button->click();
        if (Driver().ResultCode() != 0) {
            std::fprintf(stderr, "%s: %d\n", qPrintable(button->objectName()), Driver().ResultCode());
            std::exit(2);
        }
    };
    page->edtPrice->setText(QStringLiteral("40"));
    page->edtQuantity->setText(QStringLiteral("1"));
    click(page->btnFNOperation);
    page->edtSumm1->setText(QStringLiteral("40"));
    click(page->btnFNCloseCheckEx);
    page->edtPrice->setText(QStringLiteral("12.5"));
    click(page->btnFNOperation);
    KilledAtTheGate::holdBefore(VelmoId::FNOperation);
    page->edtPrice->setText(QStringLiteral("7"));
    page->btnFNOperation->click();
    return 3; // never here
}

// The killed program: the port of the shared device locked from its page, and held before its next
// call.
int lockUntilTheGate()
{
    QLocale::setDefault(QLocale::c());
    setExceptionDisplay([](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    VelmoWorld::instance().attachUserStateFile();
    TfmPrintServer page;
    page.show();
    page.btnLockPort->click();
    if (Driver().ResultCode() != 0) {
        std::fprintf(stderr, "LockPort: %d\n", Driver().ResultCode());
        return 2;
    }
    KilledAtTheGate::holdBefore(VelmoId::UnlockPort);
    page.btnUnlockPort->click();
    return 3; // never here
}

} // namespace

class TestDeviceKept : public QObject
{
    Q_OBJECT

    QStringList m_errors;

    // The documents of the archive and their fiscal signs, as the fiscal storage page finds them.
    static QList<quint32> fiscalSigns(TfmFN &fn, int last)
    {
        QList<quint32> signs;
        for (int n = 1; n <= last; ++n) {
            fn.edtDocumentNumber->setText(QString::number(n));
            fn.btnFNFindDocument->click();
            signs << memoValue(fn.Memo, QStringLiteral("Фискальный признак")).toUInt();
        }
        return signs;
    }

    static QString lastDocument(TfmFN &fn)
    {
        fn.btnFNGetStatus->click();
        return memoValue(fn.Memo, QStringLiteral("Номер последнего ФД"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        VelmoWorld::instance().detachStateFile();
        resetDevice();
        m_errors.clear();
        QDir(QFileInfo(VelmoWorld::userStateFile()).absolutePath()).removeRecursively();
    }

    void cleanup()
    {
        VelmoWorld::instance().detachStateFile();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
    }

    void killedInTheMiddleOfAReceipt()
    {
        KilledAtTheGate::run(Sell);
        if (QTest::currentTestFailed())
            return;

        // Started anew on the same device.
        VelmoWorld::instance().attachUserStateFile();
        TfmFN fn;
        fn.show();
        // The shift opened by the first receipt (5), that receipt (6), and the second one open
        // with its first item only.
        QCOMPARE(lastDocument(fn), QStringLiteral("6"));
        fn.btnFNGetCurrentSessionParams->click();
        QCOMPARE(memoValue(fn.Memo, QStringLiteral("Номер смены")), QStringLiteral("2"));
        QCOMPARE(memoValue(fn.Memo, QStringLiteral("Состояние смены")), QStringLiteral("1"));
        QCOMPARE(memoValue(fn.Memo, QStringLiteral("Номер чека")), QStringLiteral("1"));
        const QList<quint32> before = fiscalSigns(fn, 6);
        ReceiptPage receipt;
        receipt.page->btnCheckSubTotal->click();
        QCOMPARE(memoLines(receipt.page->memResult), QStringList{QStringLiteral("Подытог чека: 12.50")});

        // The next sale: the next number, a sign of its own.
        receipt.page->edtSumm1->setText(QStringLiteral("12.5"));
        receipt.page->btnFNCloseCheckEx->click();
        const QStringList closed = memoLines(receipt.page->memResult);
        QCOMPARE(closed.value(1), QStringLiteral("№ ФД : 7"));
        const quint32 sign = closed.value(2).section(QStringLiteral(": "), 1).toUInt();
        QVERIFY(sign != 0);
        QVERIFY2(!before.contains(sign), qPrintable(QString::number(sign)));
        QCOMPARE(QSet<quint32>(before.cbegin(), before.cend()).size(), 6);
        QCOMPARE(lastDocument(fn), QStringLiteral("7"));
    }

    // A program killed while it held the port lock leaves it to the next: the lock names its holder
    // by the process, and the process is gone.
    void portLockOfAKilledProgramIsLetGo()
    {
        KilledAtTheGate::run(Lock);
        if (QTest::currentTestFailed())
            return;
        VelmoWorld::instance().attachUserStateFile();
        TfmPrintServer page;
        page.show();
        page.btnLockPort->click();
        QCOMPARE(Driver().ResultCode(), 0);
        page.btnUnlockPort->click();
        QCOMPARE(Driver().ResultCode(), 0);
    }

    // The fiscal storage page of a test program, open before the wizard re-registers the device
    // in its own process, shows the re-registration at its next call.
    void registeredByTheWizardInAnotherProcess()
    {
        VelmoWorld::instance().attachUserStateFile();
        TfmFN fn;
        fn.show();
        QCOMPARE(lastDocument(fn), QStringLiteral("4"));
        fn.btnFNGetExpirationTime->click();
        QCOMPARE(memoValue(fn.Memo, QStringLiteral("Выполнено отчетов о перерегистрации")), QStringLiteral("1"));

        OtherProgram wizard(OtherProgram::Command{QStringLiteral(WIZARD_ROLE_PROGRAM), {QStringLiteral("--role"), QStringLiteral("reregister")}});
        QVERIFY(wizard.waitForEnd(300000));
        QVERIFY2(wizard.ended(), qPrintable(wizard.ending()));

        QCOMPARE(lastDocument(fn), QStringLiteral("5"));
        fn.btnFNGetExpirationTime->click();
        QCOMPARE(memoValue(fn.Memo, QStringLiteral("Выполнено отчетов о перерегистрации")), QStringLiteral("2"));
        fn.edtDocumentNumber->setText(QStringLiteral("5"));
        fn.btnFNFindDocument->click();
        QVERIFY(memoValue(fn.Memo, QStringLiteral("Тип фиск. документа")).startsWith(QStringLiteral("11, ")));
        QCOMPARE(memoValue(fn.Memo, QStringLiteral("Код сист. налогообложения")), QStringLiteral("4"));
    }

    // At start: the message names the file and where it was kept; the bytes are there; the
    // device is the standard one.
    void unreadableFileNamedAtStart()
    {
        const QString file = VelmoWorld::userStateFile();
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        const QByteArray garbage("SQLite format 3 and then nothing that fits");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        TfmFN fn;
        fn.show();
        Shown shown;
        answerMessageBox(&fn, QMessageBox::Ok, &shown);
        VelmoWorld::instance().attachUserStateFile();
        QTRY_VERIFY(shown.seen);
        const QStringList kept = QFileInfo(file).absoluteDir().entryList({QStringLiteral("device.db.damaged-*")});
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QFileInfo(file).absoluteDir().filePath(kept.first());
        QCOMPARE(shown.text, QStringLiteral("Состояние эмулированной ККТ не прочитано из файла \"%1\": файл поврежден.\n"
                                            "Файл сохранен как \"%2\"; эмулятор начинает со стандартной ККТ.")
                                 .arg(file, keptPath));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QFile keptFile(keptPath);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), garbage);
        QCOMPARE(lastDocument(fn), QStringLiteral("4"));
    }
};

int main(int argc, char *argv[])
{
    // A program of the role runs in its parent's home.
    const bool role = argc > 2 && qstrcmp(argv[1], "--role") == 0;
    std::optional<TempHome> home;
    if (!role)
        home.emplace();
    QApplication app(argc, argv);
    if (role)
        return QString::fromLocal8Bit(argv[2]) == Sell ? sellUntilTheGate()
               : QString::fromLocal8Bit(argv[2]) == Lock ? lockUntilTheGate()
                                                         : 4;
    TestDeviceKept test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicekept.moc"
