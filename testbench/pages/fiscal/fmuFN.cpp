/*
 * A page of fiscal storage (ФН) buttons. Each button runs driver commands and writes the answers
 * into the result memo, mostly as name–value lines through Lines, which the constructor ties to
 * Memo. Two edit boxes supply the request type for resetting the storage state and the document
 * number for finding a document or reading its QR code; their texts are converted only when a
 * button uses them. Code tables turn numeric answers into captions, and the Add… blocks lay out
 * bit fields and document data. Most handlers run their work through Framed with the memo, and the
 * save button writes the memo to a text file.
 */
#include "fmuFN.h"

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "LangUtils.h"
#include "PrinterTypes.h"
#include "untDriver.h"
#include "untPageHelpers.h"
#include "untReasonCodes.h"
#include "untRegistrationTexts.h"
#include "untTypes.h"
#include "untUtil.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Sent after FE E1: the factory system-administrator password, as the other service commands.
constexpr quint32 OKPAccessValue = 57;

// Indexed by bit number in AddFNLifeState, so the four entries match the four bits it lists. N_
// keeps them as plain texts here; GetRes is applied where each line is written.
const char *const LifeStateTexts[] = {
    N_("Проведена настройка ФН"),
    N_("Открыт фискальный режим"),
    N_("Закрыт фискальный режим"),
    N_("Закончена передача фискальных данных в ОФД"),
};

} // namespace

