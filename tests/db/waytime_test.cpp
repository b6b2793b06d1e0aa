// The average travel times per delivery zone and time interval, against a demo database on the
// test server. The demo week: Monday to Friday interval 1 (10:00-14:00, 14:00-17:00) and 2
// (17:00-23:00); Saturday and Sunday intervals 3 (10:00-15:00) and 4 (15:00-19:00, 19:00-23:00).
// The suite adds interval 5 (00:00-10:00) for Sunday (day 7) only.

#include "db/waytime.h"
#include "support/demodm.h"

#include <optional>

namespace {

// A Saturday, Sunday and Monday of one week. Each case picks its interval by day of week, so these
// constants must keep those weekdays; the Sunday is the day 7 that the setup binds to interval 5.
const QDate Saturday(2026, 12, 12);
const QDate Sunday(2026, 12, 13);
const QDate Monday(2026, 12, 14);

// Builds a local date-time on the given day. Seconds and milliseconds default to zero, and only
// the boundary cases pass them, to land a millisecond before a sub-interval ends.
QDateTime at(const QDate& day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

// One DLV_TIME_AVERAGE row as read back: the mean travel time in milliseconds and the number of
// deliveries it covers.
struct Average {
    double mean = 0;
    int weight = 0;
};

class WayTimeTest : public dsp::test::DemoDmTest {
protected:
    void SetUp() override
    {
        DemoDmTest::SetUp();
        // The base setup may skip the test when the server is unreachable, or it may fail fatally;
        // the inserts below would then have no database to run on.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Interval 5 becomes the only interval of a new interval day 3, which is bound to day of
        // week 7 and has one sub-interval from 00:00 to 10:00. Both bounds are timestamps on the
        // same base date.
        fb::Connection& c = other;
        c.execute(
            QStringLiteral("INSERT INTO DLV_TIME_INTERVAL_DAYS (INTERVAL_DAY, DAY_OF_WEEK) VALUES (3, 7)"));
        c.execute(
            QStringLiteral("INSERT INTO DLV_TIME_INTERVALS (TIME_INTERVAL_ID, INTERVAL_DAY) VALUES (5, 3)"));
        c.execute(
            QStringLiteral("INSERT INTO DLV_TIME_SUBINTERVALS (TIME_INTERVAL_ID, TIME_FROM, TIME_TO) "
                           "VALUES (5, TIMESTAMP '1899-12-30 00:00:00', TIMESTAMP '1899-12-30 10:00:00')"));
        // Committing on this second connection lets other connections see the rows, including the
        // one the code under test reads through.
        c.commit();
    }

    // An archived order with its address (in the zone, or none when the zone is null) and its
    // departure; a null departure stores no departure row.
    void addDelivery(
        qint64 orderId, const QVariant& zone, const QDateTime& departure, const QDateTime& delivery)
    {
        // The address id equals the order id, so each delivery gets an address row of its own. A
        // null zone QVariant writes a NULL ZONE_ID.
        other.execute(QStringLiteral("INSERT INTO DLV_ADDRESSES (ADDRESS_ID, ZONE_ID) VALUES (?, ?)"),
            { orderId, zone });
        // An invalid delivery time is bound as a null QVariant, so REAL_DELIVERY_TIME is stored as
        // NULL rather than as an invalid date-time.
        other.execute(
            QStringLiteral(
                "INSERT INTO DLV_ORDERS (ORDER_ID, ADDRESS_ID, ORDER_NUM, STATUS, REAL_DELIVERY_TIME, "
                "USE_IN_CALCULATIONS) VALUES (?, ?, ?, 5, ?, 1)"),
            { orderId, orderId, QString::number(orderId),
                delivery.isValid() ? QVariant(delivery) : QVariant() });
        // Leaving out the departure row is how a case models an order that never departed.
        if (departure.isValid())
            other.execute(
                QStringLiteral(
                    "INSERT INTO DLV_EXPEDITORS_WORK (ORDER_ID, EXPEDITOR_ID, SEND_TIME) VALUES (?, 1, ?)"),
                { orderId, departure });
        other.commit();
    }
    // Seeds a stored average directly. The weight is a QVariant so that a case can store NULL. The
    // zone goes into ADDRESS_ID, the column the averages are looked up by.
    void storeAverage(int zone, int interval, const QVariant& mean, const QVariant& weight)
    {
        other.execute(
            QStringLiteral("INSERT INTO DLV_TIME_AVERAGE (ADDRESS_ID, TIME_INTERVAL_ID, AVERAGE_WAY_TIME, "
                           "WEIGHT_KOEF) VALUES (?, ?, ?, ?)"),
            { zone, interval, mean, weight });
        other.commit();
    }
    // Returns nullopt when no row exists, so a test can tell a missing row from a row holding
    // zeros.
    std::optional<Average> average(qint64 zone, int interval)
    {
        fb::Statement st(other,
            QStringLiteral("SELECT AVERAGE_WAY_TIME, WEIGHT_KOEF FROM DLV_TIME_AVERAGE "
                           "WHERE ADDRESS_ID = ? AND TIME_INTERVAL_ID = ?"));
        st.execute({ zone, interval });
        std::optional<Average> result;
        if (st.fetch())
            result = Average { st.value(0).toDouble(), st.value(1).toInt() };
        // The cursor is closed and the transaction ended before returning, so each later read
        // starts a new transaction and sees rows committed since.
        st.closeCursor();
        other.commit();
        return result;
    }
    // Counts the rows of a zone over all intervals; the tests use it to show that a row was
    // replaced rather than added a second time.
    int rowsOfZone(qint64 zone)
    {
        return otherValue(
            QStringLiteral("SELECT COUNT(*) FROM DLV_TIME_AVERAGE WHERE ADDRESS_ID = ?"), { zone })
            .toInt();
    }
    // The total row count; it is compared before and after a run to show that nothing was written
    // anywhere.
    int allRows() { return otherValue(QStringLiteral("SELECT COUNT(*) FROM DLV_TIME_AVERAGE")).toInt(); }
};

TEST_F(WayTimeTest, TheFirstDeliveryOfAZoneAndIntervalIsInsertedUnderTheIntervalOfItsDayAndTime)
{
    // The interval follows the delivery time, not the departure. The second and third cases share
    // the 16:40 departure. Delivery at 17:00 falls into interval 2 because a sub-interval excludes
    // its end, while 16:59:59.999 still counts for interval 1 (19:59.999 = 1,199,999 ms).
    const struct {
        const char* what;
        qint64 order;
        QVariant zone;
        QDateTime departure;
        QDateTime delivery;
        qint64 storedZone;
        int interval;
        double mean;
    } cases[] = {
        { "Monday noon", 9001, 201, at(Monday, 11, 30), at(Monday, 12, 0), 201, 1, 1'800'000 },
        { "at the end of a sub-interval: the next one", 9002, 202, at(Monday, 16, 40), at(Monday, 17, 0), 202,
            2, 1'200'000 },
        { "a millisecond before the end", 9003, 203, at(Monday, 16, 40), at(Monday, 16, 59, 59, 999), 203, 1,
            1'199'999 },
        { "Sunday is day 7", 9004, 204, at(Sunday, 7, 30), at(Sunday, 8, 0), 204, 5, 1'800'000 },
        { "an address without a zone: zone 0", 9005, QVariant(), at(Monday, 11, 0),
            at(Monday, 11, 20, 0, 500), 0, 1, 1'200'500 },
        { "delivered before the departure", 9006, 206, at(Monday, 12, 30), at(Monday, 12, 0), 206, 1,
            1'800'000 },
    };
    // Worked means: 11:30 to 12:00 is 1,800,000 ms, and 11:00 to 11:20:00.500 is 1,200,500 ms. A
    // delivery half an hour before its departure also gives 1,800,000, so the time is stored
    // without sign. Every case has its own zone, so each call finds no row and inserts one with
    // weight 1.
    for (const auto& c : cases) {
        addDelivery(c.order, c.zone, c.departure, c.delivery);
        EXPECT_EQ(UpdateWayTimeAverage(*dm, c.order), WayTimeOutcome::Inserted) << c.what;
        const std::optional<Average> a = average(c.storedZone, c.interval);
        ASSERT_TRUE(a.has_value()) << c.what;
        EXPECT_EQ(a->mean, c.mean) << c.what;
        EXPECT_EQ(a->weight, 1) << c.what;
        EXPECT_EQ(rowsOfZone(c.storedZone), 1) << c.what;
        // After every call the main connection holds no transaction and the shared query is
        // closed, so nothing is left open for the next caller.
        EXPECT_FALSE(dm->connMain.inTransaction()) << c.what;
        EXPECT_FALSE(dm->Query.isOpen()) << c.what;
    }
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST_F(WayTimeTest, TheRunningMeanCoversOneMoreDelivery)
{
    // First step: (600000 × 3 + 1,000,000) / 4 = 700000 with weight 4. Second step: (700000 × 4 +
    // 1) / 5 = 560000.2 with weight 5. Both are compared exactly.
    storeAverage(301, 1, 600000.0, 3);
    addDelivery(9101, 301, at(Monday, 11, 0), at(Monday, 11, 16, 40)); // 1,000,000 ms
    EXPECT_EQ(UpdateWayTimeAverage(*dm, 9101), WayTimeOutcome::Updated);
    std::optional<Average> a = average(301, 1);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->mean, 700000.0);
    EXPECT_EQ(a->weight, 4);

    addDelivery(9102, 301, at(Monday, 12, 0), at(Monday, 12, 0, 0, 1)); // 1 ms: (4 x 700000 + 1) / 5
    EXPECT_EQ(UpdateWayTimeAverage(*dm, 9102), WayTimeOutcome::Updated);
    a = average(301, 1);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->mean, 560000.2);
    EXPECT_EQ(a->weight, 5);
    EXPECT_EQ(rowsOfZone(301), 1);

    // The mean is written with 15 significant digits: a third is 0.333333333333333.
    storeAverage(302, 1, 0.0, 2);
    // With the stored weight 2 and mean 0, one 1 ms delivery gives (0 × 2 + 1) / 3. The second
    // check proves that the stored value is the rounded text, not the full double.
    addDelivery(9103, 302, at(Monday, 13, 0), at(Monday, 13, 0, 0, 1));
    EXPECT_EQ(UpdateWayTimeAverage(*dm, 9103), WayTimeOutcome::Updated);
    a = average(302, 1);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->mean, 0.333333333333333);
    EXPECT_NE(a->mean, 1.0 / 3.0);
    EXPECT_EQ(a->weight, 3);
    EXPECT_FALSE(dm->connMain.inTransaction());
}

