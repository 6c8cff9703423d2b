#include "untPageTable.h"

#include "untPageHelpers.h"

// Page classes built so far.
#include "fmu2DBarcode.h"
#include "fmuDeviceStatus.h"
#include "fmuFN.h"
#include "fmuFNAgent.h"
#include "fmuFNFiscalization.h"
#include "fmuFullStatus.h"
#include "fmuFNOperation.h"
#include "fmuFNOperation2.h"
#include "fmuFNTag.h"
#include "fmuPDF417.h"
#include "fmuPrintBarcode.h"
#include "fmuPrintBarcodePrinter.h"
#include "fmuPrintImage.h"
#include "fmuPrintImage2.h"
#include "fmuPrintLine.h"
#include "fmuRNM.h"

// To register a finished page, replace Placeholder in its row by createPage<TfmXxx> and include
// its unit above, e.g.
//     {N_("Состояние ФН"), "TfmFN", createPage<TfmFN>},
// The page sets its own object name ("fmFN") and caption (windowTitle, through GetRes); its
// constructor takes the owner: TfmFN(QWidget *AOwner = nullptr).
const QList<TPageGroupInfo> &PageTree()
{
    static const QList<TPageGroupInfo> tree{
        {N_("Состояние"),
         {
             {N_("Запросы"), "TfmDeviceStatus", createPage<TfmDeviceStatus>},
             {N_("Полное состояние"), "TfmFullStatus", createPage<TfmFullStatus>},
         }},
        {N_("ФН сервис"),
         {
             {N_("Состояние ФН"), "TfmFN", createPage<TfmFN>},
             {N_("Фискализация ФН"), "TfmFNFiscalization", createPage<TfmFNFiscalization>},
             {N_("Данные"), "TfmFNData", Placeholder},
             {N_("ОФД"), "TfmFNOFD", Placeholder},
             {N_("Архив ФН"), "TfmFNArchive", Placeholder},
             {N_("РНМ"), "TfmRNM", createPage<TfmRNM>},
         }},
        {N_("ФН чеки (ФФД 1.05-1.2)"),
         {
             {N_("Операции ФН"), "TfmFNOperation", createPage<TfmFNOperation>},
             {N_("Атрибуты чека"), "TfmFNCheckAttributes", Placeholder},
             {N_("Теги ОФД"), "TfmFNTag", createPage<TfmFNTag>},
             {N_("Чек коррекции (ФФД 1.05)"), "TfmFNOperation2", createPage<TfmFNOperation2>},
             {N_("КТ"), "TfmFNKTN", Placeholder},
             {N_("КТ 2"), "TfmFNKTN2", Placeholder},
             {N_("Агент"), "TfmFNAgent", createPage<TfmFNAgent>},
         }},
        {N_("Отчеты"),
         {
             {N_("Отчеты"), "TfmReports", Placeholder},
         }},
        {N_("Печать текста"),
         {
             {N_("Текст"), "TfmPrintText", Placeholder},
             {N_("Клише"), "TfmPrintHeader", Placeholder},
             {N_("Реквизиты"), "TfmPrintAttribute", Placeholder},
             {N_("Буфер"), "TfmPrintBuffer", Placeholder},
             {N_("Операции"), "TfmPrintOperations", Placeholder},
             {N_("Тесты"), "TfmPrintTest", Placeholder},
             {N_("Кодировки"), "TfmTestEncoding", Placeholder},
         }},
        {N_("Печать графики"),
         {
             {N_("Изображение"), "TfmPrintImage", createPage<TfmPrintImage>},
             {N_("Изображение из файла"), "TfmPrintImage2", createPage<TfmPrintImage2>},
             {N_("Штрихкод"), "TfmPrintBarcode", createPage<TfmPrintBarcode>},
             {N_("Штрихкод 2"), "TfmPrintBarcodePrinter", createPage<TfmPrintBarcodePrinter>},
             {N_("Линия"), "TfmPrintLine", createPage<TfmPrintLine>},
             {N_("2D штрихкод"), "Tfm2DBarcode", createPage<Tfm2DBarcode>},
             {N_("PDF417"), "TfmPDF417", createPage<TfmPDF417>},
         }},
        {N_("Параметры устройства"),
         {
             {N_("Таблицы"), "TfmTable", Placeholder},
             {N_("Регистры"), "TfmTotalizers", Placeholder},
             {N_("Денежные регистры"), "TfmCashTotalizer", Placeholder},
             {N_("Операционные регистры"), "TfmWorkTotalizer", Placeholder},
             {N_("Шрифты"), "TfmFont", Placeholder},
             {N_("Товары"), "TfmWares", Placeholder},
             {N_("Загрузчик"), "TfmLoader", Placeholder},
             {N_("Необнуляемые суммы"), "TfmNonClearableSumm", Placeholder},
             {N_("Печать реквизитов"), "TfmPrintCheckAttributeParams", Placeholder},
             {N_("Минимизация ЭФ"), "TfmMinimizeEF", Placeholder},
         }},
        {N_("Сервис"),
         {
             {N_("Прошивка"), "TfmFirmwareUpdate", Placeholder},
             {N_("Дата и время"), "TfmDateTime", Placeholder},
             {N_("Программирование"), "TfmWriteSerial", Placeholder},
             {N_("Обнуление"), "TfmResetSettings", Placeholder},
             {N_("Дамп"), "TfmReadDump", Placeholder},
             {N_("Денежный ящик"), "TfmCashDrawer", Placeholder},
             {N_("SD-карта"), "TfmSDCard", Placeholder},
             {N_("Авторизация"), "TfmAuthKey", Placeholder},
             {N_("Веска ID"), "TfmServiceVeskaID", Placeholder},
             {N_("Перезагрузка"), "TfmReboot", Placeholder},
         }},
        {N_("БД чеков"),
         {
             {N_("БД чеков"), "TfmDB", Placeholder},
             {N_("Контрольная лента"), "TfmDBSession", Placeholder},
         }},
        {N_("Прочее"),
         {
             {N_("Расширенное"), "TfmExtendedService", Placeholder},
             {N_("Проверка связи"), "TfmConnectionTest", Placeholder},
             {N_("ЛУ"), "TfmLogicDevice", Placeholder},
             {N_("Поиск устройства"), "TfmFindDevice", Placeholder},
             {N_("Сервер печати"), "TfmPrintServer", Placeholder},
             {N_("Vaskorin"), "TfmVaskorin", Placeholder},
             {N_("Презентер"), "TfmPresenter", Placeholder},
             {N_("Принтер IBM"), "TfmIBMPrinter", Placeholder},
             {N_("Команда"), "TfmCommand", Placeholder},
             {N_("Dervalis"), "TfmDervalis", Placeholder},
             {N_("Тест"), "TfmTest", Placeholder},
             {N_("Люмо"), "TfmLumo", Placeholder},
             {N_("Связь"), "TfmConnection", Placeholder},
             {N_("Маппинг налоговых ставок"), "TfmTaxMapping", Placeholder},
         }},
    };
    return tree;
}