// Lines is created with its column widths here and is tied to Memo only once Memo exists, a few
// steps below.
TfmFN::TfmFN(QWidget *AOwner) : TPage(AOwner), Lines(MemoNameWidth, MemoBoolWidth)
{
    setObjectName(QStringLiteral("fmFN"));
    setWindowTitle(GetRes("Состояние ФН"));
    resize(575, 462);

    auto *layout = new QVBoxLayout(this);

    Memo = NewResultMemo(this);
    Lines.setMemo(Memo);
    // Stretch factor 1 gives the memo all height the edits and buttons leave over.
    layout->addWidget(Memo, 1);

    auto *edits = new QGridLayout;
    // Both edits sit in row 0 with the caption at column and the edit at column + 1. The request
    // type takes columns 0–1 and the document number columns 2–3.
    auto makeEdit = [&](const char *objectName, const QString &label, int column) {
        auto *edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(QLatin1String(objectName));
        // Digits and "." only, as typed; the value is converted when a button uses it.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
        auto *caption = new QLabel(label, this);
        caption->setBuddy(edit);
        edits->addWidget(caption, 0, column);
        edits->addWidget(edit, 0, column + 1);
        return edit;
    };
    edtRequestType = makeEdit("edtRequestType", GetRes("Код запроса:"), 0);
    edtDocumentNumber = makeEdit("edtDocumentNumber", GetRes("№ документа:"), 2);
    layout->addLayout(edits);

    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    int index = 0;
    // index is captured by reference and advanced on every call, so the order of the calls below
    // decides where each button sits.
    auto makeButton = [&](const char *objectName, const QString &caption, const QString &hint,
                          void (TfmFN::*handler)()) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(objectName));
        button->setToolTip(hint);
        connect(button, &QPushButton::clicked, this, guarded(this, handler));
        // Column by column: eight buttons to a column.
        grid->addWidget(button, index % 8, index / 8);
        ++index;
        return button;
    };
    // Creation order is screen order: buttons 0–7 fill the first column, 8–15 the second and 16–23
    // the third. Inserting a button shifts every later one down or into the next column.
    btnFNGetStatus = makeButton("btnFNGetStatus", GetRes("Запрос статуса ФН"), QStringLiteral("FNGetStatus"),
                                &TfmFN::btnFNGetStatusClick);
    btnFNGetSerial = makeButton("btnFNGetSerial", GetRes("Запрос номера ФН"), QStringLiteral("FNGetSerial"),
                                &TfmFN::btnFNGetSerialClick);
    btnFNGetExpirationTime = makeButton("btnFNGetExpirationTime", GetRes("Запрос срока действ. ФН"),
                                        QStringLiteral("FNGetExpirationTime"), &TfmFN::btnFNGetExpirationTimeClick);
    btnFNGetVersion = makeButton("btnFNGetVersion", GetRes("Запрос версии ФН"), QStringLiteral("FNGetVersion"),
                                 &TfmFN::btnFNGetVersionClick);
    btnFNGetImplementation = makeButton("btnFNGetImplementation", GetRes("Запрос исполнения ФН"),
                                        QStringLiteral("FNGetImplementation"), &TfmFN::btnFNGetImplementationClick);
    btnFNGetDocumentSize = makeButton("btnFNGetDocumentSize", GetRes("Запрос размера док-та в ФН"),
                                      QStringLiteral("FNGetDocumentSize"), &TfmFN::btnFNGetDocumentSizeClick);
    btnFNGetOSUSupportStatus = makeButton("btnFNGetOSUSupportStatus", GetRes("Запрос статуса поддержки ОСУ"),
                                          QStringLiteral("FNGetOSUSupportStatus"),
                                          &TfmFN::btnFNGetOSUSupportStatusClick);
    btnFNGetFreeMemoryResource = makeButton("btnFNGetFreeMemoryResource", GetRes("Запр. ресурса своб. памяти ФН"),
                                            QStringLiteral("FNGetFreeMemoryResource"),
                                            &TfmFN::btnFNGetFreeMemoryResourceClick);
    btnFNCountersSync = makeButton("btnFNCountersSync", GetRes("Синхр регистры со счетч. ФН"),
                                   QStringLiteral("FNCountersSync"), &TfmFN::btnFNCountersSyncClick);
    btnFNBeginOpenSessioin = makeButton("btnFNBeginOpenSessioin", GetRes("Начать откр. смены в ФН"),
                                        QStringLiteral("FNBeginOpenSession"), &TfmFN::btnFNBeginOpenSessioinClick);
    btnFNOpenSession = makeButton("btnFNOpenSession", GetRes("Открыть смену в ФН"), QStringLiteral("OpenSession"),
                                  &TfmFN::btnFNOpenSessionClick);
    btnFNBeginCloseSession = makeButton("btnFNBeginCloseSession", GetRes("Начать закр. смены в ФН"),
                                        QStringLiteral("FNBeginCloseSession"), &TfmFN::btnFNBeginCloseSessionClick);
    // Closing the session runs the driver's PrintReportWithCleaning, which the hint names too.
    btnFNCloseSession = makeButton("btnFNCloseSession", GetRes("Закрыть смену в ФН"),
                                   QStringLiteral("PrintReportWithCleaning"), &TfmFN::btnFNCloseSessionClick);
    btnBeginCalculationStateReport = makeButton(
        "btnBeginCalculationStateReport", GetRes("Начать отчет о сост. расчетов"),
        QStringLiteral("FNBeginCalculationStateReport"), &TfmFN::btnBeginCalculationStateReportClick);
    btnBuildCalculationStateReport = makeButton(
        "btnBuildCalculationStateReport", GetRes("Сформ. отчет о сост. расчетов"),
        QStringLiteral("FNBuildCalculationStateReport"), &TfmFN::btnBuildCalculationStateReportClick);
    btnFNResetState = makeButton("btnFNResetState", GetRes("Сбросить состояние ФН"), QStringLiteral("FNResetState"),
                                 &TfmFN::btnFNResetStateClick);
    btnFNCancelDocument = makeButton("btnFNCancelDocument", GetRes("Отменить документ в ФН"),
                                     QStringLiteral("FNCancelDocument"), &TfmFN::btnFNCancelDocumentClick);
    btnFNGetCurrentSessionParams = makeButton("btnFNGetCurrentSessionParams", GetRes("Параметры текущей смены"),
                                              QStringLiteral("FNGetCurrentSessionParams"),
                                              &TfmFN::btnFNGetCurrentSessionParamsClick);
    btnFNBeginCloseFiscalMode = makeButton("btnFNBeginCloseFiscalMode", GetRes("Начать закр. фиск. режима"),
                                           QStringLiteral("FNBeginCloseFiscalMode"),
                                           &TfmFN::btnFNBeginCloseFiscalModeClick);
    btnFNCloseFiscalMode = makeButton("btnFNCloseFiscalMode", GetRes("Закрыть фиск. режим"),
                                      QStringLiteral("FNCloseFiscalMode"), &TfmFN::btnFNCloseFiscalModeClick);
    btnFNFindDocument = makeButton("btnFNFindDocument", GetRes("Найти фиск. документ"),
                                   QStringLiteral("FNFindDocument"), &TfmFN::btnFNFindDocumentClick);
    btnFNReadFiscalBarcode = makeButton("btnFNReadFiscalBarcode", GetRes("Прочитать QR чека"),
                                        QStringLiteral("FNReadFiscalBarcode"), &TfmFN::btnFNReadFiscalBarcodeClick);
    // Unlike the others, this hint states a firmware requirement rather than the driver method.
    btnFNUpdateOKPKeys = makeButton("btnFNUpdateOKPKeys", GetRes("Обновление ключей ОКП"),
                                    GetRes("Требуется прошивка 13.02.23 и новее"), &TfmFN::btnFNUpdateOKPKeysClick);
    // The 24th button, index 23, ends the third column in row 7; it has no hint.
    btnSaveAs = makeButton("btnSaveAs", GetRes("Сохранить..."), QString(), &TfmFN::btnSaveAsClick);

    // dlgSave receives a lambda that builds the save dialog, parented to the page. The default
    // suffix makes a name typed without an extension end in .txt.
    dlgSave = [this] {
        auto *d = new QFileDialog(this);
        d->setObjectName(QStringLiteral("dlgSave"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setDefaultSuffix(QStringLiteral("txt"));
        d->setNameFilters({QStringLiteral("*.txt"), QStringLiteral("*.*")});
        return d;
    };
}

// Memo lines ------------------------------------------------------------------------------------

void TfmFN::AddWholeLine(const QString &S)
{
    // Writes S as a paragraph of its own, outside the name and value columns that Lines uses.
    Memo->appendPlainText(S);
}

// Code tables --------------------------------------------------------------------------------------

QString TfmFN::FNDocumentDataToStr(int Value)
{
    // Only 0 and 1 are known; any other value, such as 2, gets the unknown-value text.
    switch (Value) {
    case 0: return GetRes("Нет данных документа");
    case 1: return GetRes("Получены данные документа");
    default: return GetRes("Неизвестное значение");
    }
}

QString TfmFN::FNSessionStateToStr(int Value)
{
    // Same scheme as the other tables: 0 closed, 1 open, anything else unknown.
    switch (Value) {
    case 0: return GetRes("Смена закрыта");
    case 1: return GetRes("Смена открыта");
    default: return GetRes("Неизвестное значение");
    }
}

QString TfmFN::FNVersionTypeToStr(int Value)
{
    switch (Value) {
    case 0: return GetRes("Отладочная версия");
    case 1: return GetRes("Серийная версия");
    default: return GetRes("Неизвестное значение");
    }
}

QString TfmFN::OSUSupportStatusToStr(int Value)
{
    // Only 0, 1 and 255 have their own texts; any other code gets the unknown-answer text.
    QString text;
    switch (Value) {
    case 0: text = QStringLiteral("ФН поддерживает ОСУ, функция не активна"); break;
    case 1: text = QStringLiteral("ФН поддерживает ОСУ, функция активна"); break;
    case 255: text = QStringLiteral("ФН не поддерживает ОСУ"); break;
    default: text = QStringLiteral("Неизвестный код ответа"); break;
    }
    // The number comes first, so 255 gives "255, " followed by the not-supported text. The caller
    // adds no code of its own.
    return QString::number(Value) + QStringLiteral(", ") + text;
}

QString TfmFN::UpdateOKPKeysResultToStr(quint8 Value)
{
    // Value is the first byte of the device's answer. 0 to 2 count the keys updated, 254 is an
    // error, and 255 means the key server could not be reached.
    switch (Value) {
    case 0: return QStringLiteral("Успешно. 0 ключей обновлено");
    case 1: return QStringLiteral("Успешно. 1 ключ обновлен");
    case 2: return QStringLiteral("Успешно. 2 ключа обновлено");
    case 254:
        return QStringLiteral("Ошибка. См. напечатанное.\n Либо не поддерживается данной прошивкой,\n"
                              " либо ключи уже обновлены");
    case 255: return QStringLiteral("Нет связи с сервером ОКП");
    default: return QStringLiteral("Неизвестный ответ");
    }
}

QByteArray TfmFN::UpdateOKPKeysCommand()
{
    // Two command bytes, then OKPAccessValue as four bytes, low byte first: 57 gives 39 00 00 00,
    // so the command is six bytes long.
    QByteArray command = QByteArray::fromHex("FEE1");
    for (int i = 0; i < 4; ++i)
        command.append(char((OKPAccessValue >> (8 * i)) & 0xFF));
    return command;
}

// Blocks -------------------------------------------------------------------------------------------

void TfmFN::AddFNLifeState(int Value)
{
    // The block is framed by separators: the whole value as its HexCode text and in decimal, then
    // one line per bit. Example: a value of 3 marks bits 0 and 1 as set and bits 2 and 3 as clear.
    Lines.AddSeparator();
    Lines.AddLine(GetRes("Состояние фазы жизни"), HexCode(Value) + QStringLiteral(", ") + QString::number(Value));
    Lines.AddSeparator();
    for (int bit = 0; bit < 4; ++bit)
        Lines.AddLine(QStringLiteral("  ") + GetRes(LifeStateTexts[bit]), GetBitStr(quint32(Value), bit));
    Lines.AddSeparator();
}

void TfmFN::AddTaxSystem(int Value)
{
    // The number shows every bit, but only bits 0–5 get a yes/no line. The same holds for
    // AddWorkMode, and for AddWorkModeEx with bits 0–3.
    Lines.AddLine(GetRes("Код сист. налогообложения"), QString::number(Value));
    for (int bit = 0; bit < 6; ++bit)
        Lines.AddBool(QStringLiteral("  ") + GetRes(TaxSystemTexts[bit]), TestBit(quint32(Value), bit));
}

void TfmFN::AddWorkMode(int Value)
{
    Lines.AddLine(GetRes("Режим работы"), QString::number(Value));
    for (int bit = 0; bit < 6; ++bit)
        Lines.AddBool(QStringLiteral("  ") + GetRes(WorkModeTexts[bit]), TestBit(quint32(Value), bit));
}

void TfmFN::AddWorkModeEx(int Value)
{
    Lines.AddLine(GetRes("Расширенные признаки работы ККТ"), QString::number(Value));
    for (int bit = 0; bit < 4; ++bit)
        Lines.AddBool(QStringLiteral("  ") + GetRes(WorkModeExTexts[bit]), TestBit(quint32(Value), bit));
}

void TfmFN::AddDocumentHeader()
{
    // Date, time, document number and fiscal sign are read from the driver's properties as the
    // preceding command left them; here, that command is FNFindDocument.
    TDriver &d = Driver();
    Lines.AddLine(GetRes("Дата"), DateTimeText(d.Date(), d.Time()));
    Lines.AddLine(GetRes("Номер ФД"), Unsigned(d.DocumentNumber()));
    Lines.AddLine(GetRes("Фискальный признак"), Unsigned(d.FiscalSign()));
}

void TfmFN::AddDocumentData(int DocumentType)
{
    TDriver &d = Driver();
    // The document type chooses the lines. Types 1 and 11 share the registration data, 2 and 5 add
    // the session number, 3, 4 and 31 add the operation type and amount, 6 adds INN and
    // registration number, and 21 adds the unconfirmed-document count and date.
    switch (DocumentType) {
    case 1:
    case 11:
        AddDocumentHeader();
        Lines.AddLine(GetRes("ИНН"), d.INN());
        Lines.AddLine(GetRes("ИНН ОФД"), d.INNOFD());
        Lines.AddLine(GetRes("Рег. номер ККТ"), d.KKTRegistrationNumber());
        AddTaxSystem(d.TaxType());
        AddWorkMode(d.WorkMode());
        AddWorkModeEx(d.WorkModeEx());
        // Type 11 also lists the reason code and, through AddReasonCodeExLines, the bits of the
        // extended reason code.
        if (DocumentType == 11) {
            Lines.AddLine(GetRes("Код причины перерегистрации"), QString::number(d.RegistrationReasonCode()));
            AddReasonCodeExLines(Lines, quint32(d.RegistrationReasonCodeEx()));
        }
        break;
    case 2:
    case 5:
        AddDocumentHeader();
        Lines.AddLine(GetRes("Номер смены"), QString::number(d.SessionNumber()));
        break;
    case 3:
    case 4:
    case 31:
        AddDocumentHeader();
        Lines.AddLine(GetRes("Тип операции"), QString::number(d.OperationType()));
        // The amount has two decimals and the first character of the current locale's decimal
        // separator.
        Lines.AddLine(GetRes("Сумма операции"), d.Summ1().toString(2, QLocale().decimalPoint().at(0)));
        break;
    case 6:
        AddDocumentHeader();
        Lines.AddLine(GetRes("ИНН"), d.INN());
        Lines.AddLine(GetRes("Рег. номер ККТ"), d.KKTRegistrationNumber());
        break;
    case 21:
        AddDocumentHeader();
        Lines.AddLine(GetRes("Кол-во неподтвержд. документов"), QString::number(d.DocumentCount()));
        Lines.AddLine(GetRes("Дата 1-го неподтвержд. документа"), DateTimeText(d.Date2(), d.Time2()));
        break;
    // Other types add nothing, so the page shows only the type and ticket lines.
    default:
        break;
    }
}

// Handlers -----------------------------------------------------------------------------------------

void TfmFN::btnFNGetStatusClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // Each property below is read only after Check has passed the status command's result.
        Check(d.FNGetStatus());
        AddFNLifeState(d.FNLifeState());
        Lines.AddLine(GetRes("Текущий документ"),
                HexCode(d.FNCurrentDocument()) + QStringLiteral(", ") + FNStatusDocumentTypeToStr(d.FNCurrentDocument()));
        Lines.AddLine(GetRes("Данные документа"),
                HexCode(d.FNDocumentData()) + QStringLiteral(", ") + FNDocumentDataToStr(d.FNDocumentData()));
        Lines.AddLine(GetRes("Состояние смены"),
                HexCode(d.FNSessionState()) + QStringLiteral(", ") + FNSessionStateToStr(d.FNSessionState()));
        Lines.AddLine(GetRes("Флаги предупреждения"),
                HexCode(d.FNWarningFlags()) + QStringLiteral(", ") + QString::number(d.FNWarningFlags()));
        // Date and Time are the same driver properties other commands fill; here FNGetStatus
        // supplies them.
        Lines.AddLine(GetRes("Дата и время ФН"), DateTimeText(d.Date(), d.Time()));
        Lines.AddLine(GetRes("Номер ФН"), d.SerialNumber());
        Lines.AddLine(GetRes("Номер последнего ФД"), Unsigned(d.DocumentNumber()));
    });
}

