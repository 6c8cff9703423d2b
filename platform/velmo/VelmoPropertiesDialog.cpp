/*
 * Builds the modal settings dialog for a VelmoObject: the constructor reads the object's
 * connection values into the editors, and accept writes them back. The connection editors also
 * pick out an emulated device through VelmoWorld::withDeviceAt. Each edit, and a one-second timer,
 * re-resolve that device to show its fiscal storage state and the paper it printed. The printed
 * log is laid out line by line, each line in a font fitted to the paper's width. The two device
 * actions ask first, change the device inside withDeviceAt, then refresh the view.
 */
#include "VelmoPropertiesDialog.h"

#include "MoCatalog.h"
#include "VelmoEmulator.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QTextLayout>
#include <QHash>
#include <QTextCharFormat>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Routes every visible string through MoCatalog so the dialog's texts are translated there.
QString tr_(const char *text)
{
    return MoCatalog::tr_(text);
}

// Connection types the dialog offers, with their codes.
struct ConnectionTypeItem
{
    int code;
    const char *text;
};
// The codes are not consecutive. The combo box stores each code as item data, so the dialog looks
// up and writes back codes, never indices.
const ConnectionTypeItem connectionTypes[] = {
    {0, "Локально"},
    {1, "Сервер ККТ (TCP)"},
    {2, "Сервер ККТ (D-Bus)"},
    {6, "TCP сокет"},
};

// The combo box stores each rate's index in this array, not the rate itself, and that index is
// what BaudRate reads and writes.
const int baudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// The view is as wide as the usual model's line (576 dots of 12).
constexpr int ShownPaperWidth = 48;
// Lines the paper shows at least: a receipt of a few items whole.
constexpr int ShownPaperLines = 20;
// How often an open dialog looks for what the device printed since.
constexpr int PaperRefreshMs = 1000;

// What a device printed, as the dialog shows it.
struct Paper
{
    // Set only when withDeviceAt found a device. It separates no device at all (no placeholder)
    // from a device that printed nothing.
    bool device = false;
    EmuPrinting printing;
};

// Where the paper kept begins, what was printed before it torn off.
QStringList tornMark(int width)
{
    // When the padded text is wider than the paper, it is wrapped without tildes. Otherwise it is
    // centred in tildes: a 28-character text at width 48 gets 10 tildes on each side.
    const QString text = QLatin1Char(' ') + tr_("Предыдущая лента оторвана") + QLatin1Char(' ');
    if (text.size() > width)
        return EmuPrinting::wrapped(text.trimmed(), width);
    const qsizetype left = (width - text.size()) / 2;
    return {QString(left, QLatin1Char('~')) + text + QString(width - text.size() - left, QLatin1Char('~'))};
}

// The lines the paper shows, each with the font it is printed in.
struct PaperLines
{
    // Parallel lists: fonts[i] is the font of texts[i], which add keeps by appending one font
    // entry per line.
    QStringList texts;
    QList<int> fonts;

    void add(const QStringList &lines, int font)
    {
        texts << lines;
        fonts.append(QList<int>(lines.size(), font));
    }
};

// The lines printed as the paper holds them, each carried over at its font's width, and a dashed
// line where a document ended. Paper torn off in the middle of a document begins at the next one.
PaperLines paperLines(const EmuPrinting &paper)
{
    const QList<VelmoPrinted> &log = paper.log;
    // Document separators are dashed lines as long as a line in font 1.
    const QString tear(paper.lineLength(1), QLatin1Char('-'));
    PaperLines lines;
    qsizetype first = 0;
    // After a tear-off, shown lines start at the first line that begins a document. If none does,
    // every kept line is shown, still under the torn mark.
    if (paper.tornOff && !log.isEmpty()) {
        const auto start = std::find_if(log.cbegin(), log.cend(), [](const VelmoPrinted &l) { return l.documentStart; });
        if (start != log.cend())
            first = start - log.cbegin();
        lines.add(tornMark(int(tear.size())), 1);
    }
    for (qsizetype i = first; i < log.size(); ++i) {
        const VelmoPrinted &line = log[i];
        if (i > first) {
            // Lines kept before documents were marked end theirs where another document's begin.
            const VelmoPrinted &before = log[i - 1];
            // A separator goes in when a document starts, when the document number changes, or
            // when a numbered document's method changes. The first shown line never gets one.
            if (line.documentStart || line.documentNumber != before.documentNumber
                || (line.documentNumber != 0 && line.method != before.method))
                lines.add({tear}, 1);
        }
        lines.add(EmuPrinting::wrapped(line.text, paper.lineLength(line.font)), line.font);
    }
    // A trailing separator is added only when the last document ended and at least one line is
    // shown.
    if (paper.documentEnded && first < log.size())
        lines.add({tear}, 1);
    return lines;
}

