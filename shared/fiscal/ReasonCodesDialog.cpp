/*
 * Shows one check box per reason from ReasonCodeExTexts inside a scroll area, and turns their
 * checked state into a 32-bit mask and back. Each box stores its bit in the "tag" property:
 * SetCode and GetCode map bits to boxes through it, and FindCheckBox searches for it.
 * TWrapCheckBox measures and paints its own caption so that long reasons wrap and the layout gives
 * each box the height its width needs. Wheel turns over the box list, or over the dialog itself,
 * go through HandleWheel into FormMouseWheel. The dialog centres itself on its screen each time it
 * is shown.
 */
#include "ReasonCodesDialog.h"

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "ReasonCodeTexts.h"
#include "ScrollBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Name of the property that holds each box's bit; the constructor sets it and FindCheckBox and
// GetCode read it back.
const char *const TagProperty = "tag";
// Shared by TextRect, which measures the caption, and paintEvent, which draws it, so the height
// the layout reserves matches the wrapped text that is painted.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

// TWrapCheckBox -----------------------------------------------------------------------------------

TWrapCheckBox::TWrapCheckBox(const QString &Text, QWidget *parent) : QCheckBox(Text, parent)
{
    // Not fixed in height: a fixed box could not be taller than its one-line size hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The layout asks heightForWidth only when the size policy says so; without this flag a
    // wrapped caption would be clipped to one line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Asked of the current style with an option built from this widget, so the sizes follow the style
// and font in use.
int TWrapCheckBox::IndicatorWidth() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
}

int TWrapCheckBox::IndicatorHeight() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    return style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
}

int TWrapCheckBox::Spacing() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    return style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

// The caption area to the right of the indicator and spacing; a width of at least 1 keeps a very
// narrow box from measuring with a negative width. The 100000 height only leaves the measuring box
// unbounded downward.
QRect TWrapCheckBox::TextRect(int Width) const
{
    const int left = IndicatorWidth() + Spacing();
    const int textWidth = std::max(1, Width - left);
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), TextFlags, text());
    return QRect(left, 0, textWidth, bounds.height());
}

int TWrapCheckBox::heightForWidth(int Width) const
{
    // The taller of indicator and wrapped text plus 2 pixels; for example a 13-pixel indicator and
    // two 16-pixel lines give 34.
    return std::max(IndicatorHeight(), TextRect(Width).height()) + 2;
}

QSize TWrapCheckBox::sizeHint() const
{
    // The whole caption on one line, as wide as the dialog lets it be.
    const int width = IndicatorWidth() + Spacing() + fontMetrics().horizontalAdvance(text()) + 2;
    // At the one-line width the caption fits on one line, so this is the single-line height.
    return QSize(width, heightForWidth(width));
}

QSize TWrapCheckBox::minimumSizeHint() const
{
    // One line high: the layout gives the box its height for the width it gets. A height
    // wrapped at this narrow width would be the content's minimum and leave a tall blank below
    // the boxes at any real width.
    const int width = IndicatorWidth() + Spacing() + fontMetrics().averageCharWidth() * 20;
    // About 20 average characters wide, so the dialog cannot squeeze the caption into a very tall
    // column.
    return QSize(width, std::max(IndicatorHeight(), fontMetrics().height()) + 2);
}

void TWrapCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect textRect = TextRect(width());
    const int lineHeight = fontMetrics().height();
    // The indicator is centred on the first text line, not on the whole box; with 16-pixel lines
    // and a 13-pixel indicator it sits at y = 1.
    option.rect = QRect(0, std::max(0, (lineHeight - IndicatorHeight()) / 2), IndicatorWidth(), IndicatorHeight());
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
    // The pen follows the enabled state because the caption is drawn directly and does not get the
    // style's disabled look.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textRect, TextFlags, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame surrounds only the caption, one pixel wider on each side.
        focus.rect = textRect.adjusted(-1, 0, 1, 0);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool TWrapCheckBox::hitButton(const QPoint &pos) const
{
    // Any point of the widget toggles the box, including wrapped lines that fall outside the
    // default label area.
    return rect().contains(pos);
}

// TReasonCodesDialog -------------------------------------------------------------------------------

