/*
 * Builds and sends a receipt through the shared driver from Driver(). It covers opening a receipt
 * or a correction receipt, adding items, closing in one of three versions, and the cash, subtotal,
 * cancel, copy and non-clearable-sum commands. Every handler copies the page's fields into driver
 * properties, calls one driver command inside Framed and, where there is an answer, appends it to
 * memResult. Items take their agent tags from the Agent page found through Owner(). A close takes
 * payment sums 3 to 13 from the extended-payments dialog, copied into FSumm just before the close.
 */
#include "fmuFNOperation.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "fmuExpayments.h"
#include "fmuFNAgent.h"
#include "untDriver.h"
#include "untFiscalLists.h"
#include "untPageHelpers.h"
#include "untUtil.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>


namespace {

// A device code with its caption, for lists whose codes are not their positions.
struct TCodeItem
{
    int Code;
    const char *Text;
};

// The codes are single bits with 8 absent, so they travel as item data: choosing "ЕСХН" makes
// cbTaxSystem send 16, while its index is 3.
const TCodeItem TaxSystems[] = {
    {1, N_("ОСН")}, {2, N_("УСНД")}, {4, N_("УСНДМР")}, {16, N_("ЕСХН")}, {32, N_("ПСН")},
};

// The numbering jumps from 27 to 30, so each item's data is the number at the start of its
// untranslated text, not its position: "30. АТНМ" sits at index 27 and is sent as 30.
const char *const PaymentItemSigns[] = {
    N_("1. Товар"), N_("2. Подакцизный товар"), N_("3. Работа"), N_("4. Услуга"),
    N_("5. Ставка азартной игры"), N_("6. Выигрыш азартной игры"), N_("7. Лотерейный билет"),
    N_("8. Выигрыш лотереи"), N_("9. Предоставление РИД"), N_("10. Платеж"), N_("11. Агентское вознаграждение"),
    N_("12. Выплата"), N_("13. Иной предмет расчета"), N_("14. Имущественное право"),
    N_("15. Внереализационный доход"), N_("16. Страховые взносы"), N_("17. Торговый сбор"),
    N_("18. Туристический налог"), N_("19. Залог"), N_("20. Расход"), N_("21. Взносы на ОПС ИП"),
    N_("22. Взносы на ОПС"), N_("23. Взносы на ОМС ИП"), N_("24. Взносы на ОМС"), N_("25. Взносы на ОСС"),
    N_("26. Платеж казино"), N_("27. Выдача ДС"), N_("30. АТНМ"), N_("31. АТМ"), N_("32. ТНМ"), N_("33. ТМ"),
};

// The rates in the order of their codes 1 to 12, also the labels of the tax sums.
const char *const TaxRates[] = {
    N_("НДС 20%"), N_("НДС 10%"), N_("НДС 0%"), N_("БЕЗ НДС"), N_("НДС 20/120"), N_("НДС 10/110"),
    N_("НДС 5%"), N_("НДС 7%"), N_("НДС 5/105"), N_("НДС 7/107"), N_("НДС 22%"), N_("НДС 22/122"),
};

// Kept in the order of TaxRates; entry i captions edtTaxValues[i], whose value goes out through
// TaxSetters[i] at close.
const char *const TaxValueLabels[] = {
    N_("НДС 20%, сумма:"), N_("НДС 10%, сумма:"), N_("НДС 0%, сумма:"), N_("БЕЗ НДС, сумма:"),
    N_("НДС 20/120, сумма:"), N_("НДС 10/110, сумма:"), N_("НДС 5%, сумма:"), N_("НДС 7%, сумма:"),
    N_("НДС 5/105, сумма:"), N_("НДС 7/107, сумма:"), N_("НДС 22%, сумма:"), N_("НДС 22/122, сумма:"),
};

// Position i stands for code i + 1, which is both the item data and what AddItem sends from
// currentIndex.
const char *const PaymentTypeSigns[] = {
    N_("1. Предоплата 100%"), N_("2. Частичная предоплата"), N_("3. Аванс"), N_("4. Полный расчет"),
    N_("5. Частичный расчет и кредит"), N_("6. Передача в кредит"), N_("7. Оплата кредита"),
};

// AddItem sends position + 1 for the type, while opening a receipt maps the position through
// OpenCheckTypes.
const char *const CheckTypes[] = {
    N_("Приход"), N_("Возврат прихода"), N_("Расход"), N_("Возврат расхода"),
};

// The receipt types in list order as opening a receipt codes them.
constexpr int OpenCheckTypes[] = {0, 2, 1, 3};

} // namespace

