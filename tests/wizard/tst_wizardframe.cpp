// The wizard's window: its pages in their order, the start page's driver check, navigation by
// "Далее >", "< Назад" and "Вернуться в начало", the customer edition's switch file, the driver
// settings button, and the pages that stand in for those not built yet.
//
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page is saved there.

#include "ExceptionGuard.h"
#include "ComportUtils.h"
#include "FittedWindow.h"
#include "SignalsWhileHeld.h"
#include "StopSignals.h"
#include "TempHome.h"
#include "VelmoPropertiesDialog.h"
#include "WizardTest.h"
#include "fmuCheckConnection.h"
#include "fmuConnectDevice.h"
#include "fmuFFD.h"
#include "fmuMain.h"
#include "fmuSelectPortType.h"
#include "fmuSelectWorkType.h"
#include "fmuSerial.h"
#include "fmuTCPParams.h"
#include "IPAddressEdit.h"
#include "untPageTable.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QStyle>
#include <QImage>
#include <QtTest>

#include <csignal>
#include <functional>

using namespace WizardTest;

// A page whose hooks a test writes.
class TScriptPage : public TParamPage
{
    Q_OBJECT
public:
    explicit TScriptPage(const QString &Caption)
    {
        SetDesign(Caption, 300, 100);
        setObjectName(Caption);
    }
    std::function<void()> onNext, onShow;
    int closed = 0;
    void Next() override
    {
        if (onNext)
            onNext();
    }
    void FormShow() override
    {
        if (onShow)
            onShow();
    }
    void CloseEvent() override { ++closed; }
};

class TOtherScriptPage : public TScriptPage
{
    Q_OBJECT
public:
    using TScriptPage::TScriptPage;
};

// A class no page of the window is.
class TUnregisteredPage : public TParamPage
{
    Q_OBJECT
};

// Two test pages added to a window, A leading to B.
struct TwoPages
{
    TScriptPage *a = new TScriptPage(QStringLiteral("A"));
    TOtherScriptPage *b = new TOtherScriptPage(QStringLiteral("B"));

    explicit TwoPages(TfmMain &w)
    {
        a->onNext = [] { Controller().NextPageClass = &TOtherScriptPage::staticMetaObject; };
        w.AddPage(a);
        w.AddPage(b);
    }
};

// Shows the window with the page as the current one, as if the road had led there.
void showAsCurrent(TfmMain &w, TParamPage *page)
{
    w.show();
    w.ShowPage(w.Pages().IndexOf(page));
    Controller().CurrentPage = page;
}

class WizardFrameTest : public QObject
{
    Q_OBJECT
    TempHome m_home;
    QTemporaryDir m_sysfs;
    QStringList m_messages;

    static void setDriverVersion(int major, int minor, int release, int build)
    {
        TDriver &d = Driver();
        d.setDriverMajorVersion(major);
        d.setDriverMinorVersion(minor);
        d.setDriverRelease(release);
        d.setDriverBuild(build);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The search page lists no port of the machine.
        QVERIFY(m_sysfs.isValid());
        TSerialPorts::SetSysClassFolder(m_sysfs.path());
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        resetWizard();
        m_messages.clear();
    }

    void cleanup() { VelmoClassRegistry::restoreDefaults(); }

    void pagesInTheirOrder()
    {
        TfmMain w;
        QCOMPARE(w.Pages().GetCount(), 31);
        QCOMPARE(w.Pages().GetCount(), WizardPageTable().size());
        const QStringList expected = {
            "fmConnectDevice", "fmSearchDevice", "fmSelectWorkType", "fmSelectClientType", "fmEnterSerial",
            "fmOFDParams", "fmUserParams", "fmWorkMode", "fmINN", "fmFiscalizationBefore", "fmFiscalizationInfo",
            "fmSelectNetType", "fmEthernetParams", "fmRNDISParams", "fmWiFiParams", "fmCheckRNDIS",
            "fmOFDExchangeState", "fmFinalMessage", "fmSelectPortType", "fmTCPParams", "fmCheckEthernet",
            "fmBeforeCloseFN", "fmFFD", "fmCloseFN", "fmKKTParamsQ8", "fmOpenRegParamsQ8",
            "FmCheckStatusBeforeCloseFN", "fmRegParamsQ8", "fmCalculationStateReport",
            "FmCheckStatusBeforeRegistration", "FmCheckStatusBeforeReRegistration"};
        QStringList names;
        for (int i = 0; i < w.Pages().GetCount(); ++i) {
            TParamPage *page = w.Pages().GetItem(i);
            names << page->objectName();
            // Each class once: the page found by its class is the page itself.
            QCOMPARE(w.PageByClass(page->metaObject()), page);
            QVERIFY(!page->windowTitle().isEmpty());
        }
        QCOMPARE(names, expected);
        QCOMPARE(Controller().CurrentPage, w.Pages().GetItem(0));
    }

