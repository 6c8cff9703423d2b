/*
 * Declares the fiscal storage page, a TPage that pairs each public button with a Click handler of
 * the same stem and takes its inputs from two line edits. Output goes to the memo, which btnSaveAs
 * writes out through dlgSave. The static members hold no page state, so the code-to-text tables
 * and the driver date-time helpers can be called without a page. The private Add helpers and the
 * TMemoLines field are what the handlers use to build the memo's lines.
 */
#pragma once

#include "PrinterTypes.h"
#include "untMemoLines.h"
#include "untPageHelpers.h"
#include "untPages.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Состояние ФН": the fiscal storage service methods of the driver, one button each; every
// result goes as lines into the memo, which can be saved as a text file.
class TfmFN : public TPage
{
    Q_OBJECT
public:
    explicit TfmFN(QWidget *AOwner = nullptr);

    QLineEdit *edtRequestType = nullptr;
    QLineEdit *edtDocumentNumber = nullptr;
    QPlainTextEdit *Memo = nullptr;
    TLazyDialog<QFileDialog> dlgSave;

    QPushButton *btnFNGetStatus = nullptr;
    QPushButton *btnFNGetSerial = nullptr;
    QPushButton *btnFNGetExpirationTime = nullptr;
    QPushButton *btnFNGetVersion = nullptr;
    QPushButton *btnFNGetImplementation = nullptr;
    QPushButton *btnFNGetDocumentSize = nullptr;
    QPushButton *btnFNGetOSUSupportStatus = nullptr;
    QPushButton *btnFNGetFreeMemoryResource = nullptr;
    QPushButton *btnFNCountersSync = nullptr;
    // The name is spelled the same way as its handler btnFNBeginOpenSessioinClick, and the two
    // must stay matched.
    QPushButton *btnFNBeginOpenSessioin = nullptr;
    QPushButton *btnFNOpenSession = nullptr;
    QPushButton *btnFNBeginCloseSession = nullptr;
    QPushButton *btnFNCloseSession = nullptr;
    QPushButton *btnBeginCalculationStateReport = nullptr;
    QPushButton *btnBuildCalculationStateReport = nullptr;
    QPushButton *btnFNResetState = nullptr;
    QPushButton *btnFNCancelDocument = nullptr;
    QPushButton *btnFNGetCurrentSessionParams = nullptr;
    QPushButton *btnFNBeginCloseFiscalMode = nullptr;
    QPushButton *btnFNCloseFiscalMode = nullptr;
    QPushButton *btnFNFindDocument = nullptr;
    QPushButton *btnFNReadFiscalBarcode = nullptr;
    QPushButton *btnFNUpdateOKPKeys = nullptr;
    QPushButton *btnSaveAs = nullptr;

    void btnFNGetStatusClick();
    void btnFNGetSerialClick();
    void btnFNGetExpirationTimeClick();
    void btnFNGetVersionClick();
    void btnFNGetImplementationClick();
    void btnFNGetDocumentSizeClick();
    void btnFNGetOSUSupportStatusClick();
    void btnFNGetFreeMemoryResourceClick();
    void btnFNCountersSyncClick();
    void btnFNBeginOpenSessioinClick();
    void btnFNOpenSessionClick();
    void btnFNBeginCloseSessionClick();
    void btnFNCloseSessionClick();
    void btnBeginCalculationStateReportClick();
    void btnBuildCalculationStateReportClick();
    void btnFNResetStateClick();
    void btnFNCancelDocumentClick();
    void btnFNGetCurrentSessionParamsClick();
    void btnFNBeginCloseFiscalModeClick();
    void btnFNCloseFiscalModeClick();
    void btnFNFindDocumentClick();
    void btnFNReadFiscalBarcodeClick();
    void btnFNUpdateOKPKeysClick();
    void btnSaveAsClick();

    // The command of "Обновление ключей ОКП": FE E1 and the access value.
    static QByteArray UpdateOKPKeysCommand();

    // Texts of the page's code tables.
    static QString FNDocumentDataToStr(int Value);
    static QString FNSessionStateToStr(int Value);
    static QString FNVersionTypeToStr(int Value);
    static QString OSUSupportStatusToStr(int Value);
    // Takes a single byte, unlike the other code tables, which take int.
    static QString UpdateOKPKeysResultToStr(quint8 Value);
    // The leading :: is needed because inside the class the bare name finds this member itself, so
    // the call would recurse instead of reaching the free function of the same name.
    static QString GetUpdateKeysResult(int ResultCode, int Status) { return ::GetUpdateKeysResult(ResultCode, Status); }
    // The driver's date plus its time, as a date-time text of the user's locale.
    static QDateTime AddDateTime(const QDateTime &Date, const QDateTime &Time) { return DriverDateTime(Date, Time); }
    // Text form of the same date and time pair that AddDateTime combines, taken from
    // DriverDateTimeText.
    static QString DateTimeText(const QDateTime &Date, const QDateTime &Time) { return DriverDateTimeText(Date, Time); }

private:
    TMemoLines Lines;
    void AddWholeLine(const QString &S);

    void AddFNLifeState(int Value);
    void AddTaxSystem(int Value);
    void AddWorkMode(int Value);
    void AddWorkModeEx(int Value);
    void AddDocumentHeader();
    void AddDocumentData(int DocumentType);
};
