// The call-centre commands on a demo database on the test server and the cash-server simulator:
// refusing an order, moving it to another restaurant, stopping and renewing restaurants, the
// restaurant choice counts, the transport log.

#include "core/messages.h"
#include "sync/callcentre.h"
#include "sync/transportlog.h"
#include "workflow/statusfixture.h"

#include <functional>

namespace {

using dsp::test::StatusFixture;

// Answers three dialogs from fields the test sets beforehand. The selection takes the entries
// whose object code is in `pick`. The restaurant dialog returns `restaurant` and counts how often
// it is shown. The reason dialog runs `whileVoids`, then returns `reason`.
class ScriptedChoice final : public ItemsChoice, public RestaurantChoiceDialog, public VoidsDialog {
public:
    std::vector<qint32> pick; // codes chosen in the selection dialog
    std::optional<qint32> restaurant; // the restaurant chosen for the order
    // The void reason code returned. It appears as VOID_ID in the old restaurant's event packet,
    // e.g. 3 gives "VOID_ID=3".
    std::optional<qint32> reason = 1;
    // The entries of the last selection dialog, kept so a test can check their texts.
    std::vector<SelectEntry> offered;
    int restaurantShown = 0;
    // Always answers SelectChoose. Codes in `pick` that are not offered are ignored, so `chosen`
    // may be empty.
    int SelectItems(const std::vector<SelectEntry>& entries, const QString&, bool multiple, bool,
        std::vector<SelectEntry>& chosen) override
    {
        // Every selection these commands open is expected to allow several entries.
        EXPECT_TRUE(multiple);
        offered = entries;
        chosen.clear();
        for (const SelectEntry& e : entries)
            if (std::find(pick.begin(), pick.end(), e.object.toInt()) != pick.end())
                chosen.push_back(e);
        return SelectChoose;
    }
    std::optional<qint32> ChooseRestaurant(const OwnedList<TRestItem>&, const QDateTime&) override
    {
        ++restaurantShown;
        return restaurant;
    }
    // Runs inside ChooseVoid, between the command's reading of the order and its writing.
    std::function<void()> whileVoids; // what another station does while the reason dialog is open
    std::optional<qint32> ChooseVoid(const OwnedList<TReasonItem>&, qint32) override
    {
        if (whileVoids)
            whileVoids();
        return reason;
    }
};

// Starts each test as a branch station of restaurant 1 with the call centre on. Tests switch to
// the centre with boIsCenter.
class CallCentreTest : public StatusFixture {
protected:
    void SetUp() override
    {
        StatusFixture::SetUp();
        // When the base fixture failed or skipped, cc is never made. TearDown then resets an empty
        // pointer.
        if (HasFatalFailure() || IsSkipped())
            return;
        shared.boUseCallCenter = true;
        shared.boIsCenter = false;
        shared.inrestid = 1;
        cc = std::make_unique<CallCentreCommands>(
            *station, *list, CallCentreWindows { &choice, &choice, nullptr, &choice });
        resetRows();
    }
    // Restores OrderA and all restaurants, so each case of a looping test starts from the same
    // rows. DELETED on the order is not reset, so an earlier refusal stays visible.
    void resetRows()
    {
        // EMAIL_LOCAL 7 and a null SEND_TIME are the marks the tests check. A refusal empties the
        // first and sets the second.
        exec(QStringLiteral("UPDATE DLV_ORDERS SET CCORDERAPPLY = 1, RESTAURANT_ID = 1, FVX7VISIT = 55, "
                            "EMAIL_LOCAL = 7, SEND_TIME = NULL WHERE ORDER_ID = ?"),
            { OrderA });
        // The order's detail rows sum to 6 items, which details() shows as "0/6/0".
        exec(QStringLiteral("UPDATE DLV_ORDER_DETAILS SET DELETED = 0, ITEM_COUNT = 2, PREV_COUNT = 0, "
                            "ITEM_ORIGINAL_COUNT = 2 WHERE ORDER_ID = ?"),
            { OrderA });
        exec(QStringLiteral("UPDATE DLV_RESTAURANTS SET WORKING = 1"));
    }
    void TearDown() override
    {
        // Released before the base TearDown removes the station and list that cc refers to.
        cc.reset();
        StatusFixture::TearDown();
    }
    QVariant orderValue(const char* column)
    {
        return otherValue(
            QStringLiteral("SELECT %1 FROM DLV_ORDERS WHERE ORDER_ID = ?").arg(QLatin1String(column)), { OrderA });
    }
    // Returns "deleted/items/previous", each a sum over the order's details: "0/6/0" after
    // resetRows, "3/0/6" after one refusal.
    QString details()
    {
        return QStringLiteral("%1/%2/%3")
            .arg(otherValue(QStringLiteral("SELECT SUM(DELETED) FROM DLV_ORDER_DETAILS WHERE ORDER_ID = ?"), { OrderA })
                     .toInt())
            .arg(otherValue(QStringLiteral("SELECT SUM(ITEM_COUNT) FROM DLV_ORDER_DETAILS WHERE ORDER_ID = ?"), { OrderA })
                     .toInt())
            .arg(otherValue(QStringLiteral("SELECT SUM(PREV_COUNT) FROM DLV_ORDER_DETAILS WHERE ORDER_ID = ?"), { OrderA })
                     .toInt());
    }
    // Each row reads "restaurant:type:order:packet", in ID order. `where` is pasted into the SQL
    // text, while values go in `params`. The commit on `other` ends its transaction, so the next
    // read sees later commits.
    QStringList events(const QString& where, const QVariantList& params = {})
    {
        fb::Statement st(other,
            QStringLiteral("SELECT RESTAUTRANT_ID, EVENT_TYPE, ORDER_ID, PACKET FROM DLV_CCEVENTS WHERE ") + where
                + QStringLiteral(" ORDER BY ID"));
        st.execute(params);
        QStringList out;
        while (st.fetch())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(st.value(0).toInt())
                       .arg(st.value(1).toInt())
                       .arg(st.value(2).toLongLong())
                       .arg(st.value(3).toString());
        st.closeCursor();
        other.commit();
        return out;
    }

