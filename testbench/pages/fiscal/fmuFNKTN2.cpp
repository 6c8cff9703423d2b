/*
 * Builds the second marking-code page. It has an editor that shows the group separator as visible
 * text, options and quantity fields on the left, step buttons on the right and a result memo
 * below. Each button handler runs inside Framed with memResult, copies fields to the shared
 * driver, calls one driver method, and writes decoded driver properties into the memo through
 * AddLine using the code-to-text tables at the top. Send and Check both pass the code through
 * SetCodeText, which joins lines and turns the visible separator back into 0x1D, and both print
 * AddCheckLines. Reading a whole notification fills the number and CRC fields that the confirm
 * button later sends back.
 */
#include "fmuFNKTN2.h"

#include "BinUtils.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "Notifications.h"
#include "gs1_parser.h"
#include "untDriver.h"
#include "untFiscalLists.h"
#include "untNotificationRead.h"
#include "untPageHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <iterator>

namespace {

// The visible form of the group separator in the editor. SetCodeText matches it without regard to
// case, so "<0x1d>" typed by hand also works.
const QString SeparatorText = QStringLiteral("<0x1D>");
// The GS1 group separator character, ASCII 29.
constexpr char16_t GroupSeparator = 0x1D;

// Pairs a device code with its display text, for the lookup tables below.
struct TCodeText
{
    int Code;
    const char *Text;
};

// The device's codes and the memo's lines are the device's own texts: they are not translated.
QString Fixed(const char *Text)
{
    return QString::fromUtf8(Text);
}

template<size_t N>
const char *FindText(const TCodeText (&Table)[N], int Code)
{
    // Linear search where the first matching row wins. The result is nullptr when no row has the
    // code.
    for (const TCodeText &item : Table) {
        if (item.Code == Code)
            return item.Text;
    }
    return nullptr;
}

template<size_t N>
QString CodeText(const TCodeText (&Table)[N], int Code, const QString &Unknown)
{
    const char *text = FindText(Table, Code);
    // Falls back to Unknown when no row matches. Callers pass either UnknownValue() or an empty
    // string, and the empty string leaves nothing after the ", ".
    return text ? Fixed(text) : Unknown;
}

QString UnknownValue()
{
    return Fixed("неизвестное значение");
}

// The tables below are keyed by codes the driver reports. Any code without a row, such as 6 in
// ErrorReasons, prints the caller's fallback text.
const TCodeText LocalErrors[] = {
    {0, "КМ проверен в ФН"},
    {1, "КМ данного типа не подлежит проверке в ФН"},
    {2, "ФН не содержит ключ проверки кода проверки этого КМ"},
    {3, "Проверка невозможна, так как отсутствуют теги 91 и / или 92 или их формат неверный"},
    {4, "Внутренняя ошибка в ФН при проверке этого КМ"},
};

const TCodeText MarkingTypes2[] = {
    {0, "Тип КМ не идентифицирован"},
    {1, "Короткий КМ"},
    {2, "КМ со значением кода проверки длиной 88 символов, подлежащим проверке в ФН"},
    {3, "КМ со значением кода проверки длиной 44 символа, не подлежащим проверке в ФН"},
    {4, "КМ со значением кода проверки длиной 44 символа, подлежащим проверке в ФН"},
    {5, "КМ со значением кода проверки длиной 4 символа, не подлежащим проверке в ФН"},
    {255, "КМ не подлежит проверке"},
};

const TCodeText ServerErrors[] = {
    {0, "Ошибок нет"},
    {255, "Сервер не ответил в течение таймаута или онлайн-проверка не выполнялась"},
};

const TCodeText ErrorReasons[] = {
    {1, "Неверный фискальный признак"}, {2, "Неверный формат ответа"},
    {3, "Неверный номер запроса в ответе"}, {4, "Неверный номер ФН"},
    {5, "Неверный CRC блока данных"},   {7, "Неверная длина ответа"},
};

const TCodeText MessageStates[] = {
    {0, "нет активного обмена"},
    {1, "начато чтение уведомления"},
    {2, "ожидание квитанции на уведомление"},
};

const TCodeText CheckStates[] = {
    {0, "работа с КМ временно заблокирована"},
    {1, "нет КМ на проверке"},
    {2, "передан КМ в команде B1h"},
    {3, "сформирован запрос о статусе КМ в команде B5h"},
    {4, "получен ответ на запрос о статусе КМ в команде B6h"},
};

const TCodeText NotificationStates[] = {
    {0, "уведомление о реализации не формируется"},
    {1, "начато формирование уведомления о реализации"},
};

const TCodeText StorageSizes[] = {
    {0, "менее чем 50%"},
    {1, "от 50 до 80%"},
    {2, "от 80 до 90%"},
    {3, "более чем 90%"},
};

// Subtype names keyed by MarkingTypeEx. MarkingTypeText appends them only for a GS1 Data Matrix
// code.
const TCodeText GS1Subtypes[] = {
    {0, "КМ-88"}, {1, "Симметричный"}, {2, "Табачный"}, {3, "КМ-44"}, {255, "GS-1 без маркировки"},
};

// Unlike the other tables these captions are marked with N_, because MarkingTypeText passes them
// through GetRes.
const TCodeText RecognisedTypes[] = {
    {0, N_("Нераспознанный код")},
    {17485, N_("Код GS1 Data Matrix")},
    {17672, N_("Код EAN-8, UPC-E")},
    {17677, N_("Код EAN-13, UPC-A")},
    {18702, N_("Код ITF-14")},
    {20232, N_("ОСУ EAN-8")},
    {20237, N_("ОСУ EAN-13")},
    {20238, N_("ОСУ GTIN ITF14")},
    {21062, N_("Код мехового изделия")},
    {50452, N_("Код EGAIS 2.0 PDF14")},
    {50462, N_("Код EGAIS 3.0 Data Matrix")},
};

// Seven captions. A combo index plus one gives statuses 1 to 6, and ItemStatus maps the seventh
// row to 255.
const char *const ItemStatuses[] = {
    N_("1. Штучный товар, реализован"),   N_("2. Мерный товар, в стадии реализации"),
    N_("3. Штучный товар, возвращен"),    N_("4. Часть товара, возвращена"),
    N_("5. Штучный товар, в стадии реаизации"), N_("6. Мерный товар, реализован"),
    N_("255. Статус товара не изменился"),
};

// The five bits of the checking status, set and clear.
const char *const CheckingStatusBits[][2] = {
    {"код маркировки проверен", "код маркировки не был проверен ФН и (или) ОИСМ"},
    {"результат проверки КП КМ положительный",
     "результат проверки КП КМ отрицательный или код маркировки не был проверен"},
    {"проверка статуса ОИСМ выполнена", "сведения о статусе товара от ОИСМ не получены"},
    {"от ОИСМ получены сведения, что планируемый статус товара корректен",
     "от ОИСМ получены сведения, что планируемый статус товара некорректен или сведения о статусе товара от "
        "ОИСМ не получены"},
    {"результат проверки КП КМ сформирован ККТ, работающей в автономном режиме",
     "результат проверки КП КМ и статуса товара сформирован ККТ, работающей в режиме передачи данных"},
};

// The same code as TfmFNKTN::MarkingTypeGS1.
constexpr int GS1DataMatrix = 17485;
// After this server-error code, AddCheckLines reads KMServerCheckingStatus as a reason code from
// ErrorReasons instead of as status bits.
constexpr int ServerAnswerError = 32;

// Indents by two spaces so the decoded bits sit under their caption line.
QString BitLine(const char *Text)
{
    return QStringLiteral("  ") + Fixed(Text);
}

// Delphi's zero date-time, which the driver answers for "none".
bool IsZeroDateTime(const QDateTime &Date, const QDateTime &Time)
{
    // An invalid date or 1899-12-30 counts as no date. Both halves must be empty for "none", so
    // 1899-12-30 at 10:15 is still printed.
    const bool noDate = !Date.isValid() || Date.date() == QDate(1899, 12, 30);
    const bool noTime = !Time.isValid() || Time.time() == QTime(0, 0);
    return noDate && noTime;
}

} // namespace

