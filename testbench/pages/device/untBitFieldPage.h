#pragma once

#include "untPages.h"

#include <QList>

class QCheckBox;
class QLineEdit;
class QPushButton;

// One bit of a settings field with its check box's caption and hint (catalogue texts).
struct TBitFieldBit
{
    int Bit;
    const char *Caption;
    const char *Hint;
};

// A page that edits one integer field of the device's settings table 17 (row 1) as check boxes,
// one per known bit. Bits without a box keep the value last read, so a write never clears
// settings the page does not show.
class TBitFieldPage : public TPage
{
    Q_OBJECT
public:
    static constexpr int SettingsTable = 17;
    static constexpr int SettingsRow = 1;

    TBitFieldPage(QWidget *AOwner, int Field, const QString &ValueCaption, const QList<TBitFieldBit> &Bits);

    QLineEdit *edtValue = nullptr;
    QPushButton *btnRead = nullptr;
    QPushButton *btnWrite = nullptr;
    QList<QCheckBox *> CheckBoxes; // in the order of the bits given

    int Field() const { return FField; }
    // The value last read with the bits of the boxes as they are checked now.
    quint32 GetValue() const;
    // Shows Value and checks the boxes of its bits, without recomputing the edit box by box.
    void SetValue(quint32 Value);

    void btnReadClick();
    void btnWriteClick();

private:
    void CheckBoxClick();

    int FField;
    quint32 FKnownBits = 0;
    quint32 FLastValue = 0;
};
