// The cost of the order journal on a Send: the station's Send (payment, forwarder, status, with
// its departure row and list refresh) on an embedded demo database with the journal, against
// the same Send on a copy without the journal table (the station then writes no entry); both
// against the cash-server simulator on loopback. Sends alternate between the two, the order is
// put back between sends (not timed); the ratio is of the medians.
// Last line: "journal_overhead ratio R limit 1.15".

#include "cashserver/vx7client.h"
#include "cashserver/vx7transport.h"
#include "core/clock.h"
#include "core/scriptedui.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/orderlist.h"
#include "db/tdm.h"
#include "simserver.h"
#include "workflow/departures.h"
#include "workflow/statuscommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// send() puts back both this order in the database and the simulator's order with visit 100, so
// the two must name the same order.
constexpr qint64 Order = 100001001; // visit 100, ident 1001 of the demo
// The number of timed sends per side, after three warm-up sends. main also needs at least this
// many journal entries with STATE = 1.
constexpr int Sends = 60;
constexpr double Limit = 1.15;

// This departure dialog accepts at once with today and "23:59", so the Send's departure step runs
// without a user and the timing holds no waiting.
class Departure final : public DepartureDialog {
public:
    bool run(const DepartureSetup&, const std::function<bool(const QDate&, const QString&)>& accept) override
    {
        return accept(QDate::currentDate(), QStringLiteral("23:59"));
    }
};

// One station on its own database, the simulator shared.
struct Side {
    Shared shared;
    SystemClock clock;
    ScriptedUi ui;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<Station> station;
    std::unique_ptr<TOrderList> list;
    Departure departure;
    std::unique_ptr<StatusCommands> commands;
    std::vector<double> ms;

    // The day query below runs on dm->connMain, so it has to come after dm->Create(). The list and
    // the commands are built last, from the finished station.
    Side(const QString& database, const QString& programDir, const QString& sim)
    {
        shared.ProgramFile = programDir + QStringLiteral("/Qorvel");
        shared.ProgramDir = programDir;
        shared.stDBServer = database;
        shared.DBUserName = QStringLiteral("SYSDBA");
        shared.stDefCharSet = QStringLiteral("WIN1251");
        shared.VXServerAddress = sim;
        dm = std::make_unique<TDM>(shared, ui);
        dm->Create();
        cash = std::make_unique<VX7Client>(shared, std::make_unique<HttpVX7Transport>(5000, 30000));
        // station, list and commands hold pointers or references to members declared before them.
        // Being declared after those members, they are destroyed first.
        station = std::make_unique<Station>(Station { shared, ui, clock, dm.get(), cash.get() });
        cash->ReadEmployees(-1, shared.Employees);
        shared.ForwarderRoles = QStringList { QStringLiteral("5") };
        shared.Rights = QStringList { QStringLiteral("920"), QStringLiteral("480") };
        shared.OperatorID = 1001;
        // The order's day only: the list the Send refreshes is a day's.
        const QDate day = dm->connMain.selectValue(QStringLiteral("SELECT CAST(APPLY_TIME AS DATE) FROM DLV_ORDERS WHERE ORDER_ID = ?"),
                                              { Order })
                              .toDate();
        shared.PeriodFrom = QDateTime(day, QTime(0, 0));
        shared.PeriodTo = QDateTime(day.addDays(1), QTime(0, 0));
        shared.RefreshAllowed = true;
        list = std::make_unique<TOrderList>(*station);
        StatusWindows w;
        // Only the departure dialog is given; the other two forwarder windows stay null.
        w.forwarders = ForwarderWindows { nullptr, &departure, nullptr };
        commands = std::make_unique<StatusCommands>(*station, *list, w);
    }

