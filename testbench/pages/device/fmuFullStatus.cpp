#include "fmuFullStatus.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "untDeviceStatus.h"
#include "untDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

TfmFullStatus::TfmFullStatus(QWidget *AOwner) : TPage(AOwner), Lines(NameWidth, BoolWidth, SeparatorWidth)
{
    setObjectName(QStringLiteral("fmFullStatus"));
    setWindowTitle(GetRes("Полное состояние"));

    auto *layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    Memo->setFont(mono);
    Lines.setMemo(Memo);
    layout->addWidget(Memo, 1);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto makeButton = [&](const char *objectName, const QString &caption, void (TfmFullStatus::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(objectName));
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        buttons->addWidget(button);
        return button;
    };
    btnFullEcrStatus = makeButton("btnFullEcrStatus", GetRes("Получить"), &TfmFullStatus::btnFullEcrStatusClick);
    btnInterrupt = makeButton("btnInterrupt", GetRes("Прервать"), &TfmFullStatus::btnInterruptClick);
    // Only a running report can be stopped.
    btnInterrupt->setEnabled(false);
    btnSaveToFile = makeButton("btnSaveToFile", GetRes("Сохранить"), &TfmFullStatus::btnSaveToFileClick);
    btnSaveToFile->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave->setFileMode(QFileDialog::AnyFile);
    dlgSave->setDefaultSuffix(QStringLiteral("txt"));
    dlgSave->setNameFilters({GetRes("Текстовые файлы (*.txt)"), GetRes("Все файлы (*.*)")});
    dlgSave->setSizeGripEnabled(true);
}

void TfmFullStatus::btnFullEcrStatusClick()
{
    EnableButtons(false);
    auto restore = finally([this] {
        EnableButtons(true);
        btnInterrupt->setEnabled(false);
    });
    FStopFlag = false;
    btnInterrupt->setEnabled(true);
    Memo->clear();
    // The window's events are handled between the steps, but at most every few milliseconds: a
    // repaint of the memo after each of its thousand lines would take longer than the report.
    QElapsedTimer sinceEvents;
    DeviceStatus::TFullStatusReport report(Driver(), Lines, [this] { return FStopFlag; }, [&sinceEvents] {
        if (!sinceEvents.isValid() || sinceEvents.hasExpired(EventsIntervalMs)) {
            QCoreApplication::processEvents();
            sinceEvents.start();
        }
    });
    try {
        report.Run();
    } catch (const EAbort &e) {
        Lines.Plain(e.message());
    }
    Memo->moveCursor(QTextCursor::Start);
}

void TfmFullStatus::btnInterruptClick()
{
    FStopFlag = true;
}

void TfmFullStatus::btnSaveToFileClick()
{
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    SaveToFile(dlgSave->selectedFiles().constFirst());
}

void TfmFullStatus::SaveToFile(const QString &FileName)
{
    QByteArray text;
    if (!Memo->document()->isEmpty()) {
        for (QTextBlock block = Memo->document()->begin(); block.isValid(); block = block.next())
            text += block.text().toUtf8() + '\n';
    }
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Exception(GetRes("Не удалось записать файл \"%1\": %2").arg(QDir::toNativeSeparators(FileName), file.errorString()));
}
