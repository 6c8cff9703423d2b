/*
 * Builds a scrolling form of sections whose fields are pushed to the fiscal storage as receipt
 * attributes through the shared driver. Each button handler runs inside Framed: it fills driver
 * properties from the form and calls a send method, checking its result. The ФФД 1.2 sections
 * build a structured tag: open it with BeginSTLVTag, add each field whose box is checked, then
 * send it under the same tag number. The cashless section has CashlessBlockCount blocks, linked to
 * their edits by numeric "tag" properties. They are checked by ValidateCashless before any driver
 * call, and sent as a tree of nested tag identifiers.
 */
#include "fmuFNCheckAttributes.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "ScrollBox.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untUtil.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The selected index is sent as the value of tag 1173, so the order must match the numbers in
// front of the texts; index 1 is the only one that enables the prescription number.
const char *const CorrectionTypes[] = {
    N_("0. Cамостоятельно "),
    N_("1. По предписанию"),
};

// The number before the first dot of each untranslated text becomes the item's data and is what
// goes out as tag 1245, so translating the caption cannot change the code; for example "21.
// Паспорт ..." stores 21.
const char *const CustomerDocumentTypes[] = {
    N_("21. Паспорт гражданина Российской Федерации"),
    N_("22. Паспорт гражданина Российской Федерации, дипломатический паспорт, служебный паспорт, удостоверяющие "
       "личность гражданина Российской Федерации за пределами Российской Федерации"),
    N_("26. Временное удостоверение личности гражданина Российской Федерации, выдаваемое на период оформления "
       "паспорта гражданина Российской Федерации"),
    N_("27. Свидетельство о рождении гражданина Российской Федерации (для граждан Российской Федерации в возрасте "
       "до 14 лет)"),
    N_("28. Иные документы, признаваемые документами, удостоверяющими личность гражданина Российской Федерации в "
       "соответствии с законодательством Российской Федерации"),
    N_("31. Паспорт иностранного гражданина"),
    N_("32. Иные документы, признаваемые документами, удостоверяющими личность иностранного гражданина в "
       "соответствии с законодательством Российской Федерации и международным договором Российской Федерации"),
    N_("33. Документ, выданный иностранным государством и признаваемый в соответствии с международным договором "
       "Российской Федерации в качестве документа, удостоверяющего личность лица без гражданства."),
    N_("34. Вид на жительство (для лиц без гражданства)"),
    N_("35. Разрешение на временное проживание (для лиц без гражданства)"),
    N_("36. Свидетельство о рассмотрении ходатайства о признании лица без гражданства беженцем на территории "
       "Российской Федерации по существу"),
    N_("37. Удостоверение беженца"),
    N_("38. Иные документы, признаваемые документами, удостоверяющими личность лиц без гражданства в соответствии с "
       "законодательством Российской Федерации и международным договором Российской Федерации"),
    N_("40. Документ, удостоверяющий личность лица, не имеющего действительного документа, удостоверяющего "
       "личность, на период рассмотрения заявления о признании гражданином Российской Федерации или о приеме в "
       "гражданство Российской Федерации"),
};

// The system administrator's factory password.
constexpr int DefaultSysAdminPassword = 57;

// Container tags: each is opened with BeginSTLVTag and closed by the send call with the same
// number.
constexpr int TagCustomerData = 1256;
constexpr int TagOperationAttribute = 1270;
constexpr int TagCheckIndustryAttribute = 1261;
constexpr int TagItemIndustryAttribute = 1260;
// 1234 is the outer list; each checked payment is a 1235 structure nested inside it.
constexpr int TagCashlessPayments = 1234;
constexpr int TagCashlessPayment = 1235;
// The largest value six bytes hold: 2^48 − 1 = 281474976710655 kopecks, matching the six-byte
// length given to tag 1082.
constexpr qint64 MaxVLN6 = (qint64(1) << 48) - 1;

