// Every page of the tree fits the main window at its first-start size, in Russian: all its
// buttons and the top of its memos show without scrolling, no button text is clipped, the window
// fits a laptop screen and neither it nor the group list moves or grows.
//
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page is saved there.

#include "ExceptionGuard.h"
#include "PageLayout.h"
#include "Registry.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "untPageTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

using namespace PageLayout;

namespace {

QStringList messages;

} // namespace

// A page whose control (a button, a memo, or a button in the page's own scroll box) lies where
// the case puts it: beyond the window's bottom or right edge, squeezed, or in view.
enum TFixtureCase { ButtonBelow, ButtonRight, ButtonInView, MemoBelow, MemoSqueezed, ButtonInOwnScrollBox };

class TfmLayoutFixture : public TPage
{
    Q_OBJECT
public:
    static inline TFixtureCase Case = ButtonInView;

    explicit TfmLayoutFixture(QWidget *AOwner = nullptr) : TPage(AOwner)
    {
        setWindowTitle(QStringLiteral("Fixture"));
        auto *layout = new QVBoxLayout(this);
        auto *row = new QHBoxLayout;
        layout->addLayout(row);
        auto *spacer = new QWidget(this);
        const QSize far(10, 3000);
        switch (Case) {
        case ButtonBelow:
        case MemoBelow:
            spacer->setMinimumSize(far);
            break;
        case ButtonRight:
            spacer->setMinimumSize(far.transposed());
            break;
        default:
            break;
        }
        row->addWidget(spacer);
        QWidget *control = nullptr;
        if (Case == MemoBelow || Case == MemoSqueezed) {
            auto *memo = new QPlainTextEdit(this);
            memo->setObjectName(QStringLiteral("ctlFar"));
            if (Case == MemoSqueezed)
                memo->setFixedHeight(memo->fontMetrics().lineSpacing());
            control = memo;
        } else if (Case == ButtonInOwnScrollBox) {
            auto *box = new QScrollArea(this);
            box->setObjectName(QStringLiteral("ScrollBox"));
            auto *inner = new QWidget;
            auto *innerLayout = new QVBoxLayout(inner);
            auto *innerSpacer = new QWidget(inner);
            innerSpacer->setMinimumSize(far);
            innerLayout->addWidget(innerSpacer);
            auto *button = new QPushButton(QStringLiteral("Deep"), inner);
            button->setObjectName(QStringLiteral("btnDeep"));
            innerLayout->addWidget(button);
            box->setWidget(inner);
            control = box;
        } else {
            control = new QPushButton(QStringLiteral("Far"), this);
            control->setObjectName(QStringLiteral("ctlFar"));
        }
        (Case == ButtonRight ? static_cast<QBoxLayout *>(row) : layout)->addWidget(control);
    }
};

