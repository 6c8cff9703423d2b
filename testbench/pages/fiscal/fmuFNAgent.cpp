/*
 * Builds the agent page and sends its tags through the driver in one of two modes, chosen by the
 * radio buttons. In position mode the sign goes as TagAgentSign bound to the current operation,
 * and the agent fields are gathered into one structured TagAgentData. The supplier's taxpayer
 * number goes on its own, and the supplier fields go into TagSupplierData. In document mode the
 * sign goes as TagAgentSignDocument and each field is sent as a standalone tag. UpdateMode alone
 * enables the item-only controls, and mode switches, page updates and EnableButtons all go through
 * it.
 */
#include "fmuFNAgent.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "StringUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>


namespace {

// Captions of the seven sign boxes; the index is the bit number, so reordering them changes which
// bit each box sets.
const char *const AgentSignCaptions[] = {
    N_("Банк. пл. агент"), N_("Банк. пл. субагент"), N_("Пл. агент"), N_("Пл. субагент"),
    N_("Поверенный"),      N_("Комиссионер"),        N_("Агент"),
};

constexpr int TagAgentSign = 1222;
constexpr int TagAgentSignDocument = 1057;
constexpr int TagAgentData = 1223;
constexpr int TagSupplierData = 1224;
constexpr int TagSupplierINN = 1226;

} // namespace

