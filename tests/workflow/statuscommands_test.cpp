// The status commands and the guarded status update, end to end on a demo database on the test
// server and the cash-server simulator.

#include "core/errors.h"
#include "core/messages.h"
#include "statusfixture.h"
#include "workflow/cashfeedback.h"

#include <ibase.h>

#include <cstring>
#include <functional>
#include <utility>

namespace {

using dsp::test::StatusFixture;

// Converts a message constant to a QString from UTF-8, so it can be compared with the QString text
// of a shown message.
QString text(const char* m)
{
    return QString::fromUtf8(m);
}

// Adds nothing to StatusFixture. Every test below works on the fixture's shared state, the
// station, the simulator and the dialog doubles, which each test arranges itself.
class StatusCommandsTest : public StatusFixture { };

// ---- SetOrderStatus ---------------------------------------------------------------------------

TEST_F(StatusCommandsTest, GuardedUpdateMovesOnlyFromTheOldStatus)
{
    // The row starts at the old status 2, so the guarded 2->3 update matches it and returns true.
    // The transaction is finished before the row is read back as 3.
    setDbStatus(OrderA, 2);
    EXPECT_TRUE(SetOrderStatus(*station, nullptr, 2, 3, OrderA));
    dm->FinishTransaction(true);
    EXPECT_EQ(dbStatus(OrderA), 3);

    // The comparison thread moved it to 4 meanwhile: no row changes, false.
    setDbStatus(OrderB, 4);
    EXPECT_FALSE(SetOrderStatus(*station, nullptr, 2, 3, OrderB));
    dm->FinishTransaction(true);
    EXPECT_EQ(dbStatus(OrderB), 4);

    // Another station made the same move first: the row holds 3, but not by this update, so
    // the move is not this station's (and no invoice goes with it).
    shared.boAutoPrintInvoice = true;
    shared.boPrnToStatus3 = true;
    setDbStatus(OrderC, 3);
    EXPECT_FALSE(SetOrderStatus(*station, nullptr, 2, 3, OrderC));
    dm->FinishTransaction(true);
    EXPECT_EQ(dbStatus(OrderC), 3);
    EXPECT_EQ(received("QPrintInvoice"), 0u);
}

TEST_F(StatusCommandsTest, GuardedUpdatePrintsTheInvoiceOnTheNamedMoves)
{
    // Printing is named only for moves into 2, so 1->2 prints one invoice for order 100 and the
    // later 2->3 leaves the count at 1.
    shared.boAutoPrintInvoice = true;
    shared.boPrnToStatus2 = true;
    shared.boPrnToStatus3 = false;
    shared.RefreshAllowed = false; // inside a command: the print keeps the pause
    EXPECT_TRUE(SetOrderStatus(*station, nullptr, 1, 2, OrderA));
    EXPECT_FALSE(shared.RefreshAllowed);
    EXPECT_EQ(simOrder(100).invoicePrints, 1);
    EXPECT_TRUE(SetOrderStatus(*station, nullptr, 2, 3, OrderA)); // 2->3 not named
    EXPECT_EQ(simOrder(100).invoicePrints, 1);
    // With auto print off, neither 3->2 on OrderA nor 1->2 on OrderB prints. Order 101 is the
    // simulator's counterpart of OrderB, so its invoice count stays 0.
    shared.boAutoPrintInvoice = false;
    EXPECT_TRUE(SetOrderStatus(*station, nullptr, 3, 2, OrderA));
    EXPECT_TRUE(SetOrderStatus(*station, nullptr, 1, 2, OrderB));
    EXPECT_EQ(simOrder(101).invoicePrints, 0);
    dm->FinishTransaction(false);
}

// ---- Production -------------------------------------------------------------------------------

TEST_F(StatusCommandsTest, ProductionPrintsOnTheKitchenAndLeavesTheStatus)
{
    // The simulator order starts unstarted in state 1. Production must print one kitchen ticket
    // and mark it started, while the database status stays 1 and no message appears.
    setSim(100, [](vx7sim::Order& o) {
        o.started = false;
        o.deliveryState = 1;
    });
    focus(OrderA);
    commands->OrderProduceSIClick();
    EXPECT_EQ(simOrder(100).kitchenPrints, 1);
    EXPECT_TRUE(simOrder(100).started);
    EXPECT_EQ(dbStatus(OrderA), 1);
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST_F(StatusCommandsTest, ProductionRefusals)
{
    // Locked by the operator station.
    setDbStatus(OrderA, 6);
    focus(OrderA);
    commands->OrderProduceSIClick();
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown.back().text, text(msg::OrderEditedByOperator));
    // Without the status right.
    setDbStatus(OrderA, 1);
    // With only "480", production is refused for the status right. In these tests "920" passes the
    // status check and "480" the payment check (see SendRefusals). No print request is sent, and
    // the refusal leaves RefreshAllowed true.
    shared.Rights = QStringList { QStringLiteral("480") };
    focus(OrderA);
    commands->OrderProduceSIClick();
    ASSERT_EQ(ui.shown.size(), 2);
    EXPECT_EQ(ui.shown.back().text, text(msg::NoStatusRight));
    EXPECT_EQ(received("QServPrint"), 0u);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(StatusCommandsTest, EveryCommandSaysAtOnceThatTheDatabaseIsNotConnected)
{
    setDbStatus(OrderA, 1);
    focus(OrderA);
    const size_t requests = sim->received().size();
    // The refresh met a server gone away ("Error reading data from the connection", isc_net_read_err).
    ASSERT_TRUE(dm->link.NoteFailure(fb::Error(QStringLiteral("Error reading data from the connection."), -902, isc_net_read_err)));
    // One labelled entry per command. The label goes into SCOPED_TRACE, so a failure names the
    // command.
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "Production", [&] { commands->OrderProduceSIClick(); } },
        { "Send", [&] { commands->OrderSendSIClick(); } },
        { "Made", [&] { commands->OrderDoneSIClick(); } },
        { "To the back file", [&] { commands->OrderToArchiveSIClick(); } },
        { "Change status", [&] { commands->ChangeBSItemClick(); } },
    };
    for (const auto& [name, command] : cases) {
        SCOPED_TRACE(name);
        // Each command must throw StationError with the connection-down message. Returning
        // normally is itself a failure, because ADD_FAILURE follows the call.
        try {
            command();
            ADD_FAILURE() << "no error while the connection is lost";
        } catch (const StationError& e) {
            EXPECT_EQ(e.message(), text(msg::DbConnectionDown));
        }
    }
    // No message box, no new cash-server request, and the pause released: the check happens before
    // any work starts.
    EXPECT_TRUE(ui.shown.isEmpty());
    EXPECT_EQ(sim->received().size(), requests);
    EXPECT_TRUE(shared.RefreshAllowed);
}