// TMarkingCodeEdit ------------------------------------------------------------------------------

QString TMarkingCodeEdit::ShowSeparators(QString Text)
{
    // Example: "91EE10\x1D92" becomes "91EE10<0x1D>92". The parameter is a copy, so the caller's
    // string is unchanged.
    return Text.replace(QChar(GroupSeparator), SeparatorText);
}

void TMarkingCodeEdit::keyPressEvent(QKeyEvent *Event)
{
    // A key that produces the 0x1D character enters its visible text instead, because the control
    // character itself would not show in the editor.
    if (Event->text() == QString(QChar(GroupSeparator))) {
        insertPlainText(SeparatorText); // in place of the selection, the caret after it
        Event->accept();
        return;
    }
    // All other keys keep the plain editor's default handling.
    QPlainTextEdit::keyPressEvent(Event);
}

void TMarkingCodeEdit::insertFromMimeData(const QMimeData *Source)
{
    // Payloads without text pass through unchanged.
    if (!Source->hasText()) {
        QPlainTextEdit::insertFromMimeData(Source);
        return;
    }
    // The copy carries only the converted plain text, so pasted or dropped separators appear as
    // "<0x1D>" just as typed ones do.
    QMimeData shown;
    shown.setText(ShowSeparators(Source->text()));
    QPlainTextEdit::insertFromMimeData(&shown);
}

