// Two stations on one delivery database and one cash server: each with its own data module,
// connection, order list, cash-server client and dialogs, working on the same orders.

#include "core/errors.h"
#include "core/messages.h"
#include "statusfixture.h"
#include "support/stationfixture.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace {

using namespace dsp::test;

// Turns a UTF-8 message constant from msg into a QString, so it can be compared with ui.errors()
// and with a StationError's message.
QString text(const char* m)
{
    return QString::fromUtf8(m);
}

// The second station: its own settings, data module and connection, client, list and dialogs.
struct OtherStation {
    // Filled in the constructor from the first station's fields, so both stations reach the same
    // database and cash server under the same operator, roles and rights.
    Shared shared;
    ScriptedUi ui;
    // Built in the constructor in dependency order: data module and client before the Station that
    // points to them, the Station before the list, and the list before the commands. Being
    // declared in that order, they are also destroyed in reverse, so the Station never outlives dm
    // or cash.
    std::unique_ptr<TDM> dm;
    std::unique_ptr<VX7Client> cash;
    std::unique_ptr<Station> station;
    std::unique_ptr<TOrderList> list;
    PickForwarder person;
    EnterTime departure;
    ArchiveAnswer archive;
    StatusAnswer statusDialog;
    std::unique_ptr<StatusCommands> commands;

    // The clock is the first station's own object, set through setClock and handed to the Station,
    // so both stations read the same time.
    OtherStation(const Shared& first, Clock& clock)
    {
        shared.ProgramFile = first.ProgramFile;
        shared.ProgramDir = first.ProgramDir;
        shared.stDBServer = first.stDBServer;
        shared.DBUserName = first.DBUserName;
        shared.DBPassword = first.DBPassword;
        shared.stDefCharSet = first.stDefCharSet;
        shared.setClock(&clock);
        shared.VXServerAddress = first.VXServerAddress;
        shared.ForwarderRoles = first.ForwarderRoles;
        shared.Rights = first.Rights;
        shared.StatusNames = first.StatusNames;
        shared.OperatorID = first.OperatorID;
        shared.RefreshAllowed = true;
        dm = std::make_unique<TDM>(shared, ui);
        dm->Create(); // sets the list's period to today: the first station's instead
        // Restored only after Create, which would otherwise overwrite it, so both order lists
        // cover the same period and both can find OrderA.
        shared.PeriodFrom = first.PeriodFrom;
        shared.PeriodTo = first.PeriodTo;
        cash = std::make_unique<VX7Client>(shared, std::make_unique<HttpVX7Transport>(1000, 3000));
        // The Station holds references to shared, ui and clock and raw pointers to dm and cash.
        // All of them are members declared before station, or the caller's clock, so they outlive
        // it.
        station = std::make_unique<Station>(Station { shared, ui, clock, dm.get(), cash.get() });
        // Fills this station's own employee list from the cash server, so the client has to exist
        // first.
        cash->ReadEmployees(-1, shared.Employees);
        list = std::make_unique<TOrderList>(*station);
        StatusWindows w;
        w.forwarders = ForwarderWindows { &person, &departure, nullptr };
        w.toArchive = &archive;
        w.changeStatus = &statusDialog;
        commands = std::make_unique<StatusCommands>(*station, *list, w);
    }
    // The commands and the list go first, before the transaction check. A transaction still open
    // here means a command neither committed nor rolled back; the test fails, and the rollback
    // releases its row locks so later cases and tests are not blocked.
    ~OtherStation()
    {
        commands.reset();
        list.reset();
        if (dm && dm->connMain.inTransaction()) {
            ADD_FAILURE() << "the second station was left with an open transaction";
            dm->connMain.rollback();
        }
    }
    // Refreshes the list and then moves the current row to the order. The ASSERT_TRUE returns only
    // from focus on failure, not from the calling test.
    void focus(qint64 id)
    {
        list->RefreshOrderList();
        ASSERT_TRUE(dm->cdsOrders.locate(QStringLiteral("ORDER_ID"), id)) << id;
    }
};