// A fixed pattern independent of the locale, used for the dates that go out as strings (1243,
// 1263): day 5 of month 3 becomes "05.03." followed by the four-digit year.
QString DateText(const QDate &Date)
{
    return Date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The text without the blanks and control characters around it.
QString TrimControls(const QString &Text)
{
    // Compares UTF-16 code units with the space, so tabs, line breaks and spaces are cut but a
    // non-breaking space (U+00A0) is kept; "\t12 \r\n" gives "12".
    qsizetype begin = 0, end = Text.size();
    while (begin < end && Text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && Text[end - 1].unicode() <= u' ')
        --end;
    return Text.mid(begin, end - begin);
}

// The block caption without its colon, used to name the failing block in validation messages.
QString BlockName(int Number)
{
    return GetRes("Оплата безналичными %1").arg(Number);
}

} // namespace

TfmFNCheckAttributes::TfmFNCheckAttributes(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFNCheckAttributes"));
    setWindowTitle(GetRes("Атрибуты чека"));

    // The sections sit in a resizable scroll box with no frame or margins, so the page scrolls
    // when its window is smaller than the form.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollBox = new TScrollBox(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    outer->addWidget(ScrollBox);
    auto *content = new QWidget(ScrollBox);
    content->setObjectName(QStringLiteral("ScrollBoxContent"));
    ScrollBox->setWidget(content);
    auto *layout = new QVBoxLayout(content);

    // Each section: a grid of label, editor and (where the field may be left out) its box, then
    // its buttons.
    auto newGrid = [&](const QString &caption) {
        // An empty caption puts the grid straight into the page's layout; otherwise it goes into a
        // captioned group box. The parent and host returned let the section's buttons go below the
        // grid in the same place.
        QWidget *parent = content;
        QVBoxLayout *host = layout;
        if (!caption.isEmpty()) {
            auto *group = new QGroupBox(caption, content);
            host = new QVBoxLayout(group);
            layout->addWidget(group);
            parent = group;
        }
        auto *grid = new QGridLayout;
        grid->setColumnStretch(1, 1);
        host->addLayout(grid);
        return std::make_pair(grid, std::make_pair(parent, host));
    };
    auto addRow = [](QGridLayout *grid, QWidget *parent, const QString &caption, QWidget *editor,
                     QCheckBox **box = nullptr, const char *boxName = nullptr) {
        // Each call appends a new row. The optional box starts checked, so every optional field is
        // sent until it is cleared. The label is returned so the cashless blocks can tag it along
        // with the editor.
        const int row = grid->rowCount();
        auto *label = new QLabel(caption, parent);
        label->setBuddy(editor);
        grid->addWidget(label, row, 0);
        grid->addWidget(editor, row, 1);
        if (box) {
            *box = new QCheckBox(parent);
            (*box)->setObjectName(QLatin1String(boxName));
            (*box)->setChecked(true);
            grid->addWidget(*box, row, 2);
        }
        return label;
    };
    auto makeEdit = [](QWidget *parent, const char *name, const QString &text, int limit, const QString &hint) {
        // A limit of 0 leaves QLineEdit's own maximum length. The hint becomes the tooltip, mostly
        // the driver property or tag number the field feeds.
        auto *edit = new QLineEdit(text, parent);
        edit->setObjectName(QLatin1String(name));
        if (limit > 0)
            edit->setMaxLength(limit);
        edit->setToolTip(hint);
        return edit;
    };
    auto makeDate = [](QWidget *parent, const char *name) {
        // Starts at today's date.
        auto *date = new QDateEdit(QDate::currentDate(), parent);
        date->setObjectName(QLatin1String(name));
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return date;
    };
    auto makeButton = [this](QWidget *parent, QVBoxLayout *host, const char *name, const QString &caption,
                             const QString &hint, void (TfmFNCheckAttributes::*handler)()) {
        // Handlers are connected through guarded. Each button gets its own row with a stretch
        // after it, so it stays at its natural width on the left.
        auto *button = new QPushButton(caption, parent);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(hint);
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch(1);
        host->addLayout(row);
        return button;
    };

    {
        auto [grid, where] = newGrid({});
        auto [parent, host] = where;
        edtCustomerEmail = makeEdit(parent, "edtCustomerEmail", QStringLiteral("+79001234567"), 0,
                                    QStringLiteral("CustomerEmail"));
        addRow(grid, parent, GetRes("E-mail или Тел. покупателя:"), edtCustomerEmail);
        btnSendCustomerEmail = makeButton(parent, host, "btnSendCustomerEmail",
                                          GetRes("Передать e-mail (тел.) покупателя"),
                                          QStringLiteral("FNSendCustomerEmail"),
                                          &TfmFNCheckAttributes::btnSendCustomerEmailClick);
    }
    {
        auto [grid, where] = newGrid({});
        auto [parent, host] = where;
        edtSenderEmail = makeEdit(parent, "edtSenderEmail", QStringLiteral("shop@example.ru"), 0,
                                  QStringLiteral("EmailAddress"));
        addRow(grid, parent, GetRes("E-mail отправителя:"), edtSenderEmail);
        btnSendSenderEmail = makeButton(parent, host, "btnSendSenderEmail", GetRes("Передать e-mail отправителя"),
                                        QStringLiteral("FNSendSenderEmail"),
                                        &TfmFNCheckAttributes::btnSendSenderEmailClick);
    }
    {
        auto [grid, where] = newGrid({});
        auto [parent, host] = where;
        edtUserAttributeName = makeEdit(parent, "edtUserAttributeName", {}, 64, QStringLiteral("UserAttributeName"));
        addRow(grid, parent, GetRes("Имя доп. реквизита пользователя:"), edtUserAttributeName);
        edtUserAttributeValue =
            makeEdit(parent, "edtUserAttributeValue", {}, 256, QStringLiteral("UserAttributeValue"));
        addRow(grid, parent, GetRes("Значение доп. реквизита пользователя:"), edtUserAttributeValue);
        btnSendUserAttribute = makeButton(parent, host, "btnSendUserAttribute",
                                          GetRes("Передать доп. реквизит пользователя"),
                                          QStringLiteral("FNSendUserAttribute"),
                                          &TfmFNCheckAttributes::btnSendUserAttributeClick);
    }
    {
        auto [grid, where] = newGrid(GetRes("Атрибуты чека коррекции"));
        auto [parent, host] = where;
        cbCorrectionType = new QComboBox(parent);
        cbCorrectionType->setObjectName(QStringLiteral("cbCorrectionType"));
        for (const char *text : CorrectionTypes)
            cbCorrectionType->addItem(GetRes(text));
        cbCorrectionType->setCurrentIndex(0);
        // Re-running UpdatePage keeps the prescription number editable only for type 1, the only
        // case in which it is sent.
        connect(cbCorrectionType, &QComboBox::currentIndexChanged, this, guarded([this] { UpdatePage(); }));
        addRow(grid, parent, GetRes("Тип коррекции:"), cbCorrectionType);
        edtDocNumber = makeEdit(parent, "edtDocNumber", QStringLiteral("0"), 32, {});
        addRow(grid, parent, GetRes("Номер предписания налог. органа:"), edtDocNumber);
        dtpDate = makeDate(parent, "dtpDate");
        addRow(grid, parent, GetRes("Дата док-та основания корр.:"), dtpDate);
        btnSendCorrectionData = makeButton(parent, host, "btnSendCorrectionData", GetRes("Передать данные коррекции"),
                                           QStringLiteral("FNSendTag"),
                                           &TfmFNCheckAttributes::btnSendCorrectionDataClick);
    }
    {
        auto [grid, where] = newGrid(GetRes("Сведения о покупателе (ФФД 1.2)"));
        auto [parent, host] = where;
        edtCustomer = makeEdit(parent, "edtCustomer", {}, 256, QStringLiteral("1227"));
        addRow(grid, parent, GetRes("Покупатель:"), edtCustomer, &chkCustomer, "chkCustomer");
        edtCustomerINN = makeEdit(parent, "edtCustomerINN", {}, 12, QStringLiteral("1228"));
        addRow(grid, parent, GetRes("ИНН покупателя:"), edtCustomerINN, &chkCustomerINN, "chkCustomerINN");
        edtCustomerAddress = makeEdit(parent, "edtCustomerAddress", {}, 256, QStringLiteral("1254"));
        addRow(grid, parent, GetRes("Адрес покупателя:"), edtCustomerAddress, &chkCustomerAddress,
               "chkCustomerAddress");
        dtCustomerBirthday = makeDate(parent, "dtCustomerBirthday");
        dtCustomerBirthday->setToolTip(QStringLiteral("1243"));
        addRow(grid, parent, GetRes("Д.р.. покупателя:"), dtCustomerBirthday, &chkCustomerBirthday,
               "chkCustomerBirthday");
        edtCustomerOrigin = makeEdit(parent, "edtCustomerOrigin", QStringLiteral("643"), 3,
                                     GetRes("Код страны происхождения (до 3-х цифр)"));
        addRow(grid, parent, GetRes("Гражданство:"), edtCustomerOrigin, &chkCustomerOrigin, "chkCustomerOrigin");
        cbCustomerDocumentType = new QComboBox(parent);
        cbCustomerDocumentType->setObjectName(QStringLiteral("cbCustomerDocumentType"));
        cbCustomerDocumentType->setToolTip(QStringLiteral("1245"));
        for (const char *text : CustomerDocumentTypes)
            cbCustomerDocumentType->addItem(GetRes(text), QString::fromUtf8(text).section(QLatin1Char('.'), 0, 0).toInt());
        cbCustomerDocumentType->setCurrentIndex(0);
        // The long texts need the wide list; the box itself keeps the column's width.
        cbCustomerDocumentType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cbCustomerDocumentType->setMinimumContentsLength(10);
        // Only the drop-down list is widened to 1600 pixels, so the full document names are
        // readable while the box keeps its compact minimum.
        cbCustomerDocumentType->view()->setMinimumWidth(1600);
        addRow(grid, parent, GetRes("Вид док-та, удост. личность:"), cbCustomerDocumentType,
               &chkCustomerDocumentType, "chkCustomerDocumentType");
        edtCustomerDocumentData = makeEdit(parent, "edtCustomerDocumentData", {}, 64, QStringLiteral("1246"));
        addRow(grid, parent, GetRes("Данные док-та, удост. личность:"), edtCustomerDocumentData,
               &chkCustomerDocumentData, "chkCustomerDocumentData");
        btnSendCustomerData = makeButton(parent, host, "btnSendCustomerData", GetRes("Передать сведения о покупателе"),
                                         QStringLiteral("1256"), &TfmFNCheckAttributes::btnSendCustomerDataClick);
    }
    {
        auto [grid, where] = newGrid(GetRes("Операционный реквизит чека (ФФД 1.2)"));
        auto [parent, host] = where;
        // Three characters still allow values up to 999, so the click handler checks the 0..255
        // range.
        edtOperationID = makeEdit(parent, "edtOperationID", QStringLiteral("0"), 3, QStringLiteral("1271"));
        addRow(grid, parent, GetRes("Ид. операции:"), edtOperationID, &chkOperationID, "chkOperationID");
        edtOperationData = makeEdit(parent, "edtOperationData", {}, 64, QStringLiteral("1272"));
        addRow(grid, parent, GetRes("Данные операции:"), edtOperationData, &chkOperationData, "chkOperationData");
        dtOperationDate = makeDate(parent, "dtOperationDate");
        dtOperationDate->setToolTip(QStringLiteral("1273"));
        dtOperationTime = new QTimeEdit(QTime::currentTime(), parent);
        dtOperationTime->setObjectName(QStringLiteral("dtOperationTime"));
        dtOperationTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        dtOperationTime->setToolTip(QStringLiteral("1273"));
        // Date and time share one cell and one box, because both go out together as the single tag
        // 1273.
        auto *dateTime = new QWidget(parent);
        auto *pair = new QHBoxLayout(dateTime);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->addWidget(dtOperationDate, 1);
        pair->addWidget(dtOperationTime, 1);
        addRow(grid, parent, GetRes("Дата, время операции:"), dateTime, &chkOperationDateTime, "chkOperationDateTime");
        btnSendOperationAttribute = makeButton(parent, host, "btnSendOperationAttribute",
                                               GetRes("Передать операционный реквизит"), QStringLiteral("1270"),
                                               &TfmFNCheckAttributes::btnSendOperationAttributeClick);
    }
    {
        auto [grid, where] = newGrid(GetRes("Отраслевой реквизит (ФФД 1.2)"));
        auto [parent, host] = where;
        edtFOIV = makeEdit(parent, "edtFOIV", QStringLiteral("001"), 3, QStringLiteral("1262"));
        addRow(grid, parent, GetRes("Ид. ФОИВ:"), edtFOIV, &chkFOIV, "chkFOIV");
        edtIndustryDocNumber = makeEdit(parent, "edtIndustryDocNumber", {}, 32, QStringLiteral("1264"));
        addRow(grid, parent, GetRes("№ док-та основания:"), edtIndustryDocNumber, &chkIndustryDocNumber,
               "chkIndustryDocNumber");
        edtIndustryReqValue = makeEdit(parent, "edtIndustryReqValue", {}, 256, QStringLiteral("1265"));
        addRow(grid, parent, GetRes("Значение отрасл. рекв:"), edtIndustryReqValue, &chkIndustryReqValue,
               "chkIndustryReqValue");
        dtIndustryDocDate = makeDate(parent, "dtIndustryDocDate");
        dtIndustryDocDate->setToolTip(QStringLiteral("1263"));
        addRow(grid, parent, GetRes("Дата док-та основан.:"), dtIndustryDocDate, &chkIndustryDocDate,
               "chkIndustryDocDate");
        btnSendCheckIndustryAttribute = makeButton(parent, host, "btnSendCheckIndustryAttribute",
                                                   GetRes("Передать рекв. чека"), QStringLiteral("1261"),
                                                   &TfmFNCheckAttributes::btnSendCheckIndustryAttributeClick);
        btnSendItemIndustryAttribute = makeButton(parent, host, "btnSendItemIndustryAttribute",
                                                  GetRes("Передать рекв. предмета расчета"), QStringLiteral("1260"),
                                                  &TfmFNCheckAttributes::btnSendItemIndustryAttributeClick);
    }
    {
        auto [grid, where] = newGrid(GetRes("Сведения обо всех оплатах по чеку безнал (тег 1234):"));
        auto [parent, host] = where;
        // Block n gets the box tag CashlessBoxTag + n, and its edits and labels get
        // CashlessGroupTag + n; chkCashlessClick maps one to the other. Boxes start unchecked and
        // edits start disabled, so the two agree from the start.
        for (int n = 1; n <= CashlessBlockCount; ++n) {
            TCashlessBlock block;
            block.Box = new QCheckBox(GetRes("Оплата безналичными %1:").arg(n), parent);
            block.Box->setObjectName(QStringLiteral("chkCashless%1").arg(n));
            block.Box->setProperty("tag", CashlessBoxTag + n);
            QCheckBox *box = block.Box;
            // Toggled also follows the stored state restored at start, not only clicks.
            connect(box, &QCheckBox::toggled, this, guarded([this, box] { chkCashlessClick(box); }));
            grid->addWidget(block.Box, grid->rowCount(), 0, 1, 3);
            auto addEdit = [&](const char *name, const QString &text, int limit, const QString &caption) {
                auto *edit = makeEdit(parent, name, text, limit, {});
                // The block number is appended to the name, so block 2's sum field is
                // "edtCashlessSumm2" and each block's widgets have distinct names.
                edit->setObjectName(QLatin1String(name) + QString::number(n));
                QLabel *label = addRow(grid, parent, caption, edit);
                for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(label)}) {
                    w->setProperty("tag", CashlessGroupTag + n);
                    w->setEnabled(false);
                }
                return edit;
            };
            block.Summ = addEdit("edtCashlessSumm", QStringLiteral("0"), 0, GetRes("Сумма оплаты, руб.:"));
            block.Summ->setToolTip(QStringLiteral("1082"));
            block.Method = addEdit("edtCashlessMethod", QStringLiteral("1"), 0, GetRes("Признак способа оплаты:"));
            block.Method->setToolTip(QStringLiteral("1236"));
            block.IDs = addEdit("edtCashlessIDs", {}, 256, GetRes("Идентификаторы оплаты:"));
            block.IDs->setToolTip(QStringLiteral("1237"));
            block.Info = addEdit("edtCashlessInfo", {}, 256, GetRes("Дополнительные сведения:"));
            block.Info->setToolTip(QStringLiteral("1238"));
            Cashless.append(block);
        }
        btnSendCashlessPayments = makeButton(parent, host, "btnSendCashlessPayments",
                                             GetRes("Передать сведения обо всех оплатах по чеку безнал."),
                                             QStringLiteral("1234"),
                                             &TfmFNCheckAttributes::btnSendCashlessPaymentsClick);
    }
    {
        auto *group = new QGroupBox(GetRes("Признак расчета в интернет (тег 1125)"), content);
        auto *host = new QVBoxLayout(group);
        layout->addWidget(group);
        btnSendInternetSign = makeButton(group, host, "btnSendInternetSign",
                                         GetRes("Передать признак расчета в интернет"), QStringLiteral("FNSendTag"),
                                         &TfmFNCheckAttributes::btnSendInternetSignClick);
    }
    layout->addStretch(1);

    // Starting state: correction type 0 leaves the prescription number disabled, and with no block
    // checked the payments button is disabled.
    UpdatePage();
    UpdateCashlessButton();
}

