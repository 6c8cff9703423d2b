/*
 * Defines which pages the test program offers, and in which group and order. Each entry gives a
 * caption marked with N_, the page class name as text, and createPage instantiated for that class.
 * PageTree builds the table on its first call and hands back the same list every time after. Every
 * page header is included here so that each createPage instance can be formed; the frame that
 * receives the tree includes none of them.
 */
#include "untPageTable.h"

#include "untPageHelpers.h"

// Page classes built so far.
#include "fmu2DBarcode.h"
#include "fmuAuthKey.h"
#include "fmuCashDrawer.h"
#include "fmuCashTotalizer.h"
#include "fmuCommand.h"
#include "fmuConnection.h"
#include "fmuConnectionTest.h"
#include "fmuDB.h"
#include "fmuDBSession.h"
#include "fmuDateTime.h"
#include "fmuDervalis.h"
#include "fmuDeviceStatus.h"
#include "fmuExtendedService.h"
#include "fmuFN.h"
#include "fmuFNAgent.h"
#include "fmuFNArchive.h"
#include "fmuFNCheckAttributes.h"
#include "fmuFNData.h"
#include "fmuFNFiscalization.h"
#include "fmuFNKTN.h"
#include "fmuFNKTN2.h"
#include "fmuFNOFD.h"
#include "fmuFNOperation.h"
#include "fmuFNOperation2.h"
#include "fmuFNTag.h"
#include "fmuFirmwareUpdate.h"
#include "fmuFont.h"
#include "fmuFindDevice.h"
#include "fmuFullStatus.h"
#include "fmuIBMPrinter.h"
#include "fmuLumo.h"
#include "fmuPDF417.h"
#include "fmuPresenter.h"
#include "fmuLogicDevice.h"
#include "fmuLoader.h"
#include "fmuMinimizeEF.h"
#include "fmuNonClearableSumm.h"
#include "fmuPrintAttribute.h"
#include "fmuPrintBarcode.h"
#include "fmuPrintBarcodePrinter.h"
#include "fmuPrintBuffer.h"
#include "fmuPrintCheckAttributeParams.h"
#include "fmuPrintHeader.h"
#include "fmuPrintImage.h"
#include "fmuPrintImage2.h"
#include "fmuPrintLine.h"
#include "fmuPrintOperations.h"
#include "fmuPrintServer.h"
#include "fmuPrintTest.h"
#include "fmuPrintText.h"
#include "fmuRNM.h"
#include "fmuReadDump.h"
#include "fmuReboot.h"
#include "fmuReports.h"
#include "fmuResetSettings.h"
#include "fmuSDCard.h"
#include "fmuServiceVeskaID.h"
#include "fmuTable.h"
#include "fmuTaxMapping.h"
#include "fmuTest.h"
#include "fmuTestEncoding.h"
#include "fmuWares.h"
#include "fmuTotalizers.h"
#include "fmuVaskorin.h"
#include "fmuWorkTotalizer.h"
#include "fmuWriteSerial.h"

