// The order list against a demo database on the test server: the query, rebuild and re-read,
// the focused order, the filter texts, the period, the calculated columns and the row styles.
// The tests add their own orders in March 2026 (far from the demo week), each test on its own days.

#include "core/errors.h"
#include "core/shared.h"
#include "core/station.h"
#include "db/orderlist.h"
#include "support/demodm.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <map>

namespace {

struct NewOrder {
    // Fields stay in this order because the call sites fill them by position, e.g. { id, wait,
    // QVariant(), 3, 1 } sets WORK_TIME, STATUS and DELETED, and by designated initializers, which
    // must follow the declaration order.
    qint64 id;
    // Stored as WAIT_DELIVERY_TIME, the column the period is matched on together with WORK_TIME.
    QDateTime wait;
    // A null WORK_TIME leaves the order selected by its wait time alone; a set one can bring an
    // order into a period its wait time lies outside.
    QVariant work = QVariant();
    int status = 1;
    int deleted = 0;
    // With summ and wcd equal by default, every order has a zero discount unless a test sets them
    // apart.
    double summ = 100.0;
    double wcd = 100.0;
    QVariant dlvType = 0;
    QVariant expeditorId = QVariant();
    // Restaurant 1 is the one listed in RestForUse in the packet tests, so the default order
    // counts as the station's own there.
    QVariant restaurant = 1;
    QVariant sendTime = QVariant();
    QVariant getTime = QVariant();
    QVariant calcSendExp = QVariant();
    QVariant dateInsert = QVariant();
    // Way and production times are written with base(), a time of day on 30.12.1899, and the list
    // adds them to DATE_INSERT as durations.
    QVariant wayTime = QVariant();
    QVariant productionTime = QVariant();
};

// Stands in for the filter window: records what the list showed it, counts the calls and returns
// the scripted answer, where an empty answer acts as Cancel.
class ScriptedFilter final : public OrderFilterDialog {
public:
    std::optional<OrderFilterChoice> answer;
    OrderFilterChoice shownWith;
    QStringList names;
    int calls = 0;
    // The unnamed bool is ignored; the result is the same however the window is asked to open.
    std::optional<OrderFilterChoice> ShowFilter(const OrderFilterChoice& initial, const QStringList& statusNames,
                                                bool) override
    {
        ++calls;
        shownWith = initial;
        names = statusNames;
        return answer;
    }
};

// Every test order lies in March 2026; each test uses its own days so the orders of one test never
// fall into another test's period.
QDateTime at(int day, int h, int m = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s, ms));
}

// Only the time part is meant, e.g. base(0, 30) is thirty minutes added to DATE_INSERT in the
// WaitFromInsert column.
QDateTime base(int h, int m)
{
    return QDateTime(QDate(1899, 12, 30), QTime(h, m));
}

