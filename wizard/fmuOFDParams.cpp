/*
 * Edits the fiscal data operator's settings before they go into the registration parameters. On
 * each showing, FormShow refills the template list. It enables the OFD server and port only when
 * OFDEnabled is set, and the KM server and port only when FFD is 4. It fills the edits from the
 * registration parameters or, where a value there is empty or zero, from the device's tables, and
 * keeps a copy in FDefRegParams that list row 0 brings back. A template from the list or from a
 * file overwrites the edits without checks. Next checks every field, copies the edits into
 * Controller().RegParams, and in OFD setting mode also writes the server to the device.
 */
#include "fmuOFDParams.h"

#include "BaseForm.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuSelectNetType.h"
#include "fmuUserParams.h"
#include "untController.h"
#include "untPageControls.h"
#include "untOFDTemplate.h"
#include "untUtils.h"
#include "untUtil.h"
#include "untUtils2.h"
#include "untWizardDriver.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

const QString TfmOFDParams::PreferredOFD = QStringLiteral("Veldra");
const QString TfmOFDParams::DefTaxOfficeURL = QStringLiteral("www.nalog.gov.ru");

namespace {

// The row that brings back the values shown when the page appeared.
constexpr int NoTemplate = 1000;

// Templates first, then any file.
const char *const FileFilter = "*.xml (*.xml);;*.* (*.*)";

void CheckNotEmpty(const QLineEdit *Edit, const char *Name)
{
    CheckRequired(Edit->text(), Name);
}

// A whole number, or a message naming the field.
int PortValue(const QLineEdit *Edit, const char *Name)
{
    // Only parsing is checked, with no range; empty text also fails, because toInt then sets ok to
    // false.
    bool ok = false;
    const int value = Edit->text().trimmed().toInt(&ok);
    if (!ok)
        RaiseFieldValueError(GetRes(Name));
    return value;
}


} // namespace

TfmOFDParams::TfmOFDParams(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmOFDParams"));
    SetDesign(GetRes("Настройки ОФД"), 613, 412);
    cbTemplate = new QComboBox(this);
    cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
    edtOFDServer = NewEdit(this, "edtOFDServer");
    edtOFDPort = NewEdit(this, "edtOFDPort");
    edtOFDName = NewEdit(this, "edtOFDName");
    edtOFDUrl = NewEdit(this, "edtOFDUrl");
    edtINNOFD = NewEdit(this, "edtINNOFD", 12); // a taxpayer number has at most 12 digits
    edtTaxOfficeURL = NewEdit(this, "edtTaxOfficeURL");
    edtServerKM = NewEdit(this, "edtServerKM", 64);
    edtPortKM = NewEdit(this, "edtPortKM");
    edtSenderEmail = NewEdit(this, "edtSenderEmail", 64);
    // What a port field of the device holds.
    for (QLineEdit *port : {edtOFDPort, edtPortKM})
        LimitToNumbers(port, 65535);
    btnOpenFile = new QPushButton(GetRes("Открыть шаблон..."), this);
    btnOpenFile->setObjectName(QStringLiteral("btnOpenFile"));
    btnSaveFile = new QPushButton(GetRes("Сохранить шаблон..."), this);
    btnSaveFile->setObjectName(QStringLiteral("btnSaveFile"));
    lblPrompt = new QLabel(GetRes("Введите нужные настройки и нажмите  \"Далее\""), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // Returns the row's label, which the KM rows keep so FormShow can enable or disable them.
    auto addRow = [grid](const char *Caption, QWidget *Field) { return AddCaptionedRow(grid, GetRes(Caption), Field); };
    addRow(N_("Шаблоны:"), cbTemplate);
    addRow(N_("Сервер ОФД (URL):"), edtOFDServer);
    addRow(N_("Порт сервера ОФД:"), edtOFDPort);
    addRow(N_("Имя ОФД:"), edtOFDName);
    addRow(N_("URL ОФД:"), edtOFDUrl);
    addRow(N_("ИНН ОФД:"), edtINNOFD);
    addRow(N_("URL налог. органа:"), edtTaxOfficeURL);
    lblServerKM = addRow(N_("Сервер КМ:"), edtServerKM);
    lblServerKM->setObjectName(QStringLiteral("lblServerKM"));
    lblPortKM = addRow(N_("Порт сервера КМ:"), edtPortKM);
    lblPortKM->setObjectName(QStringLiteral("lblPortKM"));
    addRow(N_("E-mail отправителя:"), edtSenderEmail);
    // The edit column takes the spare width.
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOpenFile);
    buttons->addWidget(btnSaveFile);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(10);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(lblPrompt);
    layout->addStretch(1);

    // The index signal also fires on changes made from code; FormShow blocks it while it refills
    // the list.
    connect(cbTemplate, &QComboBox::currentIndexChanged, this, guarded([this] { cbTemplateChange(); }));
    connect(btnOpenFile, &QPushButton::clicked, this, guarded([this] { btnOpenFileClick(); }));
    connect(btnSaveFile, &QPushButton::clicked, this, guarded([this] { btnSaveFileClick(); }));
}

