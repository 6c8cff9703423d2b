#pragma once

#include <QMainWindow>

class QLabel;

// The wizard's window until its pages are built: the program's caption, a line saying so, and
// the window's place and size kept between runs.
class TfmPlaceholder : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfmPlaceholder(QWidget *parent = nullptr);
    ~TfmPlaceholder() override;

    static constexpr int DesignedWidth = 730;
    static constexpr int DesignedHeight = 458;

    QLabel *lblMessage = nullptr;

private:
    void LoadParams();
    void SaveParams();
};
