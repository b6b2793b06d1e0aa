/*
 * Computes when orders are expected to be delivered, which forwarders are out and when each should
 * be back, and keeps the travel-time model that drives both. ExpectedDelivery chooses a start
 * moment from the order's status, asks ExpectedTravel for minutes (the model first, the order's
 * WAY_TIME otherwise) and adds them. ReadCourierTrips groups the sent orders by forwarder, and
 * ReadFleet and MakeFleetOutlook turn those trips into the free count and earliest return that
 * delay unsent orders. Foresight holds the model as an immutable shared snapshot: Load and Learn
 * build a new model and publish it through setModel.
 */
#include "db/foresight.h"

#include "core/datetime.h"
#include "core/errors.h"
#include "db/firebird.h"

#include <QHash>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include <cmath>

namespace {

QDateTime addMinutes(const QDateTime& t, double minutes)
{
    return dt::addDuration(t, minutes / dt::MinutesPerDay);
}

// A duration stored as a time on the base date: only its time-of-day part counts, scaled to
// minutes, so 00:45 gives 45.
double durationMinutes(const QDateTime& timeOnBaseDate)
{
    return dt::timeOfDay(dt::toDayNumber(timeOnBaseDate)) * dt::MinutesPerDay;
}

} // namespace

// ---- the rule ------------------------------------------------------------------------------------

std::optional<double> ExpectedTravel(const TravelModel* model, qint64 zone, const QDateTime& at, const QDateTime& wayTime)
{
    // The model wins when it has an answer for this zone and moment; otherwise WAY_TIME is used,
    // and with neither there is no expectation.
    if (model)
        if (const std::optional<double> m = model->expectedMinutes(zone, at))
            return m;
    if (wayTime.isValid())
        return durationMinutes(wayTime);
    return std::nullopt;
}

std::optional<QDateTime> ExpectedDelivery(
    const TravelModel* model, const FleetOutlook& fleet, const ForesightOrder& order, const QDateTime& now)
{
    if (order.deleted || order.takeOut)
        return std::nullopt;
    switch (order.status) {
    // An archived order with a recorded real delivery takes it as is; without one it is treated
    // like a sent order, from its departure.
    case 5:
        if (order.realDelivery.isValid())
            return order.realDelivery;
        [[fallthrough]];
    case 3:
    case 4: {
        if (!order.departure.isValid())
            return std::nullopt;
        const std::optional<double> travel = ExpectedTravel(model, order.zone, order.departure, order.wayTime);
        if (!travel)
            return std::nullopt;
        return addMinutes(order.departure, *travel);
    }
    case 1:
    case 2:
    case 7: {
        QDateTime start = now;
        // Status 7 starts from now whatever its production; for 1 and 2 a later production end
        // moves the start, e.g. WORK_TIME 18:00 plus PRODUCTION_TIME 00:20 at now 18:05 starts at
        // 18:20.
        if (order.status != 7 && order.workTime.isValid()) {
            const QDateTime ready = order.productionTime.isValid()
                ? addMinutes(order.workTime, durationMinutes(order.productionTime))
                : order.workTime;
            if (ready > start)
                start = ready;
        }
        // The earliest return delays the start only when no listed forwarder is free. Travel is
        // looked up at the start, not at now, so the model sees the actual departure moment.
        if (fleet.free == 0 && fleet.earliestReturn.isValid() && fleet.earliestReturn > start)
            start = fleet.earliestReturn;
        const std::optional<double> travel = ExpectedTravel(model, order.zone, start, order.wayTime);
        if (!travel)
            return std::nullopt;
        return addMinutes(start, *travel);
    }
    default:
        return std::nullopt;
    }
}

// Day numbers are subtracted, scaled to minutes and rounded: promised 19:30 and expected 19:38
// give -8 (late), while a positive margin means early.
std::optional<int> DeliveryMargin(const QDateTime& promised, const QDateTime& expected)
{
    if (!promised.isValid() || !expected.isValid())
        return std::nullopt;
    return int(std::lround((dt::toDayNumber(promised) - dt::toDayNumber(expected)) * dt::MinutesPerDay));
}

bool IsLateRisk(int status, bool deleted, const QDateTime& promised, const QDateTime& expected, const QDateTime& now)
{
    if (deleted || !promised.isValid() || !expected.isValid())
        return false;
    // Made (4) and archived (5) orders are never at risk; a sent order (3) still is, because its
    // forwarder is on the road.
    if (status != 1 && status != 2 && status != 7 && status != 3)
        return false;
    // A promise that has already passed is not flagged; only a promise still ahead that the
    // expectation overshoots.
    return expected > promised && promised > now;
}