void TfmFNCheckAttributes::UpdatePage()
{
    // Only "По предписанию" (index 1) needs the prescription number.
    edtDocNumber->setEnabled(cbCorrectionType->currentIndex() == 1);
}

void TfmFNCheckAttributes::UpdateCashlessButton()
{
    // The button is usable only while at least one block is checked; with none checked there is
    // nothing to send.
    const bool any = std::any_of(Cashless.cbegin(), Cashless.cend(),
                                 [](const TCashlessBlock &b) { return b.Box->isChecked(); });
    btnSendCashlessPayments->setEnabled(any);
}

void TfmFNCheckAttributes::EnableButtons(bool Value)
{
    TPage::EnableButtons(Value);
    // Enabling every button would also enable the payments' one with no block checked.
    if (Value)
        UpdateCashlessButton();
}

void TfmFNCheckAttributes::chkCashlessClick(QCheckBox *Box)
{
    // A box tagged outside CashlessBoxTag+1..CashlessBoxTag+CashlessBlockCount is ignored. For
    // block 2 the box tag CashlessBoxTag + 2 maps to group CashlessGroupTag + 2. Every descendant
    // widget with that tag is then enabled or disabled with the box.
    const int tag = Box->property("tag").toInt();
    if (tag <= CashlessBoxTag || tag > CashlessBoxTag + CashlessBlockCount)
        return;
    const int group = tag - CashlessBoxTag + CashlessGroupTag;
    UpdateCashlessButton();
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->property("tag").toInt() == group)
            w->setEnabled(Box->isChecked());
    }
}

