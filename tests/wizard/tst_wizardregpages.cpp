// The registration data pages, each without the wizard's window: serial number, client type,
// format version, OFD parameters with their templates, place of installation and taxpayer
// number. Their Next on good and bad input, on the driver's call log, with their questions
// answered.

#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "RNMUtil.h"
#include "TempHome.h"
#include "VelmoModelParams.h"
#include "WizardTest.h"
#include "fmuFFD.h"
#include "fmuINN.h"
#include "fmuOFDParams.h"
#include "fmuSelectClientType.h"
#include "fmuSerial.h"
#include "fmuUserParams.h"
#include "untOFDTemplate.h"
#include "untWizardDriver.h"

#include <QClipboard>
#include <QComboBox>
#include <QApplication>
#include <QKeyEvent>
#include <QFileDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include <memory>

using namespace WizardTest;

namespace {

// A taxpayer number that passes the check digit. Changing its last digit to 4 (7707083894) is the
// failing value used in several rows.
const QString GoodINN = QStringLiteral("7707083893");

// Types the text character by character, as a keyboard without the characters' keys would.
void typeText(QWidget *w, const QString &text)
{
    // Each character is sent with Key_unknown, so the widget sees only the text. This is how
    // serialKeys feeds Cyrillic and accented characters that have no key code.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Ctrl+V as a desktop's keyboard sends it, its text the control character.
void pasteKey(QWidget *w, const QString &clipboard)
{
    // The clipboard is filled first, so the paste handler finds the text when the key arrives.
    QApplication::clipboard()->setText(clipboard);
    // The event carries both Key_V with Control and the control character as its text. innPaste's
    // expected results show the character itself is never inserted.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QApplication::sendEvent(w, &press);
}

void writeFile(const QString &path, const QByteArray &data)
{
    // The file closes when f leaves scope, so the data is on disk before the caller's page reads
    // it.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// Tests for the serial, client type, format version, OFD, place and taxpayer pages, each built
// alone. Displayed exceptions are collected in m_messages instead of failing the test.
class WizardRegPagesTest : public QObject
{
    Q_OBJECT
    TempHome m_home;
    FakeFrame m_frame;
    // Messages the pages would display. malformedTemplate counts them, and other tests check that
    // none came.
    QStringList m_messages;

    // The folder where OFD templates are listed and saved; init removes it, so each test sees only
    // the templates it writes.
    QString templates() const { return GetOFDTemplatesPath(); }

    // An OFD page shown with settings that pass every check.
    void fillGoodOFD(TfmOFDParams &page)
    {
        page.edtOFDServer->setText(QStringLiteral("ofd.test"));
        page.edtOFDPort->setText(QStringLiteral("21101"));
        page.edtOFDName->setText(QStringLiteral("Оператор"));
        page.edtOFDUrl->setText(QStringLiteral("www.ofd.test"));
        page.edtINNOFD->setText(GoodINN);
        // The default tax office URL avoids the question that taxOfficeQuestion raises for any
        // other URL.
        page.edtTaxOfficeURL->setText(TfmOFDParams::DefTaxOfficeURL);
        page.edtServerKM->setText(QStringLiteral("km.test"));
        // Port 2102 is the value ofdFields expects in PortKM after a good Next.
        page.edtPortKM->setText(QStringLiteral("2102"));
        page.edtSenderEmail->setText(QStringLiteral("a@b"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Messages are recorded, not failed on, so a test can expect one.
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init()
    {
        m_frame = FakeFrame();
        resetWizard(&m_frame);
        m_messages.clear();
        // Templates left by an earlier test would shift the rows that the template tests choose by
        // index.
        QDir(templates()).removeRecursively();
        GetDriver();
    }

    // ---- serial number ----

    void serialKeys()
    {
        TfmEnterSerial page;
        page.show();
        // The space, the Cyrillic letter and the full stop are dropped; Latin letters, digits,
        // '-', ';' and the accented é are kept.
        typeText(page.edtSerial, QStringLiteral("ab 1-;Z\u0416\u00e9."));
        QCOMPARE(page.edtSerial->text(), QStringLiteral("ab1-;Z\u00e9"));
    }

    void serialEnter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        // Four ';'-separated fields keep only the third, which is the serial. A single separator,
        // or no separator, leaves the text as typed.
        QTest::newRow("scanned code") << "1;2;0012345678;4" << "0012345678";
        QTest::newRow("one separator") << "1234;5678" << "1234;5678";
        QTest::newRow("serial only") << "0012345678" << "0012345678";
    }

    void serialEnter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, left);
        TfmEnterSerial page;
        page.show();
        QTest::keyClicks(page.edtSerial, typed);
        // The text is selected before Enter, and afterwards the selection is gone and the cursor
        // sits at the end of what is left.
        page.edtSerial->selectAll();
        QTest::keyClick(page.edtSerial, Qt::Key_Return);
        QCOMPARE(page.edtSerial->text(), left);
        QVERIFY(!page.edtSerial->hasSelectedText());
        QCOMPARE(page.edtSerial->cursorPosition(), left.size());
    }

    void serialShown_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("entered");
        // The device's serial is table 18, field 1; a value of zeros only counts as no serial.
        QTest::newRow("has one") << "0000000000001234" << true;
        QTest::newRow("zeros only") << "0000000000000000" << false;
    }

    void serialShown()
    {
        QFETCH(QString, device);
        QFETCH(bool, entered);
        setTableValue(18, 1, device);
        TfmEnterSerial page;
        // "99" is kept when the device has no serial, and replaced by the device's serial (in a
        // disabled edit) when it has one.
        page.edtSerial->setText(QStringLiteral("99"));
        page.FormShow();
        QCOMPARE(page.lblSerialEntered->isVisibleTo(&page), entered);
        QCOMPARE(page.edtSerial->isEnabled(), !entered);
        QCOMPARE(page.edtSerial->text(), entered ? device : QStringLiteral("99"));
        // FormShow reads the serial and lets the driver go.
        QCOMPARE(world().callNames(), QStringList({"ReadSerialNumber", "Disconnect"}));
    }

    // A device without a serial takes the one typed; the device is told to restart.
    void serialWritten()
    {
        setTableValue(18, 1, QStringLiteral("0000000000000000"));
        TfmEnterSerial page;
        page.FormShow();
        // A scanned code is typed; Next writes only its third field, 0012345678, as
        // SetSerialNumber's input shows.
        page.edtSerial->setText(QStringLiteral("1;2;0012345678;4"));
        world().clearLog();
        Shown info;
        answerMessageBox(&page, QMessageBox::Ok, &info);
        QCOMPARE(nextError(page), QString());
        QCOMPARE(info.text, QStringLiteral("Заводской номер успешно введен!\nПерезагрузите устройство"));
        // The first read and Disconnect come from FormShow before the log was cleared? No: the log
        // is cleared after FormShow, so Next itself reads the serial again, writes, and
        // disconnects.
        QCOMPARE(world().callNames(),
                 QStringList({"ReadSerialNumber", "Disconnect", "ReadSerialNumber", "SetSerialNumber", "Disconnect"}));
        QCOMPARE(world().lastCall(VelmoId::SetSerialNumber).input(VelmoId::SerialNumber), QVariant("0012345678"));
        QCOMPARE(tableValue(18, 1).toString(), QStringLiteral("0012345678"));
        QCOMPARE(nextClass(), QStringLiteral("TfmSelectClientType"));
    }

    void serialRoad_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("q8");
        QTest::addColumn<QString>("next");
        // With nothing typed, or with a serial already on the device, no write happens. Q8Mode
        // alone then picks between the client type page and the Q8 device page.
        QTest::newRow("nothing typed") << "0000000000000000" << "" << false << "TfmSelectClientType";
        QTest::newRow("has one") << "0000000000001234" << "" << false << "TfmSelectClientType";
        QTest::newRow("has one, Q8") << "0000000000001234" << "" << true << "TfmKKTParamsQ8";
    }

    // Nothing is written where nothing is typed or the device has a serial.
    void serialRoad()
    {
        QFETCH(QString, device);
        QFETCH(QString, typed);
        QFETCH(bool, q8);
        QFETCH(QString, next);
        setTableValue(18, 1, device);
        Controller().Q8Mode = q8;
        TfmEnterSerial page;
        page.FormShow();
        page.edtSerial->setText(typed);
        QCOMPARE(nextError(page), QString());
        QVERIFY(!world().callNames().contains(QStringLiteral("SetSerialNumber")));
        // Every row ends with the driver let go.
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        QCOMPARE(nextClass(), next);
    }

    // The device refuses the serial: the wizard stays and the driver is let go.
    void serialRefused()
    {
        setTableValue(18, 1, QStringLiteral("0000000000000000"));
        TfmEnterSerial page;
        page.FormShow();
        page.edtSerial->setText(QStringLiteral("12345"));
        // SetSerialNumber fails with code 3; the error is shown, no next page is named, and
        // Disconnect still comes last.
        script(VelmoId::SetSerialNumber, {}, 3);
        QVERIFY(nextError(page).startsWith(QStringLiteral("Ошибка 3, ")));
        QVERIFY(!Controller().NextPageClass);
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }

    // ---- client type ----

    void clientType_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("yur");
        QTest::newRow("organisation") << 0 << true;
        QTest::newRow("entrepreneur") << 1 << false;
    }

