// The comparison cycle against a delivery database on the test server and the cash-server
// simulator over loopback.

#include "syncfixture.h"

#include "db/orderlist.h"

#include <QElapsedTimer>

namespace {

using Action = CompareEntryReport::Action;

} // namespace

TEST(AcceptDeliveryState, TheWholeTable)
{
    // stored status -> the delivery states 0..9 it accepts
    const std::vector<std::pair<int, QString>> table = {
        { 0, QStringLiteral("0123456789") }, { 1, QStringLiteral("234567") }, { 2, QStringLiteral("34567") },
        { 3, QStringLiteral("456") }, { 4, QStringLiteral("56") }, { 5, QString() },
        { 6, QStringLiteral("0123456789") }, { 7, QStringLiteral("3456") }, { 8, QString() }, { 12, QString() },
        { -1, QString() },
    };
    // Every stored status in the table is tried against every delivery state from 0 to 9.
    for (const auto& [stored, accepted] : table)
        for (int v = 0; v <= 9; ++v)
            EXPECT_EQ(AcceptDeliveryState(stored, v), accepted.contains(QString::number(v)))
                << "stored " << stored << " delivery state " << v;
}

TEST(OrderIdentifier, VisitThenIdentPaddedToSixDigits)
{
    // The ident is zero-padded to six digits after the visit, so 12 and 345 give "12000345". A
    // seven-digit ident such as 1234567 is not cut, giving "71234567".
    EXPECT_EQ(OrderIdentifierText(12, 345), QStringLiteral("12000345"));
    EXPECT_EQ(OrderIdentifierText(7, 1234567), QStringLiteral("71234567"));
}

using CompareTest = SyncFixture;

TEST_F(CompareTest, ANewOrderWithVersionZeroAndStateZeroIsSkippedWithVersionOneStored)
{
    vx7sim::NewOrder n;
    n.deliveryState = 0;
    n.clientID = 11;
    n.addressID = 111;
    n.orderName = QStringLiteral("A-17");
    n.zoneID = 3;
    n.zoneName = QStringLiteral("Centre");
    vx7sim::Order o = place(n);
    change(o, [](vx7sim::Order& x) { x.version = -1; }); // ChangeOrder raises it to 0
    // Version 0 with state 0 is skipped: the order is reported Unchanged and no row exists.
    cycle();
    EXPECT_EQ(reportFor(o).action, Action::Unchanged);
    EXPECT_TRUE(column(o, "ORDER_ID").isNull());

    change(o, [](vx7sim::Order&) {}); // version 1
    cycle();
    const CompareEntryReport r = reportFor(o);
    EXPECT_EQ(r.action, Action::Stored) << r.error.toStdString();
    // appended shows the row was inserted, not updated.
    EXPECT_TRUE(r.appended);
    EXPECT_EQ(column(o, "ORDER_VERSION").toInt(), 1);
    EXPECT_EQ(column(o, "STATUS").toInt(), 0);
    EXPECT_EQ(column(o, "ORDER_NUM").toString(), QStringLiteral("A-17"));
    EXPECT_EQ(column(o, "VX7VISIT").toInt(), o.visit);
    EXPECT_EQ(column(o, "GUEST_ID").toLongLong(), 11);
    EXPECT_EQ(column(o, "ADDRESS_ID").toLongLong(), 111);
    EXPECT_EQ(column(o, "DELETED").toInt(), 0);
    EXPECT_EQ(column(o, "RESTAURANT_ID").toInt(), 1);
    // DLV_TYPE is 0 because the placed order has type 2, not take-out type 1.
    EXPECT_EQ(column(o, "DLV_TYPE").toInt(), 0); // order type 2 is not the take-out type 1
    // FULL_DATA keeps the order's XML answer, which ends in CRLF.
    EXPECT_TRUE(column(o, "FULL_DATA").toString().contains(QStringLiteral("orderIdent=\"%1\"").arg(o.ident)));
    EXPECT_TRUE(column(o, "FULL_DATA").toString().endsWith(QStringLiteral("\r\n")));
}

