/*
 * Tests the main window built from the page tree. Its list of ten groups and their tabbed pages
 * must match, in order, the pages it keeps in its page list. The selected group and tab and the
 * window geometry are restored from and stored to its registry key. The title is built from the
 * driver's connection settings, and the info panel is filled around a framed driver call. The
 * password edit's handling of typed, input-method, pasted and dropped text is covered too. So are
 * the language and about menus, the properties dialog, closing while work runs, and the splitter
 * limit. init deletes the key, resets the emulated world with recording on and clears the
 * clipboard, so each test starts as a fresh user.
 */
#include "DragOver.h"
#include "DropGuard.h"
#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "Registry.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "VersionInfo.h"
#include "fmuAbout.h"
#include "fmuMain.h"
#include "fmuTabbedPage.h"
#include "untDriver.h"
#include "untPageTable.h"
#include "untUtilParams.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

QStringList messages;

// A page that records what the frame calls and can play a running handler or worker.
class TfmProbe : public TPage
{
    Q_OBJECT
public:
    // A probe page. It logs each UpdatePage and UpdateObject call, prefixed by its object name,
    // into an optional list. StopWork only raises StopFlag, and WorkRunning reports Working, so a
    // test can play a running worker that the window has to wait for.
    explicit TfmProbe(const QString &name, QStringList *log = nullptr, QWidget *owner = nullptr)
        : TPage(owner), FLog(log)
    {
        setObjectName(name);
        setWindowTitle(name);
    }
    void UpdatePage() override { if (FLog) *FLog << objectName() + ".UpdatePage"; }
    void UpdateObject() override { if (FLog) *FLog << objectName() + ".UpdateObject"; }
    void StopWork() override { StopFlag = true; }
    bool WorkRunning() const override { return Working; }
    bool StopFlag = false;
    bool Working = false;

private:
    QStringList *FLog;
};

// Writes values under the main window's key before a window is built. Strings are written as
// strings and everything else as integers, which lets a test store a string where an integer is
// expected.
void writeParams(const QList<QPair<QString, QVariant>> &values)
{
    TRegistry reg;
    // The key is opened with creation on, since init has deleted it.
    QVERIFY(reg.OpenKey(TfmMain::RegKey, true));
    for (const auto &[name, value] : values) {
        if (value.typeId() == QMetaType::QString)
            reg.WriteString(name, value.toString());
        else
            reg.WriteInteger(name, value.toInt());
    }
}

// Closes the message box that a menu command shows.
void closeNextMessageBox()
{
    // Polls every 10 ms because the modal box blocks the trigger call until it closes. The first
    // modal widget found is closed, and the timer then deletes itself. It must be started before
    // the command is triggered.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            box->close();
            timer->deleteLater();
        }
    });
    timer->start();
}

