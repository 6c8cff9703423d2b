/*
 * Closes the fiscal storage's archive as soon as the page is shown and reports the result in the
 * status label. When the closing succeeds and the controller's Q8Mode is set, ReadQ8Params gathers
 * the document details and registration fields from the device into FQ8Params. The factory-code
 * field and the save button then appear. btnSaveQ8Click proposes a file name built from those
 * details and writes the record to the file the user picks. Next always returns to the work-type
 * choice.
 */
#include "fmuCloseFN.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "fmuSelectWorkType.h"
#include "untController.h"
#include "untPageControls.h"
#include "untUtils.h"
#include "untWizardDriver.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The document kind that Q8FileName receives for this page.
constexpr int Q8ArchiveClosing = 3;

} // namespace

TfmCloseFN::TfmCloseFN(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmCloseFN"));
    SetDesign(GetRes("Закрытие архива ФН"), 516, 215);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignCenter);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);
    lblQ8FactoryCode = new QLabel(GetRes("Код завода:"), this);
    lblQ8FactoryCode->setObjectName(QStringLiteral("lblQ8FactoryCode"));
    edtQ8FactoryCode = new QLineEdit(this);
    edtQ8FactoryCode->setObjectName(QStringLiteral("edtQ8FactoryCode"));
    edtQ8FactoryCode->setFixedWidth(120);
    lblQ8FactoryCode->setBuddy(edtQ8FactoryCode);
    btnSaveQ8 = new QPushButton(GetRes("Сохранить в формате Q8..."), this);
    btnSaveQ8->setObjectName(QStringLiteral("btnSaveQ8"));
    dlgSaveQ8 = NewTextFileDialog(this, "dlgSaveQ8", true);
    // The Q8 controls start hidden and appear only after a successful closing in Q8 mode.
    for (QWidget *w : {static_cast<QWidget *>(lblQ8FactoryCode), static_cast<QWidget *>(edtQ8FactoryCode),
                       static_cast<QWidget *>(btnSaveQ8)})
        w->hide();

    auto *q8 = new QHBoxLayout;
    q8->addStretch(1);
    q8->addWidget(lblQ8FactoryCode);
    q8->addWidget(edtQ8FactoryCode);
    q8->addWidget(btnSaveQ8);
    q8->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(lblStatus);
    layout->addLayout(q8);
    layout->addStretch(1);

    connect(btnSaveQ8, &QPushButton::clicked, this, guarded(this, &TfmCloseFN::btnSaveQ8Click));
}

void TfmCloseFN::FormShow()
{
    TDriver &d = Driver();
    // The guard disconnects on every path out, including the error return and any exception from
    // ReadQ8Params.
    auto disconnect = finally([&d] { d.Disconnect(); });
    // Each show hides the Q8 controls again, so a failure after an earlier success does not leave
    // them visible.
    lblQ8FactoryCode->hide();
    edtQ8FactoryCode->hide();
    btnSaveQ8->hide();
    // Any nonzero result counts as failure. The label then shows the driver's result code and its
    // description, and the Q8 step is skipped.
    if (d.FNCloseFiscalMode() != 0) {
        SetTextColor(lblStatus, Qt::red);
        lblStatus->setText(GetRes("Ошибка при закрытии архива ФН: ") + QString::number(d.ResultCode())
                           + QStringLiteral(", ") + d.ResultCodeDescription());
        return;
    }
    SetTextColor(lblStatus, Qt::black);
    lblStatus->setText(GetRes("Архив ФН успешно закрыт "));
    if (!Controller().Q8Mode)
        return;
    // The parameters are read before the controls are shown, so if reading throws, saving is never
    // offered.
    ReadQ8Params();
    lblQ8FactoryCode->show();
    edtQ8FactoryCode->show();
    btnSaveQ8->show();
}

void TfmCloseFN::ReadQ8Params()
{
    TDriver &d = Driver();
    TQ8CloseFNRec &q = FQ8Params;
    // The document number and fiscal sign are read from the driver before any further query is
    // made.
    q.DocNumber = d.DocumentNumber();
    q.FiscalSign = d.FiscalSignAsString();
    // The remaining text fields all come from row 1 of table 18, and each is trimmed of padding.
    q.Address = ReadTableStr(18, 1, 9).trimmed();
    q.PayPlace = ReadTableStr(18, 1, 14).trimmed();
    q.UserName = ReadTableStr(18, 1, 7).trimmed();
    q.INN = ReadTableStr(18, 1, 2).trimmed();
    q.RNM = ReadTableStr(18, 1, 3).trimmed();
    q.KKTSerial = ReadTableStr(18, 1, 1).trimmed();
    q.FFD = ReadFFDVersion();
    q.Cashier = ReadTableStr(18, 1, 8).trimmed();
    // The record survives between shows, so the cashier's INN is cleared rather than left over
    // from an earlier run.
    q.CashierINN.clear();
    q.FNSerial = ReadTableStr(18, 1, 4).trimmed();
    CheckResult(d.FNGetStatus());
    // The document's date and time are read from the driver after FNFindDocument, and the session
    // number after FNGetCurrentSessionParams.
    CheckResult(d.FNFindDocument());
    q.DateTime = DriverDateTime(d.Date(), d.Time());
    CheckResult(d.FNGetCurrentSessionParams());
    q.SessionNumber = d.SessionNumber();
}

void TfmCloseFN::Next()
{
    Controller().NextPageClass = &TfmSelectWorkType::staticMetaObject;
}

void TfmCloseFN::btnSaveQ8Click()
{
    // The proposed name uses the serial number and date read at show time, together with whatever
    // factory code has been typed.
    dlgSaveQ8->selectFile(Q8FileName(Q8ArchiveClosing, FQ8Params.KKTSerial, FQ8Params.DateTime, edtQ8FactoryCode->text()));
    // A cancelled dialog or an empty selection writes nothing.
    if (dlgSaveQ8->exec() != QDialog::Accepted || dlgSaveQ8->selectedFiles().isEmpty())
        return;
    // The saved record is the one read when the page was shown, not a fresh reading.
    SaveCloseFNQ8(FQ8Params, dlgSaveQ8->selectedFiles().constFirst());
}
