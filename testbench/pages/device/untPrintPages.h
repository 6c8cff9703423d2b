#pragma once

#include "ExceptionGuard.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>

class QCheckBox;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QGridLayout;
class QFileDialog;
class QInputMethodEvent;
class QKeyEvent;
class QLabel;
class QMimeData;
class QSpinBox;
class QWidget;

// What the printing pages share: their text memos (lines as they are printed, a typing limit,
// text files to load from and save to), their buttons, check boxes and spin edits without bounds.

// The longest text a user can type or paste into a printing memo or edit.
inline constexpr int MaxPrintTextLength = 4096;

// The lines of a text as they are printed: a final line break adds no empty line, an empty text
// has none; "\r\n" and a lone "\r" count as one line break.
QStringList TextLines(const QString &Text);
QStringList MemoLines(const QPlainTextEdit *Memo);

// A memo whose user input stops at MaxLength characters, however it comes (typing, Tab, Enter,
// paste, drop, an input method): what does not fit is cut from the end of what was put in. A text
// set by the program (a loaded file) stays whole. A drop that would be cut short is answered as a
// copy and one of which nothing would fit is refused, already while the text is dragged over the
// memo: a source in another program goes by that answer, so a source that honours a move deletes
// only text that arrived whole.
class TTextMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TTextMemo(QWidget *Parent = nullptr, int MaxLength = MaxPrintTextLength);
    int MaxLength() const { return FMaxLength; }

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void inputMethodEvent(QInputMethodEvent *Event) override;
    void insertFromMimeData(const QMimeData *Source) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dragLeaveEvent(QDragLeaveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    // Runs a user's edit, then cuts what it put in beyond the limit; the number of characters
    // cut.
    template<class Edit>
    int Limited(Edit &&Run);
    int Length() const;
    // Turns the memo's answer to a drag into a copy or a refusal where the drop would be cut.
    void AnswerDrag(QDragMoveEvent *Event);
    int FMaxLength;
    bool FLimiting = false;
    // The length the dragged text takes in the memo, measured once per drag; -1 when not known.
    int FDragLength = -1;
};

// Label keeps showing the number of Memo's lines (TextLines), on every change of the memo.
void ShowLineCount(QPlainTextEdit *Memo, QLabel *Label);

// The memo's lines from a text file: UTF-8, with or without a byte-order mark, or Windows-1251
// when the bytes are not valid UTF-8. When the file cannot be read the memo stays as it was and
// an Exception names the file and the reason.
void LoadMemo(QPlainTextEdit *Memo, const QString &FileName);

// The open or save dialog of a text memo: "Текстовые файлы (*.txt)" and "Все файлы (*.*)";
// the save dialog asks before it overwrites a file.
QFileDialog *CreateTextFileDialog(QWidget *Parent, const char *ObjectName, bool Save);
// Runs the dialog; the chosen file, or an empty text when the user cancelled.
QString ChooseTextFile(QFileDialog *Dialog);
// The open or save button of a memo: the dialog, then the memo loaded from or saved to the chosen
// file; nothing when the user cancels.
void OpenMemoFile(QFileDialog *Dialog, QPlainTextEdit *Memo);
void SaveMemoFile(QFileDialog *Dialog, const QPlainTextEdit *Memo);

// A spin edit without bounds (any 32-bit value), at the width of a usual number.
QSpinBox *CreateUnboundedSpin(QWidget *Parent, const char *ObjectName, int Value);

// A button of Page with its object name, caption and hint, its clicks going to Handler through
// the exception guard (no handler: the caller connects it).
template<class P>
QPushButton *CreateButton(P *Page, const char *ObjectName, const QString &Caption, const QString &Hint,
                          void (P::*Handler)() = nullptr)
{
    auto *button = new QPushButton(Caption, Page);
    button->setObjectName(QLatin1String(ObjectName));
    button->setToolTip(Hint);
    if (Handler)
        QObject::connect(button, &QPushButton::clicked, Page, guarded(Page, Handler));
    return button;
}

QCheckBox *CreateCheckBox(QWidget *Parent, const char *ObjectName, const QString &Caption, bool Checked);

// A value label showing "0" until the first result, named for its value.
QLabel *CreateValueLabel(QWidget *Parent, const char *ObjectName);

// The six statistics of a repeated test in Grid's first three rows, two captioned values a row:
// repeats, errors, commands per second, error percentage, test time in seconds and command time
// in milliseconds (lblRepCount, lblErrCount, lblTxSpeed, lblErrRate, lblTimeLeft, lblCommandTime).
QList<QLabel *> AddTestStatistics(QWidget *Parent, QGridLayout *Grid);
