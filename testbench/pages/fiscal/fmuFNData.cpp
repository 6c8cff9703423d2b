/*
 * Lists fiscal-storage documents and shows, sends, prints or saves their TLV data through the
 * shared driver. btnUpdateDocumentsClick asks for a number range and claims the driver with
 * BeginWork. It then starts a TNotifyThread running ThreadReadingDocumentsProc, which appends one
 * TDocumentRec per document to FDocuments and posts each number on the ReadEvent channel so
 * OnReadEvent can update the progress label. When the thread ends, FinishReadingDocumentsProc
 * releases the driver, rebuilds the list and selects its first row, which reads that document into
 * the memo. FInReadingState and FStopFlag are shared by the page and the worker, and one button
 * both starts and interrupts the reading.
 */
#include "fmuFNData.h"

#include "BinUtils.h"
#include "EventBus.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "NotifyThread.h"
#include "fmuFN.h"
#include "fmuSelectFNDocumentRange.h"
#include "untDriver.h"
#include "untPageHelpers.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Carries the number of each document the worker has just read; OnReadEvent receives it through
// the subscription made in the constructor.
const QString ReadEventChannel = QStringLiteral("ReadEvent");
// No data left to read: the end of a document's TLV.
constexpr int NoMoreData = 8;

} // namespace

