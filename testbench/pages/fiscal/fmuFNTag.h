#pragma once

#include "untPages.h"

#include <QByteArray>
#include <QString>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;

// "Теги ОФД": one tag of the fiscal data format, of a type the user chooses, sent on its own or
// bound to the current receipt item; and the description of a tag number as the driver knows it.
// Only the value editors that fit the chosen type are enabled.
class TfmFNTag : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNTag(QWidget *AOwner = nullptr);

    QLineEdit *edtTagNumber = nullptr;
    QComboBox *cbTagType = nullptr;
    QLineEdit *edtTagValueInt = nullptr;
    QLineEdit *edtTagValueStr = nullptr;
    QDateTimeEdit *dtPickerDate = nullptr;
    QDateTimeEdit *dtPickerTime = nullptr;
    QLineEdit *edtTagVAlueFVLN = nullptr;
    QLineEdit *edtTagValueBin = nullptr;
    QLineEdit *edtTagValueLength = nullptr;
    QLineEdit *edtTagDescription = nullptr;

    QPushButton *btnSendTag = nullptr;
    QPushButton *btnSendTagOperation = nullptr;
    QPushButton *btnCurrentDateTime = nullptr;
    QPushButton *btnGetTagDescription = nullptr;

    void UpdatePage() override;

    void btnSendTagClick();
    void btnSendTagOperationClick();
    void btnCurrentDateTimeClick();
    void btnGetTagDescriptionClick();

    // Enables the value editors of the selected type; a type without a rule changes nothing.
    void UpdateControls();
    // Copies the page into the driver's tag properties.
    void UpdateDrvObject();

    // The code of the selected type; refuses when no type is selected (a type the driver named
    // that the list does not hold), so that nothing is sent as a type the user did not choose.
    int SelectedTagType() const;

    // The integer value for TagValueInt: the bit pattern of the low 32 bits, after checking the
    // value against the range of the type (byte, 16 or 32 bits unsigned).
    static int TagIntValue(const QString &Text, int TagType);
    // The BIN value as Length little-endian bytes; the value must fit them.
    static QByteArray TagBinValue(const QString &Text, int Length);
};
