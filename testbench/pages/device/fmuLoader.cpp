/*
 * Reads the device's boot loader version through the driver and shows it in a read-only field
 * beside the button.
 */
#include "fmuLoader.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmLoader::TfmLoader(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmLoader"));
    setWindowTitle(GetRes("Загрузчик"));

    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    btnReadLoaderVersion = CreateButton(this, "btnReadLoaderVersion", GetRes("Прочитать версию загрузчика"),
                                        QStringLiteral("ReadLoaderVersion"), &TfmLoader::btnReadLoaderVersionClick);
    edtLoaderVersion = new QLineEdit(this);
    edtLoaderVersion->setObjectName(QStringLiteral("edtLoaderVersion"));
    edtLoaderVersion->setReadOnly(true);
    // The read-only field holds at most 100 characters of the version text.
    edtLoaderVersion->setMaxLength(100);
    row->addWidget(btnReadLoaderVersion);
    row->addWidget(edtLoaderVersion, 1);
    layout->addLayout(row);
    layout->addStretch(1);
}

void TfmLoader::btnReadLoaderVersionClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The field is filled after the checked read, from the LoaderVersion property that the
        // read sets.
        Check(d.ReadLoaderVersion());
        edtLoaderVersion->setText(d.LoaderVersion());
    });
}
