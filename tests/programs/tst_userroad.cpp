// One road of a user through a fresh emulated cash register, through the programs' windows only:
// a new fiscal storage fitted in the driver's settings dialog, registered by the wizard, a shift of
// sales, a refund, a correction and the X and Z reports on the test program's pages, the test
// program killed in the middle of a receipt and started again, the next shift, and the wizard's
// network job and archive closing. After every step every page that shows a figure agrees with
// the others and with what the road expects: the status, the fiscal storage, the registration, the
// registers, the non-clearable sums, the receipt database and control tape, the OFD page, the
// reports printed as the device's own window shows its paper, and the device's own answers through
// the driver (DeviceAgreement.h).
//
// The test program runs in the test's process, and as the program that is killed (the test itself
// in the role "sell"); the wizard is a program of its own (userroad_wizard.cpp). All of them work
// on the user's state file in the test's home, as a user's programs do.

#include "Currency.h"
#include "DeviceAgreement.h"
#include "DriverTestApp.h"
#include "ExceptionGuard.h"
#include "KilledAtTheGate.h"
#include "OtherProgram.h"
#include "OpenPage.h"
#include "PageTest.h"
#include "ProgramTestMain.h"
#include "UserRoad.h"
#include "VelmoPropertiesDialog.h"
#include "fmuCashTotalizer.h"
#include "fmuDB.h"
#include "fmuDBSession.h"
#include "fmuDeviceStatus.h"
#include "fmuFN.h"
#include "fmuFNFiscalization.h"
#include "fmuFNOFD.h"
#include "fmuFNOperation.h"
#include "fmuFNOperation2.h"
#include "fmuMain.h"
#include "fmuNonClearableSumm.h"
#include "fmuReports.h"
#include "fmuTabbedPage.h"
#include "fmuWorkTotalizer.h"
#include "untDriver.h"
#include "untPageTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace PageTest;

namespace {

const QString Sell = QStringLiteral("sell");
const QString NoError = QStringLiteral("(0) Ошибок нет");
const QString XReport = QStringLiteral("СУТОЧНЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ");
const QString ZReport = QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ");

// Clicks and gives what the information panel then says of the driver's answer.
QString click(TfmMain &w, QPushButton *button)
{
    button->click();
    return w.edtResult->text();
}

// One item as the user types it on the receipt page; a sum given is the item's sum after its
// discount, else the device takes price times quantity.
struct Item
{
    QString name, price, quantity;
    int department = 1;
    QString summ = {};
};

// The receipt types in the page's list.
enum ReceiptType { Sale = 0, SaleReturn = 1 };

// Adds the items to the receipt of that type (opening it with the first); what the panel said of
// the first item that failed, or NoError.
QString addItems(TfmMain &w, TfmFNOperation *page, ReceiptType type, const QList<Item> &items)
{
    for (const Item &item : items) {
        page->cbCheckType->setCurrentIndex(type);
        page->edtName->setText(item.name);
        page->edtPrice->setText(item.price);
        page->edtQuantity->setText(item.quantity);
        page->cbDepartment->setCurrentIndex(item.department);
        page->chkSumm1EnabledPosition->setChecked(!item.summ.isEmpty());
        page->edtSumm1Position->setText(item.summ.isEmpty() ? QStringLiteral("0") : item.summ);
        const QString result = click(w, page->btnFNOperation);
        if (result != NoError)
            return item.name + QStringLiteral(": ") + result;
    }
    return NoError;
}

// Closes the receipt with these payments and the kopecks rounded off; the panel's answer.
QString closeReceipt(TfmMain &w, TfmFNOperation *page, const QString &cash, const QString &card, int rounding = 0)
{
    page->edtSumm1->setText(cash);
    page->edtSumm2->setText(card);
    for (QLineEdit *other : {page->edtSumm14, page->edtSumm15, page->edtSumm16})
        other->setText(QStringLiteral("0"));
    page->edtRoundingSumm->setText(QString::number(rounding));
    return click(w, page->btnFNCloseCheckEx);
}

// Shift 2 begins as the killed program: a whole sale, then a receipt with two items, held before
// its third item reaches the device.
const QList<Item> TeaSale{{QStringLiteral("Чай"), QStringLiteral("120"), QStringLiteral("1")}};
const QList<Item> OpenReceipt{{QStringLiteral("Сахар"), QStringLiteral("75,50"), QStringLiteral("2")},
                              {QStringLiteral("Соль"), QStringLiteral("23,40"), QStringLiteral("1"), 2}};

int sellUntilTheGate()
{
    setExceptionDisplay([](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    VelmoWorld::instance().attachUserStateFile();
    TfmMain w(PageTree());
    w.show();
    auto *page = openPage<TfmFNOperation>(w);
    if (!page)
        return 2;
    auto expect = [](const QString &what, const QString &result) {
        if (result != NoError) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(what), qPrintable(result));
            std::exit(2);
        }
    };
    expect(QStringLiteral("tea"), addItems(w, page, Sale, TeaSale));
    expect(QStringLiteral("tea paid"), closeReceipt(w, page, QStringLiteral("200"), QStringLiteral("0")));
    expect(QStringLiteral("open receipt"), addItems(w, page, Sale, OpenReceipt));
    KilledAtTheGate::holdBefore(VelmoId::FNOperation);
    addItems(w, page, Sale, {{QStringLiteral("Масло"), QStringLiteral("150"), QStringLiteral("1")}});
    return 3; // never here
}

// A register list as the register pages show it: number -> value.
QMap<int, QString> registerList(const QPlainTextEdit *memo)
{
    static const QRegularExpression row(QStringLiteral("^ *(\\d+)\\..* : (.*)$"));
    QMap<int, QString> values;
    for (const QString &line : memoLines(memo)) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            values.insert(m.captured(1).toInt(), m.captured(2).trimmed());
    }
    return values;
}