    // A new attachment of the data module (it runs database triggers made since), keeping the
    // list's period.
    void reattach()
    {
        // Create() sets the period to today, so the list's period is saved and put back.
        const QDateTime from = shared.PeriodFrom, to = shared.PeriodTo;
        dm->Create();
        shared.PeriodFrom = from;
        shared.PeriodTo = to;
    }

    ScriptedChoice choice;
    std::unique_ptr<CallCentreCommands> cc;
};

// Statuses 1 and 2 are refusable; 3 is not.
TEST_F(CallCentreTest, RefusalAtABranchByStatus)
{
    const struct {
        int status;
        bool refused;
    } cases[] = { { 3, false }, { 1, true }, { 2, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        resetRows();
        setDbStatus(OrderA, c.status);
        if (c.refused)
            ui.answerConfirm(true);
        focus(OrderA);
        cc->RefuseOrder();
        EXPECT_EQ(ui.unanswered, 0);
        EXPECT_EQ(orderValue("DELETED").toInt(), c.refused ? 1 : 0);
        EXPECT_EQ(orderValue("CCORDERAPPLY").toInt(), c.refused ? 0 : 1);
        // "3/0/6": each detail row is deleted once and its count is moved to PREV_COUNT.
        EXPECT_EQ(details(), c.refused ? QStringLiteral("3/0/6") : QStringLiteral("0/6/0"));
        // Handed to the transport: the send time set, the exchange marks emptied.
        EXPECT_EQ(orderValue("SEND_TIME").isNull(), !c.refused);
        EXPECT_EQ(orderValue("EMAIL_LOCAL").isNull(), c.refused);
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

// The order moved on meanwhile: the guarded update does not take, and nothing else is written
// (the dish counts are kept, the order is not handed to the transport).
TEST_F(CallCentreTest, RefusalOfAnOrderWhoseStatusChangedMeanwhileWritesNothing)
{
    setDbStatus(OrderA, 1);
    focus(OrderA);
    // The station's focus still shows status 1, while the database already holds 2.
    setDbStatus(OrderA, 2);
    ui.answerConfirm(true);
    cc->RefuseOrder();
    EXPECT_EQ(orderValue("DELETED").toInt(), 0);
    EXPECT_EQ(orderValue("STATUS").toInt(), 2);
    EXPECT_EQ(orderValue("CCORDERAPPLY").toInt(), 1);
    EXPECT_EQ(details(), QStringLiteral("0/6/0"));
    EXPECT_TRUE(orderValue("SEND_TIME").isNull());
}

TEST_F(CallCentreTest, RefusalAnsweredNoWritesNothing)
{
    setDbStatus(OrderA, 1);
    focus(OrderA);
    ui.answerConfirm(false);
    cc->RefuseOrder();
    EXPECT_EQ(orderValue("DELETED").toInt(), 0);
    EXPECT_EQ(details(), QStringLiteral("0/6/0"));
}

TEST_F(CallCentreTest, MovingAnOrderAtTheCentre)
{
    shared.boIsCenter = true;
    setDbStatus(OrderA, 1);
    focus(OrderA);
    // To the restaurant it already has: nothing.
    choice.restaurant = 1;
    // The dialog is shown even when the answer keeps the same restaurant.
    cc->SetOrderRestaurant();
    EXPECT_EQ(choice.restaurantShown, 1);
    EXPECT_TRUE(events(QStringLiteral("ORDER_ID = ?"), { OrderA }).isEmpty());
    EXPECT_EQ(orderValue("FVX7VISIT").toInt(), 55);

    choice.restaurant = 2;
    choice.reason = 3;
    cc->SetOrderRestaurant();
    // The old restaurant gets type 3 with the reason packet, the new restaurant type 0 with an
    // empty packet.
    EXPECT_EQ(events(QStringLiteral("ORDER_ID = ?"), { OrderA }),
        QStringList({ QStringLiteral("1:3:%1:VOID_ID=3\r\nPERSONAL_ID=1001").arg(OrderA),
            QStringLiteral("2:0:%1:").arg(OrderA) }));
    EXPECT_EQ(orderValue("RESTAURANT_ID").toInt(), 2);
    EXPECT_TRUE(orderValue("FVX7VISIT").isNull());
    EXPECT_GE(received("QVoids"), 2u);
    EXPECT_EQ(sim->received(QStringLiteral("QRestaurants")).size(), 2u);
    EXPECT_TRUE(shared.RefreshAllowed);
}

TEST_F(CallCentreTest, StoppingAndRenewingRestaurants)
{
    // At a branch: its own restaurant, told to the cash server.
    cc->ToggleRestaurantWork();
    EXPECT_FALSE(cc->IsRestaurantWorking(1));
    ASSERT_EQ(received("QChangeRestState"), 1u);
    EXPECT_EQ(sim->received(QStringLiteral("QChangeRestState")).back().request.param("RestState"), QStringLiteral("0"));
    EXPECT_FALSE(sim->withState([](vx7sim::State& s) { return s.restaurantState; }));
    cc->ToggleRestaurantWork();
    EXPECT_TRUE(cc->IsRestaurantWorking(1));
    EXPECT_EQ(sim->received(QStringLiteral("QChangeRestState")).back().request.param("RestState"), QStringLiteral("1"));
    EXPECT_TRUE(events(QStringLiteral("EVENT_TYPE = 4")).isEmpty());

    // At the centre: several restaurants at once from the selection, an event for each.
    shared.boIsCenter = true;
    // Restaurant 2 starts stopped, so one toggle over the picks {1, 2} stops 1 and renews 2.
    exec(QStringLiteral("UPDATE DLV_RESTAURANTS SET WORKING = 0 WHERE RESTAURANT_ID = 2"));
    choice.pick = { 1, 2 };
    cc->ToggleRestaurantWork();
    ASSERT_EQ(choice.offered.size(), 2u);
    EXPECT_EQ(choice.offered[0].text, QStringLiteral("№1-Central/work"));
    EXPECT_EQ(choice.offered[1].text, QStringLiteral("№2-Riverside/doesn't work"));
    EXPECT_FALSE(cc->IsRestaurantWorking(1));
    EXPECT_TRUE(cc->IsRestaurantWorking(2));
    EXPECT_EQ(events(QStringLiteral("EVENT_TYPE = 4")),
        QStringList({ QStringLiteral("1:4:-1:"), QStringLiteral("2:4:-1:") }));
    // Still the 2 requests from the branch part above.
    EXPECT_EQ(received("QChangeRestState"), 2u) << "the centre does not tell its own cash server";
    EXPECT_FALSE(cc->IsRestaurantWorking(99)) << "a missing restaurant does not work";
}

TEST_F(CallCentreTest, RestaurantChoiceCountsOrdersDueInThePeriod)
{
    const QDateTime t = QDateTime::currentDateTime();
    const QDateTime due = t.addSecs(600);
    // All orders are moved two days back first. Only A, B and C are then due within the window t ±
    // 1 h.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET CALCSENDEXP = ?"), { t.addDays(-2) });
    // A: restaurant 1 due, B: restaurant 2 due but archived, C: no restaurant, due.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET CALCSENDEXP = ? WHERE ORDER_ID IN (?, ?, ?)"),
        { due, OrderA, OrderB, OrderC });
    exec(QStringLiteral("UPDATE DLV_ORDERS SET RESTAURANT_ID = 2, STATUS = 5 WHERE ORDER_ID = ?"), { OrderB });
    exec(QStringLiteral("UPDATE DLV_ORDERS SET RESTAURANT_ID = NULL WHERE ORDER_ID = ?"), { OrderC });
    OwnedList<TRestItem> list;
    cash->QRestaurants(true, list);
    std::vector<RestaurantChoiceRow> rows = RestaurantChoiceRows(list);
    ASSERT_EQ(rows.size(), 3u);
    // The first row stands for orders with no restaurant, followed by the two restaurants.
    EXPECT_EQ(rows[0].name, QString::fromUtf8(msg::RestNotDefined));
    RecountRestaurantOrders(*dm, rows, t.addSecs(-3600), t.addSecs(3600));
    EXPECT_EQ(rows[0].ordersCount, 1) << "the order without restaurant";
    EXPECT_EQ(rows[1].ordersCount, 1);
    EXPECT_EQ(rows[2].ordersCount, 0) << "an archived order is not counted";
    // The recount ends its own transaction.
    EXPECT_FALSE(dm->connMain.inTransaction());
}

// The database refuses to commit a transaction that holds the call-centre mark of OrderA or a
// restaurant event: the command's own change stays, and the dispatcher is told that the mark or
// event is lost.
TEST_F(CallCentreTest, AMarkOrEventWhoseCommitIsRefusedIsShownToTheDispatcher)
{
    exec(QStringLiteral("CREATE EXCEPTION E_NO_COMMIT 'commit refused'"));
    // The trigger refuses every commit while OrderA's mark is empty or any type 4 event exists, so
    // the command's own first change still commits.
    exec(QStringLiteral("CREATE TRIGGER T_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                        "IF (EXISTS(SELECT 1 FROM DLV_ORDERS WHERE ORDER_ID = %1 AND EMAIL_LOCAL IS NULL) "
                        "OR EXISTS(SELECT 1 FROM DLV_CCEVENTS WHERE EVENT_TYPE = 4)) THEN EXCEPTION E_NO_COMMIT; END")
            .arg(OrderA));
    const QDateTime from = shared.PeriodFrom, to = shared.PeriodTo;
    dm->Create(); // a new attachment runs the new database trigger
    shared.PeriodFrom = from; // the list's period, which a new attachment sets to today
    shared.PeriodTo = to;
    const QString markLost = QString::fromUtf8(msg::CCMarkNotSaved).arg(OrderA);
    const struct {
        const char* command;
        bool centre;
        std::function<void()> run;
        QString shown;
    } cases[] = {
        { "refuse", false,
            [this] {
                ui.answerConfirm(true);
                cc->RefuseOrder();
            },
            markLost },
        { "send", false, [this] { cc->SendOrderToCC(); }, markLost },
    };
    shared.boDistributedDB = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        resetRows();
        shared.boIsCenter = c.centre;
        ui.shown.clear();
        pauses.clear();
        focus(OrderA);
        c.run();
        EXPECT_EQ(ui.errors(), QStringList { c.shown });
        // The refused commit is retried after pauses before the error is shown.
        EXPECT_FALSE(pauses.empty()) << "the refused commit was tried again";
        EXPECT_EQ(orderValue("EMAIL_LOCAL").toInt(), 7) << "the mark was rolled back";
        EXPECT_TRUE(events(QStringLiteral("1 = 1")).isEmpty());
        EXPECT_FALSE(dm->connMain.inTransaction());
        EXPECT_TRUE(shared.RefreshAllowed);
    }
    // What the commands did besides the mark is kept.
    EXPECT_EQ(orderValue("DELETED").toInt(), 1) << "refused by the first case";
}

// Another station refused the order already; this station still shows it waiting. Its refusal
// does not take: the dish counts stay as the first refusal kept them.
TEST_F(CallCentreTest, ASecondRefusalByAStaleStationChangesNothing)
{
    setDbStatus(OrderA, 1);
    focus(OrderA);
    // Another station's refusal, written straight into the database.
    exec(QStringLiteral("UPDATE DLV_ORDERS SET DELETED = 1, CCORDERAPPLY = 0 WHERE ORDER_ID = ?"), { OrderA });
    exec(QStringLiteral("UPDATE DLV_ORDER_DETAILS SET DELETED = DELETED + 1, PREV_COUNT = ITEM_COUNT, ITEM_COUNT = 0 "
                        "WHERE ORDER_ID = ?"),
        { OrderA });
    ui.answerConfirm(true);
    cc->RefuseOrder();
    // Unchanged: a second refusal would have deleted each row again and zeroed PREV_COUNT.
    EXPECT_EQ(details(), QStringLiteral("3/0/6"));
    EXPECT_EQ(ui.errors(), QStringList { QString::fromUtf8(msg::OrderChangedElsewhere) });
    EXPECT_TRUE(orderValue("SEND_TIME").isNull()) << "not handed to the transport again";
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_TRUE(shared.RefreshAllowed);
}

// Another centre station moved the order from restaurant 1 to 2: before this station's command
// started (its list still shows 1), or while its reason dialog was open.
TEST_F(CallCentreTest, MovingAnOrderAnotherStationMovedMeanwhile)
{
    shared.boIsCenter = true;
    const struct {
        const char* name;
        bool duringDialog;
    } cases[] = { { "before the command", false }, { "during the reason dialog", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetRows();
        exec(QStringLiteral("DELETE FROM DLV_CCEVENTS"));
        setDbStatus(OrderA, 1);
        ui.shown.clear();
        focus(OrderA);
        // Runs either before the command or from inside the reason dialog.
        auto moveTo2 = [this] { exec(QStringLiteral("UPDATE DLV_ORDERS SET RESTAURANT_ID = 2 WHERE ORDER_ID = ?"), { OrderA }); };
        if (c.duringDialog)
            choice.whileVoids = moveTo2;
        else
            moveTo2();
        choice.restaurant = 3;
        choice.reason = 4;
        cc->SetOrderRestaurant();
        // Cleared, so the next case does not move the order again.
        choice.whileVoids = nullptr;
        const QStringList written = events(QStringLiteral("ORDER_ID = ?"), { OrderA });
        if (c.duringDialog) {
            EXPECT_TRUE(written.isEmpty());
            EXPECT_EQ(orderValue("RESTAURANT_ID").toInt(), 2);
            EXPECT_EQ(orderValue("FVX7VISIT").toInt(), 55);
            EXPECT_EQ(ui.errors(), QStringList { QString::fromUtf8(msg::OrderChangedElsewhere) });
        } else {
            // The command reads restaurant 2 from the database, so the events name 2 and 3.
            EXPECT_EQ(written,
                QStringList({ QStringLiteral("2:3:%1:VOID_ID=4\r\nPERSONAL_ID=1001").arg(OrderA),
                    QStringLiteral("3:0:%1:").arg(OrderA) }))
                << "restaurant 1 lost the order long ago";
            EXPECT_EQ(orderValue("RESTAURANT_ID").toInt(), 3);
            EXPECT_TRUE(ui.errors().isEmpty());
        }
        EXPECT_FALSE(dm->connMain.inTransaction());
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

// The move or the new restaurant's event is refused by the database: nothing of the move is left,
// not even the old restaurant's refusal event.
TEST_F(CallCentreTest, AMoveThatFailsLeavesNoEventBehind)
{
    shared.boIsCenter = true;
    exec(QStringLiteral("CREATE EXCEPTION E_NO_MOVE 'move refused'"));
    // The first trigger refuses the move to 3. The second lets a move to 4 through but refuses its
    // event, so the whole move must roll back.
    exec(QStringLiteral("CREATE TRIGGER T_NO_MOVE FOR DLV_ORDERS BEFORE UPDATE AS BEGIN "
                        "IF (NEW.RESTAURANT_ID = 3 AND OLD.RESTAURANT_ID <> 3) THEN EXCEPTION E_NO_MOVE; END"));
    exec(QStringLiteral("CREATE TRIGGER T_NO_EVENT FOR DLV_CCEVENTS BEFORE INSERT AS BEGIN "
                        "IF (NEW.RESTAUTRANT_ID = 4) THEN EXCEPTION E_NO_MOVE; END"));
    reattach();
    const struct {
        const char* name;
        qint32 target;
    } cases[] = { { "the move refused", 3 }, { "the new restaurant's event refused", 4 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetRows();
        setDbStatus(OrderA, 1);
        focus(OrderA);
        choice.restaurant = c.target;
        // Both refusals reach the caller as StationError.
        EXPECT_THROW(cc->SetOrderRestaurant(), StationError);
        EXPECT_TRUE(events(QStringLiteral("ORDER_ID = ?"), { OrderA }).isEmpty());
        EXPECT_EQ(orderValue("RESTAURANT_ID").toInt(), 1);
        EXPECT_EQ(orderValue("FVX7VISIT").toInt(), 55);
        EXPECT_FALSE(dm->connMain.inTransaction());
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

// A renewal that is not taken: at a branch the cash server refuses it, at the centre the
// restaurant's event cannot be committed. The restaurant stays stopped on every side.
TEST_F(CallCentreTest, ARenewalThatIsNotTakenLeavesTheRestaurantStopped)
{
    exec(QStringLiteral("CREATE EXCEPTION E_NO_COMMIT 'commit refused'"));
    exec(QStringLiteral("CREATE TRIGGER T_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                        "IF (EXISTS(SELECT 1 FROM DLV_CCEVENTS WHERE EVENT_TYPE = 4)) THEN EXCEPTION E_NO_COMMIT; END"));
    reattach();
    const struct {
        const char* name;
        bool centre;
        qint32 restaurant;
    } cases[] = { { "branch", false, 1 }, { "centre", true, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetRows();
        shared.boIsCenter = c.centre;
        // Restaurant stopped in the database and at the cash server. At a branch the cash server
        // refuses the renewal; at the centre the commit trigger refuses the type 4 event.
        exec(QStringLiteral("UPDATE DLV_RESTAURANTS SET WORKING = 0 WHERE RESTAURANT_ID = ?"), { c.restaurant });
        sim->withState([](vx7sim::State& s) { s.restaurantState = false; });
        sim->setFault(vx7sim::Fault::error(QStringLiteral("The restaurant is closed for the day"),
            QStringLiteral("QChangeRestState")));
        choice.pick = { c.restaurant };
        EXPECT_THROW(cc->ToggleRestaurantWork(), StationError);
        // Faults are cleared before the checks that read the simulator.
        sim->clearFaults();
        EXPECT_FALSE(cc->IsRestaurantWorking(c.restaurant));
        EXPECT_FALSE(sim->withState([](vx7sim::State& s) { return s.restaurantState; }));
        EXPECT_TRUE(events(QStringLiteral("EVENT_TYPE = 4")).isEmpty());
        EXPECT_FALSE(dm->connMain.inTransaction());
        EXPECT_TRUE(shared.RefreshAllowed);
    }
}

TEST_F(CallCentreTest, TransportLogShowsTheDaysFromMidnightToMidnight)
{
    const QDate day(2026, 3, 10);
    const struct {
        QDateTime at;
        int rid;
        bool shown;
    } rows[] = {
        { QDateTime(day.addDays(-1), QTime(23, 59, 59)), 1, false },
        { QDateTime(day, QTime(0, 0)), 1, false }, // the midnight itself is before the day
        { QDateTime(day, QTime(0, 0, 1)), 1, true },
        { QDateTime(day, QTime(12, 30, 5)), 2, true },
        { QDateTime(day, QTime(23, 59, 59)), 99, true },
        { QDateTime(day.addDays(1), QTime(0, 0)), 2, false },
        { QDateTime(day.addDays(1), QTime(0, 0, 1)), 2, false },
    };
    for (const auto& r : rows)
        exec(QStringLiteral("INSERT INTO DLV_CCLOG (DT, RID, OPERATION, ERROR, ERROR_TEXT, ORDER_ID, ORDER_NUM) "
                            "VALUES (?, ?, ?, 0, ?, ?, ?)"),
            { r.at, r.rid, QStringLiteral("Packet sent"), r.at.toString(Qt::ISODate), OrderA, QStringLiteral("1001") });

    TransportLog log(*dm);
    EXPECT_TRUE(log.Show(day, day));
    Dataset& ds = log.rows();
    QStringList seen;
    for (int r = 0; r < ds.rowCount(); ++r)
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(ds.value(r, QStringLiteral("DT_DATE")).toDate().toString(QStringLiteral("dd.MM.yyyy")),
                        ds.value(r, QStringLiteral("DT_TIME")).toTime().toString(QStringLiteral("hh:mm:ss")),
                        ds.value(r, QStringLiteral("RESTAURANT_NAME")).toString(),
                        ds.value(r, QStringLiteral("ORDER_NUM")).toString());
    // Sorted so the check does not depend on the order of the rows.
    seen.sort();
    EXPECT_EQ(seen,
        QStringList({ QStringLiteral("10.03.2026 00:00:01 Central 1001"),
            QStringLiteral("10.03.2026 12:30:05 Riverside 1001"), QStringLiteral("10.03.2026 23:59:59  1001") }));
    EXPECT_FALSE(dm->connMain.inTransaction());

    // The same period again: refreshed, with the restaurants read again.
    exec(QStringLiteral("UPDATE DLV_RESTAURANTS SET RESTAURANT_NAME = 'Harbour' WHERE RESTAURANT_ID = 2"));
    // False for the same period: refreshed rather than reopened. The rows and names are read
    // again.
    EXPECT_FALSE(log.Show(day, day));
    ASSERT_EQ(ds.rowCount(), 3);
    const int riverside = ds.find(QStringLiteral("RID"), 2);
    ASSERT_GE(riverside, 0);
    EXPECT_EQ(ds.value(riverside, QStringLiteral("RESTAURANT_NAME")).toString(), QStringLiteral("Harbour"));

    // Two days: reopened, the day after joins.
    EXPECT_TRUE(log.Show(day, day.addDays(1)));
    // The 3 rows plus 00:00:00 and 00:00:01 of day 11. Midnight of day 10 stays out because both
    // bounds are strict.
    EXPECT_EQ(ds.rowCount(), 5);
    // The upper bound is the day after the last day, so 11.03 is covered through 23:59:59.
    EXPECT_EQ(TransportLogQuery(day, day.addDays(1)),
        QStringLiteral("Select * From DLV_CCLOG where DT>'10.03.2026' and DT<'12.03.2026'"));
    EXPECT_FALSE(dm->connMain.inTransaction());
}

} // namespace