void TfmFNCheckAttributes::btnSendCustomerEmailClick()
{
    // Each simple send stores the field in a driver property first, because the send call takes no
    // arguments and reads that property.
    Framed([this] {
        TDriver &d = Driver();
        d.setCustomerEmail(edtCustomerEmail->text());
        Check(d.FNSendCustomerEmail());
    });
}

void TfmFNCheckAttributes::btnSendSenderEmailClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setEmailAddress(edtSenderEmail->text());
        Check(d.FNSendSenderEmail());
    });
}

void TfmFNCheckAttributes::btnSendUserAttributeClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setUserAttributeName(edtUserAttributeName->text());
        d.setUserAttributeValue(edtUserAttributeValue->text());
        Check(d.FNSendUserAttribute());
    });
}

void TfmFNCheckAttributes::btnSendCorrectionDataClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // Tag 1173 goes first as a one-byte value equal to the index. The prescription number 1179
        // follows only for type 1, and the base document date 1178 last, at local midnight of the
        // chosen day.
        const int type = cbCorrectionType->currentIndex();
        d.setTagNumber(1173);
        d.setTagType(0);
        d.setTagValueInt(type);
        Check(d.FNSendTag());
        if (type == 1)
            d.SendTagStr(1179, edtDocNumber->text());
        d.SendTagUnixTime(1178, QDateTime(dtpDate->date(), QTime(0, 0)));
    });
}