void TfmOFDParams::FormShow()
{
    const TRegParams &P = Controller().RegParams;
    // Filling the list is no choice of the user's.
    const QSignalBlocker blocker(cbTemplate);
    cbTemplate->clear();
    // The file list is filled before the rows are added, because each row's data is an index into
    // it.
    FFileList = ListOFDTemplates(GetOFDTemplatesPath(), PreferredOFD);
    // Row 0 carries NoTemplate and row i + 1 carries i, so the third file found is row 3 with data
    // 2.
    cbTemplate->addItem(GetRes("--Выбрать шаблон--"), NoTemplate);
    for (int i = 0; i < FFileList.size(); ++i)
        cbTemplate->addItem(QFileInfo(FFileList.at(i)).completeBaseName(), i);
    // With the signal blocked, this does not call RestoreDefParams, whose copy has not been taken
    // yet.
    cbTemplate->setCurrentIndex(0);
    SetEditEnabled(edtOFDServer, P.OFDEnabled);
    SetEditEnabled(edtOFDPort, P.OFDEnabled);
    // The KM rows follow the same FFD == 4 test that ReadFromKKT and CheckFields use.
    const bool km = P.FFD == 4;
    for (QWidget *w : {static_cast<QWidget *>(edtServerKM), static_cast<QWidget *>(edtPortKM),
                       static_cast<QWidget *>(lblServerKM), static_cast<QWidget *>(lblPortKM)})
        w->setEnabled(km);
    // The values are read before the copy is taken, so row 0 brings back exactly what was just
    // read. When OFDEnabled is set, the port text comes from QString::number, so PortValue inside
    // SaveDefParams always gets a number.
    ReadFromKKT();
    SaveDefParams();
    // At least ten rows are visible, and more when there are more templates, so every row fits in
    // the open list.
    cbTemplate->setMaxVisibleItems(qMax(10, cbTemplate->count()));
}

void TfmOFDParams::ReadFromKKT()
{
    const TRegParams &P = Controller().RegParams;
    // The driver is disconnected when the reads end, also when one of them throws.
    auto disconnect = finally([] { Driver().Disconnect(); });
    // A value in the registration parameters wins; an empty string or a zero port falls back to
    // the table, so OFDPort 0 reads table 19, row 1, field 2. Without OFDEnabled, the server and
    // port edits keep whatever they held.
    if (P.OFDEnabled) {
        edtOFDServer->setText(!P.OFDServer.isEmpty() ? P.OFDServer : ReadTableStr(19, 1, 1));
        edtOFDPort->setText(QString::number(P.OFDPort != 0 ? P.OFDPort : ReadTableInt(19, 1, 2)));
    }
    edtOFDName->setText(!P.OFDName.isEmpty() ? P.OFDName : ReadTableStr(18, 1, 10));
    edtOFDUrl->setText(!P.OFDUrl.isEmpty() ? P.OFDUrl : ReadTableStr(18, 1, 11));
    edtINNOFD->setText(!P.OFDINN.isEmpty() ? P.OFDINN : ReadTableStr(18, 1, 12));
    // The tax office address has no table fallback; the fixed default fills an empty one.
    edtTaxOfficeURL->setText(!P.TaxOfficeURL.isEmpty() ? P.TaxOfficeURL : DefTaxOfficeURL);
    if (P.FFD == 4) {
        edtServerKM->setText(!P.ServerKM.isEmpty() ? P.ServerKM : ReadTableStr(19, 1, 5));
        edtPortKM->setText(QString::number(P.PortKM != 0 ? P.PortKM : ReadTableInt(19, 1, 6)));
    }
    edtSenderEmail->setText(!P.SenderEmail.isEmpty() ? P.SenderEmail : ReadTableStrOpt(18, 1, 15));
}

