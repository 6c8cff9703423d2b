#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class EmulatedDevice;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class VelmoObject;
struct VelmoEndpoint;

// The driver control's own settings dialog: the connection settings of one driver object.
// OK writes them into the object; Cancel leaves it unchanged.
// Controls: cbConnectionType, seComNumber, cbBaudRate, seTimeout, edtComputerName,
// edtIPAddress, seTCPPort, edtPassword, btnOK, btnCancel.
// Below them, the emulated cash register the settings name (lblDeviceState: its fiscal storage's
// serial number and whether it is registered) and what a service engineer does to it by hand,
// each at once and after a question, as neither can be undone: btnNewFiscalStorage fits a new
// storage, not yet registered; btnFactoryState brings the device back as made.
// Beside them, that device's paper (memPaper, read-only): the last lines it printed, in order,
// carried over at the paper's width, each line of a font drawn as wide as the paper whatever the
// characters its font puts on a line, each document ended by a dashed line, from a whole document
// where earlier paper was torn off, scrolled to the newest, kept up to date while the dialog is
// open; btnClearPaper tears it off (what the device printed is forgotten, its documents stay).
class VelmoPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit VelmoPropertiesDialog(VelmoObject &object, QWidget *parent = nullptr);

    void accept() override;

private:
    void updateEnabled();
    VelmoEndpoint endpoint() const;
    void showDeviceState();
    void newFiscalStorage();
    void factoryState();
    void showPaper();
    void clearPaper();
    // Asks the question; on yes, runs act on the device the settings name.
    void actOnDevice(const QString &question, const std::function<void(EmulatedDevice &)> &act);

    VelmoObject &m_object;
    QComboBox *m_connectionType;
    QSpinBox *m_comNumber;
    QComboBox *m_baudRate;
    QSpinBox *m_timeout;
    QLineEdit *m_computerName;
    QLineEdit *m_ipAddress;
    QSpinBox *m_tcpPort;
    QLineEdit *m_password;
    QLabel *m_deviceState;
    QPushButton *m_newFiscalStorage;
    QPushButton *m_factoryState;
    QPlainTextEdit *m_paper;
    QList<int> m_paperFonts; // the font of each line the paper shows
    QPushButton *m_clearPaper;
};
