// A user's kill (SIGTERM, Ctrl+C) and the session's end (SIGHUP, or SIGTERM and SIGHUP at once)
// with a modal dialog of the test program open: the dialog closes as by its cancel (a message box
// over it first), then the window, also where the dialog's caller is a page's button handler, the
// window refusing to close while it runs. Each signal comes once its dialog is the modal window
// shown, after what the user set in it.

#include "OpenPage.h"
#include "PageTest.h"
#include "ShownMessages.h"
#include "SignalsWhileHeld.h"
#include "StopSignals.h"
#include "VelmoPropertiesDialog.h"
#include "VelmoTablesDialog.h"
#include "fmuAbout.h"
#include "fmuDeviceStatus.h"
#include "fmuMain.h"
#include "fmuTable.h"
#include "untPageTable.h"
#include "untPages.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include <csignal>

using namespace PageTest;

namespace {

template <class D> D *shownModal()
{
    return qobject_cast<D *>(QApplication::activeModalWidget());
}

} // namespace

class TestStopWithDialogs : public QObject
{
    Q_OBJECT

    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void init() { resetDevice(); }

    void dialogClosesAsByItsCancelThenTheWindow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QList<int>>("sent");
        const QList<int> kill{SIGTERM};
        const QList<int> interrupt{SIGINT};
        const QList<int> hangUp{SIGHUP};
        const QList<int> sessionEnd{SIGTERM, SIGHUP};
        QTest::newRow("table editor, kill") << "table editor" << kill;
        QTest::newRow("table editor, session's end") << "table editor" << sessionEnd;
        QTest::newRow("table editor's refusal over it, hang-up") << "table editor's refusal" << hangUp;
        QTest::newRow("driver properties, Ctrl+C") << "properties" << interrupt;
        QTest::newRow("new storage question over the properties, session's end") << "new storage question" << sessionEnd;
        QTest::newRow("table initialisation question, kill") << "initialisation question" << kill;
        QTest::newRow("file dialog, hang-up") << "file dialog" << hangUp;
        QTest::newRow("about box, session's end") << "about box" << sessionEnd;
        QTest::newRow("language message, kill") << "language message" << kill;
    }

    void dialogClosesAsByItsCancelThenTheWindow()
    {
        QFETCH(QString, dialog);
        QFETCH(QList<int>, sent);
        ShownMessages messages;
        TfmMain w(PageTree());
        w.show();
        CloseOnSignals(&w);
        const auto restore = qScopeGuard([] { StopOnSignals({}); });
        SignalsWhileHeld held{sent};
        auto stop = [&] { held.send(&w); };
        const QString storage = device([](EmulatedDevice &d) { return d.fn.serial; });
        const int password = Driver().Password();

        if (dialog.startsWith(QLatin1String("table editor"))) {
            auto *page = openPage<TfmDeviceStatus>(w);
            QVERIFY(page);
            answerDialog<VelmoTablesDialog>(&w, [&](VelmoTablesDialog *editor) {
                if (dialog == QLatin1String("table editor")) {
                    stop();
                    return;
                }
                whenShown(&w, [] { return shownModal<QMessageBox>(); }, [&](QMessageBox *) { stop(); });
                editor->tableList()->setCurrentRow(0);
                editor->grid()->item(0, 0)->setText(QStringLiteral("not a number"));
            });
            page->findChild<QPushButton *>(QStringLiteral("btnTables"))->click();
        } else if (dialog == QLatin1String("properties") || dialog == QLatin1String("new storage question")) {
            answerDialog<VelmoPropertiesDialog>(&w, [&](VelmoPropertiesDialog *properties) {
                properties->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(QString::number(password + 1));
                if (dialog == QLatin1String("properties")) {
                    stop();
                    return;
                }
                whenShown(&w, [] { return shownModal<QMessageBox>(); }, [&](QMessageBox *) { stop(); });
                properties->findChild<QPushButton *>(QStringLiteral("btnNewFiscalStorage"))->click();
            });
            w.btnProperties->click();
        } else if (dialog == QLatin1String("initialisation question")) {
            auto *page = openPage<TfmTable>(w);
            QVERIFY(page);
            // Its Escape answers No, not the Yes that Enter would give were it the default.
            whenShown(&w, [] { return shownModal<QMessageBox>(); }, [&](QMessageBox *box) {
                box->setDefaultButton(QMessageBox::Yes);
                stop();
            });
            page->btnInitTable->click();
        } else if (dialog == QLatin1String("file dialog")) {
            auto *page = openPage<TfmTable>(w);
            QVERIFY(page);
            page->edtFileName->setText(QStringLiteral("before"));
            answerDialog<QFileDialog>(&w, [&](QFileDialog *files) {
                files->selectFile(m_home.filePath(QStringLiteral("chosen.csv")));
                stop();
            });
            page->btnSelectFile->click();
            QCOMPARE(page->edtFileName->text(), QStringLiteral("before"));
        } else if (dialog == QLatin1String("about box")) {
            answerDialog<TfmAbout>(&w, [&](TfmAbout *) { stop(); });
            w.miAbout->trigger();
        } else {
            whenShown(&w, [] { return shownModal<QMessageBox>(); }, [&](QMessageBox *) { stop(); });
            w.miEnglish->trigger();
        }

        // The caller has returned with every dialog closed; the window closes once it may.
        QVERIFY(held.sent);
        QVERIFY(!held.leftOpen);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(PageNotifier().RunningCalls(), 0);
        // Nothing that only an answer other than the cancel does.
        QCOMPARE(world().calls(VelmoId::InitTable).size(), 0);
        QCOMPARE(device([](EmulatedDevice &d) { return d.fn.serial; }), storage);
        QCOMPARE(Driver().Password(), password);
        QCOMPARE(messages.list, QStringList());
    }
};

QTEST_MAIN(TestStopWithDialogs)
#include "tst_stopwithdialogs.moc"
