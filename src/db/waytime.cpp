#include "db/waytime.h"

#include "core/datetime.h"
#include "core/shared.h"
#include "db/tdm.h"

#include <cmath>
#include <cstdio>

namespace {

// Commits the open transaction (51 attempts, rolled back when they all fail).
bool commitOpenTransaction(TDM& dm)
{
    return !dm.connMain.inTransaction() || dm.FinishTransaction(true);
}

WayTimeOutcome updateAverage(TDM& dm, qint64 orderId);

} // namespace

WayTimeMean NextWayTimeMean(long double mean, qint32 weight, qint64 travelMs)
{
    if (weight <= 0)
        return { static_cast<long double>(travelMs), 1 };
    const long double k = weight;
    return { (k * mean + static_cast<long double>(travelMs)) / (k + 1.0L), weight + 1 };
}

QString WayTimeMeanText(long double mean)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15Lg", mean);
    QString text = QString::fromLatin1(buffer);
    text.replace(QLatin1Char(','), QLatin1Char('.')); // a locale with a decimal comma
    return text;
}

WayTimeOutcome UpdateWayTimeAverage(TDM& dm, qint64 orderId)
{
    WayTimeOutcome outcome;
    try {
        outcome = updateAverage(dm, orderId);
    } catch (const StationError&) {
        // No message: the update is abandoned.
        outcome = WayTimeOutcome::WriteFailed;
    }
    // 11. Close the query and end the transaction.
    dm.Query.close();
    const bool committed = commitOpenTransaction(dm);
    if (!committed && (outcome == WayTimeOutcome::Inserted || outcome == WayTimeOutcome::Updated))
        outcome = WayTimeOutcome::WriteFailed;
    return outcome;
}

namespace {

WayTimeOutcome updateAverage(TDM& dm, qint64 orderId)
{
    Dataset& q = dm.Query;
    // 1. The main connection's transaction.
    if (!dm.connMain.inTransaction())
        dm.connMain.startTransaction();

    // 2. Zone, real delivery time and departure of the order.
    q.close();
    q.open(
        QStringLiteral("SELECT A.ZONE_ID as ADDRESS_ID, O.APPLY_TIME, O.REAL_DELIVERY_TIME, EW.SEND_TIME\r\n"
                       "FROM DLV_ORDERS O\r\n"
                       "JOIN DLV_EXPEDITORS_WORK EW ON EW.ORDER_ID = O.ORDER_ID\r\n"
                       "JOIN DLV_ADDRESSES a on a.ADDRESS_ID=O.ADDRESS_ID\r\n"
                       "WHERE O.ORDER_ID = ")
        + QString::number(orderId));
    const QVariant zone = q.isEmpty() ? QVariant() : q.value(0, QStringLiteral("ADDRESS_ID"));
    const QDateTime r
        = q.isEmpty() ? QDateTime() : q.value(0, QStringLiteral("REAL_DELIVERY_TIME")).toDateTime();
    const QDateTime d = q.isEmpty() ? QDateTime() : q.value(0, QStringLiteral("SEND_TIME")).toDateTime();
    // No row, or a delivery or departure time never entered: nothing to count.
    if (q.isEmpty() || !r.isValid() || !d.isValid())
        return WayTimeOutcome::NoDeparture;
    const qint64 z = zone.isNull() ? 0 : zone.toLongLong();

    // 3. Travel time in whole milliseconds, whichever time is the earlier.
    const double rDay = dt::toDayNumber(r);
    const qint64 m = dt::toMilliseconds(std::fabs(rDay - dt::toDayNumber(d)));

    // 4. Day of the week and time of day of the delivery.
    const int w = TDM::IsoDayOfWeek(r);
    const QString t = SQLDateTime(dt::fromDayNumber(dt::timeOfDay(rDay)));

    // 5. The interval whose sub-interval holds that time (start included, end excluded).
    q.close();
    q.open(QStringLiteral("SELECT TI.TIME_INTERVAL_ID\r\n"
                          "FROM DLV_TIME_SUBINTERVALS TS\r\n"
                          "JOIN DLV_TIME_INTERVALS TI ON TI.TIME_INTERVAL_ID = TS.TIME_INTERVAL_ID\r\n"
                          "JOIN DLV_TIME_INTERVAL_DAYS TID ON TID.INTERVAL_DAY = TI.INTERVAL_DAY\r\n"
                          "WHERE TID.DAY_OF_WEEK = ")
        + QString::number(w) + QStringLiteral(" AND") + QStringLiteral("\r\n")
        + QStringLiteral("      TS.TIME_FROM <= ") + t + QStringLiteral(" AND") + QStringLiteral("\r\n")
        + QStringLiteral("      TS.TIME_TO > ") + t);
    if (q.isEmpty())
        return WayTimeOutcome::NoInterval;
    const qint64 i = q.value(0, 0).toLongLong();

    // 6. The stored average of the zone and interval.
    q.close();
    q.open(QStringLiteral("SELECT TA.AVERAGE_WAY_TIME, TA.WEIGHT_KOEF\r\n"
                          "FROM DLV_TIME_AVERAGE TA\r\n"
                          "WHERE TA.ADDRESS_ID = ")
        + QString::number(z) + QStringLiteral(" AND") + QStringLiteral("\r\n")
        + QStringLiteral("      TA.TIME_INTERVAL_ID = ") + QString::number(i));

    // 7. The new mean and weight. A stored row without a mean or with a weight of 0 or
    // below covers no delivery yet.
    const bool stored = !q.isEmpty();
    WayTimeMean next { static_cast<long double>(m), 1 };
    if (stored) {
        const QVariant a = q.value(0, 0);
        const QVariant k = q.value(0, 1);
        if (!a.isNull() && !k.isNull())
            next = NextWayTimeMean(static_cast<long double>(a.toDouble()), k.toInt(), m);
    }
    q.close();

    // 8. Commit the reads and start a new transaction for the write.
    commitOpenTransaction(dm);
    dm.connMain.startTransaction();

    // 9, 10. Insert the first average of the zone and interval, update an existing one
    // (whatever its stored weight, so that the key is never hit twice).
    const QString mean = WayTimeMeanText(next.mean);
    const QString weight = QString::number(next.weight);
    QString sql;
    if (!stored) {
        sql = QStringLiteral("INSERT INTO DLV_TIME_AVERAGE( ADDRESS_ID, TIME_INTERVAL_ID, AVERAGE_WAY_TIME, "
                             "WEIGHT_KOEF )\r\n"
                             "VALUES( ")
            + QString::number(z) + QStringLiteral(", ") + QString::number(i) + QStringLiteral(", ") + mean
            + QStringLiteral(", ") + weight + QStringLiteral(" )");
    } else {
        sql = QStringLiteral("UPDATE DLV_TIME_AVERAGE\r\n"
                             "SET AVERAGE_WAY_TIME = ")
            + mean + QStringLiteral(" ,") + QStringLiteral("\r\n") + QStringLiteral("    WEIGHT_KOEF = ")
            + weight + QStringLiteral("\r\n") + QStringLiteral("WHERE ADDRESS_ID = ") + QString::number(z)
            + QStringLiteral(" AND") + QStringLiteral("\r\n") + QStringLiteral("      TIME_INTERVAL_ID = ")
            + QString::number(i);
    }
    q.setCommandText(sql);
    q.setParams({});
    if (!dm.ExecuteWithRetry(q))
        return WayTimeOutcome::WriteFailed;
    return stored ? WayTimeOutcome::Updated : WayTimeOutcome::Inserted;
}

} // namespace
