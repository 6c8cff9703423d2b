/*
 * Tests the print attribute page, which sends one numbered attribute with its text or sweeps all
 * attribute numbers. Every exception message the page would show is caught into m_errors, so a
 * test can prove no error reached the user. init resets the device and the message list and builds
 * a new page; cleanup deletes it.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "fmuPrintAttribute.h"
#include "untDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace PageTest;

class TestFmPrintAttribute : public QObject
{
    Q_OBJECT

    TempHome m_home;
    TfmPrintAttribute *m_page = nullptr;
    QStringList m_errors;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        m_errors.clear();
        m_page = new TfmPrintAttribute;
        m_page->show();
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void controls()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("fmPrintAttribute"));
        QCOMPARE(m_page->seAttributeNumber->value(), 1);
        // The number box is bounded only by the int range.
        QCOMPARE(m_page->seAttributeNumber->maximum(), std::numeric_limits<int>::max());
        QCOMPARE(m_page->memAttribute->toPlainText(), QStringLiteral("test1"));
    }

    void attributeSendsNumberAndWholeText()
    {
        // Not bounded to 0..255: the device judges the number.
        m_page->seAttributeNumber->setValue(300);
        m_page->memAttribute->setPlainText("строка 1\nстрока 2\n");
        m_page->btnPrintAttribute->click();
        QCOMPARE(world().callNames(), QStringList{"PrintAttribute"});
        const VelmoCall c = world().lastCall();
        // Exactly the number and the value are written before the call, in that order, and the
        // text goes over unchanged, line breaks included.
        QCOMPARE(c.writtenNames(), (QStringList{"AttributeNumber", "AttributeValue"}));
        QCOMPARE(c.input(VelmoId::AttributeNumber).toInt(), 300);
        QCOMPARE(c.input(VelmoId::AttributeValue).toString(), QStringLiteral("строка 1\nстрока 2\n"));
    }

    void allAttributesAreSentDespiteRefusals()
    {
        // The first five PrintAttribute calls return 0, 51, 51, 0 and 93; the later calls keep the
        // emulator's default result.
        world().scriptResults(VelmoId::PrintAttribute, {0, 51, 51, 0, 93});
        m_page->btnPrintAttributes->click();
        const QList<VelmoCall> calls = world().calls(VelmoId::PrintAttribute);
        // The sweep covers numbers 0 to 255, one call each, sending a single space as the value,
        // and refused numbers do not end it.
        QCOMPARE(calls.size(), 256);
        for (int number = 0; number < 256; ++number) {
            QCOMPARE(calls[number].input(VelmoId::AttributeNumber).toInt(), number);
            QCOMPARE(calls[number].input(VelmoId::AttributeValue).toString(), QStringLiteral(" "));
        }
        QCOMPARE(world().callNames().size(), 256);
        // Refusals in the sweep raise no error message.
        QVERIFY(m_errors.isEmpty());
        QVERIFY(allButtonsEnabled(m_page));
    }
};

QTEST_MAIN(TestFmPrintAttribute)
#include "tst_fmuprintattribute.moc"