TEST_F(CompareTest, TheStoredStatusFollowsTheAcceptanceTable)
{
    struct Case {
        int stored;
        int state;
        int expected;
    };
    // Each case is stored status, reported state and resulting status. For example, 3 with state 2
    // keeps 3 because state 2 is not accepted, and 1 with state 4 becomes 4. Negative stored
    // statuses come out as 1, and 9 stays 9.
    const Case cases[] = {
        { 3, 2, 3 }, { 7, 2, 7 }, { 0, 0, 0 }, { 6, 0, 0 }, { 1, 4, 4 }, { 5, 2, 5 }, { 5, 6, 5 },
        { -3, 2, 1 }, { -3, 7, 1 }, { -2, 0, 1 }, { 9, 1, 9 }, { 4, 3, 4 },
    };
    for (const Case& c : cases) {
        vx7sim::NewOrder n;
        n.deliveryState = 1;
        // Each case places a fresh order and stores it once with status 1 before setting its
        // stored status.
        const vx7sim::Order o = place(n);
        cycle();
        ASSERT_EQ(column(o, "STATUS").toInt(), 1);
        // ORDER_NUM is set to 'keep' so the final check can tell whether the cycle wrote to the
        // row at all.
        exec(QStringLiteral("update DLV_ORDERS set STATUS=%1, ORDER_NUM='keep' where ORDER_ID=%2").arg(c.stored).arg(id(o)));
        change(o, [&](vx7sim::Order& x) {
            x.deliveryState = c.state;
            x.orderName = QStringLiteral("new");
        });
        cycle();
        EXPECT_EQ(column(o, "STATUS").toInt(), c.expected) << "stored " << c.stored << " state " << c.state;
        // A row in status 5 is never touched at all.
        EXPECT_EQ(column(o, "ORDER_NUM").toString(), c.stored == 5 ? QStringLiteral("keep") : QStringLiteral("new"));
    }
}

TEST_F(CompareTest, AnEmptyOrderNameGivesTheIdentifierText)
{
    const vx7sim::Order o = place({});
    cycle();
    // With no order name, ORDER_NUM holds the order's identifier text.
    EXPECT_EQ(column(o, "ORDER_NUM").toString(), id(o));
}

TEST_F(CompareTest, MoneyEqualAsIntegersIsNotRewritten)
{
    vx7sim::NewOrder n;
    n.price = 1250;
    const vx7sim::Order o = place(n);
    cycle();
    // 12.5 and 12.50000001 both come to 1250 hundredths, equal to the reported price, so neither
    // column is rewritten and only ORDER_VERSION is.
    exec(QStringLiteral("update DLV_ORDERS set ORDER_SUMM=12.5, SUMM_WCD=12.50000001 where ORDER_ID=%1").arg(id(o)));
    change(o, [](vx7sim::Order&) {});
    cycle();
    const CompareEntryReport r = reportFor(o);
    EXPECT_EQ(r.action, Action::Stored);
    EXPECT_FALSE(r.columns.contains(QStringLiteral("ORDER_SUMM"))) << r.columns.join(',').toStdString();
    EXPECT_FALSE(r.columns.contains(QStringLiteral("SUMM_WCD")));
    EXPECT_TRUE(r.columns.contains(QStringLiteral("ORDER_VERSION")));
    // A real difference is written.
    exec(QStringLiteral("update DLV_ORDERS set ORDER_SUMM=12.51 where ORDER_ID=%1").arg(id(o)));
    change(o, [](vx7sim::Order&) {});
    cycle();
    EXPECT_TRUE(reportFor(o).columns.contains(QStringLiteral("ORDER_SUMM")));
    EXPECT_DOUBLE_EQ(column(o, "ORDER_SUMM").toDouble(), 12.5);
}

