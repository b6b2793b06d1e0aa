/*
 * A test fixture that wires a demo delivery database, a simulated cash server seeded with matching
 * orders, a station, its order list, the status commands and the auto timers, with scripted dialog
 * classes. SetUp builds these in dependency order: program dir, simulator, client, station,
 * employees read back from the simulator, settings, list, then commands and timers. It then resets
 * three orders in the database. Tests set the dialog fields before a command and read back what
 * each dialog was shown. Helpers write through the separate `other` connection and commit each
 * statement, and dbStatus checks that the station's own connection agrees.
 */
#pragma once
// A demo delivery database on the test server, the cash-server simulator with the same orders,
// the order list of the station and the status commands, with scripted dialogs.

#include "cashserver/vx7client.h"
#include "cashserver/vx7transport.h"
#include "core/station.h"
#include "db/orderlist.h"
#include "simserver.h"
#include "support/demodm.h"
#include "workflow/autotimers.h"
#include "workflow/departures.h"
#include "workflow/forwarders.h"
#include "workflow/statuscommands.h"

#include <QDir>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace dsp::test {

// Answers the person choice by matching `pick` against each row's employee ident. With no pick it
// cancels. With no match it returns an answer whose row is left at its default, and with several
// matches the last one wins.
class PickForwarder final : public PersonChoiceDialog {
public:
    std::optional<qint64> pick;
    int shown = 0;
    bool carRequired = false; // what the last choice asked of the car
    std::optional<PersonChoiceAnswer> choose(const PersonChoiceSetup& setup) override
    {
        ++shown;
        carRequired = setup.carRequired;
        if (!pick)
            return std::nullopt;
        PersonChoiceAnswer a;
        for (size_t r = 0; r < setup.list.rows.size(); ++r)
            if (setup.list.rows[r].employee && setup.list.rows[r].employee->ident == *pick)
                a.row = int(r);
        return a;
    }
};

// Enters the date and time; cancels when none is given.
class EnterTime final : public DepartureDialog {
public:
    std::optional<std::pair<QDate, QString>> entry;
    std::vector<DepartureSetup> shown;
    std::function<void()> whileOpen; // what happens while the window is open (timer ticks)
    bool run(
        const DepartureSetup& setup, const std::function<bool(const QDate&, const QString&)>& accept) override
    {
        // Every setup is kept, so a test can count how often the window opened and inspect each
        // setup.
        shown.push_back(setup);
        if (whileOpen)
            whileOpen();
        // whileOpen runs before the entry is offered, so timer ticks happen while the window
        // counts as open. The result is false when no entry is set or when accept rejects it.
        return entry && accept(entry->first, entry->second);
    }
};

class ArchiveAnswer final : public ToArchiveDialog {
public:
    bool cancel = false;
    bool useInStats = true;
    std::optional<ArchiveProposal> shown;
    std::optional<ArchiveEntry> ShowToArchive(const ArchiveProposal& proposal) override
    {
        shown = proposal;
        if (cancel)
            return std::nullopt;
        // The proposed time is moved ten minutes later, e.g. 12:00 becomes 12:10.
        return ArchiveEntry { proposal.proposed.addSecs(600), useInStats };
    }
};

class StatusAnswer final : public ChangeStatusDialog {
public:
    std::optional<int> position;
    // Stays -2 until ChooseStatus is called, because the call overwrites it with the given
    // preselection.
    int preselected = -2;
    QStringList names;
    QString subject;
    std::optional<int> ChooseStatus(const QStringList& n, int pre, const QString& about) override
    {
        names = n;
        preselected = pre;
        subject = about;
        // An unset position returns nullopt, which cancels the dialog.
        return position;
    }
};

class StatusFixture : public DemoDmTest {
protected:
    static constexpr qint64 OrderA = 100001001; // visit 100, ident 1001, forwarder 2001
    static constexpr qint64 OrderB = 101001011; // visit 101, ident 1011
    static constexpr qint64 OrderC = 102001021; // visit 102, ident 1021

