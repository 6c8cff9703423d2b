/*
 * Sends one tag to the fiscal storage through the driver. The tag type combo decides, through
 * UpdateControls, which value editors are enabled. UpdateDrvObject copies the tag number, the type
 * and the enabled values into the driver before FNSendTag or FNSendTagOperation. TagIntValue and
 * TagBinValue reject values their size cannot hold. The description button asks the driver about a
 * tag number and fills the type, length and description back into the page.
 */
#include "fmuFNTag.h"

#include "BaseForm.h"
#include "BinUtils.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Code is the driver's type code and is stored as the combo item's data. Text is the caption
// shown.
struct TTagTypeItem
{
    int Code;
    const char *Text;
};

// In the order the list shows them (FVLN as 11, the code the driver answers for it).
const TTagTypeItem TagTypes[] = {
    {0, N_("0. Тип Byte")},
    {1, N_("1. Тип Uint16")},
    {2, N_("2. Тип UInt32")},
    {3, N_("3. Тип VLN")},
    {11, N_("11. Тип FVLN")},
    {5, N_("5. Тип \"битовое поле\"")},
    {6, N_("6. Тип UnixTime\"")},
    {7, N_("7. Тип \"строка\"\"")},
    {8, N_("8. Тип STLV")},
    {9, N_("9. Тип ByteArray")},
};

} // namespace

TfmFNTag::TfmFNTag(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFNTag"));
    setWindowTitle(GetRes("Теги ОФД"));

    // The fields above, the buttons below them: a small window scrolls down only.
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    // When a second widget is given, it shares the value cell with the editor at equal stretch, as
    // the date and time pickers do.
    auto addRow = [&](const QString &caption, QWidget *editor, QWidget *second = nullptr) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(editor);
        grid->addWidget(label, row, 0);
        if (second) {
            auto *pair = new QHBoxLayout;
            pair->addWidget(editor, 1);
            pair->addWidget(second, 1);
            grid->addLayout(pair, row, 1);
        } else {
            grid->addWidget(editor, row, 1);
        }
        ++row;
    };
    auto makeEdit = [this](const char *name, const QString &text, const QString &hint) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setToolTip(hint);
        return edit;
    };

    edtTagNumber = makeEdit("edtTagNumber", QStringLiteral("0"), QStringLiteral("TagNumber"));
    addRow(GetRes("Номер тега:"), edtTagNumber);

    cbTagType = new QComboBox(this);
    cbTagType->setObjectName(QStringLiteral("cbTagType"));
    cbTagType->setToolTip(QStringLiteral("TagType"));
    for (const TTagTypeItem &item : TagTypes)
        cbTagType->addItem(GetRes(item.Text), item.Code);
    // The index is set before the signals are connected, so the constructor calls UpdateControls
    // itself at the end.
    cbTagType->setCurrentIndex(0);
    // Both signals refresh the editors, so reselecting the current item also re-applies the
    // enabled states.
    connect(cbTagType, &QComboBox::currentIndexChanged, this, guarded([this] { UpdateControls(); }));
    connect(cbTagType, &QComboBox::activated, this, guarded([this] { UpdateControls(); }));
    addRow(GetRes("Тип тега:"), cbTagType);

    edtTagValueInt = makeEdit("edtTagValueInt", QStringLiteral("0"), QStringLiteral("TagValueInt"));
    addRow(GetRes("Значение тега целое:"), edtTagValueInt);
    edtTagValueStr = makeEdit("edtTagValueStr", QStringLiteral(" "), QStringLiteral("TagValueStr"));
    addRow(GetRes("Значение тега строка:"), edtTagValueStr);

    // Both pickers start from the same moment; one shows only the date and the other only the
    // time. UpdateDrvObject joins the two.
    const QDateTime now = QDateTime::currentDateTime();
    dtPickerDate = new QDateTimeEdit(now, this);
    dtPickerDate->setObjectName(QStringLiteral("dtPickerDate"));
    dtPickerDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    dtPickerDate->setCalendarPopup(true);
    dtPickerDate->setToolTip(QStringLiteral("TagValueDateTime"));
    dtPickerTime = new QDateTimeEdit(now, this);
    dtPickerTime->setObjectName(QStringLiteral("dtPickerTime"));
    dtPickerTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    dtPickerTime->setToolTip(QStringLiteral("TagValueDateTime"));
    addRow(GetRes("Значение тега дата и время:"), dtPickerDate, dtPickerTime);

    edtTagVAlueFVLN = makeEdit("edtTagVAlueFVLN", QStringLiteral("0"), QStringLiteral("TagValueFVLND"));
    addRow(GetRes("Значение тега FVLN:"), edtTagVAlueFVLN);
    edtTagValueBin = makeEdit("edtTagValueBin", QStringLiteral("0"), QStringLiteral("TagValueBin"));
    addRow(GetRes("Значение тега BIN:"), edtTagValueBin);
    edtTagValueLength = makeEdit("edtTagValueLength", QStringLiteral("0"), QStringLiteral("TagValueLength"));
    addRow(GetRes("Длина значеня тега, байт:"), edtTagValueLength);
    edtTagDescription = makeEdit("edtTagDescription", QString(), QStringLiteral("TagDescription"));
    edtTagDescription->setReadOnly(true);
    addRow(GetRes("Описание:"), edtTagDescription);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QGridLayout;
    layout->addLayout(buttons);
    TButtonGrid buttonGrid(this, buttons);
    auto makeButton = [&](const char *name, const QString &caption, const QString &hint, void (TfmFNTag::*handler)()) {
        return buttonGrid.Add(name, caption, hint, handler);
    };
    btnSendTag = makeButton("btnSendTag", GetRes("Отправить тег"), QStringLiteral("FNSendTag"),
                            &TfmFNTag::btnSendTagClick);
    btnSendTagOperation = makeButton("btnSendTagOperation", GetRes("Отпр. тег привязанный к операции"),
                                     QStringLiteral("FNSendTagOperation"), &TfmFNTag::btnSendTagOperationClick);
    btnCurrentDateTime = makeButton("btnCurrentDateTime", GetRes("Текущие дата и время"), QString(),
                                    &TfmFNTag::btnCurrentDateTimeClick);
    btnGetTagDescription = makeButton("btnGetTagDescription", GetRes("Получить описание тега"),
                                      QStringLiteral("FNGetTagDescription"), &TfmFNTag::btnGetTagDescriptionClick);
    layout->addStretch(1);

    UpdateControls();
}