// To register a finished page, replace Placeholder in its row by createPage<TfmXxx> and include
// its unit above, e.g.
//     {N_("Состояние ФН"), "TfmFN", createPage<TfmFN>},
// The page sets its own object name ("fmFN") and caption (windowTitle, through GetRes); its
// constructor takes the owner: TfmFN(QWidget *AOwner = nullptr).
const QList<TPageGroupInfo> &PageTree()
{
    // A function-local static: the language makes its construction happen once, on the first call,
    // even if several threads call at once, and the list lives until the program exits. N_ only
    // marks a caption for translation; the stored text is the Russian source. Groups keep the
    // list's order and entries keep their order within a group, so moving a row moves its page.
    // Each entry's class name string has to match the class given to createPage on the same row.
    // Every row shown here uses createPage; none uses Placeholder.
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
             {N_("Данные"), "TfmFNData", createPage<TfmFNData>},
             {N_("ОФД"), "TfmFNOFD", createPage<TfmFNOFD>},
             {N_("Архив ФН"), "TfmFNArchive", createPage<TfmFNArchive>},
             {N_("РНМ"), "TfmRNM", createPage<TfmRNM>},
         }},
        {N_("ФН чеки (ФФД 1.05-1.2)"),
         {
             {N_("Операции ФН"), "TfmFNOperation", createPage<TfmFNOperation>},
             {N_("Атрибуты чека"), "TfmFNCheckAttributes", createPage<TfmFNCheckAttributes>},
             {N_("Теги ОФД"), "TfmFNTag", createPage<TfmFNTag>},
             {N_("Чек коррекции (ФФД 1.05)"), "TfmFNOperation2", createPage<TfmFNOperation2>},
             {N_("КТ"), "TfmFNKTN", createPage<TfmFNKTN>},
             {N_("КТ 2"), "TfmFNKTN2", createPage<TfmFNKTN2>},
             {N_("Агент"), "TfmFNAgent", createPage<TfmFNAgent>},
         }},
        {N_("Отчеты"),
         {
             {N_("Отчеты"), "TfmReports", createPage<TfmReports>},
         }},
        {N_("Печать текста"),
         {
             {N_("Текст"), "TfmPrintText", createPage<TfmPrintText>},
             {N_("Клише"), "TfmPrintHeader", createPage<TfmPrintHeader>},
             {N_("Реквизиты"), "TfmPrintAttribute", createPage<TfmPrintAttribute>},
             {N_("Буфер"), "TfmPrintBuffer", createPage<TfmPrintBuffer>},
             {N_("Операции"), "TfmPrintOperations", createPage<TfmPrintOperations>},
             {N_("Тесты"), "TfmPrintTest", createPage<TfmPrintTest>},
             {N_("Кодировки"), "TfmTestEncoding", createPage<TfmTestEncoding>},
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
             {N_("Таблицы"), "TfmTable", createPage<TfmTable>},
             {N_("Регистры"), "TfmTotalizers", createPage<TfmTotalizers>},
             {N_("Денежные регистры"), "TfmCashTotalizer", createPage<TfmCashTotalizer>},
             {N_("Операционные регистры"), "TfmWorkTotalizer", createPage<TfmWorkTotalizer>},
             {N_("Шрифты"), "TfmFont", createPage<TfmFont>},
             {N_("Товары"), "TfmWares", createPage<TfmWares>},
             {N_("Загрузчик"), "TfmLoader", createPage<TfmLoader>},
             {N_("Необнуляемые суммы"), "TfmNonClearableSumm", createPage<TfmNonClearableSumm>},
             {N_("Печать реквизитов"), "TfmPrintCheckAttributeParams", createPage<TfmPrintCheckAttributeParams>},
             {N_("Минимизация ЭФ"), "TfmMinimizeEF", createPage<TfmMinimizeEF>},
         }},
        {N_("Сервис"),
         {
             {N_("Прошивка"), "TfmFirmwareUpdate", createPage<TfmFirmwareUpdate>},
             {N_("Дата и время"), "TfmDateTime", createPage<TfmDateTime>},
             {N_("Программирование"), "TfmWriteSerial", createPage<TfmWriteSerial>},
             {N_("Обнуление"), "TfmResetSettings", createPage<TfmResetSettings>},
             {N_("Дамп"), "TfmReadDump", createPage<TfmReadDump>},
             {N_("Денежный ящик"), "TfmCashDrawer", createPage<TfmCashDrawer>},
             {N_("SD-карта"), "TfmSDCard", createPage<TfmSDCard>},
             {N_("Авторизация"), "TfmAuthKey", createPage<TfmAuthKey>},
             {N_("Веска ID"), "TfmServiceVeskaID", createPage<TfmServiceVeskaID>},
             {N_("Перезагрузка"), "TfmReboot", createPage<TfmReboot>},
         }},
        {N_("БД чеков"),
         {
             {N_("БД чеков"), "TfmDB", createPage<TfmDB>},
             {N_("Контрольная лента"), "TfmDBSession", createPage<TfmDBSession>},
         }},
        {N_("Прочее"),
         {
             {N_("Расширенное"), "TfmExtendedService", createPage<TfmExtendedService>},
             {N_("Проверка связи"), "TfmConnectionTest", createPage<TfmConnectionTest>},
             {N_("ЛУ"), "TfmLogicDevice", createPage<TfmLogicDevice>},
             {N_("Поиск устройства"), "TfmFindDevice", createPage<TfmFindDevice>},
             {N_("Сервер печати"), "TfmPrintServer", createPage<TfmPrintServer>},
             {N_("Vaskorin"), "TfmVaskorin", createPage<TfmVaskorin>},
             {N_("Презентер"), "TfmPresenter", createPage<TfmPresenter>},
             {N_("Принтер IBM"), "TfmIBMPrinter", createPage<TfmIBMPrinter>},
             {N_("Команда"), "TfmCommand", createPage<TfmCommand>},
             {N_("Dervalis"), "TfmDervalis", createPage<TfmDervalis>},
             {N_("Тест"), "TfmTest", createPage<TfmTest>},
             {N_("Люмо"), "TfmLumo", createPage<TfmLumo>},
             {N_("Связь"), "TfmConnection", createPage<TfmConnection>},
             {N_("Маппинг налоговых ставок"), "TfmTaxMapping", createPage<TfmTaxMapping>},
         }},
    };
    // The same const object on every call, never changed after construction, so a caller may keep
    // the reference or pointers into the list.
    return tree;
}