// Creates every widget with the driver property it feeds as its tooltip and fills each list from
// the tables above. It ends by matching the quantity controls to the fraction box, which starts
// unchecked.
TfmFNOperation::TfmFNOperation(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFNOperation"));
    setWindowTitle(GetRes("Операции ФН"));

    // The fields in three columns with the results below them, the buttons beside them all:
    // the whole page fits the window.
    auto *layout = new QHBoxLayout(this);

    // The buddy lets the caption's shortcut move focus to its editor.
    auto label = [this](const QString &caption, QWidget *buddy) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(buddy);
        // A long caption takes two lines rather than widening the page.
        l->setWordWrap(true);
        return l;
    };
    // The length limit caps what can be typed; the hint names the driver property the field feeds.
    auto makeEdit = [this](const char *name, const QString &text, int limit, const QString &hint) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(limit);
        edit->setToolTip(hint);
        return edit;
    };
    auto makeCombo = [this](const char *name, const QString &hint) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->setToolTip(hint);
        // Narrow in the page; the open list shows the whole texts.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(12);
        return combo;
    };

    // Item -----------------------------------------------------------------------------------
    auto *left = new QVBoxLayout;
    layout->addLayout(left, 1);
    auto *fields = new QHBoxLayout;
    left->addLayout(fields);
    // The grid and row of the current column, shared by reference with addRow; newColumn replaces
    // the grid and sets row back to 0.
    QGridLayout *item = nullptr;
    int row = 0;
    // The next fields go into a column of their own, top-aligned.
    auto newColumn = [&] {
        auto *column = new QVBoxLayout;
        fields->addLayout(column, 1);
        item = new QGridLayout;
        // Only the editor column stretches, so captions keep their width and editors take the
        // rest.
        item->setColumnStretch(1, 1);
        column->addLayout(item);
        column->addStretch(1);
        row = 0;
    };
    newColumn();
    auto addRow = [&](QWidget *first, QWidget *second) {
        item->addWidget(first, row, 0);
        item->addWidget(second, row, 1);
        ++row;
    };
    edtName = makeEdit("edtName", GetRes("Товар"), 4096, QStringLiteral("StringForPrinting"));
    addRow(label(GetRes("Наименов.:"), edtName), edtName);
    edtPrice = makeEdit("edtPrice", QStringLiteral("100"), 16, QStringLiteral("Price"));
    addRow(label(GetRes("Цена:"), edtPrice), edtPrice);
    chkSumm1EnabledPosition = new QCheckBox(GetRes("Сумма:"), this);
    chkSumm1EnabledPosition->setObjectName(QStringLiteral("chkSumm1EnabledPosition"));
    chkSumm1EnabledPosition->setToolTip(QStringLiteral("Summ1Enabled"));
    edtSumm1Position = makeEdit("edtSumm1Position", QStringLiteral("0"), 16, QStringLiteral("Summ1"));
    addRow(chkSumm1EnabledPosition, edtSumm1Position);
    chbTaxValue = new QCheckBox(GetRes("Налог:"), this);
    chbTaxValue->setObjectName(QStringLiteral("chbTaxValue"));
    chbTaxValue->setToolTip(QStringLiteral("TaxValueEnabled"));
    edtTaxValue = makeEdit("edtTaxValue", QStringLiteral("0"), 16, QStringLiteral("TaxValue"));
    addRow(chbTaxValue, edtTaxValue);
    edtQuantity = makeEdit("edtQuantity", QStringLiteral("1"), 25, QStringLiteral("Quantity"));
    addRow(label(GetRes("Кол-во:"), edtQuantity), edtQuantity);

    cbPaymentTypeSign = makeCombo("cbPaymentTypeSign", QStringLiteral("PaymentTypeSign"));
    // Each entry's data is its position + 1, from 1 to 7.
    for (int i = 0; i < int(std::size(PaymentTypeSigns)); ++i)
        cbPaymentTypeSign->addItem(GetRes(PaymentTypeSigns[i]), i + 1);
    addRow(label(GetRes("Призн. способа расч.:"), cbPaymentTypeSign), cbPaymentTypeSign);
    cbPaymentItemSign = makeCombo("cbPaymentItemSign", QStringLiteral("PaymentItemSign"));
    for (const char *text : PaymentItemSigns)
        cbPaymentItemSign->addItem(GetRes(text), LeadingNumber(QString::fromUtf8(text)));
    addRow(label(GetRes("Призн. предм. расч.:"), cbPaymentItemSign), cbPaymentItemSign);
    cbMeasureUnit = makeCombo("cbMeasureUnit", QStringLiteral("MeasureUnit"));
    // FillMeasureUnits supplies the item data that AddItem sends as MeasureUnit.
    FillMeasureUnits(cbMeasureUnit);
    addRow(label(GetRes("Мера кол-ва (ФФД 1.2):"), cbMeasureUnit), cbMeasureUnit);

    chkDivisionalQuantity = new QCheckBox(GetRes("Дробное кол-во (ФФД 1.2):"), this);
    chkDivisionalQuantity->setObjectName(QStringLiteral("chkDivisionalQuantity"));
    chkDivisionalQuantity->setToolTip(QStringLiteral("DivisionalQuantity"));
    // Toggling the fraction box swaps which quantity inputs are enabled.
    connect(chkDivisionalQuantity, &QCheckBox::toggled, this, guarded([this] { UpdateQuantityControls(); }));
    // The box spans both grid columns, so the row counter is advanced here by hand instead of
    // through addRow.
    item->addWidget(chkDivisionalQuantity, row++, 0, 1, 2);
    edtNumerator = makeEdit("edtNumerator", QStringLiteral("1"), 25, QStringLiteral("Numerator"));
    addRow(label(GetRes("Числитель:"), edtNumerator), edtNumerator);
    edtDenominator = makeEdit("edtDenominator", QStringLiteral("1"), 25, QStringLiteral("Denominator"));
    addRow(label(GetRes("Знаменатель:"), edtDenominator), edtDenominator);
    // The second column starts with the tax rate, the type and the department, then takes the
    // closing fields.
    newColumn();

    cbTax1 = makeCombo("cbTax1", QStringLiteral("Tax1"));
    for (int i = 0; i < int(std::size(TaxRates)); ++i)
        cbTax1->addItem(GetRes(TaxRates[i]), i + 1);
    addRow(label(GetRes("Налог:"), cbTax1), cbTax1);
    cbCheckType = makeCombo("cbCheckType", QStringLiteral("CheckType"));
    for (const char *text : CheckTypes)
        cbCheckType->addItem(GetRes(text));
    addRow(label(GetRes("Тип:"), cbCheckType), cbCheckType);
    cbDepartment = makeCombo("cbDepartment", QStringLiteral("Department"));
    // Seventeen departments, 0 to 16; index and data match, and AddItem sends the index.
    for (int i = 0; i <= 16; ++i)
        cbDepartment->addItem(GetRes("%1 отдел").arg(i), i);
    addRow(label(GetRes("Отдел:"), cbDepartment), cbDepartment);
    // makeCombo keeps these lists narrow, so their open popups are widened to the longest entry
    // plus 10 pixels to show whole texts.
    for (QComboBox *combo : {cbPaymentTypeSign, cbPaymentItemSign, cbMeasureUnit})
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 10);

    // Close: below the item's last fields ---------------------------------------------------
    auto addCloseRow = [&](const QString &caption, QWidget *editor) { addRow(label(caption, editor), editor); };
    edtStringForPrint = makeEdit("edtStringForPrint", GetRes("Строка для печати"), 4096,
                                 QStringLiteral("StringForPrinting"));
    addCloseRow(GetRes("Текст:"), edtStringForPrint);
    edtSumm1 = makeEdit("edtSumm1", QStringLiteral("0"), 16, QStringLiteral("Summ1"));
    addCloseRow(GetRes("Наличн.:"), edtSumm1);
    edtSumm2 = makeEdit("edtSumm2", QStringLiteral("0"), 16, QStringLiteral("Summ2"));
    addCloseRow(GetRes("Безнал.:"), edtSumm2);
    edtSumm14 = makeEdit("edtSumm14", QStringLiteral("0"), 16, QStringLiteral("Summ14"));
    addCloseRow(GetRes("Аванс:"), edtSumm14);
    edtSumm15 = makeEdit("edtSumm15", QStringLiteral("0"), 16, QStringLiteral("Summ15"));
    addCloseRow(GetRes("Кредит:"), edtSumm15);
    edtSumm16 = makeEdit("edtSumm16", QStringLiteral("0"), 16, QStringLiteral("Summ16"));
    addCloseRow(GetRes("ВП:"), edtSumm16);
    cbTaxSystem = makeCombo("cbTaxSystem", QStringLiteral("TaxType"));
    for (const TCodeItem &system : TaxSystems)
        cbTaxSystem->addItem(GetRes(system.Text), system.Code);
    addCloseRow(GetRes("СНО:"), cbTaxSystem);
    // The rounding field is read with StrToInt at close, unlike the other sums, which go through
    // GetSumm.
    edtRoundingSumm = makeEdit("edtRoundingSumm", QStringLiteral("0"), 100, QStringLiteral("RoundingSumm"));
    addCloseRow(GetRes("Округление до рубля, коп.:"), edtRoundingSumm);
    // The third column holds the twelve tax sums.
    newColumn();
    for (int i = 0; i < 12; ++i) {
        // Names run from edtTaxValue1 to edtTaxValue12, and edtTaxValues keeps the editors at
        // indexes 0 to 11, the order TaxSetters uses.
        const QByteArray name = "edtTaxValue" + QByteArray::number(i + 1);
        QLineEdit *edit = makeEdit(name.constData(), QStringLiteral("0"), 16, QStringLiteral("TaxValue%1").arg(i + 1));
        edtTaxValues.append(edit);
        addCloseRow(GetRes(TaxValueLabels[i]), edit);
    }

    // Buttons and results --------------------------------------------------------------------
    auto *right = new QVBoxLayout;
    layout->addLayout(right);
    auto makeButton = [&](const char *name, const QString &caption, const QString &hint,
                          void (TfmFNOperation::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(hint);
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        right->addWidget(button);
        return button;
    };
    // Each click runs its handler through guarded; the tooltip names the driver method the handler
    // calls.
    btnOpenCheck = makeButton("btnOpenCheck", GetRes("Открыть чек"), QStringLiteral("OpenCheck"),
                              &TfmFNOperation::btnOpenCheckClick);
    btnOpenCheckCorrection = makeButton("btnOpenCheckCorrection", GetRes("Открыть чек коррекции"),
                                        QStringLiteral("FNOpenCheckCorrection"),
                                        &TfmFNOperation::btnOpenCheckCorrectionClick);
    btnFNOperation = makeButton("btnFNOperation", GetRes("Добавить позицию v2"), QStringLiteral("FNOperation"),
                                &TfmFNOperation::btnFNOperationClick);
    btnFNOperationAgent = makeButton("btnFNOperationAgent", GetRes("Добавить позицию v2 + Агент*"),
                                     QStringLiteral("FNOperation"), &TfmFNOperation::btnFNOperationAgentClick);
    btnFNCloseCheckEx = makeButton("btnFNCloseCheckEx", GetRes("Закрытие чека расширенное v2"),
                                   QStringLiteral("FNCloseCheckEx"), &TfmFNOperation::btnFNCloseCheckExClick);
    btnFNCloseCheckEx3 = makeButton("btnFNCloseCheckEx3", GetRes("Закрытие чека расширенное v3"),
                                    QStringLiteral("FNCloseCheckEx3"), &TfmFNOperation::btnFNCloseCheckEx3Click);
    btnFNCloseCheckEx4 = makeButton("btnFNCloseCheckEx4", GetRes("Закрытие чека расширенное v4"),
                                    QStringLiteral("FNCloseCheckEx4"), &TfmFNOperation::btnFNCloseCheckEx4Click);
    btnFNGetNonClearableSumm = makeButton("btnFNGetNonClearableSumm", GetRes("Запрос необнуляемых сумм"),
                                          QStringLiteral("FNGetNonClearableSumm"),
                                          &TfmFNOperation::btnFNGetNonClearableSummClick);
    btnSysAdminCancelCheck = makeButton("btnSysAdminCancelCheck", GetRes("Адм. отмена чека"),
                                        QStringLiteral("SysAdminCancelCheck"),
                                        &TfmFNOperation::btnSysAdminCancelCheckClick);
    btnCashIncome = makeButton("btnCashIncome", GetRes("Внесение"), QStringLiteral("CashIncome"),
                               &TfmFNOperation::btnCashIncomeClick);
    btnCashOutcome = makeButton("btnCashOutcome", GetRes("Выплата"), QStringLiteral("CashOutcome"),
                                &TfmFNOperation::btnCashOutcomeClick);
    btnContinuePrint = makeButton("btnContinuePrint", GetRes("Продолжить печать"), QStringLiteral("ContinuePrint"),
                                  &TfmFNOperation::btnContinuePrintClick);
    btnCheckSubTotal = makeButton("btnCheckSubTotal", GetRes("Подытог чека"), QStringLiteral("CheckSubTotal"),
                                  &TfmFNOperation::btnCheckSubTotalClick);
    btnRepeatDocument = makeButton("btnRepeatDocument", GetRes("Печать копии последнего документа"),
                                   QStringLiteral("RepeatDocument"), &TfmFNOperation::btnRepeatDocumentClick);
    btnExPayments = makeButton("btnExPayments", GetRes("Расширен. типы оплат..."), QString(),
                               &TfmFNOperation::btnExPaymentsClick);
    auto *note = new QLabel(GetRes("*Данные агента указываются на закладке \"Агент\""), this);
    note->setObjectName(QStringLiteral("lblAgentNote"));
    note->setWordWrap(true);
    right->addWidget(note);

    // Answers from the item, close, subtotal and non-clearable-sum handlers accumulate here; it is
    // read-only and at least five lines tall.
    memResult = new QPlainTextEdit(this);
    memResult->setObjectName(QStringLiteral("memResult"));
    memResult->setReadOnly(true);
    memResult->setLineWrapMode(QPlainTextEdit::NoWrap);
    memResult->setMinimumHeight(memResult->fontMetrics().lineSpacing() * 5);
    // A hint of a few lines: the memo takes the room left below the fields, and the page does
    // not ask for more than the window has.
    memResult->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    // Stretch 1 gives the memo the height left under the three columns.
    left->addWidget(memResult, 1);
    right->addStretch(1);

    // Without this call the quantity edit and both fraction edits would all start enabled.
    UpdateQuantityControls();
}

