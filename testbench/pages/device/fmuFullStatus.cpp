/*
 * Shows a long text report of the device's full status in a memo, and can save that memo as a text
 * file. The constructor binds Lines to the memo, so the report started by btnFullEcrStatusClick
 * writes its lines there through Lines. The report runs inside LongWork, which also receives the
 * memo and the interrupt button, and is given a step callback that calls work.Step as the report
 * advances. btnSaveToFileClick writes the memo's current text to the file picked in the save
 * dialog.
 */
#include "fmuFullStatus.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDeviceStatus.h"
#include "untDriver.h"
#include "untLongWork.h"
#include "untPageHelpers.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Lines takes the three widths declared in the class (24, 33 and 52); setMemo below binds it to
// the memo, and it must be bound before any report runs.
TfmFullStatus::TfmFullStatus(QWidget *AOwner) : TPage(AOwner), Lines(NameWidth, BoolWidth, SeparatorWidth)
{
    setObjectName(QStringLiteral("fmFullStatus"));
    setWindowTitle(GetRes("Полное состояние"));

    auto *layout = new QVBoxLayout(this);
    Memo = NewResultMemo(this);
    Lines.setMemo(Memo);
    layout->addWidget(Memo, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    // Each button is added after the stretch, so the row sits at the right in creation order; a
    // null handler leaves the button unconnected here.
    auto makeButton = [&](const char *objectName, const QString &caption, void (TfmFullStatus::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(objectName));
        if (handler)
            connect(button, &QPushButton::clicked, this, guarded(this, handler));
        buttons->addWidget(button);
        return button;
    };
    btnFullEcrStatus = makeButton("btnFullEcrStatus", GetRes("Получить"), &TfmFullStatus::btnFullEcrStatusClick);
    // The running report connects it to the stop flag; only a running report can be stopped.
    btnInterrupt = makeButton("btnInterrupt", GetRes("Прервать"), nullptr);
    btnInterrupt->setEnabled(false);
    btnSaveToFile = makeButton("btnSaveToFile", GetRes("Сохранить"), &TfmFullStatus::btnSaveToFileClick);
    btnSaveToFile->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

    dlgSave = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("dlgSave"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setDefaultSuffix(QStringLiteral("txt"));
        d->setNameFilters({GetRes("Текстовые файлы (*.txt)"), GetRes("Все файлы (*.*)")});
        d->setSizeGripEnabled(true);
        return d;
    };
}

void TfmFullStatus::btnFullEcrStatusClick()
{
    // Clearing first means the memo, and so any saved file, holds only this run's report.
    Memo->clear();
    LongWork(this, Memo, btnInterrupt, [this](TLongWork &work) {
        // The cursor goes back to the top only after Run returns, so the finished report is shown
        // from its first line.
        DeviceStatus::TFullStatusReport(Driver(), Lines, [&work] { work.Step(); }).Run();
        Memo->moveCursor(QTextCursor::Start);
    });
}

void TfmFullStatus::btnSaveToFileClick()
{
    // A cancelled dialog or an empty selection saves nothing; when several files come back, only
    // the first is used.
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    SaveMemo(Memo, dlgSave->selectedFiles().constFirst());
}
