// Foresight: "Expected" and "Margin" for each status, the late-risk style, the forwarders out
// and their expected return, and the model read from and learning on a demo database on the
// test server (the tests add their own deliveries in 2031, far from the demo fortnight).

#include "core/station.h"
#include "db/foresight.h"
#include "db/orderlist.h"
#include "support/demodm.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Monday 7 December 2026.
QDateTime mon(int h, int m = 0, int s = 0)
{
    return QDateTime(QDate(2026, 12, 7), QTime(h, m, s));
}

// Durations are held as a time of day on the base date, so duration(0, 25) means 25 minutes.
QDateTime duration(int h, int m)
{
    return QDateTime(QDate(1899, 12, 30), QTime(h, m));
}

// A site of one zone whose deliveries always take 30 minutes: every expectation is 30.
TravelModel Flat()
{
    TravelModel m;
    // Twenty samples in zone 1, each from 12:00 to 12:30.
    for (int i = 0; i < 20; ++i)
        m.add(1, mon(12), mon(12, 30));
    return m;
}

TEST(Foresight, ExpectedDeliveryAndMarginForEachStatus)
{
    const TravelModel model = Flat();
    const QDateTime now = mon(18);
    // Three forwarders listed, one or none free, the first expected back at 18:20; now is 18:00 in
    // every case.
    const FleetOutlook someFree { 3, 1, mon(18, 20) };
    const FleetOutlook noneFree { 3, 0, mon(18, 20) };
    struct Case {
        const char* what;
        ForesightOrder order;
        FleetOutlook fleet;
        bool withModel;
        QDateTime expected; // invalid: none
        QDateTime promised;
        QVariant margin;
    };
    // Builds an order in zone 1; the cases for statuses 1, 2 and 7 pass a work time and a
    // production duration, those for statuses 3 to 5 a departure.
    const auto order = [](int status, QDateTime departure = {}, QDateTime work = {}, QDateTime production = {}) {
        ForesightOrder o;
        o.status = status;
        o.zone = 1;
        o.departure = departure;
        o.workTime = work;
        o.productionTime = production;
        return o;
    };
    ForesightOrder archived = order(5, mon(17, 0));
    archived.realDelivery = mon(17, 45);
    ForesightOrder deleted = order(3, mon(17, 40));
    deleted.deleted = true;
    ForesightOrder takeOut = order(2, {}, mon(17, 0), duration(0, 25));
    takeOut.takeOut = true;
    ForesightOrder wayOnly = order(3, mon(17, 40));
    wayOnly.wayTime = duration(0, 45);
    // With 30-minute travel, sent at 17:40 is expected at 18:10, 20 minutes before the 18:30
    // promise. Production from 17:50 for 25 minutes ends at 18:15, after now, and arrives 18:45;
    // production already done leaves now and arrives 18:30. With no forwarder free, an order ready
    // at 17:25 leaves at the 18:20 return and arrives 18:50; one ready at 18:25 leaves then and
    // arrives 18:55. Without a model, the 45-minute way time gives 18:25.
    const Case cases[] = {
        { "sent: departure + travel", order(3, mon(17, 40)), someFree, true, mon(18, 10), mon(18, 30), 20 },
        { "made: departure + travel", order(4, mon(17, 0)), someFree, true, mon(17, 30), mon(17, 30), 0 },
        { "archived: the real delivery", archived, someFree, true, mon(17, 45), mon(18, 0), 15 },
        { "archived without its time", order(5, mon(17, 0)), someFree, true, mon(17, 30), mon(17, 20), -10 },
        { "waiting, production ends after now", order(1, {}, mon(17, 50), duration(0, 25)), someFree, true,
            mon(18, 45), mon(18, 45), 0 },
        { "in production, already done", order(2, {}, mon(17, 0), duration(0, 25)), someFree, true, mon(18, 30),
            mon(19, 0), 30 },
        { "kitchen ready: leaves now", order(7, {}, mon(18, 30), duration(0, 25)), someFree, true, mon(18, 30),
            mon(18, 29, 30), -1 },
        { "no forwarder free: waits for the first back", order(2, {}, mon(17, 0), duration(0, 25)), noneFree, true,
            mon(18, 50), mon(18, 40), -10 },
        { "no forwarder free, ready after the first is back", order(1, {}, mon(18, 0), duration(0, 25)), noneFree,
            true, mon(18, 55), mon(19, 0), 5 },
        { "deleted", deleted, someFree, true, {}, mon(18, 30), {} },
        { "take-out", takeOut, someFree, true, {}, mon(18, 30), {} },
        { "being edited", order(6, mon(17, 40)), someFree, true, {}, mon(18, 30), {} },
        { "sent, no departure time", order(3), someFree, true, {}, mon(18, 30), {} },
        { "no model: the order's way time", wayOnly, someFree, false, mon(18, 25), mon(18, 25), 0 },
        { "no model and no way time", order(3, mon(17, 40)), someFree, false, {}, mon(18, 30), {} },
    };
    for (const Case& c : cases) {
        // A null model pointer means no model; the margin is computed only when there is an
        // expectation, as the promise minus the expectation in minutes.
        const std::optional<QDateTime> e = ExpectedDelivery(c.withModel ? &model : nullptr, c.fleet, c.order, now);
        EXPECT_EQ(e.value_or(QDateTime()), c.expected) << c.what;
        const std::optional<int> margin = e ? DeliveryMargin(c.promised, *e) : std::nullopt;
        EXPECT_EQ(margin ? QVariant(*margin) : QVariant(), c.margin) << c.what;
    }
    // Margins are whole minutes, rounded.
    EXPECT_EQ(DeliveryMargin(mon(18, 30), mon(18, 10, 40)), 19);
    // -10 min 31 s rounds to -11, as 19 min 20 s rounds to 19 above; without a valid promise there
    // is no margin.
    EXPECT_EQ(DeliveryMargin(mon(18, 30), mon(18, 40, 31)), -11);
    EXPECT_FALSE(DeliveryMargin(QDateTime(), mon(18, 10)));
    // The note starts with two spaces, shows the expected time in the given format and the signed
    // margin; with null values it is empty.
    EXPECT_EQ(ExpectedDeliveryNote(mon(18, 10), 20, QStringLiteral("hh:mm")), QStringLiteral("  (expected 18:10, +20 min)"));
    EXPECT_EQ(ExpectedDeliveryNote(mon(18, 40), -10, QStringLiteral("hh:mm")), QStringLiteral("  (expected 18:40, -10 min)"));
    EXPECT_EQ(ExpectedDeliveryNote(QVariant(), QVariant(), QStringLiteral("hh:mm")), QString());
}