QString ExpectedDeliveryNote(const QVariant& expected, const QVariant& margin, const QString& timeFormat)
{
    if (expected.isNull() || !expected.toDateTime().isValid())
        return {};
    QString note = QStringLiteral("  (expected ") + expected.toDateTime().toString(timeFormat);
    // Only a positive margin gets a "+"; a negative number brings its own minus, and zero shows as
    // "0 min".
    if (!margin.isNull())
        note += QStringLiteral(", %1%2 min").arg(margin.toInt() > 0 ? QStringLiteral("+") : QString()).arg(margin.toInt());
    return note + QLatin1Char(')');
}

// ---- forwarders out ------------------------------------------------------------------------

QDateTime ExpectedReturn(const TravelModel* model, const CourierTrip& trip)
{
    if (!trip.departure.isValid())
        return {};
    // Starting at -1 lets any answer, even 0 minutes, win; on a tie the first order's zone is kept
    // as the far zone.
    double there = -1;
    qint64 farZone = 0;
    for (const CourierOrder& o : trip.orders) {
        // There is no WAY_TIME fallback here: an order counts only when the model knows its zone.
        const std::optional<double> t = ExpectedTravel(model, o.zone, trip.departure);
        if (t && *t > there) {
            there = *t;
            farZone = o.zone;
        }
    }
    if (there < 0)
        return {};
    const QDateTime atClient = addMinutes(trip.departure, there);
    // Travel back is looked up at the arrival moment; without an answer the outbound minutes are
    // reused, e.g. departure 18:00 with 25 minutes out returns at 18:50.
    const std::optional<double> back = ExpectedTravel(model, farZone, atClient);
    return addMinutes(atClient, back.value_or(there));
}

std::vector<CourierTrip> ReadCourierTrips(fb::Connection& connection, const TravelModel* model)
{
    fb::ReadScope scope(connection);
    // Ordering by forwarder keeps each forwarder's rows together, which the grouping below relies
    // on. The LEFT JOINs keep orders lacking a send record, an address or a zone.
    fb::Statement st(connection,
        QStringLiteral("SELECT o.EXPEDITOR_ID, o.ORDER_ID, o.ORDER_NUM, a.ZONE_ID, z.ZONE_NAME, E.SEND_TIME, "
                       "o.WAY_TIME\n"
                       "FROM DLV_ORDERS o\n"
                       "LEFT JOIN DLV_EXPEDITORS_WORK E ON E.ORDER_ID = o.ORDER_ID\n"
                       "LEFT JOIN DLV_ADDRESSES a ON a.ADDRESS_ID = o.ADDRESS_ID\n"
                       "LEFT JOIN DLV_ZONES z ON z.ZONE_ID = a.ZONE_ID\n"
                       "WHERE o.STATUS = 3 AND o.DELETED = 0 AND (o.DLV_TYPE <> 1 OR o.DLV_TYPE IS NULL)\n"
                       "  AND o.EXPEDITOR_ID IS NOT NULL\n"
                       "ORDER BY o.EXPEDITOR_ID, E.SEND_TIME, o.ORDER_ID"));
    st.execute();
    std::vector<CourierTrip> trips;
    while (st.fetch()) {
        const qint64 forwarder = st.value(0).toLongLong();
        // A new trip begins whenever the forwarder id differs from the previous row's.
        if (trips.empty() || trips.back().forwarderId != forwarder)
            trips.push_back(CourierTrip { forwarder, {}, {}, {} });
        CourierTrip& trip = trips.back();
        CourierOrder o;
        o.orderId = st.value(1).toLongLong();
        o.number = st.value(2).toString();
        o.zone = st.isNull(3) ? 0 : st.value(3).toLongLong();
        o.zoneName = st.value(4).toString();
        o.departure = st.value(5).toDateTime();
        // An order without a send time stays in the trip, but gets no expected delivery and does
        // not move the trip's departure.
        if (o.departure.isValid()) {
            if (!trip.departure.isValid() || o.departure < trip.departure)
                trip.departure = o.departure;
            if (const std::optional<double> t = ExpectedTravel(model, o.zone, o.departure, st.value(6).toDateTime()))
                o.expected = addMinutes(o.departure, *t);
        }
        trip.orders.push_back(std::move(o));
    }
    // Returns are computed only after all rows are read, so each trip's departure is already the
    // earliest of all its orders.
    for (CourierTrip& trip : trips)
        trip.expectedReturn = ExpectedReturn(model, trip);
    return trips;
}

