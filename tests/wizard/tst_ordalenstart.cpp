// The wizard as it starts: its own application object (exception guard, language, title) and
// its window with the place kept between runs. The language is read once per process: CTest
// runs this program once in Russian and once in English (ORDALEN_TEST_LANGUAGE=EN).

#include "DriverTest.h"
#include "FittedWindow.h"
#include "LangUtils.h"
#include "Registry.h"
#include "TempHome.h"
#include "VelmoEmulator.h"
#include "VelmoSearchDevice.h"
#include "VersionInfo.h"
#include "WheelTurn.h"
#include "WizardApp.h"
#include "WizardTestMain.h"
#include "fmuMain.h"
#include "fmuSearchDevice.h"
#include "untUtils2.h"

#include <QDir>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class WizardStartTest : public QObject
{
    Q_OBJECT
    QStringList m_messages;

    bool english() const { return GetLanguage() == QLatin1String("EN"); }
    QString text(const char *russian, const char *englishText) const
    {
        return english() ? QString::fromUtf8(englishText) : QString::fromUtf8(russian);
    }

    // Throws from inside the event loop's delivery.
    class Thrower : public QObject
    {
    public:
        std::function<void()> raise;
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::User)
                raise();
            return QObject::event(e);
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(GetLanguage().toUtf8(), qEnvironmentVariable("ORDALEN_TEST_LANGUAGE", QStringLiteral("RU")).toUtf8());
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
    }

    void init() { m_messages.clear(); }

    // Qt's own buttons speak the wizard's language too.
    void standardButtonsInTheLanguage()
    {
        QMessageBox box(QMessageBox::Warning, "t", "?", QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), text("Отмена", "Cancel"));
        QCOMPARE(box.button(QMessageBox::Yes)->text(), text("&Да", "&Yes"));
        QCOMPARE(box.button(QMessageBox::No)->text(), text("&Нет", "&No"));
    }

    // From the start, a wheel turn over a box without the focus scrolls the box's scroll area
    // (the reason codes dialog's list) instead of changing the box.
    void wheelOverABoxWithoutFocusScrolls()
    {
        QScrollArea area;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *edit = new QLineEdit; // where the focus is
        layout->addWidget(edit);
        auto *box = new QComboBox;
        box->addItems({"a", "b", "c"});
        layout->addWidget(box);
        layout->addSpacing(1000);
        area.setWidget(content);
        area.resize(200, 200);
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        edit->setFocus();
        turnWheel(box, -120);
        QCOMPARE(box->currentIndex(), 0);
        QVERIFY(area.verticalScrollBar()->value() > 0);
    }

    void applicationObject()
    {
        QVERIFY(qobject_cast<TWizardApplication *>(QCoreApplication::instance()));
        QCOMPARE(QGuiApplication::applicationDisplayName(),
                 text("Мастер фискализации ККТ", "Cash register fiscalization wizard"));
    }

    // Dates, times and numbers follow the wizard's language, not the system's locale (CTest
    // starts each run on a system of the other language).
    void localeOfTheLanguage()
    {
        const QLocale language = LanguageLocale(GetLanguage());
        QVERIFY(QLocale::system().language() != language.language());
        QCOMPARE(QLocale(), language);
    }

    // An exception escaping an event handler is shown, in the run's language, and the program
    // goes on.
    void exceptionGuard()
    {
        Thrower thrower;
        thrower.raise = [] { throw Exception(QStringLiteral("boom")); };
        QEvent first(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &first);
        thrower.raise = [] { throw 42; };
        QEvent second(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &second);
        thrower.raise = [] { throw EAbort(); };
        QEvent third(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &third);
        QCOMPARE(m_messages, QStringList({QStringLiteral("boom"), text("Неизвестная ошибка", "Unknown error")}));
    }

    // The window opens at its designed size (grown to fit its largest page) with the start page,
    // its caption and header in the run's language.
    void mainWindow()
    {
        TfmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QGuiApplication::applicationDisplayName() + QLatin1Char(' ') + GetModuleVersion()
                                      + QStringLiteral(" (64-bit)"));
        QCOMPARE(w.lblHeader->text(), text("Подключите устройство", "Connect the device"));
        QCOMPARE(w.btnNext->text(), text("Далее >", "Next >"));
        QCOMPARE(w.size(), fittedWindowSize(w));
        QVERIFY(m_messages.isEmpty());
    }

    // A device found on a serial port is listed by the name the driver gives it, in the run's
    // language, with its serial number under the run's label.
    void searchRow()
    {
        DriverTest::world().clear();
        DriverTest::world().addDevice(EmulatedDevice::standard(
            QStringLiteral("A"), {VelmoEndpoint::serial(4, TVelmoBaudrate::BaudrateToCode(4800))}));
        TVelmoSearchDevice search;
        search.SetParams({4, 0, 300});
        search.Search();
        search.WaitFor();
        const TSearchState state = search.GetState();
        QVERIFY(state.Finished && state.Succeded);
        QVERIFY(!search.GetSerial().isEmpty());
        QCOMPARE(search.GetName(), text("ККТ (эмулятор)", "Cash register (emulator)"));
        QCOMPARE(state.Text, QStringLiteral("%1, COM4, 4800, %2 %3")
                                 .arg(search.GetName(), text("ЗН:", "SN:"), search.GetSerial()));
        // The list it goes into is headed in the program's language.
        TfmSearchDevice page;
        QCOMPARE(page.lvDevices->headerItem()->text(0), text("Устройство", "Device"));
    }

    // The window comes back where it was left; a place on no screen is brought back to one.
    void placeKeptBetweenRuns()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect left(available.topLeft() + QPoint(40, 30), QSize(800, 500));
        {
            TfmMain w;
            w.setGeometry(QRect(w.pos(), left.size()));
            w.move(left.topLeft());
        }
        {
            TfmMain w;
            QCOMPARE(QRect(w.pos(), w.size()), left);
            w.move(available.right() + 5000, available.bottom() + 5000);
        }
        TfmMain w;
        QVERIFY(available.contains(QRect(w.pos(), w.size())));
        QCOMPARE(w.size(), left.size());

        TRegistry reg;
        QVERIFY(reg.OpenKey(WizardRegKey, true));
        reg.WriteString(QStringLiteral("MPWidth"), QStringLiteral("wide"));
        reg.WriteInteger(QStringLiteral("MPHeigth"), 400);
        reg.CloseKey();
        TfmMain typed;
        QCOMPARE(typed.size(), QSize(TfmMain::DesignedWidth, 400));
        QVERIFY(m_messages.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    return RunWizardTest<WizardStartTest>(argc, argv);
}

#include "tst_ordalenstart.moc"
