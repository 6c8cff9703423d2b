/*
 * Builds a page that asks the driver for the text of an error code typed into a spin box and shows
 * that text in a read-only field.
 */
#include "fmuDervalis.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untServicePages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmDervalis::TfmDervalis(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmDervalis"));
    setWindowTitle(GetRes("Dervalis"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    seErrorCode = NewSpinEdit(this, 0);
    seErrorCode->setObjectName(QStringLiteral("seErrorCode"));
    AddCaptioned(grid, GetRes("Код ошибки:"), seErrorCode);
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    edtDescription->setReadOnly(true);
    AddCaptioned(grid, GetRes("Описание:"), edtDescription);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto *row = new QHBoxLayout;
    btnReadErrorDescription = CreateButton(this, "btnReadErrorDescription", GetRes("Получить описание ошибки"),
                                           QStringLiteral("ReadErrorDescription"),
                                           &TfmDervalis::btnReadErrorDescriptionClick);
    row->addWidget(btnReadErrorDescription);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
}

void TfmDervalis::btnReadErrorDescriptionClick()
{
    // The spin box value goes to ErrorCode, and ReadErrorDescription's result is passed to Check.
    // The field is then filled from the driver's ErrorDescription as it stands after the call, so
    // the text always matches the code sent last.
    Framed([this] {
        TDriver &d = Driver();
        d.setErrorCode(seErrorCode->value());
        Check(d.ReadErrorDescription());
        edtDescription->setText(d.ErrorDescription());
    });
}