// The view's font narrowed (or widened) so that `length` characters take the width `columns` of
// its own characters take: a line of a font with more characters than the paper's shows whole, as
// the device prints it, rather than past the paper's edge. By stretching the letters, which keeps
// the line's height, or by a smaller size where the font cannot be stretched.
// The width a line of text takes laid out in the font, as the view lays its lines out.
qreal laidOutWidth(const QFont &font, const QString &text)
{
    // A single unbounded line is laid out, so naturalTextWidth is the whole text's width; an
    // invalid line counts as 0.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// Fits `length` zeros into the width of `columns` zeros of the base font. Zero or negative
// lengths, and lengths equal to columns, keep the base font.
QFont fontFitting(const QFont &base, int length, int columns)
{
    if (length == columns || length <= 0)
        return base;
    const qreal width = laidOutWidth(base, QString(columns, QLatin1Char('0')));
    const auto fits = [&](const QFont &font) { return laidOutWidth(font, QString(length, QLatin1Char('0'))) <= width; };
    QFont font = base;
    // Stretched as far as the width allows, a step narrower where the rounding of the letters'
    // advances would take the line past it.
    for (int stretch = std::clamp(100 * columns / length, 1, 4000), tries = 0; stretch >= 1 && tries < 10;
         --stretch, ++tries) {
        // The first stretch is the exact ratio: length 64 at columns 48 starts at 75 and tries at
        // most 10 values, down to 66.
        font.setStretch(stretch);
        if (fits(font))
            return font;
    }
    // No tried stretch fitted, so the size is shrunk instead, starting again from the unstretched
    // base font.
    font = base;
    // A font set in pixels has no point size, so the pixel size is scaled instead.
    qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : base.pixelSize();
    for (int tries = 0; tries < 20; ++tries) {
        // Each step shrinks by the ratio, but by at least 5%: 48 of 64 gives 0.75 per step. After
        // 20 steps the last size is kept even if it still does not fit.
        size *= std::min<qreal>(0.95, qreal(columns) / length);
        if (base.pointSizeF() > 0)
            font.setPointSizeF(size);
        else
            font.setPixelSize(std::max(1, int(size)));
        if (fits(font))
            break;
    }
    return font;
}

} // namespace