class StationsTest : public StatusFixture {
protected:
    // If the base fixture failed fatally or skipped, no second station is built and second stays
    // null.
    void SetUp() override
    {
        StatusFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        second = std::make_unique<OtherStation>(shared, clock);
    }
    void TearDown() override
    {
        // Reset before the fixture's own teardown, so the second station's destructor, including
        // its open-transaction check, runs first.
        second.reset();
        StatusFixture::TearDown();
    }
    QVariant departureOf(qint64 id, const char* column)
    {
        // The column name is pasted into the SQL text and only constant names are passed. The
        // order id is bound as a parameter, and the read goes through the fixture's other
        // connection.
        return otherValue(QStringLiteral("SELECT %1 FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?")
                              .arg(QString::fromLatin1(column)),
            { id });
    }
    QStringList logLines() { return ReadLines(shared.LogFileName()); }
    // The data module connects again with the settings as they are now (the list's period kept).
    void reconnect()
    {
        const QDateTime from = shared.PeriodFrom, to = shared.PeriodTo;
        dm->Create();
        shared.PeriodFrom = from;
        shared.PeriodTo = to;
    }

    std::unique_ptr<OtherStation> second;
};

// Runs both commands at once, each on its own thread (each station only on its own objects).
void RunTogether(const std::function<void()>& a, const std::function<void()>& b, QStringList* errors)
{
    auto guarded = [errors](const std::function<void()>& f, QString* out) {
        try {
            f();
        } catch (const StationError& e) {
            *out = e.message();
        }
    };
    QString ea, eb;
    // The lambda captures by reference, which holds because join runs before ea and eb are read or
    // go out of scope.
    std::thread other([&] { guarded(b, &eb); });
    guarded(a, &ea);
    other.join();
    for (const QString& e : { ea, eb })
        if (!e.isEmpty())
            errors->append(e);
}

// ---- an order moved at another station while the dialog was open ----------------------------