void TfmFNCheckAttributes::btnSendCustomerDataClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // Fields are added in tag-number order (1227, 1228, 1243, 1244, 1245, 1246, 1254), not in
        // form order. With every box cleared, the structure is opened and sent with no fields.
        d.BeginSTLVTag(TagCustomerData);
        if (chkCustomer->isChecked())
            d.AddTagStr(1227, edtCustomer->text());
        if (chkCustomerINN->isChecked())
            d.AddTagStr(1228, edtCustomerINN->text());
        if (chkCustomerBirthday->isChecked())
            d.AddTagStr(1243, DateText(dtCustomerBirthday->date()));
        if (chkCustomerOrigin->isChecked())
            d.AddTagStr(1244, edtCustomerOrigin->text());
        // Sends the stored document code as a string, for example "21", not the caption.
        if (chkCustomerDocumentType->isChecked())
            d.AddTagStr(1245, QString::number(cbCustomerDocumentType->currentData().toInt()));
        if (chkCustomerDocumentData->isChecked())
            d.AddTagStr(1246, edtCustomerDocumentData->text());
        if (chkCustomerAddress->isChecked())
            d.AddTagStr(1254, edtCustomerAddress->text());
        d.SendSTLVTag(TagCustomerData);
    });
}

void TfmFNCheckAttributes::btnSendOperationAttributeClick()
{
    Framed([this] {
        // The identifier is one byte: a larger one would reach the device as another number.
        int id = 0;
        // Checked before BeginSTLVTag, so a bad identifier throws before anything is opened on the
        // driver.
        if (chkOperationID->isChecked()) {
            id = StrToInt(edtOperationID->text());
            if (id < 0 || id > 255)
                throw EConvertError(FieldError(GetRes("Ид. операции")));
        }
        TDriver &d = Driver();
        d.BeginSTLVTag(TagOperationAttribute);
        if (chkOperationID->isChecked())
            d.AddTagByte(1271, quint8(id));
        if (chkOperationData->isChecked())
            d.AddTagStr(1272, edtOperationData->text());
        // The chosen date and time are combined as local time into one Unix time value.
        if (chkOperationDateTime->isChecked())
            d.AddTagUnixTime(1273, QDateTime(dtOperationDate->date(), dtOperationTime->time()));
        d.SendSTLVTag(TagOperationAttribute);
    });
}