VelmoPropertiesDialog::VelmoPropertiesDialog(VelmoObject &object, QWidget *parent)
    : QDialog(parent), m_object(object)
{
    setObjectName(QStringLiteral("VelmoPropertiesDialog"));
    setWindowTitle(tr_("Свойства драйвера"));
    setModal(true);

    m_connectionType = new QComboBox(this);
    m_connectionType->setObjectName(QStringLiteral("cbConnectionType"));
    // Each item keeps its code as data for findData, endpoint and accept.
    for (const ConnectionTypeItem &t : connectionTypes)
        m_connectionType->addItem(tr_(t.text), t.code);

    m_comNumber = new QSpinBox(this);
    m_comNumber->setObjectName(QStringLiteral("seComNumber"));
    m_comNumber->setRange(1, 256);

    m_baudRate = new QComboBox(this);
    m_baudRate->setObjectName(QStringLiteral("cbBaudRate"));
    for (int i = 0; i < int(std::size(baudRates)); ++i)
        m_baudRate->addItem(QString::number(baudRates[i]), i);

    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("seTimeout"));
    m_timeout->setRange(0, 100000);

    m_computerName = new QLineEdit(this);
    m_computerName->setObjectName(QStringLiteral("edtComputerName"));
    m_ipAddress = new QLineEdit(this);
    m_ipAddress->setObjectName(QStringLiteral("edtIPAddress"));
    m_tcpPort = new QSpinBox(this);
    m_tcpPort->setObjectName(QStringLiteral("seTCPPort"));
    m_tcpPort->setRange(0, 65535);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    // Matches the int the password is stored as; accept still parses and rejects empty text.
    m_password->setValidator(new QIntValidator(0, 2147483647, m_password));

    auto *form = new QFormLayout;
    form->addRow(tr_("Тип подключения:"), m_connectionType);
    form->addRow(tr_("COM порт:"), m_comNumber);
    form->addRow(tr_("Скорость:"), m_baudRate);
    form->addRow(tr_("Таймаут, мс:"), m_timeout);
    form->addRow(tr_("Имя компьютера:"), m_computerName);
    form->addRow(tr_("IP адрес:"), m_ipAddress);
    form->addRow(tr_("TCP порт:"), m_tcpPort);
    form->addRow(tr_("Пароль:"), m_password);

    auto *device = new QGroupBox(tr_("Эмулированная ККТ"), this);
    m_deviceState = new QLabel(device);
    m_deviceState->setObjectName(QStringLiteral("lblDeviceState"));
    m_newFiscalStorage = new QPushButton(tr_("Установить новый ФН..."), device);
    m_newFiscalStorage->setObjectName(QStringLiteral("btnNewFiscalStorage"));
    // Not auto-default, so Enter in a field reaches OK rather than these irreversible device
    // actions.
    m_newFiscalStorage->setAutoDefault(false);
    m_factoryState = new QPushButton(tr_("Заводское состояние..."), device);
    m_factoryState->setObjectName(QStringLiteral("btnFactoryState"));
    m_factoryState->setAutoDefault(false);
    auto *acts = new QHBoxLayout;
    acts->addWidget(m_newFiscalStorage);
    acts->addWidget(m_factoryState);
    acts->addStretch();
    auto *deviceLayout = new QVBoxLayout(device);
    deviceLayout->addWidget(m_deviceState);
    deviceLayout->addLayout(acts);
    connect(m_newFiscalStorage, &QPushButton::clicked, this, &VelmoPropertiesDialog::newFiscalStorage);
    connect(m_factoryState, &QPushButton::clicked, this, &VelmoPropertiesDialog::factoryState);

    auto *paper = new QGroupBox(tr_("Лента ККТ"), this);
    m_paper = new QPlainTextEdit(paper);
    m_paper->setObjectName(QStringLiteral("memPaper"));
    m_paper->setReadOnly(true);
    m_paper->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_paper->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Wide enough for ShownPaperWidth characters of the fixed font, plus frames, scroll bar and
    // document margins on both sides.
    m_paper->setMinimumWidth(m_paper->fontMetrics().horizontalAdvance(QString(ShownPaperWidth, QLatin1Char('0')))
                             + 2 * m_paper->frameWidth() + m_paper->verticalScrollBar()->sizeHint().width()
                             + int(m_paper->document()->documentMargin() * 2));
    m_paper->setMinimumHeight(ShownPaperLines * m_paper->fontMetrics().lineSpacing() + 2 * m_paper->frameWidth()
                              + int(m_paper->document()->documentMargin() * 2));
    m_clearPaper = new QPushButton(tr_("Очистить ленту"), paper);
    m_clearPaper->setObjectName(QStringLiteral("btnClearPaper"));
    m_clearPaper->setAutoDefault(false);
    auto *paperLayout = new QVBoxLayout(paper);
    paperLayout->addWidget(m_paper);
    paperLayout->addWidget(m_clearPaper, 0, Qt::AlignLeft);
    connect(m_clearPaper, &QPushButton::clicked, this, &VelmoPropertiesDialog::clearPaper);
    // Refreshes the paper while the dialog is open. showPaper leaves the view alone when nothing
    // changed.
    auto *paperTimer = new QTimer(this);
    paperTimer->setInterval(PaperRefreshMs);
    connect(paperTimer, &QTimer::timeout, this, &VelmoPropertiesDialog::showPaper);
    paperTimer->start();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr_("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr_("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *settings = new QVBoxLayout;
    settings->addLayout(form);
    settings->addWidget(device);
    settings->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(settings);
    columns->addWidget(paper, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);

    // Current values of the object.
    const int type = object.value(VelmoId::ConnectionType).toInt();
    // A code the list lacks is added with its number as text, so accept writes it back unchanged.
    const int typeIndex = m_connectionType->findData(type);
    if (typeIndex < 0)
        m_connectionType->addItem(QString::number(type), type);
    m_connectionType->setCurrentIndex(m_connectionType->findData(type));
    m_comNumber->setValue(object.value(VelmoId::ComNumber).toInt());
    const int baud = object.value(VelmoId::BaudRate).toInt();
    // An out-of-range stored index falls back to item 1, the 4800 rate.
    m_baudRate->setCurrentIndex(baud >= 0 && baud < m_baudRate->count() ? baud : 1);
    m_timeout->setValue(object.value(VelmoId::Timeout).toInt());
    m_computerName->setText(object.value(VelmoId::ComputerName).toString());
    m_ipAddress->setText(object.value(VelmoId::IPAddress).toString());
    m_tcpPort->setValue(object.value(VelmoId::TCPPort).toInt());
    m_password->setText(QString::number(object.value(VelmoId::Password).toInt()));

    // Connected only after the values are loaded, so loading triggers no per-field refresh; the
    // updateEnabled call below does one.
    connect(m_connectionType, &QComboBox::currentIndexChanged, this, &VelmoPropertiesDialog::updateEnabled);
    updateEnabled();
    // The device shown follows the settings as they are edited.
    connect(m_comNumber, &QSpinBox::valueChanged, this, &VelmoPropertiesDialog::showDeviceState);
    connect(m_baudRate, &QComboBox::currentIndexChanged, this, &VelmoPropertiesDialog::showDeviceState);
    connect(m_computerName, &QLineEdit::textChanged, this, &VelmoPropertiesDialog::showDeviceState);
    connect(m_ipAddress, &QLineEdit::textChanged, this, &VelmoPropertiesDialog::showDeviceState);
    connect(m_tcpPort, &QSpinBox::valueChanged, this, &VelmoPropertiesDialog::showDeviceState);
}