TEST_F(StationsTest, AStaleConfirmSendsNothingAndSaysSo)
{
    struct Case {
        const char* name;
        int from;
        std::function<void()> firstCommand; // this station's command, its dialog open
        std::function<void()> arrangeDialogs; // the dialogs of both stations confirm
        std::function<void()> meanwhile; // the other station's move, while the dialog is open
    };
    // Send and Made give the two stations different times, 00:07 against 00:05 and 00:17 against
    // 00:15, so the stored time shows whose write stood. The archive case has no time dialog to
    // arrange.
    const Case cases[] = {
        { "Send", 2, [this] { commands->OrderSendSIClick(); },
            [this] {
                departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:07"));
                second->departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
            },
            [this] {
                second->focus(OrderA);
                second->commands->OrderSendSIClick();
            } },
        { "Made", 3, [this] { commands->OrderDoneSIClick(); },
            [this] {
                departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:17"));
                second->departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:15"));
            },
            [this] {
                second->focus(OrderA);
                second->commands->OrderDoneSIClick();
            } },
        { "To the back file", 4, [this] { commands->OrderToArchiveSIClick(); }, [] { },
            [this] {
                second->focus(OrderA);
                second->commands->OrderToArchiveSIClick();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own status with one departure row, forwarder 2001 and sent at
        // 00:01, and the cash server's order 100 unpaid with no bills.
        setDbStatus(OrderA, c.from);
        exec(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA });
        exec(QStringLiteral("INSERT INTO DLV_EXPEDITORS_WORK (ORDER_ID, EXPEDITOR_ID, SEND_TIME) VALUES (?, 2001, ?)"),
            { OrderA, QDateTime(QDate::currentDate(), QTime(0, 1)) });
        setSim(100, [&c](vx7sim::Order& o) {
            o.deliveryState = c.from;
            o.paid = false;
            o.bills = 0;
        });
        c.arrangeDialogs();
        focus(OrderA);
        ui.shown.clear();
        second->ui.shown.clear();
        // The other station moves the order while this station's dialog is open.
        departure.whileOpen = c.meanwhile;
        bool archiveMoved = false;
        // The archive command asks for its entry through the archive window, so the move is run
        // from a wrapper around it. The wrapper is local to this block, so the command's window is
        // put back right after the call.
        if (c.from == 4) {
            // The archive window: the other station archives while it is open.
            struct Meanwhile final : ToArchiveDialog {
                ToArchiveDialog* inner;
                std::function<void()> f;
                bool* ran;
                std::optional<ArchiveEntry> ShowToArchive(const ArchiveProposal& p) override
                {
                    f();
                    *ran = true;
                    return inner->ShowToArchive(p);
                }
            } wrap;
            wrap.inner = &archive;
            wrap.f = c.meanwhile;
            wrap.ran = &archiveMoved;
            commands->windows().toArchive = &wrap;
            c.firstCommand();
            commands->windows().toArchive = &archive;
            // Proves the other station's move really ran while the window was open; without it the
            // checks below would not cover a stale confirm.
            ASSERT_TRUE(archiveMoved);
        } else {
            c.firstCommand();
        }
        // Cleared because departure is a fixture member that later cases reuse.
        departure.whileOpen = nullptr;
        // The other station saw no message: its move went through unopposed.
        EXPECT_TRUE(second->ui.shown.isEmpty()) << second->ui.shown.back().text.toStdString();
        ASSERT_EQ(ui.errors(), QStringList { text(msg::OrderChangedElsewhere) });
        // The other station's move stands alone on both sides.
        const int moved = c.from == 2 ? 3 : c.from + 1;
        EXPECT_EQ(dbStatus(OrderA), moved);
        const vx7sim::Order o = simOrder(100);
        EXPECT_EQ(o.deliveryState, moved);
        // Exactly one status request reached the cash server, the other station's, and at most one
        // bill or receipt was made.
        EXPECT_EQ(sim->received(QStringLiteral("QSetStatus")).size(), 1u);
        EXPECT_LE(o.bills + o.receipts, 1);
        if (c.from == 2)
            EXPECT_EQ(departureOf(OrderA, "SEND_TIME").toDateTime(), QDateTime(QDate::currentDate(), QTime(0, 5)));
        if (c.from == 3)
            EXPECT_EQ(departureOf(OrderA, "RETURN_TIME").toDateTime(), QDateTime(QDate::currentDate(), QTime(0, 15)));
        // Even when the command ends with the stale message, the list's refresh is allowed again.
        EXPECT_TRUE(shared.RefreshAllowed);
        // Cleared so the next case counts only its own requests.
        sim->clearReceived();
    }
}

// ---- two stations at the same moment ----------------------------------------------------------

TEST_F(StationsTest, TwoSendsAtOnceBillOnce)
{
    // Repeated three times because which thread wins varies from run to run. Each round starts at
    // status 2 with no departure row and an unbilled order 100.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        setDbStatus(OrderA, 2);
        exec(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA });
        setSim(100, [](vx7sim::Order& o) {
            o.deliveryState = 2;
            o.paid = false;
            o.bills = 0;
        });
        sim->clearReceived();
        departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:07"));
        second->departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
        focus(OrderA);
        second->focus(OrderA);
        ui.shown.clear();
        second->ui.shown.clear();
        QStringList errors;
        RunTogether([this] { commands->OrderSendSIClick(); }, [this] { second->commands->OrderSendSIClick(); },
            &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        // One station sent it; the other was told and sent nothing.
        EXPECT_EQ(ui.errors().size() + second->ui.errors().size(), 1);
        EXPECT_EQ((ui.errors() + second->ui.errors()).value(0), text(msg::OrderChangedElsewhere));
        EXPECT_EQ(simOrder(100).bills, 1);
        EXPECT_EQ(sim->received(QStringLiteral("QSetStatus")).size(), 1u);
        EXPECT_EQ(sim->received(QStringLiteral("QSetForwarder")).size(), 1u);
        EXPECT_EQ(dbStatus(OrderA), 3);
        EXPECT_EQ(simOrder(100).deliveryState, 3);
        // The departure is the winner's.
        const QTime sent = departureOf(OrderA, "SEND_TIME").toDateTime().time();
        // The winner is the station with no message: 00:07 if this station won, 00:05 if the
        // second did.
        EXPECT_EQ(sent, ui.errors().isEmpty() ? QTime(0, 7) : QTime(0, 5));
    }
}

