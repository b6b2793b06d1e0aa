// A station that runs one status command on an order and nothing else, for the tests that kill
// it at a step of the command (SIGKILL while the cash server holds a request) and then let the
// reconciler settle what it left. Dialogs are answered as a dispatcher would: the forwarder
// already set, the departure or return a few minutes after the order's time, the archive
// proposal, status 2 in "Change of order status".
//
//   killstation DATABASE CASH_ADDRESS PROGRAM_DIR COMMAND ORDER_ID
//   COMMAND: produce | send | made | archive | change
// The database password comes from ISC_PASSWORD. Prints "done" (or the error) and exits.

#include "cashserver/vx7client.h"
#include "cashserver/vx7transport.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "workflow/departures.h"
#include "workflow/forwarders.h"
#include "workflow/statuscommands.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class Departure final : public DepartureDialog {
public:
    bool run(const DepartureSetup&, const std::function<bool(const QDate&, const QString&)>& accept) override
    {
        // The time it is now, as a dispatcher types it (a time later than now asks to be kept).
        return accept(QDate::currentDate(), QTime::currentTime().toString(QStringLiteral("hh:mm")))
            || accept(QDate::currentDate(), QTime::currentTime().addSecs(120).toString(QStringLiteral("hh:mm")))
            || accept(QDate::currentDate(), QStringLiteral("23:59"));
    }
};

class Archive final : public ToArchiveDialog {
public:
    std::optional<ArchiveEntry> ShowToArchive(const ArchiveProposal& proposal) override
    {
        const QDateTime at = proposal.proposed.isValid() ? proposal.proposed.addSecs(600) : QDateTime::currentDateTime();
        return ArchiveEntry { at, true };
    }
};

class StatusChoice final : public ChangeStatusDialog {
public:
    std::optional<int> ChooseStatus(const QStringList&, int, const QString&) override { return 1; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6) {
        std::fprintf(stderr, "usage: killstation DATABASE CASH_ADDRESS PROGRAM_DIR COMMAND ORDER_ID\n");
        return 2;
    }
    Shared shared;
    shared.ProgramFile = a[3] + QStringLiteral("/Qorvel");
    shared.ProgramDir = a[3];
    shared.stDBServer = a[1];
    shared.DBUserName = QStringLiteral("SYSDBA");
    shared.DBPassword = qEnvironmentVariable("ISC_PASSWORD");
    shared.stDefCharSet = QStringLiteral("WIN1251");
    shared.VXServerAddress = a[2];
    SystemClock clock;
    ScriptedUi ui;
    TDM dm(shared, ui);
    try {
        dm.Create();
        // The answer waits as long as the test holds it: the station is killed meanwhile.
        VX7Client cash(shared, std::make_unique<HttpVX7Transport>(5000, 600000));
        Station station { shared, ui, clock, &dm, &cash };
        cash.ReadEmployees(-1, shared.Employees);
        shared.ForwarderRoles = QStringList { QStringLiteral("5") };
        shared.Rights = QStringList { QStringLiteral("920"), QStringLiteral("480") };
        shared.StatusNames = QStringList { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7") };
        shared.OperatorID = 1001;
        shared.PeriodFrom = QDateTime::currentDateTime().addDays(-30);
        shared.PeriodTo = QDateTime::currentDateTime().addDays(30);
        shared.RefreshAllowed = true;
        TOrderList list(station);
        Departure departure;
        Archive archive;
        StatusChoice status;
        StatusWindows windows;
        windows.forwarders = ForwarderWindows { nullptr, &departure, nullptr };
        windows.toArchive = &archive;
        windows.changeStatus = &status;
        StatusCommands commands(station, list, windows);
        list.RefreshOrderList();
        if (!dm.cdsOrders.locate(QStringLiteral("ORDER_ID"), a[5].toLongLong())) {
            std::fprintf(stderr, "no order %s\n", qPrintable(a[5]));
            return 1;
        }
        const QString command = a[4];
        if (command == QLatin1String("produce"))
            commands.OrderProduceSIClick();
        else if (command == QLatin1String("send"))
            commands.OrderSendSIClick();
        else if (command == QLatin1String("made"))
            commands.OrderDoneSIClick();
        else if (command == QLatin1String("archive"))
            commands.OrderToArchiveSIClick();
        else if (command == QLatin1String("change"))
            commands.ChangeBSItemClick();
        else
            return 2;
    } catch (const StationError& e) {
        std::printf("error: %s\n", qPrintable(e.message()));
        return 1;
    }
    for (const QString& shown : ui.errors())
        std::printf("shown: %s\n", qPrintable(shown));
    std::printf("done\n");
    return 0;
}
