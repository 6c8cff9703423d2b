/*
 * A page of device service actions in two columns, which drive the shared driver. The left column
 * writes single fields of service table 10. Each left button stores a fixed value, and the log
 * button stores the chosen list index. The right column sends raw commands built by Command as FE,
 * a code and four parameter bytes. Two of them are queries whose answers are decoded past a
 * two-byte header into read-only fields. SetServiceTableValue sets table, row, field and value on
 * the driver before reading and writing, and switches to the service password only for the write.
 */
#include "fmuExtendedService.h"

#include "BinUtils.h"
#include "Cp1251.h"
#include "LangUtils.h"
#include "untDriver.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fields of the service table.
constexpr int FieldTapeWidth = 7;
constexpr int FieldFNTimeout = 10;
constexpr int FieldPaperSensor = 11;
constexpr int FieldFNBugWorkaround = 14;
// Each switch below pairs one of these fields with a fixed value. FieldLogging instead takes the
// index of the chosen log item.
constexpr int FieldLogging = 15;

// Raw service commands: FE and the command's code.
constexpr quint8 CodeDFU = 0xED;
constexpr quint8 CodeFormatSD = 0x04;
constexpr quint8 CodeLastFDDate = 0xE2;
constexpr quint8 CodeNetwork = 0x0E;
constexpr quint8 CodeFwVersion = 0xEB;
// CodeNetwork is sent with B2 = 1 and B3 as 1 (on) or 0 (off). CodeFN is sent with B2 = 2 as the
// ОСУ support query.
constexpr quint8 CodeFN = 0x0F;

// Bytes of an answer before its data: the command's code and the result.
constexpr int AnswerHeader = 2;

} // namespace

