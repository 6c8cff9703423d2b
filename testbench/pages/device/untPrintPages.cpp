#include "untPrintPages.h"

#include "Cp1251.h"
#include "DropGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "SharedFile.h"
#include "SystemError.h"
#include "untPageHelpers.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMimeData>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTextCursor>

#include <algorithm>
#include <limits>

namespace {

// Text files come in UTF-8 or, from older programs, in Windows-1251.
QString MemoFileText(const QByteArray &Data)
{
    // The decoder drops a leading byte-order mark.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(Data);
    return utf8.hasError() ? Cp1251::toUnicode(Data) : text;
}

} // namespace

QStringList TextLines(const QString &Text)
{
    if (Text.isEmpty())
        return {};
    QString normalized = Text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalized.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList MemoLines(const QPlainTextEdit *Memo)
{
    return TextLines(Memo->toPlainText());
}

TTextMemo::TTextMemo(QWidget *Parent, int MaxLength) : QPlainTextEdit(Parent), FMaxLength(MaxLength)
{
}

int TTextMemo::Length() const
{
    return document()->characterCount() - 1; // without the final paragraph mark
}

template<class Edit>
int TTextMemo::Limited(Edit &&Run)
{
    if (FLimiting) { // a paste by key or a drop runs through here twice
        Run();
        return 0;
    }
    FLimiting = true;
    const int before = Length();
    Run();
    FLimiting = false;
    // Every way of input leaves the cursor behind what it put in; whatever replaced a selection,
    // the growth is part of that.
    const int cut = std::min(Length() - before, Length() - FMaxLength);
    if (cut <= 0)
        return 0;
    QTextCursor cursor = textCursor();
    const int end = cursor.position();
    cursor.joinPreviousEditBlock();
    cursor.setPosition(end - cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    return cut;
}

void TTextMemo::keyPressEvent(QKeyEvent *Event)
{
    // Undo and redo only go back to texts the memo had.
    if (Event->matches(QKeySequence::Undo) || Event->matches(QKeySequence::Redo)) {
        QPlainTextEdit::keyPressEvent(Event);
        return;
    }
    Limited([&] { QPlainTextEdit::keyPressEvent(Event); });
}

void TTextMemo::inputMethodEvent(QInputMethodEvent *Event)
{
    Limited([&] { QPlainTextEdit::inputMethodEvent(Event); });
}

void TTextMemo::insertFromMimeData(const QMimeData *Source)
{
    Limited([&] { QPlainTextEdit::insertFromMimeData(Source); });
}

void TTextMemo::dragEnterEvent(QDragEnterEvent *Event)
{
    FDragLength = -1; // another drag
    QPlainTextEdit::dragEnterEvent(Event);
    AnswerDrag(Event);
}

void TTextMemo::dragMoveEvent(QDragMoveEvent *Event)
{
    QPlainTextEdit::dragMoveEvent(Event);
    AnswerDrag(Event);
}

void TTextMemo::dragLeaveEvent(QDragLeaveEvent *Event)
{
    FDragLength = -1;
    QPlainTextEdit::dragLeaveEvent(Event);
}

void TTextMemo::AnswerDrag(QDragMoveEvent *Event)
{
    if (!Event->isAccepted())
        return;
    if (FDragLength < 0) {
        // Measured as the drop would put it in: a fragment of the dragged text (or markdown).
        struct TProbe : QPlainTextEdit
        {
            using QPlainTextEdit::insertFromMimeData;
        } probe;
        probe.insertFromMimeData(Event->mimeData());
        FDragLength = probe.document()->characterCount() - 1;
    }
    const bool move = Event->dropAction() == Qt::MoveAction;
    int growth = FDragLength;
    // A move within the memo takes the selection out before it puts the text in.
    if (move && Event->source() == viewport())
        growth -= textCursor().selectionEnd() - textCursor().selectionStart();
    const int room = FMaxLength - Length();
    AnswerLimitedDrag(Event, growth <= room ? TDropFit::All : room <= 0 ? TDropFit::None : TDropFit::Part);
}

void TTextMemo::dropEvent(QDropEvent *Event)
{
    FDragLength = -1;
    // The whole drop is measured: a move within the memo takes its text out before it puts it in.
    const int before = Length();
    const int cut = Limited([&] { QPlainTextEdit::dropEvent(Event); });
    if (cut <= 0 || !Event->isAccepted())
        return;
    if (Length() <= before)
        Event->ignore(); // nothing arrived
    else
        Event->setDropAction(Qt::CopyAction); // the source keeps what did not fit
}

void ShowLineCount(QPlainTextEdit *Memo, QLabel *Label)
{
    const auto update = [Memo, Label] { Label->setText(QString::number(MemoLines(Memo).size())); };
    QObject::connect(Memo, &QPlainTextEdit::textChanged, Label, update);
    update();
}

void LoadMemo(QPlainTextEdit *Memo, const QString &FileName)
{
    QByteArray data;
    if (const int err = readWholeFile(FileName, &data)) {
        throw Exception(GetRes("Не удалось прочитать файл \"%1\": %2")
                            .arg(QDir::toNativeSeparators(FileName), SystemErrorText(err)));
    }
    Memo->setPlainText(TextLines(MemoFileText(data)).join(QLatin1Char('\n')));
}


QFileDialog *CreateTextFileDialog(QWidget *Parent, const char *ObjectName, bool Save)
{
    auto *dialog = new QFileDialog(Parent);
    dialog->setObjectName(QLatin1String(ObjectName));
    dialog->setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (Save)
        dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setNameFilters({GetRes("Текстовые файлы (*.txt)"), GetRes("Все файлы (*.*)")});
    // Qt's own dialog by default asks before a file is overwritten.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    return dialog;
}

void OpenMemoFile(QFileDialog *Dialog, QPlainTextEdit *Memo)
{
    const QString fileName = ChooseTextFile(Dialog);
    if (!fileName.isEmpty())
        LoadMemo(Memo, fileName);
}

void SaveMemoFile(QFileDialog *Dialog, const QPlainTextEdit *Memo)
{
    const QString fileName = ChooseTextFile(Dialog);
    if (!fileName.isEmpty())
        SaveMemo(Memo, fileName);
}

QCheckBox *CreateCheckBox(QWidget *Parent, const char *ObjectName, const QString &Caption, bool Checked)
{
    auto *check = new QCheckBox(Caption, Parent);
    check->setObjectName(QLatin1String(ObjectName));
    check->setChecked(Checked);
    return check;
}

QString ChooseTextFile(QFileDialog *Dialog)
{
    if (Dialog->exec() != QDialog::Accepted || Dialog->selectedFiles().isEmpty())
        return {};
    return Dialog->selectedFiles().constFirst();
}

QSpinBox *CreateUnboundedSpin(QWidget *Parent, const char *ObjectName, int Value)
{
    QSpinBox *spin = NewSpinEdit(Parent, Value);
    spin->setObjectName(QLatin1String(ObjectName));
    // Sized for the full range the box would take half a page.
    spin->setMaximumWidth(spin->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 40);
    return spin;
}

QLabel *CreateValueLabel(QWidget *Parent, const char *ObjectName)
{
    auto *label = new QLabel(QStringLiteral("0"), Parent);
    label->setObjectName(QLatin1String(ObjectName));
    label->setMinimumWidth(60);
    return label;
}

QList<QLabel *> AddTestStatistics(QWidget *Parent, QGridLayout *Grid)
{
    const QList<QPair<QString, const char *>> stats{
        {GetRes("Количество повторов:"), "lblRepCount"}, {GetRes("Количество ошибок:"), "lblErrCount"},
        {GetRes("Скорость, команд/c:"), "lblTxSpeed"},   {GetRes("Процент ошибок:"), "lblErrRate"},
        {GetRes("Время теста, секунд:"), "lblTimeLeft"}, {GetRes("Время команды, мс.:"), "lblCommandTime"},
    };
    QList<QLabel *> values;
    for (int i = 0; i < stats.size(); ++i) {
        values.append(CreateValueLabel(Parent, stats[i].second));
        Grid->addWidget(new QLabel(stats[i].first, Parent), i / 2, (i % 2) * 2);
        Grid->addWidget(values.last(), i / 2, (i % 2) * 2 + 1);
    }
    Grid->setColumnStretch(1, 1);
    Grid->setColumnStretch(3, 1);
    return values;
}
