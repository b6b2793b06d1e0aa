/*
 * Converts between local date-times, Qt times and day numbers counted from 30 December 1899, with
 * the fraction as the time of day. For negative day numbers the sign applies to the whole part
 * while the fraction still counts forward. Millisecond conversions round to the microsecond before
 * truncating, and the duration helpers build on toMilliseconds.
 */
#include "core/datetime.h"

#include <cmath>

namespace dt {

namespace {
const QDate kBaseDate(1899, 12, 30);
}

QDateTime zeroDate()
{
    return QDateTime(kBaseDate, QTime(0, 0));
}

bool isZero(const QDateTime& value)
{
    return !value.isValid() || value == zeroDate();
}

double toDayNumber(const QDateTime& value)
{
    if (!value.isValid())
        return 0.0;
    const qint64 days = kBaseDate.daysTo(value.date());
    const double frac = value.time().msecsSinceStartOfDay() / MsPerDay;
    // For dates before the base the fraction is subtracted: 29.12.1899 06:00 gives -1 - 0.25 =
    // -1.25, which fromDayNumber reads back as day -1 at 06:00.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

QDateTime fromDayNumber(double dayNumber)
{
    const double whole = std::trunc(dayNumber);
    const double frac = std::fabs(dayNumber - whole);
    qint64 ms = qint64(std::llround(frac * MsPerDay));
    qint64 days = qint64(whole);
    // Rounding can reach a full day: a fraction of 0.9999999999 rounds to 86,400,000 ms, which
    // carries one day away from zero.
    if (ms >= qint64(MsPerDay)) {
        ms -= qint64(MsPerDay);
        days += dayNumber >= 0 ? 1 : -1;
    }
    return QDateTime(kBaseDate.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double fromTime(const QTime& time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() / MsPerDay : 0.0;
}

QTime toTime(double dayFraction)
{
    qint64 ms = toMilliseconds(timeOfDay(dayFraction));
    // A fraction that rounds up to a whole day is clamped to 23:59:59.999, because QTime has no
    // 24:00.
    if (ms >= qint64(MsPerDay))
        ms = qint64(MsPerDay) - 1;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

double timeOfDay(double dayNumber)
{
    const double f = std::fabs(dayNumber - std::trunc(dayNumber));
    return f;
}

double wholeDays(double dayNumber)
{
    return std::trunc(dayNumber);
}

qint64 toMilliseconds(double dayFraction)
{
    // Round to the nearest microsecond first so that 1/48 gives 1,800,000 and not 1,799,999.
    const double ms = dayFraction * MsPerDay;
    return qint64(std::trunc(std::round(ms * 1000.0) / 1000.0));
}

double fromMilliseconds(qint64 ms)
{
    return double(ms) / MsPerDay;
}

qint64 minutesBetween(const QDateTime& a, const QDateTime& b)
{
    // msecsTo is negative when b is before a, and integer division truncates toward zero: -90 s
    // gives -1.
    return a.msecsTo(b) / 60'000;
}

qint64 toMinutes(double dayFraction)
{
    return toMilliseconds(dayFraction) / 60'000;
}

QDateTime addDuration(const QDateTime& value, double dayFraction)
{
    return value.addMSecs(toMilliseconds(dayFraction));
}

} // namespace dt