void TfmOFDParams::EditsToParams(TRegParams &P) const
{
    // The port first: a wrong one leaves P as it was.
    // A device without the OFD table has no port: the disabled edit stays empty.
    const int port = Controller().RegParams.OFDEnabled ? PortValue(edtOFDPort, N_("Порт сервера ОФД")) : 0;
    P.OFDServer = edtOFDServer->text();
    P.OFDPort = port;
    P.OFDName = edtOFDName->text();
    P.OFDUrl = edtOFDUrl->text();
    P.OFDINN = edtINNOFD->text();
    P.TaxOfficeURL = edtTaxOfficeURL->text();
    P.ServerKM = edtServerKM->text();
    // The KM port is parsed without checks, so empty or non-numeric text gives 0.
    P.PortKM = edtPortKM->text().trimmed().toInt();
    P.SenderEmail = edtSenderEmail->text();
}

void TfmOFDParams::SaveDefParams()
{
    // The copy goes to FDefRegParams, not to the controller, so showing the page changes no
    // registration parameter.
    EditsToParams(FDefRegParams);
}

void TfmOFDParams::RestoreDefParams()
{
    const TRegParams &P = FDefRegParams;
    edtOFDServer->setText(P.OFDServer);
    // The port the device has none of stays empty.
    edtOFDPort->setText(Controller().RegParams.OFDEnabled ? QString::number(P.OFDPort) : QString());
    edtOFDName->setText(P.OFDName);
    edtOFDUrl->setText(P.OFDUrl);
    edtINNOFD->setText(P.OFDINN);
    edtTaxOfficeURL->setText(P.TaxOfficeURL);
    edtServerKM->setText(P.ServerKM);
    // A KM port of 0, as from an empty edit, comes back as the text "0" rather than empty.
    edtPortKM->setText(QString::number(P.PortKM));
    edtSenderEmail->setText(P.SenderEmail);
}

void TfmOFDParams::SaveToKKT()
{
    // Only copies the edits into the controller's registration parameters; no table is written
    // here.
    EditsToParams(Controller().RegParams);
}

void TfmOFDParams::cbTemplateChange()
{
    // Nothing to do when the list holds at most the placeholder row.
    if (cbTemplate->count() <= 1)
        return;
    const int index = cbTemplate->currentIndex();
    if (index == 0) {
        RestoreDefParams();
        return;
    }
    // The row's data, not its position, picks the file; the range check skips NoTemplate and any
    // index past the list.
    const int file = cbTemplate->itemData(index).toInt();
    if (file >= 0 && file < FFileList.size())
        LoadTemplate(FFileList.at(file));
}

void TfmOFDParams::LoadTemplate(const QString &FileName)
{
    // The whole file is read first: a broken one changes nothing.
    const std::optional<TOFDTemplate> t = LoadOFDTemplate(FileName);
    if (!t)
        return;
    edtOFDServer->setText(t->OFDServer);
    // The port texts are taken as they are and are parsed only when Next runs.
    edtOFDPort->setText(t->OFDPort);
    edtOFDName->setText(t->OFDName);
    edtOFDUrl->setText(t->OFDUrl);
    edtINNOFD->setText(t->INNOFD);
    edtTaxOfficeURL->setText(t->TaxOfficeURL);
    edtServerKM->setText(t->ServerKM);
    edtPortKM->setText(t->PortKM);
    edtSenderEmail->setText(t->SenderEmail);
}

// Takes the raw texts of all nine edits, disabled ones included.
TOFDTemplate TfmOFDParams::EditsToTemplate() const
{
    TOFDTemplate t;
    t.OFDServer = edtOFDServer->text();
    t.OFDPort = edtOFDPort->text();
    t.OFDName = edtOFDName->text();
    t.OFDUrl = edtOFDUrl->text();
    t.INNOFD = edtINNOFD->text();
    t.TaxOfficeURL = edtTaxOfficeURL->text();
    t.ServerKM = edtServerKM->text();
    t.PortKM = edtPortKM->text();
    t.SenderEmail = edtSenderEmail->text();
    return t;
}