// ---- Send -------------------------------------------------------------------------------------

TEST_F(StatusCommandsTest, SendChoosesTheForwarderStoresTheDepartureAndMovesBothSides)
{
    // The forwarder is cleared on the order and its work rows are deleted, so Send has to ask for
    // one. The pick 2005 and the departure at 00:05 preset what the choice and departure dialogs
    // return.
    setDbStatus(OrderA, 2);
    exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = NULL WHERE ORDER_ID = ?"), { OrderA });
    exec(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA });
    setSim(100, [](vx7sim::Order& o) {
        o.deliveryState = 2;
        o.paid = false;
        o.forwarder = 0;
    });
    person.pick = 2005;
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
    focus(OrderA);
    commands->OrderSendSIClick();

    // The streamed text is built only when the check fails, so back() is reached only when the
    // list is non-empty.
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.back().text.toStdString();
    EXPECT_EQ(dbStatus(OrderA), 3);
    // The chosen forwarder is stored in the work table and sent to the cash server as well.
    EXPECT_EQ(otherValue(QStringLiteral("SELECT EXPEDITOR_ID FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"),
                  { OrderA })
                  .toLongLong(),
        2005);
    const vx7sim::Order o = simOrder(100);
    EXPECT_EQ(o.deliveryState, 3);
    EXPECT_EQ(o.forwarder, 2005);
    // The unpaid order gets one bill and no receipt here; with the fiscal send flag on, it gets a
    // receipt instead (see the kitchen-ready case).
    EXPECT_EQ(o.bills, 1);
    EXPECT_EQ(o.receipts, 0);
    EXPECT_EQ(departure.shown.at(0).mode, DepartureMode::Departure);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(StatusCommandsTest, SendAsksTheChoiceForACarOnlyWithTheCarList)
{
    // Runs the same Send once with the car list on and once with it off.
    for (const bool carList : { true, false }) {
        SCOPED_TRACE(carList);
        setDbStatus(OrderA, 2);
        exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = NULL WHERE ORDER_ID = ?"), { OrderA });
        shared.boUse_CarList = carList;
        // With no pick, the choice is cancelled, so the status stays 2 and no message is shown.
        person.pick.reset(); // the dispatcher cancels the choice
        person.carRequired = !carList;
        focus(OrderA);
        commands->OrderSendSIClick();
        EXPECT_EQ(person.carRequired, carList);
        EXPECT_EQ(dbStatus(OrderA), 2);
        EXPECT_TRUE(ui.shown.isEmpty());
    }
}