// Matches the quantity controls to the fraction box again each time the page is updated.
void TfmFNOperation::UpdatePage()
{
    UpdateQuantityControls();
}

// Only the enabled state changes: AddItem still sends the quantity, the fraction flag and both
// fraction texts whatever is checked.
void TfmFNOperation::UpdateQuantityControls()
{
    const bool divisional = chkDivisionalQuantity->isChecked();
    edtNumerator->setEnabled(divisional);
    edtDenominator->setEnabled(divisional);
    edtQuantity->setEnabled(!divisional);
}

void TfmFNOperation::AddLine(const QString &S)
{
    memResult->appendPlainText(S);
}

// The list position is mapped through OpenCheckTypes: position 1 ("Возврат прихода") gives 2 and
// position 2 ("Расход") gives 1. A position outside 0 to 3, such as -1 for an empty list, gives 0.
int TfmFNOperation::GetCheckType() const
{
    const int index = cbCheckType->currentIndex();
    return index >= 0 && index < int(std::size(OpenCheckTypes)) ? OpenCheckTypes[index] : 0;
}

// Trims the text that Value.toString gives with precision 4 and the locale's decimal point.
// Trailing zeros go first, then a separator left at the end, so "12.5000" becomes "12.5" and
// "100.0000" becomes "100"; the point stops the zero stripping before it reaches the integer part.
QString TfmFNOperation::CurrencyText(const Currency &Value)
{
    QString text = Value.toString(4, QLocale().decimalPoint().at(0));
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (!text.isEmpty() && !text.back().isDigit())
        text.chop(1);
    return text;
}

