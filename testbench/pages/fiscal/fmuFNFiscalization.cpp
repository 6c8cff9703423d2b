/*
 * Builds the page that registers and re-registers the cash register with its fiscal storage, and
 * that reads back the results of that registration. The inputs are the owner's taxpayer number,
 * the registration number, the report type and the reason codes. Three columns of check boxes are
 * folded into bit masks, and read-only edits show those masks. Each button handler copies the
 * inputs into driver properties, then calls the driver inside Framed, which writes its lines to
 * the memo through Lines. A result query then writes the values it reads back into the inputs, and
 * their toggled signals recompute the mask edits. A later report therefore sends the same values
 * again.
 */
#include "fmuFNFiscalization.h"

#include "BaseForm.h"
#include "BinUtils.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuReasonCodes.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untReasonCodes.h"
#include "untRegistrationTexts.h"
#include "untTypes.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Captions of the boxes.
const char *const WorkModeCaptions[] = {
    N_("Шифрование"),
    N_("Автономный режим"),
    N_("Автоматический режим"),
    N_("Применение в сфере услуг"),
    N_("Режим БСО"),
    N_("Применение в Интернет "),
    N_("ККТ в обществ. питании*"),
    N_("Опт. торговля с организациями и ИП*"),
};

// Indexed by bit, like WorkModeCaptions: entry i captions the box of bit i, and entry 7 also gets
// the OSU hint as its tooltip.
const char *const WorkModeExCaptions[] = {
    N_("Продажа подакцизн. товара"),
    N_("Проведение азартных игр"),
    N_("Проведение лотереи"),
    N_("Призн. устан. принтера в автомате"),
    N_("Торговля маркиров. товарами (1.2)"),
    N_("Ломбардная деятельность (1.2)"),
    N_("Страховая деятельность (1.2)"),
    N_("ККТ с торговым автоматом (1.2) *"),
};

// Tooltip of the three starred boxes (work mode bits 6 and 7, extended bit 7), the same three
// boxes that CheckAndQueryforOSU looks at.
const char *const OSUHint = N_("Требуется ФФД 1.2 и ФН с поддержкой ОСУ");

// A 64-bit decimal integer, of which a mask uses the low 32 bits.
quint32 StrToMask(const QString &Text)
{
    // Example: "4294967297" (2^32 + 1) gives 1, and "-1" becomes all ones as a quint64, so it
    // gives 0xFFFFFFFF.
    return quint32(quint64(StrToInt64(Text)) & 0xFFFFFFFFu);
}

// Boxes and Bits are parallel lists, so Bits must be at least as long as Boxes, and Bits[i] is the
// bit that box i sets. Example: for the tax boxes with chbTax0 and chbTax4 checked, bits 0 and 4
// give 1 + 16 = 17.
int Mask(const QList<QCheckBox *> &Boxes, const QList<int> &Bits)
{
    int mask = 0;
    for (int i = 0; i < Boxes.size(); ++i) {
        if (Boxes[i]->isChecked())
            mask |= 1 << Bits[i];
    }
    return mask;
}

// Widens a drop-down list to its widest item.
void SetComboDropDownWidth(QComboBox *Combo)
{
    // Only the popup view is widened, by the widest item text plus 10 pixels of margin, while the
    // closed box keeps its own smaller width.
    int width = 0;
    for (int i = 0; i < Combo->count(); ++i)
        width = std::max(width, Combo->fontMetrics().horizontalAdvance(Combo->itemText(i)));
    Combo->view()->setMinimumWidth(width + 10);
}

