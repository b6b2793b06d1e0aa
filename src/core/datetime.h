#pragma once
// The station counts time as a day number: days since 30 December 1899, with the time of day as
// the fraction. Durations are times on that base date (00:30:00 is 1/48). This header holds the
// one set of conversions; nothing else in the program does this arithmetic.
//
// Threading: pure functions, callable from any thread.

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace dt {

constexpr double MsPerDay = 86'400'000.0;
constexpr double MinutesPerDay = 1'440.0;

// 30.12.1899 00:00:00.000 local time, day number 0.
QDateTime zeroDate();
bool isZero(const QDateTime& value); // null, invalid, or the zero date

// Local date-time <-> day number (fraction = time of day; negative numbers as the platform did:
// the integer part counts days back, the fraction still counts forward from midnight).
double toDayNumber(const QDateTime& value);
QDateTime fromDayNumber(double dayNumber);

// Time of day / duration <-> day fraction.
double fromTime(const QTime& time);
QTime toTime(double dayFraction);
// The fraction of the day of a day number (its time part), always in [0, 1).
double timeOfDay(double dayNumber);
// The whole days of a day number (its date part).
double wholeDays(double dayNumber);

// A duration held as a day fraction -> milliseconds, truncated (day fraction x 86,400,000).
qint64 toMilliseconds(double dayFraction);
// Milliseconds -> day fraction.
double fromMilliseconds(qint64 ms);
// Whole minutes between two date-times (b - a), truncated toward zero.
qint64 minutesBetween(const QDateTime& a, const QDateTime& b);
// A day fraction -> whole minutes, truncated toward zero.
qint64 toMinutes(double dayFraction);
// Add a duration given as a day fraction to a date-time.
QDateTime addDuration(const QDateTime& value, double dayFraction);

} // namespace dt
