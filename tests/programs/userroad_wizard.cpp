// The wizard as the user of tst_userroad runs it: a program of its own in the test's home, on the
// user's emulated cash register kept in its state file, that walks one job through its window as
// the user clicks through it. The job is the first argument (UserRoad.h), a registration's number
// the second (the number the user was given for the device); the program ends with 0
// when the job went through, printing what the wizard showed of a registration, and with 1 and
// the reason on the error channel otherwise.

#include "ComportUtils.h"
#include "ExceptionGuard.h"
#include "UserRoad.h"
#include "VelmoEmulator.h"
#include "WizardApp.h"
#include "WizardRoad.h"
#include "fmuMain.h"
#include "fmuReasonCodes.h"

#include <QTemporaryDir>

#include <cstdio>

namespace {

class UserWizard : public WizardRoadTest
{
public:
    int run(const QString &job, const QString &rnm)
    {
        QTemporaryDir sysfs; // no serial port of the machine
        TSerialPorts::SetSysClassFolder(sysfs.path());
        TTCPDeviceSearch::SetListenAddress(QHostAddress::LocalHost, 0);
        setExceptionDisplay([this](const QString &message) { m_messages << message; });
        VelmoWorld::instance().attachUserStateFile();
        TfmMain w;
        fmReasonCodes = new TfmReasonCodes(&w);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return fail("the window was not shown");
        if (job == UserRoad::Register) {
            Entered e;
            e.inn = UserRoad::Inn;
            e.address = UserRoad::Address;
            e.tax = UserRoad::TaxSystems;
            e.mode = UserRoad::WorkModes;
            e.ofdServer = UserRoad::OFDServer;
            e.ofdPort = UserRoad::OFDPort;
            e.ofdName = UserRoad::OFDName;
            e.innOFD = UserRoad::InnOFD;
            e.user = UserRoad::User;
            e.cashier = UserRoad::Cashier;
            e.place = UserRoad::Place;
            e.rnm = rnm;
            if (!registrationJob(w, Registration, e))
                return fail("registration");
            std::printf("%s\n", qPrintable(m_report));
        } else if (job == UserRoad::Network) {
            if (!networkJob(w))
                return fail("network");
        } else if (job == UserRoad::CloseArchive) {
            if (!closeArchiveJob(w))
                return fail("closing the archive");
        } else {
            return fail("no such job");
        }
        return m_messages.isEmpty() ? 0 : fail("messages");
    }

private:
    int fail(const char *what)
    {
        std::fprintf(stderr, "%s: %s\n", what, qPrintable(m_messages.join(QStringLiteral(" | "))));
        return 1;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    TWizardApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    return UserWizard().run(arguments.value(1), arguments.value(2));
}