// Copies sums 3 to 13 from this window's extended-payments dialog into FSumm; CloseCheck calls it
// first, so a close sends what the dialog holds at that moment.
void TfmFNOperation::UpdateExPayments()
{
    const TfmExPayments &dialog = ExPayments(window());
    for (int i = 3; i <= 13; ++i)
        FSumm[i] = dialog.Summ[i];
}

// Copies every item field into driver properties, calls FNOperation and returns its result without
// checking it, so each caller decides whether a nonzero result stops it.
int TfmFNOperation::AddItem()
{
    TDriver &d = Driver();
    d.setTaxValueEnabled(chbTaxValue->isChecked());
    d.setSumm1Enabled(chkSumm1EnabledPosition->isChecked());
    // The type is position + 1 here, so "Приход" is sent as 1 and "Расход" as 3.
    d.setCheckType(cbCheckType->currentIndex() + 1);
    CheckIntStr(edtQuantity->text(), QStringLiteral("Количество"));
    d.setTaxValue(GetSumm(edtTaxValue->text(), QStringLiteral("TaxValue")));
    d.setTax1(cbTax1->currentIndex() + 1);
    d.setSumm1(GetSumm(edtSumm1Position->text(), QStringLiteral("Summ1")));
    d.setPaymentTypeSign(cbPaymentTypeSign->currentIndex() + 1);
    d.setPaymentItemSign(cbPaymentItemSign->currentData().toInt());
    // The department index is sent as the number, which equals the list's data from 0 to 16.
    d.setDepartment(cbDepartment->currentIndex());
    d.setPrice(GetSumm(edtPrice->text(), QStringLiteral("Price")));
    d.setQuantity(StrToFloat(edtQuantity->text()));
    d.setStringForPrinting(edtName->text());
    d.setMeasureUnit(cbMeasureUnit->currentData().toInt());
    d.setDivisionalQuantity(chkDivisionalQuantity->isChecked());
    d.setNumerator(edtNumerator->text());
    d.setDenominator(edtDenominator->text());
    return d.FNOperation();
}