class OrderListTest : public dsp::test::DemoDmTest {
protected:
    // Stops early when the base fixture failed or skipped, so no station or list exists for such a
    // test.
    void SetUp() override
    {
        DemoDmTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Status names are indexed from 0 in what the filter window receives, so "Status 3"
        // arrives at index 2.
        for (int n = 1; n <= 7; ++n)
            shared.StatusTable[n].name = QStringLiteral("Status %1").arg(n);
        // The list reads its period, filter and flags from this shared state, which the tests
        // change between refreshes.
        station = std::make_unique<Station>(Station { shared, ui, clock });
        station->dm = dm.get();
        list = std::make_unique<TOrderList>(*station);
        // The hooks only record what the list asks for: alert sounds, the order id the commands
        // follow, and each suspend (true) and resume (false) of the display.
        list->PlayAlertSound = [this] { ++sounds; };
        list->UpdateOrderActions = [this](const QVariant& id) { actions << id; };
        list->SuspendDisplay = [this](bool on) { display << on; };
    }
    void add(const NewOrder& o)
    {
        // Written and committed through the second connection, as another station would, so the
        // list only sees an order after its own next read; GUEST_ID 3 and ADDRESS_ID 31 give every
        // order the same client and address.
        other.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ORDER_NUM, STATUS, DELETED, WAIT_DELIVERY_TIME, "
                                     "WORK_TIME, ORDER_SUMM, SUMM_WCD, DLV_TYPE, EXPEDITOR_ID, RESTAURANT_ID, SEND_TIME, "
                                     "GET_TIME, CALCSENDEXP, DATE_INSERT, WAY_TIME, PRODUCTION_TIME, GUEST_ID, ADDRESS_ID) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 3, 31)"),
                      { o.id, QString::number(o.id), o.status, o.deleted, o.wait, o.work, o.summ, o.wcd, o.dlvType,
                        o.expeditorId, o.restaurant, o.sendTime, o.getTime, o.calcSendExp, o.dateInsert, o.wayTime,
                        o.productionTime });
        other.commit();
    }
    // The period runs from midnight of fromDay to midnight of toDayExclusive; setting
    // RebuildOrderQuery is needed because a plain re-read keeps the query of the earlier period.
    void period(int fromDay, int toDayExclusive)
    {
        shared.PeriodFrom = at(fromDay, 0);
        shared.PeriodTo = at(toDayExclusive, 0);
        list->RebuildOrderQuery = true;
    }
    // Sorted, so the comparisons do not depend on the order the dataset returns its rows in.
    QList<qint64> ids()
    {
        QList<qint64> out;
        Dataset& ds = dm->cdsOrders;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.value(r, QStringLiteral("ORDER_ID")).toLongLong();
        std::sort(out.begin(), out.end());
        return out;
    }
    QVariant value(qint64 id, const char* column)
    {
        Dataset& ds = dm->cdsOrders;
        const int r = ds.find(QStringLiteral("ORDER_ID"), id);
        // A missing row yields a text instead of null, so that checks like isNull() or toBool()
        // fail on it rather than pass by accident.
        return r < 0 ? QVariant(QStringLiteral("<no row>")) : ds.value(r, QString::fromLatin1(column));
    }
    // One refresh as the refresh timer makes it (the reading on the worker); true when its rows
    // were swapped in.
    bool backgroundRefresh()
    {
        // The loop waits at most 60 seconds; if the refresh is no longer running after
        // RefreshInBackground returns, the loop is not entered and landed keeps whatever the
        // callback already set.
        QEventLoop loop;
        bool landed = false;
        // Captures locals by reference, hence the callback is cleared before they go out of scope.
        list->BackgroundRefreshEnded = [&](bool ok) {
            landed = ok;
            loop.quit();
        };
        // Set before the call, since a refresh that is not allowed would not start at all.
        shared.RefreshAllowed = true;
        list->RefreshInBackground();
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (list->BackgroundRefreshRunning())
            loop.exec();
        list->BackgroundRefreshEnded = nullptr;
        return landed;
    }
    // Every value of every row, by order id.
    std::map<qint64, QVariantList> rows()
    {
        // Keyed by order id so two readings compare equal whatever their row order.
        std::map<qint64, QVariantList> out;
        Dataset& ds = dm->cdsOrders;
        for (int r = 0; r < ds.rowCount(); ++r) {
            QVariantList values;
            for (int c = 0; c < ds.columnCount(); ++c)
                values << ds.value(r, c);
            out[ds.value(r, QStringLiteral("ORDER_ID")).toLongLong()] = values;
        }
        return out;
    }
    OrderRowFacts facts(qint64 id)
    {
        // The fields are given in the order OrderRowFacts takes them: status, deleted flag, packet
        // flag, CALCSENDEXP, wait time and the calculated Expected column.
        return { value(id, "STATUS"), value(id, "DELETED"), value(id, "FGetOrder"),
                 value(id, "CALCSENDEXP").toDateTime(), value(id, "WAIT_DELIVERY_TIME").toDateTime(),
                 value(id, "Expected").toDateTime() };
    }

    std::unique_ptr<Station> station;
    std::unique_ptr<TOrderList> list;
    int sounds = 0;
    QVariantList actions;
    QList<bool> display;
};

TEST(OrderListText, QueryIsBuiltPieceByPieceWithThePeriodAndTheFilter)
{
    // The period enters the text as dd.MM.yyyy hh:mm:ss.zzz and is matched on both the wait time
    // and the work time, joined by OR; the filter text follows on its own line.
    const QString sql = BuildOrderQuery(at(5, 0), at(6, 0), QStringLiteral("AND (o.DELETED=0)"));
    const QString expected = QStringLiteral(
        "SELECT o.*,winapi_charupper(coalesce(c.L_Name,''))||' '||winapi_charupper(coalesce(C.F_Name,''))||' '||"
        "winapi_charupper(coalesce(C.M_Name,'')) FIO,\r\n"
        "IIF(a.Address_ID IS NULL, '', winapi_charupper(S.Street_Name)|| ' h. '||winapi_charupper(A.House)|| ' flt. '||"
        "winapi_charupper(a.Building)|| ' flat. (office) '||winapi_charupper(a.Flat)) Address,\r\n"
        "E.SEND_TIME ESEND_TIME,E.EXPEDITOR_NAME EEXPEDITOR_NAME,E.RETURN_TIME ERETURN_TIME,R.RESTAURANT_NAME,z.ZONE_NAME,a.ZONE_ID\r\n"
        "FROM DLV_ORDERS o\r\n"
        "Left Join DLV_CLIENTS C on C.Client_ID=O.Guest_ID\r\n"
        "Left Join DLV_Addresses a on a.Address_ID=o.Address_ID\r\n"
        "Left Join DLV_Streets s on s.Street_ID=a.Street_ID\r\n"
        "Left Join DLV_ZONES z on z.ZONE_ID=a.ZONE_ID\r\n"
        "Left Join DLV_EXPEDITORS_WORK E on E.ORDER_ID=o.ORDER_ID\r\n"
        "Left Join DLV_RESTAURANTS R on R.RESTAURANT_ID=o.RESTAURANT_ID\r\n"
        "WHERE (( o.WAIT_DELIVERY_TIME Between '05.03.2026 00:00:00.000' AND '06.03.2026 00:00:00.000' )\r\n"
        "OR    ( o.WORK_TIME between '05.03.2026 00:00:00.000' AND '06.03.2026 00:00:00.000' ))\r\n"
        "AND (o.DELETED=0)\r\n");
    EXPECT_EQ(sql.toStdString(), expected.toStdString());
    // Without a filter only the line break follows the period.
    EXPECT_TRUE(BuildOrderQuery(at(5, 0), at(6, 0), QString()).endsWith(QStringLiteral(" ))\r\n")));
}