QString expectedBase()
{
    // The title without its connection suffix: the program title, the file version and "
    // (64-bit)".
    return TfmMain::ProgramTitle() + QLatin1Char(' ') + GetFileVersionInfoStr() + QStringLiteral(" (64-bit)");
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([](const QString &message) { messages << message; });
    }

    void init()
    {
        messages.clear();
        TRegistry reg;
        reg.DeleteKey(TfmMain::RegKey);
        VelmoWorld::instance().reset();
        VelmoWorld::instance().setRecording(true);
        QGuiApplication::clipboard()->clear();
    }

    // With an empty key, the window shows ten groups with the first one selected, at the designed
    // size. Closing writes the page and tab indexes, the size and position, and the password edit
    // under its control path with the default "57".
    void freshUserSeesFirstGroupAndCloseStoresWindow()
    {
        {
            TfmMain w(PageTree());
            QCOMPARE(w.ListBox->count(), 10);
            QCOMPARE(w.ListBox->item(0)->text(), QStringLiteral("  01. Состояние"));
            QCOMPARE(w.ListBox->currentRow(), 0);
            QCOMPARE(w.ShownPage(), w.GroupPage(0));
            QCOMPARE(w.GroupPage(0)->PageControl->currentIndex(), 0);
            QCOMPARE(w.size(), QSize(TfmMain::DesignedWidth, TfmMain::DesignedHeight));
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(w.GroupPage(0)->isVisible());
            QVERIFY(!w.GroupPage(1)->isVisible());
            w.close();
        }
        QVERIFY(messages.isEmpty());
        TRegistry reg;
        QVERIFY(reg.OpenKey(TfmMain::RegKey, false));
        for (const char *name : {"PageIndex", "TabIndex", "MPWidth", "MPHeigth", "MPTop", "MPLeft"})
            QVERIFY2(reg.ValueExists(name), name);
        QCOMPARE(reg.ReadInteger("PageIndex"), 0);
        QCOMPARE(reg.ReadInteger("TabIndex"), 0);
        QCOMPARE(reg.ReadInteger("MPWidth"), TfmMain::DesignedWidth);
        QCOMPARE(reg.ReadInteger("MPHeigth"), TfmMain::DesignedHeight);
        QCOMPARE(reg.ReadString("fmMain.pnlMain.pnlInfo.edtPassword"), QStringLiteral("57"));
        // Read-only panel edits are not stored.
        QVERIFY(!reg.ValueExists("fmMain.pnlMain.pnlInfo.edtResult"));
    }

    void storedIndexes_data()
    {
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<int>("tabIndex");
        QTest::addColumn<int>("expectedPage");
        QTest::addColumn<int>("expectedTab");
        // A page index outside 0 to 9 falls back to 0, but a stored tab valid for group 0 is kept
        // ("page 10" keeps tab 1). A tab outside the chosen group falls back to 0. Group 9 has 14
        // tabs, so 13 is its last.
        QTest::newRow("valid") << 2 << 3 << 2 << 3;
        QTest::newRow("page -1") << -1 << 0 << 0 << 0;
        QTest::newRow("page 10") << 10 << 1 << 0 << 1;
        QTest::newRow("tab beyond") << 1 << 6 << 1 << 0;
        QTest::newRow("tab -1") << 1 << -1 << 1 << 0;
        QTest::newRow("last tab") << 9 << 13 << 9 << 13;
    }

    void storedIndexes()
    {
        QFETCH(int, pageIndex);
        QFETCH(int, tabIndex);
        QFETCH(int, expectedPage);
        QFETCH(int, expectedTab);
        writeParams({{"PageIndex", pageIndex}, {"TabIndex", tabIndex}});
        TfmMain w(PageTree());
        QCOMPARE(w.ListBox->currentRow(), expectedPage);
        QCOMPARE(w.ShownPage(), w.GroupPage(expectedPage));
        QCOMPARE(w.GroupPage(expectedPage)->PageControl->currentIndex(), expectedTab);
    }

    void mistypedValuesGiveDefaults()
    {
        // Values of the wrong type fall back to their defaults without any message: the string "3"
        // for the page and "wide" for the width. The integer tab index still applies to group 0.
        writeParams({{"PageIndex", QStringLiteral("3")}, {"MPWidth", QStringLiteral("wide")}, {"TabIndex", 1}});
        TfmMain w(PageTree());
        QVERIFY(messages.isEmpty());
        QCOMPARE(w.ListBox->currentRow(), 0);
        QCOMPARE(w.GroupPage(0)->PageControl->currentIndex(), 1);
        QCOMPARE(w.width(), TfmMain::DesignedWidth);
    }

    void windowPositionRestoredOnScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A position inside the screen comes back exactly. One far outside it is pulled back until
        // at least a 50 by 20 corner at the window's top-left lies on the available screen.
        writeParams({{"MPWidth", 600}, {"MPHeigth", 400}, {"MPTop", screen.top() + 20}, {"MPLeft", screen.left() + 10}});
        {
            TfmMain w(PageTree());
            QCOMPARE(w.size(), QSize(600, 400));
            QCOMPARE(w.pos(), screen.topLeft() + QPoint(10, 20));
        }
        writeParams({{"MPTop", screen.bottom() + 5000}, {"MPLeft", screen.right() + 3000}});
        TfmMain w(PageTree());
        QVERIFY(screen.contains(QRect(w.pos(), QSize(50, 20))));
    }

    void caption_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("suffix");
        // Baud-rate index 2 shows as 9600. Types 1 and 2 both show the server form with the
        // computer name, type 6 shows address and port, and any other type adds nothing.
        QTest::newRow("serial") << 0 << " [Serial: COM3 Baudrate 9600]";
        QTest::newRow("server 1") << 1 << " [DCOM:host7 COM3 Baudrate 9600]";
        QTest::newRow("server 2") << 2 << " [DCOM:host7 COM3 Baudrate 9600]";
        QTest::newRow("tcp") << 6 << " [TCP: 10.1.2.3: 7778]";
        QTest::newRow("other") << 3 << "";
    }

    void caption()
    {
        QFETCH(int, type);
        QFETCH(QString, suffix);
        TfmMain w(PageTree());
        Driver().setConnectionType(type);
        Driver().setComNumber(3);
        Driver().setBaudRate(2);
        Driver().setComputerName(QStringLiteral("host7"));
        Driver().setIPAddress(QStringLiteral("10.1.2.3"));
        Driver().setTCPPort(7778);
        w.UpdateCaption();
        QCOMPARE(w.windowTitle(), expectedBase() + suffix);
        QVERIFY(TfmMain::ProgramTitle().endsWith(QStringLiteral(" Velmo")));
    }

    void panelFramesDriverCall()
    {
        TfmMain w(PageTree());
        TfmProbe page(QStringLiteral("fmProbe"));
        // The device's operator number 29 is what the panel shows after the call.
        VelmoWorld::instance().withDevice({}, [](EmulatedDevice *d) { d->operatorNumber = 29; });
        VelmoScriptStep step;
        // FNGetStatus is scripted to return 80 with this description, which the panel shows as
        // "(80) ...".
        step.code = 80;
        step.description = QStringLiteral("Идет печать предыдущей команды");
        VelmoWorld::instance().scriptStep(VelmoId::FNGetStatus, step);
        w.edtResult->setText(QStringLiteral("old"));
        // Turning the page's buttons off opens the frame, and the panel's result and time are
        // cleared at once.
        page.EnableButtons(false);
        QVERIFY(w.edtResult->text().isEmpty());
        QVERIFY(w.edtTime->text().isEmpty());
        QCOMPARE(Driver().FNGetStatus(), 80);
        // Turning them back on closes the frame. The panel then shows the result, the driver's
        // last input and output, the time in milliseconds and the operator, and the title is
        // refreshed.
        page.EnableButtons(true);
        QCOMPARE(w.edtResult->text(), QStringLiteral("(80) Идет печать предыдущей команды"));
        QVERIFY(!Driver().ECRInput().isEmpty());
        QCOMPARE(w.edtInput->text(), Driver().ECRInput());
        QCOMPARE(w.edtOutput->text(), Driver().ECROutput());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+ мс$")).match(w.edtTime->text()).hasMatch());
        QCOMPARE(w.edtOperator->text(), QStringLiteral("29"));
        QVERIFY(w.windowTitle().startsWith(expectedBase()));
    }

    void passwordFollowsDriver()
    {
        TfmMain w(PageTree());
        QCOMPARE(w.edtPassword->text(), QStringLiteral("57"));
        // An edit reaches the driver's password at once. A value set in the driver shows in the
        // field only when the field is left and its Leave signal reloads it.
        w.edtPassword->setText(QStringLiteral("30"));
        QCOMPARE(Driver().Password(), 30);
        Driver().setPassword(12);
        Q_EMIT w.edtPassword->Leave();
        QCOMPARE(w.edtPassword->text(), QStringLiteral("12"));
        QVERIFY(messages.isEmpty());
    }

    void keyFilter()
    {
        TfmMain w(PageTree());
        w.edtPassword->selectAll();
        // Keys other than digits and the point are dropped, so "1a-2 .3x" leaves "12.3".
        QTest::keyClicks(w.edtPassword, QStringLiteral("1a-2 .3x"));
        QCOMPARE(w.edtPassword->text(), QStringLiteral("12.3"));
    }

    // An input method brings the characters the keys could type, and no tab.
    void inputMethodHeldAsKeys()
    {
        TfmMain w(PageTree());
        w.edtPassword->selectAll();
        QInputMethodEvent committed;
        // The committed text is filtered as keys would be. The tab, letter, minus and backspace
        // go, leaving "123", which also reaches the driver.
        committed.setCommitString(QStringLiteral("1\t2a-3\b"));
        QApplication::sendEvent(w.edtPassword, &committed);
        QCOMPARE(w.edtPassword->text(), QStringLiteral("123"));
        QCOMPARE(Driver().Password(), 123);
    }

    // "57" typed, the caret after it, a text pasted by a key or the context menu, or dropped: the
    // paste arrives as a one-line field takes it (up to a line break, a tab or another control
    // character) when the check lets it through, and what it leaves goes to the change handler,
    // whose conversion error restores nothing until the field is left; a drop is refused whole
    // unless it leaves a whole number.
    void paste_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("message");
        const QString tooLong = QStringLiteral("Некорректное значение в поле \"Password\"");
        const QString longText(1025, QLatin1Char('1'));
        const auto notANumber = [](const char *text) {
            return QStringLiteral("\"%1\" не является целым числом").arg(QString::fromUtf8(text));
        };
        for (const char *route : {"keyboard", "menu", "drop"}) {
            const bool drop = qstrcmp(route, "drop") == 0;
            QTest::addRow("%s digits", route) << route << "4321" << "574321" << "";
            QTest::addRow("%s letter", route) << route << "43a1" << "57" << (drop ? "" : notANumber("43a1"));
            // A text of 1025 characters is too long for the field and gives the invalid-value
            // message. A drop of it is refused without any message.
            QTest::addRow("%s 1025", route) << route << longText << "57" << (drop ? "" : tooLong);
            // Only the part before the first line break arrives, so "12" is appended. A text that
            // starts with a break brings nothing.
            QTest::addRow("%s lines", route) << route << "12\n34" << "5712" << "";
            QTest::addRow("%s a line between line breaks", route) << route << "\n5\n" << "57" << "";
            QTest::addRow("%s a tab after", route) << route << "5\t" << "575" << "";
            QTest::addRow("%s a tab before", route) << route << "\t5" << "57" << "";
            // A control character cuts the text as a break does, so only "5" arrives.
            QTest::addRow("%s a control character", route) << route << QStringLiteral("5\u00076") << "575" << "";
            // A whole number the check lets through, which leaves none.
            QTest::addRow("%s negative", route)
                << route << "-1" << (drop ? "57" : "57-1") << (drop ? "" : notANumber("57-1"));
            // Like "-1", blanks pass the check. A paste leaves "57 5 " in the field and the
            // conversion error is shown. A drop would leave no whole number, so it is refused and
            // the field keeps "57".
            QTest::addRow("%s blanks", route)
                << route << " 5 " << (drop ? "57" : "57 5 ") << (drop ? "" : notANumber("57 5 "));
        }
    }

    void paste()
    {
        QFETCH(QString, route);
        QFETCH(QString, text);
        QFETCH(QString, after);
        QFETCH(QString, message);
        TfmMain w(PageTree());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.edtPassword->text(), QStringLiteral("57"));
        w.edtPassword->setFocus();
        // The caret goes after "57" with nothing selected, so a paste appends to it.
        w.edtPassword->end(false);
        QGuiApplication::clipboard()->setText(text);
        if (route == QLatin1String("keyboard")) {
            QTest::keySequence(w.edtPassword, QKeySequence::Paste);
        } else if (route == QLatin1String("menu")) {
            const QPoint at = w.edtPassword->rect().center();
            // A mouse context-menu event opens the edit's menu. Its standard paste action is then
            // triggered directly.
            QContextMenuEvent asked(QContextMenuEvent::Mouse, at, w.edtPassword->mapToGlobal(at));
            QApplication::sendEvent(w.edtPassword, &asked);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *paste = StandardPasteAction(menu);
            QVERIFY(paste);
            paste->trigger();
            menu->close();
        } else {
            // Plays a copy drag over the field and then a drop. The first answer tells whether the
            // field accepted the drag.
            const QList<DragAnswer> answers = dragOver(w.edtPassword, text, Qt::CopyAction, true);
            QCoreApplication::processEvents(); // a refusal would be shown after the drop
            // What the field would refuse it refuses while it is dragged over it, so that the
            // source keeps it: then no drop comes, and nothing is shown.
            QCOMPARE(answers.constFirst().accepted, after != QLatin1String("57"));
        }
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(w.edtPassword->text(), after);
        // On success the driver already holds the new value before the field is left.
        if (message.isEmpty())
            QCOMPARE(QString::number(Driver().Password()), after);
        // Leaving rewrites the field from the driver's password. After a failed conversion the
        // text therefore returns to the last value the driver took.
        Q_EMIT w.edtPassword->Leave();
        QCOMPARE(w.edtPassword->text(), QString::number(Driver().Password()));
    }

    void storedPasswordNotANumber()
    {
        // A stored "12.5" is no whole number. The window loads without a message and the field
        // shows the driver's password.
        writeParams({{"fmMain.pnlMain.pnlInfo.edtPassword", QStringLiteral("12.5")}});
        TfmMain w(PageTree());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        QCOMPARE(w.edtPassword->text(), QString::number(Driver().Password()));
    }

    void languageMenu()
    {
        TfmMain w(PageTree());
        QVERIFY(w.miRussian->isChecked());
        QVERIFY(!w.miEnglish->isChecked());
        // Each language change shows a modal box, so a closer is armed before each trigger.
        closeNextMessageBox();
        w.miEnglish->trigger();
        // The choice is written to the language parameters file, and the checked menu item follows
        // it.
        QCOMPARE(ReadLanguage(GetLanguageParamsFileName()), QStringLiteral("EN"));
        QVERIFY(w.miEnglish->isChecked());
        QVERIFY(!w.miRussian->isChecked());
        QCOMPARE(GetLanguage(), QStringLiteral("RU")); // takes effect at the next start
        closeNextMessageBox();
        w.miRussian->trigger();
        QCOMPARE(ReadLanguage(GetLanguageParamsFileName()), QStringLiteral("RU"));
        QVERIFY(w.miRussian->isChecked());
        QVERIFY(!w.miEnglish->isChecked());
    }

    void mailtoLink()
    {
        TfmMain w(PageTree());
        // The subject is percent-encoded and ends with two encoded blanks followed by the module
        // version.
        QCOMPARE(w.MailtoLink(), QStringLiteral("mailto:support@morvantel.example?subject=Тест%20драйвера%20%20")
                                     + GetModuleVersion());
    }

    void pageTreeInOrderWithUniquePaths()
    {
        TfmMain w(PageTree());
        const QStringList groups{
            "Состояние", "ФН сервис", "ФН чеки (ФФД 1.05-1.2)", "Отчеты", "Печать текста",
            "Печать графики", "Параметры устройства", "Сервис", "БД чеков", "Прочее",
        };
        // The tab counts add up to 66, the page count besides the 10 group pages.
        const QList<int> tabCounts{2, 6, 7, 1, 7, 7, 10, 10, 2, 14};
        // First and last page class of each group.
        const QList<QPair<QString, QString>> ends{
            {"TfmDeviceStatus", "TfmFullStatus"}, {"TfmFN", "TfmRNM"},
            {"TfmFNOperation", "TfmFNAgent"},     {"TfmReports", "TfmReports"},
            {"TfmPrintText", "TfmTestEncoding"},  {"TfmPrintImage", "TfmPDF417"},
            {"TfmTable", "TfmMinimizeEF"},        {"TfmFirmwareUpdate", "TfmReboot"},
            {"TfmDB", "TfmDBSession"},            {"TfmExtendedService", "TfmTaxMapping"},
        };
        QCOMPARE(w.GroupCount(), 10);
        QCOMPARE(w.Pages()->Count(), 10 + 66);
        int listIndex = 0;
        QStringList groupNames;
        for (int g = 0; g < 10; ++g) {
            TfmTabbedPage *group = w.GroupPage(g);
            // Each list entry is two blanks, the group number zero-padded to two digits, a point
            // and the group name.
            QCOMPARE(w.ListBox->item(g)->text(), QStringLiteral("  %1. %2").arg(g + 1, 2, 10, QLatin1Char('0')).arg(groups[g]));
            QCOMPARE(group->PageControl->count(), tabCounts[g]);
            QCOMPARE(group->PageAt(0)->PageClassName(), ends[g].first);
            QCOMPARE(group->PageAt(tabCounts[g] - 1)->PageClassName(), ends[g].second);
            // The page list: the group, then its pages in tab order.
            QCOMPARE(w.Pages()->Items(listIndex++), group);
            for (int t = 0; t < tabCounts[g]; ++t) {
                TPage *page = group->PageAt(t);
                QCOMPARE(w.Pages()->Items(listIndex++), page);
                QCOMPARE(group->PageControl->tabText(t), page->windowTitle());
                QCOMPARE(page->objectName(), PageComponentName(page->PageClassName()));
                // A probe control on every page, to read its stored path.
                auto *probe = new QLineEdit(page);
                probe->setObjectName(QStringLiteral("edtProbe"));
                probe->setText(page->PageClassName());
            }
            groupNames << group->objectName();
        }
        QCOMPARE(w.GroupPage(1)->PageControl->tabText(0), QStringLiteral("Состояние ФН"));
        QCOMPARE(w.GroupPage(9)->PageControl->tabText(13), QStringLiteral("Маппинг налоговых ставок"));
        // The group object names must differ, or the stored paths below would collide.
        QCOMPARE(groupNames.count(), QSet<QString>(groupNames.cbegin(), groupNames.cend()).count());

        TRegistry reg;
        QVERIFY(reg.OpenKey(TfmMain::RegKey, true));
        // Saving the controls gives each probe a path through pnlSite, the group page with its
        // two-digit number, PageControl, an empty segment and the page's name. The 66 distinct
        // class names read back show that every page got its own path.
        SaveControlParams(QStringLiteral("fmMain"), &w, reg);
        const QRegularExpression path(
            QStringLiteral("^fmMain\\.pnlMain\\.pnlSite\\.fmTabbedPage\\d\\d\\.PageControl\\.\\.fm\\w+\\.edtProbe$"));
        QSet<QString> classes;
        int probes = 0;
        for (const QString &name : reg.GetValueNames()) {
            if (!name.endsWith(QLatin1String(".edtProbe")))
                continue;
            ++probes;
            QVERIFY2(path.match(name).hasMatch(), qPrintable(name));
            classes << reg.ReadString(name);
        }
        QCOMPARE(probes, 66);
        QCOMPARE(classes.count(), 66);
    }

    void groupSwitchLeavesBeforeShowing()
    {
        TfmMain w(PageTree());
        QStringList log;
        auto *first = new TfmTabbedPage;
        first->AddPage(new TfmProbe(QStringLiteral("a"), &log));
        auto *second = new TfmTabbedPage;
        second->AddPage(new TfmProbe(QStringLiteral("b"), &log));
        first->setParent(w.pnlSite);
        second->setParent(w.pnlSite);
        w.ShowPage(first, {});
        log.clear();
        // Switching groups must let the page being left store its values (UpdateObject) before the
        // new page refreshes (UpdatePage).
        w.ShowPage(second, {});
        QCOMPARE(log, (QStringList{"a.UpdateObject", "b.UpdatePage"}));
        QVERIFY(!first->isVisibleTo(&w));
        log.clear();
        w.ShowPage(second, {}); // the page shown: nothing happens
        QVERIFY(log.isEmpty());
    }

    void closeWaitsForFramedCall()
    {
        TfmMain w(PageTree());
        auto *page = new TfmProbe(QStringLiteral("fmProbe"));
        w.Pages()->InsertItem(page);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        page->EnableButtons(false); // a handler runs
        // While a handler runs, close is refused. The window stays up, marks the close as pending
        // and asks the page to stop. Once the handler returns, the pending close goes through.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QVERIFY(w.ClosePending());
        QVERIFY(page->StopFlag);
        page->EnableButtons(true); // the handler returns
        QTRY_VERIFY(!w.isVisible());
    }

    void closeWaitsForWorker()
    {
        TfmMain w(PageTree());
        auto *page = new TfmProbe(QStringLiteral("fmProbe"));
        w.Pages()->InsertItem(page);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A page that reports work running blocks the close. The window keeps retrying until
        // WorkRunning turns false.
        page->Working = true;
        QVERIFY(!w.close());
        QVERIFY(page->StopFlag);
        QTest::qWait(150); // several retries pass while the worker runs
        QVERIFY(w.isVisible());
        page->Working = false;
        QTRY_VERIFY(!w.isVisible());
    }

    void propertiesButton()
    {
        TfmMain w(PageTree());
        QStringList log;
        auto *group = new TfmTabbedPage;
        group->AddPage(new TfmProbe(QStringLiteral("a"), &log));
        group->setParent(w.pnlSite);
        w.ShowPage(group, {});
        int shown = 0;
        // Stands in for the properties dialog; each showing sets Password to 76 plus the count of
        // showings so far.
        VelmoWorld::instance().setShowPropertiesHook([&shown](VelmoObject &object) {
            ++shown;
            object.setProperty(QStringLiteral("Password"), 76 + shown); // 77, then 78
            return 0;
        });
        const auto restore = qScopeGuard([] { VelmoWorld::instance().setShowPropertiesHook(nullptr); });
        log.clear();
        // The button shows the dialog, reloads the password field from the driver and refreshes
        // the shown page.
        w.btnProperties->click();
        QCOMPARE(shown, 1);
        QCOMPARE(w.edtPassword->text(), QStringLiteral("77"));
        QCOMPARE(log, QStringList{"a.UpdatePage"});
        log.clear();
        // The menu item shows the dialog only. The driver then holds 78 while the field still
        // shows 77, and no page is refreshed.
        w.miShowProperties->trigger(); // the dialog only
        QCOMPARE(shown, 2);
        QCOMPARE(Driver().Password(), 78);
        QCOMPARE(w.edtPassword->text(), QStringLiteral("77"));
        QVERIFY(log.isEmpty());
        QVERIFY(messages.isEmpty());
    }

    // The title names the connection the dialog has just set, by the button and by the menu.
    void titleFollowsPropertiesDialog()
    {
        TfmMain w(PageTree());
        int com = 4;
        // Each showing sets a serial connection on the next COM number, 5 and then 6. The title
        // must name it after the button and after the menu.
        VelmoWorld::instance().setShowPropertiesHook([&com](VelmoObject &object) {
            object.setProperty(QStringLiteral("ConnectionType"), 0);
            object.setProperty(QStringLiteral("ComNumber"), ++com);
            return 0;
        });
        const auto restore = qScopeGuard([] { VelmoWorld::instance().setShowPropertiesHook(nullptr); });
        w.btnProperties->click();
        QVERIFY2(w.windowTitle().contains(QStringLiteral("[Serial: COM5 ")), qPrintable(w.windowTitle()));
        w.miShowProperties->trigger();
        QVERIFY2(w.windowTitle().contains(QStringLiteral("[Serial: COM6 ")), qPrintable(w.windowTitle()));
    }

    void splitterWidthLimit()
    {
        TfmMain w(PageTree());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Q_EMIT w.Splitter->Moved(150);
        QCOMPARE(w.ListBox->width(), 150);
        // Widths up to 200 are taken and 201 is refused, so 200 is the largest list width allowed.
        Q_EMIT w.Splitter->Moved(201); // refused
        QCOMPARE(w.ListBox->width(), 150);
        Q_EMIT w.Splitter->Moved(200);
        QCOMPARE(w.ListBox->width(), 200);
    }

    void middleClickPasteIsGuarded()
    {
        // A middle click pastes the selection clipboard, which only some platforms have.
        if (!QGuiApplication::clipboard()->supportsSelection())
            QSKIP("no selection clipboard on this platform");
        TfmMain w(PageTree());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QGuiApplication::clipboard()->setText(QStringLiteral("1x"), QClipboard::Selection);
        // The selection "1x" goes through the same check as a paste. It is reported as no whole
        // number, and the field keeps "57".
        QTest::mouseClick(w.edtPassword, Qt::MiddleButton);
        QCOMPARE(messages, QStringList{QStringLiteral("\"1x\" не является целым числом")});
        QCOMPARE(w.edtPassword->text(), QStringLiteral("57"));
    }

    void aboutBox()
    {
        TfmMain w(PageTree());
        QString name;
        QStringList lines;
        auto *timer = new QTimer;
        timer->setInterval(10);
        // The about box is modal, so the timer polls for it, copies its name and version lines,
        // closes it with OK and deletes itself.
        connect(timer, &QTimer::timeout, timer, [&, timer] {
            auto *about = qobject_cast<TfmAbout *>(QApplication::activeModalWidget());
            if (!about)
                return;
            name = about->lblName->text();
            for (int i = 0; i < about->lbVersion->count(); ++i)
                lines << about->lbVersion->item(i)->text();
            about->btnOK->click();
            timer->deleteLater();
        });
        timer->start();
        w.miAbout->trigger();
        QCOMPARE(name, TfmMain::ProgramTitle());
        QCOMPARE(lines, QStringList{QStringLiteral("Версия теста: ") + GetModuleVersion() + QStringLiteral(" (64-bit)")});
    }

    void screenshot()
    {
        const QByteArray dir = qgetenv("MORVANTEL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("MORVANTEL_SCREENSHOT_DIR not set");
        writeParams({{"PageIndex", 1}, {"TabIndex", 0}});
        TfmMain w(PageTree());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TfmProbe page(QStringLiteral("fmProbe"));
        // A framed status call first fills the info panel, so the saved image shows it filled.
        page.EnableButtons(false);
        Driver().FNGetStatus();
        page.EnableButtons(true);
        QVERIFY(w.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("velmotst-main.png"))));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