    void SetUp() override
    {
        DemoDmTest::SetUp();
        // A fatal failure or skip in the base setup stops here, before the simulator is started.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(progDir.isValid());
        shared.ProgramDir
            = vx7sim::LayProgramDir(progDir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        // The simulator's demo state is built from the test clock, so its order times follow that
        // clock.
        sim = std::make_unique<vx7sim::Server>(vx7sim::DemoState(clock.now()));
        sim->start();
        shared.VXServerAddress = sim->address();
        cash = std::make_unique<VX7Client>(shared, std::make_unique<HttpVX7Transport>(1000, 3000));
        station = std::make_unique<Station>(Station { shared, ui, clock, dm.get(), cash.get() });
        // Employees come from the simulator through the client, so the simulator must already be
        // running.
        cash->ReadEmployees(-1, shared.Employees);
        shared.ForwarderRoles = QStringList { QStringLiteral("5") };
        shared.Rights = QStringList { QStringLiteral("920"), QStringLiteral("480") };
        shared.StatusNames = QStringList { QStringLiteral("Waiting"), QStringLiteral("In production"),
            QStringLiteral("Sent"), QStringLiteral("Delivered"), QStringLiteral("Archived"),
            QStringLiteral("Edited"), QStringLiteral("Kitchen ready") };
        shared.OperatorID = 1001;
        shared.PeriodFrom = QDateTime::currentDateTime().addDays(-30);
        shared.PeriodTo = QDateTime::currentDateTime().addDays(30);
        shared.RefreshAllowed = true;
        list = std::make_unique<TOrderList>(*station);
        StatusWindows w;
        // No window is given for the third forwarder slot.
        w.forwarders = ForwarderWindows { &person, &departure, nullptr };
        w.toArchive = &archive;
        w.changeStatus = &statusDialog;
        commands = std::make_unique<StatusCommands>(*station, *list, w);
        timers = std::make_unique<AutoTimers>(*station, *list, *commands);
        // The orders the tests move start in status 1, not deleted, with their forwarder.
        for (qint64 id : { OrderA, OrderB, OrderC })
            setDbStatus(id, 1);
        const std::pair<qint64, int> forwarders[] = { { OrderA, 2001 }, { OrderB, 2002 }, { OrderC, 2003 } };
        for (const auto& [id, forwarder] : forwarders)
            exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = ? WHERE ORDER_ID = ?"),
                { forwarder, id });
    }
    void TearDown() override
    {
        // Commands and timers are released before the list they were built on, and all three
        // before the base teardown runs.
        commands.reset();
        timers.reset();
        list.reset();
        DemoDmTest::TearDown();
    }

    void exec(const QString& sql, const QVariantList& params = {})
    {
        // Each statement is committed at once, so the station's connection can see it.
        fb::Statement st(other, sql);
        st.execute(params);
        other.commit();
    }
    void setDbStatus(qint64 id, int status)
    {
        exec(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = ?, DELETED = 0 WHERE ORDER_ID = ?"),
            { status, id });
    }
    // The committed status. Every command commits or rolls back what it wrote: the status the
    // station's own connection sees must be the committed one (a write left pending shows here;
    // the station's read transaction is ended afterwards so that the test can go on).
    int dbStatus(qint64 id)
    {
        const QString sql = QStringLiteral("SELECT STATUS FROM DLV_ORDERS WHERE ORDER_ID = ?");
        const int committed = otherValue(sql, { id }).toInt();
        // Reading on the station connection may open a read transaction; it is rolled back below
        // so later reads see fresh data.
        EXPECT_EQ(dm->connMain.selectValue(sql, { id }).toInt(), committed)
            << "the station left a status change of " << id << " uncommitted";
        if (dm->connMain.inTransaction())
            dm->connMain.rollback();
        return committed;
    }
    void setSim(qint32 visit, const std::function<void(vx7sim::Order&)>& f)
    {
        // f is applied to every order with that visit, so it may touch several orders or none.
        sim->withState([&](vx7sim::State& s) {
            for (vx7sim::Order& o : s.orders)
                if (o.visit == visit)
                    f(o);
        });
    }
    vx7sim::Order simOrder(qint32 visit)
    {
        // Returns a copy of the first matching order, or a default-constructed Order when none
        // matches.
        return sim->withState([&](vx7sim::State& s) {
            for (vx7sim::Order& o : s.orders)
                if (o.visit == visit)
                    return o;
            return vx7sim::Order {};
        });
    }
    // Counts the requests the simulator received under that name.
    size_t received(const char* name) { return sim->received(QString::fromLatin1(name)).size(); }
    // Re-reads the list and focuses the order.
    void focus(qint64 id)
    {
        list->RefreshOrderList();
        // A failed assertion returns only from focus, so the calling test keeps running unless it
        // checks for a fatal failure.
        ASSERT_TRUE(dm->cdsOrders.locate(QStringLiteral("ORDER_ID"), id)) << id;
    }

    QTemporaryDir progDir;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<Station> station;
    std::unique_ptr<TOrderList> list;
    PickForwarder person;
    EnterTime departure;
    ArchiveAnswer archive;
    StatusAnswer statusDialog;
    std::unique_ptr<StatusCommands> commands;
    std::unique_ptr<AutoTimers> timers;
};

} // namespace dsp::test