TEST(OrderListText, FilterTextsAndTheirReadingBack)
{
    // text is what BuildOrderFilter must produce; readBack is what ReadOrderFilter must recover
    // from that text.
    struct Case {
        const char* what;
        bool hideDeleted;
        std::vector<int> statuses;
        const char* text;
        std::vector<int> readBack; // statuses checked when the window opens again
    };
    const Case cases[] = {
        { "deleted hidden, 1 and 3", true, { 1, 3 }, "AND (o.DELETED=0) AND ((o.STATUS=1) OR (o.STATUS=3))", { 1, 3 } },
        { "nothing chosen", false, {}, "", { 1, 2, 3, 4, 5, 6, 7 } },
        { "only deleted hidden", true, {}, "AND (o.DELETED=0)", { 1, 2, 3, 4, 5, 6, 7 } },
        { "one status", false, { 7 }, " AND ((o.STATUS=7))", { 7 } },
        { "all statuses", false, { 1, 2, 3, 4, 5, 6, 7 },
          " AND ((o.STATUS=1) OR (o.STATUS=2) OR (o.STATUS=3) OR (o.STATUS=4) OR (o.STATUS=5) OR (o.STATUS=6) OR "
          "(o.STATUS=7))",
          { 1, 2, 3, 4, 5, 6, 7 } },
    };
    for (const Case& c : cases) {
        OrderFilterChecks checks;
        checks.hideDeleted = c.hideDeleted;
        // The status array is indexed by the status number itself, so index 0 is never set here.
        for (int n : c.statuses)
            checks.status[size_t(n)] = true;
        const QString text = BuildOrderFilter(checks);
        EXPECT_EQ(text.toStdString(), std::string(c.text)) << c.what;
        const OrderFilterChecks back = ReadOrderFilter(text);
        EXPECT_EQ(back.hideDeleted, c.hideDeleted) << c.what;
        for (int n = 1; n <= 7; ++n)
            EXPECT_EQ(back.status[size_t(n)], std::count(c.readBack.begin(), c.readBack.end(), n) == 1)
                << c.what << " status " << n;
    }
}

