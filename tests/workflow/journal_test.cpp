// The order journal written by the status commands, and the reconciler that settles what a
// station left pending, on a demo database on the test server and the cash-server simulator.

#include "core/errors.h"
#include "statusfixture.h"
#include "workflow/orderjournal.h"
#include "workflow/reconciler.h"

#include <atomic>
#include <functional>
#include <thread>

namespace {

using dsp::test::StatusFixture;

class JournalTest : public StatusFixture {
protected:
    // Reads the order's journal through the second connection and commits the read transaction, so
    // that each later read starts fresh.
    std::vector<JournalEntry> entries(qint64 id)
    {
        auto e = ReadJournal(other, id);
        if (other.inTransaction())
            other.commit();
        return e;
    }
    // Counts the payments the simulator holds for a visit: bills and receipts together.
    int payments(qint32 visit)
    {
        const vx7sim::Order o = simOrder(visit);
        return o.bills + o.receipts;
    }
    // What a station killed after committing its move leaves: the move and a pending entry
    // whose attachment is gone (the connection is closed).
    JournalEntry leaveBehind(qint64 id, const QString& command, int before, int after, const QStringList& requests,
        const std::function<void(fb::Connection&)>& moves)
    {
        // A connection of its own stands in for the killed station; closing it at the end is what
        // makes the entry's attachment gone for the reconciler.
        fb::Connection crashed;
        crashed.open(db->params());
        OrderJournal journal(crashed, shared);
        crashed.startTransaction();
        // The undo values are taken before the update, so they hold the order as it was before the
        // move.
        const QMap<QString, QString> undo = CaptureUndo(crashed, id);
        // The STATUS = before guard moves the order only from the status the case expects.
        crashed.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = ? WHERE ORDER_ID = ? AND STATUS = ?"), { after, id, before });
        if (moves)
            moves(crashed);
        // The entry is opened in the same transaction as the move, so the single commit stores
        // both together.
        JournalEntry e = journal.open(id, command, before, after, requests, undo);
        crashed.commit();
        crashed.close();
        return e;
    }
    ReconcileReport reconcile()
    {
        // The reconciler runs on the main connection, and the check below requires that it leaves
        // no transaction open there.
        Reconciler r(dm->connMain, *cash, shared);
        ReconcileReport report = r.Run();
        EXPECT_FALSE(dm->connMain.inTransaction());
        return report;
    }
    QVariant orderValue(const char* column, qint64 id)
    {
        // The column name is spliced into the SQL text, so only the fixed column literals used
        // here are passed.
        return otherValue(QStringLiteral("SELECT %1 FROM DLV_ORDERS WHERE ORDER_ID = ?").arg(QString::fromLatin1(column)), { id });
    }
    // A Send taken back: OrderA at 2 with no forwarder, car or departure row, as before it, and
    // its last entry reverted on the refusal of `request`.
    void expectSendTakenBack(const QString& refusal, const QString& request)
    {
        EXPECT_EQ(dbStatus(OrderA), 2);
        EXPECT_TRUE(orderValue("EXPEDITOR_ID", OrderA).isNull());
        EXPECT_TRUE(orderValue("CAR_ID", OrderA).isNull());
        EXPECT_EQ(otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA }).toInt(), 0);
        const JournalEntry e = entries(OrderA).back();
        EXPECT_EQ(e.state, JournalState::Reverted);
        EXPECT_TRUE(e.message.contains(refusal)) << e.message.toStdString();
        EXPECT_EQ(e.outcome(request), JournalOutcome::Refused);
    }
};

// ---- the commands' entries ------------------------------------------------------------------