class TestPageLayout : public QObject
{
    Q_OBJECT
    TempHome m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([](const QString &message) { messages << message; });
        VelmoWorld::instance().reset();
    }

    void windowFitsALaptopScreen()
    {
        const QSize designed(TfmMain::DesignedWidth, TfmMain::DesignedHeight);
        QVERIFY2(WindowRoom().expandedTo(designed) == WindowRoom(),
                 qPrintable(QStringLiteral("%1x%2").arg(designed.width()).arg(designed.height())));
    }

    void everyPageFitsTheFirstStartSize()
    {
        const TLayoutResult result = CheckTreeLayout(PageTree(), qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR"), QStringLiteral("ru"));
        QCOMPARE(result.Pages, 66);
        for (const QString &problem : result.Problems)
            qWarning("%s", qPrintable(problem));
        QVERIFY2(result.Problems.isEmpty(), qPrintable(QStringLiteral("%1 problems").arg(result.Problems.size())));
        QVERIFY(messages.isEmpty());
    }

    // The check itself finds a control out of view, and leaves alone what scrolls in a page's
    // own scroll box.
    void controlOutOfViewIsFound_data()
    {
        QTest::addColumn<int>("fixture");
        QTest::addColumn<QString>("found");
        QTest::newRow("button below the window") << int(ButtonBelow) << QStringLiteral("QPushButton ctlFar \"Far\" at");
        QTest::newRow("button right of the window") << int(ButtonRight) << QStringLiteral("QPushButton ctlFar \"Far\" at");
        QTest::newRow("memo below the window") << int(MemoBelow) << QStringLiteral("QPlainTextEdit ctlFar \"\" at");
        QTest::newRow("memo lower than its top lines") << int(MemoSqueezed) << QStringLiteral("QPlainTextEdit ctlFar \"\" %1 high");
        QTest::newRow("button in view") << int(ButtonInView) << QString();
        QTest::newRow("button in the page's own scroll box") << int(ButtonInOwnScrollBox) << QString();
    }

    void controlOutOfViewIsFound()
    {
        QFETCH(int, fixture);
        QFETCH(QString, found);
        TRegistry().DeleteKey(TfmMain::RegKey);
        TfmLayoutFixture::Case = TFixtureCase(fixture);
        const QList<TPageGroupInfo> tree{{"Группа", {{"Страница", "TfmLayoutFixture", createPage<TfmLayoutFixture>}}}};
        const TLayoutResult result = CheckTreeLayout(tree, QString(), QStringLiteral("ru"));
        TRegistry().DeleteKey(TfmMain::RegKey);
        QCOMPARE(result.Pages, 1);
        if (found.isEmpty()) {
            QVERIFY2(result.Problems.isEmpty(), qPrintable(result.Problems.join(QLatin1Char('\n'))));
        } else {
            if (found.contains(QLatin1String("%1")))
                found = found.arg(QFontMetrics(QFont()).lineSpacing());
            QCOMPARE(result.Problems.size(), 1);
            QVERIFY2(result.Problems.first().startsWith(QStringLiteral("0/fmLayoutFixture: ") + found), qPrintable(result.Problems.first()));
        }
        QVERIFY(messages.isEmpty());
    }

    // The tabs of a group are cut only as far as the window's width needs: a wider window shows
    // more of them whole, and back at its first width they are cut as before.
    void tabsFollowTheWindowWidth()
    {
        TRegistry().DeleteKey(TfmMain::RegKey);
        {
            TfmMain w(PageTree());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            const int last = w.GroupCount() - 1;
            w.ListBox->setCurrentRow(last);
            const QTabWidget *tabs = w.GroupPage(last)->PageControl;
            const auto cut = [bar = tabs->tabBar()] {
                QStringList captions;
                for (int i = 0; i < bar->count(); ++i) {
                    if (bar->tabRect(i).width() < wholeTabWidth(bar, bar->tabText(i)))
                        captions << bar->tabText(i);
                }
                return captions;
            };
            QTRY_VERIFY(!cut().isEmpty());
            const QStringList atStart = cut();
            w.resize(WindowRoom().width(), w.height());
            QTRY_VERIFY2(cut().size() < atStart.size(), qPrintable(cut().join(QLatin1Char(','))));
            QVERIFY2(tabsOutOfView(tabs).isEmpty(), qPrintable(tabsOutOfView(tabs).join(QLatin1Char('\n'))));
            w.resize(TfmMain::DesignedWidth, w.height());
            QTRY_COMPARE(cut(), atStart);
            QVERIFY2(tabsOutOfView(tabs).isEmpty(), qPrintable(tabsOutOfView(tabs).join(QLatin1Char('\n'))));
        }
        TRegistry().DeleteKey(TfmMain::RegKey);
        QVERIFY(messages.isEmpty());
    }

    void placeholderSaysItIsNotBuilt()
    {
        // Every page of the program is built; a row still to be built would show this.
        for (const TPageGroupInfo &group : PageTree())
            for (const TPageInfo &info : group.Pages)
                QVERIFY2(info.Create != Placeholder, info.ClassName);
        std::unique_ptr<TPage> placeholder(CreateTreePage({"Страница", "TfmNotYet", Placeholder}, nullptr));
        QVERIFY(qobject_cast<TfmPlaceholder *>(placeholder.get()));
        QCOMPARE(placeholder->objectName(), QStringLiteral("fmNotYet"));
        const auto labels = placeholder->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Эта страница ещё не создана."));
    }
};

int main(int argc, char *argv[])
{
    return LayoutTestMain<TestPageLayout>(argc, argv);
}

#include "tst_pagelayout.moc"