// TfmFNKTN2 -------------------------------------------------------------------------------------

TfmFNKTN2::TfmFNKTN2(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFNKTN2"));
    setWindowTitle(GetRes("КТ 2"));

    auto *layout = new QVBoxLayout(this);

    auto *codeLabel = new QLabel(GetRes("Данные штрихкода. Символ 0x1D следует записать как <0x1D>. При вставке в "
                                        "поле ввода заменяется автоматически"),
                                 this);
    layout->addWidget(codeLabel);
    memBarcode = new TMarkingCodeEdit(this);
    memBarcode->setObjectName(QStringLiteral("memBarcode"));
    memBarcode->setToolTip(QStringLiteral("BarCode"));
    // A sample code with visible separators and a line break. SetCodeText strips the break, so
    // both lines form one code.
    memBarcode->setPlainText(QStringLiteral("0104650117240408215NaLbV<0x1D>91EE10\n"
                                            "<0x1D>92tGmRf7Dsq7ey8XbXybLPJ4a3GbuUlhXbcdm7ntsR3A8="));
    // Fixed at five text lines high, so the rest of the page keeps its space.
    memBarcode->setFixedHeight(fontMetrics().height() * 5);
    codeLabel->setBuddy(memBarcode);
    layout->addWidget(memBarcode);

    // The options and fields beside the buttons, the results below them all: the whole page
    // fits the window.
    auto *columns = new QHBoxLayout;
    layout->addLayout(columns);
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    columns->addLayout(right, 1);
    auto *options = new QGridLayout;
    left->addLayout(options);
    rbASCII = new QRadioButton(GetRes("Интерпретировать как ASCII"), this);
    rbASCII->setObjectName(QStringLiteral("rbASCII"));
    rbASCII->setChecked(true);
    rbHEX = new QRadioButton(GetRes("Интерпретировать как HEX"), this);
    rbHEX->setObjectName(QStringLiteral("rbHEX"));
    chkOSUSign = new QCheckBox(GetRes("Признак ОСУ"), this);
    chkOSUSign->setObjectName(QStringLiteral("chkOSUSign"));
    chkOSUSign->setToolTip(QStringLiteral("MCOSUSign"));
    chkSeparateKT = new QCheckBox(GetRes("Выделять КТ из КМ"), this);
    chkSeparateKT->setObjectName(QStringLiteral("chkSeparateKT"));
    options->addWidget(rbASCII, 0, 0);
    options->addWidget(rbHEX, 0, 1);
    options->addWidget(chkOSUSign, 1, 0);
    options->addWidget(chkSeparateKT, 1, 1);
    // The OSU box controls whether the separate-KT box can be used; see UpdateSeparateKT.
    connect(chkOSUSign, &QCheckBox::toggled, this, guarded([this] { UpdateSeparateKT(); }));

    auto *fields = new QGridLayout;
    left->addLayout(fields);
    left->addStretch(1);
    fields->setColumnStretch(1, 1);
    // Puts the caption in column 0 and the editor in column 1 of the row rowCount() reports, so
    // fields appear in the order they are added.
    auto addField = [&](const QString &caption, QWidget *editor) {
        const int row = fields->rowCount();
        auto *label = new QLabel(caption, this);
        label->setBuddy(editor);
        fields->addWidget(label, row, 0);
        fields->addWidget(editor, row, 1);
    };
    // Every edit starts as "1", with a maximum length and the tooltip passed in.
    auto makeEdit = [this](const char *name, int limit, const QString &hint) {
        auto *edit = new QLineEdit(QStringLiteral("1"), this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(limit);
        edit->setToolTip(hint);
        return edit;
    };
    cbItemStatus = new QComboBox(this);
    cbItemStatus->setObjectName(QStringLiteral("cbItemStatus"));
    cbItemStatus->setToolTip(QStringLiteral("ItemStatus"));
    for (const char *text : ItemStatuses)
        cbItemStatus->addItem(GetRes(text));
    cbItemStatus->setCurrentIndex(0);
    connect(cbItemStatus, &QComboBox::currentIndexChanged, this, guarded([this] { UpdateQuantityControls(); }));
    addField(GetRes("Планируемый статус:"), cbItemStatus);
    cbMeasureUnit = new QComboBox(this);
    cbMeasureUnit->setObjectName(QStringLiteral("cbMeasureUnit"));
    cbMeasureUnit->setToolTip(QStringLiteral("2108"));
    FillMeasureUnits(cbMeasureUnit);
    addField(GetRes("Мера количества:"), cbMeasureUnit);
    edtQuantity = makeEdit("edtQuantity", 25, QStringLiteral("1023"));
    addField(GetRes("Количество:"), edtQuantity);
    chkDivisionalQuantity = new QCheckBox(GetRes("Дробное кол-во (ФФД 1.2):"), this);
    chkDivisionalQuantity->setObjectName(QStringLiteral("chkDivisionalQuantity"));
    chkDivisionalQuantity->setToolTip(QStringLiteral("1291"));
    connect(chkDivisionalQuantity, &QCheckBox::toggled, this, guarded([this] { UpdateQuantityControls(); }));
    // The fraction checkbox spans both columns, with no caption label.
    fields->addWidget(chkDivisionalQuantity, fields->rowCount(), 0, 1, 2);
    edtNumerator = makeEdit("edtNumerator", 25, QStringLiteral("1293"));
    addField(GetRes("Числитель:"), edtNumerator);
    edtDenominator = makeEdit("edtDenominator", 25, QStringLiteral("1294"));
    addField(GetRes("Знаменатель:"), edtDenominator);

    auto *buttons = new QGridLayout;
    right->addLayout(buttons);
    TButtonGrid buttonGrid(this, buttons);
    auto makeButton = [&](const char *name, const QString &caption, const QString &hint, void (TfmFNKTN2::*handler)()) {
        return buttonGrid.Add(name, caption, hint, handler);
    };
    btnFNSendItemBarcode = makeButton("btnFNSendItemBarcode", GetRes("Передать и распознать КТ"),
                                      QStringLiteral("FNSendItemBarcode"), &TfmFNKTN2::btnFNSendItemBarcodeClick);
    btnFNCheckItemBarcode = makeButton("btnFNCheckItemBarcode", GetRes("Проверить код маркировки"),
                                       QStringLiteral("FNCheckItemBarcode"), &TfmFNKTN2::btnFNCheckItemBarcodeClick);
    btnFNAcceptMarkingCode = makeButton("btnFNAcceptMarkingCode", GetRes("Принять КМ"),
                                        QStringLiteral("FNAcceptMakringCode"), &TfmFNKTN2::btnFNAcceptMarkingCodeClick);
    btnFNDeclineMarkingCode = makeButton("btnFNDeclineMarkingCode", GetRes("Отвергнуть КМ"),
                                         QStringLiteral("FNDeclineMarkingCode"),
                                         &TfmFNKTN2::btnFNDeclineMarkingCodeClick);
    btnFNMarkingClearBuffer = makeButton("btnFNMarkingClearBuffer", GetRes("Очистить рез-ты проверок КМ"),
                                         QStringLiteral("FNMarkingClearBuffer"),
                                         &TfmFNKTN2::btnFNMarkingClearBufferClick);
    btnFNGetMarkingCodeWorkStatus = makeButton("btnFNGetMarkingCodeWorkStatus", GetRes("Запрос статуса по работе с КМ"),
                                               QStringLiteral("FNGetMarkingCodeWorkStatus"),
                                               &TfmFNKTN2::btnFNGetMarkingCodeWorkStatusClick);
    btnFNGetKMServerExchangeStatus = makeButton("btnFNGetKMServerExchangeStatus",
                                                GetRes("Получить сост. передачи увед."),
                                                QStringLiteral("FNGetKMServerExchangeStatus"),
                                                &TfmFNKTN2::btnFNGetKMServerExchangeStatusClick);
    btnFNBeginReadNotifications = makeButton("btnFNBeginReadNotifications", GetRes("Начать чтение уведомлений"),
                                             QStringLiteral("FNBeginReadNotifications"),
                                             &TfmFNKTN2::btnFNBeginReadNotificationsClick);
    btnFNReadNotificationBlock = makeButton("btnFNReadNotificationBlock", GetRes("Прочитать блок уведомления"),
                                            QStringLiteral("FNReadNotificationBlock"),
                                            &TfmFNKTN2::btnFNReadNotificationBlockClick);
    // Reads a whole notification and fills the number and CRC fields below.
    btnReadNotification = makeButton("btnReadNotification", GetRes("Прочитать уведомление"),
                                     QStringLiteral("FNReadNotificationBlock"), &TfmFNKTN2::btnReadNotificationClick);

    auto *confirm = new QHBoxLayout;
    right->addLayout(confirm);
    // btnReadNotification fills these two fields, and btnFNConfirmNotificationRead reads them.
    edtNotificationNumber = makeEdit("edtNotificationNumber", 25, QStringLiteral("NotificationNumber"));
    edtCheckSum = makeEdit("edtCheckSum", 25, QStringLiteral("CheckSum"));
    auto *numberLabel = new QLabel(GetRes("№"), this);
    numberLabel->setBuddy(edtNotificationNumber);
    auto *crcLabel = new QLabel(GetRes("CRC"), this);
    crcLabel->setBuddy(edtCheckSum);
    confirm->addWidget(numberLabel);
    confirm->addWidget(edtNotificationNumber, 1);
    confirm->addWidget(crcLabel);
    confirm->addWidget(edtCheckSum, 1);
    btnFNConfirmNotificationRead = new QPushButton(GetRes("Подтвердить выгрузку"), this);
    btnFNConfirmNotificationRead->setObjectName(QStringLiteral("btnFNConfirmNotificationRead"));
    btnFNConfirmNotificationRead->setToolTip(QStringLiteral("FNConfirmNotificationRead"));
    connect(btnFNConfirmNotificationRead, &QPushButton::clicked, this,
            guarded(this, &TfmFNKTN2::btnFNConfirmNotificationReadClick));
    confirm->addWidget(btnFNConfirmNotificationRead);

    auto *note = new QLabel(GetRes("Выгрузка уведомлений на закладке \"Архив ФН\""), this);
    note->setObjectName(QStringLiteral("lblNote"));
    right->addWidget(note);
    right->addStretch(1);

    memResult = NewResultMemo(this);
    memResult->setObjectName(QStringLiteral("memResult"));
    memResult->setMinimumHeight(fontMetrics().height() * 8);
    layout->addWidget(memResult, 1);

    // Sets the first enabled states. With OSU unchecked, the separate-KT box starts disabled, and
    // the quantity controls follow status 1.
    UpdateSeparateKT();
    UpdateQuantityControls();
}

// A refresh updates only the quantity controls, and the separate-KT state follows the OSU box's
// own signal.
void TfmFNKTN2::UpdatePage()
{
    UpdateQuantityControls();
}

int TfmFNKTN2::ItemStatus() const
{
    // Indexes 0 to 5 give statuses 1 to 6, and index 6 gives 7, which becomes 255. An empty
    // combo's -1 would give 0.
    const int status = cbItemStatus->currentIndex() + 1;
    return status == 7 ? 255 : status;
}

void TfmFNKTN2::UpdateQuantityControls()
{
    const int status = ItemStatus();
    // Only statuses 2, 4 and 6 enable the measure, and the fraction box picks quantity or
    // numerator and denominator. For example, status 4 with the fraction box checked enables the
    // measure, numerator and denominator but not the quantity.
    const bool quantity = status == 2 || status == 4 || status == 6;
    const bool fraction = chkDivisionalQuantity->isChecked();
    cbMeasureUnit->setEnabled(quantity);
    edtQuantity->setEnabled(quantity && !fraction);
    edtNumerator->setEnabled(quantity && fraction);
    edtDenominator->setEnabled(quantity && fraction);
}

void TfmFNKTN2::UpdateSeparateKT()
{
    // Unchecking OSU also clears separate KT, so that box is never left checked while disabled.
    const bool osu = chkOSUSign->isChecked();
    if (!osu)
        chkSeparateKT->setChecked(false);
    chkSeparateKT->setEnabled(osu);
}

QString TfmFNKTN2::MarkingTypeText(int MarkingType, int MarkingTypeEx)
{
    // Only the type names are translated.
    const char *name = FindText(RecognisedTypes, MarkingType);
    // An unlisted code gets a translated "unknown type" caption.
    QString text = name ? GetRes(name) : GetRes("Неизвестный тип");
    // Only GS1 Data Matrix gets the subtype after ": ". An unlisted subtype leaves the text empty
    // after the colon.
    if (MarkingType == GS1DataMatrix)
        text += QStringLiteral(": ") + CodeText(GS1Subtypes, MarkingTypeEx, {});
    return text;
}

QString TfmFNKTN2::LocalResultText(int Value)
{
    // Bit 0 means checked and bit 1 means positive. Value 3 gives checked plus positive, value 1
    // gives checked plus negative, and value 0 gives only the not-checked line.
    const bool checked = TestBit(quint32(Value), 0);
    const bool positive = TestBit(quint32(Value), 1);
    QStringList lines;
    lines << BitLine(checked ? "код маркировки проверен фискальным накопителем с использованием ключа проверки КП"
                             : "код маркировки не может быть проверен фискальным накопителем с использованием "
                                  "ключа проверки КП");
    if (positive)
        lines << BitLine("результат проверки КП КМ фискальным накопителем с использованием ключа проверки КП "
                            "положительный");
    else if (checked)
        lines << BitLine("результат проверки КП КМ фискальным накопителем с использованием ключа проверки КП "
                            "отрицательный");
    return lines.join(QStringLiteral("\r\n"));
}

QString TfmFNKTN2::CheckingStatusText(int Value)
{
    QStringList lines;
    // Each of the five bits picks column 0 when set and column 1 when clear. Value 5 (bits 0 and
    // 2) gives set texts for bits 0 and 2 and clear texts for bits 1, 3 and 4.
    for (int bit = 0; bit < 5; ++bit)
        lines << BitLine(CheckingStatusBits[bit][TestBit(quint32(Value), bit) ? 0 : 1]);
    return lines.join(QStringLiteral("\r\n"));
}

void TfmFNKTN2::AddLine(const QString &Line)
{
    // CR LF inside a line makes more lines of the memo.
    QString text = Line;
    // appendPlainText adds one paragraph. Turning CR LF into LF splits joined texts such as
    // LocalResultText into separate memo lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    memResult->appendPlainText(text);
}

void TfmFNKTN2::SetCodeText()
{
    TDriver &d = Driver();
    QString text = memBarcode->toPlainText();
    // CR LF pairs go first, then any lone LF, so a code typed over several lines becomes one
    // string.
    text.remove(QLatin1String("\r\n"));
    text.remove(QLatin1Char('\n'));
    // Hex text goes to the driver as typed, with no separator conversion.
    if (rbHEX->isChecked()) {
        d.setBarcodeHex(text);
        return;
    }
    // Escaped so "<0x1D>" matches literally. It is case-insensitive and built once because it is
    // static.
    static const QRegularExpression separator(QRegularExpression::escape(SeparatorText),
                                              QRegularExpression::CaseInsensitiveOption);
    text.replace(separator, QString(QChar(GroupSeparator)));
    d.setBarCode(text);
}

void TfmFNKTN2::AddCheckingStatus(const QString &Caption)
{
    // Read after the preceding driver step. The number is printed first, then its five decoded
    // bits.
    const int status = Driver().KMServerCheckingStatus();
    AddLine(Caption + QString::number(status));
    AddLine(CheckingStatusText(status));
}

void TfmFNKTN2::AddCheckLines(bool SendButton)
{
    TDriver &d = Driver();
    const int localResult = d.CheckItemLocalResult();
    // A local result of -1 ends the report with no lines at all.
    if (localResult == -1)
        return;
    AddLine(Fixed("Статус локальной проверки    : ") + QString::number(localResult));
    AddLine(LocalResultText(localResult));
    const int localError = d.CheckItemLocalError();
    AddLine(Fixed("Результат локальной проверки : ") + QString::number(localError) + QStringLiteral(", ")
            + CodeText(LocalErrors, localError, UnknownValue()));
    const int type2 = d.MarkingType2();
    AddLine(Fixed("Распознанный тип КМ          : ") + QString::number(type2) + QStringLiteral(", ")
            + CodeText(MarkingTypes2, type2, UnknownValue()));
    const int serverError = d.KMServerErrorCode();
    // A server code of -1 stops after the local-check part.
    if (serverError == -1)
        return;
    AddLine(Fixed("Код ответа ФН на команду онлайн-проверки: ") + QString::number(serverError) + QStringLiteral(", ")
            + CodeText(ServerErrors, serverError, {}));
    // Code 0 prints the checking-status bits and the server's TLV answer in hex. ServerAnswerError
    // prints a reason instead, and any other code prints only its own line.
    if (serverError == 0) {
        AddCheckingStatus(Fixed("Результат проверки КМ        : "));
        AddLine(Fixed("Реквизиты ответа сервера     : ") + d.TLVDataHex());
    } else if (serverError == ServerAnswerError) {
        const int reason = d.KMServerCheckingStatus();
        // The two captions differ only in padding, chosen by SendButton.
        AddLine((SendButton ? Fixed("Причина ошибки               : ") : Fixed("Причина ошибки             : "))
                + QString::number(reason) + QStringLiteral(", ") + CodeText(ErrorReasons, reason, UnknownValue()));
    }
}

void TfmFNKTN2::btnFNSendItemBarcodeClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        // The OSU sign is set before the code text, and SetCodeText then sets the barcode.
        d.setMCOSUSign(chkOSUSign->isChecked());
        SetCodeText();
        if (chkOSUSign->isChecked() && chkSeparateKT->isChecked()) {
            // Only the product identifier; a code it cannot be taken from goes whole.
            try {
                // GetGTIN reads d.BarCode() back, so it sees the text after hex or separator
                // conversion.
                const QString gtin = GetGTIN(d.BarCode());
                if (!gtin.isEmpty())
                    d.setBarCode(gtin);
            } catch (...) {
            }
        }
        // A refused code shows nothing; the information panel has the result.
        if (d.FNSendItemBarcode() != 0)
            return;
        // Runs only after a successful send: the recognised type and subtype, then the same check
        // lines as the Check button with the send-button padding.
        AddLine(Fixed("Распознанный тип КТ: ") + MarkingTypeText(d.MarkingType(), d.MarkingTypeEx()));
        AddCheckLines(true);
    });
}