    void startShowsTheConnectionPage()
    {
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.PageIndex(), 0);
        QCOMPARE(w.lblHeader->text(), QStringLiteral("Подключите устройство"));
        QVERIFY(w.CurrentPage()->isVisible());
        QVERIFY(!w.btnPrev->isEnabled());
        QVERIFY(w.btnNext->isEnabled());
        QCOMPARE(Controller().NextPageClass, &TfmSelectWorkType::staticMetaObject);
        // The driver was created for the check, with the exchange with the OFD held.
        QVERIFY(DriverExists());
        QVERIFY(Driver().OFDExchangeSuspended());
        QCOMPARE(w.size(), fittedWindowSize(w));
        QVERIFY(m_messages.isEmpty());
    }

    void driverVersion_data()
    {
        QTest::addColumn<QList<int>>("version");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("4.13.0.593") << QList<int>{4, 13, 0, 593} << false;
        QTest::newRow("4.13.0.594") << QList<int>{4, 13, 0, 594} << true;
        QTest::newRow("4.12.9.9999") << QList<int>{4, 12, 9, 9999} << false;
        QTest::newRow("4.14.0.0") << QList<int>{4, 14, 0, 0} << true;
    }

    void driverVersion()
    {
        QFETCH(QList<int>, version);
        QFETCH(bool, accepted);
        setDriverVersion(version[0], version[1], version[2], version[3]);
        TfmMain w;
        w.show();
        auto *page = qobject_cast<TfmConnectDevice *>(w.CurrentPage());
        QVERIFY(page);
        QCOMPARE(w.btnNext->isEnabled(), accepted);
        QCOMPARE(page->lblInfo->isVisibleTo(page), !accepted);
        QVERIFY(w.btnMenu->isEnabled());
        if (!accepted)
            QCOMPARE(page->lblInfo->text(), QStringLiteral("Внимание! Установленная версия драйвера ФР меньше "
                                                           "минимальной\nДля корректной работы необходима версия не "
                                                           "ниже 4.13.0.594"));
        QVERIFY(m_messages.isEmpty());
    }

    void driverMissing()
    {
        VelmoClassRegistry::unregisterClass(VelmoClassId);
        TfmMain w;
        w.show();
        auto *page = qobject_cast<TfmConnectDevice *>(w.CurrentPage());
        QVERIFY(page->lblInfo->isVisibleTo(page));
        QCOMPARE(page->lblInfo->text(), QStringLiteral("Внимание! Не установлен драйвер ФР\nДля корректной работы "
                                                       "установите драйвер версии не ниже 4.13.0.594 и перезапустите "
                                                       "приложение"));
        QVERIFY(!w.btnNext->isEnabled());
        QVERIFY(!w.btnMenu->isEnabled());
        QVERIFY(m_messages.isEmpty());
    }

    // Home on the first page runs its check again: the buttons follow the driver, not the frame.
    void homeOnTheFirstPageChecksAgain()
    {
        setDriverVersion(4, 13, 0, 593);
        TfmMain w;
        w.show();
        QVERIFY(!w.btnNext->isEnabled());
        w.btnHome->click();
        QVERIFY(!w.btnNext->isEnabled());
        QCOMPARE(w.PageIndex(), 0);
        setDriverVersion(4, 13, 0, 594);
        w.btnHome->click();
        QVERIFY(w.btnNext->isEnabled());
        QVERIFY(!w.btnPrev->isEnabled());
        QVERIFY(m_messages.isEmpty());
    }

    void q8Switch_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("Q8.ini beside the program") << true;
        QTest::newRow("no Q8.ini") << false;
    }

    void q8Switch()
    {
        QFETCH(bool, present);
        QTemporaryDir folder;
        if (present) {
            QFile ini(folder.filePath(QStringLiteral("Q8.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly)); // empty is enough
        }
        TfmMain w(folder.path());
        QCOMPARE(Controller().Q8Mode, present);
        QCOMPARE(w.windowTitle().endsWith(QStringLiteral(" (64-bit) [Q8]")), present);
        QCOMPARE(w.windowTitle().endsWith(QStringLiteral(" (64-bit)")), !present);
    }

    // Back retraces the road taken, one step per press; the job page goes back to the start.
    void backRetracesTheRoad()
    {
        TfmMain w;
        w.show();
        w.btnNext->click();
        auto *portType = qobject_cast<TfmSelectPortType *>(w.CurrentPage());
        QVERIFY(portType);
        QVERIFY(w.btnPrev->isEnabled());
        portType->listBox->setCurrentRow(1);
        w.btnNext->click();
        QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("fmTCPParams"));
        QCOMPARE(w.lblHeader->text(), QStringLiteral("Параметры подключения по TCP"));
        QCOMPARE(Controller().CurrentPage, w.CurrentPage());
        // Only a connection check that reaches the device lets the wizard go on.
        auto *tcp = qobject_cast<TfmTCPParams *>(w.CurrentPage());
        QVERIFY(!w.btnNext->isEnabled());
        tcp->edtIP->setText(QStringLiteral("192.168.137.111"));
        tcp->btnCheckConnection->click();
        w.btnNext->click();
        QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("fmSelectWorkType"));
        w.btnPrev->click(); // the job page points back at the start
        QCOMPARE(w.PageIndex(), 0);

        w.btnNext->click();
        portType->listBox->setCurrentRow(1);
        w.btnNext->click();
        QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("fmTCPParams"));
        w.btnPrev->click();
        QCOMPARE(w.CurrentPage(), portType);
        QCOMPARE(Controller().CurrentPage, portType);
        w.btnPrev->click();
        QCOMPARE(w.PageIndex(), 0);
        QVERIFY(!w.btnPrev->isEnabled());
        // Only the page shown is visible.
        int visible = 0;
        for (int i = 0; i < w.Pages().GetCount(); ++i)
            visible += w.Pages().GetItem(i)->isVisibleTo(&w) ? 1 : 0;
        QCOMPARE(visible, 1);
        QVERIFY(m_messages.isEmpty());
    }

    void pagesNotReachedByNextGoBackToTheStart()
    {
        TfmMain w;
        w.show();
        showAsCurrent(w, w.PageByClass(&TfmFFD::staticMetaObject));
        w.btnPrev->click();
        QCOMPARE(w.PageIndex(), 0);
    }

    // An input error in Next keeps the page, the current page and the links; the message shows.
    void anExceptionInNextKeepsThePage()
    {
        TfmMain w;
        w.show();
        w.btnNext->click();
        auto *portType = qobject_cast<TfmSelectPortType *>(w.CurrentPage());
        QVERIFY(portType);
        TParamPage *start = portType->PrevPage;
        portType->edtSysAdminPassword->setText(QStringLiteral("abc"));
        w.btnNext->click();
        QCOMPARE(m_messages, QStringList{QStringLiteral("\"abc\" не является целым числом")});
        QCOMPARE(w.CurrentPage(), portType);
        QCOMPARE(Controller().CurrentPage, portType);
        QCOMPARE(portType->PrevPage, start);
        QCOMPARE(w.lblHeader->text(), portType->windowTitle());
    }

    void unknownClassShowsTheStartPage()
    {
        TfmMain w;
        auto *page = new TScriptPage(QStringLiteral("A"));
        page->onNext = [] { Controller().NextPageClass = &TUnregisteredPage::staticMetaObject; };
        w.AddPage(page);
        showAsCurrent(w, page);
        w.btnNext->click();
        QCOMPARE(w.PageIndex(), 0);
        QCOMPARE(w.Pages().GetItem(0)->PrevPage, page);
    }

    // A page whose Next names no new page stays, and Back still leads where it came from.
    void aNextNamingNoNewPageKeepsBackWorking()
    {
        TfmMain w;
        TwoPages pages(w);
        auto *a = pages.a;
        auto *b = pages.b;
        int shown = 0;
        b->onShow = [&shown] { ++shown; };
        showAsCurrent(w, a);
        w.btnNext->click();
        QCOMPARE(w.CurrentPage(), b);
        QCOMPARE(shown, 1);
        w.btnNext->click(); // B names nothing: its own class is still in force
        QCOMPARE(w.CurrentPage(), b);
        QCOMPARE(b->PrevPage, a);
        QCOMPARE(shown, 1);
        w.btnPrev->click();
        QCOMPARE(w.CurrentPage(), a);
        QVERIFY(m_messages.isEmpty());
    }

    // A page whose show hook raises is still the page shown, with its header; then the error.
    void aFailingShowHookCompletesTheSwitch()
    {
        TfmMain w;
        TwoPages pages(w);
        auto *a = pages.a;
        auto *b = pages.b;
        QString headerWhenShown;
        b->onShow = [&] { throw Exception(QStringLiteral("no device")); };
        setExceptionDisplay([&](const QString &message) {
            m_messages << message;
            headerWhenShown = w.lblHeader->text();
        });
        showAsCurrent(w, a);
        w.btnNext->click();
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        QCOMPARE(m_messages, QStringList{QStringLiteral("no device")});
        QCOMPARE(headerWhenShown, QStringLiteral("B"));
        QCOMPARE(w.CurrentPage(), b);
        QVERIFY(!a->isVisibleTo(&w));
        QVERIFY(b->isVisibleTo(&w));
        w.btnPrev->click();
        QCOMPARE(w.CurrentPage(), a);
    }

    void enterMovesOn_data()
    {
        QTest::addColumn<QString>("control"); // where the focus is
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("nextEnabled");
        QTest::addColumn<QString>("shown"); // the page shown then: A, B, or the start page
        QTest::addColumn<int>("ownClicks"); // of the page's own button
        QTest::newRow("line edit, Return") << "edit" << int(Qt::Key_Return) << true << "B" << 0;
        QTest::newRow("line edit, keypad Enter") << "edit" << int(Qt::Key_Enter) << true << "B" << 0;
        QTest::newRow("number box") << "spin" << int(Qt::Key_Return) << true << "B" << 0;
        QTest::newRow("list") << "list" << int(Qt::Key_Return) << true << "B" << 0;
        QTest::newRow("\"Далее >\" disabled") << "edit" << int(Qt::Key_Return) << false << "A" << 0;
        QTest::newRow("multi-line edit") << "memo" << int(Qt::Key_Return) << true << "A" << 0;
        QTest::newRow("the page's own button") << "button" << int(Qt::Key_Return) << true << "A" << 1;
        // A, which no road led to, goes back to the start.
        QTest::newRow("\"< Назад\"") << "back" << int(Qt::Key_Return) << true << "start" << 0;
        QTest::newRow("held key") << "held" << int(Qt::Key_Return) << true << "A" << 0;
    }

    // "Далее >" is the window's default button: Enter in a control that leaves it moves on, as in
    // a dialog; a multi-line edit keeps its Enter and a focused button is pressed itself.
    void enterMovesOn()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(bool, nextEnabled);
        QFETCH(QString, shown);
        QFETCH(int, ownClicks);
        TfmMain w;
        TwoPages pages(w);
        auto *layout = new QVBoxLayout(pages.a);
        auto *edit = new QLineEdit(pages.a);
        auto *spin = new QSpinBox(pages.a);
        auto *list = new QListWidget(pages.a);
        list->addItems({QStringLiteral("1"), QStringLiteral("2")});
        list->setCurrentRow(0);
        auto *memo = new QPlainTextEdit(pages.a);
        auto *button = new QPushButton(QStringLiteral("Own"), pages.a);
        for (QWidget *child : std::initializer_list<QWidget *>{edit, spin, list, memo, button})
            layout->addWidget(child);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        QVERIFY(w.btnNext->isDefault());
        showAsCurrent(w, pages.a);
        w.EnableNext(nextEnabled);
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QHash<QString, QWidget *> targets{{"edit", edit}, {"spin", spin}, {"list", list}, {"memo", memo},
                                                 {"button", button}, {"back", w.btnPrev}, {"held", edit}};
        QWidget *target = targets.value(control);
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        if (control == "held") {
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QStringLiteral("\r"), true);
            QApplication::sendEvent(target, &press);
        } else {
            QTest::keyClick(target, Qt::Key(key), modifiers);
        }
        const QHash<QString, TParamPage *> expected{{"A", pages.a}, {"B", pages.b}, {"start", w.Pages().GetItem(0)}};
        QCOMPARE(w.CurrentPage()->objectName(), expected.value(shown)->objectName());
        QCOMPARE(clicks, ownClicks);
        QCOMPARE(memo->toPlainText(), control == "memo" ? QStringLiteral("\n") : QString());
        QVERIFY(m_messages.isEmpty());
    }

    // The keyboard starts on the page shown where Enter moves on: its first control that is no
    // button, else the page itself; never a button of the page or of the frame, which would take
    // Enter for itself. The road comes from a control of the page before, as a user's does.
    void keyboardStartsWhereEnterMovesOn_data()
    {
        QTest::addColumn<QStringList>("controls"); // of page B, in order
        QTest::addColumn<QString>("focused");
        QTest::newRow("a button, then a line edit") << QStringList{"button", "edit"} << "edit";
        QTest::newRow("a hidden line edit, then a list") << QStringList{"hidden", "list"} << "list";
        QTest::newRow("a text of several lines, then a line edit") << QStringList{"memo", "edit"} << "edit";
        QTest::newRow("a text of several lines only") << QStringList{"memo"} << "B";
        QTest::newRow("buttons only") << QStringList{"button"} << "B";
        QTest::newRow("nothing to focus") << QStringList{} << "B";
    }

    void keyboardStartsWhereEnterMovesOn()
    {
        QFETCH(QStringList, controls);
        QFETCH(QString, focused);
        TfmMain w;
        TwoPages pages(w);
        pages.b->onNext = [] { Controller().NextPageClass = &TScriptPage::staticMetaObject; };
        auto *edit = new QLineEdit(pages.a);
        auto *layout = new QVBoxLayout(pages.b);
        int clicks = 0;
        for (const QString &control : controls) {
            QWidget *child = nullptr;
            if (control == "button") {
                auto *button = new QPushButton(QStringLiteral("Own"), pages.b);
                connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
                child = button;
            } else if (control == "list") {
                auto *list = new QListWidget(pages.b);
                list->addItems({QStringLiteral("1"), QStringLiteral("2")});
                child = list;
            } else if (control == "memo") {
                child = new QPlainTextEdit(QStringLiteral("Summary"), pages.b);
            } else {
                child = new QLineEdit(pages.b);
                child->setVisible(control != "hidden");
            }
            child->setObjectName(control);
            layout->addWidget(child);
        }
        showAsCurrent(w, pages.a);
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(w.CurrentPage(), pages.b);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w.CurrentPage(), pages.a);
        QCOMPARE(clicks, 0);
        if (auto *memo = pages.b->findChild<QPlainTextEdit *>())
            QCOMPARE(memo->toPlainText(), QStringLiteral("Summary"));
        QVERIFY(m_messages.isEmpty());
    }

    // At the program's start the keyboard is on the first page (it has no control), not on the
    // picture button before "Далее >": Enter moves on at once.
    void enterMovesOnFromTheStart()
    {
        TfmMain w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), w.CurrentPage());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(qobject_cast<TfmSelectPortType *>(w.CurrentPage()));
        QVERIFY(m_messages.isEmpty());
    }

    // The driver settings reached by the keyboard (Tab to the picture button, Enter) and closed:
    // the keyboard is back where Enter moves on, so the next Enter moves on rather than opening
    // the settings again.
    void enterMovesOnAfterTheSettings()
    {
        TfmMain w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.btnMenu->setFocus(Qt::TabFocusReason);
        int opened = 0;
        answerDialog<VelmoPropertiesDialog>(this, [&opened](VelmoPropertiesDialog *dialog) {
            ++opened;
            dialog->reject();
        });
        QTest::keyClick(w.btnMenu, Qt::Key_Return);
        QCOMPARE(opened, 1);
        QCOMPARE(w.focusWidget(), w.CurrentPage());
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(qobject_cast<TfmSelectPortType *>(w.CurrentPage()));
        QCOMPARE(opened, 1);
        QVERIFY(m_messages.isEmpty());
    }

    // A scanner ends the serial number with Enter: the serial page keeps it for its edit.
    void enterEndsAScannedSerialWithoutMovingOn()
    {
        setTableValue(18, 1, QStringLiteral("0000000000000000"));
        TfmMain w;
        showAsCurrent(w, w.PageByClass(&TfmEnterSerial::staticMetaObject));
        auto *serial = qobject_cast<TfmEnterSerial *>(w.CurrentPage());
        QVERIFY(serial && serial->edtSerial->isEnabled());
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        serial->edtSerial->setFocus();
        QTest::keyClicks(serial->edtSerial, QStringLiteral("1;2;0012345678;4"));
        QTest::keyClick(serial->edtSerial, Qt::Key_Return);
        QCOMPARE(serial->edtSerial->text(), QStringLiteral("0012345678"));
        QCOMPARE(w.CurrentPage(), serial);
        QVERIFY(m_messages.isEmpty());
    }

    void homeGoesToTheStart()
    {
        TfmMain w;
        w.show();
        w.btnNext->click();
        Controller().NextPageClass = &TfmFFD::staticMetaObject;
        w.btnHome->click();
        QCOMPARE(w.PageIndex(), 0);
        QCOMPARE(Controller().CurrentPage, w.Pages().GetItem(0));
        QCOMPARE(Controller().NextPageClass, &TfmSelectWorkType::staticMetaObject);
        QVERIFY(!w.btnPrev->isEnabled());
    }

    void controllerMovesOnlyWhereTheButtonIsEnabled()
    {
        TfmMain w;
        w.show();
        w.EnableNext(false);
        Controller().Next();
        QCOMPARE(w.PageIndex(), 0);
        w.EnableNext(true);
        Controller().Next();
        QVERIFY(qobject_cast<TfmSelectPortType *>(w.CurrentPage()));
        w.EnablePrev(false);
        Controller().Prev();
        QVERIFY(qobject_cast<TfmSelectPortType *>(w.CurrentPage()));
        w.EnablePrev(true);
        Controller().Prev();
        QCOMPARE(w.PageIndex(), 0);
    }

    void settingsButtonDisconnectsThenShowsTheDriverSettings()
    {
        world().setShowPropertiesHook([](VelmoObject &) { return 0; });
        TfmMain w;
        w.show();
        world().clearLog();
        w.btnMenu->click();
        world().setShowPropertiesHook({});
        QCOMPARE(world().callNames(), QStringList({"Disconnect", "ShowProperties"}));
    }

    void closingTellsEveryPage()
    {
        auto *w = new TfmMain;
        auto *a = new TScriptPage(QStringLiteral("A"));
        w->AddPage(a);
        w->show();
        w->close();
        QCOMPARE(a->closed, 1);
        delete w;
        QVERIFY(!DriverExists());
        QVERIFY(!Controller().Frame());
    }

    // The window keeps its size (grown to fit its largest page) on every page, and showing
    // any page on the emulated device raises no message.
    void everyPageFitsTheWindow()
    {
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < w.Pages().GetCount(); ++i) {
            w.ShowPage(i);
            QCoreApplication::processEvents();
            TParamPage *page = w.CurrentPage();
            Controller().CurrentPage = page;
            // A network check page runs its check once shown: the window waits for its end
            // (and shows it) before it moves on.
            if (qobject_cast<TCheckConnectionPage *>(page))
                QTRY_VERIFY(w.btnNext->isEnabled());
            QCOMPARE(w.size(), fittedWindowSize(w));
            if (!shots.isEmpty())
                w.grab().save(QDir(shots).filePath(QStringLiteral("wizard-%1-%2.png").arg(i, 2, 10, QLatin1Char('0')).arg(page->objectName())));
        }
        QVERIFY(m_messages.isEmpty());
    }

    // The frame's two picture buttons show pictures of their own, not a theme's or the style's
    // stand-ins (a folder where no icon theme is installed).
    void frameButtonsShowTheirOwnPictures()
    {
        TfmMain w;
        const auto image = [](const QIcon &icon) { return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32); };
        const QImage home = image(w.btnHome->icon());
        const QImage settings = image(w.btnMenu->icon());
        QVERIFY(!home.isNull() && !settings.isNull());
        QVERIFY(home != settings);
        for (QStyle::StandardPixmap standIn : {QStyle::SP_DirHomeIcon, QStyle::SP_DirIcon, QStyle::SP_FileDialogDetailedView}) {
            const QImage other = image(w.style()->standardIcon(standIn));
            QVERIFY(home != other);
            QVERIFY(settings != other);
        }
        // Drawn, not blank.
        for (const QImage &picture : {home, settings}) {
            int opaque = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    opaque += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
            QVERIFY(opaque > 100);
        }
    }

    // The pages' questions are OK/Cancel warnings with Cancel preselected.
    void questionsAndMessages()
    {
        TfmMain w;
        w.show();
        Shown shown;
        answerMessageBox(&w, QMessageBox::Ok, &shown);
        QVERIFY(AskWarning(&w, QStringLiteral("Внимание!"), QStringLiteral("Продолжить?")));
        QCOMPARE(shown.title, QStringLiteral("Внимание!"));
        QCOMPARE(shown.text, QStringLiteral("Продолжить?"));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.defaultButton, QMessageBox::Cancel);
        answerMessageBox(&w, QMessageBox::Cancel);
        QVERIFY(!AskWarning(&w, QStringLiteral("Внимание!"), QStringLiteral("Продолжить?")));
        Shown info;
        answerMessageBox(&w, QMessageBox::Ok, &info);
        ShowInformation(&w, QStringLiteral("Готово"));
        QCOMPARE(info.text, QStringLiteral("Готово"));
        QCOMPARE(info.icon, QMessageBox::Information);
    }

    void stopWithADialogOpen_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("driver settings, kill") << "settings" << QList<int>{SIGTERM};
        QTest::newRow("a question over the settings, the session's end") << "question" << QList<int>{SIGTERM, SIGHUP};
        QTest::newRow("a page's question, hang-up") << "page's question" << QList<int>{SIGHUP};
    }

    // A user's kill or the session's end with a dialog open: it closes as by its cancel, the
    // settings edited in it are not taken, and then the window closes.
    void stopWithADialogOpen()
    {
        QFETCH(QString, dialog);
        QFETCH(QList<int>, sent);
        TfmMain w;
        w.show();
        CloseOnSignals(&w);
        const auto restore = qScopeGuard([] { StopOnSignals({}); });
        SignalsWhileHeld held{sent};
        const int password = Driver().Password();
        const QString storage = device([](EmulatedDevice &d) { return d.fn.serial; });
        if (dialog == QLatin1String("page's question")) {
            whenShown(&w, [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
                      [&](QMessageBox *) { held.send(&w); });
            QVERIFY(!AskWarning(&w, QStringLiteral("Внимание!"), QStringLiteral("Продолжить?")));
        } else {
            answerDialog<VelmoPropertiesDialog>(&w, [&](VelmoPropertiesDialog *settings) {
                settings->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(QString::number(password + 1));
                if (dialog == QLatin1String("settings")) {
                    held.send(&w);
                    return;
                }
                whenShown(&w, [] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
                          [&](QMessageBox *) { held.send(&w); });
                settings->findChild<QPushButton *>(QStringLiteral("btnNewFiscalStorage"))->click();
            });
            w.btnMenu->click();
        }
        QVERIFY(held.sent);
        QVERIFY(!held.leftOpen);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(Driver().Password(), password);
        QCOMPARE(device([](EmulatedDevice &d) { return d.fn.serial; }), storage);
        QCOMPARE(m_messages, QStringList());
    }
};

QTEST_MAIN(WizardFrameTest)
#include "tst_wizardframe.moc"
