/*
 * A form for printing dot lines. One group sends a line given in hexadecimal, with flags, an
 * optional byte swap and a repeat count. The other builds a line of 0xFF bytes whose length is
 * checked against the printer's width in bytes. Both handlers set driver properties and then call
 * PrintLine inside Framed.
 */
#include "fmuPrintLine.h"

#include "Exceptions.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "untDriver.h"
#include "untPrintPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmPrintLine::TfmPrintLine(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmPrintLine"));
    setWindowTitle(GetRes("Линия"));

    auto *layout = new QVBoxLayout(this);
    auto *lineGroup = new QGroupBox(GetRes("Печать произвольной линии"), this);
    lineGroup->setObjectName(QStringLiteral("gbLine"));
    layout->addWidget(lineGroup);
    auto *lineLayout = new QHBoxLayout(lineGroup);
    auto *grid = new QGridLayout;
    lineLayout->addLayout(grid, 1);
    edtLineData = AddEdit(grid, 0, "edtLineData", GetRes("Данные, Hex:"));
    edtLineData->setMaxLength(4096);
    // The default data is twelve FF bytes written in hexadecimal, with a trailing space.
    edtLineData->setText(QStringLiteral("FF FF FF FF FF FF FF FF FF FF FF FF "));
    // The repeat count runs from 1 to 65535 and defaults to 10.
    seLineNumber = AddSpin(grid, 1, "seLineNumber", GetRes("Количество, 0..65535:"), 10, 1, 65535);
    chbLineSwapBytes = CreateCheckBox(lineGroup, "chbLineSwapBytes", GetRes("Переворачивать байты"), false);
    grid->addWidget(chbLineSwapBytes, 2, 0, 1, 2);
    btnPrintLine = CreateButton(this, "btnPrintLine", GetRes("Печать линии"), QStringLiteral("PrintLine"), &TfmPrintLine::btnPrintLineClick);
    grid->addWidget(btnPrintLine, 3, 0, Qt::AlignLeft);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    // These flags belong to the hexadecimal group and are applied only by btnPrintLineClick.
    lineLayout->addWidget(Flags.Create(lineGroup));

    auto *blackGroup = new QGroupBox(GetRes("Печать черной линии"), this);
    blackGroup->setObjectName(QStringLiteral("gbBlackLine"));
    layout->addWidget(blackGroup);
    auto *blackGrid = new QGridLayout(blackGroup);
    seLineCount = AddSpin(blackGrid, 0, "seLineCount", GetRes("Количество линий:"), 20, 0, 65535);
    // The byte count defaults to 0, so the black line is empty until it is set.
    seByteCount = AddSpin(blackGrid, 1, "seByteCount", GetRes("Длина линии, байт:"), 0, 0, 65535);
    btnPrintBlackLine = CreateButton(this, "btnPrintBlackLine", GetRes("Печать линии"), QStringLiteral("PrintLine"), &TfmPrintLine::btnPrintBlackLineClick);
    blackGrid->addWidget(btnPrintBlackLine, 2, 0, Qt::AlignLeft);
    blackGrid->setColumnStretch(2, 1);
    layout->addStretch(1);
}

void TfmPrintLine::btnPrintLineClick()
{
    Framed([&] {
        TDriver &d = Driver();
        // Flags, data, count and swap are all set before PrintLine.
        Flags.Apply(d);
        d.setLineDataHex(edtLineData->text());
        d.setLineNumber(seLineNumber->value());
        d.setLineSwapBytes(chbLineSwapBytes->isChecked());
        d.PrintLine();
    });
}

void TfmPrintLine::btnPrintBlackLineClick()
{
    Framed([&] {
        TDriver &d = Driver();
        // Font type 1 is selected before the width is read.
        d.setFontType(1);
        int width = d.MaxLineWidth();
        // A MaxLineWidth of 0 falls back to the font metrics. If GetFontMetrics returns non-zero,
        // the handler ends without printing. Otherwise the width is PrintWidth / 8 bytes, for
        // example 576 / 8 = 72.
        if (width == 0) {
            if (d.GetFontMetrics() != 0)
                return;
            width = d.PrintWidth() / 8;
        }
        // An over-long line raises before any data reaches the driver.
        if (seByteCount->value() > width)
            throw Exception(GetRes("Неверная длина линии"));
        // With 72 bytes, for example, the line is 72 bytes of 0xFF, printed seLineCount times.
        d.setLineData(QByteArray(seByteCount->value(), char(0xFF)));
        d.setLineNumber(seLineCount->value());
        d.PrintLine();
    });
}