void TfmFNKTN2::btnFNCheckItemBarcodeClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        const int status = ItemStatus();
        const bool fraction = chkDivisionalQuantity->isChecked();
        // The fields are read before any call of the step.
        const double quantity = fraction ? 1.0 : (status == 2 || status == 4 ? StrToFloat(edtQuantity->text()) : 0);
        // TLV data is cleared first, so statuses other than 2 and 4 send none left over from an
        // earlier step. With the fraction box checked, tag 1023 carries 1.0 and the fraction goes
        // in tag 1291.
        d.setItemStatus(status);
        d.setTLVDataHex(QString());
        // Each GetTagAsTLV result is read from TLVDataHex and appended to the local string, and
        // the driver gets the whole string once it is complete. The order is 2108, then 1023, then
        // optionally the 1291 structure.
        if (status == 2 || status == 4) {
            QString tlv;
            d.setTagNumber(2108);
            d.setTagType(0);
            d.setTagValueInt(cbMeasureUnit->currentData().toInt());
            Check(d.GetTagAsTLV());
            tlv += d.TLVDataHex();
            d.setTagNumber(1023);
            d.setTagType(11);
            d.setTagValueFVLND(quantity);
            Check(d.GetTagAsTLV());
            tlv += d.TLVDataHex();
            if (fraction) {
                // A structure of its own, never inside one a receipt page left open.
                d.setTagID(0);
                d.setTagNumber(1291);
                d.setTagType(8);
                Check(d.FNBeginSTLVTag());
                d.setTagNumber(1293);
                d.setTagType(3);
                d.setTagValueVLN(edtNumerator->text());
                Check(d.FNAddTag());
                d.setTagNumber(1294);
                d.setTagType(3);
                d.setTagValueVLN(edtDenominator->text());
                Check(d.FNAddTag());
                // The FNAddTag calls left the tag number and type at 1294 and 3, so 1291 and 8 are
                // set again before the structure is turned into TLV.
                d.setTagNumber(1291);
                d.setTagType(8);
                Check(d.GetTagAsTLV());
                tlv += d.TLVDataHex();
            }
            d.setTLVDataHex(tlv);
        }
        // The same OSU box that sets the send button's sign decides whether the check runs with
        // OSU.
        d.setMCCheckWithOSU(chkOSUSign->isChecked());
        // The code goes to the driver last, after the TLV data and flags.
        SetCodeText();
        Check(d.FNCheckItemBarcode());
        AddCheckLines(false);
    });
}

