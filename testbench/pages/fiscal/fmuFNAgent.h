#pragma once

#include "untPages.h"

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Агент": the agent tags of a receipt made by an agent (agent sign, agent data, supplier's
// taxpayer number and supplier data), bound to the current item or for the whole document. The
// receipt operations page calls the four position operations right after it registers an item.
class TfmFNAgent : public TPage
{
    Q_OBJECT
public:
    explicit TfmFNAgent(QWidget *AOwner = nullptr);

    // One text field with the box that selects whether its tag is sent.
    struct TField
    {
        int Tag = 0;
        bool Multi = false; // several values separated by commas, one tag each
        QCheckBox *Box = nullptr;
        QLineEdit *Edit = nullptr;
    };

    QList<QCheckBox *> chbAgentSign; // bit i of the agent sign
    QRadioButton *rbPosition = nullptr;
    QRadioButton *rbDocument = nullptr;

    QLineEdit *edt1075 = nullptr;
    QLineEdit *edt1044 = nullptr;
    QLineEdit *edt1073 = nullptr;
    QLineEdit *edt1074 = nullptr;
    QLineEdit *edt1026 = nullptr;
    QLineEdit *edt1005 = nullptr;
    QLineEdit *edt1016 = nullptr;
    QLineEdit *edt1171 = nullptr;
    QLineEdit *edt1225 = nullptr;
    QLineEdit *edtSupplierINN = nullptr;
    QCheckBox *chb1075 = nullptr;
    QCheckBox *chb1044 = nullptr;
    QCheckBox *chb1073 = nullptr;
    QCheckBox *chb1074 = nullptr;
    QCheckBox *chb1026 = nullptr;
    QCheckBox *chb1005 = nullptr;
    QCheckBox *chb1016 = nullptr;
    QCheckBox *chb1171 = nullptr;
    QCheckBox *chb1225 = nullptr;
    QCheckBox *chbSupplierINN = nullptr;

    QPushButton *btnSendAgentSign = nullptr;
    QPushButton *btnSendAgentData = nullptr;
    QPushButton *btnSendSupplierINN = nullptr;
    QPushButton *btnSendSupplierData = nullptr;

    void UpdatePage() override;
    void EnableButtons(bool Value) override;

    // The operations of the receipt operations page, in the order it calls them.
    void SendAgentSignPosition();
    void SendAgentDataPosition();
    void SendSupplierINN();
    void SendSupplierDataPosition();
    // The same for the whole document.
    void SendAgentSignDocument();
    void SendAgentDataDocument();
    void SendSupplierDataDocument();

    // The agent sign: bit i for each checked box.
    int AgentSign() const;
    bool PositionMode() const;
    // Enables the fields that only an item can carry.
    void UpdateMode();

    void btnSendAgentSignClick();
    void btnSendAgentDataClick();
    void btnSendSupplierINNClick();
    void btnSendSupplierDataClick();

    // The values a field sends: the items of a multi field, trimmed, or the whole text.
    static QStringList FieldValues(const QString &Text, bool Multi);

private:
    enum class TSend { Add, Send };
    void SendField(const TField &Field, TSend How);
    bool AnyAgentData() const;

    QList<TField> FAgentData;    // 1075, 1044, 1073, 1074, 1026, 1005, 1016
    QList<TField> FSupplierData; // 1171, 1225
};