    void clientType()
    {
        QFETCH(int, row);
        QFETCH(bool, yur);
        TfmSelectClientType page;
        page.show();
        QCOMPARE(page.listBox->count(), 2);
        // FormShow puts the selection back on the first row, the organisation, even after another
        // row was chosen.
        page.listBox->setCurrentRow(1);
        page.FormShow();
        QCOMPARE(page.listBox->currentRow(), 0);
        // Yur starts as the opposite of the expected value, so a Next that did not set it fails
        // the check.
        Controller().Yur = !yur;
        page.listBox->setCurrentRow(row);
        page.Next();
        QCOMPARE(Controller().Yur, yur);
        QCOMPARE(nextClass(), QStringLiteral("TfmFFD"));
        // A double click asks the frame for Next. The direct Next above bypasses the frame, so
        // exactly one call is recorded.
        emit page.listBox->itemDoubleClicked(page.listBox->item(row));
        QCOMPARE(m_frame.calls, QStringList{"Next"});
    }

    // ---- format version ----

    void ffdShown_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("shown");
        // The device's format version is table 17, field 17. Only 4 shows "ФФД 1.2"; 1, 2 and 3
        // all show "ФФД 1.05".
        QTest::newRow("1.2") << 4 << "ФФД 1.2";
        QTest::newRow("1.05") << 2 << "ФФД 1.05";
        QTest::newRow("1.0") << 1 << "ФФД 1.05";
        QTest::newRow("1.1") << 3 << "ФФД 1.05";
    }

    void ffdShown()
    {
        QFETCH(int, device);
        QFETCH(QString, shown);
        setTableValue(17, 17, device);
        TfmFFD page;
        // The list has just the two versions.
        QCOMPARE(page.cbbFFD->count(), 2);
        page.FormShow();
        QCOMPARE(page.cbbFFD->currentText(), shown);
    }

    void ffdWarning_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("dervalis");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("asked");
        // The question is asked only for model 16, without CapDervalis, on firmware C.1, with code
        // 4 chosen. Changing any one of these, such as firmware C.3, E.3, T.3 or D.1, model 152,
        // or code 2, skips it.
        QTest::newRow("old firmware, 1.2") << 16 << false << "C.1" << 4 << true;
        QTest::newRow("old firmware, 1.05") << 16 << false << "C.1" << 2 << false;
        QTest::newRow("C.3") << 16 << false << "C.3" << 4 << false;
        QTest::newRow("E.3") << 16 << false << "E.3" << 4 << false;
        QTest::newRow("T.3") << 16 << false << "T.3" << 4 << false;
        QTest::newRow("D firmware") << 16 << false << "D.1" << 4 << false;
        QTest::newRow("model 152") << 152 << false << "C.1" << 4 << false;
        QTest::newRow("other maker's model") << 16 << true << "C.1" << 4 << false;
    }

    // Cancel keeps the wizard on the page with nothing stored; no question stores at once.
    void ffdWarning()
    {
        QFETCH(int, model);
        QFETCH(bool, dervalis);
        QFETCH(QString, firmware);
        QFETCH(int, code);
        QFETCH(bool, asked);
        setModelParam(ModelParam::ModelID, model);
        setModelParam(ModelParam::CapDervalis, dervalis);
        device([&](EmulatedDevice &d) { d.status.ecrSoftVersion = firmware; });
        TfmFFD page;
        // The row is chosen by its data, the code 4 or 2, not by position.
        page.cbbFFD->setCurrentIndex(page.cbbFFD->findData(code));
        Shown shown;
        if (asked)
            answerMessageBox(&page, QMessageBox::Cancel, &shown);
        QCOMPARE(nextError(page), asked ? Aborted : QString());
        // After Cancel, FFD still reads 255; without a question, Next stores the chosen code at
        // once.
        QCOMPARE(Controller().RegParams.FFD, asked ? 255 : code);
        if (asked) {
            QCOMPARE(shown.title, QStringLiteral("Внимание!"));
            QCOMPARE(shown.text, QStringLiteral("Установленная в ККТ версия прошивки\nскорее всего несовместима ФФД "
                                                "1.2\nВы уверены, что хотите продолжить?"));
            QVERIFY(!Controller().NextPageClass);
            // The same page is asked again and answered OK, which stores 4 and names the OFD page.
            answerMessageBox(&page, QMessageBox::Ok);
            QCOMPARE(nextError(page), QString());
            QCOMPARE(Controller().RegParams.FFD, 4);
        }
        QCOMPARE(nextClass(), QStringLiteral("TfmOFDParams"));
    }

    // ---- OFD parameters ----

    // The preferred operator's template first, the others by name; other files and folders
    // are not listed.
    void templateOrder()
    {
        const QDir dir(templates());
        // Five files are written: four with an .xml extension in either case, and one text file. A
        // folder named like a template is added to show it is skipped.
        for (const char *name : {"B.xml", "A.xml", "C-Veldra.xml", "D.XML", "notes.txt"})
            writeFile(dir.filePath(QString::fromLatin1(name)), "<OFDParams/>");
        QVERIFY(dir.mkpath(QStringLiteral("sub.xml")));
        TfmOFDParams page;
        page.FormShow();
        QStringList rows;
        for (int i = 0; i < page.cbTemplate->count(); ++i)
            rows << page.cbTemplate->itemText(i);
        // The placeholder row comes first, then the preferred template, then the rest by name.
        // D.XML is listed, so the extension matches in any case.
        QCOMPARE(rows, QStringList({"--Выбрать шаблон--", "C-Veldra", "A", "B", "D"}));
        // The placeholder row carries data 1000.
        QCOMPARE(page.cbTemplate->itemData(0).toInt(), 1000);
        // FileList holds full paths with the preferred file first. Combo row 1 pairs with
        // FileList's first entry.
        QCOMPARE(page.FileList().first(), dir.filePath(QStringLiteral("C-Veldra.xml")));
        QCOMPARE(page.cbTemplate->currentIndex(), 0);
    }

    // The registration parameters win over the device's tables; a model without the OFD table
    // neither fills nor reads the server and port, format 1.05 leaves the marking server alone.
    void ofdShown_data()
    {
        QTest::addColumn<bool>("ofdEnabled");
        QTest::addColumn<int>("ffd");
        QTest::newRow("OFD table, 1.2") << true << 4;
        QTest::newRow("OFD table, 1.05") << true << 2;
        QTest::newRow("no OFD table, 1.2") << false << 4;
    }

    void ofdShown()
    {
        QFETCH(bool, ofdEnabled);
        QFETCH(int, ffd);
        // Device values: table 18 fields 10, 11 and 15 hold the OFD name, URL and e-mail; table 19
        // fields 5 and 6 hold the marking server and port.
        setTableValue(18, 10, QStringLiteral("Оператор из ККТ"));
        setTableValue(18, 11, QStringLiteral("www.ofd.kkt"));
        setTableValue(18, 15, QStringLiteral("kkt@ofd"));
        setTableValue(19, 5, QStringLiteral("km.kkt"));
        setTableValue(19, 6, 2103);
        TRegParams &P = Controller().RegParams;
        P.OFDEnabled = ofdEnabled;
        P.FFD = ffd;
        // RegParams supply the INN and e-mail, and the e-mail "me@here" wins over the device's
        // "kkt@ofd".
        P.OFDINN = GoodINN;
        P.SenderEmail = QStringLiteral("me@here");
        TfmOFDParams page;
        page.FormShow();
        QCOMPARE(page.edtOFDServer->isEnabled(), ofdEnabled);
        QCOMPARE(page.edtOFDPort->isEnabled(), ofdEnabled);
        // "ofd.example" and 7777 are the server and port the emulated device's OFD table holds;
        // nothing here sets them.
        QCOMPARE(page.edtOFDServer->text(), ofdEnabled ? QStringLiteral("ofd.example") : QString());
        QCOMPARE(page.edtOFDPort->text(), ofdEnabled ? QStringLiteral("7777") : QString());
        QCOMPARE(page.edtOFDName->text(), QStringLiteral("Оператор из ККТ"));
        QCOMPARE(page.edtOFDUrl->text(), QStringLiteral("www.ofd.kkt"));
        QCOMPARE(page.edtINNOFD->text(), GoodINN);
        QCOMPARE(page.edtTaxOfficeURL->text(), TfmOFDParams::DefTaxOfficeURL);
        QCOMPARE(page.edtSenderEmail->text(), QStringLiteral("me@here"));
        // The marking server edit and port label are enabled, and filled from table 19, only for
        // format 4.
        QCOMPARE(page.edtServerKM->isEnabled(), ffd == 4);
        QCOMPARE(page.lblPortKM->isEnabled(), ffd == 4);
        QCOMPARE(page.edtServerKM->text(), ffd == 4 ? QStringLiteral("km.kkt") : QString());
        QCOMPARE(page.edtPortKM->text(), ffd == 4 ? QStringLiteral("2103") : QString());
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        // Table 19 is read when the OFD table is enabled or the format is 4; with neither, no read
        // of table 19 happens.
        bool readsOFDTable = false;
        for (const VelmoCall &c : world().calls(VelmoId::ReadTable))
            readsOFDTable |= c.input(VelmoId::TableNumber).toInt() == 19;
        QCOMPARE(readsOFDTable, ofdEnabled || ffd == 4);
    }

    // A chosen template fills the edits (a missing element empties its edit); the first row
    // brings back what was shown.
    void templateChosenAndUndone()
    {
        // This template has no tax office URL or marking server elements, so those edits are
        // emptied when it is chosen.
        writeFile(QDir(templates()).filePath(QStringLiteral("A.xml")),
                  "<?xml version=\"1.0\"?>\n<OFDParams><SenderEmail>t@x</SenderEmail><OFDName>Шаблон</OFDName>"
                  "<OFDServer>srv.t</OFDServer><OFDPort>9999</OFDPort></OFDParams>");
        Controller().RegParams.OFDEnabled = true;
        Controller().RegParams.FFD = 4;
        setTableValue(19, 5, QStringLiteral("km.kkt"));
        TfmOFDParams page;
        page.FormShow();
        // The typed name is lost: row 0 restores what FormShow showed, which is the device's name.
        page.edtOFDName->setText(QStringLiteral("typed"));
        page.cbTemplate->setCurrentIndex(1);
        QCOMPARE(page.edtOFDName->text(), QStringLiteral("Шаблон"));
        QCOMPARE(page.edtOFDServer->text(), QStringLiteral("srv.t"));
        QCOMPARE(page.edtOFDPort->text(), QStringLiteral("9999"));
        QCOMPARE(page.edtSenderEmail->text(), QStringLiteral("t@x"));
        QCOMPARE(page.edtServerKM->text(), QString());
        QCOMPARE(page.edtTaxOfficeURL->text(), QString());
        // Choosing the placeholder again brings back the device's server, port and marking server
        // and the default tax office URL.
        page.cbTemplate->setCurrentIndex(0);
        QCOMPARE(page.edtOFDName->text(), tableValue(18, 10).toString());
        QCOMPARE(page.edtOFDServer->text(), QStringLiteral("ofd.example"));
        QCOMPARE(page.edtOFDPort->text(), QStringLiteral("7777"));
        QCOMPARE(page.edtServerKM->text(), QStringLiteral("km.kkt"));
        QCOMPARE(page.edtTaxOfficeURL->text(), TfmOFDParams::DefTaxOfficeURL);
        QVERIFY(m_messages.isEmpty());
    }

    void templateRoundTrip()
    {
        Controller().RegParams.OFDEnabled = true;
        Controller().RegParams.FFD = 4;
        TfmOFDParams page;
        page.FormShow();
        fillGoodOFD(page);
        // The name holds XML special characters, so the round trip shows they are escaped on save
        // and restored on load.
        page.edtOFDName->setText(QStringLiteral("Оператор <&>"));
        const QString file = QDir(templates()).filePath(QStringLiteral("saved.xml"));
        page.SaveTemplate(file);
        const auto saved = LoadOFDTemplate(file);
        QVERIFY(saved);
        // Every edit is cleared, so each value after LoadTemplate must come from the file.
        for (QLineEdit *e : page.findChildren<QLineEdit *>())
            e->clear();
        page.LoadTemplate(file);
        QCOMPARE(page.edtOFDName->text(), QStringLiteral("Оператор <&>"));
        QCOMPARE(page.edtPortKM->text(), QStringLiteral("2102"));
        QCOMPARE(page.edtSenderEmail->text(), QStringLiteral("a@b"));
        QCOMPARE(saved->OFDServer, QStringLiteral("ofd.test"));
        // Shown again, the saved file is in the list.
        page.FormShow();
        QCOMPARE(page.cbTemplate->itemText(1), QStringLiteral("saved"));
    }

    // The buttons' dialogs start in the templates folder; a name without extension gets ".xml".
    void templateButtons()
    {
        TfmOFDParams page;
        page.FormShow();
        fillGoodOFD(page);
        ShownFileDialog shown;
        // The save dialog is answered with a bare name; the page adds ".xml" in the templates
        // folder.
        answerFileDialog(&page, QStringLiteral("mine"), &shown);
        page.btnSaveFile->click();
        QCOMPARE(shown.folder, templates());
        const QString file = QDir(templates()).filePath(QStringLiteral("mine.xml"));
        QVERIFY(QFileInfo::exists(file));
        page.edtOFDName->clear();
        shown = ShownFileDialog();
        // The open dialog is answered with the full path of the file just saved, and its name is
        // loaded back.
        answerFileDialog(&page, file, &shown);
        page.btnOpenFile->click();
        QCOMPARE(shown.folder, templates());
        QCOMPARE(page.edtOFDName->text(), QStringLiteral("Оператор"));
        QVERIFY(m_messages.isEmpty());
    }

    // A broken file or one of another kind changes nothing; the broken one says why.
    void malformedTemplate_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("error");
        // A file that is not well-formed leaves one message. A well-formed file with another root
        // is ignored without a message.
        QTest::newRow("not well-formed") << QByteArray("<OFDParams><OFDName>X</OFDName>") << true;
        QTest::newRow("other root") << QByteArray("<Other><OFDName>X</OFDName></Other>") << false;
    }

    void malformedTemplate()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, error);
        writeFile(QDir(templates()).filePath(QStringLiteral("bad.xml")), content);
        TfmOFDParams page;
        page.FormShow();
        page.edtOFDName->setText(QStringLiteral("kept"));
        // bad.xml is the only template, so row 1 selects it.
        page.cbTemplate->setCurrentIndex(1);
        QCOMPARE(page.edtOFDName->text(), QStringLiteral("kept"));
        // The tax office URL also stays at its default, so no edit is touched.
        QCOMPARE(page.edtTaxOfficeURL->text(), TfmOFDParams::DefTaxOfficeURL);
        QCOMPARE(m_messages.size(), error ? 1 : 0);
    }

    void ofdFields_data()
    {
        QTest::addColumn<bool>("ofdEnabled");
        QTest::addColumn<int>("ffd");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString empty;
        // Each row spoils one edit of the good set from fillGoodOFD. An empty message means Next
        // must pass.
        QTest::newRow("all good") << true << 4 << "edtOFDName" << "Оператор" << empty;
        QTest::newRow("no server") << true << 4 << "edtOFDServer" << empty << "Введите значение \"Сервер ОФД\"!";
        QTest::newRow("no port") << true << 4 << "edtOFDPort" << empty << "Введите значение \"Порт сервера ОФД\"!";
        QTest::newRow("port not a number") << true << 4 << "edtOFDPort" << "21x"
                                           << "Некорректное значение в поле\r\n\"Порт сервера ОФД\"";
        // Without the OFD table, the server and port are not checked at all, even a port with a
        // letter.
        QTest::newRow("no OFD table: no server needed") << false << 4 << "edtOFDServer" << empty << empty;
        QTest::newRow("no OFD table: port ignored") << false << 4 << "edtOFDPort" << "21x" << empty;
        QTest::newRow("no name") << true << 4 << "edtOFDName" << empty << "Введите значение \"Имя ОФД\"!";
        QTest::newRow("no URL") << true << 4 << "edtOFDUrl" << empty << "Введите значение \"URL ОФД\"!";
        QTest::newRow("no INN") << true << 4 << "edtINNOFD" << empty << "Введите значение \"ИНН ОФД\"!";
        QTest::newRow("no tax URL") << true << 4 << "edtTaxOfficeURL" << empty << "Введите значение \"URL налог. органа\"!";
        QTest::newRow("no KM server") << true << 4 << "edtServerKM" << empty << "Введите значение \"Сервер KM\"!";
        QTest::newRow("no KM port") << true << 4 << "edtPortKM" << empty << "Введите значение \"Порт сервера KM\"!";
        // Under format 2, the marking server is not required.
        QTest::newRow("1.05: no KM server needed") << true << 2 << "edtServerKM" << empty << empty;
        QTest::newRow("no e-mail") << true << 4 << "edtSenderEmail" << empty << "Введите значение \"E-mail отправителя\"!";
        // The e-mail needs an '@' that is neither the first nor the last character.
        QTest::newRow("e-mail @ first") << true << 4 << "edtSenderEmail" << "@ab" << "Введен некорректный E-mail отправителя";
        QTest::newRow("e-mail @ last") << true << 4 << "edtSenderEmail" << "ab@" << "Введен некорректный E-mail отправителя";
        QTest::newRow("e-mail without @") << true << 4 << "edtSenderEmail" << "ab" << "Введен некорректный E-mail отправителя";
        // A wrong check digit and a letter give different messages; blanks around a good number
        // are accepted.
        QTest::newRow("INN check digit") << true << 4 << "edtINNOFD" << "7707083894" << "ИНН ОФД не валидный!";
        QTest::newRow("INN blanks trimmed") << true << 4 << "edtINNOFD" << " 7707083893 " << empty;
        QTest::newRow("INN letters") << true << 4 << "edtINNOFD" << "77070838x3" << "Ошибка в ИНН ОФД";
    }

    // A failed check stores nothing; a good page stores the nine values and writes nothing.
    void ofdFields()
    {
        QFETCH(bool, ofdEnabled);
        QFETCH(int, ffd);
        QFETCH(QString, edit);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TRegParams &P = Controller().RegParams;
        P.OFDEnabled = ofdEnabled;
        P.FFD = ffd;
        TfmOFDParams page;
        page.FormShow();
        fillGoodOFD(page);
        // The edit is found by object name, so the names in the data rows must match the page's
        // widgets.
        page.findChild<QLineEdit *>(edit)->setText(value);
        world().clearLog();
        QCOMPARE(nextError(page), message);
        // In no row does the page write to the device's tables.
        QVERIFY(!world().callNames().contains(QStringLiteral("WriteTable")));
        if (!message.isEmpty()) {
            QVERIFY(P.OFDName.isEmpty());
            QVERIFY(P.OFDServer.isEmpty());
            QVERIFY(!Controller().NextPageClass);
            return;
        }
        QCOMPARE(nextClass(), QStringLiteral("TfmUserParams"));
        QCOMPARE(P.OFDName, page.edtOFDName->text());
        // Without the OFD table, the stored port is 0 whatever the edit holds.
        QCOMPARE(P.OFDPort, ofdEnabled ? 21101 : 0);
        QCOMPARE(P.OFDINN, page.edtINNOFD->text());
        QCOMPARE(P.ServerKM, page.edtServerKM->text());
        QCOMPARE(P.PortKM, 2102);
        QCOMPARE(P.SenderEmail, QStringLiteral("a@b"));
        QCOMPARE(P.TaxOfficeURL, TfmOFDParams::DefTaxOfficeURL);
    }

    void taxOfficeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("OK") << int(QMessageBox::Ok) << QString();
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "Исправьте URL налогового органа";
    }

    void taxOfficeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, message);
        TfmOFDParams page;
        page.FormShow();
        fillGoodOFD(page);
        // Any URL other than the default raises the question, with Cancel as its default button.
        page.edtTaxOfficeURL->setText(QStringLiteral("nalog.test"));
        Shown shown;
        answerMessageBox(&page, QMessageBox::StandardButton(answer), &shown);
        QCOMPARE(nextError(page), message);
        QCOMPARE(shown.title, QStringLiteral("Внимание!"));
        QCOMPARE(shown.text, QStringLiteral("URL налогового органа отличается от \n\"www.nalog.gov.ru\"\nПродолжить?"));
        QCOMPARE(shown.defaultButton, QMessageBox::Cancel);
        // The URL is stored only when the answer is OK; Cancel leaves it empty and keeps the page
        // with its message.
        QCOMPARE(Controller().RegParams.TaxOfficeURL, message.isEmpty() ? QStringLiteral("nalog.test") : QString());
    }

    // The OFD connection job has no registration to carry the operator's server to the device.
    void ofdJobWritesTheServer()
    {
        // In the OFD setting job, Next writes the server and port to table 19 fields 1 and 2,
        // disconnects, and goes on to TfmSelectNetType.
        Controller().IsOFDSettingMode = true;
        Controller().RegParams.OFDEnabled = true;
        TfmOFDParams page;
        page.FormShow();
        fillGoodOFD(page);
        world().clearLog();
        QCOMPARE(nextError(page), QString());
        QCOMPARE(nextClass(), QStringLiteral("TfmSelectNetType"));
        QCOMPARE(tableValue(19, 1).toString(), QStringLiteral("ofd.test"));
        QCOMPARE(tableValue(19, 2).toInt(), 21101);
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }

    // A value the device's field cannot hold stops the job before its first write: the server
    // and port, written first, stay as the device had them.
    void ofdJobWritesAllOrNothing()
    {
        Controller().IsOFDSettingMode = true;
        Controller().RegParams.OFDEnabled = true;
        Controller().RegParams.FFD = 4;
        // Field 4 of table 19 is limited to 10 characters. "km.example.test" has 15, so the check
        // fails before any write.
        device([](EmulatedDevice &d) { d.tables[19].fields[4].size = 10; });
        TfmOFDParams page;
        page.FormShow();
        fillGoodOFD(page);
        page.edtServerKM->setText(QStringLiteral("km.example.test"));
        world().clearLog();
        QCOMPARE(nextError(page), QStringLiteral("Текст в поле \"Сервер КМ\" длиннее 10 символов\nВ ККТ ничего не записано."));
        // Not even the server and port, which come before field 4, are written.
        QVERIFY(world().calls(VelmoId::WriteTable).isEmpty());
        QCOMPARE(tableValue(19, 1).toString(), QStringLiteral("ofd.example"));
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }

    // ---- place of installation ----

    void userShown()
    {
        // Device table 18 fields 7, 8, 9 and 14 hold the user, cashier, address and place of
        // payment.
        setTableValue(18, 7, QStringLiteral("ООО Ромашка"));
        setTableValue(18, 8, QStringLiteral("Кассир Иванов"));
        setTableValue(18, 9, QStringLiteral("Москва"));
        setTableValue(18, 14, QStringLiteral("Магазин"));
        // RegParams' cashier wins over the device's field 8, and RegParams' e-mail fills its edit.
        Controller().RegParams.Cashier = QStringLiteral("Петров");
        Controller().RegParams.SenderEmail = QStringLiteral("me@here");
        TfmUserParams page;
        // FormShow does not overwrite the cashier INN edit.
        page.edtCashierINN->setText(QStringLiteral("kept"));
        page.FormShow();
        QCOMPARE(page.edtUser->text(), QStringLiteral("ООО Ромашка"));
        QCOMPARE(page.edtOperator->text(), QStringLiteral("Петров"));
        QCOMPARE(page.edtAddress->text(), QStringLiteral("Москва"));
        QCOMPARE(page.edtPaymentPlace->text(), QStringLiteral("Магазин"));
        QCOMPARE(page.edtSenderEmail->text(), QStringLiteral("me@here"));
        QCOMPARE(page.edtCashierINN->text(), QStringLiteral("kept"));
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
    }

    void userFields_data()
    {
        QTest::addColumn<int>("ffd");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("cashierINN");
        QTest::addColumn<int>("answer"); // to the question on the place, when asked
        QTest::addColumn<QString>("message");
        // An answer of 0 means no question is expected in that row.
        const int none = 0;
        const int ok = QMessageBox::Ok;
        const int cancel = QMessageBox::Cancel;
        const QString empty;
        QTest::newRow("all given") << 4 << "Москва" << "Магазин" << "a@b" << "" << none << empty;
        // An address with no place asks a question; a place with no address is refused; with
        // neither, the page passes without asking.
        QTest::newRow("neither address nor place") << 4 << "" << "" << "a@b" << "" << none << empty;
        QTest::newRow("place only") << 4 << "" << "Магазин" << "a@b" << "" << none
                                    << "Введите значение \"Адрес организации\"!";
        QTest::newRow("no place, OK") << 4 << "Москва" << "" << "a@b" << "" << ok << empty;
        QTest::newRow("no place, Cancel") << 2 << "Москва" << "" << "a@b" << "" << cancel
                                          << "Введите значение \"Место расчетов\"!";
        QTest::newRow("no e-mail") << 4 << "Москва" << "Магазин" << "" << "" << none
                                   << "Введите значение \"E-mail отправителя\"!";
        QTest::newRow("bad e-mail") << 2 << "Москва" << "Магазин" << "ab@" << "" << none
                                    << "Введен некорректный E-mail отправителя";
        QTest::newRow("good cashier INN") << 4 << "Москва" << "Магазин" << "a@b" << "500100732259" << none << empty;
        QTest::newRow("bad cashier INN") << 4 << "Москва" << "Магазин" << "a@b" << "500100732258" << none
                                         << "Введен невалидный \"ИНН кассира\" !";
        QTest::newRow("cashier INN letters") << 4 << "Москва" << "Магазин" << "a@b" << "50010073225x" << none
                                             << "Введен невалидный \"ИНН кассира\" !";
    }

    void userFields()
    {
        QFETCH(int, ffd);
        QFETCH(QString, address);
        QFETCH(QString, place);
        QFETCH(QString, email);
        QFETCH(QString, cashierINN);
        QFETCH(int, answer);
        QFETCH(QString, message);
        Controller().RegParams.FFD = ffd;
        TfmUserParams page;
        page.FormShow();
        page.edtUser->setText(QStringLiteral("ООО Ромашка"));
        page.edtOperator->setText(QStringLiteral("Иванов"));
        page.edtAddress->setText(address);
        page.edtPaymentPlace->setText(place);
        page.edtSenderEmail->setText(email);
        page.edtCashierINN->setText(cashierINN);
        Shown shown;
        // Where no question is expected, one that comes anyway is cancelled and fails the row.
        answerMessageBox(&page, answer ? QMessageBox::StandardButton(answer) : QMessageBox::Cancel, &shown);
        QCOMPARE(nextError(page), message);
        // The question appears only in the rows that expect it.
        QCOMPARE(shown.seen, answer != 0);
        if (answer) {
            QCOMPARE(shown.title, QStringLiteral("Внимание"));
            QCOMPARE(shown.text, QStringLiteral("Не введено место расчета\nПродолжить?\n"));
        }
        const TRegParams &P = Controller().RegParams;
        if (!message.isEmpty()) {
            // A refused Next stores nothing, which User being empty shows.
            QVERIFY(P.User.isEmpty());
            QVERIFY(!Controller().NextPageClass);
            return;
        }
        QCOMPARE(P.User, QStringLiteral("ООО Ромашка"));
        QCOMPARE(P.Cashier, QStringLiteral("Иванов"));
        QCOMPARE(P.Address, address);
        QCOMPARE(P.PayPlace, place);
        QCOMPARE(P.SenderEmail, email);
        QCOMPARE(P.CashierINN, cashierINN);
        // A good Next lets the driver go and names the taxpayer number page.
        QCOMPARE(world().callNames().last(), QStringLiteral("Disconnect"));
        QCOMPARE(nextClass(), QStringLiteral("TfmINN"));
    }

    // ---- taxpayer and registration number ----

    void innShown_data()
    {
        QTest::addColumn<bool>("firstTime");
        QTest::addColumn<bool>("newFN");
        QTest::newRow("registration") << true << true;
        QTest::newRow("new storage") << false << true;
        QTest::newRow("same storage") << false << false;
    }

    void innShown()
    {
        QFETCH(bool, firstTime);
        QFETCH(bool, newFN);
        // The registration in force, as the storage's table shows it.
        device([](EmulatedDevice &d) {
            // The stored values are padded with blanks, and the page shows them trimmed.
            d.fn.documents[1].inn = QStringLiteral("7707083893  ");
            d.fn.documents[1].rnm = QStringLiteral(" 0000000001012345");
        });
        Controller().RegParams.FirstTime = firstTime;
        Controller().RegParams.NewFN = newFN;
        TfmINN page;
        page.edtINN->setText(QStringLiteral("1"));
        page.FormShow();
        // The fields can be edited on first registration or with a new storage. The text is read
        // from the device except on first registration.
        const bool editable = firstTime || newFN;
        QCOMPARE(page.lblInfo->isVisibleTo(&page), !editable);
        QCOMPARE(page.edtINN->isEnabled(), editable);
        QCOMPARE(page.edtRNM->isEnabled(), editable);
        // On first registration, the "1" typed before FormShow is cleared and no table is read.
        QCOMPARE(page.edtINN->text(), firstTime ? QString() : GoodINN);
        QCOMPARE(page.edtRNM->text(), firstTime ? QString() : QStringLiteral("0000000001012345"));
        QCOMPARE(world().callNames().contains(QStringLiteral("ReadTable")), !firstTime);
    }

    // A page taken down while its number field has the focus: the field is judged once more as the
    // focus leaves it, by a rule that must not reach into the page already gone (the sanitizers
    // see it).
    void pageGoesWithTheNumberFocused()
    {
        auto page = std::make_unique<TfmINN>(nullptr);
        page->show();
        QApplication::setActiveWindow(page.get());
        page->edtINN->setFocus();
        // The focus change on a shown window may not be immediate, so the test waits for it before
        // typing.
        QVERIFY(QTest::qWaitFor([&] { return page->edtINN->hasFocus(); }));
        QTest::keyClicks(page->edtINN, QStringLiteral("12"));
        // Destroying the page here sends the field its focus-out check while the page is being
        // deleted.
        page.reset();
    }

    // Digits only, as many as the owner's kind has; a number the device holds is shown whole.
    void innKeys_data()
    {
        QTest::addColumn<bool>("yur");
        QTest::addColumn<QString>("left");
        // The typed text's digits are 123456789012345; an organisation keeps the first 10 and an
        // entrepreneur the first 12.
        QTest::newRow("organisation") << true << "1234567890";
        QTest::newRow("entrepreneur") << false << "123456789012";
    }

    void innKeys()
    {
        QFETCH(bool, yur);
        QFETCH(QString, left);
        Controller().Yur = yur;
        Controller().RegParams.FirstTime = false;
        Controller().RegParams.NewFN = true;
        // A 12-digit number from the device is shown whole even for an organisation, whose typed
        // limit is 10.
        device([](EmulatedDevice &d) { d.fn.documents[1].inn = QStringLiteral("500100732259"); });
        TfmINN page;
        page.show();
        page.FormShow();
        QCOMPARE(page.edtINN->text(), QStringLiteral("500100732259"));
        page.edtINN->clear();
        QTest::keyClicks(page.edtINN, QStringLiteral("12a 34567-89012345"));
        QCOMPARE(page.edtINN->text(), left);
        QTest::keyClick(page.edtINN, Qt::Key_Backspace);
        QCOMPARE(page.edtINN->text(), left.chopped(1));
        page.edtRNM->clear();
        QTest::keyClicks(page.edtRNM, QStringLiteral("00x01"));
        // The registration number field also accepts digits only: "00x01" becomes "0001".
        QCOMPARE(page.edtRNM->text(), QStringLiteral("0001"));
    }

    // A paste is held to what typing is: a number that would pass the field's length, or a text
    // with other characters than digits, is refused whole (the field keeps what it had), one
    // that fits is taken at the cursor. A number the device holds beyond the owner's length stays
    // and can be shortened, but not lengthened.
    void innPaste_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        // The registration number holds up to 20 digits, with what the field already has counted.
        // 10 plus 11 is refused, and 10 plus 10 is taken. Any letter or blank in the pasted text
        // refuses the whole paste.
        QTest::newRow("RNM, 21 digits") << "edtRNM" << "" << "123456789012345678901" << "";
        QTest::newRow("RNM, 20 digits") << "edtRNM" << "" << "12345678901234567890" << "12345678901234567890";
        QTest::newRow("RNM, one past with what it had") << "edtRNM" << "1234567890" << "12345678901" << "1234567890";
        QTest::newRow("RNM, up to the limit") << "edtRNM" << "1234567890" << "1234567890" << "12345678901234567890";
        QTest::newRow("RNM, a letter") << "edtRNM" << "12" << "3x4" << "12";
        QTest::newRow("RNM, blanks") << "edtRNM" << "" << " 0000000001012345" << "";
        QTest::newRow("INN of an organisation, 12 digits") << "edtINN" << "" << "500100732259" << "";
        QTest::newRow("INN of an organisation, 10 digits") << "edtINN" << "" << GoodINN << GoodINN;
    }

    void innPaste()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        Controller().Yur = true;
        Controller().RegParams.FirstTime = true;
        TfmINN page;
        page.show();
        page.FormShow();
        auto *edit = page.findChild<QLineEdit *>(field);
        edit->setFocus();
        // The earlier digits are typed first, so the paste lands at the cursor, which is at the
        // end.
        QTest::keyClicks(edit, before);
        pasteKey(edit, pasted);
        QCOMPARE(edit->text(), after);
    }

    void innFromDeviceKeptWhole()
    {
        Controller().Yur = true;
        Controller().RegParams.NewFN = true;
        // The device's 12-digit number stays whole for an organisation, whose limit is 10 digits.
        device([](EmulatedDevice &d) { d.fn.documents[1].inn = QStringLiteral("500100732259"); });
        TfmINN page;
        page.show();
        page.FormShow();
        QCOMPARE(page.edtINN->text(), QStringLiteral("500100732259"));
        // The cursor moves to the end without selecting, so typing appends.
        page.edtINN->end(false);
        QTest::keyClicks(page.edtINN, QStringLiteral("7"));
        // At 12 digits, beyond the 10 allowed, an extra digit is refused.
        QCOMPARE(page.edtINN->text(), QStringLiteral("500100732259"));
        QTest::keyClick(page.edtINN, Qt::Key_Backspace);
        // Backspace still shortens the number.
        QCOMPARE(page.edtINN->text(), QStringLiteral("50010073225"));
        pasteKey(page.edtINN, QStringLiteral("9"));
        // At 11 digits, still beyond the limit, a pasted digit is refused too.
        QCOMPARE(page.edtINN->text(), QStringLiteral("50010073225"));
    }

    void innNext_data()
    {
        QTest::addColumn<QString>("inn");
        QTest::addColumn<QString>("rnm"); // "calc": the number that fits
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("fits") << GoodINN << "calc" << 0 << QString();
        QTest::newRow("bad INN") << "7707083894" << "calc" << 0 << "Введен некорректный ИНН!";
        QTest::newRow("short INN") << "770708389" << "calc" << 0 << "Введен некорректный ИНН!";
        QTest::newRow("no RNM") << GoodINN << "" << 0 << "Введите РНМ!";
        // A registration number that does not fit this device asks a question. OK keeps it and
        // Cancel aborts; a number of 21 digits is refused before any question.
        QTest::newRow("RNM not fitting, OK") << GoodINN << "0000000001000000" << int(QMessageBox::Ok) << QString();
        QTest::newRow("RNM not fitting, Cancel") << GoodINN << "0000000001000000" << int(QMessageBox::Cancel) << Aborted;
        // No question can let a number through that the device cannot take.
        QTest::newRow("RNM of 21 digits") << GoodINN << "000000000101234500000" << 0
                                          << "В поле \"РНМ\" должно быть от 1 до 20 цифр";
    }

    void innNext()
    {
        QFETCH(QString, inn);
        QFETCH(QString, rnm);
        QFETCH(int, answer);
        QFETCH(QString, message);
        Controller().RegParams.FirstTime = true;
        TfmINN page;
        page.FormShow();
        if (rnm == QLatin1String("calc"))
            rnm = CalcRNM(QStringLiteral("1"), inn, QStringLiteral("0000000000001234"));
        page.edtINN->setText(inn);
        page.edtRNM->setText(rnm);
        Shown shown;
        // Where no question is expected, one that comes anyway is cancelled and fails the row.
        answerMessageBox(&page, answer ? QMessageBox::StandardButton(answer) : QMessageBox::Cancel, &shown);
        QCOMPARE(nextError(page), message);
        QCOMPARE(shown.seen, answer != 0);
        if (answer) {
            QCOMPARE(shown.title, QStringLiteral("Внимание!"));
            QCOMPARE(shown.text, QStringLiteral("Введен некорректный РНМ для данной ККТ\nВсе равно продолжить?"));
            // The fit check reads the device serial and lets the driver go before asking.
            QCOMPARE(world().callNames(), QStringList({"ReadSerialNumber", "Disconnect"}));
        }
        const TRegParams &P = Controller().RegParams;
        if (!message.isEmpty()) {
            // A refused Next stores neither the INN nor the registration number.
            QVERIFY(P.INN.isEmpty());
            QVERIFY(P.RNM.isEmpty());
            QVERIFY(!Controller().NextPageClass);
            return;
        }
        QCOMPARE(P.INN, inn);
        QCOMPARE(P.RNM, rnm);
        QCOMPARE(nextClass(), QStringLiteral("TfmWorkMode"));
    }
};

QTEST_MAIN(WizardRegPagesTest)
#include "tst_wizardregpages.moc"
