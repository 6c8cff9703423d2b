/*
 * Builds the programming page from three stacked group boxes. Each box holds a captioned input and
 * a button. Each click handler runs inside Framed: it copies the input into driver properties,
 * then calls the driver command of the same name. The one grid pointer is reused, because each
 * CreateGroup call hands back the grid of the group it just made, so the widgets added after that
 * call land in that group.
 */
#include "fmuWriteSerial.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmWriteSerial::TfmWriteSerial(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmWriteSerial"));
    setWindowTitle(GetRes("Программирование"));

    auto *layout = new QVBoxLayout(this);
    // Filled by each CreateGroup call below with the new group's grid; it stays nullptr until the
    // first call.
    QGridLayout *grid = nullptr;

    QGroupBox *gbSerial = CreateGroup(this, GetRes("Заводской номер"), grid);
    edtSerialNumber = CreateCaptionedEdit(gbSerial, grid, "edtSerialNumber", GetRes("Зав. номер:"),
                                          QStringLiteral("0"), 16);
    btnSetSerialNumber = CreateButton(this, "btnSetSerialNumber", GetRes("Записать"),
                                      QStringLiteral("SetSerialNumber"), &TfmWriteSerial::btnSetSerialNumberClick);
    // Column 2, to the right of the captioned edit in row 0.
    grid->addWidget(btnSetSerialNumber, 0, 2);
    // Only the input column takes the extra width, so the captions and the button keep their size
    // as the window grows.
    grid->setColumnStretch(1, 1);
    layout->addWidget(gbSerial);

    QGroupBox *gbPoint = CreateGroup(this, GetRes("Десятичная точка"), grid);
    cbPointPosition = new QComboBox(gbPoint);
    cbPointPosition->setObjectName(QStringLiteral("cbPointPosition"));
    // Index 0 means no decimal places and index 1 means two; the handler sends only index 1 as
    // true.
    cbPointPosition->addItems({QStringLiteral("0"), QStringLiteral("2")});
    cbPointPosition->setCurrentIndex(0);
    AddCaptioned(grid, GetRes("Количество знаков:"), cbPointPosition);
    btnSetPointPosition = CreateButton(this, "btnSetPointPosition", GetRes("Установить положение точки"),
                                       QStringLiteral("SetPointPosition"), &TfmWriteSerial::btnSetPointPositionClick);
    grid->addWidget(btnSetPointPosition, 0, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(gbPoint);

    QGroupBox *gbPassword = CreateGroup(this, GetRes("Пароль ЦТО"), grid);
    const QString password = QString::number(DefaultSCPassword);
    edtSCPassword = CreateCaptionedEdit(gbPassword, grid, "edtSCPassword", GetRes("Пароль ЦТО:"), password, 100);
    edtNewSCPassword = CreateCaptionedEdit(gbPassword, grid, "edtNewSCPassword", GetRes("Новый пароль ЦТО:"),
                                           password, 100);
    btnSetSCPassword = CreateButton(this, "btnSetSCPassword", GetRes("Установить пароль ЦТО"),
                                    QStringLiteral("SetSCPassword"), &TfmWriteSerial::btnSetSCPasswordClick);
    grid->addWidget(btnSetSCPassword, 1, 2);
    auto *note = new QLabel(GetRes("Установка нового пароля ЦТО длиной до 8 символов"), gbPassword);
    note->setObjectName(QStringLiteral("lblSCPasswordNote"));
    // The note takes row 2 and spans all three columns, below the two password edits.
    grid->addWidget(note, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    layout->addWidget(gbPassword);
    layout->addStretch(1);
}

void TfmWriteSerial::btnSetSerialNumberClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The text goes to the driver as typed; this page does no check of its own.
        d.setSerialNumber(edtSerialNumber->text());
        d.SetSerialNumber();
    });
}

void TfmWriteSerial::btnSetPointPositionClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The comparison turns the choice into a flag: "2" (index 1) sends true and "0" sends
        // false.
        d.setPointPosition(cbPointPosition->currentIndex() == 1);
        d.SetPointPosition();
    });
}

void TfmWriteSerial::btnSetSCPasswordClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // Both converted before anything reaches the driver.
        const int password = StrToInt(edtSCPassword->text());
        const int newPassword = StrToInt(edtNewSCPassword->text());
        // The current password and the new one are separate driver properties, and SetSCPassword
        // sends both.
        d.setSCPassword(password);
        d.setNewSCPassword(newPassword);
        d.SetSCPassword();
    });
}