TEST_F(JournalTest, EveryCommandWritesOneEntryThatEndsDoneWithItsRequests)
{
    struct Case {
        const char* name;
        int from, to;
        bool paid;
        QString command;
        QStringList requests;
        std::function<void()> run;
    };
    // Each case gives the status the command moves from and to, whether the cash server already
    // holds a payment, and the requests expected in the entry, in the order they were sent.
    const Case cases[] = {
        { "Production", 1, 1, true, JournalCommand::Production, { "QServPrint" }, [this] { commands->OrderProduceSIClick(); } },
        { "Send", 2, 3, false, JournalCommand::Send, { "QPayAndBill", "QSetForwarder", "QSetStatus" },
            [this] { commands->OrderSendSIClick(); } },
        { "Made", 3, 4, true, JournalCommand::Made, { "QSetStatus" }, [this] { commands->OrderDoneSIClick(); } },
        { "To the back file", 4, 5, false, JournalCommand::ToArchive, { "QPayAndBill", "QSetStatus" },
            [this] { commands->OrderToArchiveSIClick(); } },
        { "Change status", 6, 2, true, JournalCommand::ChangeStatus, { "QSetStatus" }, [this] { commands->ChangeBSItemClick(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDbStatus(OrderA, c.from);
        setSim(100, [&c](vx7sim::Order& o) {
            o.deliveryState = c.from;
            o.paid = c.paid;
        });
        const size_t before = entries(OrderA).size();
        // The departure dialog's scripted answer: today at 00:05.
        departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
        // Positions count from zero, so moving to status 2 chooses position 1.
        statusDialog.position = c.to - 1;
        focus(OrderA);
        c.run();
        // No message may be shown; ui.shown.back() is evaluated only when the check fails, so an
        // empty list is never read.
        EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.back().text.toStdString();
        ui.shown.clear();
        EXPECT_EQ(dbStatus(OrderA), c.to);
        EXPECT_EQ(simOrder(100).deliveryState, c.to);
        const auto all = entries(OrderA);
        ASSERT_EQ(all.size(), before + 1);
        const JournalEntry& e = all.back();
        EXPECT_EQ(e.command, c.command);
        EXPECT_EQ(e.statusBefore, c.from);
        EXPECT_EQ(e.statusAfter, c.to);
        EXPECT_EQ(e.state, JournalState::Done) << e.message.toStdString();
        EXPECT_EQ(e.operatorId, 1001);
        EXPECT_EQ(e.station, OrderJournal::StationName());
        EXPECT_TRUE(e.closed.isValid());
        QStringList names;
        for (const JournalRequest& r : e.requests) {
            names << r.name;
            EXPECT_EQ(r.outcome, JournalOutcome::Done) << r.name.toStdString();
        }
        // The requests must match in both names and order.
        EXPECT_EQ(names, c.requests);
    }
}

// A Send the cash server refuses takes back all it stored: the status, the forwarder and car of
// the order, and the departure row; the entry is reverted with the refusal.
TEST_F(JournalTest, ARefusedSendTakesBackTheForwarderCarAndDeparture)
{
    struct Case {
        const char* failing;
    };
    // Each run has the cash server refuse one request of the Send in turn; the order is reset each
    // time so each run starts from the same state.
    for (const Case c : { Case { "QPayAndBill" }, Case { "QSetForwarder" }, Case { "QSetStatus" } }) {
        SCOPED_TRACE(c.failing);
        setDbStatus(OrderA, 2);
        exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = NULL, EXPEDITOR_NAME = NULL, CAR_ID = NULL WHERE ORDER_ID = ?"),
            { OrderA });
        exec(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA });
        setSim(100, [](vx7sim::Order& o) {
            o.deliveryState = 2;
            o.paid = false;
            o.forwarder = 0;
        });
        // The forwarder the picker answers.
        person.pick = 2005;
        departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
        sim->setFault(vx7sim::Fault::error(QStringLiteral("Refused by the cash server"), QString::fromLatin1(c.failing)));
        focus(OrderA);
        // The refusal reaches the caller as a StationError, after the database has been put back.
        EXPECT_THROW(commands->OrderSendSIClick(), StationError);
        sim->clearFaults();
        expectSendTakenBack(QStringLiteral("Refused by the cash server"), QString::fromLatin1(c.failing));
    }
}

// ---- the reconciler ---------------------------------------------------------------------------

// What a killed station left, finished from what the cash server holds: each request it lacks
// sent once, never a second payment, the forwarder before the status.
TEST_F(JournalTest, TheReconcilerFinishesWhatAKilledStationLeft)
{
    // The departure row a Send stores, plus the forwarder on the order; used as the `moves` of the
    // Send cases.
    const auto departureRow = [](fb::Connection& c) {
        c.execute(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA });
        c.execute(QStringLiteral("INSERT INTO DLV_EXPEDITORS_WORK (ORDER_ID, EXPEDITOR_ID, SEND_TIME) VALUES (?, 2005, CURRENT_TIMESTAMP)"),
            { OrderA });
        c.execute(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = 2005 WHERE ORDER_ID = ?"), { OrderA });
    };
    struct Case {
        const char* name;
        QString command;
        int from, to;
        bool paidBefore; // the payment had reached the cash server before the kill
        int cashAt; // the status the cash server holds
        QStringList requests;
        std::function<void(fb::Connection&)> moves;
        int payments; // payments the order has in the end
        QStringList sent; // what the reconciler sends
    };
    // What is sent depends on what the cash server already holds. Every run begins with GetOrder.
    // A payment already there is not sent again. A status already at its target is not sent again,
    // for example "status answer lost" sends only QSetForwarder. The back-file cases pay with
    // QPayAndReceipt.
    const Case cases[] = {
        { "Send, payment held", JournalCommand::Send, 2, 3, false, 2, { "QPayAndBill", "QSetForwarder", "QSetStatus" }, departureRow, 1,
            { "GetOrder", "QPayAndBill", "QSetForwarder", "QSetStatus" } },
        { "Send, forwarder held", JournalCommand::Send, 2, 3, true, 2, { "QPayAndBill", "QSetForwarder", "QSetStatus" }, departureRow, 1,
            { "GetOrder", "QSetForwarder", "QSetStatus" } },
        { "Send, status answer lost", JournalCommand::Send, 2, 3, true, 3, { "QPayAndBill", "QSetForwarder", "QSetStatus" }, departureRow,
            1, { "GetOrder", "QSetForwarder" } },
        { "Made, status held", JournalCommand::Made, 3, 4, true, 3, { "QSetStatus" }, {}, 1, { "GetOrder", "QSetStatus" } },
        { "To the back file, payment held", JournalCommand::ToArchive, 4, 5, false, 4, { "QPayAndBill", "QSetStatus" }, {}, 1,
            { "GetOrder", "QPayAndReceipt", "QSetStatus" } },
        { "To the back file, status taken, unpaid", JournalCommand::ToArchive, 4, 5, false, 5, { "QPayAndBill", "QSetStatus" }, {},
            1, { "GetOrder", "QPayAndReceipt" } },
        { "Change status, status held", JournalCommand::ChangeStatus, 6, 2, true, 6, { "QSetStatus" }, {}, 1,
            { "GetOrder", "QSetStatus" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDbStatus(OrderA, c.from);
        setSim(100, [&c](vx7sim::Order& o) {
            o.deliveryState = c.cashAt;
            o.paid = c.paidBefore;
            // A payment that reached the cash server before the kill is counted as one bill, so
            // the expected total of one payment shows no second one was taken.
            o.bills = c.paidBefore ? 1 : 0;
            o.receipts = 0;
            o.forwarder = 0;
        });
        const JournalEntry left = leaveBehind(OrderA, c.command, c.from, c.to, c.requests, c.moves);
        // Only what the reconciler sends is recorded from here on.
        sim->clearReceived();
        const ReconcileReport report = reconcile();
        EXPECT_EQ(report.taken, 1) << report.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(report.done, 1) << report.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(dbStatus(OrderA), c.to);
        EXPECT_EQ(simOrder(100).deliveryState, c.to);
        EXPECT_EQ(payments(100), c.payments);
        EXPECT_TRUE(simOrder(100).paid);
        // 2005 is the forwarder stored by departureRow.
        if (c.command == JournalCommand::Send)
            EXPECT_EQ(simOrder(100).forwarder, 2005);
        QStringList sent;
        for (const auto& r : sim->received())
            sent << r.request.name;
        EXPECT_EQ(sent, c.sent);
        const JournalEntry e = entries(OrderA).back();
        EXPECT_EQ(e.id, left.id);
        EXPECT_EQ(e.state, JournalState::Done) << e.message.toStdString();
        EXPECT_FALSE(e.message.isEmpty());
        // Settled once: a second run finds nothing.
        EXPECT_EQ(reconcile().taken, 0);
    }
}

// The cash server refuses what the killed station owed it: the database goes back (status,
// forwarder, departure row) and the entry is reverted.
TEST_F(JournalTest, TheReconcilerPutsTheDatabaseBackWhenTheCashServerRefuses)
{
    setDbStatus(OrderA, 2);
    exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = NULL, CAR_ID = NULL WHERE ORDER_ID = ?"), { OrderA });
    exec(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA });
    setSim(100, [](vx7sim::Order& o) {
        o.deliveryState = 2;
        o.paid = true;
    });
    // The move stores a departure row, the forwarder and car 3; all of them must be gone again
    // after the revert.
    leaveBehind(OrderA, JournalCommand::Send, 2, 3, { "QPayAndBill", "QSetForwarder", "QSetStatus" }, [](fb::Connection& c) {
        c.execute(QStringLiteral("INSERT INTO DLV_EXPEDITORS_WORK (ORDER_ID, EXPEDITOR_ID, SEND_TIME) VALUES (?, 2005, CURRENT_TIMESTAMP)"),
            { OrderA });
        c.execute(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = 2005, CAR_ID = 3 WHERE ORDER_ID = ?"), { OrderA });
    });
    // Refusing QSetStatus makes the reconciler revert: the status goes back to 2, the forwarder
    // and car are cleared and the row is deleted.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("The order is closed"), QStringLiteral("QSetStatus")));
    const ReconcileReport report = reconcile();
    sim->clearFaults();
    EXPECT_EQ(report.reverted, 1) << report.lines.join(QLatin1Char('\n')).toStdString();
    expectSendTakenBack(QStringLiteral("The order is closed"), QStringLiteral("QSetStatus"));
}

// A Production entry is never printed again: done when the order shows printed, otherwise it
// needs attention.
TEST_F(JournalTest, AProductionEntryIsSettledFromThePrintedMarkOnly)
{
    for (const bool printed : { true, false }) {
        SCOPED_TRACE(printed ? "printed" : "not printed");
        setSim(100, [printed](vx7sim::Order& o) {
            o.started = printed;
            for (auto& s : o.sessions)
                s.printed = printed;
        });
        // A Production entry keeps the status at 1, so only the printed mark tells the reconciler
        // whether it was done.
        leaveBehind(OrderA, JournalCommand::Production, 1, 1, { "QServPrint" }, {});
        sim->clearReceived();
        const ReconcileReport report = reconcile();
        EXPECT_EQ(report.taken, 1);
        // In neither case is the kitchen print sent again.
        EXPECT_EQ(received("QServPrint"), 0u);
        const JournalEntry e = entries(OrderA).back();
        EXPECT_EQ(e.state, printed ? JournalState::Done : JournalState::NeedsAttention) << e.message.toStdString();
        EXPECT_EQ(CountEntriesNeedingAttention(other), printed ? 0 : 1);
        // Ends the transaction the count left on the second connection.
        other.commit();
    }
}

// A holder that is still attached is left alone; a cash server that does not answer leaves the
// entry pending and released, and the next run settles it.
TEST_F(JournalTest, LiveHoldersAndSilentCashServersWait)
{
    setDbStatus(OrderA, 3);
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 3; });
    // A live station's entry.
    fb::Connection live;
    live.open(db->params());
    OrderJournal journal(live, shared);
    live.startTransaction();
    live.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = 4 WHERE ORDER_ID = ?"), { OrderA });
    const JournalEntry held = journal.open(OrderA, JournalCommand::Made, 3, 4, { "QSetStatus" });
    live.commit();
    EXPECT_EQ(reconcile().taken, 0);
    EXPECT_EQ(entries(OrderA).back().state, JournalState::Pending);
    live.close();

    // Gone now, but the cash server does not answer.
    sim->refuseConnections(true);
    ReconcileReport report = reconcile();
    EXPECT_EQ(report.left, 1) << report.lines.join(QLatin1Char('\n')).toStdString();
    JournalEntry e = entries(OrderA).back();
    EXPECT_EQ(e.id, held.id);
    EXPECT_EQ(e.state, JournalState::Pending);
    EXPECT_EQ(e.attachment, 0);
    EXPECT_EQ(dbStatus(OrderA), 4);

    // Once the cash server answers again, the same entry is finished on the next run.
    sim->refuseConnections(false);
    report = reconcile();
    EXPECT_EQ(report.done, 1) << report.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(simOrder(100).deliveryState, 4);
    EXPECT_EQ(entries(OrderA).back().state, JournalState::Done);
}

// Two reconcilers started at once on their own connections settle each entry once: each
// request reaches the cash server once.
TEST_F(JournalTest, TwoReconcilersAtOnceSettleEachEntryOnce)
{
    const qint64 orders[] = { OrderA, OrderB, OrderC };
    const qint32 visits[] = { 100, 101, 102 };
    for (int i = 0; i < 3; ++i) {
        setDbStatus(orders[i], 4);
        setSim(visits[i], [](vx7sim::Order& o) {
            o.deliveryState = 4;
            o.paid = false;
            o.bills = 0;
            o.receipts = 0;
        });
        leaveBehind(orders[i], JournalCommand::ToArchive, 4, 5, { "QPayAndBill", "QSetStatus" }, {});
    }
    sim->clearReceived();
    // `taken` sums both reconcilers' counts, and a total of exactly 3 shows each entry was taken
    // by only one of them.
    std::atomic<int> taken { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    std::vector<QString> errors(2);
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            try {
                fb::Connection c;
                c.open(db->params());
                while (!go)
                    std::this_thread::yield();
                Reconciler r(c, *cash, shared);
                taken += r.Run().taken;
                c.close();
            } catch (const StationError& e) {
                // Errors are stored per thread and checked after the join; an exception leaving a
                // thread would end the process.
                errors[t] = e.message();
            }
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(errors[0], QString());
    EXPECT_EQ(errors[1], QString());
    EXPECT_EQ(taken.load(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(visits[i]);
        EXPECT_EQ(payments(visits[i]), 1);
        EXPECT_EQ(simOrder(visits[i]).deliveryState, 5);
        EXPECT_EQ(entries(orders[i]).back().state, JournalState::Done);
    }
    // Each of the three orders got its status once: no request was sent by both reconcilers.
    EXPECT_EQ(sim->received(QStringLiteral("QSetStatus")).size(), 3u);
}

} // namespace