void VelmoPropertiesDialog::updateEnabled()
{
    // Codes 0, 1 and 2 use the serial port fields, 1 and 2 also the computer name, and 6 the IP
    // address and port.
    const int type = m_connectionType->currentData().toInt();
    const bool serial = type == 0 || type == 1 || type == 2;
    m_comNumber->setEnabled(serial);
    m_baudRate->setEnabled(serial);
    m_computerName->setEnabled(type == 1 || type == 2);
    m_ipAddress->setEnabled(type == 6);
    m_tcpPort->setEnabled(type == 6);
    showDeviceState();
}

VelmoEndpoint VelmoPropertiesDialog::endpoint() const
{
    // For code 6 the host is the IP address text; otherwise it is the computer name, both trimmed.
    const int type = m_connectionType->currentData().toInt();
    return VelmoEndpoint::fromSettings(type, m_comNumber->value(), m_baudRate->currentData().toInt(),
                                       (type == 6 ? m_ipAddress : m_computerName)->text().trimmed(), m_tcpPort->value());
}

void VelmoPropertiesDialog::showDeviceState()
{
    // The callback receives null when no emulated device matches the endpoint; the empty result
    // then means none.
    const QString state = VelmoWorld::instance().withDeviceAt(endpoint(), [](EmulatedDevice *d) -> QString {
        if (!d)
            return {};
        const EmuFiscalStorage &fn = d->fn;
        // The first test that holds picks the text, so the checks run in this order.
        const QString life = fn.readyForRegistration()      ? tr_("не зарегистрирован")
                             : fn.fiscalModeOpen()          ? tr_("зарегистрирован")
                             : (fn.lifeState & 0x07) == 0x07 ? tr_("архив закрыт")
                                                            : tr_("не готов к регистрации");
        return tr_("ФН %1: %2").arg(fn.serial, life);
    });
    // Both device buttons are usable only when a device was found.
    m_deviceState->setText(state.isEmpty() ? tr_("По этим настройкам эмулированной ККТ нет") : state);
    m_newFiscalStorage->setEnabled(!state.isEmpty());
    m_factoryState->setEnabled(!state.isEmpty());
    showPaper();
}

void VelmoPropertiesDialog::showPaper()
{
    // The device's printing is copied out inside withDeviceAt, so the layout below works on a
    // snapshot.
    const Paper paper = VelmoWorld::instance().withDeviceAt(endpoint(), [](EmulatedDevice *d) {
        Paper shown;
        if (d) {
            shown.device = true;
            shown.printing = d->printing;
        }
        return shown;
    });
    // Clearing is offered only while the log holds lines, even if they are torn off and hidden.
    m_clearPaper->setEnabled(!paper.printing.log.isEmpty());
    m_paper->setPlaceholderText(!paper.device              ? QString()
                                : paper.printing.tornOff ? tr_("Лента очищена, с тех пор ККТ ничего не напечатала")
                                                         : tr_("ККТ еще ничего не напечатала"));
    const PaperLines lines = paper.device ? paperLines(paper.printing) : PaperLines();
    const QString text = lines.texts.join(QLatin1Char('\n'));
    // Text and fonts are both compared, so a change of font alone still redraws. Unchanged content
    // returns before setPlainText, keeping the scroll position.
    if (text == m_paper->toPlainText() && lines.fonts == m_paperFonts)
        return; // where the user scrolled to stays
    m_paper->setPlainText(text);
    m_paperFonts = lines.fonts;
    // Each line as wide as the paper shows it: a font's line as long as the first font's, at most
    // as long as the view is wide.
    const int columns = std::min(ShownPaperWidth, paper.printing.lineLength(1));
    // One format per line length, so each length's fitted font is computed once per redraw.
    QHash<int, QTextCharFormat> formats;
    QTextBlock block = m_paper->document()->firstBlock();
    for (qsizetype i = 0; i < lines.fonts.size() && block.isValid(); ++i, block = block.next()) {
        const int length = paper.printing.lineLength(lines.fonts[i]);
        // Lines already at the column width keep the view's font. Empty blocks (length 1 counts
        // only the separator) have nothing to format.
        if (length == columns || block.length() <= 1)
            continue;
        auto format = formats.find(length);
        if (format == formats.end()) {
            QTextCharFormat made;
            made.setFont(fontFitting(m_paper->font(), length, columns));
            format = formats.insert(length, made);
        }
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.setCharFormat(*format);
    }
    // After any change the view scrolls to the last line, where new printing appears.
    m_paper->setTextCursor(QTextCursor(m_paper->document()->lastBlock()));
    m_paper->ensureCursorVisible();
}

