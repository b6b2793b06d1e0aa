// The production and sending timers on a demo database on the test server and the simulator.

#include "core/shared.h"
#include "statusfixture.h"

namespace {

using dsp::test::StatusFixture;

// Adds two helpers to StatusFixture: the database server's clock and an order's due-to-send time.
class AutoTimersTest : public StatusFixture {
protected:
    QDateTime serverNow()
    {
        // Due times are built from the database server's CURRENT_TIMESTAMP, so they are measured
        // on the same clock the stored times use.
        return otherValue(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE")).toDateTime();
    }
    void setDue(qint64 id, const QDateTime& calcSendExp)
    {
        // Sets CALCSENDEXP, the time from which the sending tick treats an order as due to leave.
        exec(QStringLiteral("UPDATE DLV_ORDERS SET CALCSENDEXP = ? WHERE ORDER_ID = ?"), { calcSendExp, id });
    }
};

TEST_F(AutoTimersTest, TimersDoNothingWhileACommandsDialogIsOpen)
{
    // A is due to leave and being sent by hand; B started on the cash server.
    shared.boUseKitReadyOrder = false;
    // Order A, at status 2 and due ten minutes ago, is a candidate for both the Send and the
    // sending tick.
    setDbStatus(OrderA, 2);
    setDue(OrderA, serverNow().addSecs(-600));
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 2; });
    setSim(101, [](vx7sim::Order& o) {
        o.started = true;
        o.deliveryState = 1;
    });
    // The answer the departure dialog gives. whileOpen runs both timer ticks while that dialog is
    // open and records RefreshAllowed as they leave it.
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
    bool allowedAfterTicks = true;
    departure.whileOpen = [&] {
        timers->ProduceTimerTimer();
        timers->SendExpTimerTimer();
        allowedAfterTicks = shared.RefreshAllowed;
    };
    focus(OrderA);
    commands->OrderSendSIClick();
    // While a command runs RefreshAllowed is false: neither tick requests the order list or
    // touches B, and only the Send's own QSetStatus reaches the cash server.
    EXPECT_FALSE(allowedAfterTicks);
    EXPECT_EQ(received("QSetStatus"), 1u); // the Send's own, no tick's
    EXPECT_EQ(received("DeliveryGetOrderList"), 0u);
    EXPECT_EQ(simOrder(101).deliveryState, 1);
    EXPECT_EQ(dbStatus(OrderA), 3);
    EXPECT_TRUE(shared.RefreshAllowed);

    // Without a command the production tick runs and leaves RefreshAllowed as it found it.
    for (const bool before : { false, true }) {
        // Run once with the flag false and once with it true. After these ticks B (visit 101) has
        // moved from state 1 to 2.
        shared.RefreshAllowed = before;
        timers->ProduceTimerTimer();
        EXPECT_EQ(shared.RefreshAllowed, before);
    }
    EXPECT_EQ(simOrder(101).deliveryState, 2);
}

