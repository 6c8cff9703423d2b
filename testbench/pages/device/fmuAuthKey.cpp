/*
 * Gives the device's authorisation key a page: an edit for the key and buttons to write, rewrite
 * or reset it. Write and rewrite pass the edit's text to the driver as AuthKey and then call the
 * matching driver method; reset sends no key. Each action runs inside Framed.
 */
#include "fmuAuthKey.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untServicePages.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmAuthKey::TfmAuthKey(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmAuthKey"));
    setWindowTitle(GetRes("Авторизация"));

    auto *layout = new QVBoxLayout(this);
    // The key is the user's to type; the device judges it.
    edtAuthKey = new QLineEdit(this);
    edtAuthKey->setObjectName(QStringLiteral("edtAuthKey"));
    auto *caption = new QLabel(GetRes("Ключ авторизации (HEX, 16 байт):"), this);
    caption->setBuddy(edtAuthKey);
    layout->addWidget(caption);
    layout->addWidget(edtAuthKey);

    auto *buttons = new QGridLayout;
    btnWriteAuthKey = CreateButton(this, "btnWriteAuthKey", GetRes("Записать ключ авторизации"),
                                   QStringLiteral("WriteAuthKey"), &TfmAuthKey::btnWriteAuthKeyClick);
    btnRewriteAuthKey = CreateButton(this, "btnRewriteAuthKey", GetRes("Перезаписать ключ авторизации"),
                                     QStringLiteral("RewriteAuthKey"), &TfmAuthKey::btnRewriteAuthKeyClick);
    btnResetAuthKey = CreateButton(this, "btnResetAuthKey", GetRes("Сбросить ключ авторизации"),
                                   QStringLiteral("ResetAuthKey"), &TfmAuthKey::btnResetAuthKeyClick);
    buttons->addWidget(btnWriteAuthKey, 0, 0);
    buttons->addWidget(btnRewriteAuthKey, 1, 0);
    buttons->addWidget(btnResetAuthKey, 2, 0);
    buttons->setColumnStretch(1, 1);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

void TfmAuthKey::btnWriteAuthKeyClick()
{
    Framed([this] {
        TDriver &d = Driver();
        // The text goes as typed; the device accepts or refuses it.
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
    // Resetting needs no key, so the edit is not read.
    Framed([] { Driver().ResetAuthKey(); });
}
