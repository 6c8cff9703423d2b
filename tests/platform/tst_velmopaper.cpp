// The emulated device's paper: what it prints of the documents it makes, each line with its
// document's number and fiscal sign, and its own window that shows the paper and tears it off.
//
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window at its first size is saved there in
// each language.

#include "MoCatalog.h"
#include "TempHome.h"
#include "Velmo.h"
#include "VelmoEmulator.h"
#include "VelmoPropertiesDialog.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <numeric>

namespace {

Currency money(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

VelmoWorld &world()
{
    return VelmoWorld::instance();
}

template <class F> auto device(F &&f)
{
    return world().withDevice({}, [&](EmulatedDevice *d) { return f(*d); });
}

int addItem(TVelmo &v, const QString &name, const char *price, double quantity, int checkType = 1, int department = 1)
{
    v.setCheckType(checkType);
    v.setStringForPrinting(name);
    v.setPrice(money(price));
    v.setQuantity(quantity);
    v.setTax1(1);
    v.setSumm1Enabled(false);
    v.setDepartment(department);
    return v.FNOperation();
}

void pay(TVelmo &v, const char *cash, const char *card, int roundingKopecks = 0)
{
    for (auto setter : {&TVelmo::setSumm3, &TVelmo::setSumm4, &TVelmo::setSumm5, &TVelmo::setSumm6, &TVelmo::setSumm7,
                        &TVelmo::setSumm8, &TVelmo::setSumm9, &TVelmo::setSumm10, &TVelmo::setSumm11, &TVelmo::setSumm12,
                        &TVelmo::setSumm13, &TVelmo::setSumm14, &TVelmo::setSumm15, &TVelmo::setSumm16})
        (v.*setter)(Currency());
    v.setSumm1(money(cash));
    v.setSumm2(money(card));
    v.setTaxType(1);
    v.setRoundingSumm(roundingKopecks);
}

int receipt(TVelmo &v, int checkType, const char *price, const char *cash, const char *card = "0")
{
    if (const int code = addItem(v, QStringLiteral("Товар"), price, 1, checkType))
        return code;
    pay(v, cash, card);
    return v.FNCloseCheckEx();
}

int lastDocument(TVelmo &v)
{
    return v.FNGetStatus() == 0 ? v.DocumentNumber() : -1;
}

// The fiscal sign of an archived document as FNFindDocument answers it.
QString fiscalSign(TVelmo &v, int number)
{
    v.setDocumentNumber(number);
    return v.FNFindDocument() == 0 ? v.FiscalSignAsString() : QStringLiteral("<none>");
}

QStringList texts(const QList<VelmoPrinted> &lines)
{
    QStringList out;
    for (const VelmoPrinted &line : lines)
        out << line.text;
    return out;
}

// The lines of the log that belong to a fiscal document, as printed.
QList<VelmoPrinted> linesOf(int number)
{
    QList<VelmoPrinted> lines;
    for (const VelmoPrinted &line : world().printLog())
        if (line.documentNumber == number)
            lines << line;
    return lines;
}

// What the paper shows where a document ends: a dashed line of the device's first font's width.
const QString Tear = QString(48, QLatin1Char('-'));
// Where the paper kept begins after what was printed before it was torn off.
const QString TornOff = QString(10, QLatin1Char('~')) + QStringLiteral(" Предыдущая лента оторвана ") + QString(11, QLatin1Char('~'));

QPlainTextEdit *paperView(QWidget *dialog)
{
    return dialog->findChild<QPlainTextEdit *>(QStringLiteral("memPaper"));
}

QStringList paperLines(QWidget *dialog)
{
    return paperView(dialog)->toPlainText().split(QLatin1Char('\n'));
}

// The documents the window's paper shows, each the lines up to the dashed line that ends it; the
// lines after the last one, of a document not ended yet, as the last.
QList<QStringList> documentsOnPaper(QWidget *dialog)
{
    QList<QStringList> documents{{}};
    for (const QString &line : paperLines(dialog)) {
        if (line == Tear)
            documents.append(QStringList());
        else
            documents.last().append(line);
    }
    return documents;
}

// The last document the window's paper shows: the lines before the last dashed line, which ends it.
QStringList lastOnPaper(QWidget *dialog)
{
    const QList<QStringList> documents = documentsOnPaper(dialog);
    return documents.size() > 1 && documents.constLast().isEmpty() ? documents.at(documents.size() - 2) : QStringList();
}

// The width a line takes laid out in a font, as the paper's view lays its lines out.
qreal laidOutWidth(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// A line of the view in the font it is shown in.
qreal laidOutWidth(const QTextBlock &block, const QFont &viewFont)
{
    const QTextBlock::iterator fragment = block.begin();
    const QFont font = fragment.atEnd() ? viewFont : fragment.fragment().charFormat().font();
    return laidOutWidth(font, block.text());
}

Currency cashRegister(TVelmo &v, int number)
{
    v.setRegisterNumber(number);
    return v.GetCashReg() == 0 ? v.ContentsOfCashRegister() : money("-1");
}

int operationRegister(TVelmo &v, int number)
{
    v.setRegisterNumber(number);
    return v.GetOperationReg() == 0 ? v.ContentsOfOperationRegister() : -1;
}

QString valueOf(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines)
        if (line.startsWith(name + QStringLiteral(": ")))
            return line.mid(name.size() + 2);
    return QStringLiteral("<none>");
}

} // namespace

class tst_VelmoPaper : public QObject
{
    Q_OBJECT

    const QDateTime m_now{QDate(2026, 6, 1), QTime(12, 0)};
    TempHome m_home;

private Q_SLOTS:
    void init()
    {
        VelmoClassRegistry::restoreDefaults();
        world().reset();
        // A clock that stands still: the documents carry a known moment.
        device([&](EmulatedDevice &d) { d.status.clock = m_now; });
    }