TEST(Foresight, LateRiskStyleBeforeThePromisedTimeHasPassed)
{
    Shared shared;
    const QDateTime now = mon(18);
    struct Case {
        const char* what;
        int status;
        int deleted;
        QDateTime promised, expected;
        bool alarmSetting, timerRunning, phase;
        QString style;
    };
    // An order is at risk (SS_LR) while its promise is still ahead but the expectation falls after
    // it, in statuses 1, 2, 3 and 7; in time, past the promise, made (4) or without an expectation
    // it keeps its SS_ style by status, and a deleted one gets SSD_. With the late-risk alarm set,
    // a running timer and the flash phase on, it shows SS_9; the other phase or a stopped timer
    // shows SS_LR.
    const Case cases[] = {
        { "in production, expected after the promise", 2, 0, mon(18, 30), mon(18, 40), false, true, true, "SS_LR" },
        { "sent, expected after the promise", 3, 0, mon(18, 30), mon(18, 31), false, true, true, "SS_LR" },
        { "waiting and kitchen ready", 1, 0, mon(18, 30), mon(18, 40), false, false, false, "SS_LR" },
        { "kitchen ready", 7, 0, mon(18, 30), mon(18, 40), false, false, false, "SS_LR" },
        { "expected in time", 2, 0, mon(18, 30), mon(18, 30), false, true, true, "SS_2" },
        { "the promise has passed: late, not at risk", 3, 0, mon(17, 59), mon(18, 40), false, true, true, "SS_3" },
        { "made: never at risk", 4, 0, mon(18, 30), mon(18, 40), false, true, true, "SS_4" },
        { "deleted", 3, 1, mon(18, 30), mon(18, 40), false, true, true, "SSD_3" },
        { "no expectation", 2, 0, mon(18, 30), QDateTime(), false, true, true, "SS_2" },
        { "flashing in the alarm colours when so set", 3, 0, mon(18, 30), mon(18, 40), true, true, true, "SS_9" },
        { "the other phase of the flash", 3, 0, mon(18, 30), mon(18, 40), true, true, false, "SS_LR" },
        { "set to flash, flash timer stopped", 3, 0, mon(18, 30), mon(18, 40), true, false, true, "SS_LR" },
    };
    // shared is reused across the cases, so each case sets both alarm fields it depends on.
    for (const Case& c : cases) {
        shared.boAlarmLateRisk = c.alarmSetting;
        shared.AlarmFlashPhase = c.phase;
        const OrderRowFacts facts { c.status, c.deleted, true, QDateTime(), c.promised, c.expected };
        EXPECT_EQ(OrderRowStyle(shared, facts, c.timerRunning, now), c.style) << c.what;
    }
    // An order overdue for sending still flashes; a packet not received wins over both.
    shared.boAlarmLateRisk = false;
    shared.AlarmFlashPhase = true;
    // Facts whose fourth time, 17:50, lies before now still flash SS_9 with the late-risk alarm
    // off; once boAlarmSendExp is off, the same order shows only its risk.
    const OrderRowFacts overdue { 2, 0, true, mon(17, 50), mon(18, 30), mon(18, 40) };
    EXPECT_EQ(OrderRowStyle(shared, overdue, true, now), QStringLiteral("SS_9"));
    shared.boAlarmSendExp = false; // the timer runs for the late risk only: no overdue flash
    EXPECT_EQ(OrderRowStyle(shared, overdue, true, now), QStringLiteral("SS_LR"));
    // With boUseCallCenter on and the third fact false, SS_8 is shown over both the risk and the
    // flash.
    shared.boUseCallCenter = true;
    const OrderRowFacts lost { 2, 0, false, QDateTime(), mon(18, 30), mon(18, 40) };
    EXPECT_EQ(OrderRowStyle(shared, lost, true, now), QStringLiteral("SS_8"));
}