TfmFNData::TfmFNData(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFNData"));
    setWindowTitle(GetRes("Данные"));

    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    // The document list on the left.
    auto *pnlDocs = new QWidget(splitter);
    pnlDocs->setObjectName(QStringLiteral("pnlDocs"));
    auto *docsLayout = new QVBoxLayout(pnlDocs);
    docsLayout->setContentsMargins(0, 0, 0, 0);
    lblDocs = new QLabel(pnlDocs);
    lblDocs->setObjectName(QStringLiteral("lblDocs"));
    docsLayout->addWidget(lblDocs);
    lvDocuments = new QTreeWidget(pnlDocs);
    lvDocuments->setObjectName(QStringLiteral("lvDocuments"));
    lvDocuments->setRootIsDecorated(false);
    lvDocuments->setUniformRowHeights(true);
    lvDocuments->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDocuments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDocuments->setHeaderLabels({QStringLiteral("№"), GetRes("Дата"), GetRes("Тип"), GetRes("Сумма"), GetRes("ФП")});
    // Only the first four columns get fixed widths; the fifth, the fiscal sign, takes the rest
    // through setStretchLastSection.
    const int widths[] = {45, 115, 130, 70};
    for (int column = 0; column < 4; ++column)
        lvDocuments->setColumnWidth(column, widths[column]);
    lvDocuments->header()->setStretchLastSection(true);
    lblDocs->setBuddy(lvDocuments);
    docsLayout->addWidget(lvDocuments, 1);
    btnUpdateDocuments = new QPushButton(QStringLiteral("Обновить список"), pnlDocs);
    btnUpdateDocuments->setObjectName(QStringLiteral("btnUpdateDocuments"));
    docsLayout->addWidget(btnUpdateDocuments);

    // The memo on the right.
    auto *pnlData = new QWidget(splitter);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    auto *dataLayout = new QVBoxLayout(pnlData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    auto *lblMemo = new QLabel(GetRes("Данные TLV (HEX):"), pnlData);
    dataLayout->addWidget(lblMemo);
    Memo = new QPlainTextEdit(pnlData);
    Memo->setObjectName(QStringLiteral("Memo"));
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    Memo->setFont(mono);
    lblMemo->setBuddy(Memo);
    dataLayout->addWidget(Memo, 1);

    // The number, the options and the driver buttons across the whole page, under both panels.
    auto *numberRow = new QHBoxLayout;
    layout->addLayout(numberRow);
    auto *lblNumber = new QLabel(GetRes("№Док."), this);
    edtDocumentNumber = new QLineEdit(QStringLiteral("0"), this);
    edtDocumentNumber->setObjectName(QStringLiteral("edtDocumentNumber"));
    lblNumber->setBuddy(edtDocumentNumber);
    chbShowTag = new QCheckBox(GetRes("Показ. номера тегов"), this);
    chbShowTag->setObjectName(QStringLiteral("chbShowTag"));
    chbShowTag->setChecked(true);
    numberRow->addWidget(lblNumber);
    numberRow->addWidget(edtDocumentNumber, 1);
    numberRow->addWidget(chbShowTag);

    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    int index = 0;
    // Places buttons in two columns in creation order: index 0 goes to row 0 column 0, index 1 to
    // row 0 column 1, index 2 to row 1 column 0, so the ninth button, btnSave, sits alone in row
    // 4. The hint is the driver call the button makes, shown as its tooltip.
    auto makeButton = [&](const char *name, const QString &caption, const QString &hint, void (TfmFNData::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(hint);
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        grid->addWidget(button, index / 2, index % 2);
        ++index;
        return button;
    };
    btnFNSendTLV = makeButton("btnFNSendTLV", GetRes("Передать данные TLV"), QStringLiteral("FNSendTLV"),
                              &TfmFNData::btnFNSendTLVClick);
    btnFNSendTLVOperation = makeButton("btnFNSendTLVOperation", GetRes("ПередатьTLV прив. к операции"),
                                       QStringLiteral("FNSendTLVOperation"), &TfmFNData::btnFNSendTLVOperationClick);
    btnFNRequestFiscalDocumentTLV = makeButton(
        "btnFNRequestFiscalDocumentTLV", GetRes("Запросить фиск. документ в TLV "),
        QStringLiteral("FNRequestFiscalDocumentTLV"), &TfmFNData::btnFNRequestFiscalDocumentTLVClick);
    btnReadFiscalDocumentTLV = makeButton("btnReadFiscalDocumentTLV", GetRes("Прочитать весь фиск. док. в TLV"),
                                          QStringLiteral("FNReadFiscalDocumentTLV"),
                                          &TfmFNData::btnReadFiscalDocumentTLVClick);
    btnReadTLVDoc = makeButton("btnReadTLVDoc", GetRes("Прочитать фиск. документ"),
                               QStringLiteral("FNGetDocumentAsString"), &TfmFNData::btnReadTLVDocClick);
    btnReadLastDocument = makeButton("btnReadLastDocument", GetRes("Прочитать последний документ"),
                                     QStringLiteral("FNGetDocumentAsString"), &TfmFNData::btnReadLastDocumentClick);
    btnPrintText = makeButton("btnPrintText", GetRes("Прочитать и распечатать ФД"),
                              QStringLiteral("FNPrintDocument"), &TfmFNData::btnPrintTextClick);
    btnReadAndPrintLastDocument = makeButton("btnReadAndPrintLastDocument", GetRes("Распечатать последний документ"),
                                             QStringLiteral("FNPrintDocument"),
                                             &TfmFNData::btnReadAndPrintLastDocumentClick);
    btnSave = makeButton("btnSave", GetRes("Сохранить в файл..."), QString(), &TfmFNData::btnSaveClick);

    splitter->addWidget(pnlDocs);
    splitter->addWidget(pnlData);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    connect(btnUpdateDocuments, &QPushButton::clicked, this, guarded(this, &TfmFNData::btnUpdateDocumentsClick));
    connect(lvDocuments, &QTreeWidget::itemSelectionChanged, this, guarded(this, &TfmFNData::lvDocumentsSelectItem));

    dlgSave = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("dlgSave"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setNameFilters({GetRes("Hex files (*.hex)"), GetRes("Все файлы (*.*)")});
        return d;
    };

    // The page starts with an empty list and the idle texts on the label and the update button.
    lvDocuments->clear();
    UpdateReadingState(QString());
    // The subscription handle is kept so the destructor can unsubscribe.
    FReadEventSubscription = GlobalEventBus().subscribe(
        ReadEventChannel, this, [this](const QString &message) { OnReadEvent(message); }, true);
}

TfmFNData::~TfmFNData()
{
    // Unsubscribing first keeps further progress messages from reaching a page that is being
    // destroyed.
    GlobalEventBus().unsubscribe(FReadEventSubscription);
    if (FThread) {
        // The page is going: the worker ends before its next document and nothing of the
        // finish handler runs any more.
        FStopFlag = true;
        FThread->setOnTerminate(nullptr);
        FThread->WaitFor();
        FThread.reset();
    }
    // Still set only if the finish handler never ran, so the driver hold taken by BeginWork is
    // released here.
    if (FInReadingState) {
        FInReadingState = false;
        EndWork();
    }
}

// Texts -----------------------------------------------------------------------------------------

QString TfmFNData::FNDocumentTypeToStr(int DocType)
{
    // Maps the document type codes to short names; any other code gives "неизв.".
    switch (DocType) {
    case 1: return QStringLiteral("регистрация ФН");
    case 2: return QStringLiteral("откр. смены");
    case 3: return QStringLiteral("чек");
    case 4: return QStringLiteral("БСО");
    case 5: return QStringLiteral("закр. смены");
    case 6: return QStringLiteral("закр. фн");
    case 7: return QStringLiteral("подтв. оператора");
    case 11: return QStringLiteral("изм. парам. регистрации");
    case 21: return QStringLiteral("отч. о тек. сост. расч.");
    case 31: return QStringLiteral("чек корр.");
    case 41: return QStringLiteral("БСО корр.");
    default: return QStringLiteral("неизв.");
    }
}

bool TfmFNData::HasSum(int DocType)
{
    // Only receipts, BSO and their corrections carry a sum; DocumentTypeText and
    // UpdateDocumentsView use this to choose the operation suffix and the sum column.
    return DocType == 3 || DocType == 4 || DocType == 31 || DocType == 41;
}

QString TfmFNData::DocumentTypeText(const TDocumentRec &Rec)
{
    // For example, DocType 3 with CheckType 2 gives "чек возвр. прихода", and DocType 2 with
    // SessionNumber 15 gives "откр. смены №15".
    QString text = FNDocumentTypeToStr(Rec.DocType);
    if (HasSum(Rec.DocType)) {
        switch (Rec.CheckType) {
        case 1: text += QStringLiteral(" прихода"); break;
        case 2: text += QStringLiteral(" возвр. прихода"); break;
        case 3: text += QStringLiteral(" расхода"); break;
        case 4: text += QStringLiteral(" возвр. расхода"); break;
        default: break;
        }
    } else if (Rec.DocType == 2 || Rec.DocType == 5) {
        text += QStringLiteral(" №") + QString::number(Rec.SessionNumber);
    }
    return text;
}

// Driver buttons --------------------------------------------------------------------------------

void TfmFNData::btnFNSendTLVClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The memo's hex text is turned into raw bytes by HexToStr before it is handed to the
        // driver.
        d.setTLVData(HexToStr(Memo->toPlainText()));
        Check(d.FNSendTLV());
    });
}

void TfmFNData::btnFNSendTLVOperationClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setTLVData(HexToStr(Memo->toPlainText()));
        Check(d.FNSendTLVOperation());
    });
}

void TfmFNData::btnFNRequestFiscalDocumentTLVClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
        Check(d.FNRequestFiscalDocumentTLV());
        Memo->appendPlainText(QStringLiteral("%1: %2").arg(GetRes("Тип документа")).arg(d.DocumentType()));
        Memo->appendPlainText(QStringLiteral("%1: %2").arg(GetRes("Длина док-та")).arg(d.DataLength()));
    });
}

void TfmFNData::btnReadFiscalDocumentTLVClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
        // Reads the document piece by piece. Result 8 or an empty piece ends the loop, and any
        // other result goes to Check.
        for (;;) {
            const int result = d.FNReadFiscalDocumentTLV();
            if (result == NoMoreData)
                break;
            Check(result);
            const QByteArray data = d.TLVData();
            if (data.isEmpty())
                break;
            // A cursor at the end keeps the pieces on one line separated by spaces, where
            // appendPlainText would start a new paragraph for each.
            QTextCursor cursor(Memo->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(StrToHex(data) + QLatin1Char(' '));
        }
    });
}

void TfmFNData::ReadTLVDoc()
{
    // The memo is cleared before the request so that no earlier text stays after a failure.
    Memo->clear();
    TDriver &d = Driver();
    d.setRequestDocumentType(0);
    d.setShowTagNumber(chbShowTag->isChecked());
    d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
    // A failed request leaves the memo empty; the information panel shows the code.
    if (d.FNGetDocumentAsString() == 0)
        Memo->setPlainText(d.StringForPrinting());
}