    void cleanup()
    {
        MoCatalog::setCurrent(MoCatalog());
        world().detachStateFile();
        world().setProblemHandler({});
        QFile::remove(m_home.filePath(QStringLiteral("device.db")));
    }

    // A closed receipt prints as a receipt's paper does, after the report of the shift it opened;
    // every line of it carries its number and fiscal sign as the storage answers them.
    void receiptPrintsItsLines()
    {
        TVelmo v;
        QCOMPARE(addItem(v, QStringLiteral("Молоко"), "25", 2), 0);
        QCOMPARE(addItem(v, QStringLiteral("Хлеб"), "10.45", 1), 0);
        pay(v, "55", "10", 45);
        QCOMPARE(v.FNCloseCheckEx(), 0);
        const int number = v.DocumentNumber();
        const QString sign = fiscalSign(v, number);
        QCOMPARE(v.DocumentType(), 3);

        const QList<VelmoPrinted> lines = linesOf(number);
        QCOMPARE(texts(lines), (QStringList{"КАССОВЫЙ ЧЕК", "ООО \"РОМАШКА\"", "ЗН ККТ: 0000000000001234",
                                            "ДАТА, ВРЕМЯ: 01.06.26 12:00", "СМЕНА: 2", "ЧЕК: 1",
                                            "ПРИЗНАК РАСЧЕТА: ПРИХОД", "Молоко", "2 X 25.00 = 50.00", "Хлеб",
                                            "1 X 10.45 = 10.45", "ОКРУГЛЕНИЕ: 0.45", "ИТОГ: 60.00",
                                            "НАЛИЧНЫМИ: 55.00", "БЕЗНАЛИЧНЫМИ: 10.00", "СДАЧА: 5.00",
                                            "ФН: 9999078900001234", "ФД: " + QString::number(number), "ФП: " + sign}));
        for (const VelmoPrinted &line : lines) {
            QCOMPARE(QString::number(line.fiscalSign), sign);
            QCOMPARE(line.method, int(VelmoId::FNCloseCheckEx));
        }
        // The receipt is the last of the paper; before it, the report of the shift its first item
        // opened.
        const QList<VelmoPrinted> log = world().printLog();
        QCOMPARE(log.mid(log.size() - lines.size()).constFirst().documentNumber, number);
        const QList<VelmoPrinted> opening = linesOf(number - 1);
        QCOMPARE(opening.constFirst().text, QStringLiteral("ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ"));
        QCOMPARE(opening.constFirst().method, int(VelmoId::FNOperation));
        QCOMPARE(QString::number(opening.constFirst().fiscalSign), fiscalSign(v, number - 1));
    }

