// The call-centre roles, the order marks of a branch and the event rows of the centre, against
// a demo database on the test server.

#include "core/shared.h"
#include "support/demodm.h"
#include "support/stationfixture.h"
#include "db/ccmarks.h"

namespace {

// Order ids present in the demo database; OrderB shows that marking one order leaves the others
// alone.
constexpr qint64 OrderA = 100001001;
constexpr qint64 OrderB = 101001011;
// The fixed time SetUp gives every order, so any mark written by the code under test stands out
// against it.
const QDateTime Baseline(QDate(2026, 1, 1), QTime(10, 0));

// QVariant keeps NULL columns apart from zero or an empty time.
struct Marks {
    QVariant send, get, local, centre;
};

struct Event {
    QVariant order, restaurant, type, created, packet;
};

// Builds on DemoDmTest, which supplies shared, dm, the second connection other, the test clock,
// pauses and ui. The helpers read through other, so they show what dm has committed; pauses is
// read as one entry per commit retry wait.
class CCMarksTest : public dsp::test::DemoDmTest {
protected:
    // Also called again inside a test to bring every order back to the baseline marks.
    void SetUp() override
    {
        DemoDmTest::SetUp();
        // A failed or skipped base setup leaves nothing to update.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Every order handed over and received long ago.
        other.execute(
            QStringLiteral(
                "UPDATE DLV_ORDERS SET SEND_TIME = ?, GET_TIME = ?, EMAIL_LOCAL = 1, EMAIL_CENTER = 2"),
            { Baseline, Baseline.addSecs(300) });
        // Committed so that dm's own connection sees the baseline before the code under test runs.
        other.commit();
    }
    void setRole(bool useCallCenter, bool isCenter)
    {
        shared.boUseCallCenter = useCallCenter;
        shared.boIsCenter = isCenter;
    }
    // The cursor is closed and the read is committed, so each call starts in a fresh transaction
    // on other.
    Marks marks(qint64 order)
    {
        fb::Statement st(other,
            QStringLiteral(
                "SELECT SEND_TIME, GET_TIME, EMAIL_LOCAL, EMAIL_CENTER FROM DLV_ORDERS WHERE ORDER_ID = ?"));
        st.execute({ order });
        Marks m;
        if (st.fetch())
            m = { st.value(0), st.value(1), st.value(2), st.value(3) };
        st.closeCursor();
        other.commit();
        return m;
    }
    // Orders whose marks are no longer those of SetUp.
    int changedOrders()
    {
        // After SetUp every row has SEND_TIME equal to Baseline and no NULL marks. The count is
        // therefore the number of orders the code under test touched: a new send time, or a
        // receipt or e-mail mark that was cleared.
        return otherValue(
            QStringLiteral("SELECT COUNT(*) FROM DLV_ORDERS WHERE SEND_TIME <> ? OR GET_TIME IS NULL "
                           "OR EMAIL_LOCAL IS NULL OR EMAIL_CENTER IS NULL"),
            { Baseline })
            .toInt();
    }
    // GEN_ID with step 0 reads the generator without moving it, so the next id drawn is this value
    // plus one.
    qint64 generator()
    {
        return otherValue(QStringLiteral("SELECT GEN_ID(GEN_DLV_CCEVENTS_ID, 0) FROM RDB$DATABASE"))
            .toLongLong();
    }
    int events() { return otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_CCEVENTS")).toInt(); }
    std::optional<Event> event(qint64 id)
    {
        fb::Statement st(other,
            QStringLiteral("SELECT ORDER_ID, RESTAUTRANT_ID, EVENT_TYPE, CREATETIME, PACKET FROM "
                           "DLV_CCEVENTS WHERE ID = ?"));
        st.execute({ id });
        std::optional<Event> e;
        if (st.fetch())
            e = Event { st.value(0), st.value(1), st.value(2), st.value(3), st.value(4) };
        st.closeCursor();
        other.commit();
        return e;
    }
    // The database's clock, used to bracket a send time that the database sets, not the station.
    QDateTime serverNow()
    {
        return otherValue(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE")).toDateTime();
    }
};

// CallCenterRole is None whenever boUseCallCenter is false, whatever boIsCenter says; otherwise
// boIsCenter picks Centre or Branch.
TEST_F(CCMarksTest, TheRoleFollowsTheTwoSettings)
{
    const struct {
        bool use, centre;
        CCRole role;
    } cases[] = {
        { false, true, CCRole::None },
        { false, false, CCRole::None },
        { true, true, CCRole::Centre },
        { true, false, CCRole::Branch },
    };
    for (const auto& c : cases) {
        setRole(c.use, c.centre);
        EXPECT_EQ(CallCenterRole(shared), c.role) << c.use << c.centre;
    }
}

// Only the Branch role with an order id above 0 marks the order. SEND_TIME becomes the database
// time, checked between two readings of it with one second of slack. Both e-mail marks become
// NULL, while GET_TIME and every other order stay as they were.
TEST_F(CCMarksTest, OnlyABranchMarksTheOneOrderWithTheDatabaseTimeAndEmptiedMarks)
{
    const struct {
        const char* what;
        bool use, centre;
        qint64 order;
        bool marked;
    } cases[] = {
        { "no call centre", false, true, OrderA, false },
        { "centre", true, true, OrderA, false },
        { "branch, order 0", true, false, 0, false },
        { "branch, order -1", true, false, -1, false },
        { "branch", true, false, OrderA, true },
    };
    for (const auto& c : cases) {
        setRole(c.use, c.centre);
        const QDateTime before = serverNow();
        MarkOrderForCentre(shared, *dm, 1, c.order);
        const QDateTime after = serverNow();
        // No case, including those that write nothing, leaves dm's main connection in a
        // transaction.
        EXPECT_FALSE(dm->connMain.inTransaction()) << c.what;
        EXPECT_EQ(changedOrders(), c.marked ? 1 : 0) << c.what;
        if (!c.marked)
            continue;
        const Marks m = marks(OrderA);
        // The database's own time, not the station's clock.
        EXPECT_GE(m.send.toDateTime(), before.addSecs(-1)) << c.what;
        EXPECT_LE(m.send.toDateTime(), after.addSecs(1)) << c.what;
        EXPECT_TRUE(m.local.isNull()) << c.what;
        EXPECT_TRUE(m.centre.isNull()) << c.what;
        EXPECT_EQ(m.get.toDateTime(), Baseline.addSecs(300)) << c.what; // receipt left alone
        EXPECT_EQ(marks(OrderB).send.toDateTime(), Baseline) << c.what;
    }
    // No case needed a commit retry, so no pause was recorded.
    EXPECT_TRUE(pauses.empty());
}

// In the Centre role each event type adds one row with the next generator id, CREATETIME from the
// test clock, and a NULL PACKET when none is given. With an order id, that order is also reset:
// SEND_TIME to the test clock, GET_TIME to NULL, and the e-mail marks kept. -1 marks an event
// about a restaurant and touches no order.
TEST_F(CCMarksTest, TheCentreWritesEachEventTypeAndResetsTheOrdersHandOver)
{
    setRole(true, true);
    const struct {
        const char* what;
        int restaurant;
        int type;
        std::optional<QString> packet;
        qint64 order;
    } cases[] = {
        { "order given to a restaurant", 2, CCEventType::OrderRestaurant, std::nullopt, OrderA },
        { "order deleted with no dish left", 2, CCEventType::OrderRestaurant, CCVoidPacket(), OrderB },
        { "order taken from a restaurant", 1, CCEventType::OrderRefused, CCRefusalPacket(5, 1002), OrderA },
        { "restaurant stopped or renewed", 2, CCEventType::RestaurantWorking, std::nullopt, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs again so each case starts from the baseline marks; the clock then moves a
        // minute, so this case's times differ from the previous case's.
        SetUp(); // fresh marks
        clock.advanceMs(60'000);
        const qint64 g = generator();
        const int count = events();
        AddCCEvent(shared, *dm, c.restaurant, c.type, c.packet, c.order);
        EXPECT_FALSE(dm->connMain.inTransaction());
        EXPECT_EQ(events(), count + 1);
        // The row is looked up by the id the generator hands out next.
        const std::optional<Event> e = event(g + 1);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->order.toLongLong(), c.order);
        EXPECT_EQ(e->restaurant.toInt(), c.restaurant);
        EXPECT_EQ(e->type.toInt(), c.type);
        EXPECT_EQ(e->created.toDateTime(), clock.now());
        EXPECT_EQ(e->packet.isNull(), !c.packet.has_value());
        if (c.packet) {
            EXPECT_EQ(e->packet.toString(), *c.packet);
        }
        if (c.order < 0) {
            EXPECT_EQ(changedOrders(), 0); // an event about a restaurant resets no order
            continue;
        }
        EXPECT_EQ(changedOrders(), 1);
        const Marks m = marks(c.order);
        EXPECT_EQ(m.send.toDateTime(), clock.now());
        EXPECT_TRUE(m.get.isNull());
        EXPECT_EQ(m.local.toInt(), 1); // the centre's transport marks are not touched
        EXPECT_EQ(m.centre.toInt(), 2);
    }
    // The refusal packet is two lines, VOID_ID and PERSONAL_ID, joined by CR LF.
    EXPECT_EQ(CCRefusalPacket(5, 1002), QStringLiteral("VOID_ID=5\r\nPERSONAL_ID=1002"));
    // No case showed a message to the user.
    EXPECT_TRUE(ui.shown.isEmpty());
}

// Outside the Centre role, or with a restaurant of 0 or below, AddCCEvent stops before drawing an
// id: the generator, the event count and the orders all stay as they were.
TEST_F(CCMarksTest, NoEventAwayFromTheCentreOrWithoutARestaurant)
{
    const struct {
        const char* what;
        bool use, centre;
        int restaurant;
    } cases[] = {
        { "no call centre", false, true, 2 },
        { "branch", true, false, 2 },
        { "centre, restaurant 0", true, true, 0 },
        { "centre, restaurant -3", true, true, -3 },
    };
    for (const auto& c : cases) {
        setRole(c.use, c.centre);
        const qint64 g = generator();
        const int count = events();
        AddCCEvent(shared, *dm, c.restaurant, CCEventType::OrderRestaurant, std::nullopt, OrderA);
        EXPECT_EQ(generator(), g) << c.what; // no id drawn
        EXPECT_EQ(events(), count) << c.what;
        EXPECT_EQ(changedOrders(), 0) << c.what;
        EXPECT_FALSE(dm->connMain.inTransaction()) << c.what;
    }
}

// An id that is not above 0, or one that already has a row, makes AddCCEvent write neither the
// event nor the order reset. A taken id is still used up, so the following call draws the next id
// and succeeds.
TEST_F(CCMarksTest, AnUnusableOrTakenEventIdWritesNothing)
{
    setRole(true, true);
    const qint64 g = generator();
    // A generator below 1 gives an id that is not above 0.
    other.execute(QStringLiteral("SET GENERATOR GEN_DLV_CCEVENTS_ID TO -5"));
    other.commit();
    int count = events();
    AddCCEvent(shared, *dm, 2, CCEventType::OrderRestaurant, std::nullopt, OrderA);
    EXPECT_EQ(events(), count);
    EXPECT_EQ(changedOrders(), 0);
    // The generator is put back to g so the next part draws g + 1.
    other.execute(QStringLiteral("SET GENERATOR GEN_DLV_CCEVENTS_ID TO %1").arg(g));
    other.commit();

    // The next id already holds a row (written by another site).
    other.execute(
        QStringLiteral(
            "INSERT INTO DLV_CCEVENTS (ID, ORDER_ID, RESTAUTRANT_ID, EVENT_TYPE) VALUES (?, 1, 1, 9)"),
        { g + 1 });
    other.commit();
    count = events();
    AddCCEvent(shared, *dm, 2, CCEventType::OrderRestaurant, std::nullopt, OrderA);
    // The taken id was still drawn, which moved the generator to g + 1.
    EXPECT_EQ(generator(), g + 1);
    EXPECT_EQ(events(), count);
    EXPECT_EQ(event(g + 1)->type.toInt(), 9);
    EXPECT_EQ(changedOrders(), 0);
    // The event dataset is left closed after the write is given up.
    EXPECT_FALSE(dm->CCEventCDS.isOpen());

    // The id after it is free again.
    AddCCEvent(shared, *dm, 2, CCEventType::OrderRestaurant, std::nullopt, OrderA);
    EXPECT_EQ(events(), count + 1);
    EXPECT_EQ(event(g + 2)->restaurant.toInt(), 2);
}

// A trigger refusing restaurant 77 makes the insert fail. The error text reaches the user once
// through ui, no row remains, and neither a transaction nor the event dataset is left open.
TEST_F(CCMarksTest, ARejectedEventRowIsShownAndDropped)
{
    setRole(true, true);
    // The exception is created and committed before the trigger that raises it is created.
    other.execute(QStringLiteral("CREATE EXCEPTION E_NO_EVENT 'event refused'"));
    other.commit();
    other.execute(QStringLiteral("CREATE TRIGGER T_NO_EVENT FOR DLV_CCEVENTS BEFORE INSERT AS BEGIN "
                                 "IF (NEW.RESTAUTRANT_ID = 77) THEN EXCEPTION E_NO_EVENT; END"));
    other.commit();
    const int count = events();
    AddCCEvent(shared, *dm, 77, CCEventType::OrderRestaurant, std::nullopt, OrderA);
    EXPECT_EQ(events(), count);
    ASSERT_EQ(ui.errors().size(), 1);
    EXPECT_TRUE(ui.errors().first().contains(QStringLiteral("event refused")))
        << ui.errors().first().toStdString();
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_FALSE(dm->CCEventCDS.isOpen());
}

TEST_F(CCMarksTest, AMarkWhoseCommitIsRolledBackIsReportedLost)
{
    // The commit of the mark's own transaction is refused; a later, empty transaction would
    // commit and must not pass for the mark.
    setRole(true, false);
    other.execute(QStringLiteral("CREATE EXCEPTION E_NO_COMMIT 'commit refused'"));
    other.commit();
    other.execute(QStringLiteral(
        "CREATE TRIGGER T_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'NO_COMMIT') = '1') THEN EXCEPTION E_NO_COMMIT; END"));
    other.commit();
    dm->Create(); // a new attachment sees the new database trigger
    // The context variable set next belongs to this transaction only, so only its commit is
    // refused; a later transaction commits normally.
    dm->connMain.startTransaction(); // the command's transaction, which the mark joins
    dm->connMain.selectValue(
        QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'NO_COMMIT', '1') FROM RDB$DATABASE"));
    // MarkOrderForCentre returns false when its mark could not be committed.
    EXPECT_FALSE(MarkOrderForCentre(shared, *dm, 1, OrderA));
    EXPECT_EQ(pauses.size(), size_t(TDM::CommitAttempts)); // one round, then rolled back
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_EQ(changedOrders(), 0);
    // The lost order is named on the last line of the station log.
    const QStringList log = ReadLines(shared.LogFileName());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("Call-centre mark of the order %1 is lost").arg(OrderA)))
        << log.last().toStdString();

    // The next mark commits and reports it.
    EXPECT_TRUE(MarkOrderForCentre(shared, *dm, 1, OrderA));
    // The rolled-back transaction took its context variable with it, so this mark commits.
    EXPECT_EQ(changedOrders(), 1);
}

// Dropping GET_TIME makes the order reset fail as a statement. AddCCEvent returns false and leaves
// no transaction open.
TEST_F(CCMarksTest, AStatementThatFailsLosesTheMarkAtOnce)
{
    setRole(true, true);
    other.execute(QStringLiteral("ALTER TABLE DLV_ORDERS DROP GET_TIME"));
    other.commit();
    dm->Create();
    EXPECT_FALSE(AddCCEvent(shared, *dm, 2, CCEventType::OrderRestaurant, std::nullopt, OrderA));
    EXPECT_TRUE(pauses.empty()); // a missing column is not tried again
    EXPECT_FALSE(dm->connMain.inTransaction());
}

} // namespace