TEST(Foresight, FleetOutlookCountsOnlyTheListedForwarders)
{
    // Each trip gives the forwarder, its departure, its expected return and its orders.
    CourierTrip a { 2001, mon(17, 40), mon(18, 40), {} };
    CourierTrip b { 2002, mon(17, 50), mon(18, 20), {} };
    CourierTrip unknown { 2009, mon(17, 0), mon(18, 5), {} }; // not on the list
    const std::vector<CourierTrip> trips { a, b, unknown };
    struct Case {
        QSet<qint64> listed;
        int free;
        QDateTime earliest;
    };
    // A listed forwarder without a trip counts as free; 2009 is not listed, so its 18:05 return is
    // ignored. With 2001 and 2002 both out, the earliest return is 2002's 18:20; with none listed
    // nothing is free and there is no return time.
    const Case cases[] = {
        { { 2001, 2002, 2003 }, 1, mon(18, 20) },
        { { 2001, 2002 }, 0, mon(18, 20) },
        { { 2001 }, 0, mon(18, 40) },
        { {}, 0, QDateTime() },
    };
    for (const Case& c : cases) {
        const FleetOutlook f = MakeFleetOutlook(c.listed, trips);
        EXPECT_EQ(f.listed, int(c.listed.size()));
        EXPECT_EQ(f.free, c.free);
        EXPECT_EQ(f.earliestReturn, c.earliest);
    }
    // Expected return: departure + the longest expected travel among the orders + the way back
    // from that zone. Zone 1 takes 30 minutes, zone 2 (the far one) 50.
    TravelModel model = Flat();
    const QDateTime d = mon(17, 0);
    CourierTrip trip { 2001, d, {}, { CourierOrder { 1, "1", 1, "Centre", d, {} } } };
    // One order in zone 1 leaving at 17:00: 30 minutes there and 30 back gives 18:00.
    EXPECT_EQ(ExpectedReturn(&model, trip), mon(18, 0));
    for (int i = 0; i < 20; ++i)
        model.add(2, mon(12), mon(12, 50));
    trip.orders.push_back(CourierOrder { 2, "2", 2, "North", d, {} });
    // After twenty 50-minute samples in zone 2 the far order decides the return: departure plus
    // the zone-2 expectation at departure, plus the zone-2 expectation taken at the arrival time,
    // allowing 1 ms for rounding to milliseconds.
    const double there = *model.expectedMinutes(2, d);
    EXPECT_GT(there, *model.expectedMinutes(1, d));
    const QDateTime atClient = d.addMSecs(qint64(there * 60000));
    const double back = *model.expectedMinutes(2, atClient);
    EXPECT_LE(std::llabs(ExpectedReturn(&model, trip).msecsTo(atClient.addMSecs(qint64(back * 60000)))), 1);
    EXPECT_EQ(ExpectedReturn(nullptr, trip), QDateTime()); // nothing to expect from
}