void TfmFN::btnFNGetSerialClick()
{
    Framed(Memo, [this] {
        Check(Driver().FNGetSerial());
        Lines.AddLine(GetRes("Номер ФН"), Driver().SerialNumber());
    });
}

void TfmFN::btnFNGetExpirationTimeClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.FNGetExpirationTime());
        // Only the date is shown, in the locale's short format.
        Lines.AddLine(GetRes("Срок действия ФН"), QLocale().toString(d.Date(), QLocale::ShortFormat));
        Lines.AddLine(GetRes("Кол-во оставшихся отчетов о перерегистрации"), QString::number(d.FreeRegistration()));
        Lines.AddLine(GetRes("Выполнено отчетов о перерегистрации"), QString::number(d.RegistrationNumber()));
    });
}

void TfmFN::btnFNGetVersionClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.FNGetVersion());
        Lines.AddLine(GetRes("Версия ПО ФН"), d.FNSoftVersion());
        Lines.AddLine(GetRes("Тип ПО ФН"), HexCode(d.FNSoftType()) + QStringLiteral(", ") + FNVersionTypeToStr(d.FNSoftType()));
    });
}

void TfmFN::btnFNGetImplementationClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // Unlike the handlers using Check, this one reads ResultCode itself. A non-zero code
        // leaves the memo without the value line.
        d.FNGetImplementation();
        if (d.ResultCode() == 0)
            Lines.AddLine(GetRes("Исполнение ФН:"), d.FNImplementation());
    });
}

void TfmFN::btnFNGetDocumentSizeClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // Both sizes are written only when the command returned 0.
        d.FNGetDocumentSize();
        if (d.ResultCode() == 0) {
            Lines.AddLine(GetRes("Размер текущего документа для ОФД, байт"), QString::number(d.DocumentSize()));
            Lines.AddLine(GetRes("Размер текущего уведомления о реализации маркированных товаров для ОИСМ, байт"),
                    QString::number(d.NotificationSize()));
        }
    });
}

void TfmFN::btnFNGetOSUSupportStatusClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // The answer code is printed with its number through OSUSupportStatusToStr, even for codes
        // it does not know.
        d.FNGetOSUSupportStatus();
        if (d.ResultCode() == 0)
            Lines.AddLine(GetRes("Статус поддержки ОСУ:"), OSUSupportStatusToStr(d.FNOSUSupportStatus()));
    });
}

void TfmFN::btnFNGetFreeMemoryResourceClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        d.FNGetFreeMemoryResource();
        // A non-zero result code ends the handler before any resource line.
        if (d.ResultCode() != 0)
            return;
        Lines.AddLine(GetRes("Ресурс данных 5 летнего хранения"),
                Unsigned(d.FN5YearResource()) + QLatin1Char(' ') + GetRes("документов"));
        Lines.AddLine(GetRes("Ресурс данных 30 дневного хранения"),
                Unsigned(d.FN30DayResource()) + QLatin1Char(' ') + GetRes("Кб"));
        // A negative percentage leaves this line out while the two resource lines still appear.
        if (d.FNMarkingFillPercentage() >= 0)
            Lines.AddLine(GetRes("Процент заполнения оласти хранения увед. о реализации маркир. товара"),
                    QString::number(d.FNMarkingFillPercentage()) + QStringLiteral(" %"));
    });
}