void TfmFNData::btnReadTLVDocClick()
{
    Framed([this] { ReadTLVDoc(); });
}

void TfmFNData::btnReadLastDocumentClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The status call sets DocumentNumber to the last document's number. It is written into
        // the edit because ReadTLVDoc and btnSaveClick take the number from there.
        Check(d.FNGetStatus());
        d.setRequestDocumentType(0);
        d.setShowTagNumber(chbShowTag->isChecked());
        edtDocumentNumber->setText(QString::number(d.DocumentNumber()));
        ReadTLVDoc();
    });
}

void TfmFNData::btnPrintTextClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.setRequestDocumentType(0);
        d.setShowTagNumber(chbShowTag->isChecked());
        d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
        // Only a zero result replaces the memo with the printed text.
        if (d.FNPrintDocument() == 0)
            Memo->setPlainText(d.StringForPrinting());
    });
}

void TfmFNData::btnReadAndPrintLastDocumentClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.FNGetStatus());
        d.setRequestDocumentType(0);
        d.setShowTagNumber(chbShowTag->isChecked());
        // Passes the number from the status straight to the driver; unlike
        // btnReadLastDocumentClick, the edit keeps its old number.
        d.setDocumentNumber(d.DocumentNumber());
        if (d.FNPrintDocument() == 0)
            Memo->setPlainText(d.StringForPrinting());
    });
}

void TfmFNData::btnSaveClick()
{
    // Proposes a file name from the edit, for example "Doc42.hex" for number 42. A rejected dialog
    // or an empty selection saves nothing.
    dlgSave->selectFile(QStringLiteral("Doc") + edtDocumentNumber->text() + QStringLiteral(".hex"));
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    SaveMemo(Memo, dlgSave->selectedFiles().constFirst());
}

void TfmFNData::lvDocumentsSelectItem()
{
    const auto selected = lvDocuments->selectedItems();
    // While the worker reads, it alone uses the driver.
    if (selected.isEmpty() || FInReadingState)
        return;
    // The document number is stored in column 0 under Qt::UserRole. It goes into the edit first
    // because ReadTLVDoc reads the number from there.
    edtDocumentNumber->setText(QString::number(selected.constFirst()->data(0, Qt::UserRole).toUInt()));
    Framed([this] { ReadTLVDoc(); });
}

// The document list -----------------------------------------------------------------------------

void TfmFNData::btnUpdateDocumentsClick()
{
    // While the worker reads, the same button interrupts it instead of starting another reading.
    if (FInReadingState) {
        StopWork();
        return;
    }
    // The reading worker does not start while another page's loop or call uses the driver.
    if (DriverBusyElsewhere())
        throw EAbort();
    TDriver &d = Driver();
    Check(d.FNGetStatus());
    // The last document number from the status becomes the proposed end of the range. A false
    // return from the range dialog leaves the list and the state unchanged.
    FLastDocumentNumber = d.DocumentNumber();
    if (!QuerySelectFNDocumentRange(FFirstDocumentNumber, FLastDocumentNumber, this))
        return;

    lvDocuments->clear();
    FDocuments.clear();
    EnableButtons(false);
    // The state is set before the thread starts, so the worker sees a cleared FStopFlag and the
    // button shows "Прервать".
    FInReadingState = true;
    FStopFlag = false;
    ClearStopFlag();
    UpdateReadingState(QString());
    // Any earlier thread object is released before the new one is created.
    FThread.reset();
    // The main window keeps every other page off the driver until the worker has ended.
    BeginWork();
    FThread = TNotifyThread::CreateThread([this](TNotifyThread *) { ThreadReadingDocumentsProc(); });
    FThread->setOnTerminate([this](TNotifyThread *) { FinishReadingDocumentsProc(); });
    FThread->start();
    // EnableButtons(false) also covers this button, and it is re-enabled so the user can interrupt
    // the reading.
    btnUpdateDocuments->setEnabled(true);
}

void TfmFNData::StopWork()
{
    TPage::StopWork();
    // The worker checks this flag before each document, so the document being read is finished
    // first.
    FStopFlag = true;
}