TEST_F(StationsTest, TwoStatusChangesAtOnceLeaveBothSidesAgreeing)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        setDbStatus(OrderA, 6);
        setSim(100, [](vx7sim::Order& o) { o.deliveryState = 6; });
        sim->clearReceived();
        statusDialog.position = 2; // status 3
        second->statusDialog.position = 3; // status 4
        focus(OrderA);
        second->focus(OrderA);
        ui.shown.clear();
        second->ui.shown.clear();
        QStringList errors;
        RunTogether([this] { commands->ChangeBSItemClick(); }, [this] { second->commands->ChangeBSItemClick(); },
            &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        // Exactly one of the two changes is refused, whichever thread loses.
        EXPECT_EQ((ui.errors() + second->ui.errors()), QStringList { text(msg::OrderChangedElsewhere) });
        EXPECT_EQ(sim->received(QStringLiteral("QSetStatus")).size(), 1u);
        const int db = dbStatus(OrderA);
        // Either station may win. The database must hold 3 or 4, and the cash server must hold the
        // same.
        EXPECT_TRUE(db == 3 || db == 4) << db;
        EXPECT_EQ(simOrder(100).deliveryState, db);
    }
}

// ---- a row lock held by another station ----------------------------------------------------

TEST_F(StationsTest, ALockHeldElsewhereEndsTheCommandAfterTheConfiguredWait)
{
    // This station waits at most one second on a lock.
    shared.inDBLockTimeout = 1;
    // The lock timeout takes effect only on a new connection, so the data module connects again.
    reconnect();
    setDbStatus(OrderA, 3);
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 3; });
    // Read beforehand through the other connection to build the expected message, which names the
    // order number.
    const QString number
        = otherValue(QStringLiteral("SELECT ORDER_NUM FROM DLV_ORDERS WHERE ORDER_ID = ?"), { OrderA }).toString().trimmed();
    focus(OrderA);
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:10"));
    // The other station holds the order's row in an open transaction.
    const QVariant returnBefore = departureOf(OrderA, "RETURN_TIME");
    // An update that changes nothing but takes the order row's lock, held in the other
    // connection's open transaction until the rollback below.
    fb::Statement hold(other, QStringLiteral("UPDATE DLV_ORDERS SET ORDER_NUM = ORDER_NUM WHERE ORDER_ID = ?"));
    hold.execute({ OrderA });
    sim->clearReceived();
    QElapsedTimer waited;
    waited.start();
    QString message;
    try {
        commands->OrderDoneSIClick();
    } catch (const StationError& e) {
        message = e.message();
    }
    // Measured before the rollback, so it covers only the command's own wait.
    const qint64 ms = waited.elapsed();
    other.rollback();
    // The message carries the order number and the one-second timeout. At least 900 ms shows it
    // waited, and under 8000 ms shows the wait was not repeated.
    EXPECT_EQ(message, text(msg::OrderLockTimeout).arg(number).arg(1));
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 8000) << "the lock wait was tried again";
    // The command failed before reaching the cash server, and it left the status and the return
    // time in the database as they were.
    EXPECT_EQ(sim->received(QStringLiteral("QSetStatus")).size(), 0u);
    EXPECT_EQ(dbStatus(OrderA), 3);
    EXPECT_EQ(departureOf(OrderA, "RETURN_TIME"), returnBefore);
    EXPECT_TRUE(shared.RefreshAllowed);
    // Without the holder the same command goes through.
    focus(OrderA);
    commands->OrderDoneSIClick();
    EXPECT_EQ(dbStatus(OrderA), 4);
    EXPECT_EQ(simOrder(100).deliveryState, 4);
}