void TfmFNCheckAttributes::AddIndustryTags(bool Send)
{
    // Send false adds each checked field to the structure the caller opened. Send true sends each
    // field as its own tag through SendTagStrOperation. Either way the order is 1262, 1263, 1264,
    // 1265.
    TDriver &d = Driver();
    const auto put = [&](int tag, const QString &text) {
        if (Send)
            d.SendTagStrOperation(tag, text);
        else
            d.AddTagStr(tag, text);
    };
    if (chkFOIV->isChecked())
        put(1262, edtFOIV->text());
    if (chkIndustryDocDate->isChecked())
        put(1263, DateText(dtIndustryDocDate->date()));
    if (chkIndustryDocNumber->isChecked())
        put(1264, edtIndustryDocNumber->text());
    if (chkIndustryReqValue->isChecked())
        put(1265, edtIndustryReqValue->text());
}

void TfmFNCheckAttributes::btnSendCheckIndustryAttributeClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The receipt-level industry attribute is always sent as a 1261 structure.
        d.BeginSTLVTag(TagCheckIndustryAttribute);
        AddIndustryTags(false);
        d.SendSTLVTag(TagCheckIndustryAttribute);
    });
}

void TfmFNCheckAttributes::btnSendItemIndustryAttributeClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // When CapDervalis reports true, the item-level fields are wrapped in a 1260 structure and
        // sent with SendSTLVTagOperation. Otherwise each field goes out separately and no 1260
        // structure is built.
        if (d.CapDervalis()) {
            d.BeginSTLVTag(TagItemIndustryAttribute);
            AddIndustryTags(false);
            d.SendSTLVTagOperation(TagItemIndustryAttribute);
        } else {
            AddIndustryTags(true);
        }
    });
}

