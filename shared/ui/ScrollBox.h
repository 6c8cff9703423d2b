#pragma once

#include <QScrollArea>

class QScrollBar;

// The scroll box every window of the programs uses: a wheel notch moves it by the system's usual
// step, the platform's lines per notch (three by default) of the box's text lines, whatever the
// size of what it holds.
class TScrollBox : public QScrollArea
{
    Q_OBJECT
public:
    explicit TScrollBox(QWidget *Parent = nullptr);

    // The pixels a wheel turn of Delta (eighths of a degree, 120 a notch) moves Bar.
    static int WheelPixels(const QScrollBar *Bar, int Delta);

protected:
    void changeEvent(QEvent *Event) override;

private:
    void UpdateSteps();
};