FleetOutlook MakeFleetOutlook(const QSet<qint64>& listed, const std::vector<CourierTrip>& trips)
{
    FleetOutlook fleet;
    fleet.listed = int(listed.size());
    int out = 0;
    for (const CourierTrip& trip : trips) {
        // Forwarders who are out but not listed are ignored. With trips from ReadCourierTrips each
        // forwarder appears once, so out counts forwarders.
        if (!listed.contains(trip.forwarderId))
            continue;
        ++out;
        if (trip.expectedReturn.isValid() && (!fleet.earliestReturn.isValid() || trip.expectedReturn < fleet.earliestReturn))
            fleet.earliestReturn = trip.expectedReturn;
    }
    // Five listed with two out leaves three free.
    fleet.free = fleet.listed - out;
    return fleet;
}

FleetOutlook ReadFleet(fb::Connection& connection, const TravelModel* model, QSet<qint64> listed, bool usePersonnel)
{
    // The filter applies only when asked and something is listed; ids that are not active delivery
    // personnel are dropped. The scope ends before ReadCourierTrips opens its own.
    if (usePersonnel && !listed.isEmpty()) {
        QSet<qint64> personnel;
        fb::ReadScope scope(connection);
        fb::Statement st(connection,
            QStringLiteral("SELECT VX_PERSONAL_ID FROM DLV_PERSONALS WHERE (DELETED=0 or DELETED IS NULL) and "
                           "(IN_DLV=1)"));
        st.execute();
        while (st.fetch())
            if (!st.isNull(0))
                personnel.insert(st.value(0).toLongLong());
        listed.intersect(personnel);
    }
    return MakeFleetOutlook(listed, ReadCourierTrips(connection, model));
}

// ---- the station's model ----------------------------------------------------------------------

Foresight::Foresight(QObject* parent)
    : QObject(parent)
{
}

Foresight::~Foresight()
{
    // Waits for a load still running so the thread object is not destroyed while it runs.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

// The pointer is copied under the lock; the model itself is const, so the caller can read it on
// any thread afterwards.
std::shared_ptr<const TravelModel> Foresight::model() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_model;
}

void Foresight::setModel(TravelModel model)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The signal is emitted after the lock is released, so a handler that calls model() does
        // not block on the non-recursive mutex.
        m_model = std::make_shared<const TravelModel>(std::move(model));
    }
    emit modelChanged();
}

void Foresight::Load(const fb::ConnectionParams& params)
{
    // A second Load while one is running is ignored.
    if (m_loading)
        return;
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    m_loading = true;
    QPointer<Foresight> self(this);
    // The worker takes a copy of params and its own Connection, then reports back by a queued call
    // on Foresight's thread; both self checks skip the report once Foresight is gone.
    m_worker = QThread::create([self, params] {
        std::shared_ptr<TravelModel> loaded;
        QString error;
        try {
            fb::Connection connection;
            connection.open(params);
            loaded = std::make_shared<TravelModel>(LoadTravelModel(connection));
        } catch (const StationError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, loaded, error] {
                if (!self)
                    return;
                // m_loading is cleared before the result is published, so a handler of
                // modelChanged or loadFailed may call Load again.
                self->m_loading = false;
                if (loaded)
                    self->setModel(std::move(*loaded));
                else
                    emit self->loadFailed(error);
            },
            Qt::QueuedConnection);
    });
    m_worker->start();
}

bool Foresight::Learn(fb::Connection& connection, qint64 orderId)
{
    // Learning works on a copy of the current snapshot and swaps it in, so readers holding the old
    // model are not disturbed.
    std::shared_ptr<const TravelModel> current = model();
    if (!current)
        return false;
    fb::ReadScope scope(connection);
    fb::Statement st(connection,
        QStringLiteral("SELECT A.ZONE_ID, EW.SEND_TIME, O.REAL_DELIVERY_TIME\n"
                       "FROM DLV_ORDERS O\n"
                       "JOIN DLV_EXPEDITORS_WORK EW ON EW.ORDER_ID = O.ORDER_ID\n"
                       "LEFT JOIN DLV_ADDRESSES A ON A.ADDRESS_ID = O.ADDRESS_ID\n"
                       "WHERE O.ORDER_ID = ? AND O.USE_IN_CALCULATIONS = 1"));
    st.execute({ orderId });
    // There is no row when the order is not used in the calculations or has no send record.
    if (!st.fetch())
        return false;
    TravelModel next = *current;
    // add() decides whether the delivery counts; a refusal leaves the model unchanged and emits
    // nothing.
    if (!next.add(st.isNull(0) ? 0 : st.value(0).toLongLong(), st.value(1).toDateTime(), st.value(2).toDateTime()))
        return false;
    setModel(std::move(next));
    return true;
}
