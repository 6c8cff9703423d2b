/*
 * Builds correction receipts through the driver. The constructor lays out the correction type,
 * calculation sign and tax system above sixteen sum edits and the basis number and date, and wires
 * five buttons through guarded. Each handler runs its steps inside Framed with Memo.
 * SetCorrectionProperties copies the sums and the combo values into the driver before a v2 or v3
 * build, and AddResultLines writes the driver's receipt number, document number and fiscal sign to
 * the memo afterwards. The one-step handler runs begin, the two basis tags and the v2 build in
 * that order.
 */
#include "fmuFNOperation2.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untUtil.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

// SendTags passes the basis document number and date under these tag numbers. The two editors'
// tooltips show the same numbers.
constexpr int TagBasisNumber = 1179;
constexpr int TagBasisDate = 1178;

// These are the captions for edtSumm1 to edtSumm16, by index. The constructor's loop reads sixteen
// entries, so the array must keep at least that many.
const char *const SummLabels[] = {
    N_("Сумма расчета:"),
    N_("Сумма по чеку нал:"),
    N_("Сумма по чеку безналичн.:"),
    N_("Сумма по чеку предопл:"),
    N_("Сумма по чеку постопл.:"),
    N_("Сумма по чеку встречн. предост.:"),
    N_("Сумма НДС 20%:"),
    N_("Сумма НДС 10%:"),
    N_("Сумма расч. по ставке 0%:"),
    N_("Сумма расч. по чеку без НДС:"),
    N_("Сумма расч. по расч. ст.20/120:"),
    N_("Сумма расч. по расч. ст.10/110:"),
    N_("Сумма НДС 5%:"),
    N_("Сумма НДС 7%:"),
    N_("Сумма расч. по расч. ст.5/105:"),
    N_("Сумма расч. по расч. ст.7/107:"),
};

// Entry i is stored with data 1 << i, so "ЕНВД" at index 3 carries 8. setTaxType receives that bit
// value, not the index.
const char *const TaxSystems[] = {
    N_("Общая"), N_("УСН доход"), N_("УСН доход - расход"), N_("ЕНВД"), N_("ЕСН"), N_("ПСН"),
};

} // namespace

