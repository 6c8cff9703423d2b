#include "ScrollBox.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

TScrollBox::TScrollBox(QWidget *Parent) : QScrollArea(Parent)
{
    UpdateSteps();
}

int TScrollBox::WheelPixels(const QScrollBar *Bar, int Delta)
{
    return Delta * QApplication::wheelScrollLines() * Bar->singleStep() / 120;
}

void TScrollBox::changeEvent(QEvent *Event)
{
    if (Event->type() == QEvent::FontChange)
        UpdateSteps();
    QScrollArea::changeEvent(Event);
}

void TScrollBox::UpdateSteps()
{
    // A line step of one text line: the scroll bar moves the system's lines per notch of them.
    const int line = fontMetrics().lineSpacing();
    verticalScrollBar()->setSingleStep(line);
    horizontalScrollBar()->setSingleStep(line);
}