TEST_F(StatusCommandsTest, EveryCashServerCommandTellsItsLine)
{
    QStringList told;
    SetCommandFeedback([&told](const QString& line) { told << line; });
    // The order number is read and trimmed because the feedback lines carry it without padding.
    const QString number = otherValue(QStringLiteral("SELECT ORDER_NUM FROM DLV_ORDERS WHERE ORDER_ID = ?"), { OrderA })
                               .toString()
                               .trimmed();
    struct Case {
        const char* name;
        int from;
        QString what;
        std::function<void()> command;
    };
    // Each case starts from the status its command accepts. Change status starts from 6 with
    // dialog position 1, which gives status 2, so its line reads "Status 2".
    const Case cases[] = {
        { "Send", 2, QStringLiteral("Send of order ") + number, [this] { commands->OrderSendSIClick(); } },
        { "Made", 3, QStringLiteral("Made of order ") + number, [this] { commands->OrderDoneSIClick(); } },
        { "To the back file", 4, QStringLiteral("Archive of order ") + number,
            [this] { commands->OrderToArchiveSIClick(); } },
        { "Change status", 6, QStringLiteral("Status 2 for order ") + number, [this] { commands->ChangeBSItemClick(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDbStatus(OrderA, c.from);
        setSim(100, [&c](vx7sim::Order& o) {
            o.deliveryState = c.from;
            o.paid = true;
        });
        departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
        // The dialog position matters only to Change status; the other commands ignore it.
        statusDialog.position = 1;
        focus(OrderA);
        told.clear();
        c.command();
        EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.value(0).text.toStdString();
        // At least two lines are required: the first when the request is sent, the last when it is
        // answered. Both expect 15:30:00 for the send and answer times.
        ASSERT_GE(told.size(), 2);
        EXPECT_EQ(told.first(), c.what + QStringLiteral(": sent to the cash server at 15:30:00, waiting for the answer"));
        EXPECT_EQ(told.last(), c.what + QStringLiteral(": sent at 15:30:00, answered at 15:30:00"));
    }
    // A refused request is told as FAILED, with the server's text.
    setDbStatus(OrderA, 3);
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 3; });
    sim->setFault(vx7sim::Fault::error(QStringLiteral("Refused by the cash server"), QStringLiteral("QSetStatus")));
    focus(OrderA);
    told.clear();
    EXPECT_THROW(commands->OrderDoneSIClick(), StationError);
    // The fault is cleared before the assertions, so an ASSERT that returns early cannot leave it
    // set.
    sim->clearFaults();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(),
        QStringLiteral("Made of order ") + number + QStringLiteral(": sent at 15:30:00, FAILED at 15:30:00: Refused by the cash server"));
    SetCommandFeedback(nullptr);
}

TEST_F(StatusCommandsTest, SendOfAKitchenReadyOrderPrintsTheInvoiceOnce)
{
    // A status 7 order, unpaid, with auto print into 3 and the fiscal send flag on. Send keeps the
    // order's own forwarder 2001 (so the person choice is never shown), issues a receipt, and
    // prints exactly one invoice.
    shared.boAutoPrintInvoice = true;
    shared.boPrnToStatus3 = true;
    shared.boFiskSendExp = true;
    setDbStatus(OrderA, 7);
    setSim(100, [](vx7sim::Order& o) {
        o.deliveryState = 7;
        o.paid = false;
    });
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
    focus(OrderA);
    commands->OrderSendSIClick();
    EXPECT_EQ(person.shown, 0); // the order's forwarder is kept
    EXPECT_EQ(dbStatus(OrderA), 3);
    const vx7sim::Order o = simOrder(100);
    EXPECT_EQ(o.invoicePrints, 1);
    EXPECT_EQ(o.receipts, 1);
    EXPECT_EQ(o.forwarder, 2001);
    // The print came after the status update.
    const auto all = sim->received();
    int print = -1, setStatus = -1;
    for (int i = 0; i < int(all.size()); ++i) {
        if (all[size_t(i)].request.name == QLatin1String("QPrintInvoice"))
            print = i;
        if (all[size_t(i)].request.name == QLatin1String("QSetForwarder"))
            setStatus = i;
    }
    EXPECT_GT(print, setStatus);
}

