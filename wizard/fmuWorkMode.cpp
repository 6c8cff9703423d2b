/*
 * Shows the registration's tax systems, work modes, extended modes and agent signs as check boxes,
 * one per bit of a byte, together with the vending-machine number and the re-registration reason
 * fields. FormShow enables the boxes that the document format version allows, then fills them from
 * the controller's registration parameters, where 255 marks a value not yet chosen, and from
 * values read from the device. Next builds a mask from each group, refuses an empty tax mask,
 * parses the extended reasons and asks about OSU support; only after all of that does it store
 * everything and point the wizard at the pre-fiscalisation page.
 */
#include "fmuWorkMode.h"

#include "BaseForm.h"
#include "StringUtils.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuFiscalizationBefore.h"
#include "fmuReasonCodes.h"
#include "untController.h"
#include "untPageControls.h"
#include "untWizardDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <limits>

namespace {

// Compared with RegParams.FFD: FFD12 gates the 1.2-only boxes and the demand for extended reasons,
// and only FFD105 exactly enables the agent boxes.
constexpr int FFD12 = 4;
constexpr int FFD105 = 2;

// A mask of boxes indexed by bit; absent boxes count as cleared.
template <std::size_t N>
quint8 BoxMask(QCheckBox *const (&Boxes)[N])
{
    // A null slot, such as tax bit 3, which has no box, adds nothing. Example: tax boxes 0 and 2
    // checked give binary 101, that is 5.
    quint8 mask = 0;
    for (std::size_t bit = 0; bit < N; ++bit)
        if (Boxes[bit] && Boxes[bit]->isChecked())
            mask |= quint8(1u << bit);
    return mask;
}

// Boxes of the bits First..Last from Value.
template <std::size_t N>
void SetBoxes(QCheckBox *const (&Boxes)[N], int Value, int First = 0, int Last = int(N) - 1)
{
    // Only bits First..Last are touched, so a later call over another range leaves this range
    // alone; FormShow relies on this to copy extended bits 4..7 only for FFD 1.2.
    for (int bit = First; bit <= Last; ++bit)
        if (Boxes[bit])
            Boxes[bit]->setChecked((Value >> bit) & 1);
}

template <std::size_t N>
void ClearBoxes(QCheckBox *const (&Boxes)[N])
{
    SetBoxes(Boxes, 0);
}

// A group: its label over its boxes, two columns, as the next rows of the grid that all groups
// share, so that their columns line up.
template <std::size_t N>
void AddGroup(QWidget *Parent, QGridLayout *Grid, QLabel *Label, QCheckBox *(&Boxes)[N], const char *Name,
              const std::initializer_list<std::pair<int, const char *>> &Captions)
{
    int row = Grid->rowCount();
    if (Label)
        Grid->addWidget(Label, row++, 0, 1, 2);
    int i = 0;
    for (const auto &[bit, caption] : Captions) {
        auto *box = new QCheckBox(GetRes(caption), Parent);
        // The object name joins Name and the bit, for example chkTax5.
        box->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(Name)).arg(bit));
        // The slot is chosen by the bit, not by position, so a bit with no caption, such as tax
        // bit 3, leaves its slot null.
        Boxes[bit] = box;
        // Boxes are placed in caption order, two to a row: the i-th goes to row + i/2, column i%2.
        // The fifth tax caption (i = 4, bit 5) sits on the third box row, left column.
        Grid->addWidget(box, row + i / 2, i % 2);
        ++i;
    }
}

} // namespace