void TfmFNTag::UpdatePage()
{
    UpdateControls();
}

// With no selection, nothing changes. Types 0–2 use the integer editor. Types 3 and 5 use the
// binary value and length editors, and types 4 and 11 use FVLN and length. Type 6 uses the pickers
// and type 7 the string. Types 8 and 9 disable every value editor. Any other code returns and
// leaves the editors as they were.
void TfmFNTag::UpdateControls()
{
    if (cbTagType->currentIndex() < 0)
        return;
    const int type = cbTagType->currentData().toInt();
    bool intValue = false, binValue = false, fvlnValue = false, length = false, dateTime = false, strValue = false;
    switch (type) {
    case 0:
    case 1:
    case 2: intValue = true; break;
    case 3:
    case 5: binValue = length = true; break;
    case 4:
    case 11: fvlnValue = length = true; break;
    case 6: dateTime = true; break;
    case 7: strValue = true; break;
    case 8:
    case 9: break;
    default: return;
    }
    SetEditEnabled(edtTagValueInt, intValue);
    SetEditEnabled(edtTagValueStr, strValue);
    SetEditEnabled(edtTagVAlueFVLN, fvlnValue);
    SetEditEnabled(edtTagValueBin, binValue);
    SetEditEnabled(edtTagValueLength, length);
    dtPickerDate->setEnabled(dateTime);
    dtPickerTime->setEnabled(dateTime);
}

// This throws when no item is selected, for example after the description button meets a type the
// list lacks.
int TfmFNTag::SelectedTagType() const
{
    if (cbTagType->currentIndex() < 0)
        throw Exception(GetRes("Не выбран тип тега"));
    return cbTagType->currentData().toInt();
}

