/*
 * Edits the driver's logical devices. The form's widgets mirror the driver's LD properties, and
 * each button calls Call with flags that choose which of them are sent before the driver method
 * runs and whether the driver's values are read back afterwards. WriteFields and ReadFields
 * convert between widget state and driver values: the port list is 0-based while the port number
 * starts at 1, and the speed is stored as its list index.
 */
#include "fmuLogicDevice.h"

#include "CompName.h"
#include "LangUtils.h"
#include "untConnectionPages.h"
#include "untDriver.h"
#include "untPrintPages.h"
#include "untServicePages.h"

#include <QComboBox>
#include <QLabel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Longest name accepted by the name field.
constexpr int MaxTextLength = 4096;

} // namespace

TfmLogicDevice::TfmLogicDevice(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmLogicDevice"));
    setWindowTitle(GetRes("ЛУ"));

    auto *layout = new QHBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid, 1);
    edtLDName = CreateCaptionedEdit(this, grid, "edtLDName", GetRes("Название:"), QString(), MaxTextLength);
    // Each tooltip holds the name of the driver property that the widget mirrors.
    edtLDName->setToolTip(QStringLiteral("LDName"));
    cbComNumber = CreateComNumberList(this, "cbComNumber");
    cbComNumber->setToolTip(QStringLiteral("LDComNumber"));
    AddCaptioned(grid, GetRes("СOM порт:"), cbComNumber);
    cbBaudRate = CreateBaudRateList(this, "cbBaudRate");
    cbBaudRate->setToolTip(QStringLiteral("LDBaudrate"));
    AddCaptioned(grid, GetRes("Скорость:"), cbBaudRate);

    QWidget *computer = CreateComputerNameEdit(this, QStringLiteral("LDComputerName"), edtComputerName, btnBrowse);
    AddCaptioned(grid, GetRes("Компьютер:"), computer)->setBuddy(edtComputerName);

    seTimeout = CreateUnboundedSpin(this, "seTimeout", 1);
    seTimeout->setToolTip(QStringLiteral("LDTimeout"));
    AddCaptioned(grid, GetRes("Таймаут:"), seTimeout);
    seLDNumber = CreateUnboundedSpin(this, "seLDNumber", 1);
    seLDNumber->setToolTip(QStringLiteral("LDNumber"));
    AddCaptioned(grid, GetRes("Номер:"), seLDNumber);
    seLDIndex = CreateUnboundedSpin(this, "seLDIndex", 0);
    seLDIndex->setToolTip(QStringLiteral("LDIndex"));
    AddCaptioned(grid, GetRes("Индекс:"), seLDIndex);
    edtLDCount = CreateCaptionedEdit(this, grid, "edtLDCount", GetRes("Количество:"));
    edtLDCount->setReadOnly(true);
    edtLDCount->setToolTip(QStringLiteral("LDCount"));
    grid->setColumnStretch(1, 1);
    // The stretch goes on the first row below the fields, so the fields stay at the top when the
    // page grows.
    grid->setRowStretch(grid->rowCount(), 1);

    auto *buttons = new QVBoxLayout;
    layout->addLayout(buttons);
    btnAddLD = CreateButton(this, "btnAddLD", GetRes("Добавить ЛУ"), QStringLiteral("AddLD"), &TfmLogicDevice::btnAddLDClick);
    btnDeleteLD = CreateButton(this, "btnDeleteLD", GetRes("Удалить ЛУ"), QStringLiteral("DeleteLD"),
                               &TfmLogicDevice::btnDeleteLDClick);
    btnGetCountLD = CreateButton(this, "btnGetCountLD", GetRes("Количество ЛУ"), QStringLiteral("GetCountLD"),
                                 &TfmLogicDevice::btnGetCountLDClick);
    btnEnumLD = CreateButton(this, "btnEnumLD", GetRes("Перечислить ЛУ"), QStringLiteral("EnumLD"),
                             &TfmLogicDevice::btnEnumLDClick);
    btnSetParamLD = CreateButton(this, "btnSetParamLD", GetRes("Установить параметры ЛУ"), QStringLiteral("SetParamLD"),
                                 &TfmLogicDevice::btnSetParamLDClick);
    btnGetParamLD = CreateButton(this, "btnGetParamLD", GetRes("Получить параметры ЛУ"), QStringLiteral("GetParamLD"),
                                 &TfmLogicDevice::btnGetParamLDClick);
    btnSetActiveLD = CreateButton(this, "btnSetActiveLD", GetRes("Установить активное ЛУ"),
                                  QStringLiteral("SetActiveLD"), &TfmLogicDevice::btnSetActiveLDClick);
    btnGetActiveLD = CreateButton(this, "btnGetActiveLD", GetRes("Получить активное ЛУ"),
                                  QStringLiteral("GetActiveLD"), &TfmLogicDevice::btnGetActiveLDClick);
    for (QPushButton *button : {btnAddLD, btnDeleteLD, btnGetCountLD, btnEnumLD, btnSetParamLD, btnGetParamLD,
                                btnSetActiveLD, btnGetActiveLD})
        buttons->addWidget(button);
    buttons->addStretch(1);
}