TfmWorkMode::TfmWorkMode(QWidget *AOwner) : TParamPage(AOwner)
{
    setObjectName(QStringLiteral("fmWorkMode"));
    SetDesign(GetRes("Тип налогообложения и режим работы ККТ"), 647, 498);

    auto *groups = new QGridLayout;
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setVerticalSpacing(2);
    auto *lblTax = new QLabel(GetRes("Системы налогообложения"), this);
    AddGroup(this, groups, lblTax, chkTax, "chkTax",
                            {{0, N_("ОСН")}, {1, N_("УСН доход")}, {2, N_("УСН доход минус расход")}, {4, N_("ЕСХН")}, {5, N_("ПСН")}});
    auto *lblWorkMode = new QLabel(GetRes("Режим работы"), this);
    AddGroup(this, groups, lblWorkMode, chkWorkMode, "chkWorkMode",
                              {{0, N_("Шифрование")},
                               {1, N_("Автономный режим")},
                               {2, N_("Автоматический режим")},
                               {3, N_("Применение в сфере услуг")},
                               {4, N_("Режим БСО")},
                               {5, N_("Применение в Интернет")},
                               {6, N_("ККТ в общественном питании (ФФД 1.2 + ОСУ)")},
                               {7, N_("Опт. торговля с организациями и ИП (ФФД 1.2 + ОСУ)")}});
    AddGroup(this, groups, nullptr, chkWorkModeEx, "chkWorkModeEx",
                                {{0, N_("Продажа подакцизных товаров")},
                                 {1, N_("Проведение азартных игр")},
                                 {2, N_("Проведение лотереи")},
                                 {3, N_("Установка принтера в автомате")},
                                 {4, N_("Торговля маркиров. товарами (ФФД 1.2)")},
                                 {5, N_("Ломбардная деятельность (ФФД 1.2)")},
                                 {6, N_("Страховая деятельность (ФФД 1.2)")},
                                 {7, N_("ККТ с торговым автоматом (ФФД 1.2 + ОСУ)")}});
    lblAgent = new QLabel(GetRes("Признак агента (ФФД 1.05)"), this);
    lblAgent->setObjectName(QStringLiteral("lblAgent"));
    AddGroup(this, groups, lblAgent, chkAgent, "chkAgent",
                               {{0, N_("Банк. плат. агент")},
                                {1, N_("Банк. плат. субагент")},
                                {2, N_("Плат. агент")},
                                {3, N_("Плат. субагент")},
                                {4, N_("Поверенный")},
                                {5, N_("Комиссионер")},
                                {6, N_("Агент")}});
    // Toggling work-mode bit 2 enables or disables the vending-machine number.
    connect(chkWorkMode[2], &QCheckBox::toggled, this, [this] { UpdateAutomatNumber(); });

    edtAutomatNumber = NewEdit(this, "edtAutomatNumber", 20);
    cbReasonCode = new QComboBox(this);
    cbReasonCode->setObjectName(QStringLiteral("cbReasonCode"));
    cbReasonCode->addItems({GetRes("2. Замена ОФД"), GetRes("3. Изменение реквизитов"), GetRes("4. Изменение настроек ККТ")});
    // Next stores the index plus 2, so the three entries become codes 2, 3 and 4, as their
    // captions number them.
    cbReasonCode->setCurrentIndex(0);
    edtReasonCodes = NewEdit(this, "edtReasonCodes", 20);
    // ReasonCodes accepts the starting 0, but Next still refuses it in an FFD12 re-registration.
    edtReasonCodes->setText(QStringLiteral("0"));
    btnSelectReasonCodes = new QPushButton(GetRes("Выбрать коды..."), this);
    btnSelectReasonCodes->setObjectName(QStringLiteral("btnSelectReasonCodes"));
    connect(btnSelectReasonCodes, &QPushButton::clicked, this, guarded(this, &TfmWorkMode::btnSelectReasonCodesClick));

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    lblAutomatNumber = AddCaptionedRow(fields, GetRes("Номер автомата:"), edtAutomatNumber);
    lblReasonCode = AddCaptionedRow(fields, GetRes("Код причины перерегистрации:"), cbReasonCode);
    lblReasonCodexEx = new QLabel(GetRes("Расширенн. коды причин изменения сведений о ККТ (ФФД 1.2):"), this);
    lblReasonCodexEx->setObjectName(QStringLiteral("lblReasonCodexEx"));
    lblReasonCodexEx->setBuddy(edtReasonCodes);
    // The reasons label spans both columns on its own row, and the edit with its button fills the
    // row beneath.
    const int reasonRow = fields->rowCount();
    fields->addWidget(lblReasonCodexEx, reasonRow, 0, 1, 2);
    auto *reasons = new QHBoxLayout;
    reasons->addWidget(edtReasonCodes, 1);
    reasons->addWidget(btnSelectReasonCodes);
    fields->addLayout(reasons, reasonRow + 1, 0, 1, 2);
    fields->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 12);
    layout->setSpacing(2);
    layout->addLayout(groups);
    layout->addLayout(fields);
    // The bottom margin keeps the prompt off the page's edge.
    layout->addWidget(new QLabel(GetRes("Укажите нужные параметры и нажмите \"Далее\""), this));
    layout->addStretch(1);
}