QList<TfmFNCheckAttributes::TCashlessPayment> TfmFNCheckAttributes::ValidateCashless()
{
    // The error is cleared first, so a message from an earlier attempt does not outlive a
    // successful one. The first bad block stores its message and throws, so later blocks are not
    // examined.
    FCashlessError.clear();
    QList<TCashlessPayment> payments;
    const auto refuse = [this](const QString &error) {
        FCashlessError = error;
        throw Exception(GetRes("Ошибка в параметрах:") + QStringLiteral("\r\n") + error);
    };
    for (int i = 0; i < Cashless.size(); ++i) {
        const TCashlessBlock &block = Cashless[i];
        // Unchecked blocks are skipped; with none checked the list comes back empty.
        if (!block.Box->isChecked())
            continue;
        const int n = i + 1;
        TCashlessPayment payment;
        // Cut off after the kopecks on the decimal digits, whatever the locale: a binary
        // fraction would lose one (0.29), rounding would add one (0.999). The field holds six bytes.
        bool negative = false;
        const std::optional<qint64> kopecks = TruncToHundredths(block.Summ->text(), &negative);
        // Rejected when the text is not a number, is negative, or is larger than six bytes can
        // hold; 0 is accepted.
        if (!kopecks || negative || *kopecks > MaxVLN6)
            refuse(GetRes("Неверно указана сумма в блоке \"%1\"").arg(BlockName(n)));
        payment.Kopecks = *kopecks;
        const int method = StrToInt(block.Method->text());
        if (method < 0 || method > 255)
            refuse(GetRes("Признак способа оплаты в блоке \"%1\" имеет недопустимое значение. [0..255]")
                       .arg(BlockName(n)));
        payment.Method = method;
        // A value of only blanks or control characters counts as missing. When accepted, the text
        // is sent as typed, not trimmed.
        if (TrimControls(block.IDs->text()).isEmpty())
            refuse(GetRes("Не указан идентификатор оплаты в блоке \"%1\"").arg(BlockName(n)));
        payment.IDs = block.IDs->text();
        payment.Info = block.Info->text();
        payments.append(payment);
    }
    return payments;
}