// Lines starts with the memo widths only. It gets its memo once Memo is created at the end of the
// constructor.
TfmFNOperation2::TfmFNOperation2(QWidget *AOwner) : TPage(AOwner), Lines(MemoNameWidth, MemoBoolWidth)
{
    setObjectName(QStringLiteral("fmFNOperation2"));
    setWindowTitle(GetRes("Чек коррекции (ФФД 1.05)"));

    // The fields above in three columns, the buttons with the results beside them below: the
    // whole page fits the window.
    auto *layout = new QVBoxLayout(this);
    // This helper makes a label tied to its editor with setBuddy, so the label's shortcut focuses
    // that editor.
    auto label = [this](const QString &caption, QWidget *buddy) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(buddy);
        return l;
    };

    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    auto *left = new QGridLayout;
    layout->addLayout(left);
    // addRow fills a column pair top to bottom, six fields per pair. Field 7 lands in row 1, with
    // its label in column 2 and its editor in column 3. The sixteen sums plus the two basis fields
    // make eighteen fields, which fill three pairs exactly.
    constexpr int FieldRows = 6;
    int field = 0;
    auto addRow = [&](const QString &caption, QWidget *editor) {
        const int row = field % FieldRows;
        const int column = field / FieldRows * 2;
        left->addWidget(label(caption, editor), row, column);
        left->addWidget(editor, row, column + 1);
        // Only the editor columns stretch; the label columns keep their natural width.
        left->setColumnStretch(column + 1, 1);
        ++field;
    };

    cbCorrectionType = new QComboBox(this);
    cbCorrectionType->setObjectName(QStringLiteral("cbCorrectionType"));
    cbCorrectionType->setToolTip(QStringLiteral("CorrectionType"));
    cbCorrectionType->addItem(GetRes("0. Cамостоятельно "), 0);
    cbCorrectionType->addItem(GetRes("1. По предписанию"), 1);
    top->addWidget(cbCorrectionType, 1);
    cbCalculationSign = new QComboBox(this);
    cbCalculationSign->setObjectName(QStringLiteral("cbCalculationSign"));
    cbCalculationSign->setToolTip(QStringLiteral("CalculationSign"));
    cbCalculationSign->addItem(GetRes("1. Коррекция прихода"), 1);
    cbCalculationSign->addItem(GetRes("3. Коррекция расхода"), 3);
    top->addWidget(cbCalculationSign, 1);
    cbTaxSystem = new QComboBox(this);
    cbTaxSystem->setObjectName(QStringLiteral("cbTaxSystem"));
    cbTaxSystem->setToolTip(QStringLiteral("TaxType"));
    // Each tax system's bit is computed from its position, so reordering TaxSystems changes the
    // codes sent.
    for (int i = 0; i < int(std::size(TaxSystems)); ++i)
        cbTaxSystem->addItem(GetRes(TaxSystems[i]), 1 << i);
    top->addWidget(label(GetRes("Сист. налогообл.:"), cbTaxSystem));
    top->addWidget(cbTaxSystem, 1);

    // The sum edits are created in order, so edtSumms[i] is sum i+1, matching SummSetters in
    // SetCorrectionProperties.
    for (int i = 0; i < 16; ++i) {
        auto *edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(QStringLiteral("edtSumm%1").arg(i + 1));
        edit->setToolTip(QStringLiteral("Summ%1").arg(i + 1));
        edit->setMaxLength(16);
        edtSumms.append(edit);
        addRow(GetRes(SummLabels[i]), edit);
    }
    edtDocNumber = new QLineEdit(QStringLiteral("0"), this);
    edtDocNumber->setObjectName(QStringLiteral("edtDocNumber"));
    edtDocNumber->setToolTip(QStringLiteral("1179"));
    edtDocNumber->setMaxLength(32);
    addRow(GetRes("Номер док-та основания:"), edtDocNumber);
    // The date starts at today's midnight. Only the date is shown, and SendTags takes the date at
    // start of day, so no time part reaches the driver.
    dtpDate = new QDateTimeEdit(QDate::currentDate().startOfDay(), this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setToolTip(QStringLiteral("1178"));
    dtpDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    dtpDate->setCalendarPopup(true);
    addRow(GetRes("Дата док-та основания корр.:"), dtpDate);

    auto *bottom = new QHBoxLayout;
    layout->addLayout(bottom, 1);
    auto *right = new QVBoxLayout;
    bottom->addLayout(right);
    auto makeButton = [&](const char *name, const QString &caption, const QString &hint,
                          void (TfmFNOperation2::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(hint);
        // guarded wraps each handler before it is connected, so every click goes through it.
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        right->addWidget(button);
        return button;
    };
    btnBuildCorrectionWithBasis = makeButton("btnBuildCorrectionWithBasis",
                                             GetRes("Сформировать чек коррекции с основанием (ФФД 1.05)"), QString(),
                                             &TfmFNOperation2::btnBuildCorrectionWithBasisClick);
    btnBuildCorrection = makeButton("btnBuildCorrection", GetRes("Сформировать чек коррекции v1 (устаревш.)"),
                                    QStringLiteral("FNBuildCorrectionReceipt"),
                                    &TfmFNOperation2::btnBuildCorrectionClick);
    btnBeginCorrection = makeButton("btnBeginCorrection", GetRes("Начать форм. чека коррекции (ФФД 1.05)"),
                                    QStringLiteral("FNBeginCorrectionReceipt"),
                                    &TfmFNOperation2::btnBeginCorrectionClick);
    btnBuildCorrection2 = makeButton("btnBuildCorrection2", GetRes("Сформировать чек коррекции v2 (ФФД 1.05)"),
                                     QStringLiteral("FNBuildCorrectionReceipt2"),
                                     &TfmFNOperation2::btnBuildCorrection2Click);
    btnBuildCorrection3 = makeButton("btnBuildCorrection3", GetRes("Сформировать чек коррекции v3"),
                                     QStringLiteral("FNBuildCorrectionReceipt3"),
                                     &TfmFNOperation2::btnBuildCorrection3Click);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // From here on, Lines writes into Memo; AddResultLines depends on this.
    Lines.setMemo(Memo);
    right->addStretch(1);
    // The memo keeps room for at least five text lines, whatever the buttons column leaves.
    Memo->setMinimumHeight(Memo->fontMetrics().lineSpacing() * 5);
    bottom->addWidget(Memo, 1);
}

// Returns the code stored with the item (1 or 3), not its index. Both the v2/v3 builds and the old
// build send this value.
int TfmFNOperation2::CalculationSign() const
{
    return cbCalculationSign->currentData().toInt();
}

// These values are read back from the driver, so they are only meaningful after a build that
// succeeded.
void TfmFNOperation2::AddResultLines()
{
    TDriver &d = Driver();
    Lines.AddLine(GetRes("Номер чека"), Unsigned(d.ReceiptNumber()));
    Lines.AddLine(GetRes("Номер ФД"), Unsigned(d.DocumentNumber()));
    Lines.AddLine(GetRes("Фискальный признак"), Unsigned(d.FiscalSign()));
}

void TfmFNOperation2::BeginCorrection()
{
    Check(Driver().FNBeginCorrectionReceipt());
}

// In the one-step flow this runs after FNBeginCorrectionReceipt and before the build. The number
// goes as a string and the date as Unix time at local midnight.
void TfmFNOperation2::SendTags()
{
    TDriver &d = Driver();
    d.SendTagStr(TagBasisNumber, edtDocNumber->text());
    d.SendTagUnixTime(TagBasisDate, dtpDate->date().startOfDay());
}

// Count is 12 for v2 and 16 for v3. It must not exceed 16, the size of both SummSetters and
// edtSumms.
void TfmFNOperation2::SetCorrectionProperties(int Count)
{
    TDriver &d = Driver();
    using Setter = void (TVelmo::*)(const Currency &);
    static const Setter SummSetters[] = {
        &TVelmo::setSumm1,  &TVelmo::setSumm2,  &TVelmo::setSumm3,  &TVelmo::setSumm4,
        &TVelmo::setSumm5,  &TVelmo::setSumm6,  &TVelmo::setSumm7,  &TVelmo::setSumm8,
        &TVelmo::setSumm9,  &TVelmo::setSumm10, &TVelmo::setSumm11, &TVelmo::setSumm12,
        &TVelmo::setSumm13, &TVelmo::setSumm14, &TVelmo::setSumm15, &TVelmo::setSumm16,
    };
    // Each edit is parsed by GetSumm under the name "Summ" plus its number, so the twelfth edit
    // reports as "Summ12".
    for (int i = 0; i < Count; ++i)
        (d.*SummSetters[i])(GetSumm(edtSumms[i]->text(), QStringLiteral("Summ%1").arg(i + 1)));
    d.setCorrectionType(cbCorrectionType->currentData().toInt());
    d.setCalculationSign(CalculationSign());
    d.setTaxType(cbTaxSystem->currentData().toInt());
}

// Only the first twelve sums are set here; the last four edits are not read for v2.
void TfmFNOperation2::BuildCorrection2()
{
    SetCorrectionProperties(12);
    Check(Driver().FNBuildCorrectionReceipt2());
    AddResultLines();
}

// All sixteen sums go to the driver for v3.
void TfmFNOperation2::BuildCorrection3()
{
    SetCorrectionProperties(16);
    Check(Driver().FNBuildCorrectionReceipt3());
    AddResultLines();
}

// Begin, tags and build v2 run in this fixed order inside one Framed block.
void TfmFNOperation2::btnBuildCorrectionWithBasisClick()
{
    Framed(Memo, [&] {
        BeginCorrection();
        SendTags();
        BuildCorrection2();
    });
}

// The old build sends only Summ1 and passes the calculation sign (1 or 3) as the check type. The
// correction type and tax system are not set.
void TfmFNOperation2::btnBuildCorrectionClick()
{
    Framed(Memo, [&] {
        TDriver &d = Driver();
        d.setSumm1(GetSumm(edtSumms[0]->text(), QStringLiteral("Summ1")));
        d.setCheckType(CalculationSign());
        Check(d.FNBuildCorrectionReceipt());
        AddResultLines();
    });
}

// This only starts the correction receipt; the tags and a build must follow by other buttons.
void TfmFNOperation2::btnBeginCorrectionClick()
{
    Framed(Memo, [&] {
        BeginCorrection();
    });
}

// This builds v2 without beginning a receipt or sending the basis tags.
void TfmFNOperation2::btnBuildCorrection2Click()
{
    Framed(Memo, [&] {
        BuildCorrection2();
    });
}

// This builds v3 without a begin step or basis tags.
void TfmFNOperation2::btnBuildCorrection3Click()
{
    Framed(Memo, [&] {
        BuildCorrection3();
    });
}
