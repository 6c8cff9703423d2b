// The settings window through the English catalogue (the language is read once per process,
// hence a test program of its own).

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "ServerApp.h"
#include "ServerRig.h"
#include "TestLanguage.h"
#include "fmuMain.h"
#include "oleMain.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

// Builds the settings window with the English catalogue chosen and checks its tab, check box,
// button, menu and column texts. It then checks that a port locked by an in-process client appears
// in the ports list, and that Apply with a malformed port text reports one error through the
// exception display. The language is set before the application object exists.
class TestServerMainEnglish : public QObject
{
    Q_OBJECT
    QStringList m_messages;

private Q_SLOTS:
    void windowInEnglish()
    {
        ServerRig rig;
        // Puts the data folder inside the rig's folder before the language is written and read.
        qputenv("XDG_DATA_HOME", QFile::encodeName(rig.folder.configHome() + "/data"));
        // Errors are collected rather than shown, so the test can check first for none and then
        // for exactly one.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        QVERIFY(WriteTestLanguage("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));

        TServerApp app({});
        TfmMain fm(&app);
        QCOMPARE(fm.pcMain->tabText(0), QStringLiteral("Parameters"));
        QCOMPARE(fm.pcMain->tabText(1), QStringLiteral("Ports"));
        QCOMPARE(fm.pcMain->tabText(2), QStringLiteral("Clients"));
        QCOMPARE(fm.chbAutoCancel->text(), QStringLiteral("Cancel the receipt on timeout"));
        QCOMPARE(fm.btnApply->text(), QStringLiteral("Apply"));
        QCOMPARE(fm.miProperties->text(), QStringLiteral("&Properties"));
        QCOMPARE(fm.lvPorts->headerItem()->text(4), QStringLiteral("Application"));
        QVERIFY(fm.windowTitle().startsWith(QStringLiteral("Tarvo: cash register server ")));

        TTarvo client;
        QCOMPARE(client.LockPort(3), 0);
        // The list may fill only after LockPort returns, so the count and state are polled with
        // the event loop running.
        QTRY_COMPARE(fm.lvPorts->topLevelItemCount(), 1);
        QTRY_COMPARE(fm.lvPorts->topLevelItem(0)->text(1), QStringLiteral("locked"));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));

        fm.edtTCPPort->setText(QStringLiteral("21x"));
        fm.udTimeout->setValue(30);
        QTest::mouseClick(fm.btnApply, Qt::LeftButton);
        // Only the port text is rejected; the valid timeout of 30 adds no second message.
        QCOMPARE(m_messages, QStringList{QStringLiteral("\"21x\" is not a valid integer value")});
    }
};

QTEST_MAIN(TestServerMainEnglish)
#include "tst_servermainenglish.moc"