// Copies the close fields and FSumm into the driver and calls the close method of the given
// version. On a zero result it appends the change, the document number and the fiscal sign to
// memResult.
void TfmFNOperation::CloseCheck(TClose Version)
{
    Framed(memResult, [&] {
        UpdateExPayments();
        TDriver &d = Driver();
        d.setSumm1(GetSumm(edtSumm1->text(), QStringLiteral("Summ1")));
        d.setSumm2(GetSumm(edtSumm2->text(), QStringLiteral("Summ2")));
        d.setSumm3(FSumm[3]);
        d.setSumm4(FSumm[4]);
        d.setSumm5(FSumm[5]);
        d.setSumm6(FSumm[6]);
        d.setSumm7(FSumm[7]);
        d.setSumm8(FSumm[8]);
        d.setSumm9(FSumm[9]);
        d.setSumm10(FSumm[10]);
        d.setSumm11(FSumm[11]);
        d.setSumm12(FSumm[12]);
        d.setSumm13(FSumm[13]);
        d.setSumm14(GetSumm(edtSumm14->text(), QStringLiteral("Summ14")));
        d.setSumm15(GetSumm(edtSumm15->text(), QStringLiteral("Summ15")));
        d.setSumm16(GetSumm(edtSumm16->text(), QStringLiteral("Summ16")));
        // V2 sends tax sums 1 to 6, V3 sums 1 to 10 and V4 all twelve; the older versions leave
        // the higher fields unsent.
        const int taxCount = Version == TClose::V2 ? 6 : Version == TClose::V3 ? 10 : 12;
        using Setter = void (TVelmo::*)(const Currency &);
        // Setter i sends edtTaxValues[i], so this table must keep the order of TaxValueLabels.
        static const Setter TaxSetters[] = {
            &TVelmo::setTaxValue1, &TVelmo::setTaxValue2,  &TVelmo::setTaxValue3,  &TVelmo::setTaxValue4,
            &TVelmo::setTaxValue5, &TVelmo::setTaxValue6,  &TVelmo::setTaxValue7,  &TVelmo::setTaxValue8,
            &TVelmo::setTaxValue9, &TVelmo::setTaxValue10, &TVelmo::setTaxValue11, &TVelmo::setTaxValue12,
        };
        for (int i = 0; i < taxCount; ++i)
            (d.*TaxSetters[i])(GetSumm(edtTaxValues[i]->text(), QStringLiteral("TaxValue%1").arg(i + 1)));
        // The rounding in kopecks goes out as an integer, not as a Currency.
        d.setRoundingSumm(StrToInt(edtRoundingSumm->text()));
        d.setTaxType(cbTaxSystem->currentData().toInt());
        d.setStringForPrinting(edtStringForPrint->text());
        const int result = Version == TClose::V2 ? d.FNCloseCheckEx()
                           : Version == TClose::V3 ? d.FNCloseCheckEx3()
                                                   : d.FNCloseCheckEx4();
        // A nonzero result appends nothing.
        if (result != 0)
            return;
        AddLine(GetRes("Сдача") + QStringLiteral(": ") + d.AmountToStr(d.Change()));
        // The two numbers' names padded to one width, so that their values line up.
        const QString document = GetRes("№ ФД");
        const QString sign = GetRes("ФП");
        // If the two captions were 4 and 2 characters long, the shorter one would be padded to 4,
        // so both colons stand in one column.
        const int width = qMax(document.size(), sign.size());
        AddLine(document.leftJustified(width) + QStringLiteral(" : ") + Unsigned(d.DocumentNumber()));
        AddLine(sign.leftJustified(width) + QStringLiteral(" : ") + Unsigned(d.FiscalSign()));
    });
}