void TfmWorkMode::UpdateAutomatNumber()
{
    SetEditEnabled(edtAutomatNumber, chkWorkMode[2]->isChecked());
}

void TfmWorkMode::FormShow()
{
    const TRegParams &P = Controller().RegParams;
    // 255 passes the >= test but is kept out, as 255 marks an unset value elsewhere in the
    // parameters.
    const bool ffd12 = P.FFD >= FFD12 && P.FFD != 255;
    // Called here because toggled fires only on a change, so the edit would otherwise keep an
    // enabled state that no longer matches the box.
    UpdateAutomatNumber();
    for (int bit = 6; bit <= 7; ++bit)
        chkWorkMode[bit]->setEnabled(ffd12);
    for (int bit = 4; bit <= 7; ++bit)
        chkWorkModeEx[bit]->setEnabled(ffd12);
    // For other versions the agent boxes still show their values below but cannot be changed.
    const bool agents = P.FFD == FFD105;
    lblAgent->setEnabled(agents);
    for (QCheckBox *box : chkAgent)
        box->setEnabled(agents);
    // In a first registration the reason fields stay disabled, and Next then skips its
    // zero-reasons refusal as well.
    cbReasonCode->setEnabled(!P.FirstTime);
    edtReasonCodes->setEnabled(!P.FirstTime);
    btnSelectReasonCodes->setEnabled(!P.FirstTime);

    // Each group is cleared first, so a 255 value shows every box empty instead of what the
    // previous showing left.
    ClearBoxes(chkTax);
    if (P.TaxSystem != 255)
        SetBoxes(chkTax, P.TaxSystem);
    ClearBoxes(chkWorkMode);
    if (P.WorkMode != 255)
        SetBoxes(chkWorkMode, P.WorkMode);
    ClearBoxes(chkWorkModeEx);
    if (P.WorkModeEx != 255) {
        // Bits 4..7 are copied only for FFD 1.2; otherwise they stay cleared, matching their
        // disabled boxes.
        SetBoxes(chkWorkModeEx, P.WorkModeEx, 0, 3);
        if (ffd12)
            SetBoxes(chkWorkModeEx, P.WorkModeEx, 4, 7);
    }
    {
        auto disconnect = finally([] { Driver().Disconnect(); });
        // The device table is read only when no agent value is stored, inside its own disconnect
        // scope.
        SetBoxes(chkAgent, P.Agent == 255 ? ReadTableIntOpt(18, 1, 16) : P.Agent);
    }

    // The basic reason code is hidden in a first registration and when NewFN is set; the extended
    // reasons stay visible.
    const bool reasonShown = !P.FirstTime && !P.NewFN;
    lblReasonCode->setVisible(reasonShown);
    cbReasonCode->setVisible(reasonShown);

    if (!P.FirstTime) {
        TDriver &d = Driver();
        auto disconnect = finally([&d] { d.Disconnect(); });
        // When IsModel19 holds, neither the vending number nor the extended modes are read from
        // the device.
        const bool model19 = IsModel19();
        if (P.OFDEnabled && !model19)
            edtAutomatNumber->setText(ReadTableStr(24, 1, 1));
        if (!model19) {
            // These device values replace what RegParams put in the extended boxes above, again
            // with bits 4..7 only for FFD 1.2.
            const int modesEx = ReadTableIntOpt(18, 1, 21);
            SetBoxes(chkWorkModeEx, modesEx, 0, 3);
            if (ffd12)
                SetBoxes(chkWorkModeEx, modesEx, 4, 7);
        }
        // The device's work mode and tax type fill only groups whose RegParams value is 255, and
        // only when FNGetFiscalizationResult returns 0.
        if (d.FNGetFiscalizationResult() == 0) {
            if (P.WorkMode == 255)
                SetBoxes(chkWorkMode, d.WorkMode());
            if (P.TaxSystem == 255)
                SetBoxes(chkTax, d.TaxType());
        }
    }
    // Run again so the edit follows the automatic-mode box after all the fills above.
    UpdateAutomatNumber();
}

