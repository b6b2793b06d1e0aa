/*
 * Learns and predicts travel minutes per delivery zone and interval of the week, and measures the
 * predictions against archived deliveries. TimeIntervals::Read loads the week's sub-intervals,
 * which the model needs before any delivery is added. TravelModel::add folds each delivery into
 * three weighted sums: the site, its zone, and its zone × interval cell. expectedMinutes ages
 * those sums to the moment asked and pulls the cell towards the zone and the zone towards the
 * site. ReadDeliveries gives the archive in departure order, which LoadTravelModel feeds to the
 * model and Backtest replays delivery by delivery.
 */
#include "db/travelmodel.h"

#include "core/datetime.h"
#include "db/firebird.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace {

// Signed: negative when b is earlier than a, which add and Backtest then leave out.
double minutesBetween(const QDateTime& a, const QDateTime& b)
{
    return (dt::toDayNumber(b) - dt::toDayNumber(a)) * dt::MinutesPerDay;
}

// Seconds are dropped, so 13:45:59 gives 825.
int minuteOfDay(const QDateTime& t)
{
    const QTime time = t.time();
    return time.hour() * 60 + time.minute();
}

} // namespace

// ---- intervals of the week ---------------------------------------------------------------------

TimeIntervals TimeIntervals::Read(fb::Connection& connection)
{
    TimeIntervals intervals;
    fb::ReadScope scope(connection);
    fb::Statement st(connection,
        QStringLiteral("SELECT TID.DAY_OF_WEEK, TS.TIME_FROM, TS.TIME_TO, TI.TIME_INTERVAL_ID\n"
                       "FROM DLV_TIME_SUBINTERVALS TS\n"
                       "JOIN DLV_TIME_INTERVALS TI ON TI.TIME_INTERVAL_ID = TS.TIME_INTERVAL_ID\n"
                       "JOIN DLV_TIME_INTERVAL_DAYS TID ON TID.INTERVAL_DAY = TI.INTERVAL_DAY"));
    st.execute();
    while (st.fetch()) {
        const QDateTime from = st.value(1).toDateTime();
        const QDateTime to = st.value(2).toDateTime();
        if (!from.isValid() || !to.isValid())
            continue;
        // A sub-interval ending at midnight is stored as 00:00 of the base date or of the next day.
        const int toMinute = to.time() == QTime(0, 0) && to > from ? 24 * 60 : minuteOfDay(to);
        intervals.add(st.value(0).toInt(), minuteOfDay(from), toMinute, st.value(3).toInt());
    }
    return intervals;
}

void TimeIntervals::add(int dayOfWeek, int fromMinute, int toMinute, int intervalId)
{
    m_parts.push_back(Part { dayOfWeek, fromMinute, toMinute, intervalId });
}

int TimeIntervals::intervalOf(const QDateTime& moment) const
{
    const int day = moment.date().dayOfWeek();
    const int minute = minuteOfDay(moment);
    // A linear scan where the first part added wins when sub-intervals overlap.
    for (const Part& p : m_parts)
        if (p.day == day && p.from <= minute && minute < p.to)
            return p.id;
    // The hour fallback is always negative and never 0: 00:30 gives -1 and 14:30 gives -15.
    return -(moment.time().hour() + 1);
}

// ---- the model ---------------------------------------------------------------------------------

TravelModel::TravelModel(TimeIntervals intervals)
    : m_intervals(std::move(intervals))
{
}

double TravelModel::scale(const QDateTime& t) const
{
    // Weights grow with the departure instead of old sums shrinking, so stored sums never need
    // rescaling. Dividing by scale(at) ages them later. A delivery 28 days after the origin weighs
    // 2; asked 28 days after that, scale is 4 and it counts 0.5.
    const double days = dt::toDayNumber(t) - dt::toDayNumber(m_origin);
    // Kept inside what a double holds: 2^±900 is 70 years either side of the first delivery.
    return std::exp2(std::clamp(days / HalfLifeDays, -900.0, 900.0));
}