void TfmFNCheckAttributes::btnSendCashlessPaymentsClick()
{
    Framed([this] {
        // Everything is validated before the first driver call, so one bad block means nothing at
        // all is sent.
        const QList<TCashlessPayment> payments = ValidateCashless();
        TDriver &d = Driver();
        // Tag ID 0 opens the outer 1234 at the top level. The identifier the driver leaves in
        // TagID afterwards is kept as the parent of every payment.
        d.setTagID(0);
        d.setTagNumber(TagCashlessPayments);
        Check(d.FNBeginSTLVTag());
        const int outerID = d.TagID();
        // Every part is checked: a payment the device refused must not go out as sent.
        for (const TCashlessPayment &payment : payments) {
            // TagID is set again before each call, so every payment nests under the outer
            // structure and every field under the payment just opened, whatever the previous call
            // left in TagID.
            d.setTagID(outerID);
            d.setTagNumber(TagCashlessPayment);
            Check(d.FNBeginSTLVTag());
            const int paymentID = d.TagID();
            d.setTagID(paymentID);
            d.setTagNumber(1082);
            // Type 3 with length 6 carries the kopecks as a decimal string, for example 1234 as
            // "1234"; type 0 carries the one-byte method; type 7 carries the two text fields.
            d.setTagType(3);
            d.setTagValueVLN(QString::number(payment.Kopecks));
            d.setTagValueLength(6);
            Check(d.FNAddTag());
            d.setTagID(paymentID);
            d.setTagNumber(1236);
            d.setTagType(0);
            d.setTagValueInt(payment.Method);
            Check(d.FNAddTag());
            d.setTagID(paymentID);
            d.setTagNumber(1237);
            d.setTagType(7);
            d.setTagValueStr(payment.IDs);
            Check(d.FNAddTag());
            d.setTagID(paymentID);
            d.setTagNumber(1238);
            d.setTagType(7);
            d.setTagValueStr(payment.Info);
            Check(d.FNAddTag());
        }
        // The outer structure by name, not the last payment's: that one is not the root.
        d.setTagID(outerID);
        d.setTagNumber(TagCashlessPayments);
        Check(d.FNSendSTLVTag());
    });
}

void TfmFNCheckAttributes::btnSendInternetSignClick()
{
    Framed([] {
        TDriver &d = Driver();
        // Stays in the driver after the call.
        d.setPassword(DefaultSysAdminPassword);
        d.setTagNumber(1125);
        d.setTagType(0);
        d.setTagValueInt(1);
        Check(d.FNSendTag());
    });
}