TEST_F(WayTimeTest, AStoredRowThatCoversNoDeliveryIsUpdatedNotInsertedAgain)
{
    // Weights of zero, negative or NULL count as covering no delivery. The stored mean is then
    // ignored, the new 1,200,000 ms becomes the mean and the weight restarts at 1. The row is
    // still updated in place, so the zone keeps a single row.
    const struct {
        const char* what;
        int zone;
        QVariant mean;
        QVariant weight;
    } cases[] = {
        { "weight 0", 401, 999.0, 0 },
        { "weight -1", 402, 5000.0, -1 },
        { "weight -7", 403, 5000.0, -7 },
        { "no weight", 404, 5000.0, QVariant() },
    };
    qint64 order = 9201;
    for (const auto& c : cases) {
        storeAverage(c.zone, 1, c.mean, c.weight);
        addDelivery(order, c.zone, at(Monday, 11, 0), at(Monday, 11, 20)); // 1,200,000 ms
        EXPECT_EQ(UpdateWayTimeAverage(*dm, order), WayTimeOutcome::Updated) << c.what;
        const std::optional<Average> a = average(c.zone, 1);
        ASSERT_TRUE(a.has_value()) << c.what;
        EXPECT_EQ(a->mean, 1'200'000.0) << c.what;
        EXPECT_EQ(a->weight, 1) << c.what;
        EXPECT_EQ(rowsOfZone(c.zone), 1) << c.what;
        EXPECT_TRUE(pauses.empty()) << c.what; // the statement succeeded at once
        ++order;
    }
}