TEST_F(StatusCommandsTest, SendRefusals)
{
    // One refusal per row: the starting status, the rights, the fiscal flag, whether the departure
    // dialog is cancelled, and the expected message or nullptr for a silent refusal.
    struct Case {
        const char* name;
        int status;
        QStringList rights;
        bool fisk;
        bool cancelDeparture;
        const char* message; // nullptr: none
    };
    const Case cases[] = {
        { "wrong status", 3, { "920", "480" }, false, false, nullptr },
        { "no status right", 2, { "480" }, false, false, msg::NoStatusRight },
        { "receipt without payment right", 2, { "920" }, true, false, msg::NoPaymentRight },
        { "departure cancelled", 2, { "920", "480" }, false, true, nullptr },
        { "locked", 6, { "920", "480" }, false, false, msg::OrderEditedByOperator },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case because a case with a message expects exactly one.
        ui.shown.clear();
        setDbStatus(OrderA, c.status);
        shared.Rights = c.rights;
        shared.boFiskSendExp = c.fisk;
        // A reset entry stands for a cancelled departure dialog. The entry is set again only for
        // cases that do not cancel.
        departure.entry.reset();
        if (!c.cancelDeparture)
            departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
        focus(OrderA);
        commands->OrderSendSIClick();
        EXPECT_EQ(dbStatus(OrderA), c.status);
        // In every case the status is unchanged and no status, bill or receipt request was sent.
        // Whether a message was shown depends on the row.
        EXPECT_EQ(received("QSetStatus") + received("QPayAndBill") + received("QPayAndReceipt"), 0u);
        if (c.message) {
            ASSERT_EQ(ui.shown.size(), 1);
            EXPECT_EQ(ui.shown.back().text, text(c.message));
        } else {
            EXPECT_TRUE(ui.shown.isEmpty());
        }
        // Each refusal, silent or not, must leave RefreshAllowed true.
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

TEST_F(StatusCommandsTest, SendWithNobodyChosenIsRefused)
{
    // OK on the empty row of the choice (no forwarder matches the pick): no departure, no bill,
    // no status, as "Set the forwarder" does.
    setDbStatus(OrderA, 2);
    exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = NULL WHERE ORDER_ID = ?"), { OrderA });
    const QVariant departures = otherValue(
        QStringLiteral("SELECT COUNT(*) FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA });
    // 999999 matches no forwarder, so the choice dialog closes on its empty row. It is shown once,
    // the departure dialog never opens, and no status, bill or forwarder request is sent.
    person.pick = 999999;
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
    focus(OrderA);
    commands->OrderSendSIClick();
    EXPECT_EQ(person.shown, 1);
    EXPECT_TRUE(departure.shown.empty());
    EXPECT_EQ(dbStatus(OrderA), 2);
    EXPECT_EQ(otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"),
                  { OrderA }),
        departures);
    EXPECT_EQ(received("QSetStatus") + received("QPayAndBill") + received("QSetForwarder"), 0u);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(StatusCommandsTest, SendEndingOnACashServerErrorRollsBack)
{
    setDbStatus(OrderA, 2);
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 2; });
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
    // QSetStatus is refused after the database update. The command throws, and the row returns to
    // 2.
    sim->setFault(
        vx7sim::Fault::error(QStringLiteral("Printer is out of paper"), QStringLiteral("QSetStatus")));
    focus(OrderA);
    EXPECT_THROW(commands->OrderSendSIClick(), StationError);
    EXPECT_EQ(dbStatus(OrderA), 2); // the status update was rolled back
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(StatusCommandsTest, SendRetriedAfterAFailurePastThePaymentBillsOnce)
{
    setDbStatus(OrderA, 2);
    setSim(100, [](vx7sim::Order& o) {
        o.deliveryState = 2;
        o.paid = false;
    });
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
    // The fault hits only the first QSetForwarder (times = 1). The first Send fails after billing,
    // with the status still 2. The retry must not bill again: bills stays 1 while both sides reach
    // 3.
    vx7sim::Fault once = vx7sim::Fault::error(QStringLiteral("Printer is out of paper"), QStringLiteral("QSetForwarder"));
    once.times = 1;
    sim->setFault(once);
    focus(OrderA);
    EXPECT_THROW(commands->OrderSendSIClick(), StationError);
    EXPECT_EQ(simOrder(100).bills, 1);
    EXPECT_EQ(dbStatus(OrderA), 2);
    focus(OrderA);
    commands->OrderSendSIClick();
    EXPECT_EQ(simOrder(100).bills, 1);
    EXPECT_EQ(simOrder(100).deliveryState, 3);
    EXPECT_EQ(dbStatus(OrderA), 3);
}

TEST_F(StatusCommandsTest, SendReadsTheOwnRestaurantsStaffAgainAfterTheChoice)
{
    setDbStatus(OrderA, 2);
    exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = NULL WHERE ORDER_ID = ?"), { OrderA });
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 2; });
    // The station belongs to restaurant 2, whose own staff list is shorter than the list of all
    // staff (-1). The ASSERT makes sure the comparison below can tell them apart.
    shared.inrestid = 2;
    OwnedList<TPersonalItem> own;
    cash->ReadEmployees(2, own);
    OwnedList<TPersonalItem> all;
    cash->ReadEmployees(-1, all);
    ASSERT_LT(own.size(), all.size());
    for (const bool confirm : { false, true }) {
        SCOPED_TRACE(confirm);
        // Before each Send, Employees is filled with all staff. Whether the choice is confirmed
        // (2005) or cancelled, Send must leave only restaurant 2's staff in it.
        cash->ReadEmployees(-1, shared.Employees);
        person.pick.reset();
        if (confirm)
            person.pick = 2005;
        departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
        focus(OrderA);
        commands->OrderSendSIClick();
        EXPECT_EQ(shared.Employees.texts(), own.texts());
    }
    // The station's own staff read again keeps its forwarders marked: the presence panel, filled
    // after the Send, lists the forwarders (and only them), not the managers and cashiers.
    shared.inrestid = 1;
    setDbStatus(OrderB, 2);
    exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = NULL WHERE ORDER_ID = ?"), { OrderB });
    setSim(101, [](vx7sim::Order& o) { o.deliveryState = 2; });
    person.pick = 2003;
    focus(OrderB);
    commands->OrderSendSIClick();
    PersonList panel;
    FillPersonList(*station, panel, 1, true, PersonSource::Employees, QStringLiteral("WB"));
    QStringList listed;
    for (size_t r = 1; r < panel.rows.size(); ++r)
        if (panel.rows[r].employee)
            listed << panel.rows[r].text;
    listed.sort();
    // Six forwarders are expected, and none of the non-forwarder staff.
    EXPECT_EQ(listed, (QStringList { QStringLiteral("Dmitry Volkov"), QStringLiteral("Ivan Sokolov"), QStringLiteral("Nikita Lebedev"),
                          QStringLiteral("Oleg Morozov"), QStringLiteral("Pavel Orlov"), QStringLiteral("Sergey Kozlov") }));
}

TEST_F(StatusCommandsTest, SendWithTheForwarderSetBeforehandKeepsHisCar)
{
    // The car list is on and the order already has car 3 and a forwarder, so Send shows no choice
    // and CAR_ID stays 3.
    shared.boUse_CarList = true;
    setDbStatus(OrderA, 2);
    exec(QStringLiteral("UPDATE DLV_ORDERS SET CAR_ID = 3 WHERE ORDER_ID = ?"), { OrderA });
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 2; });
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
    focus(OrderA);
    commands->OrderSendSIClick();
    EXPECT_EQ(person.shown, 0);
    EXPECT_EQ(dbStatus(OrderA), 3);
    EXPECT_EQ(otherValue(QStringLiteral("SELECT CAR_ID FROM DLV_ORDERS WHERE ORDER_ID = ?"), { OrderA }).toInt(), 3);
}

