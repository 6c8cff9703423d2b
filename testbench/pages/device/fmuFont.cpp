/*
 * A fonts page. The user picks a font number and the page shows driver metrics in a memo through
 * Lines, prints a sample, loads a font file, reads the font hash or resets the font. Each metrics
 * query sets FontType on the shared driver, calls GetFontMetrics, and then reads the width, height
 * and count properties that call left behind. Lines is tied to Memo in the constructor, so every
 * later AddLine goes to that memo.
 */
#include "fmuFont.h"

#include "Cp1251.h"
#include "DriverTypes.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The number of dashes in the line that separates fonts in the all-fonts list.
constexpr int FontSeparatorWidth = 33;
// Lines fed after the sample so the printout clears the printer.
constexpr int SampleFeedLines = 15;

} // namespace

TfmFont::TfmFont(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmFont"));
    setWindowTitle(GetRes("Шрифты"));

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *fontRow = new QHBoxLayout;
    seFontType = CreateUnboundedSpin(this, "seFontType", 1);
    auto *caption = new QLabel(GetRes("Номер шрифта:"), this);
    caption->setBuddy(seFontType);
    fontRow->addWidget(caption);
    fontRow->addWidget(seFontType);
    fontRow->addStretch(1);
    left->addLayout(fontRow);
    left->addWidget(new QLabel(GetRes("* Пользовательский шрифт имеет номер 9"), this));
    Memo = NewResultMemo(this);
    left->addWidget(Memo, 1);
    layout->addLayout(left, 1);

    auto *buttons = new QVBoxLayout;
    btnGetFontMetrics = CreateButton(this, "btnGetFontMetrics", GetRes("Параметры шрифта"),
                                     QStringLiteral("GetFontMetrics"), &TfmFont::btnGetFontMetricsClick);
    btnGetAllFontMetrics = CreateButton(this, "btnGetAllFontMetrics", GetRes("Параметры шрифтов"),
                                        QStringLiteral("GetFontMetrics"), &TfmFont::btnGetAllFontMetricsClick);
    btnPrintSample = CreateButton(this, "btnPrintSample", GetRes("Пробная печать"),
                                  QStringLiteral("PrintStringWithFont"), &TfmFont::btnPrintSampleClick);
    btnLoadFont = CreateButton(this, "btnLoadFont", GetRes("Загрузить шрифт...*"), QStringLiteral("LoadFont"),
                               &TfmFont::btnLoadFontClick);
    btnLoadSmallFont = CreateButton(this, "btnLoadSmallFont", GetRes("Загрузить мелкий шрифт"),
                                    QStringLiteral("LoadFont"), &TfmFont::btnLoadSmallFontClick);
    btnReadFontHash = CreateButton(this, "btnReadFontHash", GetRes("Прочитать хэш шрифта"),
                                   QStringLiteral("ReadFontHash"), &TfmFont::btnReadFontHashClick);
    btnResetFont = CreateButton(this, "btnResetFont", GetRes("Сбросить шрифт"), QStringLiteral("ResetFont"),
                                &TfmFont::btnResetFontClick);
    for (QPushButton *button : {btnGetFontMetrics, btnGetAllFontMetrics, btnPrintSample, btnLoadFont,
                                btnLoadSmallFont, btnReadFontHash, btnResetFont})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Built on demand with this page as owner. spf is added to a name typed without a suffix.
    dlgOpen = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("dlgOpen"));
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setFileMode(QFileDialog::ExistingFile);
        d->setDefaultSuffix(QStringLiteral("spf"));
        return d;
    };

    // Must run after Memo exists, since every Lines call below writes into it.
    Lines.setMemo(Memo);
}

QString TfmFont::SmallFontFileName()
{
    // The path is taken relative to the program's directory. For example, /opt/app/bin/prog gives
    // /opt/app/Fonts/font_9.spf once cleanPath resolves "..".
    const QDir programDir = QFileInfo(GetModFileName()).absoluteDir();
    return QDir::cleanPath(programDir.filePath(QStringLiteral("../Fonts/font_9.spf")));
}

// Reads values left by the last GetFontMetrics, so it must follow a successful call.
void TfmFont::AddMetrics()
{
    TDriver &d = Driver();
    Lines.AddLine(GetRes("Ширина печати в точках"), QString::number(d.PrintWidth()));
    Lines.AddLine(GetRes("Ширина символа в точках"), QString::number(d.CharWidth()));
    Lines.AddLine(GetRes("Высота символа в точках"), QString::number(d.CharHeight()));
}

