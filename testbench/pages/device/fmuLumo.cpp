/*
 * Generates a token through the driver and shows the driver's Token value in a text field above
 * the button.
 */
#include "fmuLumo.h"

#include "LangUtils.h"
#include "untDriver.h"
#include "untServicePages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmLumo::TfmLumo(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmLumo"));
    setWindowTitle(GetRes("Люмо"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // The token field can be edited, so the shown value can be selected and copied.
    edtToken = CreateCaptionedEdit(this, grid, "edtToken", GetRes("Токен:"));
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto *row = new QHBoxLayout;
    btnGenerateToken = CreateButton(this, "btnGenerateToken", GetRes("Сгенерировать токен Люмо"),
                                    QStringLiteral("GenerateLumoToken"), &TfmLumo::btnGenerateTokenClick);
    row->addWidget(btnGenerateToken);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
}

void TfmLumo::btnGenerateTokenClick()
{
    Framed([this] {
        // The field is cleared before the call, so the previous token is never left showing next
        // to a new result.
        edtToken->clear();
        TDriver &d = Driver();
        d.GenerateLumoToken();
        // Shown whatever the result: a failed generation shows what the driver left.
        edtToken->setText(d.Token());
    });
}
