#pragma once

#include "ParamPage.h"

#include <initializer_list>

class IPAddressEdit;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// What the Ethernet, Wi-Fi and RNDIS settings pages share: the DHCP box (not on the RNDIS
// page), the address, mask, gateway and DNS edits with their labels, the device's TCP port
// and the prompt; and the checks every input passes before the first table write, so that a
// bad input never leaves the device half set up.
class TNetParamsPage : public TParamPage
{
    Q_OBJECT
public:
    QLabel *lblPrompt = nullptr;
    QCheckBox *chkDHCP = nullptr; // null on the RNDIS page
    QLabel *lblStatic = nullptr;
    IPAddressEdit *ipStatic = nullptr;
    QLabel *lblMask = nullptr;
    IPAddressEdit *ipMask = nullptr;
    QLabel *lblGateway = nullptr;
    IPAddressEdit *ipGateway = nullptr;
    QLabel *lblDNS = nullptr;
    IPAddressEdit *ipDNS = nullptr;
    QLabel *lblPort = nullptr;
    QLineEdit *edtTCPPort = nullptr;

    // The address edits and their labels are enabled exactly when DHCP is not ticked.
    void UpdateDHCP();

protected:
    TNetParamsPage(bool WithDHCP, const QString &Prompt, QWidget *AOwner);

    // The page's own rows go first (AddRow), then the shared ones (AddNetworkRows).
    QLabel *AddRow(const QString &Caption, QWidget *Field);
    void AddNetworkRows();

    // The port as a number from 1 to 65535, or a message.
    int CheckedPort() const;
    // Each edit has all four parts filled with numbers from 0 to 255, or a message naming the
    // first that has not (in the page's order), which gets the focus.
    void CheckAddresses(std::initializer_list<IPAddressEdit *> Edits);
    // A row's caption without its colon, for messages that name the field.
    static QString FieldCaption(const QLabel *Label);

    // Four bytes of the network table, one per field from FirstField on, as "a.b.c.d".
    static QString ReadAddressFields(int FirstField);
    static void WriteAddressFields(const IPAddressEdit *Edit, int FirstField);

private:
    QGridLayout *FFields = nullptr;
};