// Number and index are not written here; Call sends them separately, by its flags. Port list index
// 0 becomes port 1, and the speed is sent as its list index.
void TfmLogicDevice::WriteFields()
{
    TDriver &d = Driver();
    d.setLDName(edtLDName->text());
    d.setLDBaudrate(cbBaudRate->currentIndex());
    d.setLDComNumber(cbComNumber->currentIndex() + 1);
    d.setLDComputerName(edtComputerName->text());
    d.setLDTimeout(seTimeout->value());
}

void TfmLogicDevice::ReadFields()
{
    TDriver &d = Driver();
    edtLDName->setText(d.LDName());
    seLDNumber->setValue(d.LDNumber());
    // A number outside the list leaves it without a selection.
    cbComNumber->setCurrentIndex(d.LDComNumber() - 1 < cbComNumber->count() ? d.LDComNumber() - 1 : -1);
    // The same rule applies to the speed: a value at or past the list's length clears the
    // selection.
    cbBaudRate->setCurrentIndex(d.LDBaudrate() < cbBaudRate->count() ? d.LDBaudrate() : -1);
    edtLDCount->setText(QString::number(d.LDCount()));
    seLDIndex->setValue(d.LDIndex());
    edtComputerName->setText(d.LDComputerName());
    seTimeout->setValue(d.LDTimeout());
}

// The order is fixed: number, index, then the form fields, so that the method acts on the device
// they pick; the method's int result is not used here.
void TfmLogicDevice::Call(int (TVelmo::*Method)(), bool SetNumber, bool Write, bool SetIndex, bool Read)
{
    // The flags and the method pointer are copied into the lambda.
    Framed([=, this] {
        TDriver &d = Driver();
        if (SetNumber)
            d.setLDNumber(seLDNumber->value());
        if (SetIndex)
            d.setLDIndex(seLDIndex->value());
        if (Write)
            WriteFields();
        (d.*Method)();
        if (Read)
            ReadFields();
    });
}

void TfmLogicDevice::btnAddLDClick()
{
    // Adding sends the form fields and reads back, so the count and the other fields show the
    // driver's state afterwards.
    Call(&TVelmo::AddLD, false, true, false, true);
}

void TfmLogicDevice::btnDeleteLDClick()
{
    // Deleting needs only the chosen number, then reads the fields back.
    Call(&TVelmo::DeleteLD, true, false, false, true);
}

void TfmLogicDevice::btnGetCountLDClick()
{
    Call(&TVelmo::GetCountLD, false, false, false, true);
}

void TfmLogicDevice::btnEnumLDClick()
{
    // Enumeration is the only call that sends the index.
    Call(&TVelmo::EnumLD, false, false, true, true);
}

void TfmLogicDevice::btnSetParamLDClick()
{
    // Setting parameters sends the number and the form fields and reads nothing back, so the form
    // keeps what was typed.
    Call(&TVelmo::SetParamLD, true, true, false, false);
}

void TfmLogicDevice::btnGetParamLDClick()
{
    Call(&TVelmo::GetParamLD, true, false, false, true);
}

void TfmLogicDevice::btnSetActiveLDClick()
{
    // Making a device active sends only its number, then reads the fields back.
    Call(&TVelmo::SetActiveLD, true, false, false, true);
}

void TfmLogicDevice::btnGetActiveLDClick()
{
    Call(&TVelmo::GetActiveLD, false, false, false, true);
}
