/*
 * Tests the reason-code dialog TfmReasonCodes with QtTest. The checks cover its 23 check boxes and
 * their captions, how wrapped captions size the scrolled content, and how a 32-bit code maps to
 * the boxes' "tag" properties. They also cover the OK and close paths, how box states are kept in
 * the registry, and wheel scrolling. Each test builds its own dialog. init() swaps in a new
 * temporary home, and initTestCase() sends exception messages into m_errors. The helpers reach the
 * boxes through the scroll area's content widget, so they only see boxes placed there.
 */
#include "ExceptionGuard.h"
#include "Registry.h"
#include "TempHome.h"
#include "WheelTurn.h"
#include "fmuMain.h"
#include "fmuReasonCodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

class TestFmReasonCodes : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Filled by the exception display set in initTestCase and emptied in init(), so it only holds
    // messages from the current test.
    QStringList m_errors;

    // Searches the content widget recursively. boxesAndCaptions indexes this list by position, so
    // its order must follow the tags.
    QList<QCheckBox *> boxes(TfmReasonCodes &dlg) const { return dlg.ScrollBox->widget()->findChildren<QCheckBox *>(); }

    // Gives the tags of the checked boxes in list order, e.g. {0, 31} when only the first and the
    // last box are checked.
    QList<int> checkedBits(TfmReasonCodes &dlg) const
    {
        QList<int> bits;
        for (QCheckBox *box : boxes(dlg)) {
            if (box->isChecked())
                bits << box->property("tag").toInt();
        }
        return bits;
    }

    // Sends one wheel event at the widget's centre with the angle delta on the y axis; it exists
    // to pass keyboard modifiers, as the Shift case needs.
    void sendWheel(QWidget *target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF pos(target->width() / 2.0, target->height() / 2.0);
        // The pixel delta is empty, so only the angle delta counts: 120 units is one notch, and a
        // negative value scrolls towards the end of the content.
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

private Q_SLOTS:
    // Set once for the whole run, so any exception becomes a message in m_errors instead of going
    // to the default display.
    void initTestCase() { setExceptionDisplay([this](const QString &message) { m_errors << message; }); }

    void init()
    {
        // A fresh registry for every test: the dialog keeps its boxes there.
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        m_errors.clear();
    }

    void boxesAndCaptions()
    {
        TfmReasonCodes dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Коды причин изменения сведений о ККТ"));
        QVERIFY(dlg.minimumWidth() >= 736);
        QCOMPARE(dlg.btnOk->text(), QStringLiteral("OK"));
        const QList<QCheckBox *> list = boxes(dlg);
        QCOMPARE(list.size(), 23);
        // Tags 0..21 fill the first 22 boxes and tag 31 the last, so tags 22..30 have no box,
        // which is why FindCheckBox(25) below gives null.
        for (int i = 0; i < 22; ++i)
            QCOMPARE(list[i]->property("tag").toInt(), i);
        QCOMPARE(list[22]->property("tag").toInt(), 31);
        // A caption's number is its tag plus one, e.g. tag 31 is shown as "32.".
        QCOMPARE(list[0]->text(), QStringLiteral("1. Замена фискального накопителя"));
        QCOMPARE(list[1]->text(), QStringLiteral("2. Замена оператора фискальных данных"));
        QCOMPARE(list[21]->text(), QStringLiteral("22. Изменение версии ФФД"));
        QCOMPARE(list[22]->text(), QStringLiteral("32. Иные причины"));
        QCOMPARE(dlg.FindCheckBox(25), nullptr);
        QCOMPARE(dlg.FindCheckBox(31), list[22]);
    }

    void longCaptionsWrap()
    {
        TfmReasonCodes dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Box 19 has a long caption and box 21 a short one. Box 19 must end above the top of box
        // 20, so that wrapped boxes never overlap.
        QCheckBox *shortBox = dlg.FindCheckBox(21);
        QCheckBox *longBox = dlg.FindCheckBox(19);
        // The caption is whole and the box grows in height to show it over several lines.
        QVERIFY(longBox->height() >= 2 * shortBox->height());
        // Not wider than the viewport, so the wrapped caption needs no horizontal scrolling.
        QVERIFY(longBox->width() <= dlg.ScrollBox->viewport()->width());
        QVERIFY(longBox->geometry().bottom() < dlg.FindCheckBox(20)->geometry().top());
    }

    // The content is as tall as the wrapped captions: scrolled to the end, the last box ends at
    // the bottom of the view, with no blank below it.
    void contentAsTallAsItsBoxes_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest") << int(TfmReasonCodes::MinWidth);
        QTest::newRow("wide") << 1200;
    }

    void contentAsTallAsItsBoxes()
    {
        QFETCH(int, width);
        TfmReasonCodes dlg;
        dlg.resize(width, 300);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QWidget *content = dlg.ScrollBox->widget();
        QWidget *viewport = dlg.ScrollBox->viewport();
        QCOMPARE(content->width(), viewport->width());
        // Each box must be exactly as tall as heightForWidth at its current width, i.e. the layout
        // honours wrapping at both window widths.
        for (QCheckBox *box : boxes(dlg))
            QCOMPARE(box->height(), box->heightForWidth(box->width()));
        QCheckBox *last = dlg.FindCheckBox(31);
        const int margin = content->layout()->contentsMargins().bottom();
        // geometry().bottom() is inclusive, hence the +1 to get the first row below the box; the
        // gap may be at most the layout's bottom margin.
        QVERIFY2(content->height() - (last->geometry().bottom() + 1) <= margin,
                 qPrintable(QStringLiteral("%1 below the last box").arg(content->height() - last->geometry().bottom())));
        QScrollBar *bar = dlg.ScrollBox->verticalScrollBar();
        // The content must be taller than the 300-pixel window, or scrolling to the end would
        // prove nothing.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // The point just under the last box, in viewport coordinates after scrolling, must lie
        // within the bottom margin of the view.
        const int lastBottom = last->mapTo(viewport, QPoint(0, last->height())).y();
        QVERIFY(lastBottom <= viewport->height());
        QVERIFY(lastBottom >= viewport->height() - margin);
        // When this environment variable names a directory, a grab of the dialog is saved there as
        // reason-codes-<width>.png; otherwise nothing is written.
        const QString shots = qEnvironmentVariable("MORVANTEL_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            dlg.grab().save(QDir(shots).filePath(QStringLiteral("reason-codes-%1.png").arg(width)));
    }

    void setAndGetCode_data()
    {
        QTest::addColumn<quint32>("set");
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<quint32>("get");
        // 0x82000001 sets bits 0, 25 and 31. Bit 25 has no box, so only tags 0 and 31 are checked
        // and GetCode returns 0x80000001.
        QTest::newRow("bits 0, 25 and 31") << 0x82000001u << QList<int>{0, 31} << 0x80000001u;
        QTest::newRow("zero") << 0u << QList<int>{} << 0u;
        // All 32 bits check boxes 0..21 and 31, so GetCode returns 0x003FFFFF (bits 0..21) plus
        // 0x80000000, i.e. 0x803FFFFF.
        QTest::newRow("all bits") << 0xFFFFFFFFu << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 31}
                                  << 0x803FFFFFu;
        QTest::newRow("bit 21 only") << 0x00200000u << QList<int>{21} << 0x00200000u;
        // 0x7FC00000 is bits 22..30. None of them has a box, so nothing is checked and the code
        // reads back as 0.
        QTest::newRow("no-reason bits only") << 0x7FC00000u << QList<int>{} << 0u;
    }

    void setAndGetCode()
    {
        QFETCH(quint32, set);
        QFETCH(QList<int>, checked);
        QFETCH(quint32, get);
        TfmReasonCodes dlg;
        // Whatever was checked before is replaced.
        for (QCheckBox *box : boxes(dlg))
            box->setChecked(true);
        // SetCode must uncheck every box whose bit is clear, since all boxes were checked just
        // before.
        dlg.SetCode(set);
        QCOMPARE(checkedBits(dlg), checked);
        QCOMPARE(dlg.GetCode(), get);
    }

    void okAndClose()
    {
        TfmReasonCodes dlg;
        // singleShot with 0 fires once exec()'s modal loop is running, so the click reaches the
        // shown dialog; each exec() below is a new run of the same dialog.
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.btnOk->click(); });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        // Closing the window and pressing Escape both end the run as Rejected.
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.close(); });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QTimer::singleShot(0, &dlg, [&dlg] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    }

    void boxesKeptInTheRegistry()
    {
        {
            // In the fresh temporary home the key under TfmMain::RegKey does not exist yet.
            TRegistry reg(KEY_READ);
            QVERIFY(!reg.OpenKeyReadOnly(TfmMain::RegKey));
        }
        {
            TfmReasonCodes dlg;
            // Nothing stored yet: the key is not created by reading.
            QCOMPARE(dlg.GetCode(), 0u);
            TRegistry reg(KEY_READ);
            QVERIFY(!reg.OpenKeyReadOnly(TfmMain::RegKey));
            // Bits 0, 2 and 31; the key is looked for only after the block ends and the dialog is
            // destroyed.
            dlg.SetCode(0x80000005u);
        }
        {
            TRegistry reg(KEY_READ);
            QVERIFY(reg.OpenKeyReadOnly(TfmMain::RegKey));
            // The value names are joined with spaces, so one contains() finds any name that
            // carries the prefix.
            QVERIFY(reg.GetValueNames().join(' ').contains(QStringLiteral("fmReasonCodes.")));
        }
        TfmReasonCodes again;
        // A new dialog reads the same bits back from the registry.
        QCOMPARE(again.GetCode(), 0x80000005u);
    }

    // A wheel notch over the box list, or over the rest of the dialog, moves the list by the
    // system's lines per notch (three by default) of its text lines.
    void mouseWheelScrolls()
    {
        TfmReasonCodes dlg;
        // At minimum width and 220 pixels high the list is longer than two notches, so neither
        // turn below is cut short at the maximum.
        dlg.resize(TfmReasonCodes::MinWidth, 220);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QScrollBar *bar = dlg.ScrollBox->verticalScrollBar();
        // One notch is wheelScrollLines() text lines of the dialog font, e.g. 3 lines × 16 pixels
        // of line spacing = 48.
        const int notch = QApplication::wheelScrollLines() * dlg.fontMetrics().lineSpacing();
        QVERIFY(bar->maximum() > 2 * notch);
        QCOMPARE(bar->value(), 0);
        turnWheel(dlg.ScrollBox->viewport(), -120);
        QCOMPARE(bar->value(), notch);
        turnWheel(dlg.ScrollBox->viewport(), -120);
        QCOMPARE(bar->value(), 2 * notch);
        // A notch up over the OK button, outside the scroll area, moves the list back by one
        // notch.
        turnWheel(dlg.btnOk, 120);
        QCOMPARE(bar->value(), notch);
        // With Shift the horizontal bar moves instead.
        sendWheel(dlg.ScrollBox->viewport(), -120, Qt::ShiftModifier);
        // The vertical bar stays where it was.
        QCOMPARE(bar->value(), notch);
    }
};

QTEST_MAIN(TestFmReasonCodes)
#include "tst_fmureasoncodes.moc"
