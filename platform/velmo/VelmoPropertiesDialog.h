#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;
class VelmoObject;

// The driver control's own settings dialog: the connection settings of one driver object.
// OK writes them into the object; Cancel leaves it unchanged.
// Controls: cbConnectionType, seComNumber, cbBaudRate, seTimeout, edtComputerName,
// edtIPAddress, seTCPPort, edtPassword, btnOK, btnCancel.
class VelmoPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit VelmoPropertiesDialog(VelmoObject &object, QWidget *parent = nullptr);

    void accept() override;

private:
    void updateEnabled();

    VelmoObject &m_object;
    QComboBox *m_connectionType;
    QSpinBox *m_comNumber;
    QComboBox *m_baudRate;
    QSpinBox *m_timeout;
    QLineEdit *m_computerName;
    QLineEdit *m_ipAddress;
    QSpinBox *m_tcpPort;
    QLineEdit *m_password;
};