TEST_F(StatusCommandsTest, SendWhoseRefreshFailsStillCommitsTheStatusTheCashServerHas)
{
    setDbStatus(OrderA, 2);
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 2; });
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
    focus(OrderA);
    // The refresh after the status update fails (a filter the database cannot run).
    departure.whileOpen = [this] {
        shared.OrderFilter = QStringLiteral(" AND (NO_SUCH_COLUMN = 1)");
        list->RebuildOrderQuery = true;
    };
    // The command throws, yet both the simulator and the database hold 3: the failed refresh does
    // not undo the committed move.
    EXPECT_THROW(commands->OrderSendSIClick(), StationError);
    EXPECT_EQ(simOrder(100).deliveryState, 3);
    EXPECT_EQ(dbStatus(OrderA), 3);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(StatusCommandsTest, CashServerRefusalsReachTheDispatcher)
{
    // The cash server refuses what the employee may not do, and a second payment.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
    };
    // Two refusals sent straight to QPayAndBill: employee 2005 taking a payment, and paying an
    // order already marked paid. The expected text carries the order 100 and operator 1001
    // arguments.
    const Case cases[] = {
        { "payment by an employee without the payment right",
            [this] { shared.OperatorID = 2005; },
            QStringLiteral("Employee 2005 has no right to take payments") },
        { "second payment",
            [this] { setSim(100, [](vx7sim::Order& o) { o.paid = true; }); },
            QStringLiteral("Order 100/1001 is already paid") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        try {
            cash->QPayAndBill(100, 1001, shared.OperatorID, true);
            ADD_FAILURE() << "accepted";
        } catch (const StationError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // OperatorID goes back to 1001 after each case, so the second case pays as 1001 and fails
        // only because the order is paid.
        shared.OperatorID = 1001;
    }
    // The same refusal ends To the back file with the cash server's text.
    setDbStatus(OrderA, 4);
    setSim(100, [](vx7sim::Order& o) {
        o.deliveryState = 4;
        o.paid = false;
    });
    shared.OperatorID = 2005;
    focus(OrderA);
    try {
        commands->OrderToArchiveSIClick();
        ADD_FAILURE() << "archived";
    } catch (const StationError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("(Employee 2005 has no right to take payments)")))
            << e.message().toStdString();
    }
    EXPECT_EQ(dbStatus(OrderA), 4);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(StatusCommandsTest, FailuresBetweenTheDatabaseAndTheCashServer)
{
    // The cash server refuses the request that follows the database update: the update is
    // rolled back, the server's text ends the command, the pause is released.
    struct Case {
        const char* name;
        const char* failing;
        int from, expected;
        std::function<void()> command;
    };
    // Each case makes one cash-server request fail after the database update. The expected status
    // equals the starting one, because the update is rolled back.
    const Case cases[] = {
        { "Send: payment refused", "QPayAndBill", 2, 2, [this] { commands->OrderSendSIClick(); } },
        { "Send: status refused", "QSetStatus", 2, 2, [this] { commands->OrderSendSIClick(); } },
        { "Made", "QSetStatus", 3, 3, [this] { commands->OrderDoneSIClick(); } },
        { "To the back file", "QSetStatus", 4, 4, [this] { commands->OrderToArchiveSIClick(); } },
        { "Change status", "QSetStatus", 6, 6, [this] { commands->ChangeBSItemClick(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDbStatus(OrderA, c.from);
        setSim(100, [&c](vx7sim::Order& o) {
            o.deliveryState = c.from;
            // The order is unpaid only when the bill is the failing request, so the other cases
            // never send QPayAndBill.
            o.paid = std::strcmp(c.failing, "QPayAndBill") != 0;
        });
        departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:05"));
        statusDialog.position = 1;
        sim->setFault(vx7sim::Fault::error(QStringLiteral("Refused by the cash server"), QString::fromLatin1(c.failing)));
        sim->clearReceived();
        focus(OrderA);
        try {
            c.command();
            ADD_FAILURE() << "no error";
        } catch (const StationError& e) {
            // The refusal, and that the database holds the cash server's status again.
            EXPECT_TRUE(e.message().contains(QStringLiteral("Refused by the cash server"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("The database holds status %1 again").arg(c.expected)))
                << e.message().toStdString();
        }
        sim->clearFaults();
        EXPECT_EQ(dbStatus(OrderA), c.expected);
        EXPECT_EQ(simOrder(100).deliveryState, c.from);
        // The failing request went out exactly once. When the bill fails, QSetStatus is never
        // sent.
        EXPECT_EQ(received(c.failing), 1u);
        if (std::strcmp(c.failing, "QPayAndBill") == 0)
            EXPECT_EQ(received("QSetStatus"), 0u);
        EXPECT_TRUE(shared.RefreshAllowed);
        // Besides RefreshAllowed, the pause must no longer be held by any command after the
        // failure.
        EXPECT_FALSE(shared.CommandHoldsPause());
    }
}

// ---- Made -------------------------------------------------------------------------------------

TEST_F(StatusCommandsTest, MadeStoresTheReturnAndSendsTheTimes)
{
    setDbStatus(OrderA, 3);
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 3; });
    // Made from 3 with the return entered at 00:10. RETURN_TIME becomes today 00:10, the simulator
    // receives the same return time and a valid send time, and the dialog opens in Return mode.
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:10"));
    focus(OrderA);
    commands->OrderDoneSIClick();
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.back().text.toStdString();
    EXPECT_EQ(dbStatus(OrderA), 4);
    const QDateTime back = otherValue(
        QStringLiteral("SELECT RETURN_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA })
                               .toDateTime();
    EXPECT_EQ(back, QDateTime(QDate::currentDate(), QTime(0, 10)));
    const vx7sim::Order o = simOrder(100);
    EXPECT_EQ(o.deliveryState, 4);
    EXPECT_EQ(o.block.forwarderReturnTime, back);
    EXPECT_TRUE(o.block.forwarderSendTime.isValid());
    EXPECT_EQ(departure.shown.at(0).mode, DepartureMode::Return);
}

TEST_F(StatusCommandsTest, MadeLosingTheGuardRollsBackAndSendsNothing)
{
    setDbStatus(OrderA, 3);
    focus(OrderA);
    // The row moves to 5 after focus, while the command still expects 3. The guard fails: no
    // QSetStatus is sent, one error names the change elsewhere, and RETURN_TIME keeps its earlier
    // value.
    setDbStatus(OrderA, 5); // another station was quicker
    const QString returnSql = QStringLiteral("SELECT RETURN_TIME FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?");
    const QVariant returnBefore = otherValue(returnSql, { OrderA });
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:10"));
    commands->OrderDoneSIClick();
    EXPECT_EQ(received("QSetStatus"), 0u);
    EXPECT_EQ(ui.errors(), QStringList { text(msg::OrderChangedElsewhere) });
    // The return time is not left behind.
    EXPECT_EQ(otherValue(returnSql, { OrderA }), returnBefore);
    EXPECT_TRUE(shared.RefreshAllowed);
    ui.shown.clear();
    // Wrong status and missing right.
    setDbStatus(OrderA, 2);
    focus(OrderA);
    commands->OrderDoneSIClick();
    EXPECT_TRUE(departure.shown.size() == 1);
    setDbStatus(OrderA, 3);
    // With no rights at status 3, only the status-right message is shown and the status stays 3.
    shared.Rights.clear();
    focus(OrderA);
    commands->OrderDoneSIClick();
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown.back().text, text(msg::NoStatusRight));
    EXPECT_EQ(dbStatus(OrderA), 3);
}

// ---- To the back file -------------------------------------------------------------------------

TEST_F(StatusCommandsTest, ToTheBackFileStoresTheDeliveryAndArchivesAPaidOrder)
{
    // A paid order at 4: archiving shows the archive dialog and moves both sides to 5, with no
    // receipt.
    setDbStatus(OrderA, 4);
    setSim(100, [](vx7sim::Order& o) {
        o.deliveryState = 4;
        o.paid = true;
    });
    focus(OrderA);
    commands->OrderToArchiveSIClick();
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.back().text.toStdString();
    ASSERT_TRUE(archive.shown);
    // The proposal is the departure plus the way time (30 minutes).
    EXPECT_EQ(archive.shown->departure.secsTo(archive.shown->proposed), 30 * 60);
    // The stored real delivery time is expected to be the proposal plus 600 seconds. With a 00:01
    // departure that gives 00:31 + 10 min = 00:41, as the journey test checks.
    const QDateTime real = archive.shown->proposed.addSecs(600);
    EXPECT_EQ(dbStatus(OrderA), 5);
    EXPECT_EQ(
        otherValue(QStringLiteral("SELECT REAL_DELIVERY_TIME FROM DLV_ORDERS WHERE ORDER_ID = ?"), { OrderA })
            .toDateTime(),
        real);
    // PAYED_SUMM is expected at 1035.0 after archiving.
    EXPECT_DOUBLE_EQ(
        otherValue(QStringLiteral("SELECT PAYED_SUMM FROM DLV_ORDERS WHERE ORDER_ID = ?"), { OrderA })
            .toDouble(),
        1035.0);
    const vx7sim::Order o = simOrder(100);
    EXPECT_EQ(o.deliveryState, 5);
    EXPECT_EQ(o.block.realDeliveryTime, real);
    EXPECT_EQ(o.receipts, 0);
}

TEST_F(StatusCommandsTest, ToTheBackFileOfAnUnpaidOrder)
{
    setSim(100, [](vx7sim::Order& o) {
        o.deliveryState = 4;
        o.paid = false;
    });
    // Without the payment right: the message comes after the dialog has stored its values.
    setDbStatus(OrderA, 4);
    exec(QStringLiteral("UPDATE DLV_ORDERS SET PAYED_SUMM = 0 WHERE ORDER_ID = ?"), { OrderA });
    shared.Rights = QStringList { QStringLiteral("920") };
    focus(OrderA);
    commands->OrderToArchiveSIClick();
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown.back().text, text(msg::NoPaymentRight));
    EXPECT_DOUBLE_EQ(
        otherValue(QStringLiteral("SELECT PAYED_SUMM FROM DLV_ORDERS WHERE ORDER_ID = ?"), { OrderA })
            .toDouble(),
        1035.0);
    EXPECT_EQ(dbStatus(OrderA), 4);
    EXPECT_EQ(simOrder(100).deliveryState, 4);
    EXPECT_EQ(received("QPayAndReceipt"), 0u);
    // With it: a receipt, then the archive.
    shared.Rights << QStringLiteral("480");
    focus(OrderA);
    commands->OrderToArchiveSIClick();
    EXPECT_EQ(simOrder(100).receipts, 1);
    EXPECT_EQ(simOrder(100).deliveryState, 5);
    EXPECT_EQ(dbStatus(OrderA), 5);
}

TEST_F(StatusCommandsTest, ToTheBackFileRefusals)
{
    setDbStatus(OrderA, 4);
    // A forwarder id that matches no one is refused with the forwarder-not-specified message.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = 999999 WHERE ORDER_ID = ?"), { OrderA });
    focus(OrderA);
    commands->OrderToArchiveSIClick();
    ASSERT_EQ(ui.shown.size(), 1);
    EXPECT_EQ(ui.shown.back().text, text(msg::ForwarderNotSpecified));
    exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = 2001 WHERE ORDER_ID = ?"), { OrderA });
    // At status 3, archiving refuses silently. The message count stays 1 and the archive dialog
    // never opens.
    setDbStatus(OrderA, 3);
    focus(OrderA);
    commands->OrderToArchiveSIClick(); // wrong status: silent
    EXPECT_EQ(ui.shown.size(), 1);
    EXPECT_FALSE(archive.shown);
    setDbStatus(OrderA, 4);
    // Cancelling the archive dialog stops the command before any GetOrder or QSetStatus request,
    // with the status still 4.
    archive.cancel = true;
    focus(OrderA);
    commands->OrderToArchiveSIClick();
    EXPECT_TRUE(archive.shown);
    EXPECT_EQ(dbStatus(OrderA), 4);
    EXPECT_EQ(received("GetOrder") + received("QSetStatus"), 0u);
    EXPECT_TRUE(shared.RefreshAllowed);
}

// ---- Change status ----------------------------------------------------------------------------

TEST_F(StatusCommandsTest, ChangeStatusOfALockedOrder)
{
    setDbStatus(OrderA, 6);
    setSim(100, [](vx7sim::Order& o) { o.deliveryState = 6; });
    // Position 1 gives status 2, and status 6 preselects entry 5. In these checks the position is
    // one below the status.
    statusDialog.position = 1; // "In production"
    focus(OrderA);
    commands->ChangeBSItemClick();
    EXPECT_EQ(statusDialog.names, shared.StatusNames);
    EXPECT_EQ(statusDialog.preselected, 5); // the entry of the current status
    EXPECT_EQ(dbStatus(OrderA), 2);
    EXPECT_EQ(simOrder(100).deliveryState, 2);

    // Any other status: no dialog.
    statusDialog.names.clear();
    focus(OrderA);
    commands->ChangeBSItemClick();
    EXPECT_TRUE(statusDialog.names.isEmpty());
    // The same status saved: nothing.
    setDbStatus(OrderA, 6);
    // Position 5 is status 6 again, the one already saved, so no QSetStatus request is sent and
    // the row stays 6.
    statusDialog.position = 5;
    focus(OrderA);
    const size_t before = received("QSetStatus");
    commands->ChangeBSItemClick();
    EXPECT_EQ(received("QSetStatus"), before);
    EXPECT_EQ(dbStatus(OrderA), 6);
    // Without the right.
    shared.Rights.clear();
    // No refocus is needed; the order focused above is still the target. The refusal must release
    // a pause that was held beforehand.
    shared.RefreshAllowed = false;
    commands->ChangeBSItemClick();
    EXPECT_EQ(ui.shown.back().text, text(msg::NoStatusRight));
    EXPECT_TRUE(shared.RefreshAllowed);
}

} // namespace

namespace {

using dsp::test::StatusFixture;

// Drives one order through every manual command in turn, checking the simulator after each step.
class StatusJourneyTest : public StatusFixture {};

// An order driven by hand from waiting to the back file, the cash server following each move.
TEST_F(StatusJourneyTest, FromWaitingToTheBackFile)
{
    // The simulator order starts unstarted, at state 1, unpaid and with no forwarder. The database
    // side has its forwarder and work rows removed to match.
    setSim(100, [](vx7sim::Order& o) {
        o.started = false;
        o.deliveryState = 1;
        o.paid = false;
        o.forwarder = 0;
    });
    exec(QStringLiteral("UPDATE DLV_ORDERS SET EXPEDITOR_ID = NULL WHERE ORDER_ID = ?"), { OrderA });
    exec(QStringLiteral("DELETE FROM DLV_EXPEDITORS_WORK WHERE ORDER_ID = ?"), { OrderA });

    focus(OrderA);
    commands->OrderProduceSIClick();
    EXPECT_TRUE(simOrder(100).started);
    EXPECT_EQ(simOrder(100).kitchenPrints, 1);

    // The produce timer picks up the started order and moves both sides to 2.
    timers->ProduceTimerTimer(); // the cash server reports it started
    EXPECT_EQ(dbStatus(OrderA), 2);
    EXPECT_EQ(simOrder(100).deliveryState, 2);

    // Send with forwarder 2004 and a 00:01 departure moves both sides to 3, and the bill marks the
    // order paid.
    person.pick = 2004; // a forwarder of the station's own restaurant
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:01"));
    focus(OrderA);
    commands->OrderSendSIClick();
    EXPECT_EQ(dbStatus(OrderA), 3);
    EXPECT_EQ(simOrder(100).deliveryState, 3);
    EXPECT_EQ(simOrder(100).forwarder, 2004);
    EXPECT_TRUE(simOrder(100).paid); // the bill

    // Made with the return at 00:45 sends the 00:01 departure and the 00:45 return to the cash
    // server.
    departure.entry = std::make_pair(QDate::currentDate(), QStringLiteral("00:45"));
    focus(OrderA);
    commands->OrderDoneSIClick();
    EXPECT_EQ(dbStatus(OrderA), 4);
    EXPECT_EQ(simOrder(100).deliveryState, 4);
    EXPECT_EQ(simOrder(100).block.forwarderSendTime, QDateTime(QDate::currentDate(), QTime(0, 1)));
    EXPECT_EQ(simOrder(100).block.forwarderReturnTime, QDateTime(QDate::currentDate(), QTime(0, 45)));

    focus(OrderA);
    commands->OrderToArchiveSIClick();
    EXPECT_EQ(dbStatus(OrderA), 5);
    EXPECT_EQ(simOrder(100).deliveryState, 5);
    // Archiving stores 00:41, the 00:01 departure plus 30 minutes of way time plus the 10 minutes
    // added in the archive dialog's answer.
    EXPECT_EQ(simOrder(100).block.realDeliveryTime, QDateTime(QDate::currentDate(), QTime(0, 41)));
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.back().text.toStdString();
    EXPECT_TRUE(shared.RefreshAllowed);
}

} // namespace