// Both cash commands send the cash field of the close section as Summ1, after passing its text
// through CheckIntStr. Framed gets no memo here, so memResult keeps its text.
void TfmFNOperation::CashOperation(bool Income)
{
    Framed([&] {
        TDriver &d = Driver();
        CheckIntStr(edtSumm1->text(), QStringLiteral("Сумма 1"));
        d.setSumm1(GetSumm(edtSumm1->text(), QStringLiteral("Summ1")));
        if (Income)
            d.CashIncome();
        else
            d.CashOutcome();
    });
}

// The open and correction handlers send the same mapped receipt type from GetCheckType.
void TfmFNOperation::btnOpenCheckClick()
{
    Framed(memResult, [&] {
        TDriver &d = Driver();
        d.setCheckType(GetCheckType());
        d.OpenCheck();
    });
}

void TfmFNOperation::btnOpenCheckCorrectionClick()
{
    Framed(memResult, [&] {
        TDriver &d = Driver();
        d.setCheckType(GetCheckType());
        d.FNOpenCheckCorrection();
    });
}

void TfmFNOperation::btnFNOperationClick()
{
    Framed(memResult, [&] {
        AddItem();
    });
}

// Check stops on a nonzero item result, so agent tags follow only an accepted item. The Agent page
// is looked up through Owner() on each click, and if it is not found an Exception is thrown before
// anything is sent.
void TfmFNOperation::btnFNOperationAgentClick()
{
    Framed(memResult, [&] {
        Check(AddItem());
        TfmFNAgent *agent = Owner() ? Owner()->PageByClass<TfmFNAgent>() : nullptr;
        if (!agent)
            throw Exception(QStringLiteral("Cannot find Agent page"));
        // The tags bound to the item follow it.
        agent->SendAgentSignPosition();
        agent->SendAgentDataPosition();
        agent->SendSupplierINN();
        agent->SendSupplierDataPosition();
    });
}