quint64 TravelModel::cellKey(qint64 zone, int interval)
{
    // The zone takes the high bits and the interval its low 16 bits, so zone 3 with interval -15
    // gives 0x3FFF1.
    return (quint64(zone) << 16) ^ quint64(quint16(qint16(interval)));
}

bool TravelModel::add(qint64 zone, const QDateTime& departure, const QDateTime& delivered)
{
    if (!departure.isValid() || !delivered.isValid())
        return false;
    const double minutes = minutesBetween(departure, delivered);
    if (minutes < 0 || minutes > MaxMinutes)
        return false;
    // The first delivery accepted fixes the origin, so it weighs exactly 1. This must happen
    // before scale is called.
    if (!m_origin.isValid())
        m_origin = departure;
    const double w = scale(departure);
    const auto count = [w, minutes](Sum& s) {
        s.weight += w;
        s.total += w * minutes;
    };
    count(m_site);
    // operator[] creates a zone or cell sum on first use. Lookups in expectedMinutes use value(),
    // which gives a zero Sum instead.
    count(m_zones[zone]);
    count(m_cells[cellKey(zone, m_intervals.intervalOf(departure))]);
    // The unweighted total feeds siteMeanMinutes only.
    m_plainTotal += minutes;
    ++m_count;
    return true;
}

std::optional<double> TravelModel::siteMeanMinutes(const QDateTime& at) const
{
    Q_UNUSED(at);
    // `at` is ignored: the baseline has no recency.
    if (m_count == 0)
        return std::nullopt;
    return m_plainTotal / double(m_count);
}

std::optional<double> TravelModel::expectedMinutes(qint64 zone, const QDateTime& at) const
{
    if (m_site.weight <= 0)
        return std::nullopt;
    // The weights as they stand at `at`: each delivery's 2^(-age / half-life).
    const double now = scale(at);
    // This ratio does not depend on the scale, so the site mean needs no ageing.
    const double site = m_site.total / m_site.weight;
    const auto shrink = [now](const Sum& s, double prior) {
        // A zone or cell with no deliveries falls back to its prior: an unknown zone predicts the
        // site mean.
        if (s.weight <= 0)
            return prior;
        const double n = s.weight / now;
        // Example: a cell with aged weight 1 and mean 30 in a zone of mean 24 gives (1×30 + 5×24)
        // / 6 = 25.
        return (n * (s.total / s.weight) + PriorWeight * prior) / (n + PriorWeight);
    };
    const double zoneMean = shrink(m_zones.value(zone), site);
    return shrink(m_cells.value(cellKey(zone, m_intervals.intervalOf(at))), zoneMean);
}

// ---- reading the archive -------------------------------------------------------------------------

std::vector<DeliverySample> ReadDeliveries(fb::Connection& connection, const QDateTime& from, const QDateTime& to)
{
    QString sql = QStringLiteral(
        "SELECT O.ORDER_ID, A.ZONE_ID, EW.SEND_TIME, O.REAL_DELIVERY_TIME, O.WAY_TIME\n"
        "FROM DLV_ORDERS O\n"
        "JOIN DLV_EXPEDITORS_WORK EW ON EW.ORDER_ID = O.ORDER_ID\n"
        "LEFT JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID\n"
        "WHERE O.USE_IN_CALCULATIONS = 1 AND O.STATUS = 5 AND O.DELETED = 0\n"
        "  AND EW.SEND_TIME IS NOT NULL AND O.REAL_DELIVERY_TIME IS NOT NULL");
    QVariantList params;
    if (from.isValid()) {
        sql += QStringLiteral(" AND EW.SEND_TIME >= ?");
        params << from;
    }
    if (to.isValid()) {
        sql += QStringLiteral(" AND EW.SEND_TIME < ?");
        params << to;
    }
    // ORDER_ID breaks ties between equal departures, so a replay is repeatable.
    sql += QStringLiteral("\nORDER BY EW.SEND_TIME, O.ORDER_ID");
    fb::ReadScope scope(connection);
    fb::Statement st(connection, sql);
    st.execute(params);
    std::vector<DeliverySample> samples;
    while (st.fetch()) {
        DeliverySample s;
        s.orderId = st.value(0).toLongLong();
        // The address join is a LEFT JOIN, so an order without an address or zone falls into zone
        // 0.
        s.zone = st.isNull(1) ? 0 : st.value(1).toLongLong();
        s.departure = st.value(2).toDateTime();
        s.delivered = st.value(3).toDateTime();
        if (!st.isNull(4))
            s.wayTime = st.value(4).toDateTime();
        samples.push_back(std::move(s));
    }
    return samples;
}