// What the registers of the shift hold, as the register pages show them (registers 0..74 of
// amounts, 0..73 of counts); every other one of them is 0.
struct ShiftRegisters
{
    QMap<int, QString> sums;
    QMap<int, int> counts;
};

// What the road expects the pages to show after a step.
struct Expected
{
    QString summary; // the storage's state in one line (DeviceAgreement::summary)
    QString mode;    // the status page's mode line
    int lastClosedShift = 0;
    int operations = 0; // items of the open receipt
    QString fnLife;     // "03h, 3"
    QString currentDocument = QStringLiteral("00h");
    int receipts = 0; // of the shift, as the storage counts them
    ShiftRegisters registers;
    Currency sales, saleReturns; // non-clearable sums added by the road
    int tapeShift = 0;           // the control tape of that shift ...
    QStringList tape;            // ... lists these receipts: "ФД <n> <kind> <sum>"
};

} // namespace

class TestUserRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<TfmMain> m_window;
    QStringList m_errors;
    bool m_broken = false;
    QString m_serial; // the device's, from the status page
    QString m_rnm;
    Currency m_sales, m_saleReturns; // the non-clearable sums before the road

    template <class P> P *open()
    {
        P *page = openPage<P>(*m_window);
        if (!page)
            qWarning("the page %s is not shown", P::staticMetaObject.className());
        return page;
    }

    // The test program started on the user's device, as the user starts it.
    void startProgram()
    {
        FreeDriver();
        VelmoWorld::instance().attachUserStateFile();
        m_window = std::make_unique<TfmMain>(PageTree());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Closed by the user: the window keeps its settings, the device stays in its file.
    void closeProgram()
    {
        m_window->close();
        m_window.reset();
        FreeDriver();
        VelmoWorld::instance().detachStateFile();
    }

    // The wizard, a program of its own on the same device, walks one job through its window.
    QString runWizard(const QString &job, const QStringList &arguments = {})
    {
        OtherProgram wizard(OtherProgram::Command{QStringLiteral(USERROAD_WIZARD), QStringList{job} + arguments});
        // A guard against a wizard that never ends, not a measure of it.
        if (!wizard.waitForEnd(300000) || !wizard.ended()) {
            qWarning("wizard %s: %s", qPrintable(job), qPrintable(wizard.ending()));
            return QStringLiteral("<failed>");
        }
        return QString::fromLocal8Bit(wizard.output());
    }

    // A step ends here when it went through; the errors the program showed fail it.
    void stepEnds()
    {
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QStringLiteral(" | "))));
        m_broken = false;
    }

    // Every page that shows a figure, and the device's answers through the driver; false when one
    // of them failed the test.
    bool figuresAgree(const Expected &e)
    {
        checkFigures(e);
        return !QTest::currentTestFailed();
    }

    void checkFigures(const Expected &e)
    {
        TVelmo probe;
        const QStringList disagreements = DeviceAgreement::disagreements(probe);
        QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(QStringLiteral("; "))));
        QCOMPARE(DeviceAgreement::summary(probe), e.summary);

        // "Запросы": the mode, the last shift closed, the registration's taxpayer number and the
        // items of the open receipt.
        auto *status = open<TfmDeviceStatus>();
        QVERIFY(status);
        QCOMPARE(click(*m_window, status->btnEcrStatus), NoError);
        const QStringList lines = memoLines(status->Memo);
        QCOMPARE(lines.value(lines.indexOf(QStringLiteral(" Режим: ")) + 1).trimmed(), e.mode);
        QCOMPARE(memoValue(status->Memo, QStringLiteral("Последняя закрытая смена")), QString::number(e.lastClosedShift));
        QCOMPARE(memoValue(status->Memo, QStringLiteral("Заводской номер")), m_serial);
        QCOMPARE(click(*m_window, status->btnShortEcrStatus), NoError);
        QCOMPARE(memoValue(status->Memo, QStringLiteral("Количество операций в чеке")), QString::number(e.operations));

        // "Состояние ФН": its life, the document being formed, the last document and the shift.
        auto *fn = open<TfmFN>();
        QVERIFY(fn);
        QCOMPARE(click(*m_window, fn->btnFNGetStatus), NoError);
        QCOMPARE(memoValue(fn->Memo, QStringLiteral("Состояние фазы жизни")), e.fnLife);
        QVERIFY(memoValue(fn->Memo, QStringLiteral("Текущий документ")).startsWith(e.currentDocument));
        const int last = memoValue(fn->Memo, QStringLiteral("Номер последнего ФД")).toInt();
        QCOMPARE(click(*m_window, fn->btnFNGetCurrentSessionParams), NoError);
        const bool shiftOpen = e.summary.contains(QStringLiteral(" open "));
        const int shift = e.lastClosedShift + (shiftOpen ? 1 : 0);
        QCOMPARE(memoValue(fn->Memo, QStringLiteral("Номер смены")), QString::number(shift));
        QCOMPARE(memoValue(fn->Memo, QStringLiteral("Состояние смены")), QString::number(shiftOpen ? 1 : 0));
        QCOMPARE(memoValue(fn->Memo, QStringLiteral("Номер чека")), QString::number(e.receipts));

        // The last document as the storage and the receipt database find it.
        if (last != 0) {
            fn->edtDocumentNumber->setText(QString::number(last));
            QCOMPARE(click(*m_window, fn->btnFNFindDocument), NoError);
            const QString sign = memoValue(fn->Memo, QStringLiteral("Фискальный признак"));
            const QString summ = memoValue(fn->Memo, QStringLiteral("Сумма операции"));
            auto *db = open<TfmDB>();
            QVERIFY(db);
            db->edtDocumentNumber->setText(QString::number(last));
            QCOMPARE(click(*m_window, db->btnFindDocument), NoError);
            QCOMPARE(db->edtFiscalSign->text(), sign);
            QVERIFY2(db->Memo->toPlainText().contains(QStringLiteral("НОМЕР ФД: %1\nФП: %2").arg(last).arg(sign)),
                     qPrintable(db->Memo->toPlainText()));
            if (!summ.startsWith(QStringLiteral("<no line")))
                QCOMPARE(db->edtSumm->text(), summ);
        }

        // The registers of the shift, amounts and counts; 74 is the cash in the drawer.
        auto *sums = open<TfmCashTotalizer>();
        QVERIFY(sums);
        sums->btnReadCashRegs->click();
        const QMap<int, QString> cash = registerList(sums->Memo);
        for (int n = 0; n <= EmuRegisters::CashInDrawer; ++n)
            QVERIFY2(cash.value(n) == e.registers.sums.value(n, QStringLiteral("0,00")),
                     qPrintable(QStringLiteral("cash register %1: %2").arg(n).arg(cash.value(n))));
        auto *counts = open<TfmWorkTotalizer>();
        QVERIFY(counts);
        counts->btnReadAll->click();
        const QMap<int, QString> operations = registerList(counts->Memo);
        for (int n = 0; n < EmuRegisters::CashInDrawer; ++n)
            QVERIFY2(operations.value(n) == QString::number(e.registers.counts.value(n)),
                     qPrintable(QStringLiteral("operation register %1: %2").arg(n).arg(operations.value(n))));

        // The non-clearable sums of sales and sale returns.
        auto *nonClearable = open<TfmNonClearableSumm>();
        QVERIFY(nonClearable);
        QCOMPARE(click(*m_window, nonClearable->btnGetNonClearableSumm), NoError);
        const QChar point = QLocale().decimalPoint().at(0);
        QCOMPARE(memoValue(nonClearable->Memo, QStringLiteral("Приход")), (m_sales + e.sales).toString(2, point));
        QCOMPARE(memoValue(nonClearable->Memo, QStringLiteral("Возврат прихода")),
                 (m_saleReturns + e.saleReturns).toString(2, point));

        // Nothing waits for the OFD.
        auto *ofd = open<TfmFNOFD>();
        QVERIFY(ofd);
        QCOMPARE(click(*m_window, ofd->btnFNGetUnconfirmedDocCount), NoError);
        QCOMPARE(memoValue(ofd->Memo, QStringLiteral("Кол-во неподтвержденных документов")), QStringLiteral("0"));

        // The control tape of the shift.
        if (e.tapeShift != 0) {
            auto *tape = open<TfmDBSession>();
            QVERIFY(tape);
            tape->edtSessionNumber->setText(QString::number(e.tapeShift));
            tape->btnSessionSumms->click();
            QCOMPARE(tapeReceipts(tape->Memo), e.tape);
        }
    }

    // The control tape's receipts, one line each: "ФД <n> <kind> <sum>".
    static QStringList tapeReceipts(const QPlainTextEdit *memo)
    {
        const QStringList lines = memoLines(memo);
        QStringList receipts;
        for (qsizetype i = 0; i + 2 < lines.size(); i += 4) {
            receipts << QStringLiteral("ФД %1 %2 %3")
                            .arg(lines[i].section(QStringLiteral("/ФД "), 1), lines[i + 1].section(QLatin1Char('/'), 1),
                                 lines[i + 2].section(QLatin1Char('='), 1));
        }
        return receipts;
    }

    // The last document on the device's paper as its own window ("Настройка свойств") shows it,
    // from that title on up to the dashed line that ends it, without its date and time.
    QStringList printedReport(const QString &title)
    {
        QString paper;
        answerDialog<VelmoPropertiesDialog>(this, [&](VelmoPropertiesDialog *dialog) {
            paper = dialog->findChild<QPlainTextEdit *>(QStringLiteral("memPaper"))->toPlainText();
            dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        m_window->btnProperties->click();
        QStringList lines = paper.split(QLatin1Char('\n'));
        static const QRegularExpression tear(QStringLiteral("^-+$"));
        if (!lines.isEmpty() && tear.match(lines.constLast()).hasMatch())
            lines.removeLast(); // the line the last document ends with
        lines = lines.mid(lines.lastIndexOf(tear) + 1);
        lines = lines.mid(std::max<qsizetype>(0, lines.indexOf(title)));
        lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("ДАТА, ВРЕМЯ: ")); });
        return lines;
    }

    // The head of a shift's report: its title, the user and the device's serial number.
    QStringList reportHead(const QString &title) const
    {
        return {title, UserRoad::User, QStringLiteral("ЗН ККТ: ") + m_serial};
    }

    // The end of a Z report: its document.
    QStringList zDocument(int number)
    {
        return {QStringLiteral("ФД: %1").arg(number), QStringLiteral("ФП: ") + fiscalSign(number)};
    }

    // The shift's report as the device prints it: its lines from the shift number on.
    static QStringList shiftLines(int shift, int sales, const QString &salesSum, int returns, const QString &returnsSum,
                                  int corrections, const QString &correctionsSum, int cashIns, const QString &cashIn,
                                  int cashOuts, const QString &cashOut, const QString &drawer)
    {
        return {QStringLiteral("СМЕНА: %1").arg(shift),
                QStringLiteral("ЧЕКОВ ПРОДАЖ: %1").arg(sales),
                QStringLiteral("ПРОДАЖИ: ") + salesSum,
                QStringLiteral("ЧЕКОВ ПОКУПОК: 0"),
                QStringLiteral("ПОКУПКИ: 0.00"),
                QStringLiteral("ЧЕКОВ ВОЗВРАТА ПРОДАЖ: %1").arg(returns),
                QStringLiteral("ВОЗВРАТЫ ПРОДАЖ: ") + returnsSum,
                QStringLiteral("ЧЕКОВ ВОЗВРАТА ПОКУПОК: 0"),
                QStringLiteral("ВОЗВРАТЫ ПОКУПОК: 0.00"),
                QStringLiteral("ЧЕКОВ КОРРЕКЦИИ: %1").arg(corrections),
                QStringLiteral("КОРРЕКЦИИ: ") + correctionsSum,
                QStringLiteral("ВНЕСЕНИЙ: %1").arg(cashIns),
                QStringLiteral("ВНЕСЕНО: ") + cashIn,
                QStringLiteral("ВЫПЛАТ: %1").arg(cashOuts),
                QStringLiteral("ВЫПЛАЧЕНО: ") + cashOut,
                QStringLiteral("НАЛИЧНОСТЬ В КАССЕ: ") + drawer};
    }

    // The second shift open after its first receipt (the tea), and the registrations and the
    // first shift as the road left them.
    Expected secondShift() const
    {
        Expected e;
        e.summary = QStringLiteral("fiscal shift 2 open receipts 1, documents 9 waiting 0, registrations 1 INN %1 RNM %2").arg(UserRoad::Inn, m_rnm);
        e.mode = QStringLiteral("2, Открытая смена, 24 часа не кончились");
        e.lastClosedShift = 1;
        e.fnLife = QStringLiteral("03h, 3");
        e.sales = Currency::fromRaw(7505000);
        e.saleReturns = Currency::fromRaw(899900);
        e.tapeShift = 2;
        return e;
    }

    // The second shift closed with its Z report (document 12).
    Expected closedSecondShift() const
    {
        Expected e = secondShift();
        e.summary = QStringLiteral("fiscal shift 2 closed receipts 3, documents 12 waiting 0, registrations 1 INN %1 RNM %2").arg(UserRoad::Inn, m_rnm);
        e.mode = QStringLiteral("4, Закрытая смена");
        e.lastClosedShift = 2;
        e.receipts = 3;
        e.registers.sums = {{EmuRegisters::CashInDrawer, QStringLiteral("1028,86")}};
        e.sales += Currency::fromRaw(3403000);
        e.tape = QStringList{QStringLiteral("ФД 9 ПРИХОД 120,00"), QStringLiteral("ФД 10 ПРИХОД 174,40"),
                             QStringLiteral("ФД 11 ПРИХОД 45,90")};
        return e;
    }

    // The fiscal sign of a document as the storage page finds it.
    QString fiscalSign(int number)
    {
        auto *fn = open<TfmFN>();
        if (!fn)
            return {};
        fn->edtDocumentNumber->setText(QString::number(number));
        click(*m_window, fn->btnFNFindDocument);
        return memoValue(fn->Memo, QStringLiteral("Фискальный признак"));
    }

    // What the registration page of the test program reads of the registration in force.
    QStringList registrationShown()
    {
        auto *page = open<TfmFNFiscalization>();
        if (!page || click(*m_window, page->btnFNGetFiscalizationResult) != NoError)
            return {};
        QStringList values;
        for (const char *name : {"ИНН", "ИНН ОФД", "Рег. номер ККТ", "Код сист. налогообложения", "Режим работы", "Номер ФД"})
            values << memoValue(page->Memo, QString::fromUtf8(name));
        return values;
    }