void TfmFNOperation::btnFNCloseCheckExClick()
{
    CloseCheck(TClose::V2);
}

void TfmFNOperation::btnFNCloseCheckEx3Click()
{
    CloseCheck(TClose::V3);
}

void TfmFNOperation::btnFNCloseCheckEx4Click()
{
    CloseCheck(TClose::V4);
}

// The four sums are printed through CurrencyText, one line each, numbered 1 to 4.
void TfmFNOperation::btnFNGetNonClearableSummClick()
{
    Framed(memResult, [&] {
        TDriver &d = Driver();
        d.FNGetNonClearableSumm();
        const Currency sums[] = {d.Summ1(), d.Summ2(), d.Summ3(), d.Summ4()};
        for (int i = 0; i < 4; ++i)
            AddLine(QStringLiteral("%1 %2: ").arg(GetRes("Сумма")).arg(i + 1) + CurrencyText(sums[i]));
    });
}

void TfmFNOperation::btnSysAdminCancelCheckClick()
{
    Framed(memResult, [&] {
        TDriver &d = Driver();
        d.SysAdminCancelCheck();
        d.setOperationBlockFirstString(0);
    });
}

void TfmFNOperation::btnCashIncomeClick()
{
    CashOperation(true);
}

void TfmFNOperation::btnCashOutcomeClick()
{
    CashOperation(false);
}

void TfmFNOperation::btnContinuePrintClick()
{
    Framed([] { Driver().ContinuePrint(); });
}

// Check stops before the line when the command fails; the subtotal is read from Summ1.
void TfmFNOperation::btnCheckSubTotalClick()
{
    Framed(memResult, [&] {
        TDriver &d = Driver();
        Check(d.CheckSubTotal());
        AddLine(GetRes("Подытог чека") + QStringLiteral(": ") + d.AmountToStr(d.Summ1()));
    });
}

void TfmFNOperation::btnRepeatDocumentClick()
{
    Framed([] { Driver().RepeatDocument(); });
}

// Only shows the dialog; its sums reach the driver at the next close, through UpdateExPayments.
void TfmFNOperation::btnExPaymentsClick()
{
    ExPayments(window()).exec();
}
