// The fonts page: metrics, the sample print, font loads and the font hash.
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuFont.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace PageTest;

// Ordering for every fonts test: init() resets the emulated device and builds a fresh page. The
// test then sets the font type and clicks a button. Last, it checks the driver call that went out
// and the memo, the print log or the call list.
class TestFmFont : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Holds the file that fontFile() writes. It lives for the whole test case, so the path handed
    // to the open dialog stays valid while the load runs.
    QTemporaryDir m_dir;
    // Created in init() and deleted in cleanup(), so each test starts on a new page.
    TfmFont *m_page = nullptr;

    // Writes the ten bytes "font bytes" to user.spf and returns its path. It returns an empty
    // string if the open fails or fewer than 10 bytes are written. The same bytes are hashed later
    // to build the expected MD5.
    QString fontFile()
    {
        const QString name = m_dir.filePath(QStringLiteral("user.spf"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write("font bytes") != 10)
            return {};
        return name;
    }

    // Keeps only the text of each print-log entry, in log order, so tests compare printed lines
    // without the other fields.
    static QStringList printed()
    {
        QStringList texts;
        for (const VelmoPrinted &p : world().printLog())
            texts << p.text;
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_dir.isValid());
        // The empty handler takes the error text, so the failing calls in the tests below display
        // nothing.
        setExceptionDisplay([](const QString &) {});
    }

    void init()
    {
        // Resetting first gives each test the default device and an empty call log. The tests that
        // compare the whole call list depend on that.
        resetDevice();
        m_page = new TfmFont;
        m_page->show();
    }

    void cleanup() { delete m_page; }

    void fontMetrics()
    {
        m_page->seFontType->setValue(2);
        m_page->btnGetFontMetrics->click();
        QCOMPARE(world().lastCall(VelmoId::GetFontMetrics).input(VelmoId::FontType), QVariant(2));
        // Default font 2 has print width 576 and character width 24, so the last line reads 576 /
        // 24 = 24 characters per line. The memo starts with an empty line.
        QCOMPARE(memoLines(m_page->Memo),
                 (QStringList{QString(), line("Ширина печати в точках", "576"), line("Ширина символа в точках", "24"),
                              line("Высота символа в точках", "45"), line("Количество шрифтов", "7"),
                              line("Символов в строке", "24")}));
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void noCharactersPerLineWithoutCharWidth()
    {
        // With character width 0 the characters-per-line value would be a division by zero, so
        // that line is left out. The empty line plus four value lines give five.
        script(VelmoId::GetFontMetrics,
               {{VelmoId::PrintWidth, 576}, {VelmoId::CharWidth, 0}, {VelmoId::CharHeight, 24}, {VelmoId::FontCount, 7}});
        m_page->btnGetFontMetrics->click();
        const QStringList lines = memoLines(m_page->Memo);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.last(), line("Количество шрифтов", "7"));
    }

    void failedMetricsLeaveTheMemoEmpty()
    {
        m_page->Memo->setPlainText(QStringLiteral("old"));
        // Font type 8 makes the metrics call fail. The memo that held "old" ends up empty instead
        // of keeping stale text.
        m_page->seFontType->setValue(8);
        m_page->btnGetFontMetrics->click();
        QCOMPARE(memoLines(m_page->Memo), QStringList());
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void allFonts()
    {
        m_page->btnGetAllFontMetrics->click();
        const QStringList lines = memoLines(m_page->Memo);
        // The header is an empty line and the font count. Each font then adds six lines: a rule of
        // a space and 33 dashes, then five values. 7 fonts give 2 + 42 = 44 lines, and font 1 has
        // 576 / 12 = 48 characters per line.
        QCOMPARE(lines.size(), 2 + 7 * 6);
        QCOMPARE(lines.mid(0, 9), (QStringList{QString(), line("Количество шрифтов", "7"),
                                               QLatin1Char(' ') + QString(33, QLatin1Char('-')),
                                               line("Номер шрифта", "1"), line("Ширина печати в точках", "576"),
                                               line("Ширина символа в точках", "12"),
                                               line("Высота символа в точках", "24"), line("Символов в строке", "48"),
                                               QLatin1Char(' ') + QString(33, QLatin1Char('-'))}));
        QCOMPARE(lines.last(), line("Символов в строке", "48"));
        QCOMPARE(m_page->Memo->textCursor().position(), 0);
    }

    void allFontsEndAtAFailingFont()
    {
        // Font 2 is missing: the list ends after font 1.
        device([](EmulatedDevice &d) { d.printing.fonts.remove(2); });
        m_page->btnGetAllFontMetrics->click();
        // The count now reads 6, and only the header and font 1's six lines are written. The three
        // calls are the count query, font 1 and the failing font 2; nothing runs after the
        // failure.
        QCOMPARE(memoLines(m_page->Memo).size(), 2 + 6);
        QCOMPARE(memoLines(m_page->Memo).at(1), line("Количество шрифтов", "6"));
        QCOMPARE(world().callNames(), QStringList(3, QStringLiteral("GetFontMetrics")));
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void samplePrint()
    {
        m_page->seFontType->setValue(3);
        m_page->btnPrintSample->click();
        const QStringList texts = printed();
        // A title line is followed by 16 rows of 16 characters. Each row starts with the hex code
        // of its first character and a space, so row index i begins at 16 × (i − 1): index 5 is
        // 0x40, index 13 is 0xC0, and each row is 5 + 16 = 21 characters long.
        QCOMPARE(texts.size(), 17);
        QCOMPARE(texts.first(), QStringLiteral("Шрифт 3"));
        QCOMPARE(texts.at(1).left(5), QStringLiteral("0x00 "));
        QCOMPARE(texts.at(1).size(), 5 + 16);
        QCOMPARE(texts.at(5), QStringLiteral("0x40 @ABCDEFGHIJKLMNO"));
        QCOMPARE(texts.at(13), QStringLiteral("0xC0 АБВГДЕЖЗИЙКЛМНОП"));
        QCOMPARE(texts.last(), QStringLiteral("0xF0 рстуфхцчшщъыьэюя"));
        const VelmoCall feed = world().lastCall(VelmoId::FeedDocument);
        QCOMPARE(feed.input(VelmoId::StringQuantity), QVariant(15));
        QCOMPARE(world().callNames().count(QStringLiteral("PrintStringWithFont")), 17);
    }

    void samplePrintStopsAtTheFirstFailure()
    {
        // The first print returns 0 and the second 75, so printing stops after two calls and the
        // feed is never sent.
        world().scriptResults(VelmoId::PrintStringWithFont, {0, 75});
        m_page->btnPrintSample->click();
        QCOMPARE(world().callNames().count(QStringLiteral("PrintStringWithFont")), 2);
        QVERIFY(!world().callNames().contains(QStringLiteral("FeedDocument")));
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void loadChosenFontPrintsAndHashesIt()
    {
        const QString name = fontFile();
        QVERIFY(!name.isEmpty());
        answerFileDialog(this, m_page->dlgOpen, name);
        m_page->btnLoadFont->click();
        QCOMPARE(world().lastCall(VelmoId::LoadFont).input(VelmoId::FileName), QVariant(name));
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("Шрифт загружен"));

        m_page->btnReadFontHash->click();
        // The hash appears as the MD5 of the loaded file's bytes, written as upper-case hex pairs
        // split by spaces.
        QCOMPARE(m_page->Memo->toPlainText(),
                 QString::fromLatin1(QCryptographicHash::hash("font bytes", QCryptographicHash::Md5).toHex(' ').toUpper()));

        // The user font is font 9 and prints like the others.
        m_page->seFontType->setValue(9);
        m_page->btnPrintSample->click();
        QCOMPARE(printed().first(), QStringLiteral("Шрифт 9"));
        QCOMPARE(printed().size(), 17);
        QCOMPARE(world().printLog().last().font, 9);

        m_page->btnResetFont->click();
        m_page->btnReadFontHash->click();
        // After the reset the hash read returns code 8 and the memo is cleared.
        QCOMPARE(world().lastCall(VelmoId::ReadFontHash).resultCode, 8);
        QCOMPARE(m_page->Memo->toPlainText(), QString());
    }

    void cancelledDialogLoadsNothing()
    {
        answerFileDialog(this, m_page->dlgOpen, QString());
        m_page->btnLoadFont->click();
        // A cancelled dialog gives an empty name, and no driver call is made.
        QCOMPARE(world().callNames(), QStringList());
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }

    void missingSmallFontFails()
    {
        const QString name = TfmFont::SmallFontFileName();
        QVERIFY(name.endsWith(QStringLiteral("/Fonts/font_9.spf")));
        // The small font path lies under the temporary home and does not exist. The page still
        // passes it to LoadFont and shows the load error.
        QVERIFY(!QFileInfo::exists(name));
        m_page->btnLoadSmallFont->click();
        QCOMPARE(world().lastCall(VelmoId::LoadFont).input(VelmoId::FileName), QVariant(name));
        QCOMPARE(m_page->Memo->toPlainText(), QStringLiteral("Ошибка загрузки шрифта"));
        QVERIFY(allButtonsEnabled(m_page, Qt::FindDirectChildrenOnly));
    }
};

QTEST_MAIN(TestFmFont)
#include "tst_fmufont.moc"