// ---- against the database -------------------------------------------------------------------

class ForesightDbTest : public dsp::test::DemoDmTest {
protected:
    // An order of 2031 in the zone (an address of its own), with its departure when given.
    void add(qint64 id, int status, const QVariant& zone, const QDateTime& departure, const QDateTime& delivered,
        int useInCalculations = 1, int deleted = 0, const QVariant& forwarder = 2001,
        const QDateTime& promised = QDateTime())
    {
        // The order's id is reused as its address id, so each order has its own address in the
        // given zone; a null zone gives an address without one.
        other.execute(QStringLiteral("INSERT INTO DLV_ADDRESSES (ADDRESS_ID, ZONE_ID) VALUES (?, ?)"), { id, zone });
        // ORDER_NUM is the id's last five digits, for example "1" for 903100001; unset delivery
        // and promise times bind NULL, and each order gets a 30-minute way time.
        other.execute(QStringLiteral("INSERT INTO DLV_ORDERS (ORDER_ID, ADDRESS_ID, ORDER_NUM, STATUS, DELETED, "
                                     "REAL_DELIVERY_TIME, USE_IN_CALCULATIONS, EXPEDITOR_ID, WAIT_DELIVERY_TIME, "
                                     "WAY_TIME, DLV_TYPE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
            { id, id, QString::number(id % 100000), status, deleted, delivered.isValid() ? QVariant(delivered) : QVariant(),
                useInCalculations, forwarder, promised.isValid() ? QVariant(promised) : QVariant(), duration(0, 30) });
        // A send record is written only for orders with a departure; each call commits on other,
        // so the rows are visible to other connections afterwards.
        if (departure.isValid())
            other.execute(QStringLiteral("INSERT INTO DLV_EXPEDITORS_WORK (ORDER_ID, EXPEDITOR_ID, SEND_TIME) "
                                         "VALUES (?, ?, ?)"),
                { id, forwarder, departure });
        other.commit();
    }
    // A day and time in a fixed month long after the demo data.
    static QDateTime y2031(int day, int h, int m = 0)
    {
        return QDateTime(QDate(2031, 3, day), QTime(h, m));
    }
};

TEST_F(ForesightDbTest, TheArchiveFeedsOnlyCountedDeliveriesAndEachArchivedOneIsLearned)
{
    add(903100001, 5, 1, y2031(3, 12), y2031(3, 12, 40)); // counted: 40 minutes
    add(903100002, 5, 1, y2031(3, 13), y2031(3, 13, 20), 0); // not in the statistics
    add(903100003, 5, 1, y2031(3, 14), y2031(3, 14, 30), 1, 1); // deleted
    add(903100004, 4, 1, y2031(3, 15), y2031(3, 15, 30)); // not archived yet
    add(903100005, 5, 1, QDateTime(), y2031(3, 16, 30)); // no departure
    add(903100006, 5, QVariant(), y2031(3, 17), y2031(3, 17, 25)); // no zone: zone 0, 25 minutes
    add(903100007, 5, 1, y2031(3, 18), y2031(3, 22)); // four hours: read, left out by the model
    // Of the seven, only the archived, counted, undeleted orders with a departure are read, in
    // this order; the four-hour delivery is read too.
    const std::vector<DeliverySample> read = ReadDeliveries(other, y2031(1, 0), y2031(10, 0));
    std::vector<qint64> ids;
    for (const DeliverySample& s : read)
        ids.push_back(s.orderId);
    EXPECT_EQ(ids, (std::vector<qint64> { 903100001, 903100006, 903100007 }));
    // The order without a zone is read as zone 0, and each sample carries the order's way time.
    EXPECT_EQ(read[1].zone, 0);
    EXPECT_EQ(read[0].wayTime, duration(0, 30));

    // The model of everything before 2031 (the demo fortnight) and then of all.
    const TravelModel before = LoadTravelModel(other, y2031(1, 0));
    const TravelModel all = LoadTravelModel(other);
    EXPECT_GT(before.deliveries(), 100);
    EXPECT_EQ(all.deliveries(), before.deliveries() + 2);

    // Learning one archived delivery (the archive command's call).
    Foresight foresight;
    // Learn refuses while no model is set; with one, learning the counted delivery adds one sample
    // and emits modelChanged once, while the refused orders change neither the count nor the
    // signal.
    EXPECT_FALSE(foresight.Learn(other, 903100001)); // no model yet
    foresight.setModel(before);
    QSignalSpy changed(&foresight, &Foresight::modelChanged);
    EXPECT_TRUE(foresight.Learn(other, 903100001));
    EXPECT_EQ(foresight.model()->deliveries(), before.deliveries() + 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(foresight.Learn(other, 903100002)); // not in the statistics
    EXPECT_FALSE(foresight.Learn(other, 903100007)); // an outlier
    EXPECT_FALSE(foresight.Learn(other, 903199999)); // no such order
    EXPECT_EQ(foresight.model()->deliveries(), before.deliveries() + 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ForesightDbTest, TheStationsModelIsBuiltOnAWorker)
{
    Foresight foresight;
    QSignalSpy changed(&foresight, &Foresight::modelChanged);
    // Load returns at once with loading() true; the model is built on a worker and announced by
    // modelChanged within 60 s, with the same count as a direct LoadTravelModel.
    foresight.Load(db->params());
    EXPECT_TRUE(foresight.loading());
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_FALSE(foresight.loading());
    ASSERT_TRUE(foresight.model());
    EXPECT_EQ(foresight.model()->deliveries(), LoadTravelModel(other).deliveries());

    // A database that cannot be opened: the failure is told, no model appears.
    Foresight broken;
    QSignalSpy failed(&broken, &Foresight::loadFailed);
    // A database path with .missing appended cannot be opened: loadFailed carries a non-empty
    // message and no model is set.
    fb::ConnectionParams wrong = db->params();
    wrong.database += QStringLiteral(".missing");
    broken.Load(wrong);
    ASSERT_TRUE(failed.wait(60000));
    EXPECT_FALSE(failed.first().first().toString().isEmpty());
    EXPECT_FALSE(broken.model());
}

TEST_F(ForesightDbTest, TheOrderListShowsExpectedAndMarginOnBothRefreshes)
{
    // now is Sunday 13.12.2026 15:30 (the fixture's clock).
    const QDateTime now = clock.now();
    Shared& s = shared;
    // The station shares the fixture's settings, UI, clock and data module; the order list reads
    // Expected and Margin through station.foresight.
    Station station { s, ui, clock, dm.get() };
    Foresight foresight;
    station.foresight = &foresight;
    TravelModel model;
    for (int i = 0; i < 20; ++i)
        model.add(7, now.addDays(-7), now.addDays(-7).addSecs(40 * 60)); // zone 7: 40 minutes
    foresight.setModel(model);
    // The fleet request lists forwarders 2901 and 2902, which both have orders out below, so none
    // is free.
    foresight.fleetRequest = [] { return ForesightFleetRequest { { 2901, 2902 }, false }; };
    // Zone 7 is added and committed so the orders' addresses can point at it.
    other.execute(QStringLiteral("INSERT INTO DLV_ZONES (ZONE_ID, ZONE_NAME, DELETED, RESTAURANT_ID) VALUES (7, 'Far', 0, 1)"));
    other.commit();
    // Sent 15:00 to zone 7, promised 15:30 (already passed: late, not at risk); a second sent
    // 15:20, promised 15:50 (expected 16:00: at risk). Both forwarders are out.
    add(903200001, 3, 7, now.addSecs(-30 * 60), {}, 1, 0, 2901, now);
    add(903200002, 3, 7, now.addSecs(-10 * 60), {}, 1, 0, 2902, now.addSecs(20 * 60));
    // Waiting: no forwarder free; 2901 is expected back first, at 15:00 + 40 + 40 = 16:20.
    add(903200003, 1, 7, {}, {}, 1, 0, QVariant(), now.addSecs(90 * 60));
    // add() leaves WORK_TIME unset; all three orders get 14:50, forty minutes before now.
    other.execute(QStringLiteral("UPDATE DLV_ORDERS SET WORK_TIME = ? WHERE ORDER_ID >= 903200001 AND ORDER_ID <= 903200003"),
        { now.addSecs(-40 * 60) });
    other.commit();
    // The list's period is the current day, which holds these orders.
    s.PeriodFrom = QDateTime(now.date(), QTime(0, 0));
    s.PeriodTo = s.PeriodFrom.addDays(1);
    TOrderList list(station);
    list.RefreshOrderList();
    Dataset& ds = dm->cdsOrders;
    // A missing row yields the text <no row>, so the comparisons fail and show it instead of
    // reading a null.
    const auto value = [&ds](qint64 id, const char* column) {
        const int r = ds.find(QStringLiteral("ORDER_ID"), id);
        return r < 0 ? QVariant(QStringLiteral("<no row>")) : ds.value(r, QString::fromLatin1(column));
    };
    struct Row {
        qint64 id;
        QDateTime expected;
        int margin;
    };
    // 903200001: 15:00 + 40 = 15:40, promised 15:30, margin -10. 903200002: 15:20 + 40 = 16:00,
    // promised 15:50, margin -10. 903200003: leaves at 2901's return at 16:20 and arrives 17:00,
    // the promised time, margin 0.
    const Row expected[] = {
        { 903200001, now.addSecs(10 * 60), -10 },
        { 903200002, now.addSecs(30 * 60), -10 },
        { 903200003, QDateTime(now.date(), QTime(17, 0)), 0 },
    };
    const auto check = [&](const char* how) {
        for (const Row& r : expected) {
            EXPECT_EQ(value(r.id, "Expected").toDateTime(), r.expected) << how << " " << r.id;
            EXPECT_EQ(value(r.id, "Margin"), QVariant(r.margin)) << how << " " << r.id;
        }
        // A demo order of today in status 3 gets its expectation too; a take-out none.
        EXPECT_FALSE(value(132001321, "Expected").isNull()) << how;
        EXPECT_TRUE(value(136001361, "Expected").isNull()) << how;
    };
    check("refresh");

    // The timer's refresh computes the same on its worker.
    QEventLoop loop;
    bool landed = false;
    // The callback records success and stops the loop; the 60 s single shot stops it too, so a
    // refresh that never ends fails the ASSERT instead of hanging.
    list.BackgroundRefreshEnded = [&](bool ok) {
        landed = ok;
        loop.quit();
    };
    s.RefreshAllowed = true;
    list.RefreshInBackground();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // The loop runs only while the refresh is still running; otherwise landed already holds the
    // callback's result.
    if (list.BackgroundRefreshRunning())
        loop.exec();
    ASSERT_TRUE(landed);
    check("background");

    // Without a model the columns stay empty.
    station.foresight = nullptr;
    list.RefreshOrderList();
    EXPECT_TRUE(value(903200001, "Expected").isNull());
    EXPECT_TRUE(value(903200001, "Margin").isNull());
}

} // namespace
