/*
 * Checks the full status page: its controls, the report layout, interrupting a running report, a
 * failing status call, and saving the memo to a file. PageFixture supplies the temporary home, the
 * page and the error list. The members below are references bound to it, and m_page refers to the
 * fixture's own pointer, so it follows the page the fixture creates in each init(). The interrupt
 * and save tests queue a zero-delay timer before clicking. The timer fires while the report or the
 * dialog started by the click is still running, so its lambda acts on the page mid-operation.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFullStatus.h"
#include "untDriver.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PageTest;

namespace {
// A space plus 52 dashes: the rule the report draws above and below its title and as its last
// line.
const QString Sep52 = QLatin1Char(' ') + QString(52, QLatin1Char('-'));
}

class TestFmFullStatus : public QObject
{
    Q_OBJECT

    PageFixture<TfmFullStatus> m_fixture;
    TempHome &m_home = m_fixture.home;
    TfmFullStatus *&m_page = m_fixture.page;
    QStringList &m_errors = m_fixture.errors;

private Q_SLOTS:
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void controls()
    {
        QCOMPARE(m_page->windowTitle(), "Полное состояние");
        QCOMPARE(m_page->btnFullEcrStatus->text(), "Получить");
        QCOMPARE(m_page->btnInterrupt->text(), "Прервать");
        QCOMPARE(m_page->btnSaveToFile->text(), "Сохранить");
        QVERIFY(m_page->Memo->isReadOnly());
        // Nothing to stop while idle.
        QVERIFY(!m_page->btnInterrupt->isEnabled());
        QCOMPARE(m_page->dlgSave->nameFilters(), (QStringList{"Текстовые файлы (*.txt)", "Все файлы (*.*)"}));
        QVERIFY(!m_page->dlgSave->testOption(QFileDialog::DontConfirmOverwrite));
    }

    void report()
    {
        m_page->Memo->setPlainText("old");
        m_page->btnFullEcrStatus->click();
        const QStringList lines = memoLines(m_page->Memo);
        // The old text is replaced. The report opens with an empty line, then the title between
        // two rules.
        QCOMPARE(lines.mid(0, 4), (QStringList{"", Sep52, " Полное состояние", Sep52}));
        QCOMPARE(lines.last(), Sep52);
        QVERIFY(lines.contains(" ТАБЛИЦЫ:"));
        QVERIFY(lines.contains(" ДЕНЕЖНЫЕ РЕГИСТРЫ:"));
        QVERIFY(lines.contains(" ОПЕРАЦИОННЫЕ РЕГИСТРЫ:"));
        // The cursor is left at position 0, the start of the report.
        QCOMPARE(m_page->Memo->textCursor().position(), 0);
        QVERIFY(m_page->btnFullEcrStatus->isEnabled());
        QVERIFY(m_page->btnSaveToFile->isEnabled());
        QVERIFY(!m_page->btnInterrupt->isEnabled());
    }

    // While the report runs only "Прервать" can be pressed; it ends the report at the next step.
    void interrupt()
    {
        // This is set inside the timer, so the QVERIFY after the click proves the lambda ran while
        // the report was running, when only the interrupt button was enabled.
        bool checked = false;
        QTimer::singleShot(0, this, [&] {
            checked = true;
            QVERIFY(!m_page->btnFullEcrStatus->isEnabled());
            QVERIFY(!m_page->btnSaveToFile->isEnabled());
            QVERIFY(m_page->btnInterrupt->isEnabled());
            m_page->btnInterrupt->click();
        });
        m_page->btnFullEcrStatus->click();
        QVERIFY(checked);
        QCOMPARE(memoLines(m_page->Memo).last(), "<Прервано пользователем>");
        // The report stops before the cash register section, so no GetCashReg call is made.
        QVERIFY(world().calls(VelmoId::GetCashReg).isEmpty());
        QVERIFY(m_page->btnFullEcrStatus->isEnabled());
        QVERIFY(!m_page->btnInterrupt->isEnabled());
    }

    void failureEndsWithItsLine()
    {
        world().scriptResults(VelmoId::GetECRStatus, {-1});
        m_page->btnFullEcrStatus->click();
        const QStringList lines = memoLines(m_page->Memo);
        // A -1 from GetECRStatus ends the report after its four header lines with one failure
        // line, five lines in all.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.last(), "Операция прервана");
        QVERIFY(m_page->btnFullEcrStatus->isEnabled());
    }

    void saveWritesTheMemo()
    {
        m_page->Memo->setPlainText("first\n  second");
        const QString name = m_home.filePath("status.txt");
        QTimer::singleShot(0, this, [&] {
            // The timer can fire before the dialog is shown, so this waits until it is visible.
            QTRY_VERIFY(m_page->dlgSave->isVisible());
            m_page->dlgSave->selectFile(name);
            static_cast<QDialog *>(m_page->dlgSave)->accept();
        });
        m_page->btnSaveToFile->click();
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Leading spaces are kept and a final newline is added.
        QCOMPARE(QString::fromUtf8(file.readAll()), "first\n  second\n");
    }

    void saveCancelledWritesNothing()
    {
        m_page->Memo->setPlainText("text");
        const QString name = m_home.filePath("cancelled.txt");
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(m_page->dlgSave->isVisible());
            m_page->dlgSave->selectFile(name);
            m_page->dlgSave->reject();
        });
        m_page->btnSaveToFile->click();
        // Rejecting the dialog writes no file at all.
        QVERIFY(!QFile::exists(name));
    }
};

QTEST_MAIN(TestFmFullStatus)
#include "tst_fmufullstatus.moc"