// The limit is 255 for type 0, 65535 for type 1 and 4294967295 otherwise. So 70000 fails as type
// 1. 4294967295 passes as type 2 and comes back as int -1, with the bits kept by the quint32 cast.
int TfmFNTag::TagIntValue(const QString &Text, int TagType)
{
    const qint64 value = StrToInt64(Text);
    qint64 max = 0xFFFFFFFFLL;
    if (TagType == 0)
        max = 0xFF;
    else if (TagType == 1)
        max = 0xFFFF;
    // A value the type cannot hold would reach the device cut to other digits.
    if (value < 0 || value > max)
        throw EConvertError(FieldError(QStringLiteral("TagValueInt")));
    return int(quint32(value));
}

// Length must be 1 to 8. With Length 2 the value must be 0 to 65535, so 65536 fails. Length 8
// takes any qint64, negatives included.
QByteArray TfmFNTag::TagBinValue(const QString &Text, int Length)
{
    const qint64 value = StrToInt64(Text);
    if (Length < 1 || Length > 8)
        throw EConvertError(FieldError(QStringLiteral("TagValueLength")));
    // The bytes must hold the whole value; a cut value would be sent as another number.
    if (Length < 8 && (value < 0 || value >= (qint64(1) << (8 * Length))))
        throw EConvertError(FieldError(QStringLiteral("TagValueBin")));
    return IntToBin(value, Length);
}

// The type is read before any value, so a missing selection throws before anything is sent. The
// binary value also reads the length edit, and the length itself is set last.
void TfmFNTag::UpdateDrvObject()
{
    // The editors' own state decides, not that of the window around the page.
    TDriver &d = Driver();
    d.setTagNumber(StrToInt(edtTagNumber->text()));
    const int type = SelectedTagType();
    d.setTagType(type);
    if (edtTagValueInt->isEnabledTo(this))
        d.setTagValueInt(TagIntValue(edtTagValueInt->text(), type));
    if (edtTagValueStr->isEnabledTo(this))
        d.setTagValueStr(edtTagValueStr->text());
    if (edtTagVAlueFVLN->isEnabledTo(this))
        d.setTagValueFVLND(StrToFloat(edtTagVAlueFVLN->text()));
    if (edtTagValueBin->isEnabledTo(this))
        d.setTagValueBin(TagBinValue(edtTagValueBin->text(), StrToInt(edtTagValueLength->text())));
    if (dtPickerDate->isEnabledTo(this)) {
        // Seconds are kept and milliseconds are dropped from the time picker.
        const QTime time = dtPickerTime->time();
        d.setTagValueDateTime(QDateTime(dtPickerDate->date(), QTime(time.hour(), time.minute(), time.second())));
    }
    if (edtTagValueLength->isEnabledTo(this))
        d.setTagValueLength(StrToInt(edtTagValueLength->text()));
}

// No memo is passed to Framed here, unlike the correction page.
void TfmFNTag::btnSendTagClick()
{
    Framed([&] {
        UpdateDrvObject();
        Driver().FNSendTag();
    });
}

void TfmFNTag::btnSendTagOperationClick()
{
    Framed([&] {
        UpdateDrvObject();
        Driver().FNSendTagOperation();
    });
}

// This only resets both pickers to now; nothing goes to the driver.
void TfmFNTag::btnCurrentDateTimeClick()
{
    const QDateTime now = QDateTime::currentDateTime();
    dtPickerDate->setDate(now.date());
    dtPickerTime->setTime(now.time());
}

// Only the tag number is sent. After a lookup with an unknown type, UpdateControls returns early,
// and the editors keep their previous enabled states.
void TfmFNTag::btnGetTagDescriptionClick()
{
    Framed([&] {
        TDriver &d = Driver();
        d.setTagNumber(StrToInt(edtTagNumber->text()));
        Check(d.FNGetTagDescription());
        // A type the list does not hold leaves no selection: nothing is sent until one is chosen.
        cbTagType->setCurrentIndex(cbTagType->findData(d.TagType()));
        UpdateControls();
        edtTagValueLength->setText(QString::number(d.TagValueLength()));
        edtTagDescription->setText(d.TagDescription());
    });
}