void TfmFN::btnFNCountersSyncClick()
{
    // The result only goes to the information panel; the memo keeps what it shows.
    Framed([] { Driver().FNCountersSync(); });
}

void TfmFN::btnFNBeginOpenSessioinClick()
{
    Framed(Memo, [] { Check(Driver().FNBeginOpenSession()); });
}

void TfmFN::btnFNOpenSessionClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // OpenSession must succeed before GetShortECRStatus runs. The key-update result and status
        // are read after that status request, the last command sent.
        Check(d.OpenSession());
        Check(d.GetShortECRStatus());
        AddWholeLine(GetRes("Состояние обновления ключей:"));
        AddWholeLine(GetUpdateKeysResult(d.UpdateKeysResultCode(), d.UpdateKeysStatus()));
    });
}

void TfmFN::btnFNBeginCloseSessionClick()
{
    Framed(Memo, [] { Check(Driver().FNBeginCloseSession()); });
}

// Uses the same report command as the button's hint, not a separate FN call.
void TfmFN::btnFNCloseSessionClick()
{
    Framed(Memo, [] { Check(Driver().PrintReportWithCleaning()); });
}

void TfmFN::btnBeginCalculationStateReportClick()
{
    Framed(Memo, [] { Check(Driver().FNBeginCalculationStateReport()); });
}

void TfmFN::btnBuildCalculationStateReportClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // Only the four reported values are written; the report's date line comes from the
        // driver's Date and Time.
        Check(d.FNBuildCalculationStateReport());
        Lines.AddLine(GetRes("Номер ФД"), Unsigned(d.DocumentNumber()));
        Lines.AddLine(GetRes("Фискальный признак"), Unsigned(d.FiscalSign()));
        Lines.AddLine(GetRes("Кол-во неподтвержденных документов"), Unsigned(d.DocumentCount()));
        Lines.AddLine(GetRes("Дата первого неподтвержденного документа"), DateTimeText(d.Date(), d.Time()));
    });
}

void TfmFN::btnFNResetStateClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // The request type is set on the driver before FNResetState, which runs with whatever
        // value the edit held when clicked.
        d.setRequestType(StrToInt(edtRequestType->text()));
        Check(d.FNResetState());
    });
}

void TfmFN::btnFNCancelDocumentClick()
{
    Framed(Memo, [] { Check(Driver().FNCancelDocument()); });
}

void TfmFN::btnFNGetCurrentSessionParamsClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.FNGetCurrentSessionParams());
        Lines.AddLine(GetRes("Номер смены"), QString::number(d.SessionNumber()));
        Lines.AddLine(GetRes("Состояние смены"), QString::number(d.FNSessionState()));
        Lines.AddLine(GetRes("Номер чека"), QString::number(d.ReceiptNumber()));
    });
}

