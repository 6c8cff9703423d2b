#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuDeviceStatus.h"
#include "untDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace PageTest;

namespace {
const QString Sep40 = QLatin1Char(' ') + QString(40, QLatin1Char('-'));
}

class TestFmDeviceStatus : public QObject
{
    Q_OBJECT

    PageFixture<TfmDeviceStatus> m_fixture;
    TempHome &m_home = m_fixture.home;
    TfmDeviceStatus *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

    QPushButton *button(const QString &name) const { return m_fixture.button(name); }

private Q_SLOTS:
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("long") << "btnEcrStatus" << "Длинный запрос" << "GetECRStatus";
        QTest::newRow("short") << "btnShortEcrStatus" << "Краткий запрос" << "GetShortECRStatus";
        QTest::newRow("metrics") << "btnDeviceMetrics" << "Параметры устройства" << "GetDeviceMetrics";
        QTest::newRow("model") << "btnGetModelParams" << "Параметры модели" << "";
        QTest::newRow("errors") << "btnErrorList" << "Описания ошибок" << "";
        QTest::newRow("version") << "btnDriverVersion" << "Версия драйвера" << "";
        QTest::newRow("reset") << "btnResetPrinter" << "Сбросить состояние" << "ResetECR";
        QTest::newRow("tables") << "btnTables" << "Таблицы..." << "ShowTablesDlg";
        QTest::newRow("serial") << "btnSerial" << "Заводской номер" << "ReadSerialNumber";
        QTest::newRow("beep") << "btnBeep" << "Гудок" << "Beep";
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QCOMPARE(m_page->windowTitle(), "Запросы");
        QCOMPARE(m_page->findChildren<QPushButton *>().size(), 10);
        QVERIFY(m_page->Memo->isReadOnly());
        QCOMPARE(button(name)->text(), caption);
        QCOMPARE(button(name)->toolTip(), hint);
    }

    void reports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QString>("title");
        QTest::newRow("long") << "btnEcrStatus" << QStringList{"GetECRStatus"} << " Запрос состояния:";
        QTest::newRow("short") << "btnShortEcrStatus" << QStringList{"GetShortECRStatus"} << " Краткий запрос состояния:";
        QTest::newRow("metrics") << "btnDeviceMetrics" << QStringList{"GetDeviceMetrics"} << " Параметры принтера:";
        QTest::newRow("model") << "btnGetModelParams" << QStringList{"GetDeviceMetrics", "ReadModelParam"} << " Параметры Модели:";
        QTest::newRow("errors") << "btnErrorList" << QStringList{"GetDeviceMetrics", "ReadErrorDescription"} << " Описания ошибок";
        QTest::newRow("version") << "btnDriverVersion" << QStringList() << " Версия драйвера:";
    }

    // Each report replaces the memo, starts with its header, shows its start and gives the buttons back.
    void reports()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, methods);
        QFETCH(QString, title);
        m_page->Memo->setPlainText("old");
        button(name)->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.mid(0, 4), (QStringList{"", Sep40, title, Sep40}));
        QVERIFY(lines.size() > 8);
        QCOMPARE(m_page->Memo->textCursor().position(), 0);
        QVERIFY(allButtonsEnabled(m_page));
        QStringList called = world().callNames();
        called.removeAll("ReadModelParamValue");
        called.removeAll("ReadTable");
        called.removeDuplicates();
        QCOMPARE(called, methods);
    }

    void failedFirstCallEndsTheReport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        QTest::newRow("long") << "btnEcrStatus" << int(VelmoId::GetECRStatus);
        QTest::newRow("short") << "btnShortEcrStatus" << int(VelmoId::GetShortECRStatus);
        QTest::newRow("metrics") << "btnDeviceMetrics" << int(VelmoId::GetDeviceMetrics);
        QTest::newRow("model") << "btnGetModelParams" << int(VelmoId::GetDeviceMetrics);
        QTest::newRow("errors") << "btnErrorList" << int(VelmoId::GetDeviceMetrics);
    }

    void failedFirstCallEndsTheReport()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        m_page->Memo->setPlainText("old");
        world().scriptResults(method, {-1});
        button(name)->click();
        QCOMPARE(m_page->Memo->toPlainText(), "");
        QCOMPARE(world().callIds(), QList<int>{method});
        QVERIFY(allButtonsEnabled(m_page));
    }

    void serialLineWhateverTheResult()
    {
        VelmoScriptStep failed;
        failed.code = 1;
        failed.outputs = {{VelmoId::SerialNumber, ""}};
        world().scriptStep(VelmoId::ReadSerialNumber, failed);
        button("btnSerial")->click();
        QCOMPARE(memoLines(m_page->Memo), QStringList{line("Заводской номер", "не введен", 26)});
        button("btnSerial")->click();
        QCOMPARE(memoLines(m_page->Memo), QStringList{line("Заводской номер", "0000000000001234", 26)});
    }

    void actionsWithoutOutput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("method");
        QTest::newRow("reset") << "btnResetPrinter" << int(VelmoId::ResetECR);
        QTest::newRow("tables") << "btnTables" << int(VelmoId::ShowTablesDlg);
        QTest::newRow("beep") << "btnBeep" << int(VelmoId::Beep);
    }

    // A failure is left to the information panel; the memo keeps what it shows.
    void actionsWithoutOutput()
    {
        QFETCH(QString, name);
        QFETCH(int, method);
        m_page->Memo->setPlainText("old");
        world().scriptResults(method, {80});
        button(name)->click();
        QCOMPARE(world().callIds(), QList<int>{method});
        QCOMPARE(m_page->Memo->toPlainText(), "old");
        QVERIFY(allButtonsEnabled(m_page));
    }

    void tablesDialogOwnedByTheWindow()
    {
        button("btnTables")->click();
        const VelmoCall call = world().lastCall(VelmoId::ShowTablesDlg);
        QCOMPARE(call.writtenNames(), QStringList{"ParentWnd"});
        QCOMPARE(call.input(VelmoId::ParentWnd).toLongLong(), qint64(int(m_page->window()->winId())));
    }
};

QTEST_MAIN(TestFmDeviceStatus)
#include "tst_fmudevicestatus.moc"