TfmFNAgent::TfmFNAgent(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFNAgent"));
    setWindowTitle(GetRes("Агент"));

    // The signs and modes above; the agent's data beside the supplier's data, the buttons
    // below the latter, so that the whole page fits the window.
    auto *page = new QVBoxLayout(this);

    auto *signs = new QGridLayout;
    page->addLayout(signs);
    // Seven boxes in rows of three: bit 4 goes to row 1, column 1, and its tooltip shows its
    // value, 16.
    for (int bit = 0; bit < 7; ++bit) {
        auto *box = new QCheckBox(GetRes(AgentSignCaptions[bit]), this);
        box->setObjectName(QStringLiteral("chbAgentSign%1").arg(bit));
        box->setToolTip(QStringLiteral("%1").arg(1 << bit));
        signs->addWidget(box, bit / 3, bit % 3);
        chbAgentSign.append(box);
    }

    auto *modes = new QHBoxLayout;
    page->addLayout(modes);
    rbPosition = new QRadioButton(GetRes("Передавать теги в составе позиции"), this);
    rbPosition->setObjectName(QStringLiteral("rbPosition"));
    rbPosition->setChecked(true);
    rbDocument = new QRadioButton(GetRes("Передавать теги в составе документа"), this);
    rbDocument->setObjectName(QStringLiteral("rbDocument"));
    modes->addWidget(rbPosition);
    modes->addWidget(rbDocument);
    // Either button reruns UpdateMode, so switching modes at once enables or disables the
    // item-only fields.
    connect(rbPosition, &QRadioButton::clicked, this, guarded([this] { UpdateMode(); }));
    connect(rbDocument, &QRadioButton::clicked, this, guarded([this] { UpdateMode(); }));

    // Creates a checked box and an edit on a new row of the grid and writes them into the named
    // members through the reference parameters. It returns the same pair as a TField, so the lists
    // and the named members point at the same widgets. A limit of 0 leaves the edit's default
    // maximum length.
    auto makeField = [this](QGridLayout *grid, int tag, bool multi, const QString &caption, int limit,
                            QCheckBox *&box, QLineEdit *&edit) {
        const int row = grid->rowCount();
        box = new QCheckBox(caption, this);
        box->setObjectName(QStringLiteral("chb%1").arg(tag));
        box->setChecked(true);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edt%1").arg(tag));
        edit->setToolTip(QStringLiteral("%1").arg(tag));
        if (limit > 0)
            edit->setMaxLength(limit);
        grid->addWidget(box, row, 0);
        grid->addWidget(edit, row, 1);
        return TField{tag, multi, box, edit};
    };

    auto *agentGroup = new QGroupBox(GetRes("Данные агента"), this);
    agentGroup->setObjectName(QStringLiteral("gbAgentData"));
    auto *agentGrid = new QGridLayout(agentGroup);
    agentGrid->setColumnStretch(1, 1);
    // The order here is the order in which SendAgentDataPosition and SendAgentDataDocument send
    // the fields.
    FAgentData = {
        makeField(agentGrid, 1075, true, GetRes("Тел. оператора перевода*:"), 0, chb1075, edt1075),
        makeField(agentGrid, 1044, false, GetRes("Опер. плат. агента:"), 24, chb1044, edt1044),
        makeField(agentGrid, 1073, true, GetRes("Тел. плат. агента*:"), 0, chb1073, edt1073),
        makeField(agentGrid, 1074, true, GetRes("Тел. опер. по приему плат.*:"), 0, chb1074, edt1074),
        makeField(agentGrid, 1026, false, GetRes("Наим. операт. перевода:"), 64, chb1026, edt1026),
        makeField(agentGrid, 1005, false, GetRes("Адр. операт. перевода:"), 256, chb1005, edt1005),
        makeField(agentGrid, 1016, false, GetRes("ИНН операт. перевода:"), 12, chb1016, edt1016),
    };
    auto *columns = new QHBoxLayout;
    page->addLayout(columns);
    columns->addWidget(agentGroup, 1, Qt::AlignTop);
    auto *right = new QVBoxLayout;
    columns->addLayout(right, 1);

    auto *supplierGroup = new QGroupBox(GetRes("Данные поставщика"), this);
    supplierGroup->setObjectName(QStringLiteral("gbSupplierData"));
    auto *supplierGrid = new QGridLayout(supplierGroup);
    supplierGrid->setColumnStretch(1, 1);
    // SendSupplierDataDocument takes first() as the phone field, so 1171 must stay first.
    FSupplierData = {
        makeField(supplierGrid, 1171, true, GetRes("Тел. поставщика*:"), 0, chb1171, edt1171),
        makeField(supplierGrid, 1225, false, GetRes("Наим. поставщика:"), 256, chb1225, edt1225),
    };
    right->addWidget(supplierGroup);

    auto *innGrid = new QGridLayout;
    innGrid->setColumnStretch(1, 1);
    // The taxpayer number field is built like the others but kept out of both lists, so only
    // SendSupplierINN sends it; its object names are then replaced with fixed ones.
    makeField(innGrid, TagSupplierINN, false, GetRes("ИНН поставщика:"), 12, chbSupplierINN, edtSupplierINN);
    chbSupplierINN->setObjectName(QStringLiteral("chbSupplierINN"));
    edtSupplierINN->setObjectName(QStringLiteral("edtSupplierINN"));
    right->addLayout(innGrid);

    auto *note = new QLabel(GetRes("* Можно указать несколько телефонных номеров, разделив их запятой"), this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    right->addWidget(note);

    auto *buttons = new QGridLayout;
    right->addLayout(buttons);
    TButtonGrid buttonGrid(this, buttons);
    // Each button is added to the shared grid together with its handler and an empty third text.
    auto makeButton = [&](const char *name, const QString &caption, void (TfmFNAgent::*handler)()) {
        return buttonGrid.Add(name, caption, QString(), handler);
    };
    btnSendAgentSign = makeButton("btnSendAgentSign", GetRes("Передать признак агента"),
                                  &TfmFNAgent::btnSendAgentSignClick);
    btnSendAgentData = makeButton("btnSendAgentData", GetRes("Передать данные агента"),
                                  &TfmFNAgent::btnSendAgentDataClick);
    btnSendSupplierINN = makeButton("btnSendSupplierINN", GetRes("Передать ИНН поставщика"),
                                    &TfmFNAgent::btnSendSupplierINNClick);
    btnSendSupplierData = makeButton("btnSendSupplierData", GetRes("Передать данные поставщика"),
                                     &TfmFNAgent::btnSendSupplierDataClick);
    right->addStretch(1);
    page->addStretch(1);

    // Applies the initial position mode to the item-only controls.
    UpdateMode();
}

void TfmFNAgent::UpdatePage()
{
    UpdateMode();
}

bool TfmFNAgent::PositionMode() const
{
    return rbPosition->isChecked();
}

// Only the supplier's taxpayer number and name are item-only; the phone and the agent data stay
// enabled in both modes.
void TfmFNAgent::UpdateMode()
{
    const bool position = PositionMode();
    edtSupplierINN->setEnabled(position);
    btnSendSupplierINN->setEnabled(position);
    edt1225->setEnabled(position);
    chb1225->setEnabled(position);
}

// With boxes 0 and 2 checked the result is 1 | 4 = 5; no box checked gives 0.
int TfmFNAgent::AgentSign() const
{
    int sign = 0;
    for (int bit = 0; bit < chbAgentSign.size(); ++bit) {
        if (chbAgentSign[bit]->isChecked())
            sign |= 1 << bit;
    }
    return sign;
}

// A single-value field returns its text untouched, so an empty edit still yields one empty value.
// A multi field is split by SplitDelimitedText, and each part is trimmed of characters up to the
// space code at both ends. For example, parts ' 123 ' and '456' become '123' and '456'.
QStringList TfmFNAgent::FieldValues(const QString &Text, bool Multi)
{
    if (!Multi)
        return {Text};
    QStringList values = SplitDelimitedText(Text);
    for (QString &value : values) {
        qsizetype begin = 0, end = value.size();
        while (begin < end && value[begin].unicode() <= u' ')
            ++begin;
        while (end > begin && value[end - 1].unicode() <= u' ')
            --end;
        value = value.mid(begin, end - begin);
    }
    return values;
}

// Add is used between BeginSTLVTag and SendSTLVTagOperation, while Send stands on its own. A multi
// field gives one call per value.
void TfmFNAgent::SendField(const TField &Field, TSend How)
{
    TDriver &d = Driver();
    for (const QString &value : FieldValues(Field.Edit->text(), Field.Multi)) {
        if (How == TSend::Add)
            d.AddTagStr(Field.Tag, value);
        else
            d.SendTagStr(Field.Tag, value);
    }
}

bool TfmFNAgent::AnyAgentData() const
{
    return std::any_of(FAgentData.cbegin(), FAgentData.cend(), [](const TField &f) { return f.Box->isChecked(); });
}

// Tag type 0 with an integer value. FNSendTagOperation is the call used for the item, against
// FNSendTag in SendAgentSignDocument, and its result goes through Check.
void TfmFNAgent::SendAgentSignPosition()
{
    TDriver &d = Driver();
    d.setTagNumber(TagAgentSign);
    d.setTagType(0);
    d.setTagValueInt(AgentSign());
    Check(d.FNSendTagOperation());
}

void TfmFNAgent::SendAgentDataPosition()
{
    // With no agent box checked nothing is sent, so no empty TagAgentData structure reaches the
    // item, unlike the supplier data.
    if (!AnyAgentData())
        return;
    TDriver &d = Driver();
    d.BeginSTLVTag(TagAgentData);
    for (const TField &field : FAgentData) {
        if (field.Box->isChecked())
            SendField(field, TSend::Add);
    }
    d.SendSTLVTagOperation(TagAgentData);
}

void TfmFNAgent::SendSupplierINN()
{
    if (!chbSupplierINN->isChecked())
        return;
    // Sent in either mode when called directly, although its button is enabled only in position
    // mode.
    Driver().SendTagStrOperation(TagSupplierINN, edtSupplierINN->text());
}

void TfmFNAgent::SendSupplierDataPosition()
{
    TDriver &d = Driver();
    // Begun and sent even when empty: the item then carries an empty supplier structure.
    d.BeginSTLVTag(TagSupplierData);
    for (const TField &field : FSupplierData) {
        if (field.Box->isChecked())
            SendField(field, TSend::Add);
    }
    d.SendSTLVTagOperation(TagSupplierData);
}

void TfmFNAgent::SendAgentSignDocument()
{
    TDriver &d = Driver();
    d.setTagNumber(TagAgentSignDocument);
    d.setTagType(0);
    d.setTagValueInt(AgentSign());
    Check(d.FNSendTag());
}

// Without an enclosing structure, each checked field goes straight to the document, one tag per
// value.
void TfmFNAgent::SendAgentDataDocument()
{
    for (const TField &field : FAgentData) {
        if (field.Box->isChecked())
            SendField(field, TSend::Send);
    }
}

void TfmFNAgent::SendSupplierDataDocument()
{
    // The supplier's name belongs to an item only.
    if (chb1171->isChecked())
        SendField(FSupplierData.first(), TSend::Send);
}

void TfmFNAgent::EnableButtons(bool Value)
{
    TPage::EnableButtons(Value);
    // Enabling every button would also enable the one that only an item uses.
    if (Value)
        UpdateMode();
}

void TfmFNAgent::btnSendAgentSignClick()
{
    Framed([&] {
        if (PositionMode())
            SendAgentSignPosition();
        else
            SendAgentSignDocument();
    });
}

void TfmFNAgent::btnSendAgentDataClick()
{
    Framed([&] {
        if (PositionMode())
            SendAgentDataPosition();
        else
            SendAgentDataDocument();
    });
}

void TfmFNAgent::btnSendSupplierINNClick()
{
    Framed([this] { SendSupplierINN(); });
}

// With both supplier boxes clear the button does nothing, so pressing it never sends the empty
// structure that SendSupplierDataPosition would otherwise build.
void TfmFNAgent::btnSendSupplierDataClick()
{
    if (!chb1171->isChecked() && !chb1225->isChecked())
        return;
    Framed([&] {
        if (PositionMode())
            SendSupplierDataPosition();
        else
            SendSupplierDataDocument();
    });
}
