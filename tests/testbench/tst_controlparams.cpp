/*
 * Tests SaveControlParams and LoadControlParams against one registry key: a form with one control
 * of each kind is filled, saved under value names built from the chain of object names, then
 * loaded into a fresh form and compared. The key is deleted before every test, so each test starts
 * from an empty key and can see only what it wrote itself. The cases cover which controls are
 * passed by (read-only editors, a tag of 1000 on the control or on a parent), a long memo cut to
 * 4096 characters, combo indexes out of range, which change signals fire on loading, and stored
 * values that are missing or of the wrong type.
 */
#include "RadioGroup.h"
#include "Registry.h"
#include "untUtilParams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The single key every test writes under. init deletes it, so no value is left over from the test
// before.
const QString Key = QStringLiteral("\\SOFTWARE\\Morvantel\\Tests\\ControlParams");

// Creates a W as a child of parent and names it. The name becomes one dot-separated segment of the
// value name saved for it. It is put into the parent's layout only when the parent has one.
template<class W>
W *add(QWidget *parent, const QString &name)
{
    auto *w = new W(parent);
    w->setObjectName(name);
    if (parent->layout())
        parent->layout()->addWidget(w);
    return w;
}

// A small form with one control of every kind, the controls the walk must pass by, and the
// inner widgets Qt builds.
struct Form
{
    QWidget form;
    QWidget *pnlMain;
    QLineEdit *edtName;
    QLineEdit *edtReadOnly;
    QPlainTextEdit *memNotes;
    QPlainTextEdit *memLog;
    QSpinBox *seCount;
    QComboBox *cbKind;
    QComboBox *cbEditable;
    QCheckBox *chkFlag;
    QRadioButton *rbOne;
    TRadioGroup *rgMode;
    QDateTimeEdit *dtpDate;
    // Carries tag 1000, so edtHidden inside it must be passed by, although edtHidden has no tag of
    // its own.
    QWidget *pnlSkip;
    QLineEdit *edtHidden;
    QLineEdit *edtTagged;
    QTabWidget *PageControl;
    QLineEdit *edtTab;

    Form()
    {
        form.setObjectName(QStringLiteral("fmTest"));
        new QVBoxLayout(&form);
        pnlMain = add<QWidget>(&form, QStringLiteral("pnlMain"));
        new QVBoxLayout(pnlMain);
        edtName = add<QLineEdit>(pnlMain, QStringLiteral("edtName"));
        edtReadOnly = add<QLineEdit>(pnlMain, QStringLiteral("edtReadOnly"));
        edtReadOnly->setReadOnly(true);
        memNotes = add<QPlainTextEdit>(pnlMain, QStringLiteral("memNotes"));
        memLog = add<QPlainTextEdit>(pnlMain, QStringLiteral("memLog"));
        memLog->setReadOnly(true);
        seCount = add<QSpinBox>(pnlMain, QStringLiteral("seCount"));
        seCount->setRange(0, 1000);
        cbKind = add<QComboBox>(pnlMain, QStringLiteral("cbKind"));
        cbKind->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        cbEditable = add<QComboBox>(pnlMain, QStringLiteral("cbEditable"));
        cbEditable->setEditable(true);
        cbEditable->addItems({QStringLiteral("x"), QStringLiteral("y")});
        chkFlag = add<QCheckBox>(pnlMain, QStringLiteral("chkFlag"));
        rbOne = add<QRadioButton>(pnlMain, QStringLiteral("rbOne"));
        rgMode = add<TRadioGroup>(pnlMain, QStringLiteral("rgMode"));
        rgMode->setItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        dtpDate = add<QDateTimeEdit>(pnlMain, QStringLiteral("dtpDate"));
        pnlSkip = add<QWidget>(&form, QStringLiteral("pnlSkip"));
        new QVBoxLayout(pnlSkip);
        pnlSkip->setProperty("tag", 1000);
        edtHidden = add<QLineEdit>(pnlSkip, QStringLiteral("edtHidden"));
        edtTagged = add<QLineEdit>(&form, QStringLiteral("edtTagged"));
        edtTagged->setProperty("tag", 1000);
        PageControl = add<QTabWidget>(&form, QStringLiteral("PageControl"));
        // The sheet has no object name, so the value name expected for edtTab has an empty segment
        // between PageControl and edtTab. There is no segment for the stacked widget that
        // QTabWidget puts between itself and its pages.
        auto *sheet = new QWidget; // unnamed, as tab sheets made at run time are
        new QVBoxLayout(sheet);
        PageControl->addTab(sheet, QStringLiteral("tab"));
        edtTab = add<QLineEdit>(sheet, QStringLiteral("edtTab"));
    }