bool TfmFNData::WorkRunning() const
{
    // The page counts as busy while its own reading runs, even when the base class reports no
    // work.
    return TPage::WorkRunning() || FInReadingState;
}

void TfmFNData::ReadDocument(quint32 Number)
{
    TDriver &d = Driver();
    d.setDocumentNumber(int(Number));
    // The search fills the driver's date, time, type, sum, session and fiscal-sign properties that
    // are read below; a failure goes to Check before any record is added.
    Check(d.FNFindDocument());
    TDocumentRec rec;
    rec.DocNumber = Number;
    rec.DocDate = TfmFN::AddDateTime(d.Date(), d.Time());
    rec.DocType = d.DocumentType();
    rec.CheckType = d.OperationType();
    // Types without a sum get an empty Currency, and the list shows "-" for them.
    rec.DocSum = HasSum(rec.DocType) ? d.Summ1() : Currency();
    rec.SessionNumber = d.SessionNumber();
    rec.DocFS = d.FiscalSignAsString();
    rec.HasOFDTicket = d.OFDTicketReceived();
    FDocuments.append(rec);
}

// On the worker: a failed search ends the reading (Check's silent abort ends the worker).
void TfmFNData::ThreadReadingDocumentsProc()
{
    // Example: the range 5 to 7 reads 5, 6 and 7 and posts "5", "6" and "7". A first number above
    // the last reads nothing. The stop flag is tested before each document.
    for (qint64 number = FFirstDocumentNumber; number <= FLastDocumentNumber; ++number) {
        if (FStopFlag)
            return;
        ReadDocument(quint32(number));
        GlobalEventBus().post(ReadEventChannel, QString::number(number));
    }
}

void TfmFNData::FinishReadingDocumentsProc()
{
    // The reading state is cleared before the first row is selected; otherwise
    // lvDocumentsSelectItem would see FInReadingState and skip the read.
    FInReadingState = false;
    FStopFlag = false;
    ClearStopFlag();
    UpdateReadingState(QString());
    EndWork();
    EnableButtons(true);
    // The list is rebuilt only here, and it also shows the documents read before a stop or a
    // failed search.
    UpdateDocumentsView();
    // An empty list selects nothing and leaves the memo as it was.
    if (lvDocuments->topLevelItemCount() > 0)
        lvDocuments->setCurrentItem(lvDocuments->topLevelItem(0));
}

void TfmFNData::OnReadEvent(const QString &Message)
{
    UpdateReadingState(Message);
}

void TfmFNData::UpdateReadingState(const QString &Number)
{
    if (FInReadingState) {
        btnUpdateDocuments->setText(QStringLiteral("Прервать"));
        // For example, "Чтение 6/7" after document 6 of a range ending at 7. Right after the start
        // the number is empty, which gives "Чтение /7".
        lblDocs->setText(QStringLiteral("Чтение ") + Number + QLatin1Char('/') + QString::number(FLastDocumentNumber));
    } else {
        btnUpdateDocuments->setText(QStringLiteral("Обновить список"));
        lblDocs->setText(QStringLiteral("Документы ФН:"));
    }
}

void TfmFNData::UpdateDocumentsView()
{
    // Updates are suspended and signals blocked, so clearing and refilling the list fire no
    // itemSelectionChanged and so read no document. The items are built first and added in one
    // call.
    lvDocuments->setUpdatesEnabled(false);
    const QSignalBlocker blocker(lvDocuments);
    lvDocuments->clear();
    // The sum uses the current locale's decimal point and two decimals.
    const QChar point = QLocale().decimalPoint().at(0);
    QList<QTreeWidgetItem *> items;
    for (const TDocumentRec &rec : std::as_const(FDocuments)) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, QString::number(rec.DocNumber));
        item->setData(0, Qt::UserRole, rec.DocNumber);
        item->setText(1, rec.DocDate.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        item->setText(2, DocumentTypeText(rec));
        item->setText(3, HasSum(rec.DocType) ? rec.DocSum.toString(2, point) : QStringLiteral("-"));
        item->setText(4, rec.DocFS);
        items.append(item);
    }
    lvDocuments->addTopLevelItems(items);
    lvDocuments->setUpdatesEnabled(true);
}
