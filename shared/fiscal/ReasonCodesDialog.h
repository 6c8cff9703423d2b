#pragma once

#include "BaseForm.h"

#include <QCheckBox>
#include <QList>
#include <QtGlobal>

class QPushButton;
class QScrollArea;
class QWidget;

// A check box whose caption wraps over several lines at the width it is given.
class TWrapCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TWrapCheckBox(const QString &Text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    int IndicatorWidth() const;
    int IndicatorHeight() const;
    int Spacing() const;
    QRect TextRect(int Width) const;
};

// "Коды причин изменения сведений о ККТ": the reasons of a change of the registration data as
// check boxes, handed to the caller as the 32-bit reason mask. One box per reason; its tag is
// its bit (0 to 21 and 31). Both programs show it; what they keep between runs is their own.
class TReasonCodesDialog : public TBaseForm
{
    Q_OBJECT
public:
    explicit TReasonCodesDialog(QWidget *AOwner = nullptr);

    // Checks the box of every set bit and clears the others; bits without a box are skipped.
    void SetCode(quint32 Value);
    // The mask of the checked boxes.
    quint32 GetCode() const;
    // The first box (in control order) whose tag is Bit; nullptr for bits without one.
    QCheckBox *FindCheckBox(int Bit) const;

    // Scrolls the box list as a wheel turn of Delta does (up for a positive one), over the dialog
    // as over the box list; horizontally with Shift held.
    void FormMouseWheel(int Delta, bool Shift);

    QScrollArea *ScrollBox = nullptr;
    QWidget *pnlBottom = nullptr;
    QPushButton *btnOk = nullptr;

    static constexpr int MinWidth = 736;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void btnOkClick();
    bool HandleWheel(QWheelEvent *event);

    QList<QCheckBox *> FBoxes;
};

