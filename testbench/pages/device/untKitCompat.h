/*
 * Frames the actions of a page. Framed disables the page's buttons and clears the memo around a
 * short action. LongWork does the same for an action that can be stopped, handing Body a TLongWork
 * whose Step lets the window run and whose Check turns a non-zero result into EAbort. On every
 * exit, including a thrown one, the buttons are enabled again. SaveMemo writes the memo's text to
 * a file.
 */
#pragma once
// TEMPORARY until the page kit lands on main: the kit's Framed and LongWork, minimal.

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "untDriver.h"
#include "untPages.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>

template<class F>
void Framed(TPage *Page, QPlainTextEdit *Memo, F &&Body)
{
    Page->EnableButtons(false);
    // The restore runs when the scope ends, so a Body that throws still leaves the buttons
    // enabled.
    auto restore = finally([Page] { Page->EnableButtons(true); });
    if (Memo)
        Memo->clear();
    Body();
}

class TLongWork
{
public:
    TLongWork(TPage *Page, QPushButton *StopButton) : FPage(Page), FStopButton(StopButton)
    {
        FPage->EnableButtons(false);
        if (FStopButton) {
            FStopButton->setEnabled(true);
            // The page is the connection's context, so the lambda is no longer called once the
            // page is destroyed.
            FConn = QObject::connect(FStopButton, &QPushButton::clicked, FPage, [this] { FStop = true; });
        }
    }
    ~TLongWork()
    {
        // The connection is dropped first because the lambda holds this, which is about to go
        // away.
        QObject::disconnect(FConn);
        runGuarded([this] { FPage->EnableButtons(true); });
        if (FStopButton)
            FStopButton->setEnabled(false);
    }
    void Step()
    {
        // Without this event processing, a click on the stop button could not be delivered during
        // a long loop.
        QCoreApplication::processEvents();
        if (FStop)
            throw EAbort(StoppedText());
    }
    void Check(int ResultCode)
    {
        if (ResultCode != 0)
            throw EAbort(ErrorText(ResultCode, Driver().ResultCodeDescription()));
    }
    static QString StoppedText() { return QStringLiteral("<Прервано пользователем>"); }
    static QString ErrorText(int ResultCode, const QString &Description)
    {
        return QStringLiteral("<Прервано в результате ошибки: %1 %2>").arg(ResultCode).arg(Description);
    }
    bool FStop = false;

private:
    TPage *FPage;
    QPushButton *FStopButton;
    QMetaObject::Connection FConn;
};

template<class F>
void LongWork(TPage *Page, QPlainTextEdit *Memo, QPushButton *StopButton, F &&Body)
{
    TLongWork work(Page, StopButton);
    try {
        Body(work);
    } catch (const EAbort &e) {
        if (Memo && !e.message().isEmpty())
            Memo->appendPlainText(e.message());
        // The exception is rethrown after its message is shown, so the caller still ends the
        // action.
        throw;
    }
}

inline int StrToIntCompat(const QString &s) { return s.toInt(); }

#include <QSaveFile>
#include <QTextBlock>
inline void SaveMemo(const QPlainTextEdit *Memo, const QString &FileName)
{
    QByteArray text;
    if (!Memo->document()->isEmpty()) {
        for (QTextBlock block = Memo->document()->begin(); block.isValid(); block = block.next())
            text += block.text().toUtf8() + '\n';
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Exception(QStringLiteral("Не удалось записать файл"));
}