void TfmFNKTN2::btnFNAcceptMarkingCodeClick()
{
    Framed(memResult, [this] {
        // After accepting, the saved checking status is read back and decoded bit by bit.
        Check(Driver().FNAcceptMakringCode());
        AddCheckingStatus(Fixed("Сохраненный результат проверки КМ: "));
    });
}

void TfmFNKTN2::btnFNDeclineMarkingCodeClick()
{
    Framed(memResult, [this] {
        // After declining, the saved checking status is read back and decoded bit by bit.
        Check(Driver().FNDeclineMarkingCode());
        AddCheckingStatus(Fixed("Сохраненный результат проверки КМ: "));
    });
}

void TfmFNKTN2::btnFNMarkingClearBufferClick()
{
    // This step writes nothing to the memo itself.
    Framed(memResult, [] { Check(Driver().FNMarkingClearBuffer()); });
}

void TfmFNKTN2::btnFNGetMarkingCodeWorkStatusClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        // Each state code is printed as a number followed by its table text. The flags and counts
        // are printed as plain numbers.
        Check(d.FNGetMarkingCodeWorkStatus());
        AddLine(Fixed("Состояние проверки КМ               : ") + QString::number(d.MCCheckStatus())
                + QStringLiteral(", ") + CodeText(CheckStates, d.MCCheckStatus(), UnknownValue()));
        AddLine(Fixed("Сост. по форм. уведомления          : ") + QString::number(d.MCNotificationStatus())
                + QStringLiteral(", ") + CodeText(NotificationStates, d.MCNotificationStatus(), UnknownValue()));
        AddLine(Fixed("Флаги разрешения команд работы с КМ : ") + QString::number(d.MCCommandFlags()));
        AddLine(Fixed("Кол-во сохр. результатов проверки КМ: ") + QString::number(d.MCCheckResultSavedCount()));
        AddLine(Fixed("Кол-во КМ, вкл. в уведомление о реализации: ") + QString::number(d.MCRealizationCount()));
        AddLine(Fixed("Заполнение области хранения уведомлений   : ") + QString::number(d.MCStorageSize())
                + QStringLiteral(", ") + CodeText(StorageSizes, d.MCStorageSize(), UnknownValue()));
        AddLine(Fixed("Количество уведомлений в очереди: ") + QString::number(d.MessageCount()));
    });
}