    // Every fiscal document the device makes is printed: the lines it adds to the paper are the
    // document's, titled as its type, each with the number and fiscal sign the storage answers,
    // which the document's text names too.
    void everyDocumentPrinted_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("title");
        QTest::newRow("shift opened") << int(VelmoId::OpenSession) << "ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ";
        QTest::newRow("receipt") << int(VelmoId::FNCloseCheckEx) << "КАССОВЫЙ ЧЕК";
        QTest::newRow("correction receipt") << int(VelmoId::FNBuildCorrectionReceipt) << "КАССОВЫЙ ЧЕК КОРРЕКЦИИ";
        QTest::newRow("shift closed") << int(VelmoId::PrintReportWithCleaning) << "СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ";
        QTest::newRow("settlement-state report") << int(VelmoId::FNBuildCalculationStateReport)
                                                 << "ОТЧЕТ О ТЕКУЩЕМ СОСТОЯНИИ РАСЧЕТОВ";
        QTest::newRow("re-registration") << int(VelmoId::FNBuildReregistrationReport)
                                         << "ОТЧЕТ ОБ ИЗМ. ПАРАМЕТРОВ РЕГИСТРАЦИИ";
        QTest::newRow("archive closed") << int(VelmoId::FNCloseFiscalMode) << "ОТЧЕТ О ЗАКРЫТИИ ФН";
        QTest::newRow("last document again") << int(VelmoId::RepeatDocument) << "КОПИЯ";
    }
    void everyDocumentPrinted()
    {
        QFETCH(int, method);
        QFETCH(QString, title);
        TVelmo v;
        if (method == VelmoId::PrintReportWithCleaning || method == VelmoId::FNCloseCheckEx
            || method == VelmoId::FNBuildCorrectionReceipt)
            QCOMPARE(v.OpenSession(), 0); // a shift open: the document's lines alone
        const qsizetype before = world().printLog().size();
        int code = -1;
        switch (method) {
        case VelmoId::OpenSession: code = v.OpenSession(); break;
        case VelmoId::FNCloseCheckEx: code = receipt(v, 1, "12.30", "20"); break;
        case VelmoId::FNBuildCorrectionReceipt:
            v.setCheckType(1);
            v.setSumm1(money("10"));
            code = v.FNBuildCorrectionReceipt();
            break;
        case VelmoId::PrintReportWithCleaning: code = v.PrintReportWithCleaning(); break;
        case VelmoId::FNBuildCalculationStateReport: code = v.FNBuildCalculationStateReport(); break;
        case VelmoId::FNBuildReregistrationReport:
            v.setReportTypeInt(2);
            QCOMPARE(v.FNBeginRegistrationReport(), 0);
            v.setINN(QStringLiteral("7707083893"));
            v.setKKTRegistrationNumber(QStringLiteral("0000000001023748"));
            v.setRegistrationReasonCode(4);
            code = v.FNBuildReregistrationReport();
            break;
        case VelmoId::FNCloseFiscalMode: code = v.FNCloseFiscalMode(); break;
        case VelmoId::RepeatDocument: code = v.RepeatDocument(); break;
        }
        QCOMPARE(code, 0);
        const int number = lastDocument(v);
        const QString sign = fiscalSign(v, number);
        const QList<VelmoPrinted> added = world().printLog().mid(before);
        QVERIFY(!added.isEmpty());
        QCOMPARE(added.constFirst().text, title);
        for (const VelmoPrinted &line : added) {
            QCOMPARE(line.documentNumber, number);
            QCOMPARE(QString::number(line.fiscalSign), sign);
            QCOMPARE(line.method, method);
        }
        const QStringList lines = texts(added);
        QVERIFY2(lines.contains("ФД: " + QString::number(number)) || lines.contains("НОМЕР ФД: " + QString::number(number)),
                 qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY2(lines.contains("ФП: " + sign), qPrintable(lines.join(QLatin1Char('|'))));
    }

    // The shift-closing report prints the figures its registers held: read through the driver
    // before it, compared with what the device's window shows of it.
    void shiftReportPrintsTheRegistersBeforeIt()
    {
        using R = EmuRegisters;
        TVelmo v;
        QCOMPARE(receipt(v, 1, "100.50", "100", "0.50"), 0);
        QCOMPARE(receipt(v, 1, "20", "50"), 0);
        QCOMPARE(receipt(v, 2, "7.25", "0", "7.25"), 0); // a sale return
        QCOMPARE(receipt(v, 3, "3", "0", "3"), 0);       // a purchase
        v.setSumm1(money("15"));
        QCOMPARE(v.CashIncome(), 0);
        v.setSumm1(money("30"));
        QCOMPARE(v.CashOutcome(), 0);
        v.setCheckType(1);
        v.setSumm1(money("9.99"));
        QCOMPARE(v.FNBuildCorrectionReceipt(), 0);

        auto cash = [&](int n) {
            v.setRegisterNumber(n);
            return v.GetCashReg() == 0 ? v.ContentsOfCashRegister() : money("-1");
        };
        auto count = [&](int n) {
            v.setRegisterNumber(n);
            return v.GetOperationReg() == 0 ? v.ContentsOfOperationRegister() : -1;
        };
        QStringList expected;
        const char *const receipts[] = {"ЧЕКОВ ПРОДАЖ", "ЧЕКОВ ПОКУПОК", "ЧЕКОВ ВОЗВРАТА ПРОДАЖ", "ЧЕКОВ ВОЗВРАТА ПОКУПОК"};
        const char *const totals[] = {"ПРОДАЖИ", "ПОКУПКИ", "ВОЗВРАТЫ ПРОДАЖ", "ВОЗВРАТЫ ПОКУПОК"};
        int corrections = 0;
        Currency corrected;
        for (int kind = 0; kind < 4; ++kind) {
            expected << QStringLiteral("%1: %2").arg(QString::fromUtf8(receipts[kind])).arg(count(R::Receipts + kind))
                     << QStringLiteral("%1: %2").arg(QString::fromUtf8(totals[kind]), cash(R::Receipts + kind).toString(2));
            corrections += count(R::Corrections + kind);
            corrected += cash(R::Corrections + kind);
        }
        expected << QStringLiteral("ЧЕКОВ КОРРЕКЦИИ: %1").arg(corrections)
                 << QStringLiteral("КОРРЕКЦИИ: ") + corrected.toString(2)
                 << QStringLiteral("ВНЕСЕНИЙ: %1").arg(count(R::CashIn))
                 << QStringLiteral("ВНЕСЕНО: ") + cash(R::CashIn).toString(2)
                 << QStringLiteral("ВЫПЛАТ: %1").arg(count(R::CashOut))
                 << QStringLiteral("ВЫПЛАЧЕНО: ") + cash(R::CashOut).toString(2)
                 << QStringLiteral("НАЛИЧНОСТЬ В КАССЕ: ") + cash(R::CashInDrawer).toString(2);
        QVERIFY(v.FNGetCurrentSessionParams() == 0);
        const int shift = v.SessionNumber();
        // A shift that counted something of every kind the report names.
        QCOMPARE(expected.mid(0, 8), (QStringList{"ЧЕКОВ ПРОДАЖ: 2", "ПРОДАЖИ: 120.50", "ЧЕКОВ ПОКУПОК: 1",
                                                  "ПОКУПКИ: 3.00", "ЧЕКОВ ВОЗВРАТА ПРОДАЖ: 1", "ВОЗВРАТЫ ПРОДАЖ: 7.25",
                                                  "ЧЕКОВ ВОЗВРАТА ПОКУПОК: 0", "ВОЗВРАТЫ ПОКУПОК: 0.00"}));

        QCOMPARE(v.PrintReportWithCleaning(), 0);
        QCOMPARE(cash(R::Receipts), Currency()); // cleared: the figures printed were those before
        const int number = lastDocument(v);

        VelmoObject object;
        VelmoPropertiesDialog dialog(object);
        const QStringList report = lastOnPaper(&dialog);
        QCOMPARE(report.value(0), QStringLiteral("СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ"));
        QStringList printed;
        for (const QString &line : expected)
            printed << line.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ")
                           + valueOf(report, line.section(QStringLiteral(": "), 0, 0));
        QCOMPARE(printed, expected);
        QCOMPARE(valueOf(report, QStringLiteral("СМЕНА")), QString::number(shift));
        QCOMPARE(valueOf(report, QStringLiteral("ФД")), QString::number(number));
        QCOMPARE(valueOf(report, QStringLiteral("ФП")), fiscalSign(v, number));
    }

    // The window shows the paper of the device its settings name, scrolled to the newest line,
    // each document ended by a dashed line; tearing it off forgets what was printed, never the
    // documents, and the paper goes on from there.
    void paperInTheWindow()
    {
        VelmoObject object;
        {
            VelmoPropertiesDialog dialog(object);
            QCOMPARE(paperView(&dialog)->toPlainText(), QString());
            QCOMPARE(paperView(&dialog)->placeholderText(), QStringLiteral("ККТ еще ничего не напечатала"));
        }
        TVelmo v;
        QCOMPARE(v.OpenSession(), 0);
        QCOMPARE(receipt(v, 1, "12.30", "20"), 0);
        const int number = v.DocumentNumber();
        const QString sign = fiscalSign(v, number);
        const QStringList printed = device([](EmulatedDevice &d) { return d.printedTexts(); });

        {
            VelmoPropertiesDialog dialog(object);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QPlainTextEdit *view = paperView(&dialog);
            QVERIFY(view->isReadOnly());
            const QFontMetrics metrics = view->fontMetrics(); // monospaced: the paper's columns line up
            QCOMPARE(metrics.horizontalAdvance(QStringLiteral("i1.")), metrics.horizontalAdvance(QStringLiteral("WШ=")));
            QStringList shown = view->toPlainText().split(QLatin1Char('\n'));
            QCOMPARE(shown.count(Tear), 2); // after the opening report and after the receipt
            QCOMPARE(shown.constLast(), Tear);
            shown.removeAll(Tear);
            QCOMPARE(shown, printed);
            QCOMPARE(lastOnPaper(&dialog), texts(linesOf(number)));
            QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

            auto *clear = dialog.findChild<QPushButton *>(QStringLiteral("btnClearPaper"));
            QVERIFY(clear->isEnabled());
            clear->click();
            QCOMPARE(view->toPlainText(), QString());
            QCOMPARE(view->placeholderText(), QStringLiteral("Лента очищена, с тех пор ККТ ничего не напечатала"));
            QVERIFY(!clear->isEnabled());
            QVERIFY(world().printLog().isEmpty());
        }
        {
            // The device knows it, not the window that tore it off.
            VelmoPropertiesDialog later(object);
            QCOMPARE(paperView(&later)->placeholderText(), QStringLiteral("Лента очищена, с тех пор ККТ ничего не напечатала"));
        }
        // The archive as it was.
        QCOMPARE(lastDocument(v), number);
        QCOMPARE(fiscalSign(v, number), sign);
        QCOMPARE(v.DocumentType(), 3);

        v.setStringForPrinting(QStringLiteral("После обрыва"));
        QCOMPARE(v.PrintString(), 0);
        VelmoPropertiesDialog again(object);
        QCOMPARE(paperLines(&again), (QStringList{TornOff, QStringLiteral("После обрыва")}));

        // Settings that name no device show no paper.
        again.findChild<QSpinBox *>(QStringLiteral("seComNumber"))->setValue(9);
        QCOMPARE(paperView(&again)->toPlainText(), QString());
        QVERIFY(!again.findChild<QPushButton *>(QStringLiteral("btnClearPaper"))->isEnabled());
        QCOMPARE(paperView(&again)->placeholderText(), QString());

        // The device as made has printed nothing.
        device([](EmulatedDevice &d) { d = EmulatedDevice::standard(d.name, d.endpoints); });
        VelmoPropertiesDialog anew(object);
        QCOMPARE(paperView(&anew)->toPlainText(), QString());
        QCOMPARE(paperView(&anew)->placeholderText(), QStringLiteral("ККТ еще ничего не напечатала"));
    }

    // Every document ends with a dashed line on the paper: each the device makes, with a fiscal
    // number or without one, and what the pages print where the paper is cut, a non-fiscal
    // document is closed or another document begins.
    void documentsEndWithTheirLine_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("documents"); // the first line of each document shown
        QTest::addColumn<bool>("ended");            // the last one ended too
        const QString x = QStringLiteral("СУТОЧНЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ");
        const QString departments = QStringLiteral("ОТЧЕТ ПО СЕКЦИЯМ");
        const QString confirmation = QStringLiteral("ПОДТВЕРЖДЕНИЕ ОПЕРАТОРА ФД 1");
        QTest::newRow("two reports of the shift") << QStringList{"x", "x"} << QStringList{x, x} << true;
        QTest::newRow("reports of departments and taxes")
            << QStringList{"departments", "departments", "taxes"}
            << QStringList{departments, departments, QStringLiteral("ОТЧЕТ ПО НАЛОГАМ")} << true;
        QTest::newRow("the operator's confirmation twice") << QStringList{"confirmation", "confirmation"}
                                                           << QStringList{confirmation, confirmation} << true;
        QTest::newRow("lines, then a report") << QStringList{"line a", "line b", "departments"}
                                              << QStringList{"a", departments} << true;
        QTest::newRow("a report, then lines") << QStringList{"departments", "line a", "line b"}
                                              << QStringList{departments, "a"} << false;
        QTest::newRow("lines cut") << QStringList{"line a", "cut", "line b", "line c", "cut"} << QStringList{"a", "b"}
                                   << true;
        QTest::newRow("a non-fiscal document") << QStringList{"line a", "open", "line b", "close", "line c"}
                                               << QStringList{"a", "b", "c"} << false;
        QTest::newRow("a document's title and end") << QStringList{"line a", "title", "line b", "finish"}
                                                    << QStringList{"a", "ДОКУМЕНТ N7"} << true;
        QTest::newRow("the journal printed twice") << QStringList{"line a", "journal", "journal"}
                                                   << QStringList{"a", "a", "a"} << true;
        QTest::newRow("a receipt, then a report") << QStringList{"receipt", "x"}
                                                  << QStringList{"ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ", "КАССОВЫЙ ЧЕК", x} << true;
    }
    void documentsEndWithTheirLine()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, documents);
        QFETCH(bool, ended);
        TVelmo v;
        for (const QString &step : steps) {
            int code = -1;
            if (step == QLatin1String("x")) {
                code = v.PrintReportWithoutCleaning();
            } else if (step == QLatin1String("departments")) {
                code = v.PrintDepartmentReport();
            } else if (step == QLatin1String("taxes")) {
                code = v.PrintTaxReport();
            } else if (step == QLatin1String("confirmation")) {
                v.setDocumentNumber(1);
                code = v.FNPrintOperatorConfirm();
            } else if (step.startsWith(QLatin1String("line "))) {
                v.setUseJournalRibbon(true);
                v.setStringForPrinting(step.mid(5));
                code = v.PrintString();
            } else if (step == QLatin1String("cut")) {
                v.setCutType(false);
                code = v.CutCheck();
            } else if (step == QLatin1String("open")) {
                code = v.OpenNonfiscalDocument();
            } else if (step == QLatin1String("close")) {
                code = v.CloseNonFiscalDocument();
            } else if (step == QLatin1String("title")) {
                v.setDocumentName(QStringLiteral("ДОКУМЕНТ"));
                v.setDocumentNumber(7);
                code = v.PrintDocumentTitle();
            } else if (step == QLatin1String("finish")) {
                v.setFinishDocumentMode(false);
                code = v.FinishDocument();
            } else if (step == QLatin1String("journal")) {
                v.setOperationType(0);
                code = v.JournalOperation();
            } else if (step == QLatin1String("receipt")) {
                code = receipt(v, 1, "12.30", "20");
            }
            QVERIFY2(code == 0, qPrintable(step));
        }
        VelmoObject object;
        VelmoPropertiesDialog dialog(object);
        QList<QStringList> shown = documentsOnPaper(&dialog);
        QCOMPARE(shown.constLast().isEmpty(), ended);
        if (ended)
            shown.removeLast();
        QStringList firstLines;
        QStringList lines;
        for (const QStringList &document : std::as_const(shown)) {
            firstLines << document.value(0);
            lines << document;
        }
        QCOMPARE(firstLines, documents);
        QCOMPARE(lines, texts(world().printLog())); // every line once, in order
    }

    // Cash put in and paid out print their slips, each a document of its own ended by its line:
    // the sum and the cash the drawer holds after it, as its register says. One refused prints
    // nothing.
    void cashOperationsPrintTheirSlips()
    {
        using R = EmuRegisters;
        TVelmo v;
        QCOMPARE(receipt(v, 1, "100", "100"), 0);
        const int shift = v.FNGetCurrentSessionParams() == 0 ? v.SessionNumber() : -1;
        v.setSumm1(money("15.50"));
        QCOMPARE(v.CashIncome(), 0);
        const Currency afterIn = cashRegister(v, R::CashInDrawer);
        v.setSumm1(money("30"));
        QCOMPARE(v.CashOutcome(), 0);
        const Currency afterOut = cashRegister(v, R::CashInDrawer);
        QCOMPARE(afterIn - afterOut, money("30"));
        const qsizetype printed = world().printLog().size();
        v.setSumm1(afterOut + money("0.01"));
        QCOMPARE(v.CashOutcome(), 70); // more than the drawer holds
        QCOMPARE(world().printLog().size(), printed);

        VelmoObject object;
        VelmoPropertiesDialog dialog(object);
        QList<QStringList> shown = documentsOnPaper(&dialog);
        QCOMPARE(shown.constLast(), QStringList()); // the last slip ended by its line
        shown.removeLast();
        QVERIFY(shown.size() >= 3);
        const QStringList head{"ООО \"РОМАШКА\"", "ЗН ККТ: 0000000000001234", "ДАТА, ВРЕМЯ: 01.06.26 12:00",
                               "СМЕНА: " + QString::number(shift)};
        QCOMPARE(shown.at(shown.size() - 2),
                 (QStringList{"ВНЕСЕНИЕ"} + head + QStringList{"СУММА: 15.50", "НАЛИЧНОСТЬ В КАССЕ: " + afterIn.toString(2)}));
        QCOMPARE(shown.constLast(),
                 (QStringList{"ВЫПЛАТА"} + head + QStringList{"СУММА: 30.00", "НАЛИЧНОСТЬ В КАССЕ: " + afterOut.toString(2)}));
        QCOMPARE(shown.at(shown.size() - 3).value(0), QStringLiteral("КАССОВЫЙ ЧЕК"));
        // Neither is a fiscal document: no number, no sign.
        for (const VelmoPrinted &line : world().printLog().mid(printed - 14)) {
            QCOMPARE(line.documentNumber, 0);
            QCOMPARE(line.fiscalSign, 0u);
        }
        QCOMPARE(world().printLog().constLast().method, int(VelmoId::CashOutcome));
    }

    // The report of the departments prints each department the shift sold or bought in, with the
    // count and the sum of each kind, as the departments' registers hold them; after the shift
    // closed, that there is none.
    void departmentReportPrintsTheRegisters()
    {
        using R = EmuRegisters;
        TVelmo v;
        QCOMPARE(addItem(v, QStringLiteral("Молоко"), "25", 2, 1, 1), 0);
        QCOMPARE(addItem(v, QStringLiteral("Сыр"), "75.84", 1, 1, 1), 0);
        QCOMPARE(addItem(v, QStringLiteral("Хлеб"), "10", 1, 1, 3), 0);
        pay(v, "200", "0");
        QCOMPARE(v.FNCloseCheckEx(), 0);
        QCOMPARE(addItem(v, QStringLiteral("Хлеб"), "7.25", 1, 2, 3), 0); // a sale return
        pay(v, "7.25", "0");
        QCOMPARE(v.FNCloseCheckEx(), 0);
        const int shift = v.FNGetCurrentSessionParams() == 0 ? v.SessionNumber() : -1;

        QCOMPARE(v.PrintDepartmentReport(), 0);
        VelmoObject object;
        const auto shownReport = [&] {
            VelmoPropertiesDialog dialog(object);
            return lastOnPaper(&dialog);
        };
        QStringList report = shownReport();
        QCOMPARE(report.mid(0, 5), (QStringList{"ОТЧЕТ ПО СЕКЦИЯМ", "ООО \"РОМАШКА\"", "ЗН ККТ: 0000000000001234",
                                                "ДАТА, ВРЕМЯ: 01.06.26 12:00", "СМЕНА: " + QString::number(shift)}));
        // The figures as the registers hold them, read through the driver.
        const char *const counts[] = {"ПРОДАЖ", "ПОКУПОК", "ВОЗВРАТОВ ПРОДАЖ", "ВОЗВРАТОВ ПОКУПОК"};
        const char *const totals[] = {"ПРОДАЖИ", "ПОКУПКИ", "ВОЗВРАТЫ ПРОДАЖ", "ВОЗВРАТЫ ПОКУПОК"};
        QStringList expected;
        for (int department = 1; department <= 16; ++department) {
            QStringList figures;
            for (int kind = 0; kind < 4; ++kind) {
                const int n = R::Departments + kind * 16 + department - 1;
                const int count = operationRegister(v, n);
                const Currency sum = cashRegister(v, n);
                if (count != 0 || sum != Currency())
                    figures << QStringLiteral("%1: %2").arg(QString::fromUtf8(counts[kind])).arg(count)
                            << QStringLiteral("%1: %2").arg(QString::fromUtf8(totals[kind]), sum.toString(2));
            }
            if (!figures.isEmpty())
                expected << QStringLiteral("СЕКЦИЯ %1").arg(department) << figures;
        }
        QCOMPARE(report.mid(5), expected);
        QCOMPARE(expected, (QStringList{"СЕКЦИЯ 1", "ПРОДАЖ: 2", "ПРОДАЖИ: 125.84", "СЕКЦИЯ 3", "ПРОДАЖ: 1",
                                        "ПРОДАЖИ: 10.00", "ВОЗВРАТОВ ПРОДАЖ: 1", "ВОЗВРАТЫ ПРОДАЖ: 7.25"}));

        QCOMPARE(v.PrintReportWithCleaning(), 0);
        QCOMPARE(v.PrintDepartmentReport(), 0);
        report = shownReport();
        QCOMPARE(report.value(0), QStringLiteral("ОТЧЕТ ПО СЕКЦИЯМ"));
        QCOMPARE(report.mid(5), QStringList{"ОПЕРАЦИЙ ПО СЕКЦИЯМ НЕТ"});
    }

    // The copy of the last document is the document as it was printed, under the mark of a copy,
    // each line with its number and fiscal sign: also after the paper was torn off, for a report
    // printed from the buffer, and in a program started later on the same device.
    void copyIsTheDocumentAsPrinted_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("kept"); // in the database, read by a program starting
        QTest::newRow("shift closed") << "z" << false;
        QTest::newRow("receipt") << "receipt" << false;
        QTest::newRow("shift closed into the buffer") << "buffer" << false;
        QTest::newRow("shift opened") << "open" << false;
        QTest::newRow("shift closed, in the database") << "z" << true;
    }
    void copyIsTheDocumentAsPrinted()
    {
        QFETCH(QString, document);
        QFETCH(bool, kept);
        QStringList problems;
        world().setProblemHandler([&](const QString &problem) { problems << problem; });
        const QString file = m_home.filePath(QStringLiteral("device.db"));
        if (kept)
            world().attachStateFile(file);
        TVelmo v;
        QCOMPARE(receipt(v, 1, "123.45", "200"), 0);
        if (document == QLatin1String("z")) {
            QCOMPARE(v.PrintReportWithCleaning(), 0);
        } else if (document == QLatin1String("buffer")) {
            QCOMPARE(v.PrintZReportInBuffer(), 0);
            QCOMPARE(v.PrintZReportFromBuffer(), 0);
        } else if (document == QLatin1String("open")) {
            QCOMPARE(v.PrintReportWithCleaning(), 0);
            QCOMPARE(v.OpenSession(), 0);
        }
        const int number = lastDocument(v);
        const QString sign = fiscalSign(v, number);
        const QStringList printed = texts(linesOf(number));
        QVERIFY(printed.size() > 3);
        if (document == QLatin1String("z") || document == QLatin1String("buffer"))
            QCOMPARE(valueOf(printed, QStringLiteral("ПРОДАЖИ")), QStringLiteral("123.45")); // the shift's figures
        device([](EmulatedDevice &d) { d.printing.tearOff(); });
        if (kept) {
            world().detachStateFile();
            world().reset();
            world().attachStateFile(file); // as a program starting
        }

        QCOMPARE(v.RepeatDocument(), 0);
        const QList<VelmoPrinted> copy = world().printLog();
        QCOMPARE(texts(copy), QStringList{"КОПИЯ"} + printed);
        for (const VelmoPrinted &line : copy) {
            QCOMPARE(line.documentNumber, number);
            QCOMPARE(QString::number(line.fiscalSign), sign);
            QCOMPARE(line.method, int(VelmoId::RepeatDocument));
        }
        VelmoObject object;
        VelmoPropertiesDialog dialog(object);
        QCOMPARE(paperLines(&dialog), (QStringList{TornOff, "КОПИЯ"} + printed + QStringList{Tear}));
        QCOMPARE(lastDocument(v), number); // a copy is no document of the storage
        QCOMPARE(problems, QStringList());
    }

    // The paper keeps as many lines as the device keeps: one line more tears its top off, and the
    // paper then says so; as many as it keeps are whole paper, without the mark.
    void oneLinePastTheKeptTearsTheTopOff()
    {
        TVelmo v;
        for (int n = 1; n <= 256; ++n) {
            v.setStringForPrinting(QString::number(n));
            QCOMPARE(v.PrintString(), 0);
        }
        VelmoObject object;
        QStringList expected;
        for (int n = 1; n <= 256; ++n)
            expected << QString::number(n);
        {
            VelmoPropertiesDialog dialog(object);
            QCOMPARE(paperLines(&dialog), expected);
            QVERIFY(!device([](EmulatedDevice &d) { return d.printing.tornOff; }));
        }
        v.setStringForPrinting(QStringLiteral("257"));
        QCOMPARE(v.PrintString(), 0);
        QCOMPARE(world().printLog().size(), 256);
        expected.removeFirst();
        expected << QStringLiteral("257");
        VelmoPropertiesDialog dialog(object);
        QCOMPARE(paperLines(&dialog), QStringList{TornOff} + expected);
    }

    // A line longer than the paper is carried over at the width of its font, as the device prints
    // it, and the view does not scroll sideways.
    void longLinesWrapAtThePaperWidth_data()
    {
        QTest::addColumn<int>("font");       // 0: the name of an item of a receipt
        QTest::addColumn<int>("printWidth"); // of the fonts, in dots
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const QString name = QStringLiteral("абвгдежзий").repeated(7) + QStringLiteral("к"); // 71
        QTest::newRow("an item's name of 71 characters") << 0 << 576 << name << QStringList{name.left(48), name.mid(48)};
        const QString full(48, QLatin1Char('x'));
        QTest::newRow("a line as long as the paper") << 1 << 576 << full << QStringList{full};
        const QString wide = QStringLiteral("широкий шрифт в две строки, да");
        QTest::newRow("the wide font") << 2 << 576 << wide << QStringList{wide.left(24), wide.mid(24)};
        const QString narrow(80, QLatin1Char('n'));
        QTest::newRow("the narrow font") << 5 << 576 << narrow << QStringList{narrow.left(72), narrow.mid(72)};
        const QString narrowFull(72, QLatin1Char('m'));
        QTest::newRow("the narrow font's whole line") << 5 << 576 << narrowFull << QStringList{narrowFull};
        const QString wideFull(24, QLatin1Char('w'));
        QTest::newRow("the wide font's whole line") << 2 << 576 << wideFull << QStringList{wideFull};
        const QString narrowLong(200, QLatin1Char('k'));
        QTest::newRow("the narrow font, 200 characters")
            << 5 << 576 << narrowLong << QStringList{narrowLong.left(72), narrowLong.mid(72, 72), narrowLong.mid(144)};
        const QString fifty(50, QLatin1Char('y'));
        QTest::newRow("narrower paper") << 1 << 384 << fifty << QStringList{fifty.left(32), fifty.mid(32)};
        QTest::newRow("lines of a text") << 1 << 576 << QStringLiteral("один\r\nдва\nтри")
                                         << QStringList{"один", "два", "три"};
        const QString edge = QString(47, QLatin1Char('z')) + QStringLiteral("\U0001F600!");
        QTest::newRow("a character of two units at the edge") << 1 << 576 << edge
                                                              << QStringList{edge.left(47), edge.mid(47)};
        // A tab blanks up to the next of the tab stops every 8 characters, one at the edge ending
        // the line; other control characters print nothing.
        const QString tabs = QStringLiteral("A\tB") + QString(13, QLatin1Char('\t')) + QStringLiteral("END");
        const QString blank(48, QLatin1Char(' '));
        QTest::newRow("an item's name with tabs")
            << 0 << 576 << tabs
            << QStringList{QStringLiteral("A       B").leftJustified(48), blank, QString(16, QLatin1Char(' ')) + "END"};
        QTest::newRow("tabs in the wide font") << 2 << 576 << QStringLiteral("ab\tc\td\te")
                                               << QStringList{QStringLiteral("ab      c       d       "), "e"};
        QTest::newRow("control characters") << 1 << 576 << QStringLiteral("a\u0001b\rc\u007fd\u0085e")
                                            << QStringList{QStringLiteral("abcde")};
    }
    void longLinesWrapAtThePaperWidth()
    {
        QFETCH(int, font);
        QFETCH(int, printWidth);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        device([&](EmulatedDevice &d) {
            for (VelmoFont &f : d.printing.fonts)
                f.printWidth = printWidth;
        });
        TVelmo v;
        if (font == 0) {
            QCOMPARE(addItem(v, text, "1", 1), 0);
            pay(v, "1", "0");
            QCOMPARE(v.FNCloseCheckEx(), 0);
        } else {
            v.setFontType(font);
            v.setStringForPrinting(text);
            QCOMPARE(v.PrintStringWithFont(), 0);
            v.setCutType(false);
            QCOMPARE(v.CutCheck(), 0);
        }
        QCOMPARE(texts(world().printLog()).count(text), 1); // the device keeps the line as given

        VelmoObject object;
        VelmoPropertiesDialog dialog(object);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList lines = paperLines(&dialog);
        const qsizetype at = lines.indexOf(shown.constFirst());
        QVERIFY2(at >= 0, qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.mid(at, shown.size()), shown);
        QCOMPARE(lines.constLast(), QString(printWidth / 12, QLatin1Char('-')));
        // Whatever its font, a line fits the paper's width in the view: none runs past it, the
        // view does not scroll sideways.
        QPlainTextEdit *view = paperView(&dialog);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        const qreal paperWidth = laidOutWidth(view->font(), QString(48, QLatin1Char('0')));
        // (A glyph may reach a pixel past its advance.)
        for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next())
            QVERIFY2(laidOutWidth(block, view->font()) <= paperWidth + 2, qPrintable(block.text()));
        // A line as long as its font's line is drawn as wide as the paper: a narrow font's
        // narrower, a wide font's wider.
        const QTextBlock first = view->document()->findBlockByNumber(int(at));
        const int fontLength = font == 5 ? 72 : font == 2 ? 24 : 48;
        // (Blanks at a line's end take no width.)
        const QString &full = shown.constFirst();
        if (full.size() == fontLength && !full.endsWith(QLatin1Char(' ')) && printWidth == 576)
            QVERIFY2(laidOutWidth(first, view->font()) >= paperWidth * 0.9,
                     qPrintable(QString::number(laidOutWidth(first, view->font()))));
    }

    // Paper past what the device keeps is torn off: the paper kept begins at a whole document and
    // says that what was before it was torn off, and a program started later shows the same.
    void keptPaperBeginsAtAWholeDocument_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("in memory") << false;
        QTest::newRow("in the database") << true;
    }
    void keptPaperBeginsAtAWholeDocument()
    {
        QFETCH(bool, kept);
        QStringList problems;
        world().setProblemHandler([&](const QString &problem) { problems << problem; });
        const QString file = m_home.filePath(QStringLiteral("device.db"));
        if (kept)
            world().attachStateFile(file);
        TVelmo v;
        constexpr int receipts = 20; // of some 19 lines each, past the lines kept
        for (int n = 0; n < receipts; ++n)
            QCOMPARE(receipt(v, 1, "1", "1"), 0);
        const QList<VelmoPrinted> log = world().printLog();
        const qsizetype whole = std::find_if(log.cbegin(), log.cend(), [](const VelmoPrinted &l) { return l.documentStart; })
                                - log.cbegin();
        QVERIFY(whole > 0 && whole < log.size()); // the lines kept begin inside a receipt

        VelmoObject object;
        QStringList shown;
        {
            VelmoPropertiesDialog dialog(object);
            shown = paperLines(&dialog);
        }
        QCOMPARE(shown.constFirst(), TornOff);
        QStringList expected{TornOff};
        for (qsizetype i = whole; i < log.size(); ++i) {
            if (i > whole && log[i].documentStart)
                expected << Tear;
            expected << log[i].text;
        }
        expected << Tear;
        QCOMPARE(shown, expected);
        QCOMPARE(shown.at(1), QStringLiteral("КАССОВЫЙ ЧЕК"));
        QCOMPARE(shown.count(QStringLiteral("КАССОВЫЙ ЧЕК")), shown.count(Tear));

        if (kept) {
            world().detachStateFile();
            world().reset();
            world().attachStateFile(file); // as a program starting
            VelmoPropertiesDialog later(object);
            QCOMPARE(paperLines(&later), shown);
        }
        QCOMPARE(problems, QStringList());
    }

    // The paper keeps its last lines, as many as the state file keeps: selling on and on does not
    // make it grow.
    void paperKeepsItsLastLines()
    {
        TVelmo v;
        constexpr int receipts = 20; // of some 18 lines each
        for (int n = 0; n < receipts; ++n)
            QCOMPARE(receipt(v, 1, "1", "1"), 0);
        const QList<VelmoPrinted> log = world().printLog();
        QCOMPARE(log.size(), 256);
        QCOMPARE(log.constLast().text, "ФП: " + fiscalSign(v, lastDocument(v)));
        QCOMPARE(valueOf(texts(linesOf(lastDocument(v))), QStringLiteral("ЧЕК")), QString::number(receipts));
    }

    // At the size it opens with, in either language, the window shows a whole line of the paper
    // and every text of its buttons and labels.
    void windowFitsItsTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Russian") << "";
        QTest::newRow("English") << "en";
    }
    void windowFitsItsTexts()
    {
        QFETCH(QString, language);
        if (!language.isEmpty())
            QVERIFY(MoCatalog::setCurrent(language));
        TVelmo v;
        QCOMPARE(receipt(v, 1, "12.30", "20"), 0);
        VelmoObject object;
        VelmoPropertiesDialog dialog(object);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (!language.isEmpty())
            QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("btnClearPaper"))->text(), QStringLiteral("Clear the paper"));
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            dialog.grab().save(QDir(shots).filePath(QStringLiteral("velmo-properties-%1.png").arg(language.isEmpty() ? "ru" : language)));

        QPlainTextEdit *view = paperView(&dialog);
        QVERIFY(view->viewport()->width() >= view->fontMetrics().horizontalAdvance(Tear));
        QVERIFY(view->viewport()->height() >= 20 * view->fontMetrics().lineSpacing());
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        for (QWidget *control : dialog.findChildren<QWidget *>()) {
            if (!control->isVisible())
                continue;
            const QRect inDialog(control->mapTo(&dialog, QPoint(0, 0)), control->size());
            QVERIFY2(dialog.rect().contains(inDialog), qPrintable(control->objectName()));
            if (qobject_cast<QPushButton *>(control) || qobject_cast<QLabel *>(control))
                QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(control->objectName()));
        }
    }
};

QTEST_MAIN(tst_VelmoPaper)
#include "tst_velmopaper.moc"
