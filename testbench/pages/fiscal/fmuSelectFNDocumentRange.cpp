/*
 * Asks for a range of fiscal storage documents through a modal dialog with two spin boxes, first
 * and last. Both boxes run from 1 to the available count, and each box bounds the other.
 * QuerySelectFNDocumentRange builds the dialog on the stack and runs it with exec. It then reads
 * both boxes before the dialog is destroyed, and its return value tells the caller whether "OK"
 * closed the dialog.
 */
#include "fmuSelectFNDocumentRange.h"

#include "LangUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmSelectFNDocumentRange::TfmSelectFNDocumentRange(int Last, QWidget *AOwner)
    : TBaseForm(AOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("fmSelectFNDocumentRange"));
    setWindowTitle(GetRes("Выберите диапазон документов"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    lblAvailable = new QLabel(GetRes("В ФН доступно %1 документов").arg(Last), this);
    lblAvailable->setObjectName(QStringLiteral("lblAvailable"));
    layout->addWidget(lblAvailable);
    auto *lblSelect = new QLabel(GetRes("Выберите диапазон документов:"), this);
    layout->addWidget(lblSelect);

    auto *range = new QHBoxLayout;
    layout->addLayout(range);
    auto makeSpin = [&](const char *name, int value) {
        auto *spin = new QSpinBox(this);
        spin->setObjectName(QLatin1String(name));
        // qMax keeps the range valid when the storage reports no documents: with Last 0 both boxes
        // run from 1 to 1 and show 1.
        spin->setRange(1, qMax(1, Last));
        spin->setValue(value);
        spin->setMinimumWidth(100);
        return spin;
    };
    udFirstDocumentNumber = makeSpin("udFirstDocumentNumber", 1);
    udLastDocumentNumber = makeSpin("udLastDocumentNumber", qMax(1, Last));
    lblSelect->setBuddy(udFirstDocumentNumber);
    range->addWidget(udFirstDocumentNumber);
    range->addWidget(new QLabel(QStringLiteral("-"), this));
    range->addWidget(udLastDocumentNumber);
    range->addStretch(1);
    // Neither number can step past the other: each bounds the other's range.
    udFirstDocumentNumber->setMaximum(udLastDocumentNumber->value());
    udLastDocumentNumber->setMinimum(udFirstDocumentNumber->value());
    // The bounds set just above cover the start, because the connections act only on later
    // changes. With Last 50, raising the first to 20 lifts the last's minimum to 20, so the last
    // can no longer be stepped below 20. Lowering the last to 30 caps the first at 30.
    connect(udFirstDocumentNumber, &QSpinBox::valueChanged, udLastDocumentNumber, &QSpinBox::setMinimum);
    connect(udLastDocumentNumber, &QSpinBox::valueChanged, udFirstDocumentNumber, &QSpinBox::setMaximum);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(GetRes("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool QuerySelectFNDocumentRange(int &First, int &Last, QWidget *Parent)
{
    TfmSelectFNDocumentRange dialog(Last, Parent);
    // exec runs its own event loop and returns when OK or Cancel is pressed or the dialog is
    // closed.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The boxes are read while the stack dialog still exists; it is destroyed when the function
    // returns.
    First = dialog.udFirstDocumentNumber->value();
    Last = dialog.udLastDocumentNumber->value();
    return accepted;
}