void TfmOFDParams::SaveTemplate(const QString &FileName)
{
    SaveOFDTemplate(EditsToTemplate(), FileName);
}

void TfmOFDParams::btnOpenFileClick()
{
    // A cancelled dialog returns an empty name, so nothing changes; the list's selection stays as
    // it was either way.
    const QString name = QFileDialog::getOpenFileName(this, QString(), GetOFDTemplatesPath(), QString::fromLatin1(FileFilter));
    if (!name.isEmpty())
        LoadTemplate(name);
}

void TfmOFDParams::btnSaveFileClick()
{
    QFileDialog dialog(this, QString(), GetOFDTemplatesPath(), QString::fromLatin1(FileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix is saved with .xml.
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveTemplate(dialog.selectedFiles().constFirst());
}

// Throws on the first failing field, in the page's top-to-bottom order; the server and port are
// required only with OFDEnabled, and the KM fields only when FFD is 4.
void TfmOFDParams::CheckFields()
{
    const TRegParams &P = Controller().RegParams;
    if (P.OFDEnabled) {
        CheckNotEmpty(edtOFDServer, N_("Сервер ОФД"));
        CheckNotEmpty(edtOFDPort, N_("Порт сервера ОФД"));
    }
    CheckNotEmpty(edtOFDName, N_("Имя ОФД"));
    CheckNotEmpty(edtOFDUrl, N_("URL ОФД"));
    CheckNotEmpty(edtINNOFD, N_("ИНН ОФД"));
    CheckNotEmpty(edtTaxOfficeURL, N_("URL налог. органа"));
    // A tax office address other than the default is accepted only if the user confirms the
    // warning; declining throws.
    if (edtTaxOfficeURL->text() != DefTaxOfficeURL
        && !AskWarning(this, GetRes("Внимание!"),
                       GetRes("URL налогового органа отличается от \n\"%1\"\nПродолжить?").arg(DefTaxOfficeURL)))
        throw Exception(GetRes("Исправьте URL налогового органа"));
    if (P.FFD == 4) {
        CheckNotEmpty(edtServerKM, N_("Сервер KM"));
        CheckNotEmpty(edtPortKM, N_("Порт сервера KM"));
    }
    CheckNotEmpty(edtSenderEmail, N_("E-mail отправителя"));
    // The address's form is checked only after the empty check has passed.
    if (!ValidSenderEmail(edtSenderEmail->text()))
        throw Exception(GetRes("Введен некорректный E-mail отправителя"));
}

void TfmOFDParams::CheckOFDINN()
{
    bool valid = false;
    // Any std::exception from ValidINN becomes one message, kept apart from the message for a
    // number that fails the check.
    try {
        valid = ValidINN(edtINNOFD->text().trimmed());
    } catch (const std::exception &) {
        throw Exception(GetRes("Ошибка в ИНН ОФД"));
    }
    if (!valid)
        throw Exception(GetRes("ИНН ОФД не валидный!"));
}

void TfmOFDParams::WriteOFDServer()
{
    auto disconnect = finally([] { Driver().Disconnect(); });
    // OFDServerWrites builds the writes from the registration parameters, so SaveToKKT has to run
    // first, as Next does.
    WriteFields(OFDServerWrites(Controller().RegParams));
}

void TfmOFDParams::Next()
{
    // All checks come before SaveToKKT, so a rejected page leaves the registration parameters as
    // they were; a bad OFD port is caught inside EditsToParams before any assignment.
    CheckFields();
    CheckOFDINN();
    SaveToKKT();
    TController &c = Controller();
    if (c.IsOFDSettingMode) {
        // No registration follows in this job: the operator's server goes to the device here.
        if (c.RegParams.OFDEnabled)
            WriteOFDServer();
        c.NextPageClass = &TfmSelectNetType::staticMetaObject;
    } else {
        c.NextPageClass = &TfmUserParams::staticMetaObject;
    }
}
