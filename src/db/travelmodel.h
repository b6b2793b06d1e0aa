#pragma once
// The travel-time model: how many minutes a forwarder is expected to need from the departure to
// the client, for a delivery zone at a moment of the week, learned from the site's archived
// deliveries (departure SEND_TIME of DLV_EXPEDITORS_WORK -> REAL_DELIVERY_TIME of the order,
// orders with USE_IN_CALCULATIONS = 1).
//
// The rule:
//   - a delivery counts with the signed difference in minutes; one over 3 hours or below 0 is
//     left out (a forgotten return, a mistyped time);
//   - each delivery weighs 2^(-age / 28 days) at the moment asked for (a half-life of four
//     weeks: last week's deliveries count about twice as much as those of a month ago);
//   - the site's mean S is the weighted mean of all deliveries; the zone's mean is
//     (n_z x mean_z + 5 x S) / (n_z + 5), and the zone x interval mean is
//     (n_i x mean_i + 5 x zone) / (n_i + 5), n being the sum of the weights: a cell with one
//     recent delivery moves a sixth of the way from its zone's mean towards it, a cell with
//     fifty deliveries is nine tenths its own;
//   - the interval is the site's interval of the week (DLV_TIME_INTERVALS and its sub-intervals,
//     as the delivery-time statistics find it) holding the departure; a moment no configured
//     sub-interval holds falls into the hour of the day it is in.
//
//     TravelModel model(TimeIntervals::Read(connection));
//     model.add(zone, departure, delivered);              // false when left out
//     std::optional<double> m = model.expectedMinutes(zone, QDateTime::currentDateTime());
//
// Threading: a value; one thread writes it, copies may be read on any thread. Read and
// ReadDeliveries use the connection given (on its thread).

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace fb {
class Connection;
}

// The site's intervals of the week: day of the week (1 Monday .. 7 Sunday) and time of day ->
// interval id.
class TimeIntervals {
public:
    // Reads DLV_TIME_SUBINTERVALS with their days.
    static TimeIntervals Read(fb::Connection& connection);
    // A sub-interval: [fromMinute, toMinute) of the day, minutes since midnight.
    void add(int dayOfWeek, int fromMinute, int toMinute, int intervalId);
    // The configured interval holding the moment, or -(hour + 1) when none holds it.
    int intervalOf(const QDateTime& moment) const;
    bool isEmpty() const { return m_parts.empty(); }

private:
    struct Part {
        int day, from, to, id;
    };
    std::vector<Part> m_parts;
};

class TravelModel {
public:
    static constexpr double HalfLifeDays = 28.0;
    static constexpr double PriorWeight = 5.0;
    static constexpr double MaxMinutes = 180.0;

    explicit TravelModel(TimeIntervals intervals = {});

    // Counts one delivery; false (nothing counted) when it is left out.
    bool add(qint64 zone, const QDateTime& departure, const QDateTime& delivered);
    // Expected travel minutes for the zone at the moment (the moment also ages the deliveries);
    // nullopt while the model has no delivery at all.
    std::optional<double> expectedMinutes(qint64 zone, const QDateTime& at) const;
    // The plain mean of every delivery counted (a baseline; no recency), nullopt while empty.
    std::optional<double> siteMeanMinutes(const QDateTime& at) const;
    int deliveries() const { return m_count; }
    const TimeIntervals& intervals() const { return m_intervals; }

private:
    struct Sum {
        double weight = 0; // sum of 2^((t - origin) / half-life)
        double total = 0; // sum of weight x minutes
    };
    double scale(const QDateTime& t) const; // 2^((t - origin) / half-life)
    static quint64 cellKey(qint64 zone, int interval);

    TimeIntervals m_intervals;
    QDateTime m_origin;
    Sum m_site;
    QHash<qint64, Sum> m_zones;
    QHash<quint64, Sum> m_cells;
    double m_plainTotal = 0;
    int m_count = 0;
};

// One archived delivery as the model reads it.
struct DeliverySample {
    qint64 orderId = 0;
    qint64 zone = 0; // 0 for an address without a zone
    QDateTime departure;
    QDateTime delivered;
    QDateTime wayTime; // the cash server's WAY_TIME (a time on the base date), may be null
};

// The archived deliveries counted in the statistics (USE_IN_CALCULATIONS = 1, status 5, not
// deleted, with a departure) whose departure lies in [from, to) (an invalid bound is open), in
// the order of their departures.
std::vector<DeliverySample> ReadDeliveries(fb::Connection& connection, const QDateTime& from, const QDateTime& to);

// The model of everything archived before `before` (invalid: everything).
TravelModel LoadTravelModel(fb::Connection& connection, const QDateTime& before = {});

// ---- the back-test -------------------------------------------------------------------------

struct BacktestError {
    double mae = 0; // mean absolute error, minutes
    double p90 = 0; // 90th percentile of the absolute error, minutes
    int count = 0;
};

struct BacktestResult {
    int deliveries = 0; // deliveries of the period predicted (outliers left out)
    BacktestError model;
    BacktestError siteMean;
    BacktestError wayTime;
};

// Replays `period` (sorted by departure) on top of `history` (known before the period): each
// delivery is predicted at its departure from the deliveries delivered by then (a delivery of
// the period is learned when it is delivered, never before), by the model, by the site-wide
// mean so far and by its own WAY_TIME. A delivery with no prediction of the model yet (an empty
// history) or outside the model's bounds is not scored.
BacktestResult Backtest(TravelModel history, const std::vector<DeliverySample>& period);

// Absolute errors -> mean and 90th percentile (nearest rank).
BacktestError SummariseErrors(std::vector<double> errors);