void TfmFN::btnFNBeginCloseFiscalModeClick()
{
    Framed(Memo, [] { Check(Driver().FNBeginCloseFiscalMode()); });
}

void TfmFN::btnFNCloseFiscalModeClick()
{
    // Confirmation comes first: Cancel or closing the box returns before the driver is used.
    QMessageBox box(QMessageBox::Warning, GetRes("Закрытие фискального режима?"),
                    GetRes("Вы уверены, что хотите произвести закрытие фискального режима?") + QLatin1Char('\n')
                        + GetRes("Данное действие необратимо."),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("msgCloseFiscalMode"));
    // The action cannot be undone: Enter alone must not confirm it.
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Ok)
        return;
    Framed(Memo, [this] {
        TDriver &d = Driver();
        Check(d.FNCloseFiscalMode());
        Lines.AddLine(GetRes("Номер ФД"), Unsigned(d.DocumentNumber()));
        Lines.AddLine(GetRes("Фискальный признак"), Unsigned(d.FiscalSign()));
    });
}

void TfmFN::btnFNFindDocumentClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // The document number is taken from the edit at click time and set before FNFindDocument.
        d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
        Check(d.FNFindDocument());
        // The type is read once and used for both the caption and the choice of data lines in
        // AddDocumentData.
        const int type = d.DocumentType();
        Lines.AddLine(GetRes("Тип фиск. документа"), QString::number(type) + QStringLiteral(", ") + FNFindDocumentTypeToStr(type));
        Lines.AddLine(GetRes("Получена ли квитанция из ОФД"), BoolToYesNo(d.OFDTicketReceived()));
        AddDocumentData(type);
    });
}

void TfmFN::btnFNReadFiscalBarcodeClick()
{
    Framed(Memo, [this] {
        TDriver &d = Driver();
        // The same document-number edit serves the QR reading.
        d.setDocumentNumber(StrToInt(edtDocumentNumber->text()));
        Check(d.FNReadFiscalBarcode());
        // Replaces the whole memo text with the barcode contents, unlike the other handlers, which
        // add lines.
        Memo->setPlainText(d.BarCode());
    });
}

void TfmFN::btnFNUpdateOKPKeysClick()
{
    Framed(Memo, [this] {
        QByteArray answer;
        // The command goes to the device raw through SendCommand. An empty answer adds no result
        // line.
        Check(Driver().SendCommand(UpdateOKPKeysCommand(), answer));
        if (answer.isEmpty())
            return;
        // The byte is read as quint8, so answers 254 and 255 reach their cases even where char is
        // signed.
        AddWholeLine(QStringLiteral("Результат обновления ключей ОКП: ") + UpdateOKPKeysResultToStr(quint8(answer[0])));
    });
}

void TfmFN::btnSaveAsClick()
{
    // Cancelling or choosing no file leaves everything as it was. The save runs outside Framed, so
    // the memo gets no frame lines.
    if (dlgSave->exec() != QDialog::Accepted || dlgSave->selectedFiles().isEmpty())
        return;
    SaveMemo(Memo, dlgSave->selectedFiles().constFirst());
}