    // Each value differs from the control's default, so a value that was not saved or not loaded
    // shows up as a mismatch. The name text is non-Latin, which checks that text survives the
    // round trip.
    void fill()
    {
        edtName->setText(QStringLiteral("Имя"));
        edtReadOnly->setText(QStringLiteral("ro"));
        // 5000 characters, more than the 4096 the tests expect to be kept.
        memNotes->setPlainText(QString(5000, QLatin1Char('m')));
        memLog->setPlainText(QStringLiteral("log"));
        seCount->setValue(42);
        // Index 2 is "c", the last of the three items.
        cbKind->setCurrentIndex(2);
        cbEditable->setCurrentIndex(1);
        chkFlag->setChecked(true);
        rbOne->setChecked(true);
        rgMode->setItemIndex(1);
        dtpDate->setDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10)));
        edtHidden->setText(QStringLiteral("hidden"));
        edtTagged->setText(QStringLiteral("tagged"));
        edtTab->setText(QStringLiteral("tab text"));
    }
};

} // namespace

class TestControlParams : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;

private Q_SLOTS:
    // Points XDG_CONFIG_HOME at the temporary directory before init creates the first TRegistry.
    // The directory is removed with the test object.
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void init()
    {
        TRegistry reg;
        reg.DeleteKey(Key);
    }

    void savesEveryPersistedControlByPath()
    {
        Form f;
        f.fill();
        TRegistry reg;
        QVERIFY(reg.OpenKey(Key, true));
        SaveControlParams(QStringLiteral("fmTest"), &f.form, reg);

        // The names are sorted on both sides, so the comparison does not depend on the order
        // GetValueNames returns them in.
        QStringList names = reg.GetValueNames();
        names.sort();
        // edtReadOnly, memLog, edtHidden and edtTagged are absent from this list, and so are the
        // containers pnlMain and PageControl themselves.
        QStringList expected{
            "fmTest.pnlMain.edtName",   "fmTest.pnlMain.memNotes", "fmTest.pnlMain.seCount",
            "fmTest.pnlMain.cbKind",    "fmTest.pnlMain.cbEditable", "fmTest.pnlMain.chkFlag",
            "fmTest.pnlMain.rbOne",     "fmTest.pnlMain.rgMode",   "fmTest.pnlMain.dtpDate",
            "fmTest.PageControl..edtTab",
        };
        expected.sort();
        QCOMPARE(names, expected);

        QCOMPARE(reg.ReadString("fmTest.pnlMain.edtName"), QStringLiteral("Имя"));
        // The 5000-character memo is stored as its first 4096 characters only.
        QCOMPARE(reg.ReadString("fmTest.pnlMain.memNotes"), QString(4096, QLatin1Char('m')));
        QCOMPARE(reg.ReadInteger("fmTest.pnlMain.seCount"), 42);
        QCOMPARE(reg.ReadInteger("fmTest.pnlMain.cbKind"), 2);
        // A check box is stored as the integer 1, not as a string or a boolean.
        QCOMPARE(reg.GetDataType("fmTest.pnlMain.chkFlag"), rdInteger);
        QCOMPARE(reg.ReadInteger("fmTest.pnlMain.chkFlag"), 1);
        QCOMPARE(reg.ReadInteger("fmTest.pnlMain.rgMode"), 1);
        // The date and time are stored as 8 bytes of binary data.
        QCOMPARE(reg.GetDataType("fmTest.pnlMain.dtpDate"), rdBinary);
        QCOMPARE(reg.GetDataSize("fmTest.pnlMain.dtpDate"), 8);
        QCOMPARE(reg.ReadString("fmTest.PageControl..edtTab"), QStringLiteral("tab text"));
    }

    void roundTripRestoresValues()
    {
        {
            Form f;
            f.fill();
            TRegistry reg;
            QVERIFY(reg.OpenKey(Key, true));
            SaveControlParams(QStringLiteral("fmTest"), &f.form, reg);
        }
        Form g;
        TRegistry reg;
        // Opening with false does not create the key, so success shows the saved key persisted.
        QVERIFY(reg.OpenKey(Key, false));
        LoadControlParams(QStringLiteral("fmTest"), &g.form, reg);
        QCOMPARE(g.edtName->text(), QStringLiteral("Имя"));
        QCOMPARE(g.memNotes->toPlainText(), QString(4096, QLatin1Char('m')));
        QCOMPARE(g.seCount->value(), 42);
        QCOMPARE(g.cbKind->currentIndex(), 2);
        QCOMPARE(g.cbEditable->currentIndex(), 1);
        QVERIFY(g.chkFlag->isChecked());
        QVERIFY(g.rbOne->isChecked());
        QCOMPARE(g.rgMode->ItemIndex(), 1);
        QCOMPARE(g.dtpDate->dateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10)));
        QCOMPARE(g.edtTab->text(), QStringLiteral("tab text"));
        // These three controls were filled in the saved form but not in g. Empty text shows
        // nothing was saved or loaded for them.
        QVERIFY(g.edtReadOnly->text().isEmpty());
        QVERIFY(g.edtHidden->text().isEmpty());
        QVERIFY(g.edtTagged->text().isEmpty());
    }

    void skippedControlsAreNeverRead()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(Key, true));
        // Writes values under the exact names the skipped controls would have. Loading must still
        // leave every one of them empty.
        reg.WriteString("fmTest.pnlSkip.edtHidden", "x");
        reg.WriteString("fmTest.edtTagged", "x");
        reg.WriteString("fmTest.pnlMain.edtReadOnly", "x");
        reg.WriteString("fmTest.pnlMain.memLog", "x");
        Form f;
        LoadControlParams(QStringLiteral("fmTest"), &f.form, reg);
        QVERIFY(f.edtHidden->text().isEmpty());
        QVERIFY(f.edtTagged->text().isEmpty());
        QVERIFY(f.edtReadOnly->text().isEmpty());
        QVERIFY(f.memLog->toPlainText().isEmpty());
    }

    // cbKind has three items, so only 0 to 2 are valid. Any other stored index, including -1, must
    // select the first item.
    void comboIndexOutOfRangeGivesFirst_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("in range") << 1 << 1;
        QTest::newRow("last") << 2 << 2;
        QTest::newRow("beyond the last") << 3 << 0;
        QTest::newRow("far beyond") << 100 << 0;
        QTest::newRow("negative") << -1 << 0;
    }

    void comboIndexOutOfRangeGivesFirst()
    {
        QFETCH(int, stored);
        QFETCH(int, expected);
        TRegistry reg;
        QVERIFY(reg.OpenKey(Key, true));
        reg.WriteInteger("fmTest.pnlMain.cbKind", stored);
        Form f;
        // Starting at index 2 tells apart "reset to the first item" from "left as it was" in the
        // out-of-range rows.
        f.cbKind->setCurrentIndex(2);
        LoadControlParams(QStringLiteral("fmTest"), &f.form, reg);
        QCOMPARE(f.cbKind->currentIndex(), expected);
    }

    void changeHandlersRunExceptForCombo()
    {
        {
            Form f;
            f.fill();
            TRegistry reg;
            QVERIFY(reg.OpenKey(Key, true));
            SaveControlParams(QStringLiteral("fmTest"), &f.form, reg);
        }
        Form g;
        // The spies are attached before loading, so they count only the signals the load causes.
        QSignalSpy edit(g.edtName, &QLineEdit::textChanged);
        QSignalSpy memo(g.memNotes, &QPlainTextEdit::textChanged);
        QSignalSpy spin(g.seCount, &QSpinBox::valueChanged);
        QSignalSpy check(g.chkFlag, &QCheckBox::toggled);
        QSignalSpy group(g.rgMode, &TRadioGroup::ItemIndexChanged);
        QSignalSpy combo(g.cbKind, &QComboBox::currentIndexChanged);
        QSignalSpy comboActivated(g.cbKind, &QComboBox::activated);
        TRegistry reg;
        QVERIFY(reg.OpenKey(Key, false));
        LoadControlParams(QStringLiteral("fmTest"), &g.form, reg);
        QCOMPARE(edit.count(), 1);
        QCOMPARE(edit.first().first().toString(), QStringLiteral("Имя"));
        // At least one, since setting a QPlainTextEdit's text may emit textChanged more than once.
        QVERIFY(memo.count() >= 1);
        QCOMPARE(spin.count(), 1);
        QCOMPARE(check.count(), 1);
        QCOMPARE(group.count(), 1);
        QCOMPARE(combo.count(), 0);
        QCOMPARE(comboActivated.count(), 0);
        QCOMPARE(g.cbKind->currentText(), QStringLiteral("c"));
    }

    void missingOrMistypedValueKeepsControl()
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(Key, true));
        // A string where an integer is expected. The spin box must keep 7.
        reg.WriteString("fmTest.pnlMain.seCount", "not a number"); // wrong type
        reg.WriteInteger("fmTest.pnlMain.edtName", 5);           // wrong type
        // Stored after the two mistyped values. Index 1 on load shows that a bad value does not
        // stop the controls after it from loading.
        reg.WriteInteger("fmTest.pnlMain.cbKind", 1);              // read after the bad ones
        Form f;
        f.seCount->setValue(7);
        f.edtName->setText(QStringLiteral("keep"));
        // No value is stored for chkFlag, so it must stay checked rather than be cleared.
        f.chkFlag->setChecked(true); // no value stored
        LoadControlParams(QStringLiteral("fmTest"), &f.form, reg);
        QCOMPARE(f.seCount->value(), 7);
        QCOMPARE(f.edtName->text(), QStringLiteral("keep"));
        QVERIFY(f.chkFlag->isChecked());
        QCOMPARE(f.cbKind->currentIndex(), 1);
    }
};

// Runs the private slots as tests: initTestCase once first, then init before each test.
QTEST_MAIN(TestControlParams)
#include "tst_controlparams.moc"
