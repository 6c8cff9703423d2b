// Every page of the tree fits the main window at its first-start size, in Russian: all its
// buttons and the top of its memos show without scrolling, no button text is clipped, the window
// fits a laptop screen and neither it nor the group list moves or grows.
//
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page is saved there.

#include "ExceptionGuard.h"
#include "PageLayout.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "untPageTable.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace PageLayout;

namespace {

QStringList messages;

} // namespace

// A page whose controls may lie beyond the window: a spacer of the given height and width
// pushes them down or right.
class TfmLayoutFixture : public TPage
{
    Q_OBJECT
public:
    explicit TfmLayoutFixture(QWidget *AOwner = nullptr) : TPage(AOwner) {}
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
