/*
 * Shows one button that asks the driver to restart the cash register, with the call run inside the
 * page's Framed wrapper.
 */
#include "fmuReboot.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untServicePages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfmReboot::TfmReboot(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmReboot"));
    setWindowTitle(GetRes("Перезагрузка"));

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    // The tooltip names the driver method the button calls.
    btnRebootKKT = CreateButton(this, "btnRebootKKT", GetRes("Перезагрузить ККТ"), QStringLiteral("RebootKKT"),
                                &TfmReboot::btnRebootKKTClick);
    row->addWidget(btnRebootKKT);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
}

void TfmReboot::btnRebootKKTClick()
{
    Framed([] { Driver().RebootKKT(); });
}