void VelmoPropertiesDialog::clearPaper()
{
    // Tearing off marks the paper; paperLines then shows only what comes after it.
    VelmoWorld::instance().withDeviceAt(endpoint(), [](EmulatedDevice *d) {
        if (d)
            d->printing.tearOff();
        return 0;
    });
    showPaper();
}

void VelmoPropertiesDialog::actOnDevice(const QString &question, const std::function<void(EmulatedDevice &)> &act)
{
    // No is the default button, so Enter does not confirm.
    if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The device may have gone, or the settings may have changed, since the buttons were enabled;
    // the callback then gets null and nothing is done.
    const bool found = VelmoWorld::instance().withDeviceAt(endpoint(), [&](EmulatedDevice *d) {
        if (d)
            act(*d);
        return d != nullptr;
    });
    // Refreshed in every case, so the state label and paper match the device as it now is.
    if (!found)
        QMessageBox::warning(this, windowTitle(), tr_("По этим настройкам эмулированной ККТ нет"));
    showDeviceState();
}

void VelmoPropertiesDialog::newFiscalStorage()
{
    actOnDevice(tr_("Установить в ККТ новый фискальный накопитель?\n"
                    "Прежний ФН с его архивом будет извлечен, новый ФН не зарегистрирован. Отменить это нельзя."),
                [](EmulatedDevice &d) { d.replaceFiscalStorage(); });
}

void VelmoPropertiesDialog::factoryState()
{
    // The device is replaced by a new standard one with the same name and endpoints, so the same
    // settings still find it.
    actOnDevice(tr_("Вернуть ККТ в заводское состояние?\n"
                    "ФН, его документы и смены, таблицы, регистры и все прочие данные ККТ станут такими, "
                    "какими были у новой ККТ. Отменить это нельзя."),
                [](EmulatedDevice &d) { d = EmulatedDevice::standard(d.name, d.endpoints); });
}

void VelmoPropertiesDialog::accept()
{
    bool ok = false;
    // Non-numeric or empty text keeps the dialog open, with focus on the password, and writes
    // nothing.
    const int password = m_password->text().trimmed().toInt(&ok);
    if (!ok) {
        QMessageBox::warning(this, windowTitle(), tr_("Некорректное значение пароля"));
        m_password->setFocus();
        return;
    }
    // Written as the driver's own settings, not as a caller's inputs.
    m_object.setValue(VelmoId::ConnectionType, m_connectionType->currentData());
    m_object.setValue(VelmoId::ComNumber, m_comNumber->value());
    m_object.setValue(VelmoId::BaudRate, m_baudRate->currentData());
    m_object.setValue(VelmoId::Timeout, m_timeout->value());
    m_object.setValue(VelmoId::ComputerName, m_computerName->text().trimmed());
    m_object.setValue(VelmoId::IPAddress, m_ipAddress->text().trimmed());
    m_object.setValue(VelmoId::TCPPort, m_tcpPort->value());
    m_object.setValue(VelmoId::Password, password);
    // touch is called only on the address field the chosen connection type uses.
    const int type = m_connectionType->currentData().toInt();
    if (type == 6)
        m_object.touch(VelmoId::IPAddress);
    else if (type == 1 || type == 2)
        m_object.touch(VelmoId::ComputerName);
    // Closes the dialog only after all values were written.
    QDialog::accept();
}