TEST_F(WayTimeTest, MissingDataWritesNothing)
{
    addDelivery(9301, 501, QDateTime(), at(Monday, 12, 0)); // no departure row
    addDelivery(9302, 502, at(Monday, 11, 30), QDateTime()); // no delivery time
    addDelivery(9303, 503, at(Saturday, 7, 30), at(Saturday, 8, 0)); // Saturday morning: no interval
    addDelivery(9304, 504, at(Monday, 23, 10), at(Monday, 23, 40)); // after the last sub-interval
    // Counted after the deliveries are added, so only the calls under test can change the total.
    const int before = allRows();
    // NoDeparture covers a missing departure row, a missing delivery time and an unknown order
    // alike. NoInterval covers Saturday morning, because the 00:00-10:00 interval is bound to day
    // 7 only, and 23:10 to 23:40 on Monday, which is past the last sub-interval.
    const struct {
        qint64 order;
        WayTimeOutcome outcome;
    } cases[] = {
        { 9301, WayTimeOutcome::NoDeparture }, { 9302, WayTimeOutcome::NoDeparture },
        { 9303, WayTimeOutcome::NoInterval }, { 9304, WayTimeOutcome::NoInterval },
        { 123456789, WayTimeOutcome::NoDeparture }, // no such order
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateWayTimeAverage(*dm, c.order), c.outcome) << c.order;
        EXPECT_FALSE(dm->connMain.inTransaction()) << c.order;
    }
    EXPECT_EQ(allRows(), before);
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST_F(WayTimeTest, AWriteTheServerRefusesIsAbandonedWithoutRetries)
{
    // The exception must exist and be committed before the trigger that raises it can be created.
    // The trigger refuses inserts for zone 999 only.
    other.execute(QStringLiteral("CREATE EXCEPTION E_NO_AVERAGE 'average refused'"));
    other.commit();
    other.execute(QStringLiteral("CREATE TRIGGER T_NO_AVERAGE FOR DLV_TIME_AVERAGE BEFORE INSERT AS BEGIN "
                                 "IF (NEW.ADDRESS_ID = 999) THEN EXCEPTION E_NO_AVERAGE; END"));
    other.commit();
    addDelivery(9401, 999, at(Monday, 11, 0), at(Monday, 11, 20));
    EXPECT_EQ(UpdateWayTimeAverage(*dm, 9401), WayTimeOutcome::WriteFailed);
    EXPECT_TRUE(pauses.empty()); // an exception of the table: no retry can cure it
    // The refused insert leaves no row and no open transaction on the main connection, and nothing
    // is shown to the user.
    EXPECT_EQ(rowsOfZone(999), 0);
    EXPECT_FALSE(dm->connMain.inTransaction());
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST(WayTimeMean, RunningMeanAndItsText)
{
    // Each step gives (mean × weight + sample) / (weight + 1). With weight 0 the old mean of 123
    // drops out and the sample 42 becomes the mean, with weight 1.
    const WayTimeMean m = NextWayTimeMean(600000.0L, 3, 1'000'000);
    EXPECT_EQ(m.mean, 700000.0L);
    EXPECT_EQ(m.weight, 4);
    const WayTimeMean first = NextWayTimeMean(123.0L, 0, 42);
    EXPECT_EQ(first.mean, 42.0L);
    EXPECT_EQ(first.weight, 1);

    // The text keeps at most 15 significant digits and drops trailing zeros. A third becomes
    // 0.333333333333333, the 16-digit 123456789012345.6 rounds to 123456789012346, and whole
    // values such as 700000 and 0 show no decimal point.
    const struct {
        long double mean;
        const char* text;
    } cases[] = {
        { 700000.0L, "700000" },
        { 2800001.0L / 5.0L, "560000.2" },
        { 1.0L / 3.0L, "0.333333333333333" },
        { 1234567.891L, "1234567.891" },
        { 123456789012345.6L, "123456789012346" },
        { 0.0L, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WayTimeMeanText(c.mean), QString::fromLatin1(c.text)) << c.text;
}

} // namespace
