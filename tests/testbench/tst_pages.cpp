/*
 * Tests for the page base classes: how TBaseForm and TPage disable and re-enable buttons, the
 * start and stop notices PageNotifier counts, TPage::Check, the TPages list's ownership and class
 * lookup, and TfmTabbedPage's tab switching and wheel scrolling. The test pages TfmA, TfmB and
 * TfmC write each UpdatePage and UpdateObject call into the shared calls list. init clears that
 * list and the notifier's OnChange hook before every test, so one test's records and handler never
 * reach the next. ButtonsFixture builds and shows a form with three buttons and an edit, one
 * button disabled beforehand and one focused, and the enabling tests compare against that.
 */
#include "BaseForm.h"
#include "fmuTabbedPage.h"
#include "untPages.h"

#include "Exceptions.h"
#include "WheelTurn.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Calls in the order made, each prefixed with its page's object name, e.g. "first.UpdateObject".
QStringList calls;

class TfmA : public TPage
{
    Q_OBJECT
public:
    // The name serves as both object name and title; tabSwitchLeavesBeforeShowing reads it back as
    // the tab's text.
    explicit TfmA(const QString &name = QStringLiteral("fmA"), QWidget *owner = nullptr) : TPage(owner)
    {
        setObjectName(name);
        setWindowTitle(name);
    }
    void UpdatePage() override { calls << objectName() + ".UpdatePage"; }
    void UpdateObject() override { calls << objectName() + ".UpdateObject"; }
};

// TfmC derives from TfmB, which derives from TfmA, so PageByClass can be shown matching a derived
// page for a base class.
class TfmB : public TfmA
{
    Q_OBJECT
public:
    using TfmA::TfmA;
};

class TfmC : public TfmB
{
    Q_OBJECT
public:
    using TfmB::TfmB;
};

// Three buttons: the first disabled by the form's own logic, the second focused.
template<class Form>
struct ButtonsFixture
{
    Form form;
    QPushButton *disabled;
    QPushButton *focused;
    QPushButton *plain;
    QLineEdit *edit;
    ButtonsFixture()
    {
        auto *layout = new QVBoxLayout(&form);
        auto *panel = new QWidget(&form); // buttons nested below a panel are found too
        auto *inner = new QVBoxLayout(panel);
        disabled = new QPushButton(QStringLiteral("disabled"), panel);
        focused = new QPushButton(QStringLiteral("focused"), panel);
        plain = new QPushButton(QStringLiteral("plain"), &form);
        inner->addWidget(disabled);
        inner->addWidget(focused);
        layout->addWidget(panel);
        layout->addWidget(plain);
        edit = new QLineEdit(&form);
        layout->addWidget(edit);
        // Disabled before any EnableButtons call, so it stands for a button the form turned off on
        // its own.
        disabled->setEnabled(false);
        form.show();
        form.activateWindow();
        // Focus is only taken in an active window, and it arrives through events, hence the waits.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        focused->setFocus();
        QTRY_VERIFY(focused->hasFocus());
    }
};

} // namespace

class TestPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A handler left set would still capture locals of a test that has ended.
    void init() { calls.clear(); PageNotifier().OnChange = nullptr; }

    // TBaseForm re-enables only the buttons it disabled itself, so the one already off stays off,
    // and the focus returns to the button that had it.
    void baseFormKeepsButtonsItDisabled()
    {
        ButtonsFixture<TBaseForm> f;
        f.form.EnableButtons(false);
        QVERIFY(!f.disabled->isEnabled());
        QVERIFY(!f.focused->isEnabled());
        QVERIFY(!f.plain->isEnabled());
        f.form.EnableButtons(true);
        QVERIFY(!f.disabled->isEnabled());
        QVERIFY(f.focused->isEnabled());
        QVERIFY(f.plain->isEnabled());
        QTRY_VERIFY(f.focused->hasFocus());
        // A second round behaves the same: the marks were cleared.
        f.form.EnableButtons(false);
        f.form.EnableButtons(true);
        QVERIFY(!f.disabled->isEnabled());
        QVERIFY(f.plain->isEnabled());
    }

    // TPage differs from TBaseForm: enabling turns on every button, even one that was disabled
    // beforehand.
    void pageEnablesEveryButton()
    {
        ButtonsFixture<TfmA> f;
        f.form.EnableButtons(false);
        QVERIFY(!f.focused->isEnabled());
        QVERIFY(!f.plain->isEnabled());
        f.form.EnableButtons(true);
        QVERIFY(f.disabled->isEnabled());
        QVERIFY(f.focused->isEnabled());
        QVERIFY(f.plain->isEnabled());
        QTRY_VERIFY(f.focused->hasFocus());
        // A call started from the edit leaves the focus there.
        f.edit->setFocus();
        QTRY_VERIFY(f.edit->hasFocus());
        f.form.EnableButtons(false);
        f.form.EnableButtons(true);
        QVERIFY(f.edit->hasFocus());
    }

    // EnableButtons(false) sends ctStart and adds one running call, and EnableButtons(true) sends
    // ctStop and takes it back. The count is measured against its value before, since the notifier
    // outlives each test.
    void pageAnnouncesStartAndStop()
    {
        TfmA page(QStringLiteral("fmA"));
        QList<TChangeType> seen;
        QList<bool> enabledThen;
        auto *button = new QPushButton(&page);
        PageNotifier().OnChange = [&](TPageNotifier *sender, TChangeType type) {
            QCOMPARE(sender, &PageNotifier());
            seen << type;
            enabledThen << button->isEnabled();
        };
        const int before = PageNotifier().RunningCalls();
        page.EnableButtons(false);
        QCOMPARE(PageNotifier().RunningCalls(), before + 1);
        page.EnableButtons(true);
        QCOMPARE(PageNotifier().RunningCalls(), before);
        QCOMPARE(seen, (QList<TChangeType>{ctStart, ctStop}));
        // The notice comes first: the panel is cleared before the buttons go.
        QCOMPARE(enabledThen, (QList<bool>{true, false}));
        // An unmatched stop does not count below zero.
        PageNotifier().OnChange = nullptr;
        // More stops than the count holds: with before at 0, two stops still leave 0.
        for (int i = 0; i < before + 2; ++i)
            PageNotifier().DoChange(ctStop);
        QCOMPARE(PageNotifier().RunningCalls(), 0);
    }

    void checkAbortsOnNonZero()
    {
        // Zero passes; any other result, positive or negative, throws EAbort.
        TPage::Check(0);
        QVERIFY_THROWS_EXCEPTION(EAbort, TPage::Check(80));
        QVERIFY_THROWS_EXCEPTION(EAbort, TPage::Check(-1));
    }

    // PageByClass gives the first page in insertion order whose class is or derives from the one
    // asked for: TfmB finds c, inserted before b, and no page is a TfmTabbedPage, so that lookup
    // gives nullptr. Index is the insertion position, 2 for b.
    void pageByClassFindsDerivedInListOrder()
    {
        TPages pages;
        auto *a = new TfmA(QStringLiteral("a"));
        auto *c = new TfmC(QStringLiteral("c"));
        auto *b = new TfmB(QStringLiteral("b"));
        pages.InsertItem(a);
        pages.InsertItem(c);
        pages.InsertItem(b);
        QCOMPARE(pages.PageByClass(&TfmA::staticMetaObject), a);
        QCOMPARE(pages.PageByClass<TfmB>(), c);
        QCOMPARE(pages.PageByClass<TfmC>(), c);
        QCOMPARE(pages.PageByClass<TfmTabbedPage>(), nullptr);
        QCOMPARE(b->Index(), 2);
        QCOMPARE(pages.GetItemIndex(nullptr), -1);
    }

    // The list exists only while it holds a page: it is made on the first insert and freed when
    // the last page leaves, whether that page is deleted or given no owner. SetOwner adds a page
    // just as InsertItem does.
    void lastPageGoneFreesList()
    {
        TPages pages;
        QVERIFY(!pages.ListExists());
        QCOMPARE(pages.Count(), 0);
        auto *a = new TfmA(QStringLiteral("a"));
        auto *b = new TfmA(QStringLiteral("b"));
        pages.InsertItem(a);
        b->SetOwner(&pages);
        QCOMPARE(pages.Count(), 2);
        QCOMPARE(b->Owner(), &pages);
        delete a;
        QCOMPARE(pages.Count(), 1);
        QCOMPARE(pages.Items(0), b);
        delete b;
        QCOMPARE(pages.Count(), 0);
        QVERIFY(!pages.ListExists());
        QCOMPARE(pages.Items(0), nullptr);
        TfmA c(QStringLiteral("c"));
        pages.InsertItem(&c);
        QVERIFY(pages.ListExists());
        c.SetOwner(nullptr);
        QVERIFY(!pages.ListExists());
        QCOMPARE(c.Owner(), nullptr);
    }

    // A page has one owner: inserting it into a second list takes it out of the first.
    void movingBetweenLists()
    {
        TPages first;
        TPages second;
        auto *a = new TfmA(QStringLiteral("a"));
        first.InsertItem(a);
        second.InsertItem(a);
        QCOMPARE(first.Count(), 0);
        QCOMPARE(second.Count(), 1);
        QCOMPARE(a->Owner(), &second);
    }

    // QPointer turns null when its object is destroyed, so each check shows the list's destruction
    // deleted that page, including the one also placed inside the group.
    void destroyingListDestroysGroupsAndTheirPages()
    {
        QPointer<TfmTabbedPage> group;
        QPointer<TfmA> inner;
        QPointer<TfmA> loose;
        {
            TPages pages;
            group = new TfmTabbedPage;
            pages.InsertItem(group);
            inner = new TfmA(QStringLiteral("inner"));
            group->AddPage(inner);
            pages.InsertItem(inner);
            loose = new TfmA(QStringLiteral("loose"));
            pages.InsertItem(loose);
            QCOMPARE(pages.Count(), 3);
        }
        QVERIFY(group.isNull());
        QVERIFY(inner.isNull());
        QVERIFY(loose.isNull());
    }

    // Switching tabs calls the old page's UpdateObject before the new page's UpdatePage. The
    // group's own UpdatePage and UpdateObject reach only the active page, and PageAt past the last
    // tab gives nullptr.
    void tabSwitchLeavesBeforeShowing()
    {
        TfmTabbedPage group;
        auto *first = new TfmA(QStringLiteral("first"));
        auto *second = new TfmA(QStringLiteral("second"));
        group.AddPage(first);
        group.AddPage(second);
        QCOMPARE(group.PageControl->tabText(1), QStringLiteral("second"));
        QCOMPARE(group.PageAt(1), second);
        QCOMPARE(group.PageAt(2), nullptr);
        calls.clear();
        group.PageControl->setCurrentIndex(1);
        QCOMPARE(calls, (QStringList{"first.UpdateObject", "second.UpdatePage"}));
        calls.clear();
        group.UpdatePage();
        group.UpdateObject();
        QCOMPARE(calls, (QStringList{"second.UpdatePage", "second.UpdateObject"}));
        calls.clear();
        group.PageControl->setCurrentIndex(0);
        QCOMPARE(calls, (QStringList{"second.UpdateObject", "first.UpdatePage"}));
    }

    // A page taller than its tab scrolls there by the system's lines per notch (three by default)
    // of its text lines.
    void pageScrollsByTheSystemStep()
    {
        TfmTabbedPage group;
        auto *page = new TfmA(QStringLiteral("tall"));
        auto *layout = new QVBoxLayout(page);
        for (int i = 0; i < 60; ++i)
            layout->addWidget(new QLabel(QString::number(i), page));
        group.AddPage(page);
        // Sixty labels cannot fit in 200 pixels, so the tab must scroll.
        group.resize(300, 200);
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        // Each page is put in the tab inside a QScrollArea, which is what scrolls.
        auto *sheet = qobject_cast<QScrollArea *>(group.PageControl->currentWidget());
        QVERIFY(sheet);
        QScrollBar *bar = sheet->verticalScrollBar();
        // For example, 3 lines per notch at a 16-pixel line spacing give a 48-pixel step.
        const int notch = QApplication::wheelScrollLines() * page->fontMetrics().lineSpacing();
        // Room for two full notches, so the second turn is not cut short at the end of the range.
        QVERIFY(bar->maximum() > 2 * notch);
        // 120 is one standard wheel notch; the negative sign turns it toward the end.
        turnWheel(sheet->viewport(), -120);
        QCOMPARE(bar->value(), notch);
        turnWheel(sheet->viewport(), -120);
        QCOMPARE(bar->value(), 2 * notch);
    }
};

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