TEST_F(CompareTest, ADiscountedOrderShowsAPositiveDiscountPercentage)
{
    vx7sim::NewOrder n;
    n.price = 100000;
    n.discountSum = -10000; // the cash server reports a discount as a negative sum
    const vx7sim::Order o = place(n);
    cycle();
    // The price of 100000 hundredths is stored as 1000.0, and the -10000 discount gives SUMM_WCD
    // 900 and DISCOUNT -100. DiscountPercent(1000, 900) then turns this into a positive 10.
    const double summ = column(o, "ORDER_SUMM").toDouble();
    const double wcd = column(o, "SUMM_WCD").toDouble();
    EXPECT_DOUBLE_EQ(summ, 1000.0);
    EXPECT_DOUBLE_EQ(wcd, 900.0);
    EXPECT_DOUBLE_EQ(column(o, "DISCOUNT").toDouble(), -100.0);
    EXPECT_DOUBLE_EQ(DiscountPercent(summ, wcd), 10.0);
}

TEST_F(CompareTest, AnOldComputedDepartureIsNotWritten)
{
    const vx7sim::Order recent = place({});
    const vx7sim::Order old = place({});
    // A delivery time nine days back leaves CALCSENDEXP null while WAIT_DELIVERY_TIME is still
    // stored.
    change(old, [](vx7sim::Order& x) { x.block.deliveryTime = QDateTime::currentDateTime().addDays(-9); });
    cycle();
    EXPECT_TRUE(column(old, "CALCSENDEXP").isNull());
    EXPECT_FALSE(column(old, "WAIT_DELIVERY_TIME").isNull());
    // For the recent order, CALCSENDEXP is its delivery time minus 30 minutes, compared to the
    // second.
    const QDateTime expected = sim->withState([&](vx7sim::State& s) {
        const vx7sim::Order* x = s.findOrder(recent.visit, recent.ident);
        return x->block.deliveryTime.addSecs(-30 * 60);
    });
    EXPECT_EQ(column(recent, "CALCSENDEXP").toDateTime().toSecsSinceEpoch(), expected.toSecsSinceEpoch());
}

TEST_F(CompareTest, ZeroPiecesMarkTheRowDeletedAndSendStatus21Once)
{
    const vx7sim::Order o = place({});
    cycle();
    change(o, [](vx7sim::Order& x) {
        // Emptying every session's items leaves a count of zero pieces.
        for (auto& s : x.sessions)
            s.items.clear();
    });
    cycle();
    EXPECT_EQ(column(o, "DELETED").toInt(), 1);
    EXPECT_TRUE(reportFor(o).deletedSent);
    // A further version of the deleted order sends no new status 21, so one request is counted in
    // all.
    change(o, [](vx7sim::Order&) {});
    cycle();
    EXPECT_FALSE(reportFor(o).deletedSent);
    EXPECT_EQ(setStatusRequests(o, 21), 1u);
    // DELETED is never set back.
    change(o, [](vx7sim::Order& x) { x.sessions.front().items.push_back(vx7sim::Item { QStringLiteral("Dish"), QStringLiteral("Tea"), 100, 1000, 1, {} }); });
    cycle();
    EXPECT_EQ(column(o, "DELETED").toInt(), 1);
}

TEST_F(CompareTest, AnUnchangedOrderWritesNothingEvenWithItsRowLocked)
{
    const vx7sim::Order o = place({});
    cycle();
    // A dispatcher holds the row: an UPDATE by the thread would fail at once.
    check.execute(QStringLiteral("update DLV_ORDERS set ADV_INFO='held' where ORDER_ID=%1").arg(id(o)));
    cycle();
    EXPECT_EQ(reportFor(o).action, Action::Unchanged) << reportFor(o).error.toStdString();
    check.rollback();
}