TReasonCodesDialog::TReasonCodesDialog(QWidget *AOwner) : TBaseForm(AOwner, Qt::Tool)
{
    setObjectName(QStringLiteral("fmReasonCodes"));
    setWindowTitle(GetRes("Коды причин изменения сведений о ККТ"));
    setMinimumWidth(MinWidth);
    resize(MinWidth, 480);

    auto *layout = new QVBoxLayout(this);

    ScrollBox = new TScrollBox(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *boxes = new QWidget;
    boxes->setObjectName(QStringLiteral("pnlBoxes"));
    auto *boxLayout = new QVBoxLayout(boxes);
    for (const TReasonCodeText &reason : ReasonCodeExTexts) {
        // Captions count from 1 while bits count from 0, so bit 0 is shown as "1.".
        auto *box = new TWrapCheckBox(QStringLiteral("%1. %2").arg(reason.bit + 1).arg(GetRes(reason.text)), boxes);
        box->setObjectName(QStringLiteral("chbCode%1").arg(reason.bit));
        box->setProperty(TagProperty, reason.bit);
        boxLayout->addWidget(box);
        FBoxes.append(box);
    }
    // The stretch keeps the boxes at the top when the list is shorter than the viewport.
    boxLayout->addStretch(1);
    ScrollBox->setWidget(boxes);
    // Wheel events over the boxes reach eventFilter before the scroll area handles them itself.
    ScrollBox->viewport()->installEventFilter(this);
    layout->addWidget(ScrollBox, 1);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), pnlBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, guarded(this, &TReasonCodesDialog::btnOkClick));
    bottom->addWidget(btnOk);
    layout->addWidget(pnlBottom);

}

// Linear search in creation order; the first box with a matching tag wins.
QCheckBox *TReasonCodesDialog::FindCheckBox(int Bit) const
{
    for (QCheckBox *box : FBoxes) {
        if (box->property(TagProperty).toInt() == Bit)
            return box;
    }
    return nullptr;
}

void TReasonCodesDialog::SetCode(quint32 Value)
{
    // Every bit from 0 to 31 is visited; bits without a box are dropped, so GetCode returns them
    // as 0. For example SetCode(0x80000001) checks only the boxes tagged 0 and 31, if they exist.
    for (int bit = 0; bit < 32; ++bit) {
        if (QCheckBox *box = FindCheckBox(bit))
            box->setChecked((Value >> bit) & 1u);
    }
}

quint32 TReasonCodesDialog::GetCode() const
{
    quint32 code = 0;
    for (QCheckBox *box : FBoxes) {
        const int bit = box->property(TagProperty).toInt();
        // The range check keeps the shift within 32 bits whatever a tag holds.
        if (box->isChecked() && bit >= 0 && bit < 32)
            code |= 1u << bit;
    }
    return code;
}

void TReasonCodesDialog::btnOkClick()
{
    accept();
}

void TReasonCodesDialog::FormMouseWheel(int Delta, bool Shift)
{
    QScrollBar *bar = Shift ? ScrollBox->horizontalScrollBar() : ScrollBox->verticalScrollBar();
    // A positive delta lowers the scroll value, which scrolls up or left.
    bar->setValue(bar->value() - TScrollBox::WheelPixels(bar, Delta));
}

bool TReasonCodesDialog::HandleWheel(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Some platforms turn Shift+wheel into a horizontal delta already.
    const int value = delta.y() != 0 ? delta.y() : delta.x();
    FormMouseWheel(value, event->modifiers().testFlag(Qt::ShiftModifier));
    // Accepting and returning true stops the event from reaching the scroll area or the parent, so
    // each turn scrolls only once.
    event->accept();
    return true;
}

bool TReasonCodesDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only wheel events on the viewport are taken; everything else goes to the base form.
    if (watched == ScrollBox->viewport() && event->type() == QEvent::Wheel)
        return HandleWheel(static_cast<QWheelEvent *>(event));
    return TBaseForm::eventFilter(watched, event);
}

void TReasonCodesDialog::wheelEvent(QWheelEvent *event)
{
    // Turns over the bottom panel or other parts of the dialog scroll the list too.
    HandleWheel(event);
}

void TReasonCodesDialog::showEvent(QShowEvent *event)
{
    // Centred on the screen, not on the window that opened it.
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Uses the current size, so a resize made before showing is taken into account.
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    TBaseForm::showEvent(event);
}
