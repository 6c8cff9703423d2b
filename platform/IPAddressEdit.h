#pragma once

#include <QWidget>

#include <array>

class QLineEdit;

// Four octet fields (0..255 each) for an IPv4 address. Typing a dot or a third digit moves on
// to the next field, Backspace in an empty field back to the previous one. An empty field
// counts as 0.
class IPAddressEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)

public:
    explicit IPAddressEdit(QWidget *parent = nullptr);

    // "a.b.c.d"
    QString text() const;
    // Takes up to four dot-separated numbers; a part that is not a number from 0 to 255
    // leaves its field empty, missing parts leave theirs empty.
    void setText(const QString &text);
    // a.b.c.d as a << 24 | b << 16 | c << 8 | d
    quint32 address() const;
    void setAddress(quint32 address);
    void clear();
    bool isEmpty() const; // all four fields empty
    // Every field holds a number from 0 to 255 (none left empty).
    bool isComplete() const;

    QLineEdit *octetEdit(int index) const { return m_octets.at(index); }
    void setReadOnly(bool readOnly);

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int indexOf(QObject *edit) const;
    // Sets all four fields with one textChanged at most.
    void setOctets(const std::array<QString, 4> &octets);
    std::array<QLineEdit *, 4> m_octets{};
    bool m_settingAll = false;
};