// Only the ASCII digits 0 to 9 pass, unlike QChar::isDigit, which also accepts the decimal digits
// of other scripts.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// Lines is created before the memo exists and is bound to it at the end. UpdateForm runs last so
// that the automat-number edit starts in the state that the work mode boxes call for.
TfmFNFiscalization::TfmFNFiscalization(QWidget *AOwner) : TPage(AOwner), Lines(MemoNameWidth, MemoBoolWidth)
{
    setObjectName(QStringLiteral("fmFNFiscalization"));
    setWindowTitle(GetRes("Фискализация ФН"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);

    // Parameters ---------------------------------------------------------------------------------
    auto *params = new QGridLayout;
    top->addLayout(params, 1);
    // The buddy lets the label's mnemonic move focus to its widget.
    auto label = [this](const QString &caption, QWidget *buddy) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(buddy);
        return l;
    };
    // The validator accepts digits and dots of any length, the empty text included. The text
    // reaches StrToInt or StrToMask unchanged.
    auto numberEdit = [this](const char *name, const QString &text, const QString &hint) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setToolTip(hint);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
        return edit;
    };

    // The default value has 12 digits, which matches the default owner type at index 0.
    edtINN = new QLineEdit(QStringLiteral("123456789012"), this);
    edtINN->setObjectName(QStringLiteral("edtINN"));
    edtINN->setToolTip(QStringLiteral("INN"));
    // Wide enough for 13 zeros: the 12 digits plus some margin.
    edtINN->setMinimumWidth(edtINN->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 13);
    cbINNType = new QComboBox(this);
    cbINNType->setObjectName(QStringLiteral("cbINNType"));
    cbINNType->addItems({GetRes("ИП (12 цифр)"), GetRes("ЮР. лицо (10 цифр)")});
    cbINNType->setCurrentIndex(0);
    // Digits, no more than the owner type allows, however they come (typed, pasted, dropped); a
    // longer number the page sets stays, and the length check refuses it. The edit may be judged
    // while the page is taken down (its focus leaving it): the type box is asked only while it is there.
    FilterTyping(edtINN, IsDigit, [type = QPointer<QComboBox>(cbINNType)] { return !type || type->currentIndex() == 0 ? 12 : 10; });
    connect(cbINNType, &QComboBox::currentIndexChanged, this, guarded([this] { UpdateForm(); }));
    params->addWidget(label(GetRes("ИНН:"), edtINN), 0, 0);
    params->addWidget(edtINN, 0, 1);
    params->addWidget(label(GetRes("Тип ИНН:"), cbINNType), 0, 2);
    params->addWidget(cbINNType, 0, 3);

    edtKKTRegistrationNumber = new QLineEdit(this);
    edtKKTRegistrationNumber->setObjectName(QStringLiteral("edtKKTRegistrationNumber"));
    edtKKTRegistrationNumber->setToolTip(QStringLiteral("KKTRegistrationNumber"));
    edtKKTRegistrationNumber->setMinimumWidth(edtKKTRegistrationNumber->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 18);
    edtAutomatNumber = new QLineEdit(this);
    edtAutomatNumber->setObjectName(QStringLiteral("edtAutomatNumber"));
    params->addWidget(label(GetRes("РНМ ККТ:"), edtKKTRegistrationNumber), 1, 0);
    params->addWidget(edtKKTRegistrationNumber, 1, 1);
    params->addWidget(label(GetRes("Номер автомата:"), edtAutomatNumber), 1, 2);
    params->addWidget(edtAutomatNumber, 1, 3);

    cbReportTypeInt = new QComboBox(this);
    cbReportTypeInt->setObjectName(QStringLiteral("cbReportTypeInt"));
    cbReportTypeInt->setToolTip(QStringLiteral("ReportTypeInt"));
    // The item index itself is sent as ReportTypeInt in btnFNBeginFiscalizationClick, so the order
    // of these items is the order of the codes.
    cbReportTypeInt->addItems({GetRes("Отчет о регистрации ККТ"),
                               GetRes("Отчет об изменении параметров регистрации ККТ в связи с заменой ФН"),
                               GetRes("Отчет об изменении параметров регистрации ККТ без замены ФН")});
    cbReportTypeInt->setCurrentIndex(0);
    // The closed box shows at least 20 characters, and the long captions are read in the wider
    // popup.
    cbReportTypeInt->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbReportTypeInt->setMinimumContentsLength(20);
    SetComboDropDownWidth(cbReportTypeInt);
    params->addWidget(label(GetRes("Тип отчета:"), cbReportTypeInt), 2, 0);
    params->addWidget(cbReportTypeInt, 2, 1, 1, 3);

    cbReasonCode = new QComboBox(this);
    cbReasonCode->setObjectName(QStringLiteral("cbReasonCode"));
    cbReasonCode->setToolTip(QStringLiteral("RegistrationReasonCode"));
    cbReasonCode->addItems({GetRes("1. Замена ФН"), GetRes("2. Замена ОФД"), GetRes("3. Изменение реквизитов"),
                            GetRes("4. Изменение настроек ККТ")});
    // BuildReport sends index + 1 as the reason code, so the default index 1 sends code 2, the
    // same code that ReasonCodeToStr maps to this caption.
    cbReasonCode->setCurrentIndex(1);
    params->addWidget(label(GetRes("Код причины перерегистрации:"), cbReasonCode), 3, 0, 1, 2);
    params->addWidget(cbReasonCode, 3, 2, 1, 2);

    // Holds the extended reason codes as a decimal mask. The "..." button edits it bit by bit in a
    // dialog.
    edtReasonCodeEx = numberEdit("edtReasonCodeEx", QStringLiteral("0"), QStringLiteral("RegistrationReasonCodeEx"));
    btn1 = new QPushButton(QStringLiteral("..."), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setMaximumWidth(40);
    connect(btn1, &QPushButton::clicked, this, guarded(this, &TfmFNFiscalization::btn1Click));
    auto *reasonRow = new QHBoxLayout;
    reasonRow->addWidget(edtReasonCodeEx, 1);
    reasonRow->addWidget(btn1);
    params->addWidget(label(GetRes("Коды причин изм. сведений о ККТ (ФФД 1.2):"), edtReasonCodeEx), 4, 0, 1, 2);
    params->addLayout(reasonRow, 4, 2, 1, 2);

    // The same number drives the by-number result query, the registration document read and the
    // tag read.
    edtRegistrationNumber = numberEdit("edtRegistrationNumber", QStringLiteral("1"), QStringLiteral("RegistrationNumber"));
    edtTagNumber = numberEdit("edtTagNumber", QStringLiteral("0"), QStringLiteral("TagNumber"));
    params->addWidget(label(GetRes("Номер фискализации:"), edtRegistrationNumber), 5, 0);
    params->addWidget(edtRegistrationNumber, 5, 1);
    params->addWidget(label(GetRes("Номер тега:"), edtTagNumber), 5, 2);
    params->addWidget(edtTagNumber, 5, 3);
    params->setColumnStretch(1, 1);
    params->setColumnStretch(3, 1);

    // Buttons ------------------------------------------------------------------------------------
    auto *buttons = new QVBoxLayout;
    top->addLayout(buttons);
    // Buttons are stacked top to bottom in the order they are made, and each click goes through
    // guarded.
    auto makeButton = [&](const char *name, const QString &caption, const QString &hint,
                          void (TfmFNFiscalization::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(hint);
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        buttons->addWidget(button);
        return button;
    };
    btnFNBeginFiscalization = makeButton("btnFNBeginFiscalization", GetRes("Начать отчет о регистрации ККТ"),
                                         QStringLiteral("FNBeginRegistrationReport"),
                                         &TfmFNFiscalization::btnFNBeginFiscalizationClick);
    btnFNFiscalization = makeButton("btnFNFiscalization", GetRes("Сформировать отчет о регистрации ККТ"),
                                    QStringLiteral("FNBuildRegistrationReport"),
                                    &TfmFNFiscalization::btnFNFiscalizationClick);
    btnFNBuildReregistrationReport = makeButton("btnFNBuildReregistrationReport",
                                                GetRes("Сформ. отчет о перерегистрации ККТ"),
                                                QStringLiteral("FNBuildReregistrationReport"),
                                                &TfmFNFiscalization::btnFNBuildReregistrationReportClick);
    btnFNGetFiscalizationResult = makeButton("btnFNGetFiscalizationResult", GetRes("Запрос итогов фискализации"),
                                             QStringLiteral("FNGetFiscalizationResult"),
                                             &TfmFNFiscalization::btnFNGetFiscalizationResultClick);
    btnFNGetFiscalizationResultByNumber = makeButton("btnFNGetFiscalizationResultByNumber",
                                                     GetRes("Запрос итогов фискализ. по номеру"),
                                                     QStringLiteral("FNGetFiscalizationResultByNumber"),
                                                     &TfmFNFiscalization::btnFNGetFiscalizationResultByNumberClick);
    btnReadRegistrationDoc = makeButton("btnReadRegistrationDoc", GetRes("Запрос документа о регистрации"),
                                        QStringLiteral("FNGetDocumentAsString"),
                                        &TfmFNFiscalization::btnReadRegistrationDocClick);
    btnReadRegistrationTag = makeButton("btnReadRegistrationTag", GetRes("Запрос тега документа о регистрации"),
                                        QStringLiteral("FNRequestRegistrationTLV"),
                                        &TfmFNFiscalization::btnReadRegistrationTagClick);
    // The stretch keeps the buttons at the top of their column.
    buttons->addStretch(1);

    // Masks and their boxes ----------------------------------------------------------------------
    auto *masks = new QHBoxLayout;
    layout->addLayout(masks);
    // The mask edits start at "0" and can't be typed in. Only the boxes' handlers and the result
    // queries change their text.
    auto readOnlyEdit = [this](const char *name, const QString &hint) {
        auto *edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(QLatin1String(name));
        edit->setToolTip(hint);
        edit->setReadOnly(true);
        return edit;
    };
    // Each column has a header row with the caption and the mask edit. The column is returned so
    // that the caller can append its boxes below.
    auto column = [&](const QString &caption, QLineEdit *edit) {
        auto *col = new QVBoxLayout;
        col->setSpacing(0);
        auto *head = new QHBoxLayout;
        head->addWidget(label(caption, edit));
        head->addWidget(edit, 1);
        col->addLayout(head);
        masks->addLayout(col, 1);
        return col;
    };
    auto makeBox = [this](const QString &name, const QString &caption) {
        auto *box = new QCheckBox(caption, this);
        box->setObjectName(name);
        return box;
    };

    edtTaxType = readOnlyEdit("edtTaxType", QStringLiteral("TaxType"));
    QVBoxLayout *taxColumn = column(GetRes("Код налогообложения:"), edtTaxType);
    chbTax0 = makeBox(QStringLiteral("chbTax0"), GetRes("ОСН"));
    chbTax1 = makeBox(QStringLiteral("chbTax1"), GetRes("УСН доход"));
    chbTax2 = makeBox(QStringLiteral("chbTax2"), GetRes("УСН доход минус расход"));
    chbTax4 = makeBox(QStringLiteral("chbTax4"), GetRes("ЕСХН"));
    chbTax5 = makeBox(QStringLiteral("chbTax5"), GetRes("ПСН"));
    // TaxBoxes gives the order that GetTaxType pairs with bits 0, 1, 2, 4 and 5.
    for (QCheckBox *box : TaxBoxes()) {
        taxColumn->addWidget(box);
        connect(box, &QCheckBox::toggled, this, guarded([this] { TaxSystemClick(); }));
    }
    // The note for the starred modes below the shorter tax column, so that the whole page
    // fits the window.
    lblInfosupport = new QLabel(GetRes("* Требуется ФФД 1.2 и ФН с поддержкой ОСУ"), this);
    lblInfosupport->setObjectName(QStringLiteral("lblInfosupport"));
    lblInfosupport->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    taxColumn->addStretch(1);
    taxColumn->addWidget(lblInfosupport);

    edtWorkMode = readOnlyEdit("edtWorkMode", QStringLiteral("WorkMode"));
    QVBoxLayout *workColumn = column(GetRes("Режим работы:"), edtWorkMode);
    for (int bit = 0; bit < 8; ++bit) {
        // The two later boxes kept the name they were given.
        const QString name = bit < 6 ? QStringLiteral("chbWorkmode%1").arg(bit) : QStringLiteral("chbWorkMode%1").arg(bit);
        QCheckBox *box = makeBox(name, GetRes(WorkModeCaptions[bit]));
        if (bit >= 6)
            box->setToolTip(GetRes(OSUHint));
        // Appended in bit order, so chbWorkMode[bit] is the box of that bit: [2] is the automatic
        // mode, and [6] and [7] are the starred modes.
        chbWorkMode.append(box);
        workColumn->addWidget(box);
        connect(box, &QCheckBox::toggled, this, guarded([this] { WorkModeClick(); }));
    }
    workColumn->addStretch(1);

    edtWorkModeEx = readOnlyEdit("edtWorkModeEx", QStringLiteral("WorkModeEx"));
    QVBoxLayout *exColumn = column(GetRes("Расш. режим работы:"), edtWorkModeEx);
    for (int bit = 0; bit < 8; ++bit) {
        QCheckBox *box = makeBox(QStringLiteral("chkWorkModeEx%1").arg(bit), GetRes(WorkModeExCaptions[bit]));
        if (bit == 7)
            box->setToolTip(GetRes(OSUHint));
        chkWorkModeEx.append(box);
        exColumn->addWidget(box);
        // The extended boxes share WorkModeClick with the work mode boxes, which refreshes both
        // mask edits.
        connect(box, &QCheckBox::toggled, this, guarded([this] { WorkModeClick(); }));
    }
    exColumn->addStretch(1);

    // From here on Lines writes into this memo.
    Memo = NewResultMemo(this);
    Lines.setMemo(Memo);
    Memo->setMinimumHeight(80);
    layout->addWidget(Memo, 1);

    UpdateForm();
}

QList<QCheckBox *> TfmFNFiscalization::TaxBoxes() const
{
    // No box stands for bit 3, so a tax mask made from the boxes never has that bit set.
    return {chbTax0, chbTax1, chbTax2, chbTax4, chbTax5};
}

int TfmFNFiscalization::GetTaxType() const
{
    // Example: chbTax1 and chbTax5 checked give 2 + 32 = 34.
    return Mask(TaxBoxes(), {0, 1, 2, 4, 5});
}

int TfmFNFiscalization::GetWorkMode() const
{
    return Mask(chbWorkMode, {0, 1, 2, 3, 4, 5, 6, 7});
}

int TfmFNFiscalization::GetWorkModeEx() const
{
    return Mask(chkWorkModeEx, {0, 1, 2, 3, 4, 5, 6, 7});
}

void TfmFNFiscalization::TaxSystemClick()
{
    // BuildReport sends this edit's text, not a freshly computed mask.
    edtTaxType->setText(QString::number(GetTaxType()));
}

void TfmFNFiscalization::WorkModeClick()
{
    // Both edits are rewritten because the work mode boxes and the extended boxes share this
    // handler.
    edtWorkMode->setText(QString::number(GetWorkMode()));
    edtWorkModeEx->setText(QString::number(GetWorkModeEx()));
    UpdateForm();
}

// Runs at construction, on an owner-type change, on every mode box toggle and each time the page
// is shown.
void TfmFNFiscalization::UpdateForm()
{
    // The number of an automatic device matters only in the automatic mode.
    edtAutomatNumber->setEnabled(chbWorkMode[2]->isChecked());
}

void TfmFNFiscalization::showEvent(QShowEvent *event)
{
    // Brings the enabled state up to date before the page appears.
    UpdateForm();
    TPage::showEvent(event);
}

// Code 0 gives an empty text, so the memo line reads "0, ". Any code outside 0 to 4, negative ones
// included, gives the unknown-code text.
QString TfmFNFiscalization::ReasonCodeToStr(int Value)
{
    switch (Value) {
    case 0: return QString();
    case 1: return GetRes("Замена ФН");
    case 2: return GetRes("Замена ОФД");
    case 3: return GetRes("Изменение реквизитов");
    case 4: return GetRes("Изменение настроек ККТ");
    default: return GetRes("Неизвестный код");
    }
}

// Memo lines -------------------------------------------------------------------------------------

// The shown values also become the page's inputs: the boxes take their bits (each change runs
// the box's click handler, as a user's click does), then the code edits take the values shown,
// also bits that no box stands for.
void TfmFNFiscalization::AddTaxSystem(int Value)
{
    // The memo lists bits 0 to 5, including bit 3, which has no box.
    Lines.AddLine(GetRes("Код сист. налогообложения"), QString::number(Value));
    for (int bit = 0; bit < 6; ++bit)
        Lines.AddBool(QStringLiteral("  ") + GetRes(TaxSystemTexts[bit]), TestBit(quint32(Value), bit));
    // Boxes are set before the edit, because each box that actually changes runs TaxSystemClick,
    // which writes only the box bits. Setting the text last keeps bits without a box. Example:
    // Value 8 clears the boxes, and the edit then shows 8.
    chbTax0->setChecked(TestBit(quint32(Value), 0));
    chbTax1->setChecked(TestBit(quint32(Value), 1));
    chbTax2->setChecked(TestBit(quint32(Value), 2));
    chbTax4->setChecked(TestBit(quint32(Value), 4));
    chbTax5->setChecked(TestBit(quint32(Value), 5));
    edtTaxType->setText(QString::number(Value));
}

void TfmFNFiscalization::AddWorkMode(int Value)
{
    Lines.AddLine(GetRes("Режим работы"), QString::number(Value));
    for (int bit = 0; bit < 8; ++bit)
        Lines.AddBool(QStringLiteral("  ") + GetRes(WorkModeTexts[bit]), TestBit(quint32(Value), bit));
    // Every bit from 0 to 7 has a box, so running WorkModeClick on each change loses nothing. That
    // handler also rewrites the extended edit from the extended boxes as they stand at that
    // moment.
    for (int bit = 0; bit < 8; ++bit)
        chbWorkMode[bit]->setChecked(TestBit(quint32(Value), bit));
    edtWorkMode->setText(QString::number(Value));
}

void TfmFNFiscalization::AddWorkModeEx(int Value)
{
    Lines.AddLine(GetRes("Расширенные признаки работы ККТ"), QString::number(Value));
    for (int bit = 0; bit < 8; ++bit)
        Lines.AddBool(QStringLiteral("  ") + GetRes(WorkModeExTexts[bit]), TestBit(quint32(Value), bit));
    // No text is set here: each box that changes runs WorkModeClick, which rewrites the extended
    // edit from the boxes. Only bits 0 to 7 can reach that edit.
    for (int bit = 0; bit < 8; ++bit)
        chkWorkModeEx[bit]->setChecked(TestBit(quint32(Value), bit));
}

// Handlers ---------------------------------------------------------------------------------------

bool TfmFNFiscalization::CheckAndQueryforOSU()
{
    // Nothing is asked unless at least one of the three starred boxes is checked.
    if (!chkWorkModeEx[7]->isChecked() && !chbWorkMode[6]->isChecked() && !chbWorkMode[7]->isChecked())
        return true;
    TDriver &d = Driver();
    const int result = d.FNGetOSUSupportStatus();
    QStringList lines;
    // A result of 51 or 55 brings the firmware message. Otherwise a storage status of 255 brings
    // the storage message. Any other case goes ahead without asking.
    if (result == 55 || result == 51) {
        lines = {QStringLiteral("Текущая прошивка ККТ "), QStringLiteral("не поддерживает следующие параметры: "),
                 QStringLiteral(" ККТ в обществ. питании,"), QStringLiteral(" Опт. торговля с организациями и ИП,"),
                 QStringLiteral(" ККТ с торговым автоматом."), QStringLiteral("Продолжить в любом случае?")};
    } else if (d.FNOSUSupportStatus() == 255) {
        lines = {QStringLiteral("ФН не поддерживает ОСУ."), QStringLiteral("Следующие параметры не поддерживаются:"),
                 QStringLiteral(" ККТ в обществ. питании,"), QStringLiteral(" Опт. торговля с организациями и ИП,"),
                 QStringLiteral(" ККТ с торговым автоматом."), QStringLiteral("Продолжить в любом случае?")};
    } else {
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Внимание"), lines.join(QLatin1Char('\n')),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("msgOSU"));
    // Cancel is the default button, so pressing Enter does not go ahead.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() != QMessageBox::Cancel;
}

void TfmFNFiscalization::btnFNBeginFiscalizationClick()
{
    // The question is asked before any driver property is set, so a refusal leaves the driver
    // untouched.
    if (!CheckAndQueryforOSU())
        return;
    Framed(Memo, [&] {
        TDriver &d = Driver();
        d.setReportTypeInt(cbReportTypeInt->currentIndex());
        Check(d.FNBeginRegistrationReport());
    });
}

void TfmFNFiscalization::btnFNFiscalizationClick()
{
    BuildReport(TReport::Registration);
}

void TfmFNFiscalization::btnFNBuildReregistrationReportClick()
{
    BuildReport(TReport::Reregistration);
}

void TfmFNFiscalization::BuildReport(TReport Report)
{
    // Both checks run before Framed, so a refusal or a wrong-length number sends nothing to the
    // device.
    if (!CheckAndQueryforOSU())
        return;
    const QString inn = edtINN->text();
    // Example: with the individual owner type at index 0, a 10-digit number throws. A number of
    // the right length for the other type still fails here.
    if (cbINNType->currentIndex() == 0 && inn.size() != 12)
        throw Exception(QStringLiteral("Длина ИНН должна быть 12 символов"));
    if (cbINNType->currentIndex() == 1 && inn.size() != 10)
        throw Exception(QStringLiteral("Длина ИНН должна быть 10 символов"));

    Framed(Memo, [&] {
        const bool registration = Report == TReport::Registration;
        Lines.Add(registration ? GetRes("Сформировать отчет о регистрации ККТ")
                                 : GetRes("Сформировать отчет о перерегистрации"));
        Lines.AddSeparator();

        TDriver &d = Driver();
        // Only re-registration sends a reason code, as the box index + 1, giving codes 1 to 4.
        if (!registration)
            d.setRegistrationReasonCode(cbReasonCode->currentIndex() + 1);
        d.setINN(inn);
        d.setKKTRegistrationNumber(edtKKTRegistrationNumber->text().trimmed());
        // The masks are sent from the edit texts. These can still hold bits that no box stands
        // for, left there by an earlier result query.
        d.setTaxType(StrToInt(edtTaxType->text()));
        d.setWorkMode(StrToInt(edtWorkMode->text()));
        // The automat number is written only in the automatic mode, which is also the only case in
        // which its edit is enabled.
        if (chbWorkMode[2]->isChecked()) {
            // Model parameter 75 names the table that holds the automatic device's number.
            d.setModelParamNumber(75);
            // The value read from model parameter 75 becomes the table number for the write below.
            Check(d.ReadModelParamValue());
            d.setTableNumber(d.ModelParamValue().toInt());
            d.setRowNumber(1);
            d.setFieldNumber(1);
            d.setValueOfFieldString(edtAutomatNumber->text());
            Check(d.WriteTable());
        }
        // Both reports write to the model's fiscal storage table, wherever the model keeps it.
        const int table = d.FSTableNumber();
        // Only models that are not of type 2 get fields 21 and 22 of the storage table written.
        if (!d.IsModelType2()) {
            d.WriteTableInt(table, 1, 21, GetWorkModeEx());
            // Field 17 of table 17: the format version; the reason codes exist from version 3 on.
            if (d.ReadTableInt(17, 1, 17) > 2)
                d.WriteTableInt(table, 1, 22, int(StrToMask(edtReasonCodeEx->text())));
        }

        // A report takes the storage a while: the driver waits at least this long for it.
        const int savedTimeout = d.Timeout();
        {
            // finally restores the saved timeout even when the report's Check throws, so a failed
            // report does not leave the longer timeout in place.
            auto restoreTimeout = finally([&d, savedTimeout] { d.setTimeout(savedTimeout); });
            // The timeout is only ever raised: a saved timeout already above ReportTimeout is kept
            // as it is.
            if (savedTimeout < ReportTimeout)
                d.setTimeout(ReportTimeout);
            Check(registration ? d.FNBuildRegistrationReport() : d.FNBuildReregistrationReport());
        }
        // These properties are read only after the report call succeeds.
        Lines.AddLine(GetRes("Номер ФД"), Unsigned(d.DocumentNumber()));
        Lines.AddLine(GetRes("Фискальный признак"), Unsigned(d.FiscalSign()));
    });
}

void TfmFNFiscalization::btnFNGetFiscalizationResultClick()
{
    ShowFiscalizationResult(false);
}

void TfmFNFiscalization::btnFNGetFiscalizationResultByNumberClick()
{
    ShowFiscalizationResult(true);
}

void TfmFNFiscalization::ShowFiscalizationResult(bool ByNumber)
{
    Framed(Memo, [&] {
        TDriver &d = Driver();
        int table = 0;
        // The by-number query needs the registration number set first. The plain query reads the
        // storage table number, which the fallbacks below use.
        if (ByNumber) {
            d.setRegistrationNumber(StrToInt(edtRegistrationNumber->text()));
            Check(d.FNGetFiscalizationResultByNumber());
        } else {
            table = d.FSTableNumber();
            Check(d.FNGetFiscalizationResult());
        }
        // Taken before the table reads below, which are driver calls of their own.
        const QString inn = d.INN();
        const QString rnm = d.KKTRegistrationNumber();
        const int taxType = d.TaxType();
        const int workMode = d.WorkMode();
        const QDateTime date = d.Date();
        const QDateTime time = d.Time();
        const int reasonCode = d.RegistrationReasonCode();
        const quint32 reasonCodeEx = quint32(d.RegistrationReasonCodeEx());
        const int documentNumber = d.DocumentNumber();
        const int fiscalSign = d.FiscalSign();
        QString innOFD = d.INNOFD();
        int workModeEx = d.WorkModeEx();
        // The fallbacks apply only to the plain query. The by-number answer is shown as it comes.
        if (!ByNumber) {
            // Older answers leave these empty; the storage table holds them.
            if (innOFD.isEmpty() && !d.IsModelType2())
                innOFD = d.ReadTableStr(table, 1, 12);
            if (workModeEx == 0 && !d.IsModelType2())
                workModeEx = d.ReadTableDef(table, 1, 21, 0);
        }

        Lines.Add(ByNumber ? GetRes("Запрос итогов фискализации ФН по номеру") : GetRes("Запрос итогов фискализации ФН"));
        Lines.AddSeparator();
        Lines.AddLine(GetRes("ИНН"), inn);
        Lines.AddLine(GetRes("ИНН ОФД"), innOFD);
        // The device pads the number with blanks; the field takes digits only.
        edtINN->setText(inn.trimmed());
        Lines.AddLine(GetRes("Рег. номер ККТ"), rnm);
        edtKKTRegistrationNumber->setText(rnm.trimmed());
        // Besides adding memo lines, these three calls set the mask boxes and edits, so the next
        // report sends what was read here.
        AddTaxSystem(taxType);
        AddWorkMode(workMode);
        AddWorkModeEx(workModeEx);
        // The date is taken from the Date property and the time from the separate Time property.
        Lines.AddLine(GetRes("Дата"), QLocale().toString(date.date(), QLocale::ShortFormat));
        Lines.AddLine(GetRes("Время"), QLocale().toString(time.time(), QLocale::ShortFormat));
        // Example: code 2 is shown as "2, Замена ОФД".
        Lines.AddLine(GetRes("Код причины перерегистрации"), QStringLiteral("%1, %2").arg(reasonCode).arg(ReasonCodeToStr(reasonCode)));
        AddReasonCodeExLines(Lines, reasonCodeEx);
        Lines.AddLine(GetRes("Номер ФД"), Unsigned(documentNumber));
        Lines.AddLine(GetRes("Фискальный признак"), Unsigned(fiscalSign));
    });
}

void TfmFNFiscalization::btnReadRegistrationDocClick()
{
    // Cleared first: after a failure the memo shows nothing rather than an older document.
    Framed(Memo, [&] {
        TDriver &d = Driver();
        // Asks for the registration document as text, with tag numbers shown.
        d.setRequestDocumentType(1);
        d.setShowTagNumber(true);
        d.setRegistrationNumber(StrToInt(edtRegistrationNumber->text()));
        // Only a zero result replaces the memo text with the document.
        if (d.FNGetDocumentAsString() == 0)
            Memo->setPlainText(d.StringForPrinting());
    });
}

void TfmFNFiscalization::btnReadRegistrationTagClick()
{
    Framed(Memo, [&] {
        TDriver &d = Driver();
        d.setTagNumber(StrToInt(edtTagNumber->text()));
        d.setRegistrationNumber(StrToInt(edtRegistrationNumber->text()));
        // The TLV data is shown as hexadecimal text.
        if (d.FNRequestRegistrationTLV() == 0)
            Memo->setPlainText(StrToHex(d.TLVData()));
    });
}

void TfmFNFiscalization::btn1Click()
{
    // The dialog starts from the edit's current low 32 bits.
    const quint32 code = StrToMask(edtReasonCodeEx->text());
    // The dialog is made once, with the top window as its parent, and reused on later clicks.
    if (!fmReasonCodes)
        fmReasonCodes = new TfmReasonCodes(window());
    fmReasonCodes->SetCode(code);
    // Only an accepted dialog writes its code back, as a decimal number. Cancelling leaves the
    // edit as it was.
    if (fmReasonCodes->exec() == QDialog::Accepted)
        edtReasonCodeEx->setText(QString::number(fmReasonCodes->GetCode()));
}