private Q_SLOTS:
    void initTestCase()
    {
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    // The road stops at the first step that fails: the next ones would start from a device it
    // did not expect.
    void init()
    {
        if (m_broken)
            QSKIP("an earlier step failed");
        m_broken = true;
    }

    // A fresh home: the test program's start makes the state file of a device as made.
    void freshDevice()
    {
        const QString file = VelmoWorld::userStateFile();
        QVERIFY(!QFileInfo::exists(file));
        startProgram();
        QVERIFY(QFileInfo::exists(file));
        auto *status = open<TfmDeviceStatus>();
        QVERIFY(status);
        QCOMPARE(click(*m_window, status->btnEcrStatus), NoError);
        m_serial = memoValue(status->Memo, QStringLiteral("Заводской номер"));
        QCOMPARE(m_serial, QStringLiteral("0000000000001234"));
        m_rnm = UserRoad::Rnm(m_serial);
        auto *nonClearable = open<TfmNonClearableSumm>();
        QVERIFY(nonClearable);
        QCOMPARE(click(*m_window, nonClearable->btnGetNonClearableSumm), NoError);
        m_sales = Currency::parse(memoValue(nonClearable->Memo, QStringLiteral("Приход"))).value_or(Currency());
        m_saleReturns = Currency::parse(memoValue(nonClearable->Memo, QStringLiteral("Возврат прихода"))).value_or(Currency());

        Expected e;
        e.summary = QStringLiteral("fiscal shift 1 closed receipts 1, documents 4 waiting 0, registrations 1 INN 7707083893 RNM 0000000001023748");
        e.mode = QStringLiteral("4, Закрытая смена");
        e.lastClosedShift = 1;
        e.fnLife = QStringLiteral("03h, 3");
        e.receipts = 1;
        e.registers.sums = {{EmuRegisters::CashInDrawer, QStringLiteral("123,45")}};
        e.tapeShift = 1;
        e.tape = QStringList{QStringLiteral("ФД 3 ПРИХОД 123,45")};
        if (!figuresAgree(e))
            return;
        stepEnds();
    }

    // "Настройка свойств": the emulated device's own window fits a new storage, after its question.
    void newFiscalStorage()
    {
        QString before, after;
        Shown question;
        bool seen = false;
        answerDialog<VelmoPropertiesDialog>(this, [&](VelmoPropertiesDialog *dialog) {
            seen = true;
            before = dialog->findChild<QLabel *>(QStringLiteral("lblDeviceState"))->text();
            answerMessageBox(dialog, QMessageBox::Yes, &question);
            dialog->findChild<QPushButton *>(QStringLiteral("btnNewFiscalStorage"))->click();
            after = dialog->findChild<QLabel *>(QStringLiteral("lblDeviceState"))->text();
            dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        m_window->btnProperties->click();
        QVERIFY(seen);
        QCOMPARE(before, QStringLiteral("ФН 9999078900001234: зарегистрирован"));
        QVERIFY(question.text.startsWith(QStringLiteral("Установить в ККТ новый фискальный накопитель?")));
        QCOMPARE(after, QStringLiteral("ФН 9999078900001235: не зарегистрирован"));

        auto *fn = open<TfmFN>();
        QVERIFY(fn);
        QCOMPARE(click(*m_window, fn->btnFNGetStatus), NoError);
        QCOMPARE(memoValue(fn->Memo, QStringLiteral("Номер ФН")), QStringLiteral("9999078900001235"));
        // Not registered: nothing to read of a registration.
        QCOMPARE(registrationShown(), QStringList());
        Expected e;
        e.summary = QStringLiteral("new shift 0 closed receipts 0, documents 0 waiting 0, registrations 0 INN 7707083893 RNM 0000000001023748");
        e.mode = QStringLiteral("4, Закрытая смена");
        e.fnLife = QStringLiteral("01h, 1");
        e.registers.sums = {{EmuRegisters::CashInDrawer, QStringLiteral("123,45")}};
        if (!figuresAgree(e))
            return;
        stepEnds();
    }

    // The wizard registers the storage with what the user types; the test program, open all the
    // while, reads the registration at its next call.
    void registrationByTheWizard()
    {
        const QString report = runWizard(UserRoad::Register, {m_rnm});
        for (const QString &shown : {UserRoad::Inn, m_rnm})
            QVERIFY2(report.contains(shown), qPrintable(report));
        QCOMPARE(registrationShown(), (QStringList{UserRoad::Inn, UserRoad::InnOFD, m_rnm, QString::number(UserRoad::TaxSystems),
                                              QString::number(UserRoad::WorkModes), QStringLiteral("1")}));
        // The registration report as the receipt database keeps it.
        auto *db = open<TfmDB>();
        QVERIFY(db);
        db->edtDocumentNumber->setText(QStringLiteral("1"));
        QCOMPARE(click(*m_window, db->btnFindDocument), NoError);
        const QStringList text = memoLines(db->Memo);
        for (const QString &line : {QStringLiteral("ОТЧЕТ О РЕГИСТРАЦИИ"), QStringLiteral("ИНН ПОЛЬЗОВАТЕЛЯ: ") + UserRoad::Inn,
                                    QStringLiteral("РЕГ. НОМЕР ККТ: ") + m_rnm, QStringLiteral("ИНН ОФД: ") + UserRoad::InnOFD,
                                    QStringLiteral("ПОЛЬЗОВАТЕЛЬ: ") + UserRoad::User,
                                    QStringLiteral("АДРЕС РАСЧЕТОВ: ") + UserRoad::Address,
                                    QStringLiteral("МЕСТО РАСЧЕТОВ: ") + UserRoad::Place})
            QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" in ") + text.join(QLatin1Char('\n'))));

        Expected e;
        e.summary = QStringLiteral("fiscal shift 0 closed receipts 0, documents 1 waiting 0, registrations 1 INN %1 RNM %2").arg(UserRoad::Inn, m_rnm);
        e.mode = QStringLiteral("4, Закрытая смена");
        e.fnLife = QStringLiteral("03h, 3");
        e.registers.sums = {{EmuRegisters::CashInDrawer, QStringLiteral("123,45")}};
        if (!figuresAgree(e))
            return;
        stepEnds();
    }

    // The first shift, as the cashier works it on the receipt pages: a sale of several items with a
    // discount on one and the kopecks rounded off, paid by card and in cash; a sale paid by card; a
    // refund in cash; a correction; the X report; the Z report, which clears the shift's registers.
    void firstShift()
    {
        auto *receipt = open<TfmFNOperation>();
        QVERIFY(receipt);
        // 91.80 + 269.97 + 140.00 (153.10 less 13.10) = 501.77, 0.77 off: 501.00.
        QCOMPARE(addItems(*m_window, receipt, Sale,
                          {{QStringLiteral("Хлеб"), QStringLiteral("45,90"), QStringLiteral("2")},
                           {QStringLiteral("Молоко"), QStringLiteral("89,99"), QStringLiteral("3")},
                           {QStringLiteral("Сыр"), QStringLiteral("612,40"), QStringLiteral("0,25"), 2, QStringLiteral("140")}}),
                 NoError);
        QCOMPARE(click(*m_window, receipt->btnCheckSubTotal), NoError);
        QCOMPARE(memoLines(receipt->memResult), QStringList{QStringLiteral("Подытог чека: 501,77")});
        QCOMPARE(closeReceipt(*m_window, receipt, QStringLiteral("250"), QStringLiteral("300"), 77), NoError);
        QCOMPARE(memoLines(receipt->memResult).value(0), QStringLiteral("Сдача: 49,00"));
        QCOMPARE(memoLines(receipt->memResult).value(1), QStringLiteral("№ ФД : 3"));
        QCOMPARE(memoLines(receipt->memResult).value(2), QStringLiteral("ФП   : ") + fiscalSign(3));

        receipt = open<TfmFNOperation>();
        QCOMPARE(addItems(*m_window, receipt, Sale, {{QStringLiteral("Кофе"), QStringLiteral("249,50"), QStringLiteral("1")}}), NoError);
        QCOMPARE(closeReceipt(*m_window, receipt, QStringLiteral("0"), QStringLiteral("249,50")), NoError);
        QCOMPARE(memoLines(receipt->memResult).value(0), QStringLiteral("Сдача: 0,00"));
        QCOMPARE(addItems(*m_window, receipt, SaleReturn, {{QStringLiteral("Молоко"), QStringLiteral("89,99"), QStringLiteral("1")}}),
                 NoError);
        QCOMPARE(closeReceipt(*m_window, receipt, QStringLiteral("89,99"), QStringLiteral("0")), NoError);
        QCOMPARE(memoLines(receipt->memResult).value(1), QStringLiteral("№ ФД : 5"));

        auto *correction = open<TfmFNOperation2>();
        QVERIFY(correction);
        correction->cbCalculationSign->setCurrentIndex(0); // income
        correction->edtSumms[0]->setText(QStringLiteral("50")); // the settlement
        correction->edtSumms[1]->setText(QStringLiteral("50")); // of it in cash
        correction->edtDocNumber->setText(QStringLiteral("17-к"));
        QCOMPARE(click(*m_window, correction->btnBuildCorrectionWithBasis), NoError);
        QCOMPARE(memoValue(correction->Memo, QStringLiteral("Номер чека")), QStringLiteral("4"));
        QCOMPARE(memoValue(correction->Memo, QStringLiteral("Номер ФД")), QStringLiteral("6"));

        // The drawer: 123.45 + 201.00 (250 less 49 change) - 89.99 = 234.46.
        const QStringList shift = shiftLines(1, 2, QStringLiteral("750.50"), 1, QStringLiteral("89.99"), 1,
                                             QStringLiteral("50.00"), 0, QStringLiteral("0.00"), 0, QStringLiteral("0.00"),
                                             QStringLiteral("234.46"));
        Expected e;
        e.summary = QStringLiteral("fiscal shift 1 open receipts 4, documents 6 waiting 0, registrations 1 INN %1 RNM %2").arg(UserRoad::Inn, m_rnm);
        e.mode = QStringLiteral("2, Открытая смена, 24 часа не кончились");
        e.lastClosedShift = 0;
        e.fnLife = QStringLiteral("03h, 3");
        e.receipts = 4;
        e.registers.sums = {{0, QStringLiteral("611,27")}, {1, QStringLiteral("139,23")}, {32, QStringLiteral("89,99")},
                            {EmuRegisters::Receipts, QStringLiteral("750,50")}, {EmuRegisters::Receipts + 2, QStringLiteral("89,99")},
                            {EmuRegisters::Corrections, QStringLiteral("50,00")}, {EmuRegisters::CashInDrawer, QStringLiteral("234,46")}};
        e.registers.counts = {{0, 3}, {1, 1}, {32, 1}, {EmuRegisters::Receipts, 2}, {EmuRegisters::Receipts + 2, 1},
                              {EmuRegisters::Corrections, 1}};
        e.sales = Currency::fromUnits(750) + Currency::fromRaw(5000);
        e.saleReturns = Currency::fromRaw(899900);
        e.tapeShift = 1;
        e.tape = QStringList{QStringLiteral("ФД 3 ПРИХОД 501,00"), QStringLiteral("ФД 4 ПРИХОД 249,50"),
                             QStringLiteral("ФД 5 ВОЗВРАТ ПРИХОДА 89,99")}; // the correction is no receipt of the tape
        if (!figuresAgree(e))
            return;

        auto *reports = open<TfmReports>();
        QVERIFY(reports);
        QCOMPARE(click(*m_window, reports->btnPrintReportWithoutCleaning), NoError);
        QCOMPARE(printedReport(XReport), reportHead(XReport) + shift);
        if (!figuresAgree(e))
            return; // the X report changes nothing

        QCOMPARE(click(*m_window, reports->btnPrintReportWithCleaning), NoError);
        QCOMPARE(printedReport(ZReport), reportHead(ZReport) + shift + zDocument(7));
        e.summary = QStringLiteral("fiscal shift 1 closed receipts 4, documents 7 waiting 0, registrations 1 INN %1 RNM %2").arg(UserRoad::Inn, m_rnm);
        e.mode = QStringLiteral("4, Закрытая смена");
        e.lastClosedShift = 1;
        e.registers.sums = {{EmuRegisters::CashInDrawer, QStringLiteral("234,46")}};
        e.registers.counts = {};
        if (!figuresAgree(e))
            return;
        stepEnds();
    }

    // The user closes the test program and starts it again; killed in the middle of a receipt, it
    // leaves the device of its last whole call: the next start finds the receipt open with the
    // items it had, and the receipt before it archived and counted.
    void killedInTheMiddleOfAReceipt()
    {
        closeProgram();
        KilledAtTheGate::run(Sell);
        if (QTest::currentTestFailed())
            return;

        startProgram();
        auto *receipt = open<TfmFNOperation>();
        QVERIFY(receipt);
        QCOMPARE(click(*m_window, receipt->btnCheckSubTotal), NoError);
        QCOMPARE(memoLines(receipt->memResult), QStringList{QStringLiteral("Подытог чека: 174,40")});
        // Shift 2 opened by the tea (8), the tea (9), and the receipt being formed.
        Expected e = secondShift();
        e.summary += QStringLiteral(", forming 04h");
        e.mode = QStringLiteral("8, Открытый документ");
        e.operations = 2;
        e.currentDocument = QStringLiteral("04h");
        e.receipts = 1;
        e.registers.sums = {{0, QStringLiteral("120,00")}, {EmuRegisters::Receipts, QStringLiteral("120,00")},
                            {EmuRegisters::CashInDrawer, QStringLiteral("354,46")}};
        e.registers.counts = {{0, 1}, {EmuRegisters::Receipts, 1}};
        e.sales += Currency::fromUnits(120);
        e.tape = QStringList{QStringLiteral("ФД 9 ПРИХОД 120,00")};
        if (!figuresAgree(e))
            return;
        stepEnds();
    }

    // The receipt finished, more sales, cash put in and paid out, and the Z report.
    void nextShift()
    {
        auto *receipt = open<TfmFNOperation>();
        QVERIFY(receipt);
        QCOMPARE(closeReceipt(*m_window, receipt, QStringLiteral("200"), QStringLiteral("0")), NoError);
        QCOMPARE(memoLines(receipt->memResult).mid(0, 2), (QStringList{QStringLiteral("Сдача: 25,60"), QStringLiteral("№ ФД : 10")}));
        QCOMPARE(addItems(*m_window, receipt, Sale, {{QStringLiteral("Хлеб"), QStringLiteral("45,90"), QStringLiteral("1")}}), NoError);
        QCOMPARE(closeReceipt(*m_window, receipt, QStringLiteral("0"), QStringLiteral("45,90")), NoError);
        receipt->edtSumm1->setText(QStringLiteral("1000"));
        QCOMPARE(click(*m_window, receipt->btnCashIncome), NoError);
        receipt->edtSumm1->setText(QStringLiteral("500"));
        QCOMPARE(click(*m_window, receipt->btnCashOutcome), NoError);

        // The drawer: 354.46 + 174.40 + 1000 - 500 = 1028.86.
        const QStringList shift = shiftLines(2, 3, QStringLiteral("340.30"), 0, QStringLiteral("0.00"), 0, QStringLiteral("0.00"),
                                             1, QStringLiteral("1000.00"), 1, QStringLiteral("500.00"), QStringLiteral("1028.86"));
        Expected e = secondShift();
        e.summary = QStringLiteral("fiscal shift 2 open receipts 3, documents 11 waiting 0, registrations 1 INN %1 RNM %2").arg(UserRoad::Inn, m_rnm);
        e.receipts = 3;
        e.registers.sums = {{0, QStringLiteral("316,90")}, {1, QStringLiteral("23,40")}, {EmuRegisters::Receipts, QStringLiteral("340,30")},
                            {EmuRegisters::CashIn, QStringLiteral("1000,00")}, {EmuRegisters::CashOut, QStringLiteral("500,00")},
                            {EmuRegisters::CashInDrawer, QStringLiteral("1028,86")}};
        e.registers.counts = {{0, 3}, {1, 1}, {EmuRegisters::Receipts, 3}, {EmuRegisters::CashIn, 1}, {EmuRegisters::CashOut, 1}};
        e.sales += Currency::fromRaw(3403000);
        e.tape = QStringList{QStringLiteral("ФД 9 ПРИХОД 120,00"), QStringLiteral("ФД 10 ПРИХОД 174,40"),
                             QStringLiteral("ФД 11 ПРИХОД 45,90")};
        if (!figuresAgree(e))
            return;

        auto *reports = open<TfmReports>();
        QVERIFY(reports);
        QCOMPARE(click(*m_window, reports->btnPrintReportWithCleaning), NoError);
        QCOMPARE(printedReport(ZReport), reportHead(ZReport) + shift + zDocument(12));
        e = closedSecondShift();
        if (!figuresAgree(e))
            return;
        stepEnds();
    }

    // The wizard's OFD connection job: the network tables written, the device found at its
    // address, nothing waiting for the OFD; the figures stay.
    void networkByTheWizard()
    {
        QCOMPARE(runWizard(UserRoad::Network), QString());
        if (!figuresAgree(closedSecondShift()))
            return;
        stepEnds();
    }

    // The wizard closes the archive; the test program sees the storage closed, and the device
    // refuses receipts from then on.
    void archiveClosedByTheWizard()
    {
        QCOMPARE(runWizard(UserRoad::CloseArchive), QString());
        Expected e = closedSecondShift();
        e.summary = QStringLiteral("closed shift 2 closed receipts 3, documents 13 waiting 0, registrations 1 INN %1 RNM %2").arg(UserRoad::Inn, m_rnm);
        e.fnLife = QStringLiteral("07h, 7");
        if (!figuresAgree(e))
            return;
        auto *fn = open<TfmFN>();
        QVERIFY(fn);
        fn->edtDocumentNumber->setText(QStringLiteral("13"));
        QCOMPARE(click(*m_window, fn->btnFNFindDocument), NoError);
        QCOMPARE(memoValue(fn->Memo, QStringLiteral("Тип фиск. документа")), QStringLiteral("6, Отчет о закрытии фискального накопителя"));

        auto *receipt = open<TfmFNOperation>();
        QVERIFY(receipt);
        QCOMPARE(addItems(*m_window, receipt, Sale, {{QStringLiteral("Хлеб"), QStringLiteral("45,90"), QStringLiteral("1")}}),
                 QStringLiteral("Хлеб: (2) Другое состояние ФН"));
        if (!figuresAgree(e))
            return;

        QString state;
        answerDialog<VelmoPropertiesDialog>(this, [&](VelmoPropertiesDialog *dialog) {
            state = dialog->findChild<QLabel *>(QStringLiteral("lblDeviceState"))->text();
            dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        m_window->btnProperties->click();
        QCOMPARE(state, QStringLiteral("ФН 9999078900001235: архив закрыт"));
        stepEnds();
    }
};

int main(int argc, char *argv[])
{
    // The killed program runs in its parent's home.
    if (argc > 2 && qstrcmp(argv[1], "--role") == 0) {
        TDriverTestApplication app(argc, argv);
        return QString::fromLocal8Bit(argv[2]) == Sell ? sellUntilTheGate() : 4;
    }
    return RunProgramTest<TDriverTestApplication, TestUserRoad>("VELMOTST_TEST_LANGUAGE", argc, argv);
}

#include "tst_userroad.moc"