void TfmFont::btnGetFontMetricsClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.setFontType(seFontType->value());
        // A nonzero result ends here, and the memo keeps its previous text.
        if (d.GetFontMetrics() != 0)
            return;
        Lines.Plain(QString());
        AddMetrics();
        Lines.AddLine(GetRes("Количество шрифтов"), QString::number(d.FontCount()));
        // The guard avoids dividing by zero. For example, a print width of 576 with a char width
        // of 12 gives 48.
        if (d.CharWidth() > 0)
            Lines.AddLine(GetRes("Символов в строке"), QString::number(d.PrintWidth() / d.CharWidth()));
    });
}

void TfmFont::btnGetAllFontMetricsClick()
{
    Framed(Memo, [this] {
        Memo->setUpdatesEnabled(false);
        // The cursor goes back to the start so the view shows the top of the list and not its end.
        auto restore = finally([this] {
            Memo->moveCursor(QTextCursor::Start);
            Memo->setUpdatesEnabled(true);
        });
        TDriver &d = Driver();
        // Font 1 is queried first only to learn the font count.
        d.setFontType(1);
        if (d.GetFontMetrics() != 0)
            return;
        Lines.Plain(QString());
        const int count = d.FontCount();
        Lines.AddLine(GetRes("Количество шрифтов"), QString::number(count));
        for (int font = 1; font <= count; ++font) {
            d.setFontType(font);
            // A failure ends the loop and keeps the fonts already listed.
            if (d.GetFontMetrics() != 0)
                return;
            Lines.Add(QString(FontSeparatorWidth, QLatin1Char('-')));
            Lines.AddLine(GetRes("Номер шрифта"), QString::number(font));
            AddMetrics();
            if (d.CharWidth() > 0)
                Lines.AddLine(GetRes("Символов в строке"), QString::number(d.PrintWidth() / d.CharWidth()));
        }
    });
}

void TfmFont::btnPrintSampleClick()
{
    Framed([this] {
        TDriver &d = Driver();
        d.setFontType(seFontType->value());
        // FontType is read back from the driver for the heading, e.g. "Шрифт 1".
        d.setStringForPrinting(QStringLiteral("%1 %2").arg(GetRes("Шрифт")).arg(d.FontType()));
        Check(d.PrintStringWithFont());
        // Sixteen rows of sixteen codes print all 256 byte values in code page 1251, control codes
        // included. For example, row 4 holds codes 64 to 79.
        for (int row = 0; row < 16; ++row) {
            QByteArray codes;
            for (int column = 0; column < 16; ++column)
                codes += char(row * 16 + column);
            // The offset is padded to two upper-case hex digits, e.g. row 0 gives "0x00 " and row
            // 10 gives "0xA0 ".
            const QString prefix = QStringLiteral("0x%1 ").arg(QString::number(row * 16, 16).toUpper(), 2, QLatin1Char('0'));
            d.setStringForPrinting(prefix + Cp1251::toUnicode(codes));
            Check(d.PrintStringWithFont());
        }
        d.setStringQuantity(SampleFeedLines);
        Check(d.FeedDocument());
    });
}

void TfmFont::LoadFont(const QString &FileName)
{
    Framed(Memo, [&] {
        Memo->setPlainText(GetRes("Загрузка шрифта..."));
        // The text shows before the slow load; painting runs no other handler.
        Memo->repaint();
        TDriver &d = Driver();
        d.setFileName(FileName);
        // The catch replaces the "loading" text with the error text and rethrows, so Framed still
        // sees the failure.
        try {
            Check(d.LoadFont());
        } catch (...) {
            Memo->setPlainText(GetRes("Ошибка загрузки шрифта"));
            throw;
        }
        Memo->setPlainText(GetRes("Шрифт загружен"));
    });
}

void TfmFont::btnLoadFontClick()
{
    // A cancelled dialog loads nothing.
    if (dlgOpen->exec() != QDialog::Accepted || dlgOpen->selectedFiles().isEmpty())
        return;
    LoadFont(dlgOpen->selectedFiles().constFirst());
}

void TfmFont::btnLoadSmallFontClick()
{
    // The fixed path is used without a dialog and without checking whether the file exists.
    LoadFont(SmallFontFileName());
}

void TfmFont::btnReadFontHashClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.ReadFontHash());
        // The hash is shown as the driver's hex text, replacing the memo contents.
        Memo->setPlainText(d.FontHashHex());
    });
}

void TfmFont::btnResetFontClick()
{
    Framed([] { Check(Driver().ResetFont()); });
}