TEST(OrderListText, DiscountRoundsAHalfToTheEvenNeighbour)
{
    struct Case {
        double summ, wcd, percent;
    };
    // Percent is (summ − wcd) / summ × 100 rounded to cents, e.g. 200 and 180 give 10; a zero or
    // negative summ gives 0; 300 and 100 give 66.666… and so 66.67.
    const Case cases[] = {
        { 0.0, 0.0, 0.0 },       { 0.0, 50.0, 0.0 },      { -10.0, 5.0, 0.0 },   { 200.0, 180.0, 10.0 },
        { 200.0, 175.31, 12.34 }, // 12.345 -> 12.34 (half up would give 12.35)
        { 200.0, 175.29, 12.36 }, // 12.355 -> 12.36
        { 1000.0, 876.55, 12.34 }, { 300.0, 200.0, 33.33 }, { 300.0, 100.0, 66.67 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DiscountPercent(c.summ, c.wcd), c.percent) << c.summ << " " << c.wcd;
}

TEST_F(OrderListTest, RebuildReadsTheSelectionAndReReadKeepsItAndTheFocus)
{
    // Three orders on 2 March, all inside the period set next.
    add({ 900000001, at(2, 10) });
    add({ 900000002, at(2, 11) });
    add({ 900000003, at(2, 12) });
    period(2, 3);
    list->RefreshOrderList();
    ASSERT_TRUE(dm->cdsOrders.isOpen());
    EXPECT_EQ(ids(), (QList<qint64> { 900000001, 900000002, 900000003 }));
    EXPECT_FALSE(list->RebuildOrderQuery);
    // The rebuild suspends the display and resumes it once, in that order.
    EXPECT_EQ(display, (QList<bool> { true, false }));
    EXPECT_EQ(sounds, 0);
    // The joined and calculated columns are there.
    EXPECT_EQ(value(900000001, "FIO").toString(), QStringLiteral("KUZNETSOV ALEXEY "));
    EXPECT_TRUE(dm->cdsOrders.hasColumn(QStringLiteral("Address")));
    // Address 31 has an empty building part, hence the two spaces after "flt.".
    EXPECT_EQ(value(900000001, "Address").toString(), QStringLiteral("LENINA AVE. h. 9 flt.  flat. (office) 19"));
    EXPECT_TRUE(dm->cdsOrders.hasColumn(QStringLiteral("WaitFromInsert")));

    // Moving the dataset cursor is what sets the focused order that CurrentOrderID reports.
    ASSERT_TRUE(dm->cdsOrders.locate(QStringLiteral("ORDER_ID"), 900000002LL));
    EXPECT_EQ(list->CurrentOrderID(), 900000002);
    // Another station adds an order of the day and one of the next day; the period changes
    // in the shared state without a rebuild: a re-read keeps the old selection.
    add({ 900000004, at(2, 9) });
    add({ 900000005, at(3, 9) });
    // The new PeriodTo is not used yet: order 900000005 on 3 March stays out until a rebuild.
    shared.PeriodTo = at(4, 0);
    list->RefreshOrderList();
    EXPECT_EQ(ids(), (QList<qint64> { 900000001, 900000002, 900000003, 900000004 }));
    // Three rows became four, which is what makes the re-read sound.
    EXPECT_EQ(sounds, 1); // the row count changed
    EXPECT_EQ(list->CurrentOrderID(), 900000002);
    // Nothing changed: no sound, focus kept.
    list->RefreshOrderList();
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(list->CurrentOrderID(), 900000002);
    EXPECT_TRUE(actions.isEmpty()); // only an empty list runs UpdateOrderActions here
    // A rebuild takes the new period.
    list->RebuildOrderQuery = true;
    list->RefreshOrderList();
    // Now 900000005 is inside too, giving five rows.
    EXPECT_EQ(ids().size(), 5);
    EXPECT_EQ(list->CurrentOrderID(), 900000002);
    EXPECT_EQ(sounds, 1); // a rebuild does not sound
}

TEST_F(OrderListTest, FocusLostWhenTheOrderLeavesTheSelection)
{
    add({ 900000101, at(8, 10), QVariant(), 1 });
    add({ 900000102, at(8, 11), QVariant(), 2 });
    // The rough text is read into checks and built again, so the stored filter has the same form
    // as one made by the window.
    shared.OrderFilter = BuildOrderFilter(ReadOrderFilter(QStringLiteral("STATUS=1 STATUS=2")));
    period(8, 9);
    list->RefreshOrderList();
    ASSERT_EQ(ids(), (QList<qint64> { 900000101, 900000102 }));
    ASSERT_TRUE(dm->cdsOrders.locate(QStringLiteral("ORDER_ID"), 900000102LL));
    // The focused order moves to status 3, out of the filter.
    other.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = 3 WHERE ORDER_ID = 900000102"));
    other.commit();
    list->RefreshOrderList();
    EXPECT_EQ(ids(), (QList<qint64> { 900000101 }));
    // With the focused row gone, the focus is whatever row the dataset's cursor lands on, here the
    // only one left.
    EXPECT_EQ(list->CurrentOrderID(), 900000101); // where the dataset put it
    // The row count fell from two to one, which sounds too.
    EXPECT_EQ(sounds, 1);
    // The last one leaves too: the list is empty and the commands follow the empty row.
    other.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = 4 WHERE ORDER_ID = 900000101"));
    other.commit();
    list->RefreshOrderList();
    EXPECT_TRUE(ids().isEmpty());
    // An empty list reports 0 as the current id and passes a null id to UpdateOrderActions.
    EXPECT_EQ(list->CurrentOrderID(), 0);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_TRUE(actions[0].isNull());
}

TEST_F(OrderListTest, PendingEditsAreCommittedBeforeTheReRead)
{
    add({ 900000201, at(9, 10) });
    period(9, 10);
    list->RefreshOrderList();
    Dataset& ds = dm->cdsOrders;
    ASSERT_TRUE(ds.locate(QStringLiteral("ORDER_ID"), 900000201LL));
    // The edit is posted into the dataset but not yet written to the database.
    ds.setField(QStringLiteral("TABLE_NAME"), QStringLiteral("T9"));
    ds.post();
    ASSERT_TRUE(ds.hasPendingChanges());
    list->RefreshOrderList();
    EXPECT_FALSE(ds.hasPendingChanges());
    // Read through the other connection, so the value must have been committed and not only
    // written.
    EXPECT_EQ(otherValue(QStringLiteral("SELECT TABLE_NAME FROM DLV_ORDERS WHERE ORDER_ID = 900000201")).toString(),
              QStringLiteral("T9"));
    EXPECT_EQ(value(900000201, "TABLE_NAME").toString(), QStringLiteral("T9"));
    // The timer's refresh, too, writes and commits them before its reading.
    ASSERT_TRUE(ds.locate(QStringLiteral("ORDER_ID"), 900000201LL));
    ds.setField(QStringLiteral("TABLE_NAME"), QStringLiteral("T8"));
    ds.post();
    // backgroundRefresh returns true only when its rows were swapped in, so the checks below see
    // the background reading.
    ASSERT_TRUE(backgroundRefresh());
    EXPECT_FALSE(ds.hasPendingChanges());
    EXPECT_EQ(otherValue(QStringLiteral("SELECT TABLE_NAME FROM DLV_ORDERS WHERE ORDER_ID = 900000201")).toString(),
              QStringLiteral("T8"));
    EXPECT_EQ(value(900000201, "TABLE_NAME").toString(), QStringLiteral("T8"));
    EXPECT_EQ(list->CurrentOrderID(), 900000201);
}

TEST_F(OrderListTest, OneDayPeriodOfTheFilterWindowSelectsBothEnds)
{
    // Between includes both ends, so an order exactly at the next midnight is selected while one a
    // millisecond later is not.
    add({ 900000301, at(5, 0) });                      // from, included
    add({ 900000302, at(6, 0) });                      // to, included by Between
    add({ 900000303, at(4, 23, 59, 59, 999) });        // before
    add({ 900000304, at(6, 0, 0, 0, 1) });             // after
    // The wait time on the 12th is outside; the work time on the 5th brings it in through the OR
    // of the query.
    add({ 900000305, at(12, 12), at(5, 12) });         // making time in the period
    add({ 900000306, at(5, 13), QVariant(), 3, 1 });   // deleted
    add({ 900000307, at(5, 14), QVariant(), 4 });      // status 4
    // All seven statuses and no hiding of deleted orders: the first choice keeps the deleted and
    // the status 4 orders.
    ScriptedFilter window;
    OrderFilterChoice choice;
    // A one-day choice: from and to are both 5 March, and the period becomes 5 March 0:00 to 6
    // March 0:00.
    choice.from = QDate(2026, 3, 5);
    choice.to = QDate(2026, 3, 5);
    for (int n = 1; n <= 7; ++n)
        choice.checks.status[size_t(n)] = true;
    window.answer = choice;
    shared.RefreshAllowed = true;
    list->RebuildOrderQuery = false;
    list->ShowFilterWindow(window);
    // RefreshAllowed is true again after the window closes.
    EXPECT_TRUE(shared.RefreshAllowed);
    EXPECT_EQ(shared.PeriodFrom, at(5, 0));
    EXPECT_EQ(shared.PeriodTo, at(6, 0));
    EXPECT_EQ(ids(), (QList<qint64> { 900000301, 900000302, 900000305, 900000306, 900000307 }));
    EXPECT_EQ(window.names.value(2), QStringLiteral("Status 3"));

    // "Don't show deleted" with statuses 1 and 3: the deleted order and status 4 leave.
    choice.checks = {};
    choice.checks.hideDeleted = true;
    choice.checks.status[1] = choice.checks.status[3] = true;
    window.answer = choice;
    list->ShowFilterWindow(window);
    EXPECT_EQ(shared.OrderFilter, QStringLiteral("AND (o.DELETED=0) AND ((o.STATUS=1) OR (o.STATUS=3))"));
    EXPECT_EQ(ids(), (QList<qint64> { 900000301, 900000302, 900000305 }));
    // The window opens again with exactly those checks and the shown dates (to = PeriodTo - 1).
    window.answer.reset();
    list->ShowFilterWindow(window);
    EXPECT_EQ(window.shownWith.checks, choice.checks);
    EXPECT_EQ(window.shownWith.from, QDate(2026, 3, 5));
    // The shown to-date is one day before PeriodTo, giving back the chosen 5 March.
    EXPECT_EQ(window.shownWith.to, QDate(2026, 3, 5));
    // Cancel changed nothing but rebuilt the list.
    EXPECT_EQ(ids(), (QList<qint64> { 900000301, 900000302, 900000305 }));
    EXPECT_EQ(window.calls, 3);
}

TEST_F(OrderListTest, AClientWithoutAMiddleNameKeepsTheRestOfTheName)
{
    // A site's upper-case function that gives nothing for an empty part, as such functions may.
    other.execute(QStringLiteral("ALTER FUNCTION WINAPI_CHARUPPER (S VARCHAR(1000)) RETURNS VARCHAR(1000) AS "
                                 "BEGIN RETURN UPPER(S); END"));
    other.commit();
    ASSERT_TRUE(otherValue(QStringLiteral("SELECT WINAPI_CHARUPPER(NULL) FROM RDB$DATABASE")).isNull());
    // The orders' client 3 has no middle name.
    ASSERT_TRUE(otherValue(QStringLiteral("SELECT M_NAME FROM DLV_CLIENTS WHERE CLIENT_ID = 3")).isNull());
    // Uses the fixed client 3 of add(), whose middle name is null.
    add({ .id = 900000501, .wait = at(10, 12), .summ = 200, .wcd = 200, .dlvType = 0 });
    period(10, 11);
    list->RefreshOrderList();
    EXPECT_EQ(value(900000501, "FIO").toString(), QStringLiteral("KUZNETSOV ALEXEY "));
}

TEST_F(OrderListTest, CalculatedColumns)
{
    // A single employee with ident 2003, the expeditor of the first two orders.
    shared.Employees.clear();
    auto e = std::make_unique<TPersonalItem>();
    e->ident = 2003;
    shared.Employees.add(QStringLiteral("Dmitry Volkov"), std::move(e));
    // The null delivery type of this order is shown as "With delivery", while types 1 and 2 below
    // both show as "Take out".
    add({ .id = 900000401, .wait = at(10, 11, 30), .summ = 200, .wcd = 180, .dlvType = QVariant(), .expeditorId = 2003,
          .dateInsert = at(10, 10), .wayTime = base(0, 30), .productionTime = base(0, 25) });
    add({ .id = 900000402, .wait = at(10, 10, 50), .summ = 0, .wcd = 0, .dlvType = 1, .expeditorId = 2003,
          .dateInsert = at(10, 10), .wayTime = base(0, 30), .productionTime = base(0, 25) });
    add({ .id = 900000403, .wait = at(10, 12), .summ = 200, .wcd = 175.31, .dlvType = 2 });
    // Order 403 has no EXPEDITOR_ID of its own; its name and send time come from this departure
    // row, whose padded name is trimmed in EXP_NAME.
    other.execute(QStringLiteral("INSERT INTO DLV_EXPEDITORS_WORK (ORDER_ID, EXPEDITOR_ID, SEND_TIME, EXPEDITOR_NAME) "
                                 "VALUES (900000403, 2001, ?, '  Ivan Sokolov  ')"),
                  { at(10, 11, 40) });
    other.commit();
    period(10, 11);
    list->RefreshOrderList();

    EXPECT_DOUBLE_EQ(value(900000401, "FDiscount").toDouble(), 10.0);
    // Total_Sum follows SUMM_WCD (180) and TOTAL_SUMM_WNP follows ORDER_SUMM (200).
    EXPECT_DOUBLE_EQ(value(900000401, "Total_Sum").toDouble(), 180.0);
    EXPECT_DOUBLE_EQ(value(900000401, "TOTAL_SUMM_WNP").toDouble(), 200.0);
    EXPECT_DOUBLE_EQ(value(900000402, "FDiscount").toDouble(), 0.0);
    // 175.31 of 200 is a discount of 24.69, i.e. 12.345 %, rounded to the even 12.34.
    EXPECT_DOUBLE_EQ(value(900000403, "FDiscount").toDouble(), 12.34);
    EXPECT_EQ(value(900000401, "DLV_TYPESTR").toString(), QStringLiteral("\"With delivery\""));
    EXPECT_EQ(value(900000402, "DLV_TYPESTR").toString(), QStringLiteral("\"Take out\""));
    EXPECT_EQ(value(900000403, "DLV_TYPESTR").toString(), QStringLiteral("\"Take out\""));
    EXPECT_EQ(value(900000401, "EXP_NAME").toString(), QStringLiteral("Dmitry Volkov")); // from the employees
    EXPECT_EQ(value(900000403, "EXP_NAME").toString(), QStringLiteral("Ivan Sokolov")); // departure, trimmed
    EXPECT_EQ(value(900000403, "ESEND_TIME").toDateTime(), at(10, 11, 40));
    // Insert 10:00 + way 0:30 + production 0:25 = 10:55: later than 10:50, earlier than 11:30.
    EXPECT_EQ(value(900000401, "WaitFromInsert").toDateTime(), at(10, 11, 30));
    EXPECT_EQ(value(900000402, "WaitFromInsert").toDateTime(), at(10, 10, 55));
    // Without a call centre no packet is ever counted as not received.
    EXPECT_TRUE(value(900000401, "FGetOrder").toBool()); // no call centre
}

TEST_F(OrderListTest, PacketReceivedForTheThreeCallCentreRoles)
{
    // now is 13.12.2026 15:30 (the fixture's clock); packets count as lost after one hour.
    const QDateTime now = clock.now();
    // Restaurant 1 is the station's own; restaurant 2 is a foreign one.
    shared.RestForUse = { TRestForUse { QStringLiteral("1"), 1 } };
    // The time is given in days: 1/24 is the one hour, so two hours since sending (7200 s) is lost
    // and ten minutes (600 s) is not yet.
    shared.tiTimeForGetPacks = 1.0 / 24;
    add({ .id = 900000501, .wait = at(11, 10), .restaurant = 1, .sendTime = now.addSecs(-7200) }); // own, lost
    add({ .id = 900000502, .wait = at(11, 10), .restaurant = 2, .sendTime = now.addSecs(-7200) }); // foreign, lost
    // A get time after the send time marks the packet received however old it is.
    add({ .id = 900000503, .wait = at(11, 10), .restaurant = 2, .sendTime = now.addSecs(-7200),
          .getTime = now.addSecs(-7000) });                                                            // received
    add({ .id = 900000504, .wait = at(11, 10), .restaurant = 2 });                                   // never sent
    add({ .id = 900000505, .wait = at(11, 10), .restaurant = 2, .sendTime = now.addSecs(-600) });  // sent recently
    struct Role {
        const char* what;
        bool useCallCenter, distributed, isCenter;
        std::vector<qint64> notReceived;
    };
    // Without a call centre or without a distributed base nothing is lost; the centre misses the
    // foreign restaurant's lost and never-sent packets, and a branch misses the lost packets of
    // both restaurants but not the never-sent one.
    const Role roles[] = {
        { "no call centre", false, true, true, {} },
        { "not distributed", true, false, true, {} },
        { "centre", true, true, true, { 900000502, 900000504 } },
        { "branch", true, true, false, { 900000501, 900000502 } },
    };
    period(11, 12);
    for (const Role& r : roles) {
        shared.boUseCallCenter = r.useCallCenter;
        shared.boDistributedDB = r.distributed;
        shared.boIsCenter = r.isCenter;
        // A re-read without rebuild is enough: the role flags take effect at the next reading.
        list->RefreshOrderList();
        for (qint64 id : { 900000501, 900000502, 900000503, 900000504, 900000505 }) {
            const bool lost = std::count(r.notReceived.begin(), r.notReceived.end(), id) == 1;
            EXPECT_EQ(value(id, "FGetOrder").toBool(), !lost) << r.what << " " << id;
        }
        // The timer's refresh computes the same rows on its worker.
        const auto read = rows();
        // The worker's reading must give exactly the same values, the packet flag included, as the
        // reading just made in the foreground.
        ASSERT_TRUE(backgroundRefresh()) << r.what;
        EXPECT_EQ(rows(), read) << r.what;
    }
}

TEST_F(OrderListTest, RowStylesOfDeletedOverdueAndNotReceivedOrders)
{
    // Ten minutes ago: a CALCSENDEXP at this time is past due; the one ten minutes ahead of now is
    // not yet due.
    const QDateTime past = clock.now().addSecs(-600);
    add({ .id = 900000601, .wait = at(12, 10), .status = 3, .deleted = 1 });
    add({ .id = 900000602, .wait = at(12, 10), .status = 2, .calcSendExp = past });
    add({ .id = 900000603, .wait = at(12, 10), .status = 4, .calcSendExp = past });
    add({ .id = 900000604, .wait = at(12, 10), .status = 2, .calcSendExp = clock.now().addSecs(600) });
    add({ .id = 900000605, .wait = at(12, 10), .status = 2, .restaurant = 2, .sendTime = past.addSecs(-7200),
          .calcSendExp = past });
    add({ .id = 900000606, .wait = at(12, 10), .status = 3, .deleted = 1, .restaurant = 2,
          .sendTime = past.addSecs(-7200) });
    add({ .id = 900000607, .wait = at(12, 10), .status = 0 });
    add({ .id = 900000608, .wait = at(12, 10), .status = 2, .restaurant = 2, .sendTime = past.addSecs(-7200) });
    // Done after the insert because add() always writes ADDRESS_ID 31 and a status value.
    other.execute(QStringLiteral("UPDATE DLV_ORDERS SET STATUS = NULL, ADDRESS_ID = NULL WHERE ORDER_ID = 900000608"));
    other.commit();
    period(12, 13);
    list->RefreshOrderList();
    const QDateTime now = clock.now();
    // The flash phase and the timer flag together decide the overdue style: with both set an
    // overdue status 2 row shows SS_9, otherwise its plain status style.
    shared.AlarmFlashPhase = true;
    // A deleted order takes the SSD_ form of its status style.
    EXPECT_EQ(OrderRowStyle(shared, facts(900000601), true, now), QStringLiteral("SSD_3"));
    EXPECT_EQ(OrderRowStyle(shared, facts(900000602), true, now), QStringLiteral("SS_9"));
    EXPECT_EQ(OrderRowStyle(shared, facts(900000602), false, now), QStringLiteral("SS_2")); // timer stopped
    EXPECT_EQ(OrderRowStyle(shared, facts(900000603), true, now), QStringLiteral("SS_4"));  // status 4 never blinks
    EXPECT_EQ(OrderRowStyle(shared, facts(900000604), true, now), QStringLiteral("SS_2"));  // not yet due
    // Status 0 has no style at all.
    EXPECT_EQ(OrderRowStyle(shared, facts(900000607), true, now), QString());               // no style
    EXPECT_EQ(OrderRowStyle(shared, facts(900000608), true, now), QString());               // no status, received
    EXPECT_EQ(value(900000608, "Address").toString(), QString());                         // no address
    shared.AlarmFlashPhase = false;
    EXPECT_EQ(OrderRowStyle(shared, facts(900000602), true, now), QStringLiteral("SS_2"));  // the other phase
    // A branch of a call centre: packets of the foreign restaurant not received.
    shared.AlarmFlashPhase = true;
    shared.boUseCallCenter = true;
    shared.boDistributedDB = true;
    shared.boIsCenter = false;
    shared.tiTimeForGetPacks = 1.0 / 24;
    // The branch role only reaches the packet flag after a re-read of the rows.
    list->RefreshOrderList();
    // Order 605 is both overdue and not received; the not-received style is chosen over the
    // overdue one.
    EXPECT_EQ(OrderRowStyle(shared, facts(900000605), true, now), QStringLiteral("SS_8")); // wins over the alarm
    // A deleted order that is not received takes the SSD_ form of that style.
    EXPECT_EQ(OrderRowStyle(shared, facts(900000606), true, now), QStringLiteral("SSD_8"));
    EXPECT_EQ(OrderRowStyle(shared, facts(900000608), true, now), QStringLiteral("SS_8")); // no status, not received
    // Order 602 is of restaurant 2 but was never sent, so it is not lost and keeps the overdue
    // style.
    EXPECT_EQ(OrderRowStyle(shared, facts(900000602), true, now), QStringLiteral("SS_9"));
}

TEST_F(OrderListTest, BlobsOfTheListAreReadWhenAskedFor)
{
    add({ 900000801, at(14, 10) });
    add({ 900000802, at(14, 11) });
    // The stored answer of the order in its versions 1, 2 and 3.
    const auto answer = [](int version) {
        return QStringLiteral("<VX7QueryResult ErrorText=\"\"><Order visit=\"900\" orderIdent=\"801\" version=\"%1\" />"
                              "</VX7QueryResult>").arg(version);
    };
    // Each call writes a new version of FULL_DATA for order 801 through the other connection and
    // commits it.
    const auto setData = [this, &answer](int version) {
        other.execute(QStringLiteral("UPDATE DLV_ORDERS SET FULL_DATA = ? WHERE ORDER_ID = 900000801"), { answer(version) });
        other.commit();
    };
    setData(1);
    period(14, 15);
    list->RefreshOrderList();
    // Written after the reading, so the value seen below shows when the column is fetched.
    setData(2);
    // Not fetched with the rows: read when asked for, then kept until the next re-read.
    EXPECT_EQ(value(900000801, "FULL_DATA").toString(), answer(2));
    setData(3);
    EXPECT_EQ(value(900000801, "FULL_DATA").toString(), answer(2));
    EXPECT_TRUE(value(900000802, "FULL_DATA").isNull());
    // Fetching the column on demand leaves no transaction open on the list's connection.
    EXPECT_FALSE(dm->connMain.inTransaction());
    // An edit of another column writes that column only.
    ASSERT_TRUE(dm->cdsOrders.locate(QStringLiteral("ORDER_ID"), 900000801LL));
    dm->cdsOrders.setField(QStringLiteral("TABLE_NAME"), QStringLiteral("T9"));
    dm->cdsOrders.post();
    // The edit of TABLE_NAME does not write back the kept FULL_DATA, so after the re-read the
    // database's version 3 is shown.
    list->RefreshOrderList();
    EXPECT_EQ(value(900000801, "FULL_DATA").toString(), answer(3));
    EXPECT_EQ(value(900000801, "TABLE_NAME").toString(), QStringLiteral("T9"));
}

TEST_F(OrderListTest, AFailedRebuildKeepsWhatWasShownAndRebuildsNextTime)
{
    add({ 900000701, at(13, 10) });
    period(13, 14);
    // An unknown column makes the query fail in the database.
    shared.OrderFilter = QStringLiteral("AND (o.NO_SUCH_COLUMN=0)");
    EXPECT_THROW(list->RefreshOrderList(), StationError);
    // With nothing shown before, the failure leaves the dataset closed and keeps RebuildOrderQuery
    // set so the next refresh tries again.
    EXPECT_FALSE(dm->cdsOrders.isOpen());
    EXPECT_TRUE(list->RebuildOrderQuery);
    EXPECT_EQ(display, (QList<bool> { true, false })); // the display was resumed
    EXPECT_EQ(list->CurrentOrderID(), 0);
    shared.OrderFilter.clear();
    list->RefreshOrderList();
    EXPECT_EQ(ids(), (QList<qint64> { 900000701 }));
    EXPECT_FALSE(list->RebuildOrderQuery);
    // A list on screen keeps its rows and its focus when the new query fails.
    add({ 900000702, at(13, 11) });
    shared.OrderFilter = QStringLiteral("AND (o.NO_SUCH_COLUMN=0)");
    // Here the list is already open; the failing rebuild must leave the old rows and the focus as
    // they were.
    list->RebuildOrderQuery = true;
    EXPECT_THROW(list->RefreshOrderList(), StationError);
    EXPECT_TRUE(dm->cdsOrders.isOpen());
    EXPECT_EQ(ids(), (QList<qint64> { 900000701 }));
    EXPECT_EQ(list->CurrentOrderID(), 900000701);
    EXPECT_TRUE(list->RebuildOrderQuery);
    shared.OrderFilter.clear();
    list->RefreshOrderList();
    EXPECT_EQ(ids(), (QList<qint64> { 900000701, 900000702 }));
    EXPECT_EQ(list->CurrentOrderID(), 900000701);
}

TEST_F(OrderListTest, PartnerWindowsEnableToTheOperator)
{
    period(14, 15);
    QList<bool> enabled;
    bool found = false;
    // Each refresh asks for partner windows and passes the answer to EnableToOperator: false on
    // the first refresh, true on the second.
    list->FindPartnerWindows = [&found] { return found; };
    list->EnableToOperator = [&enabled](bool on) { enabled << on; };
    list->RefreshOrderList();
    found = true;
    list->RefreshOrderList();
    EXPECT_EQ(enabled, (QList<bool> { false, true }));
}

} // namespace
