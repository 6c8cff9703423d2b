/*
 * Declares the authorisation-key page: its key edit, three buttons and the click handlers that the
 * constructor attaches to them.
 */
#pragma once

#include "untPages.h"

class QLineEdit;
class QPushButton;

// "Авторизация": writes, rewrites and resets the device's authorisation key.
class TfmAuthKey : public TPage
{
    Q_OBJECT
public:
    explicit TfmAuthKey(QWidget *AOwner = nullptr);

    QLineEdit *edtAuthKey = nullptr;
    QPushButton *btnWriteAuthKey = nullptr;
    QPushButton *btnRewriteAuthKey = nullptr;
    QPushButton *btnResetAuthKey = nullptr;

    void btnWriteAuthKeyClick();
    void btnRewriteAuthKeyClick();
    void btnResetAuthKeyClick();
};
