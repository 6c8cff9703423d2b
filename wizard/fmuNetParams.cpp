/*
 * Lays out and checks the network part that the settings pages share: a prompt, an optional DHCP
 * box, four address edits and a TCP port edit, placed in a two-column grid. A derived page calls
 * the constructor, adds its own rows with AddRow, and then adds the shared rows with
 * AddNetworkRows, because each row goes below the last one. A page's Next runs CheckedPort and
 * CheckAddresses, which throw with a message, before its first table write, as the RNDIS page
 * does. An address moves between an edit and the network table as four consecutive fields, one
 * byte each, highest byte first.
 */
#include "fmuNetParams.h"

#include "Exceptions.h"
#include "ExceptionGuard.h"
#include "IPAddressEdit.h"
#include "LangUtils.h"
#include "untWizardDriver.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The table that ReadAddressFields and WriteAddressFields work on, always in row 1.
constexpr int NetworkTable = 16;

} // namespace

// Creates every widget but places only the prompt; the fields reach the grid later through AddRow
// and AddNetworkRows, so the derived page decides the row order.
TNetParamsPage::TNetParamsPage(bool WithDHCP, const QString &Prompt, QWidget *AOwner) : TParamPage(AOwner)
{
    lblPrompt = new QLabel(Prompt, this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setWordWrap(true);
    if (WithDHCP) {
        chkDHCP = new QCheckBox(GetRes("Использовать DHCP"), this);
        chkDHCP->setObjectName(QStringLiteral("chkDHCP"));
        // The box starts ticked, but the edits are disabled only once UpdateDHCP runs, either from
        // a click or from a call by the derived page.
        chkDHCP->setChecked(true);
        // Connected to clicked, not toggled, so a setChecked from code does not reach UpdateDHCP.
        connect(chkDHCP, &QCheckBox::clicked, this, guarded([this] { UpdateDHCP(); }));
    }
    auto newAddress = [this](const char *Name) {
        auto *edit = new IPAddressEdit(this);
        edit->setObjectName(QString::fromLatin1(Name));
        return edit;
    };
    ipStatic = newAddress("ipStatic");
    ipMask = newAddress("ipMask");
    ipGateway = newAddress("ipGateway");
    ipDNS = newAddress("ipDNS");
    edtTCPPort = new QLineEdit(QStringLiteral("7779"), this);
    edtTCPPort->setObjectName(QStringLiteral("edtTCPPort"));
    edtTCPPort->setFixedWidth(80);

    FFields = new QGridLayout;
    FFields->setHorizontalSpacing(10);
    FFields->setVerticalSpacing(8);
    // The fields sit in columns 0 and 1, so the stretch on the empty column 2 takes the spare
    // width and the left-aligned fields keep their own size.
    FFields->setColumnStretch(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 20);
    layout->setSpacing(16);
    layout->addWidget(lblPrompt);
    layout->addLayout(FFields);
    layout->addStretch(1);
}

QLabel *TNetParamsPage::AddRow(const QString &Caption, QWidget *Field)
{
    auto *label = new QLabel(Caption, this);
    label->setBuddy(Field);
    // Each call appends below the last row, so rows appear in call order; the label is the field's
    // buddy, so its shortcut focuses the field.
    const int row = FFields->rowCount();
    FFields->addWidget(label, row, 0);
    FFields->addWidget(Field, row, 1, Qt::AlignLeft);
    return label;
}

void TNetParamsPage::AddNetworkRows()
{
    // On pages that have the box, it gets its own row in the field column, above the address.
    if (chkDHCP)
        FFields->addWidget(chkDHCP, FFields->rowCount(), 1);
    // The mask above the gateway, as users read a network's settings.
    lblStatic = AddRow(GetRes("IP адрес:"), ipStatic);
    lblStatic->setObjectName(QStringLiteral("lblStatic"));
    lblMask = AddRow(GetRes("Маска:"), ipMask);
    lblMask->setObjectName(QStringLiteral("lblMask"));
    lblGateway = AddRow(GetRes("Шлюз:"), ipGateway);
    lblGateway->setObjectName(QStringLiteral("lblGateway"));
    lblDNS = AddRow(GetRes("DNS:"), ipDNS);
    lblDNS->setObjectName(QStringLiteral("lblDNS"));
    lblPort = AddRow(GetRes("Порт:"), edtTCPPort);
    lblPort->setObjectName(QStringLiteral("lblPort"));
}

void TNetParamsPage::UpdateDHCP()
{
    // Manual when there is no box, as on the RNDIS page, or when the box is unticked; the port and
    // its label are not in the list and stay enabled either way.
    const bool manual = !chkDHCP || !chkDHCP->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{ipStatic, ipMask, ipGateway, ipDNS, lblStatic, lblMask,
                                                       lblGateway, lblDNS})
        w->setEnabled(manual);
}

int TNetParamsPage::CheckedPort() const
{
    bool ok = false;
    // Surrounding spaces are dropped first: " 7779 " gives 7779, while "", "0", "65536" or "77a"
    // all throw.
    const int port = edtTCPPort->text().trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw Exception(GetRes("Порт должен быть числом от 1 до 65535"));
    return port;
}

void TNetParamsPage::CheckAddresses(std::initializer_list<IPAddressEdit *> Edits)
{
    // Pairs each edit with its label for the message; the order of this array, not the order of
    // Edits, decides which bad edit is reported first, and an edit missing from Edits is never
    // checked.
    const std::pair<IPAddressEdit *, const QLabel *> rows[] = {
        {ipStatic, lblStatic}, {ipMask, lblMask}, {ipGateway, lblGateway}, {ipDNS, lblDNS}};
    for (const auto &[edit, label] : rows) {
        if (std::find(Edits.begin(), Edits.end(), edit) == Edits.end() || edit->isComplete())
            continue;
        // The focus goes to the bad edit before the throw, so the user lands on it after the
        // message.
        edit->setFocus();
        throw Exception(GetRes("Неверный адрес в поле \"%1\": каждая из четырех частей должна быть числом от 0 до 255")
                            .arg(FieldCaption(label)));
    }
}

// Only one trailing colon is removed, so "DNS:" becomes "DNS"; a caption without a colon comes
// back unchanged.
QString TNetParamsPage::FieldCaption(const QLabel *Label)
{
    QString caption = Label->text();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption;
}

// Reads fields FirstField to FirstField + 3; with FirstField 3, the text is fields 3, 4, 5 and 6
// joined by dots, because each arg fills the lowest remaining marker in order.
QString TNetParamsPage::ReadAddressFields(int FirstField)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ReadTableInt(NetworkTable, 1, FirstField))
        .arg(ReadTableInt(NetworkTable, 1, FirstField + 1))
        .arg(ReadTableInt(NetworkTable, 1, FirstField + 2))
        .arg(ReadTableInt(NetworkTable, 1, FirstField + 3));
}

// Field FirstField + i gets the byte at shift 24 - 8i, highest first: 0xC0A80001 writes 192, 168,
// 0 and 1 to fields FirstField to FirstField + 3.
void TNetParamsPage::WriteAddressFields(const IPAddressEdit *Edit, int FirstField)
{
    const quint32 address = Edit->address();
    for (int i = 0; i < 4; ++i)
        WriteTableValue(NetworkTable, 1, FirstField + i, int((address >> (24 - 8 * i)) & 0xff));
}
