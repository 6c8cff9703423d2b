// Every page of the tree fits the main window at its first-start size in English, whose texts
// are often longer than the Russian ones (see tst_pagelayout for what is checked).
//
// With MORVANTEL_SCREENSHOT_DIR set, a picture of the window with each page is saved there.

#include "ExceptionGuard.h"
#include "LangUtils.h"
#include "PageLayout.h"
#include "TempHome.h"
#include "TestLanguage.h"
#include "VelmoEmulator.h"
#include "untPageTable.h"

using namespace PageLayout;

// The language is read once per process, so the English window has a test program of its own.
class TestPageLayoutEnglish : public QObject
{
    Q_OBJECT
    TempHome m_home;
    QStringList m_messages;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        QVERIFY(WriteTestLanguage("EN"));
        QCOMPARE(GetLanguage(), QStringLiteral("EN"));
        // Without the catalogue the pages would be measured with their Russian texts.
        QCOMPARE(GetRes("Закрыть"), QStringLiteral("Close"));
        VelmoWorld::instance().reset();
    }

    void everyPageFitsTheFirstStartSize()
    {
        const TLayoutResult result = CheckTreeLayout(PageTree(), qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR"), QStringLiteral("en"));
        QCOMPARE(result.Pages, 66);
        for (const QString &problem : result.Problems)
            qWarning("%s", qPrintable(problem));
        QVERIFY2(result.Problems.isEmpty(), qPrintable(QStringLiteral("%1 problems").arg(result.Problems.size())));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    return LayoutTestMain<TestPageLayoutEnglish>(argc, argv);
}

#include "tst_pagelayoutenglish.moc"