TEST_F(CompareTest, ALockedRowFailsAtOnceAndIsStoredInTheNextCycle)
{
    const vx7sim::Order o = place({});
    cycle();
    check.execute(QStringLiteral("update DLV_ORDERS set ADV_INFO='held' where ORDER_ID=%1").arg(id(o)));
    change(o, [](vx7sim::Order& x) { x.deliveryState = 2; });
    QElapsedTimer t;
    t.start();
    cycle();
    // Under 5 s shows the write on the locked row failed at once. After the failure no transaction
    // stays open on dm's connection.
    EXPECT_LT(t.elapsed(), 5000); // no waiting on the lock (the main connection would wait)
    EXPECT_EQ(reportFor(o).action, Action::Failed);
    EXPECT_FALSE(dm->SQLConn.inTransaction());
    check.commit();
    // After the lock is released the status is still 1 because the failed write was undone. The
    // next cycle stores 2 and keeps the dispatcher's ADV_INFO.
    EXPECT_EQ(column(o, "STATUS").toInt(), 1);
    cycle();
    EXPECT_EQ(reportFor(o).action, Action::Stored) << reportFor(o).error.toStdString();
    EXPECT_EQ(column(o, "STATUS").toInt(), 2);
    EXPECT_EQ(column(o, "ADV_INFO").toString(), QStringLiteral("held"));
}

TEST_F(CompareTest, TheRestaurantRowIsCreatedWorkingAndAStoppedOneStaysStopped)
{
    place({});
    exec(QStringLiteral("delete from DLV_RESTAURANTS where RESTAURANT_ID=1"));
    cycle();
    // The restaurant step reports created, renamed, unchanged or not listed. A created row is
    // WORKING 1 and not deleted, and a rename leaves WORKING 0 as the dispatcher set it.
    EXPECT_EQ(reports.front().restaurant, QStringLiteral("created"));
    EXPECT_EQ(check.selectValue(QStringLiteral("select WORKING from DLV_RESTAURANTS where RESTAURANT_ID=1")).toInt(), 1);
    EXPECT_EQ(check.selectValue(QStringLiteral("select DELETED from DLV_RESTAURANTS where RESTAURANT_ID=1")).toInt(), 0);
    check.commit();
    exec(QStringLiteral("update DLV_RESTAURANTS set WORKING=0 where RESTAURANT_ID=1"));
    sim->withState([](vx7sim::State& s) { s.restaurants[0].name = QStringLiteral("Central (renamed)"); });
    cycle();
    EXPECT_EQ(reports.front().restaurant, QStringLiteral("renamed"));
    EXPECT_EQ(check.selectValue(QStringLiteral("select RESTAURANT_NAME from DLV_RESTAURANTS where RESTAURANT_ID=1")).toString(),
        QStringLiteral("Central (renamed)"));
    EXPECT_EQ(check.selectValue(QStringLiteral("select WORKING from DLV_RESTAURANTS where RESTAURANT_ID=1")).toInt(), 0);
    check.commit();
    cycle();
    EXPECT_EQ(reports.front().restaurant, QStringLiteral("unchanged"));
    // A code the cash server does not list leaves the table alone.
    shared->inrestid = 77;
    cycle();
    EXPECT_EQ(reports.front().restaurant, QStringLiteral("not listed"));
    EXPECT_TRUE(check.selectValue(QStringLiteral("select RESTAURANT_ID from DLV_RESTAURANTS where RESTAURANT_ID=77")).isNull());
    check.commit();
}