TEST_F(AutoTimersTest, ProductionTickStoresWhatTheCashServerWasToldBeforeAFailure)
{
    setSim(100, [](vx7sim::Order& o) {
        o.started = true;
        o.deliveryState = 1;
    });
    setSim(101, [](vx7sim::Order& o) {
        o.started = true;
        o.deliveryState = 1;
    });
    // The list is in visit order: A is told, B's request fails.
    vx7sim::Fault second = vx7sim::Fault::error(QStringLiteral("Order is locked"), QStringLiteral("QSetStatus"));
    // Failures queue in order: the first QSetStatus passes once, then the second fails. Order A,
    // visited first, is therefore told and stored at status 2, while B stays at 1.
    sim->addFault([] {
        vx7sim::Fault pass = vx7sim::Fault::make(vx7sim::Fault::None, QStringLiteral("QSetStatus"));
        pass.times = 1;
        return pass;
    }());
    sim->addFault(second);
    // The tick throws, yet RefreshAllowed is restored and A's change stays in the database.
    EXPECT_THROW(timers->ProduceTimerTimer(), StationError);
    EXPECT_EQ(simOrder(100).deliveryState, 2);
    EXPECT_EQ(dbStatus(OrderA), 2);
    EXPECT_EQ(dbStatus(OrderB), 1);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(AutoTimersTest, ProductionTickMovesStartedOrdersInOneGuardedStatement)
{
    // A and B started on the cash server and still waiting there; B already sent in the database.
    setSim(100, [](vx7sim::Order& o) {
        o.started = true;
        o.deliveryState = 1;
    });
    setSim(101, [](vx7sim::Order& o) {
        o.started = true;
        o.deliveryState = 0;
    });
    setSim(102, [](vx7sim::Order& o) {
        o.started = false;
        o.deliveryState = 1;
    });
    // B is already at 3 in the database. The guarded update only moves STATUS=1 rows, so B keeps 3
    // while the cash server is still told state 2.
    setDbStatus(OrderB, 3);
    // With both print flags on, each order moved to state 2 gets one invoice print: visits 100 and
    // 101, not the unstarted 102.
    shared.boAutoPrintInvoice = true;
    shared.boPrnToStatus2 = true;
    timers->ProduceTimerTimer();
    EXPECT_EQ(dbStatus(OrderA), 2);
    EXPECT_EQ(dbStatus(OrderB), 3); // "STATUS=1" keeps it
    EXPECT_EQ(dbStatus(OrderC), 1); // not started
    EXPECT_EQ(simOrder(100).deliveryState, 2);
    EXPECT_EQ(simOrder(101).deliveryState, 2);
    EXPECT_EQ(simOrder(102).deliveryState, 1);
    EXPECT_EQ(simOrder(100).invoicePrints, 1);
    EXPECT_EQ(simOrder(101).invoicePrints, 1);
    EXPECT_TRUE(shared.RefreshAllowed);
    // Its statement text.
    EXPECT_EQ(AutoTimers::ProduceStatement(QStringLiteral("100001001,101001011")),
        QStringLiteral(
            "UPDATE DLV_ORDERS SET STATUS=2 where (ORDER_ID in ( 100001001,101001011)) and \r\nSTATUS=1"));
}

TEST_F(AutoTimersTest, ProductionTickMarksKitchenReadyOrdersAndSkipsAtTheCentre)
{
    shared.boUseKitReadyOrder = true;
    setDbStatus(OrderA, 2);
    setSim(100, [](vx7sim::Order& o) {
        o.started = true;
        o.deliveryState = 2;
        o.ready = true;
    });
    // At the centre, with the call centre in use, the tick does not even request the list. As a
    // branch it marks the ready order in state 2 as 7, both in the database and on the cash
    // server.
    shared.boUseCallCenter = true;
    shared.boIsCenter = true;
    timers->ProduceTimerTimer();
    EXPECT_EQ(received("DeliveryGetOrderList"), 0u);
    shared.boIsCenter = false;
    timers->ProduceTimerTimer();
    EXPECT_EQ(dbStatus(OrderA), 7);
    EXPECT_EQ(simOrder(100).deliveryState, 7);
}

TEST_F(AutoTimersTest, ProductionTickEndsOnAFailedListRequest)
{
    setSim(100, [](vx7sim::Order& o) {
        o.started = true;
        o.deliveryState = 1;
    });
    // The list request fails, so the tick throws before any status is written, and RefreshAllowed
    // is restored anyway.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("Busy"), QStringLiteral("DeliveryGetOrderList")));
    EXPECT_ANY_THROW(timers->ProduceTimerTimer());
    EXPECT_EQ(dbStatus(OrderA), 1);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(AutoTimersTest, SendingTickSendsOrdersDueWithinTwoDays)
{
    // The test clock is the time written as SEND_TIME into DLV_EXPEDITORS_WORK, which the query
    // below matches exactly.
    clock.set(QDateTime::currentDateTime());
    const QDateTime now = serverNow();
    for (qint64 id : { OrderA, OrderB, OrderC })
        setDbStatus(id, 2);
    setDue(OrderA, now.addSecs(-3600)); // due an hour ago
    setDue(OrderB, now.addDays(-3)); // three days old: never picked
    setDue(OrderC, now.addSecs(-1800)); // due, but unknown on the cash server
    sim->withState([](vx7sim::State& s) {
        std::erase_if(s.orders, [](const vx7sim::Order& o) { return o.visit == 102; });
    });
    int stops = 0, starts = 0;
    // Records how the tick stops and restarts its own timer: once each around one run.
    timers->setSendExpTimerActive = [&](bool on) { (on ? starts : stops)++; };
    timers->SendExpTimerTimer();
    EXPECT_EQ(dbStatus(OrderA), 3);
    EXPECT_EQ(simOrder(100).deliveryState, 3);
    EXPECT_EQ(dbStatus(OrderB), 2);
    // Order C's visit was removed from the simulator, so its send fails. The tick carries on with
    // the other orders and leaves C at 2.
    EXPECT_EQ(dbStatus(OrderC), 2); // its error was swallowed and rolled back
    EXPECT_EQ(otherValue(QStringLiteral(
                             "SELECT COUNT(*) FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ? AND SEND_TIME = ?"),
                  { OrderA, clock.now() })
                  .toInt(),
        1);
    // Sending by timer assigns no forwarder and takes no payment on the cash server.
    EXPECT_EQ(received("QSetForwarder") + received("QPayAndBill") + received("QPayAndReceipt"), 0u);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(shared.RefreshAllowed);

    // With kitchen-ready orders only status 7 counts.
    shared.boUseKitReadyOrder = true;
    // With kitchen-ready orders in use, B at status 2 and due is skipped; the same B at status 7
    // is sent and becomes 3.
    setDbStatus(OrderB, 2);
    setDue(OrderB, now.addSecs(-600));
    timers->SendExpTimerTimer();
    EXPECT_EQ(dbStatus(OrderB), 2);
    setDbStatus(OrderB, 7);
    timers->SendExpTimerTimer();
    EXPECT_EQ(dbStatus(OrderB), 3);
}

TEST_F(AutoTimersTest, SendingTickWaitsWhileACommandRuns)
{
    clock.set(QDateTime::currentDateTime());
    setDbStatus(OrderA, 2);
    setDue(OrderA, serverNow().addSecs(-3600));
    // A false flag means a command is running: the tick leaves the due order at 2 and the flag as
    // it was.
    shared.RefreshAllowed = false;
    timers->SendExpTimerTimer();
    EXPECT_EQ(dbStatus(OrderA), 2);
    EXPECT_FALSE(shared.RefreshAllowed);
}

} // namespace