TEST_F(StationsTest, NoLockIsHeldWhileTheCashServerAnswers)
{
    // While this station's Made waits on a slow cash server, the other station reads and
    // updates the order's row without waiting.
    shared.inDBLockTimeout = 1;
    reconnect();
    setDbStatus(OrderA, 3);
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 3; });
    focus(OrderA);
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:10"));
    // QSetStatus is answered 1500 ms late. The other connection starts its update 500 ms in,
    // inside that wait, with a one-second lock timeout, so a row lock held across the cash-server
    // call would make it fail.
    sim->setFault(vx7sim::Fault::slow(1500, QStringLiteral("QSetStatus")));
    std::atomic<bool> otherDone { false };
    QString otherError;
    std::thread otherStation([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        try {
            // Its own fb::Connection, opened from the fixture's database parameters rather than
            // through the second station.
            fb::Connection c;
            fb::ConnectionParams p = db->params();
            p.lockTimeoutSec = 1;
            c.open(p);
            c.execute(QStringLiteral("UPDATE DLV_ORDERS SET ORDER_NUM = ORDER_NUM WHERE ORDER_ID = ?"), { OrderA });
            c.commit();
        } catch (const StationError& e) {
            otherError = e.message();
        }
        otherDone = true;
    });
    commands->OrderDoneSIClick();
    otherStation.join();
    sim->clearFaults();
    EXPECT_TRUE(otherError.isEmpty()) << otherError.toStdString();
    EXPECT_EQ(dbStatus(OrderA), 4);
    EXPECT_EQ(simOrder(100).deliveryState, 4);
}

// ---- the cash server times out in the middle of a command ---------------------------------------

TEST_F(StationsTest, ACashServerTimeOutInMadeLeavesBothSidesAgreeing)
{
    struct Case {
        const char* name;
        std::vector<vx7sim::Fault> faults;
        int expected; // the status both sides hold afterwards (0: the sides are told apart)
        const char* message; // the start of what the dispatcher is told (empty: nothing)
    };
    vx7sim::Fault late = vx7sim::Fault::make(vx7sim::Fault::Trickle, QStringLiteral("QSetStatus"));
    late.delayMs = 6000; // taken at once, answered after the station gave up
    late.times = 1;
    vx7sim::Fault lost = vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("QSetStatus"));
    lost.times = 1; // never taken
    vx7sim::Fault unreadable = vx7sim::Fault::make(vx7sim::Fault::Hang, QStringLiteral("GetOrder"));
    // Taken but the answer lost: both sides end at 4 and nothing is shown. Not taken: the database
    // goes back to 3 with a message. Not taken and the order unreadable: the database keeps 4 and
    // the message says so.
    const Case cases[] = {
        { "taken, its answer lost", { late }, 4, "" },
        { "not taken", { lost }, 3, "The cash server did not take status 4" },
        { "not taken, the order not readable either", { lost, unreadable }, 0,
            "The cash server did not answer about the order" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDbStatus(OrderA, 3);
        // The return time is cleared on both sides first, so whether it is kept afterwards depends
        // only on this command.
        exec(QStringLiteral("UPDATE DLV_EXPEDITORS_WORK SET RETURN_TIME = NULL WHERE ORDER_ID = ?"), { OrderA });
        setSim(100, [](vx7sim::Order& o) {
            o.deliveryState = 3;
            o.block.forwarderReturnTime = QDateTime();
        });
        focus(OrderA);
        departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:10"));
        sim->clearFaults();
        for (const vx7sim::Fault& f : c.faults)
            sim->addFault(f);
        QString message;
        try {
            commands->OrderDoneSIClick();
        } catch (const StationError& e) {
            message = e.message();
        }
        sim->clearFaults();
        // An empty case message means the command must end without a StationError.
        if (*c.message == 0)
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        else
            EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.message))) << message.toStdString();
        const int db = dbStatus(OrderA);
        const QVariant back = departureOf(OrderA, "RETURN_TIME");
        if (c.expected) {
            EXPECT_EQ(db, c.expected);
            EXPECT_EQ(simOrder(100).deliveryState, c.expected);
            // The return time goes with the status: kept with 4, gone with 3.
            EXPECT_EQ(back.isNull(), c.expected == 3);
        } else {
            // The database kept the move, and the message says so.
            EXPECT_EQ(db, 4);
            EXPECT_TRUE(message.contains(QStringLiteral("The database holds status 4"))) << message.toStdString();
        }
        EXPECT_TRUE(shared.RefreshAllowed);
    }
    // The log is read after all three cases and is never cleared between them, so across the whole
    // loop exactly one line records that status 4 was taken.
    EXPECT_TRUE(logLines().filter(QStringLiteral("took status 4 of the order")).size() == 1)
        << logLines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