void TfmFNKTN2::btnFNGetKMServerExchangeStatusClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        Check(d.FNGetKMServerExchangeStatus());
        AddLine(Fixed("Состояние передачи уведомлений   : ") + QString::number(d.MessageState())
                + QStringLiteral(", ") + CodeText(MessageStates, d.MessageState(), UnknownValue()));
        AddLine(Fixed("Количество уведомлений в очереди : ") + QString::number(d.MessageCount()));
        AddLine(Fixed("Номер текущего уведомления       : ") + QString::number(d.MessageNumber()));
        const QDateTime date = d.Date();
        const QDateTime time = d.Time();
        // A zero date-time means every notification has a receipt. Otherwise an invalid half is
        // filled with 1899-12-30 or midnight, so an invalid date with a 10:15 time prints
        // 30.12.1899 10:15.
        if (!IsZeroDateTime(date, time)) {
            const QDate day = date.isValid() ? date.date() : QDate(1899, 12, 30);
            const QTime clock = time.isValid() ? time.time() : QTime(0, 0);
            AddLine(Fixed("Дата и время текущего уведомления: ")
                    + QLocale().toString(QDateTime(day, clock), QLocale::ShortFormat));
        } else {
            AddLine(Fixed("Дата и время текущего уведомления: на все уведомления получена квитанция"));
        }
        // FreeMemorySize is printed as a number with a percent sign.
        AddLine(Fixed("Заполн. обл. хранения уведомлений  : ") + QString::number(d.FreeMemorySize())
                + QLatin1Char('%'));
    });
}