TravelModel LoadTravelModel(fb::Connection& connection, const QDateTime& before)
{
    TravelModel model(TimeIntervals::Read(connection));
    for (const DeliverySample& s : ReadDeliveries(connection, {}, before))
        model.add(s.zone, s.departure, s.delivered);
    return model;
}

// ---- the back-test -------------------------------------------------------------------------

BacktestError SummariseErrors(std::vector<double> errors)
{
    BacktestError e;
    e.count = int(errors.size());
    // An empty list gives count 0 with mae and p90 left at 0.
    if (errors.empty())
        return e;
    double sum = 0;
    for (double x : errors)
        sum += x;
    e.mae = sum / double(errors.size());
    std::sort(errors.begin(), errors.end());
    // Nearest rank: the smallest error at or above which 90 % of the errors lie below or equal.
    const size_t rank = size_t(std::ceil(0.9 * double(errors.size())));
    e.p90 = errors[std::max<size_t>(rank, 1) - 1];
    return e;
}

BacktestResult Backtest(TravelModel model, const std::vector<DeliverySample>& period)
{
    // Deliveries of the period waiting to be learned, the earliest delivered first.
    const auto later = [&period](size_t a, size_t b) { return period[a].delivered > period[b].delivered; };
    // The comparator puts the smallest delivered time on top, so the earliest delivery waits
    // first.
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> pending(later);
    std::vector<double> modelErrors, siteErrors, wayErrors;
    for (size_t i = 0; i < period.size(); ++i) {
        const DeliverySample& s = period[i];
        // What was known at the departure: every delivery made by then.
        while (!pending.empty() && period[pending.top()].delivered <= s.departure) {
            const DeliverySample& known = period[pending.top()];
            model.add(known.zone, known.departure, known.delivered);
            pending.pop();
        }
        // The delivery is queued only after it has been predicted, so it never informs its own
        // prediction. It is queued before the checks below, and add rejects it later if it is out
        // of bounds.
        pending.push(i);
        if (!s.departure.isValid() || !s.delivered.isValid())
            continue;
        const double actual = minutesBetween(s.departure, s.delivered);
        if (actual < 0 || actual > TravelModel::MaxMinutes)
            continue;
        const std::optional<double> predicted = model.expectedMinutes(s.zone, s.departure);
        const std::optional<double> site = model.siteMeanMinutes(s.departure);
        // Both values are missing together, and only while the model has no delivery yet.
        if (!predicted || !site)
            continue;
        modelErrors.push_back(std::fabs(*predicted - actual));
        siteErrors.push_back(std::fabs(*site - actual));
        // A null WAY_TIME predicts 0, so its error is the whole actual time.
        const double way = s.wayTime.isValid() ? dt::timeOfDay(dt::toDayNumber(s.wayTime)) * dt::MinutesPerDay : 0.0;
        wayErrors.push_back(std::fabs(way - actual));
    }
    BacktestResult r;
    r.model = SummariseErrors(std::move(modelErrors));
    r.siteMean = SummariseErrors(std::move(siteErrors));
    r.wayTime = SummariseErrors(std::move(wayErrors));
    // The three lists are filled together, so their counts are equal.
    r.deliveries = r.model.count;
    return r;
}
