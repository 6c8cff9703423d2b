/*
 * Builds an IPv4 entry out of four short line edits separated by dot labels. The widget filters
 * key presses on the edits to move focus between octets on a separator, Backspace in an empty
 * octet, and Left or Right at an edge. Reading through text() or address() treats an empty or
 * invalid octet as 0, so isEmpty() and isComplete() are what tell those cases apart. setOctets()
 * silences the per-octet textChanged through m_settingAll and emits the widget's own signal at
 * most once after all four are set.
 */
#include "IPAddressEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// Gives 0 with ok false for empty, non-numeric, out-of-range or "+"-prefixed text; toInt() accepts
// a sign, so "+5" is rejected here, while " 7 " gives 7.
int octetValue(const QString &text, bool *ok = nullptr)
{
    bool valid = false;
    const int value = text.trimmed().toInt(&valid);
    valid = valid && value >= 0 && value <= 255 && !text.trimmed().startsWith(QLatin1Char('+'));
    if (ok)
        *ok = valid;
    return valid ? value : 0;
}

} // namespace

IPAddressEdit::IPAddressEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // Matches 0..255 without leading zeros: "7" and "250" match, "07" and "256" do not.
    const QRegularExpression octet(QStringLiteral("25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9]"));
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("octet%1").arg(i + 1));
        edit->setValidator(new QRegularExpressionValidator(octet, edit));
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaxLength(3);
        // Room for four zeros plus 12 pixels of margin.
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        edit->installEventFilter(this);
        // textEdited fires only on user input, not on setText(), so filling the fields in code
        // never moves focus; typing "192" in the first octet moves to the second and selects it,
        // so new digits replace it.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &value) {
            // A third digit completes the octet.
            if (value.size() == 3 && i < 3) {
                m_octets[i + 1]->setFocus();
                m_octets[i + 1]->selectAll();
            }
        });
        // Also fires for setText(), hence the m_settingAll check while setOctets() fills all four.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_settingAll)
                Q_EMIT textChanged(text());
        });
        layout->addWidget(edit);
        m_octets[i] = edit;
    }
    layout->addStretch();
    setFocusProxy(m_octets[0]);
}

QString IPAddressEdit::text() const
{
    QStringList parts;
    for (QLineEdit *edit : m_octets)
        parts << QString::number(octetValue(edit->text()));
    return parts.join(QLatin1Char('.'));
}

void IPAddressEdit::setText(const QString &text)
{
    // Extra parts are ignored and an invalid one leaves its octet empty: "10.x.3" gives "10", "",
    // "3", "".
    const QStringList parts = text.split(QLatin1Char('.'));
    std::array<QString, 4> octets;
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int value = octetValue(parts.at(i), &ok);
        if (ok)
            octets[i] = QString::number(value);
    }
    setOctets(octets);
}

void IPAddressEdit::setOctets(const std::array<QString, 4> &octets)
{
    const QString before = text();
    const bool wasEmpty = isEmpty();
    m_settingAll = true;
    for (int i = 0; i < 4; ++i)
        m_octets[i]->setText(octets[i]);
    m_settingAll = false;
    if (text() != before || isEmpty() != wasEmpty)
        Q_EMIT textChanged(text());
}

quint32 IPAddressEdit::address() const
{
    quint32 result = 0;
    for (QLineEdit *edit : m_octets)
        result = result << 8 | quint32(octetValue(edit->text()));
    return result;
}

void IPAddressEdit::setAddress(quint32 address)
{
    std::array<QString, 4> octets;
    for (int i = 0; i < 4; ++i)
        octets[i] = QString::number((address >> (24 - 8 * i)) & 0xff);
    setOctets(octets);
}

void IPAddressEdit::clear()
{
    // A value-initialised array is four empty strings, so every octet is cleared.
    setOctets({});
}

bool IPAddressEdit::isEmpty() const
{
    for (QLineEdit *edit : m_octets)
        if (!edit->text().isEmpty())
            return false;
    return true;
}

bool IPAddressEdit::isComplete() const
{
    for (QLineEdit *edit : m_octets) {
        bool ok = false;
        octetValue(edit->text(), &ok);
        if (!ok)
            return false;
    }
    return true;
}

void IPAddressEdit::setReadOnly(bool readOnly)
{
    for (QLineEdit *edit : m_octets)
        edit->setReadOnly(readOnly);
}

int IPAddressEdit::indexOf(QObject *edit) const
{
    for (int i = 0; i < 4; ++i)
        if (m_octets[i] == edit)
            return i;
    return -1;
}

bool IPAddressEdit::eventFilter(QObject *watched, QEvent *event)
{
    const int i = indexOf(watched);
    // Objects that are not octets, and every event but a key press, go to the default handling.
    if (i < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    QLineEdit *edit = m_octets[i];
    // A separator is swallowed without moving when its octet is empty; in the last octet it is not
    // handled here.
    if ((key->text() == QLatin1String(".") || key->text() == QLatin1String(",")) && i < 3) {
        if (!edit->text().isEmpty()) {
            m_octets[i + 1]->setFocus();
            m_octets[i + 1]->selectAll();
        }
        return true;
    }
    // Moves to the end of the previous octet without deleting anything there.
    if (key->key() == Qt::Key_Backspace && edit->text().isEmpty() && i > 0) {
        m_octets[i - 1]->setFocus();
        m_octets[i - 1]->end(false);
        return true;
    }
    if (key->key() == Qt::Key_Left && edit->cursorPosition() == 0 && !edit->hasSelectedText() && i > 0) {
        m_octets[i - 1]->setFocus();
        m_octets[i - 1]->end(false);
        return true;
    }
    // Unlike Left, this ignores a selection.
    if (key->key() == Qt::Key_Right && edit->cursorPosition() == edit->text().size() && i < 3) {
        m_octets[i + 1]->setFocus();
        m_octets[i + 1]->home(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