    // Everything before the timer is setup and is not timed. The database row goes back to status
    // 2 with forwarder 2001 and no departure row, and the simulator's order goes back to delivery
    // state 2, unpaid. The list is refreshed and the order located. Only OrderSendSIClick is
    // timed. After it, no message may have been shown and the status must be 3.
    void send(vx7sim::Server& sim)
    {
        fb::Connection& c = dm->connMain;
        c.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = 2, EXPEDITOR_ID = 2001 WHERE ORDER_ID = ?"), { Order });
        c.execute(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { Order });
        c.commit();
        sim.withState([](vx7sim::State& s) {
            for (auto& o : s.orders)
                if (o.visit == 100) {
                    o.deliveryState = 2;
                    o.paid = false;
                }
        });
        // The refresh must come first so that cdsOrders holds the reset row; locate then makes it
        // the current row the Send acts on.
        list->RefreshOrderList();
        if (!dm->cdsOrders.locate(QStringLiteral("ORDER_ID"), Order))
            throw StationError(QStringLiteral("the order is not in the list"));
        QElapsedTimer t;
        t.start();
        commands->OrderSendSIClick();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // ScriptedUi records every message shown. Any message at all ends the run with its text.
        if (!ui.shown.isEmpty())
            throw StationError(QStringLiteral("the Send said: ") + ui.shown.back().text);
        if (c.selectValue(QStringLiteral("SELECT STATUS FROM DLV_ORDERS WHERE ORDER_ID = ?"), { Order }).toInt() != 3)
            throw StationError(QStringLiteral("the Send did not move the order"));
    }
};

// v is taken by value, so sorting leaves the caller's times alone. v must not be empty. With 60
// values this returns index 30, the upper of the two middle ones.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs dlvdb from the executable's folder as "init FILE --demo" and returns its exit code.
// QProcess::execute gives -2 if it cannot start and -1 if it crashes; main treats anything other
// than 0 as failure.
int makeDatabase(const QString& file)
{
    return QProcess::execute(QCoreApplication::applicationDirPath() + QStringLiteral("/dlvdb"),
        { QStringLiteral("init"), file, QStringLiteral("--demo") });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    try {
        const QString with = dir.filePath(QStringLiteral("with.fdb"));
        const QString without = dir.filePath(QStringLiteral("without.fdb"));
        if (makeDatabase(with) != 0 || makeDatabase(without) != 0)
            throw StationError(QStringLiteral("dlvdb could not make the databases"));
        {
            fb::ConnectionParams p;
            p.database = without;
            fb::Connection c;
            c.open(p);
            c.execute(QStringLiteral("DROP TABLE DLV_ORDER_JOURNAL"));
            c.commit();
            c.close();
        }
        const QString programDir = vx7sim::LayProgramDir(dir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        vx7sim::Server sim(vx7sim::DemoState(QDateTime::currentDateTime()));
        sim.start();
        Side journal(with, programDir, sim.address());
        Side plain(without, programDir, sim.address());
        // The warm-up times are cleared below, so only the 60 alternating rounds count.
        for (int i = 0; i < 3; ++i) { // warm-up
            journal.send(sim);
            plain.send(sim);
        }
        journal.ms.clear();
        plain.ms.clear();
        // Each journal send is followed at once by a plain one, so a change in load on the machine
        // falls on both alike.
        for (int i = 0; i < Sends; ++i) {
            journal.send(sim);
            plain.send(sim);
        }
        const fb::ConnectionParams check = journal.dm->connMain.params();
        // Warm-up sends write entries too, so the check asks for at least Sends entries, not
        // exactly that many.
        const int entries = journal.dm->connMain.selectValue(QStringLiteral("SELECT COUNT(*) FROM DLV_ORDER_JOURNAL WHERE STATE = 1")).toInt();
        journal.dm->connMain.commit();
        if (entries < Sends)
            throw StationError(QStringLiteral("the journal holds %1 entries for %2 sends").arg(entries).arg(Sends));
        const double a = median(journal.ms), b = median(plain.ms);
        std::printf("send with the journal: median %.2f ms; without: %.2f ms (%d sends each)\n", a, b, Sends);
        // Worked example: medians of 12.0 ms with the journal and 11.0 ms without give 1.091,
        // inside the 1.15 limit.
        std::printf("journal_overhead ratio %.3f limit %.2f\n", a / b, Limit);
    } catch (const StationError& e) {
        std::fprintf(stderr, "journal_overhead: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