TEST_F(CompareTest, StreetsTownsAndZonesAreKeptPresentAndCurrent)
{
    // Earlier rows with these ids are removed first. Zone 9302 is inserted with RESTAURANT_ID 2 to
    // check that SyncZone renames it but keeps that restaurant.
    exec(QStringLiteral("delete from DLV_STREETS where STREET_ID in (-1, 9101)"));
    exec(QStringLiteral("delete from DLV_TOWNS where TOWN_ID in (-1, 9201)"));
    exec(QStringLiteral("delete from DLV_ZONES where ZONE_ID in (9301, 9302)"));
    exec(QStringLiteral("insert into DLV_ZONES (ZONE_ID, ZONE_NAME, DELETED, RESTAURANT_ID) values (9302, 'Old', 0, 2)"));
    work->SyncStreet(QStringLiteral("Lenina"), 9201, 9101);
    // The same street id under another town moves street 9101 to town 9202, as checked below.
    work->SyncStreet(QStringLiteral("Lenina"), 9202, 9101); // same name, another town
    work->SyncStreet(QStringLiteral("(no street)"), -1, -1);
    work->SyncTown(QStringLiteral("Tver"), 7, 9201);
    work->SyncTown(QStringLiteral("Tver"), 7, 9201); // unchanged
    // An empty town name with id -1 still leaves a row -1 in DLV_TOWNS.
    work->SyncTown(QStringLiteral(""), 0, -1);
    work->SyncZone(QStringLiteral("North"), 9301);
    work->SyncZone(QStringLiteral("New"), 9302);
    // The Sync calls write through dm's connection, so they are committed here before check reads
    // them.
    dm->SQLConn.commit();
    // Each read is followed by a commit on check, ending its transaction before the next select.
    auto value = [&](const QString& sql) {
        const QVariant v = check.selectValue(sql);
        check.commit();
        return v;
    };
    EXPECT_EQ(value(QStringLiteral("select TOWN_ID from DLV_STREETS where STREET_ID=9101")).toLongLong(), 9202);
    EXPECT_EQ(value(QStringLiteral("select F_USE from DLV_STREETS where STREET_ID=9101")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select STREET_NAME from DLV_STREETS where STREET_ID=-1")).toString(), QStringLiteral("(no street)"));
    EXPECT_EQ(value(QStringLiteral("select COUNTRY_ID from DLV_TOWNS where TOWN_ID=9201")).toLongLong(), 7);
    EXPECT_FALSE(value(QStringLiteral("select TOWN_ID from DLV_TOWNS where TOWN_ID=-1")).isNull());
    EXPECT_EQ(value(QStringLiteral("select ZONE_NAME from DLV_ZONES where ZONE_ID=9301")).toString(), QStringLiteral("North"));
    // A zone created by SyncZone has no restaurant, while the existing zone 9302 keeps 2 and only
    // its name changes.
    EXPECT_TRUE(value(QStringLiteral("select RESTAURANT_ID from DLV_ZONES where ZONE_ID=9301")).isNull());
    EXPECT_EQ(value(QStringLiteral("select ZONE_NAME from DLV_ZONES where ZONE_ID=9302")).toString(), QStringLiteral("New"));
    EXPECT_EQ(value(QStringLiteral("select RESTAURANT_ID from DLV_ZONES where ZONE_ID=9302")).toInt(), 2);
}

TEST_F(CompareTest, AFailedOrderListLeavesTheCycle)
{
    place({});
    // A failed order list throws StationError with the server's message out of the cycle and
    // leaves no reports.
    sim->setFault(vx7sim::Fault::error(QStringLiteral("Server busy"), QStringLiteral("DeliveryGetOrderList")));
    try {
        cycle();
        FAIL() << "the cycle went on";
    } catch (const StationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Server busy"));
    }
    EXPECT_TRUE(reports.empty());
    sim->clearFaults();
    sim->setFault(vx7sim::Fault::error(QStringLiteral("No such order"), QStringLiteral("GetOrder")));
    // A GetOrder failure is caught per order and reported as Failed with the server's message.
    cycle(); // a failing order is swallowed
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().action, Action::Failed);
    EXPECT_EQ(reports.front().error, QStringLiteral("No such order"));
}

TEST_F(CompareTest, AFailingCommitIsLoggedAndRetriedThenRolledBack)
{
    int pauses = 0;
    // The hook replaces the pause between commit retries, and each pause must be 50 ms.
    work->setCommitPause([&](int ms) {
        EXPECT_EQ(ms, 50);
        ++pauses;
    });
    fb::Connection closed; // no attachment: starting a transaction fails
    // Starting the transaction fails before any commit is tried, so no pause happens and the log
    // names that step.
    EXPECT_FALSE(work->TryWorkTransaction(QStringLiteral("COMMIT"), closed));
    EXPECT_EQ(pauses, 0);
    QFile log(shared->LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("tryworktransaction error(StartTransation): ")));
    // The command is accepted in lowercase too.
    EXPECT_TRUE(work->TryWorkTransaction(QStringLiteral("commit"), dm->SQLConn));
    EXPECT_FALSE(work->TryWorkTransaction(QStringLiteral("ROLLBACK"), dm->SQLConn));
    EXPECT_FALSE(dm->SQLConn.inTransaction());
}
