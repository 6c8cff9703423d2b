/*
 * Checks, in a process of its own, that the main window shows English texts once the language is
 * set to EN. initTestCase must run first: it checks the temporary home, collects exception
 * messages in a list and writes the EN language before any window reads it. windowInEnglish then
 * builds the window over a PageTree and compares the language menu state, the list entries, a tab
 * title, button and menu captions, the program title and the mail link subject.
 */
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "TempHome.h"
#include "TestLanguage.h"
#include "fmuMain.h"
#include "fmuTabbedPage.h"
#include "untPageTable.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// The language is read once per process, so the English window has a test program of its own.
class TestMainWindowEnglish : public QObject
{
    Q_OBJECT
    TempHome m_home;
    QStringList m_messages;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Collecting messages instead of showing them lets windowInEnglish fail with the text of
        // any exception raised while the window was built.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        QVERIFY(WriteTestLanguage("EN"));
    }

    void windowInEnglish()
    {
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        TfmMain w(PageTree());
        QVERIFY(w.miEnglish->isChecked());
        QVERIFY(!w.miRussian->isChecked());
        QCOMPARE(w.ListBox->item(0)->text(), QStringLiteral("  01. Status"));
        QCOMPARE(w.ListBox->item(9)->text(), QStringLiteral("  10. Other"));
        QCOMPARE(w.GroupPage(6)->PageControl->tabText(0), QStringLiteral("Tables"));
        QCOMPARE(w.btnClose->text(), QStringLiteral("Close"));
        QCOMPARE(w.miAbout->text(), QStringLiteral("About..."));
        QVERIFY(TfmMain::ProgramTitle().startsWith(QStringLiteral("Cash register driver test")));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
        // Spaces in the subject are percent-encoded, so each space reads as %20.
        QVERIFY(w.MailtoLink().contains(QStringLiteral("?subject=Driver%20test%20%20")));
    }
};

QTEST_MAIN(TestMainWindowEnglish)
#include "tst_mainwindowenglish.moc"