void TfmFNKTN2::btnFNBeginReadNotificationsClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        // Starts a read and shows the count, the first notification's number and its size.
        Check(d.FNBeginReadNotifications());
        AddLine(Fixed("Количество уведомлений    : ") + QString::number(d.NotificationCount()));
        AddLine(Fixed("Номер первого уведомления : ") + QString::number(d.NotificationNumber()));
        AddLine(Fixed("Размер первого уведомления: ") + QString::number(d.NotificationSize()));
    });
}

void TfmFNKTN2::btnFNReadNotificationBlockClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        Check(d.FNReadNotificationBlock());
        AddLine(Fixed("Номер текущего уведомления   : ") + QString::number(d.NotificationNumber()));
        AddLine(Fixed("Смещение текущего уведомления: ") + QString::number(d.DataOffset()));
        AddLine(Fixed("Размер текущего уведомления  : ") + QString::number(d.NotificationSize()));
        AddLine(Fixed("Блок данных                  : "));
        // The block's bytes are shown as hex on one memo line.
        AddLine(StrToHex(d.DataBlock()));
    });
}

void TfmFNKTN2::btnReadNotificationClick()
{
    Framed(memResult, [this] {
        // If ReadWholeNotification returns false, the number and CRC stay 0 and the data stays
        // empty, and those values are both printed and copied into the fields.
        int number = 0;
        QByteArray data;
        int crc = 0;
        if (ReadWholeNotification(Driver(), number, data)) {
            // The notification's own check sum (its bytes 3 and 4) is left out.
            TNotification notification;
            notification.SetData(data);
            // TNotification works out the CRC from the whole data just read.
            crc = notification.GetCRC();
        }
        AddLine(Fixed("Уведомление: ") + QString::number(number));
        AddLine(Fixed("CRC: ") + QString::number(crc));
        AddLine(Fixed("Данные:"));
        AddLine(StrToHex(data));
        // Fills the confirm fields, so reading and then confirming needs no typing.
        edtNotificationNumber->setText(QString::number(number));
        edtCheckSum->setText(QString::number(crc));
    });
}

void TfmFNKTN2::btnFNConfirmNotificationReadClick()
{
    Framed(memResult, [this] {
        TDriver &d = Driver();
        // StrToInt parses both fields, and the number and check sum are set before
        // FNConfirmNotificationRead.
        const int number = StrToInt(edtNotificationNumber->text());
        const int crc = StrToInt(edtCheckSum->text());
        d.setNotificationNumber(number);
        d.setCheckSum(crc);
        Check(d.FNConfirmNotificationRead());
    });
}