quint32 TfmWorkMode::ReasonCodes() const
{
    // The untrimmed text goes into the conversion message; the trimmed text is matched and parsed.
    const QString text = edtReasonCodes->text();
    const QString number = text.trimmed();
    // Digits are a number however many: one past 64 bits is as far out of the range as one past 32.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!wholeNumber.match(number).hasMatch())
        throw EConvertError(NotAnInteger(text));
    bool ok = false;
    // A number beyond 64 bits sets ok to false and gets the same range message; 4294967296 fits in
    // 64 bits but exceeds the quint32 maximum and is refused as well.
    const qint64 value = number.toLongLong(&ok);
    // A number past 32 bits would lose its high bits and name reasons nobody chose.
    if (!ok || value < 0 || value > qint64(std::numeric_limits<quint32>::max()))
        throw Exception(GetRes("Значение в поле \"%1\" должно быть от %2 до %3")
                            .arg(GetRes("Расширенн. коды причин изменения сведений о ККТ"))
                            .arg(0)
                            .arg(std::numeric_limits<quint32>::max()));
    return quint32(value);
}

void TfmWorkMode::btnSelectReasonCodesClick()
{
    // Parsing runs before the dialog opens, so bad text throws first and stays in the field.
    const quint32 codes = ReasonCodes();
    // The shared dialog is created on first use if absent, with this page's window as its parent.
    if (!fmReasonCodes)
        fmReasonCodes = new TfmReasonCodes(window());
    fmReasonCodes->SetCode(codes);
    // Only an accepted dialog writes the new code back; cancelling keeps the typed text.
    if (fmReasonCodes->exec() == QDialog::Accepted)
        edtReasonCodes->setText(QString::number(fmReasonCodes->GetCode()));
}

bool TfmWorkMode::CheckOSUSupport()
{
    // Without any of the three boxes (work modes 6 and 7, extended mode 7), the device is not
    // queried.
    if (!chkWorkModeEx[7]->isChecked() && !chkWorkMode[6]->isChecked() && !chkWorkMode[7]->isChecked())
        return true;
    TDriver &d = Driver();
    auto disconnect = finally([&d] { d.Disconnect(); });
    const int result = d.FNGetOSUSupportStatus();
    // For these two results the firmware warning's answer is returned at once, and the FN status
    // is not consulted.
    if (result == 55 || result == 51)
        return AskWarning(this, GetRes("Внимание"),
                          GetRes("Текущая прошивка ККТ \nне поддерживает следующие параметры: \n ККТ в обществ. питании,\n Опт. торговля с организациями и ИП,\n ККТ с торговым автоматом.\nПродолжить в любом случае?"));
    // Any FN status other than 255 counts as support.
    if (d.FNOSUSupportStatus() != 255)
        return true;
    return AskWarning(this, GetRes("Внимание"),
                      GetRes("ФН не поддерживает ОСУ.\nСледующие параметры не поддерживаются:\n ККТ в обществ. питании,\n Опт. торговля с организациями и ИП,\n ККТ с торговым автоматом.\nПродолжить в любом случае?"));
}

void TfmWorkMode::Next()
{
    TRegParams &P = Controller().RegParams;
    // The tax, reason and OSU checks all run before any RegParams field is written, so a refusal
    // or an abort leaves the parameters unchanged.
    const quint8 tax = BoxMask(chkTax);
    if (tax == 0)
        throw Exception(GetRes("Внимание!\nВыберите систему налогообложения"));
    const quint32 reasons = ReasonCodes();
    // Only exactly FFD12 in a re-registration demands a nonzero mask; first registrations and
    // other versions accept 0.
    if (P.FFD == FFD12 && !P.FirstTime && reasons == 0)
        throw Exception(GetRes("Внимание!\nНе выбрана ни один из расширенных кодов\nпричин изменения сведений о ККТ.\nЕсли причины нет в списке, укажите \"32. Иные причины\""));
    // A declined warning throws EAbort instead of an Exception with a message.
    if (!CheckOSUSupport())
        throw EAbort();
    P.WorkMode = BoxMask(chkWorkMode);
    P.WorkModeEx = BoxMask(chkWorkModeEx);
    P.TaxSystem = tax;
    P.AutomatNumber = edtAutomatNumber->text();
    P.ReasonCode = cbReasonCode->currentIndex() + 2;
    // The agent mask is stored whatever the version, taken from boxes that FormShow may have
    // disabled.
    P.Agent = BoxMask(chkAgent);
    P.ReasonCodesEx = reasons;
    Controller().NextPageClass = &TfmFiscalizationBefore::staticMetaObject;
}
