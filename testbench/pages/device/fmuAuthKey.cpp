#include "fmuAuthKey.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untServicePages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmAuthKey::TfmAuthKey(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmAuthKey"));
    setWindowTitle(GetRes("Авторизация"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    // The key is the user's to type; the device judges it.
    edtAuthKey = CreateCaptionedEdit(this, grid, "edtAuthKey", GetRes("Ключ авторизации (HEX, 16 байт):"));
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    btnWriteAuthKey = CreateButton(this, "btnWriteAuthKey", GetRes("Записать ключ авторизации"),
                                   QStringLiteral("WriteAuthKey"), &TfmAuthKey::btnWriteAuthKeyClick);
    btnRewriteAuthKey = CreateButton(this, "btnRewriteAuthKey", GetRes("Перезаписать ключ авторизации"),
                                     QStringLiteral("RewriteAuthKey"), &TfmAuthKey::btnRewriteAuthKeyClick);
    btnResetAuthKey = CreateButton(this, "btnResetAuthKey", GetRes("Сбросить ключ авторизации"),
                                   QStringLiteral("ResetAuthKey"), &TfmAuthKey::btnResetAuthKeyClick);
    buttons->addWidget(btnWriteAuthKey);
    buttons->addWidget(btnRewriteAuthKey);
    buttons->addWidget(btnResetAuthKey);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

void TfmAuthKey::btnWriteAuthKeyClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setAuthKey(edtAuthKey->text());
        d.WriteAuthKey();
    });
}

void TfmAuthKey::btnRewriteAuthKeyClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setAuthKey(edtAuthKey->text());
        d.RewriteAuthKey();
    });
}

void TfmAuthKey::btnResetAuthKeyClick()
{
    Framed([] { Driver().ResetAuthKey(); });
}
