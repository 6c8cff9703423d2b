#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

// A group box of radio buttons chosen by index, one button per item. The buttons are its own:
// the control-value walk stores the index, never the buttons.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex NOTIFY ItemIndexChanged USER true)
public:
    explicit TRadioGroup(QWidget *parent = nullptr);
    TRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);

    QStringList Items() const { return FItems; }
    void setItems(const QStringList &items);
    int Count() const { return int(FItems.size()); }

    // -1 when no button is chosen; an index out of range chooses none.
    int ItemIndex() const;
    void setItemIndex(int index);

    QRadioButton *Button(int index) const;

Q_SIGNALS:
    // A new choice, by the user or by setItemIndex.
    void ItemIndexChanged(int index);

private:
    QStringList FItems;
    QButtonGroup *FGroup;
    QVBoxLayout *FLayout;
    int FIndex = -1;
};
