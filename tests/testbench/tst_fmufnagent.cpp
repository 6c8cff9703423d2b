/*
 * Tests the agent page against the emulated device. Each slot builds a new TfmFNAgent over a reset
 * device that holds an open receipt with one item, clicks a send button, and compares the logged
 * tag calls and the tags the device stored. The rbPosition/rbDocument switch chooses the target:
 * item calls (the Operation variants, or structures sent to the item) or plain FNSendTag to the
 * document. Errors the page raises are collected in m_errors through the display hook set in
 * initTestCase. fieldValues checks the static comma-list splitter on its own.
 */
#include "ExceptionGuard.h"
#include "PageTest.h"
#include "TempHome.h"
#include "fmuFNAgent.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace PageTest;

class TestFmFNAgent : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Created in init and deleted in cleanup, so every slot starts from the page's default boxes
    // and radio buttons.
    TfmFNAgent *m_page = nullptr;
    // Filled by the display hook and cleared in init, so each slot sees only its own errors.
    QStringList m_errors;

    // Only the given fields selected.
    void selectOnly(const QList<QCheckBox *> &boxes)
    {
        // Boxes whose names start with chbAgentSign are skipped, so the sign bits stay as a test
        // set them. Every other box is checked only if it is listed, so an empty list unchecks
        // every field box.
        for (QCheckBox *box : m_page->findChildren<QCheckBox *>()) {
            if (!box->objectName().startsWith(QLatin1String("chbAgentSign")))
                box->setChecked(boxes.contains(box));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Errors become data for the checks instead of a modal box that would block the run.
        setExceptionDisplay([this](const QString &message) { m_errors << message; });
    }

    void init()
    {
        resetDevice();
        // A receipt with an item registered: the tags of the item mode go with it.
        world().withDevice({}, [](EmulatedDevice *d) {
            // An item must be registered so that item-mode tags have something to attach to.
            d->receipt.open = true;
            d->receipt.items.append(EmuReceiptItem());
        });
        m_errors.clear();
        m_page = new TfmFNAgent;
        m_page->show();
        // Clicks are made only after the window is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void fieldValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QStringList>("expected");
        // A comma followed by a blank splits the text into two values.
        QTest::newRow("two phones") << "+79001112233, +79004445566" << true << QStringList{"+79001112233", "+79004445566"};
        // In a multi field a blank also separates values, so "+7 900" becomes two values.
        QTest::newRow("blank inside one number") << "+7 900" << true << QStringList{"+7", "900"};
        // Quotes keep an item with blanks together, and the blanks at its ends are trimmed: "\" +7
        // 900 \"" gives "+7 900".
        QTest::newRow("quoted item trimmed") << "\" +7 900 \",1" << true << QStringList{"+7 900", "1"};
        // A trailing comma adds an empty last value; it is not dropped.
        QTest::newRow("trailing comma") << "a," << true << QStringList{"a", ""};
        QTest::newRow("blanks only") << "   " << true << QStringList{};
        // With multi false the text comes back whole and untrimmed, as a single element.
        QTest::newRow("plain field whole") << " a, b " << false << QStringList{" a, b "};
    }

    void fieldValues()
    {
        QFETCH(QString, text);
        QFETCH(bool, multi);
        QFETCH(QStringList, expected);
        QCOMPARE(TfmFNAgent::FieldValues(text, multi), expected);
    }

    void agentSignBits()
    {
        // The first click has no bit box checked and sends 0. Checking boxes 0 and 6 then gives 1
        // + 64 = 65, so box i stands for bit i of the value.
        m_page->btnSendAgentSign->click();
        m_page->chbAgentSign[0]->click();
        m_page->chbAgentSign[6]->click();
        m_page->btnSendAgentSign->click();
        QCOMPARE(tagCalls(), (QStringList{"FNSendTagOperation 1222 0", "FNSendTagOperation 1222 65"}));
        QCOMPARE(world().lastCall().input(VelmoId::TagType).toInt(), 0);
        // In document mode the same mask 65 is sent as tag 1057 through FNSendTag instead of tag
        // 1222.
        m_page->rbDocument->click();
        m_page->btnSendAgentSign->click();
        QCOMPARE(tagCalls().last(), QStringLiteral("FNSendTag 1057 65"));
    }

    void agentDataInAStructure()
    {
        // Only 1075 and 1026 stay checked, so the other fields are skipped whatever text they
        // hold.
        selectOnly({m_page->chb1075, m_page->chb1026});
        m_page->edt1075->setText("+79001112233, +79004445566");
        m_page->edt1026->setText("Оператор");
        m_page->btnSendAgentData->click();
        // Each comma-separated phone becomes its own 1075 inside structure 1223, and the structure
        // is then sent to the item.
        QCOMPARE(tagCalls(), (QStringList{"FNBeginSTLVTag 1223", "FNAddTag 1075 +79001112233",
                                          "FNAddTag 1075 +79004445566", "FNAddTag 1026 Оператор",
                                          "FNSendSTLVTagOperation 1223"}));
        QVERIFY(m_errors.isEmpty());
        // itemTags renders a structure as tag{child; child}, which shows the three tags nested
        // under 1223 on the item.
        QCOMPARE(itemTags(), QStringList{"1223{1075 +79001112233; 1075 +79004445566; 1026 Оператор}"});
    }

    void allAgentFieldsInTableOrder()
    {
        int n = 0;
        // Each edit gets 1 to 7 in this list's order; the expected calls keep that order, so the
        // page sends fields in exactly this sequence.
        for (QLineEdit *e : {m_page->edt1075, m_page->edt1044, m_page->edt1073, m_page->edt1074, m_page->edt1026,
                             m_page->edt1005, m_page->edt1016})
            e->setText(QString::number(++n));
        m_page->btnSendAgentData->click();
        // mid(1, 7) skips the FNBeginSTLVTag at index 0 and the closing send after the seven adds.
        QCOMPARE(tagCalls().mid(1, 7), (QStringList{"FNAddTag 1075 1", "FNAddTag 1044 2", "FNAddTag 1073 3",
                                                    "FNAddTag 1074 4", "FNAddTag 1026 5", "FNAddTag 1005 6",
                                                    "FNAddTag 1016 7"}));
        m_page->rbDocument->click();
        // The log is cleared so the document-mode calls are compared alone.
        world().clearLog();
        m_page->btnSendAgentData->click();
        // In document mode no structure is begun; every field goes out as its own FNSendTag.
        QCOMPARE(tagCalls(), (QStringList{"FNSendTag 1075 1", "FNSendTag 1044 2", "FNSendTag 1073 3",
                                          "FNSendTag 1074 4", "FNSendTag 1026 5", "FNSendTag 1005 6",
                                          "FNSendTag 1016 7"}));
    }

    void noAgentDataNoStructure()
    {
        selectOnly({});
        m_page->btnSendAgentData->click();
        // With no field checked nothing is called at all, not even an empty structure.
        QVERIFY(world().callNames().isEmpty());
    }

    void failedBeginAddsNothing()
    {
        // The begin is scripted to answer code 2.
        world().scriptResults(VelmoId::FNBeginSTLVTag, {2});
        m_page->btnSendAgentData->click();
        // No FNAddTag or send follows the failed begin.
        QCOMPARE(world().callNames(), QStringList{"FNBeginSTLVTag"});
        QVERIFY(m_errors.isEmpty());
        // The buttons disabled during the call are enabled again on this failure path too.
        QVERIFY(allButtonsEnabled(m_page));
    }

    void supplierDataPosition()
    {
        m_page->edt1171->setText("111,222");
        m_page->edt1225->setText("ООО Поставщик");
        m_page->btnSendSupplierData->click();
        // Both phones in "111,222" become separate 1171 tags inside structure 1224.
        QCOMPARE(tagCalls(), (QStringList{"FNBeginSTLVTag 1224", "FNAddTag 1171 111", "FNAddTag 1171 222",
                                          "FNAddTag 1225 ООО Поставщик", "FNSendSTLVTagOperation 1224"}));
    }

    void supplierDataDocumentOnlyPhones()
    {
        m_page->edt1171->setText("111");
        m_page->edt1225->setText("ООО Поставщик");
        m_page->rbDocument->click();
        m_page->btnSendSupplierData->click();
        // In document mode only the 1171 phones go out, each through FNSendTag; the 1225 text is
        // dropped.
        QCOMPARE(tagCalls(), QStringList{"FNSendTag 1171 111"});
        QCOMPARE(documentTags(), QStringList{"1171 111"});
    }

    void supplierButtonIdleWithoutBoxes()
    {
        selectOnly({});
        m_page->btnSendSupplierData->click();
        // The button does nothing when no box is checked.
        QVERIFY(world().callNames().isEmpty());
        // Called by the receipt page, the empty structure is still sent.
        m_page->SendSupplierDataPosition();
        // The direct call sends a begin and a send with nothing between, and the item gets the
        // empty "1224{}".
        QCOMPARE(tagCalls(), (QStringList{"FNBeginSTLVTag 1224", "FNSendSTLVTagOperation 1224"}));
        QCOMPARE(itemTags(), QStringList{"1224{}"});
    }

    void supplierINN()
    {
        m_page->edtSupplierINN->setText("7707083893");
        m_page->btnSendSupplierINN->click();
        // The INN goes to the item as the single tag 1226.
        QCOMPARE(tagCalls(), QStringList{"FNSendTagOperation 1226 7707083893"});
        m_page->chbSupplierINN->setChecked(false);
        m_page->btnSendSupplierINN->click();
        // With its box unchecked the second click calls nothing, so the log still holds the one
        // earlier call.
        QCOMPARE(world().callNames().size(), 1);
    }

    void documentModeDisablesItemOnlyFields()
    {
        m_page->rbDocument->click();
        // Document mode disables the controls that apply only to an item: the INN edit and button,
        // and the 1225 edit and box.
        QVERIFY(!m_page->edtSupplierINN->isEnabled());
        QVERIFY(!m_page->btnSendSupplierINN->isEnabled());
        QVERIFY(!m_page->edt1225->isEnabled());
        QVERIFY(!m_page->chb1225->isEnabled());
        // A framed call enables the buttons again, but not this one.
        m_page->btnSendAgentSign->click();
        // The enable that follows the agent-sign call leaves this button alone while document mode
        // holds.
        QVERIFY(!m_page->btnSendSupplierINN->isEnabled());
        m_page->rbPosition->click();
        // Switching back to position mode enables the item-only controls again.
        QVERIFY(m_page->btnSendSupplierINN->isEnabled());
        QVERIFY(m_page->edt1225->isEnabled());
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFmFNAgent)
#include "tst_fmufnagent.moc"
