// The travel-time model on small tables of deliveries: shrinkage of a thin interval toward its
// zone and the site, recency, outliers left out, the intervals of the week, and the back-test's
// replay without look-ahead.

#include "db/travelmodel.h"

#include <gtest/gtest.h>

namespace {

// Monday 7 December 2026.
QDateTime mon(int h, int m = 0, int dayOffset = 0)
{
    return QDateTime(QDate(2026, 12, 7).addDays(dayOffset), QTime(h, m));
}

// The demo's week: Monday to Friday 10:00-17:00 interval 1, 17:00-23:00 interval 2.
TimeIntervals Week()
{
    TimeIntervals t;
    for (int d = 1; d <= 5; ++d) {
        t.add(d, 10 * 60, 17 * 60, 1);
        t.add(d, 17 * 60, 23 * 60, 2);
    }
    return t;
}

void Deliver(TravelModel& m, qint64 zone, const QDateTime& departure, double minutes)
{
    ASSERT_TRUE(m.add(zone, departure, departure.addSecs(qint64(minutes * 60))));
}

TEST(TravelModel, AThinIntervalIsShrunkTowardItsZoneAndTheZoneTowardTheSite)
{
    // Deliveries of one moment weigh 1 each (no ageing), so the rule can be checked exactly.
    // Zone 1 has 10 day deliveries of 20 minutes plus e evening ones of 50 (interval 2); zone 2
    // has 10 day deliveries of 40. Site S, zone 1 Z = (n x mean_1 + 5 S) / (n + 5), the evening
    // cell (e x 50 + 5 Z) / (e + 5), each delivery weighing 2^(-age / 28 days) at 18:00.
    struct Case {
        const char* what;
        int eveningDeliveries;
    };
    const Case cases[] = {
        { "no evening delivery: the zone's mean", 0 },
        { "one evening delivery moves a sixth of the way", 1 },
        { "fifty evening deliveries: nine tenths its own", 50 },
    };
    for (const Case& c : cases) {
        TravelModel m(Week());
        const QDateTime t = mon(18, 0);
        for (int i = 0; i < 10; ++i) {
            Deliver(m, 1, mon(12, 0), 20);
            Deliver(m, 2, mon(12, 0), 40);
        }
        for (int i = 0; i < c.eveningDeliveries; ++i)
            Deliver(m, 1, t, 50);
        // The day deliveries are six hours older: their weight is 2^(-0.25 / 28), not 1.
        const double w = std::exp2(-0.25 / TravelModel::HalfLifeDays);
        const auto exact = [w](int e) {
            const double site = (w * 600.0 + 50.0 * e) / (w * 20.0 + e);
            const double n = w * 10.0 + e;
            const double zoneMean = (w * 200.0 + 50.0 * e) / n;
            const double zone = (n * zoneMean + 5 * site) / (n + 5);
            return (e * 50.0 + 5 * zone) / (e + 5.0);
        };
        EXPECT_NEAR(*m.expectedMinutes(1, t), exact(c.eveningDeliveries), 1e-6) << c.what;
    }
    // Zone 1 alone, 10 day deliveries of 20 and one evening delivery of 50: the zone's mean is
    // 250 / 11 and the evening cell (50 + 5 x 250 / 11) / 6, a sixth of the way to 50.
    TravelModel alone(Week());
    for (int i = 0; i < 10; ++i)
        Deliver(alone, 1, mon(16, 59), 20); // interval 1
    Deliver(alone, 1, mon(18, 0), 50);
    EXPECT_NEAR(*alone.expectedMinutes(1, mon(18, 0)), (50.0 + 5 * 250.0 / 11.0) / 6.0, 0.02);
    EXPECT_NEAR(*alone.expectedMinutes(1, mon(16, 59)), (200.0 + 5 * 250.0 / 11.0) / 15.0, 0.02);
    // With one evening delivery the cell lies between its zone's mean and that delivery.
    TravelModel one(Week());
    for (int i = 0; i < 10; ++i)
        Deliver(one, 1, mon(18, 0), 20);
    TravelModel thin = one;
    Deliver(thin, 1, mon(18, 0, -7), 80); // one evening a week ago, 80 minutes
    const double shrunk = *thin.expectedMinutes(1, mon(18, 0));
    EXPECT_GT(shrunk, 20.0);
    EXPECT_LT(shrunk, 80.0);
    EXPECT_LT(shrunk, 35.0); // mostly its zone's
    // A zone never seen takes the site's mean.
    EXPECT_NEAR(*one.expectedMinutes(7, mon(18, 0)), 20.0, 1e-6);
    EXPECT_FALSE(TravelModel(Week()).expectedMinutes(1, mon(18, 0)));
}

TEST(TravelModel, RecentWeeksWeighMoreThanOldOnes)
{
    // Eight weeks ago 20 minutes, this week 40: the recent deliveries weigh 2^2 = 4 times more.
    TravelModel m(Week());
    for (int i = 0; i < 20; ++i) {
        Deliver(m, 3, mon(12, 0, -56), 20);
        Deliver(m, 3, mon(12, 0), 40);
    }
    EXPECT_NEAR(*m.expectedMinutes(3, mon(12, 0)), (20.0 + 4 * 40.0) / 5.0, 0.01);
    // The plain site mean (the baseline) knows no recency.
    EXPECT_NEAR(*m.siteMeanMinutes(mon(12, 0)), 30.0, 1e-6);
    // Asked later, the same deliveries keep their proportions; only their weight against the
    // prior shrinks (the means here are the zone's and the site's, so nothing moves).
    EXPECT_NEAR(*m.expectedMinutes(3, mon(12, 0, 28)), 36.0, 0.01);
}

TEST(TravelModel, OutliersAreLeftOut)
{
    struct Case {
        double minutes;
        bool counted;
    };
    const Case cases[] = { { -1, false }, { -0.5, false }, { 0, true }, { 35, true }, { 180, true },
        { 180.5, false }, { 600, false } };
    TravelModel m(Week());
    int counted = 0;
    for (const Case& c : cases) {
        const QDateTime d = mon(12, 0);
        EXPECT_EQ(m.add(1, d, d.addSecs(qint64(c.minutes * 60))), c.counted) << c.minutes;
        counted += c.counted;
    }
    EXPECT_EQ(m.deliveries(), counted);
    EXPECT_NEAR(*m.siteMeanMinutes(mon(12, 0)), (0 + 35 + 180) / 3.0, 1e-6);
    EXPECT_FALSE(m.add(1, QDateTime(), mon(12, 0))); // no departure
}

TEST(TravelModel, IntervalsOfTheWeekHoldTheirStartAndNotTheirEnd)
{
    const TimeIntervals week = Week();
    struct Case {
        QDateTime at;
        int interval;
    };
    const Case cases[] = {
        { mon(10, 0), 1 }, { mon(16, 59), 1 }, { mon(17, 0), 2 }, { mon(22, 59), 2 },
        { mon(23, 0), -24 }, // no interval: the hour of the day
        { mon(9, 30), -10 }, { mon(18, 0, 5), -19 }, // Saturday has no interval here
    };
    for (const Case& c : cases)
        EXPECT_EQ(week.intervalOf(c.at), c.interval) << c.at.toString().toStdString();
    // A site without intervals learns by the hour of the day.
    TravelModel m;
    for (int i = 0; i < 30; ++i) {
        Deliver(m, 1, mon(12, 10), 20);
        Deliver(m, 1, mon(19, 10), 60);
    }
    EXPECT_LT(*m.expectedMinutes(1, mon(12, 40)), 30.0);
    EXPECT_GT(*m.expectedMinutes(1, mon(19, 40)), 50.0);
}

DeliverySample Sample(qint64 id, const QDateTime& departure, double minutes, int wayMinutes = 30)
{
    DeliverySample s;
    s.orderId = id;
    s.zone = 1;
    s.departure = departure;
    s.delivered = departure.addSecs(qint64(minutes * 60));
    s.wayTime = QDateTime(QDate(1899, 12, 30), QTime(0, wayMinutes));
    return s;
}

TEST(TravelModel, TheBacktestPredictsEachDeliveryFromWhatWasDeliveredBeforeItsDeparture)
{
    TravelModel history(Week());
    Deliver(history, 1, mon(11, 0), 30); // the same day and interval, delivered at 11:30
    // A leaves 12:00 and arrives 13:30; B leaves 12:30, before A has arrived, and takes 20; C
    // leaves 14:00, when both are known. A look-ahead would show in B's prediction.
    const std::vector<DeliverySample> period
        = { Sample(1, mon(12, 0), 90), Sample(2, mon(12, 30), 20), Sample(3, mon(14, 0), 40) };
    const BacktestResult r = Backtest(history, period);
    ASSERT_EQ(r.deliveries, 3);
    // The weights differ by less than 0.2 % within a day: A and B are predicted as 30, C as
    // about (30 + 90 + 20) / 3.
    const double c = 140.0 / 3.0;
    EXPECT_NEAR(r.model.mae, (60.0 + 10.0 + std::fabs(c - 40.0)) / 3.0, 0.3);
    EXPECT_NEAR(r.model.p90, 60.0, 0.3);
    EXPECT_NEAR(r.siteMean.mae, (60.0 + 10.0 + std::fabs(c - 40.0)) / 3.0, 1e-6);
    EXPECT_NEAR(r.wayTime.mae, (60.0 + 10.0 + 10.0) / 3.0, 1e-6);
    // The history was taken by value: the caller's model has learned nothing of the period.
    EXPECT_EQ(history.deliveries(), 1);

    // With no history the first delivery has nothing to be predicted from and is not scored.
    const BacktestResult cold = Backtest(TravelModel(Week()), period);
    EXPECT_EQ(cold.deliveries, 1); // only C: A and B left before anything was delivered
    EXPECT_NEAR(cold.model.mae, std::fabs(55.0 - 40.0), 0.2);
}

TEST(TravelModel, ErrorSummaryTakesTheNinetiethPercentileByNearestRank)
{
    struct Case {
        std::vector<double> errors;
        double mae, p90;
    };
    const Case cases[] = {
        { {}, 0, 0 },
        { { 7 }, 7, 7 },
        { { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 5.5, 9 },
        { { 10, 1, 9, 2, 8, 3, 7, 4, 6, 5, 100 }, 155.0 / 11.0, 10 },
    };
    for (const Case& c : cases) {
        const BacktestError e = SummariseErrors(c.errors);
        EXPECT_EQ(e.count, int(c.errors.size()));
        EXPECT_DOUBLE_EQ(e.mae, c.mae);
        EXPECT_DOUBLE_EQ(e.p90, c.p90);
    }
}

} // namespace