TfmExtendedService::TfmExtendedService(QWidget *AOwner) : TPage(AOwner)
{
    setObjectName(QStringLiteral("fmExtendedService"));
    setWindowTitle(GetRes("Расширенное"));

    // Service switches on the left, raw commands on the right.
    auto *layout = new QHBoxLayout(this);
    // Narrow margins: the two columns just fit the window at its first-start size.
    layout->setContentsMargins(2, 4, 2, 4);
    layout->setSpacing(4);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    layout->addLayout(left);
    layout->addLayout(right);

    // Service switches: on above off.
    struct Switch
    {
        // A reference, so that the loop can store each new button in the page's own member.
        QPushButton *&button;
        const char *name;
        const char *caption;
        int field;
        int value;
    };
    // The row order is the order in which the buttons are stacked in the left column.
    const Switch switches[] = {
        {btnNarrowTape, "btnNarrowTape", N_("Включить узкую ленту"), FieldTapeWidth, 1},
        {btnWideTape, "btnWideTape", N_("Включить широкую ленту"), FieldTapeWidth, 0},
        {btnFNTimeout2, "btnFNTimeout2", N_("Установить таймаут ФН 2 сек"), FieldFNTimeout, 2},
        {btnFNTimeout30, "btnFNTimeout30", N_("Установить таймаут ФН 30 сек"), FieldFNTimeout, 30},
        {btnLowerPaperSensor, "btnLowerPaperSensor", N_("Понизить чувств. датчика чековой ленты"), FieldPaperSensor, 50},
        {btnRestorePaperSensor, "btnRestorePaperSensor", N_("Вернуть значение чувств. датчика чеков. ленты"),
         FieldPaperSensor, 130},
        {btnFNBugWorkaroundOn, "btnFNBugWorkaroundOn", N_("Включить обход бага ФН 996044050x"), FieldFNBugWorkaround, 1},
        {btnFNBugWorkaroundOff, "btnFNBugWorkaroundOff", N_("Выключить обход бага ФН"), FieldFNBugWorkaround, 0},
    };
    for (const Switch &s : switches) {
        auto *button = new QPushButton(GetRes(s.caption), this);
        button->setObjectName(QLatin1String(s.name));
        // For example, the first row gives the tooltip "SetServiceTableValue(10, 7, 1)".
        button->setToolTip(QStringLiteral("SetServiceTableValue(%1, %2, %3)").arg(ServiceTable).arg(s.field).arg(s.value));
        // Copied into locals so the handler captures two ints by value. Capturing s would refer
        // into the array, which ends with the constructor.
        const int field = s.field;
        const int value = s.value;
        connect(button, &QPushButton::clicked, this, guarded([this, field, value] {
            Framed([&] { SetServiceTableValue(ServiceTable, field, value); });
        }));
        left->addWidget(button);
        // s is const, but its member is a reference, so this assigns through it to the page field,
        // e.g. btnNarrowTape.
        s.button = button;
    }

    cbLogSettings = new QComboBox(this);
    cbLogSettings->setObjectName(QStringLiteral("cbLogSettings"));
    cbLogSettings->setEditable(true);
    // Editable so a value can be typed, while NoInsert keeps the list at its four items. The
    // written index is therefore 0 to 3 for a listed item.
    cbLogSettings->setInsertPolicy(QComboBox::NoInsert);
    // The item texts end in a space. findText matches the exact text by default, so a typed text
    // without that space finds no item.
    cbLogSettings->addItems({GetRes("0 - Выключено "), GetRes("1 - COM порт "), GetRes("2 - По сети "),
                             GetRes("3 - На SD")});
    cbLogSettings->setCurrentIndex(0);
    btnWriteLogSettings = new QPushButton(GetRes("Записать настройку логирования"), this);
    btnWriteLogSettings->setObjectName(QStringLiteral("btnWriteLogSettings"));
    btnWriteLogSettings->setToolTip(QStringLiteral("SetServiceTableValue(%1, %2)").arg(ServiceTable).arg(FieldLogging));
    connect(btnWriteLogSettings, &QPushButton::clicked, this, guarded([this] {
        Framed([this] {
            // A typed text that names no item is -1, which the device refuses.
            SetServiceTableValue(ServiceTable, FieldLogging, cbLogSettings->findText(cbLogSettings->currentText()));
        });
    }));
    left->addWidget(btnWriteLogSettings);
    left->addWidget(cbLogSettings);
    left->addStretch(1);

    // Creates one raw command button. The bytes are captured by value, so each click sends the
    // array built here.
    auto command = [&](QPushButton *&button, const char *name, const char *caption, const QByteArray &bytes) {
        button = new QPushButton(GetRes(caption), this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(StrToHex(bytes));
        connect(button, &QPushButton::clicked, this, guarded([this, bytes] { SendClick(bytes); }));
    };
    // Command(CodeDFU) gives the six bytes FE ED 00 00 00 00.
    command(btnDFUMode, "btnDFUMode", N_("Перейти в режим DFU"), Command(CodeDFU));
    command(btnFormatSD, "btnFormatSD", N_("Отформатировать карту SD"), Command(CodeFormatSD));
    command(btnSetLastFDDate, "btnSetLastFDDate", N_("Установить дату последнего ФД"), LastFDDateCommand());
    command(btnEnable100Mbit, "btnEnable100Mbit", N_("Включить 100 Мбит"), Command(CodeNetwork, 1, 1));
    command(btnDisable100Mbit, "btnDisable100Mbit", N_("Выключить 100 Мбит"), Command(CodeNetwork, 1, 0));
    // The buttons are added after they are all created, so their order on the right is set here.
    for (QPushButton *button : {btnDFUMode, btnFormatSD, btnSetLastFDDate, btnEnable100Mbit, btnDisable100Mbit})
        right->addWidget(button);

    // The two queries, each above the field of its answer.
    btnFwVersion = new QPushButton(GetRes("Запрос версии прошивки платы"), this);
    btnFwVersion->setObjectName(QStringLiteral("btnFwVersion"));
    btnFwVersion->setToolTip(StrToHex(Command(CodeFwVersion)));
    edtFwVersion = new QLineEdit(this);
    edtFwVersion->setObjectName(QStringLiteral("edtFwVersion"));
    edtFwVersion->setReadOnly(true);
    connect(btnFwVersion, &QPushButton::clicked, this, guarded([this] {
        Framed([this] {
            edtFwVersion->clear();
            // The field is cleared first. If Send fails, setText never runs and the field stays
            // empty rather than showing an older answer.
            edtFwVersion->setText(FwVersionFromAnswer(Send(Command(CodeFwVersion))));
        });
    }));
    right->addWidget(btnFwVersion);
    right->addWidget(edtFwVersion);

    btnOSUSupport = new QPushButton(GetRes("Поддержка ФН-ом ОСУ:"), this);
    btnOSUSupport->setObjectName(QStringLiteral("btnOSUSupport"));
    btnOSUSupport->setToolTip(StrToHex(Command(CodeFN, 2)));
    edtOSUSupport = new QLineEdit(this);
    edtOSUSupport->setObjectName(QStringLiteral("edtOSUSupport"));
    edtOSUSupport->setReadOnly(true);
    connect(btnOSUSupport, &QPushButton::clicked, this, guarded([this] {
        Framed([this] {
            edtOSUSupport->clear();
            // As above: a failed query leaves the field empty.
            edtOSUSupport->setText(OsuSupportValueToString(OSUValueFromAnswer(Send(Command(CodeFN, 2)))));
        });
    }));
    right->addWidget(btnOSUSupport);
    right->addWidget(edtOSUSupport);
    right->addStretch(1);
}

void TfmExtendedService::SetServiceTableValue(int Table, int Field, int Value)
{
    // The driver's number and value properties are shared state. They are all set before the two
    // calls that use them.
    TDriver &d = Driver();
    const int userPassword = d.Password();
    // The restore runs when the method leaves, whether normally or because a Check failed.
    auto restore = finally([&d, userPassword] { d.setPassword(userPassword); });
    d.setTableNumber(Table);
    d.setRowNumber(1);
    d.setFieldNumber(Field);
    d.setValueOfFieldInteger(Value);
    // The field's structure is read with the user's password.
    Check(d.GetFieldStruct());
    // The password is switched only after GetFieldStruct, so only WriteTable runs with the service
    // password.
    d.setPassword(ServicePassword);
    Check(d.WriteTable());
}

QByteArray TfmExtendedService::Command(quint8 Code, quint8 B2, quint8 B3, quint8 B4, quint8 B5)
{
    // The result is always six bytes. For example, Command(CodeNetwork, 1, 1) gives FE 0E 01 01 00
    // 00.
    const char bytes[] = {char(0xFE), char(Code), char(B2), char(B3), char(B4), char(B5)};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray TfmExtendedService::LastFDDateCommand()
{
    // FE and the code, followed by the four bytes IntToBin makes of LastFDDateValue.
    return QByteArray::fromHex("FE") + char(CodeLastFDDate) + IntToBin(LastFDDateValue, 4);
}

QString TfmExtendedService::FwVersionFromAnswer(const QByteArray &Answer)
{
    // An answer of two bytes or fewer leaves text empty, and the result is an empty string.
    QByteArray text = Answer.mid(AnswerHeader);
    // Blanks and control characters (32 and below) at both ends.
    qsizetype begin = 0;
    qsizetype end = text.size();
    // For example, the data " 1.2.3\r\n" after the header trims to "1.2.3".
    while (begin < end && quint8(text[begin]) <= ' ')
        ++begin;
    while (end > begin && quint8(text[end - 1]) <= ' ')
        --end;
    // The device text is decoded from code page 1251, not from UTF-8 or Latin-1.
    return Cp1251::toUnicode(text.mid(begin, end - begin));
}

qint64 TfmExtendedService::OSUValueFromAnswer(const QByteArray &Answer)
{
    // The value byte is read as it is: trimmed like a text, a value of 1 to 32 would read as 0.
    const QByteArray value = Answer.mid(AnswerHeader);
    // For example, an answer EB 00 FF gives the single value byte FF, that is 255, which maps to
    // "не поддерживает".
    return BinToInt(value, 1, int(value.size()));
}

QString TfmExtendedService::OsuSupportValueToString(qint64 Value)
{
    // Only 0, 1 and 255 have texts. Any other value is shown as its decimal number with the
    // unknown note.
    switch (Value) {
    case 0: return GetRes("0x00, ФН поддерживает ОСУ, режим ОСУ не активен");
    case 1: return GetRes("0x01, ФН поддерживает ОСУ и ОСУ активна");
    case 255: return GetRes("0xFF, ФН не поддерживает ОСУ");
    default: return QString::number(Value) + GetRes(", Неизвестное значение");
    }
}

QByteArray TfmExtendedService::Send(const QByteArray &Command)
{
    QByteArray answer;
    // SendCommand fills answer. Check on its result decides whether the answer is returned at all.
    Check(Driver().SendCommand(Command, answer));
    return answer;
}

void TfmExtendedService::SendClick(const QByteArray &Command)
{
    // The answer is discarded, because the raw command buttons only send.
    Framed([&] { Send(Command); });
}
